/*
 * Stands in for a render device by storing the states it is given and counting or recording the
 * draws. Setters write into states_; a draw counts itself and, when lists are kept, copies the
 * current states and its vertices into draws_, triangles_ and lines_. State set after a draw
 * therefore does not alter its record. saveStates() and restoreStates() work as a stack of groups
 * on the same states_.
 */
#include "drawing/recordingdevice.h"

#include <cmath>
#include <cstring>

// A sampleSpacing of 0 or less turns off the grid matching in vertexOf(); without keepLists the
// draws are only counted.
RecordingDevice::RecordingDevice(float sampleSpacing, bool keepLists)
    : sampleSpacing_(sampleSpacing), keepLists_(keepLists) {}

void RecordingDevice::setTexture(int stage, RenderTexture* texture) {
    // An out-of-range stage is ignored, as are out-of-range states in the setters below, so a bad
    // call cannot write past the arrays.
    if (stage >= 0 && stage < kRenderStages) states_.textures[stage] = texture;
}

void RecordingDevice::setTransform(TransformKind kind, const Matrix& matrix) {
    switch (kind) {
        case TransformKind::kWorld:
            states_.world = matrix;
            break;
        case TransformKind::kView:
            states_.view = matrix;
            break;
        case TransformKind::kProjection:
            states_.projection = matrix;
            break;
    }
}

void RecordingDevice::setRenderState(uint32_t state, uint32_t value) {
    if (state < uint32_t(kRenderStateCount)) states_.render[state] = value;
}

void RecordingDevice::setStageState(int stage, uint32_t state, uint32_t value) {
    if (stage >= 0 && stage < kRenderStages && state < uint32_t(kStageStateCount)) states_.stage[stage][state] = value;
}

void RecordingDevice::setSamplerState(int stage, uint32_t state, uint32_t value) {
    if (stage >= 0 && stage < kRenderStages && state < uint32_t(kSamplerStateCount))
        states_.sampler[stage][state] = value;
}

void RecordingDevice::setLight(int index, const LightRecord& light) {
    // There is one slot for all lights: the last call wins, and its index is stored beside it
    // unchecked.
    states_.lightIndex = index;
    states_.light = light;
}

void RecordingDevice::enableLight(int index, bool on) {
    if (index >= 0 && index < kRecordedLights) states_.lightsOn[index] = on;
}

uint32_t RecordingDevice::renderState(uint32_t state) const {
    // An unknown state reads as 0, which a caller cannot tell from a state set to 0.
    return state < uint32_t(kRenderStateCount) ? states_.render[state] : 0;
}

uint32_t RecordingDevice::stageState(int stage, uint32_t state) const {
    return stage >= 0 && stage < kRenderStages && state < uint32_t(kStageStateCount) ? states_.stage[stage][state] : 0;
}

uint32_t RecordingDevice::samplerState(int stage, uint32_t state) const {
    return stage >= 0 && stage < kRenderStages && state < uint32_t(kSamplerStateCount) ? states_.sampler[stage][state]
                                                                                       : 0;
}

RenderTexture* RecordingDevice::texture(int stage) const {
    return stage >= 0 && stage < kRenderStages ? states_.textures[stage] : nullptr;
}

const Matrix& RecordingDevice::transform(TransformKind kind) const {
    switch (kind) {
        case TransformKind::kView:
            return states_.view;
        case TransformKind::kProjection:
            return states_.projection;
        case TransformKind::kWorld:
            break;
    }
    return states_.world;
}

// Resets the draw records and their counters only. The current states, the saved groups and the
// frame and clear counts carry on.
void RecordingDevice::clearLists() {
    draws_.clear();
    triangles_.clear();
    lines_.clear();
    drawCount_ = 0;
    triangleCount_ = 0;
    vertexCount_ = 0;
    refusedCount_ = 0;
}

// Decodes one vertex by walking the format bits in their memory order. An untransformed vertex
// with normal and diffuse has its colour at 12 + 12 = 24 and a specular colour at 28. The index is
// not checked here; the draw calls must have done that.
RecordedVertex RecordingDevice::vertexOf(const void* vertices, int stride, uint32_t format, int index) const {
    const auto* bytes = static_cast<const unsigned char*>(vertices) + size_t(index) * size_t(stride);
    float xyz[3];
    // memcpy, because the caller's stride need not keep the floats aligned.
    std::memcpy(xyz, bytes, sizeof xyz);
    RecordedVertex v;
    // Pre-transformed vertices are pixels already, with 1 / w after z.
    const bool transformed = (format & kFormatTransformed) != 0;
    v.position =
        transformed ? Vector3{xyz[0], xyz[1], xyz[2]} : transformCoord({xyz[0], xyz[1], xyz[2]}, states_.world);
    int offset = transformed ? 16 : 12;
    if (format & kFormatNormal) offset += 12;
    if (format & kFormatDiffuse) {
        // A colour that would run past the stride is left at its default instead of being read
        // from the next vertex.
        if (offset + 4 <= stride) std::memcpy(&v.diffuse, bytes + offset, 4);
        offset += 4;
    }
    if ((format & kFormatSpecular) && offset + 4 <= stride) std::memcpy(&v.specular, bytes + offset, 4);
    if (sampleSpacing_ > 0) {
        const double sx = double(v.position.x) / sampleSpacing_;
        const double sz = double(v.position.z) / sampleSpacing_;
        // The limit keeps lround's result inside an int, and a NaN fails it too, leaving the
        // sample fields at their defaults.
        if (std::fabs(sx) < 2e9 && std::fabs(sz) < 2e9) {
            v.sampleX = int(std::lround(sx));
            v.sampleZ = int(std::lround(sz));
            // With a spacing of 100, x = 300.05 gives 3.0005 and counts as on sample 3, while x =
            // 250 gives 2.5 and does not. Both x and z must match.
            v.onSample = std::fabs(sx - v.sampleX) < 1e-3 && std::fabs(sz - v.sampleZ) < 1e-3;
        }
    }
    return v;
}

void RecordingDevice::drawTriangles(const TriangleList& list) {
    // Only the kept lists have their every index checked: counting stays cheap.
    if (!isDrawable(list) || (keepLists_ && !indicesInside(list))) {
        ++refusedCount_;
        return;
    }
    // Counted before the early return, so the totals are the same kind of figure whether or not
    // lists are kept.
    ++drawCount_;
    triangleCount_ += list.triangleCount;
    vertexCount_ += list.vertexCount;
    if (!keepLists_) return;

    RecordedDraw d = drawOf(list.format, list.stride);
    d.vertexCount = list.vertexCount;
    d.triangleCount = list.triangleCount;
    // Both positions are taken before anything is appended, so they name this draw's first
    // triangle and its own entry in draws_.
    d.firstTriangle = int(triangles_.size());
    const int drawIndex = int(draws_.size());
    draws_.push_back(d);
    for (int t = 0; t < list.triangleCount; ++t) {
        RecordedTriangle tri;
        tri.draw = drawIndex;
        for (int k = 0; k < 3; ++k)
            tri.v[k] = vertexOf(list.vertices, list.stride, list.format, list.indices[3 * t + k]);
        triangles_.push_back(tri);
    }
}

// Copies the states a draw depends on, shared by triangles and lines. The counts and first
// positions are left for the caller to fill in.
RecordedDraw RecordingDevice::drawOf(uint32_t format, int stride) const {
    RecordedDraw d;
    d.format = format;
    d.stride = stride;
    for (int s = 0; s < kRenderStages; ++s) d.textures[s] = states_.textures[s];
    d.world = states_.world;
    d.projection = states_.projection;
    d.depthTest = states_.render[kStateDepthTest];
    d.fog = states_.render[kStateFog];
    d.alphaBlend = states_.render[kStateAlphaBlend];
    d.sourceBlend = states_.render[kStateSourceBlend];
    d.destinationBlend = states_.render[kStateDestinationBlend];
    d.fogColour = states_.render[kStateFogColour];
    d.stage0ColourOp = states_.stage[0][kStageColourOp];
    d.stage1ColourOp = states_.stage[1][kStageColourOp];
    d.material = states_.material;
    return d;
}

void RecordingDevice::drawLines(const LineList& list) {
    if (!isDrawable(list)) {
        ++refusedCount_;
        return;
    }
    ++drawCount_;
    // Lines carry no indices, so each has two vertices of its own; 2LL makes the product 64-bit.
    vertexCount_ += 2LL * list.lineCount;
    if (!keepLists_) return;
    RecordedDraw d = drawOf(list.format, list.stride);
    d.lines = true;
    d.vertexCount = 2 * list.lineCount;
    d.lineCount = list.lineCount;
    d.firstLine = int(lines_.size());
    // A line draw adds no triangles; this only marks where the triangle list stood at that moment.
    d.firstTriangle = int(triangles_.size());
    const int drawIndex = int(draws_.size());
    draws_.push_back(d);
    for (int i = 0; i < list.lineCount; ++i) {
        RecordedLine line;
        line.draw = drawIndex;
        for (int k = 0; k < 2; ++k) line.v[k] = vertexOf(list.vertices, list.stride, list.format, 2 * i + k);
        lines_.push_back(line);
    }
}

void RecordingDevice::setViewportSize(int width, int height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
}

bool RecordingDevice::viewportSize(int& width, int& height) {
    // A negative width means there is no size to report; width and height are then left as they
    // were.
    if (viewportWidth_ < 0) return false;
    width = viewportWidth_;
    height = viewportHeight_;
    return true;
}

// Reads the listed states now and pushes them as one group. An empty list still pushes a group, so
// each save pairs with one restore.
void RecordingDevice::saveStates(std::span<const KeptState> states) {
    std::vector<Earlier> kept;
    for (const KeptState& s : states) {
        Earlier e;
        e.what = s;
        switch (s.kind) {
            case KeptKind::kRender:
                e.value = renderState(s.state);
                break;
            case KeptKind::kStage:
                e.value = stageState(s.stage, s.state);
                break;
            case KeptKind::kSampler:
                e.value = samplerState(s.stage, s.state);
                break;
            case KeptKind::kTexture:
                e.texture = texture(s.stage);
                break;
            case KeptKind::kWorld:
                e.world = states_.world;
                break;
        }
        kept.push_back(e);
    }
    kept_.push_back(std::move(kept));
}

void RecordingDevice::restoreStates() {
    // A restore without a matching save does nothing.
    if (kept_.empty()) return;
    // Values go back through the setters, so an out-of-range entry, saved as 0 or null, is ignored
    // again here.
    for (const Earlier& e : kept_.back()) {
        switch (e.what.kind) {
            case KeptKind::kRender:
                setRenderState(e.what.state, e.value);
                break;
            case KeptKind::kStage:
                setStageState(e.what.stage, e.what.state, e.value);
                break;
            case KeptKind::kSampler:
                setSamplerState(e.what.stage, e.what.state, e.value);
                break;
            case KeptKind::kTexture:
                setTexture(e.what.stage, e.texture);
                break;
            case KeptKind::kWorld:
                states_.world = e.world;
                break;
        }
    }
    // Popped only after the loop, which refers to the group in place.
    kept_.pop_back();
}

bool RecordingDevice::beginFrame() {
    ++framesBegun_;
    return true;
}

void RecordingDevice::clear(bool colour) {
    // Counts every clear; colourClears_ is the part of them that included colour.
    ++clears_;
    if (colour) ++colourClears_;
}

void RecordingDevice::endFrame() { ++framesEnded_; }
