/*
 * Keeps the bound states in plain members and, at each accepted drawTriangles, copies the ones of
 * interest into a record, so later state changes do not alter earlier draws. vertexOf decodes the
 * vertices with the world transform current at that moment, so transforms and states must be set
 * before the draw. Out-of-range stages and states are dropped by the setters and read back as 0 or
 * null.
 */
#include "coms/recordingdevice.h"

#include <cmath>
#include <cstring>

RecordingDevice::RecordingDevice(float sampleSpacing, bool keepLists)
    : sampleSpacing_(sampleSpacing), keepLists_(keepLists) {}

void RecordingDevice::setTexture(int stage, RenderTexture* texture) {
    if (stage >= 0 && stage < kRenderStages) textures_[stage] = texture;
}

void RecordingDevice::setTransform(TransformKind kind, const Matrix& matrix) {
    switch (kind) {
        case TransformKind::kWorld:
            world_ = matrix;
            break;
        case TransformKind::kView:
            view_ = matrix;
            break;
        case TransformKind::kProjection:
            projection_ = matrix;
            break;
    }
}

void RecordingDevice::setRenderState(uint32_t state, uint32_t value) {
    if (state < uint32_t(kRenderStateCount)) renderStates_[state] = value;
}

void RecordingDevice::setStageState(int stage, uint32_t state, uint32_t value) {
    if (stage >= 0 && stage < kRenderStages && state < uint32_t(kStageStateCount)) stageStates_[stage][state] = value;
}

void RecordingDevice::setSamplerState(int stage, uint32_t state, uint32_t value) {
    if (stage >= 0 && stage < kRenderStages && state < uint32_t(kSamplerStateCount))
        samplerStates_[stage][state] = value;
}

// One record serves all indices: a second call replaces the first light even when its index
// differs, and lightIndex_ tells which came last.
void RecordingDevice::setLight(int index, const LightRecord& light) {
    lightIndex_ = index;
    light_ = light;
}

void RecordingDevice::enableLight(int index, bool on) {
    if (index >= 0 && index < kRecordedLights) lightsOn_[index] = on;
}

uint32_t RecordingDevice::renderState(uint32_t state) const {
    return state < uint32_t(kRenderStateCount) ? renderStates_[state] : 0;
}

uint32_t RecordingDevice::stageState(int stage, uint32_t state) const {
    return stage >= 0 && stage < kRenderStages && state < uint32_t(kStageStateCount) ? stageStates_[stage][state] : 0;
}

uint32_t RecordingDevice::samplerState(int stage, uint32_t state) const {
    return stage >= 0 && stage < kRenderStages && state < uint32_t(kSamplerStateCount) ? samplerStates_[stage][state]
                                                                                       : 0;
}

RenderTexture* RecordingDevice::texture(int stage) const {
    return stage >= 0 && stage < kRenderStages ? textures_[stage] : nullptr;
}

const Matrix& RecordingDevice::transform(TransformKind kind) const {
    switch (kind) {
        case TransformKind::kView:
            return view_;
        case TransformKind::kProjection:
            return projection_;
        case TransformKind::kWorld:
            break;
    }
    // The world case leaves the switch to end here, so a value outside the enum also gets a valid
    // reference.
    return world_;
}

// Both vectors must be emptied together, because draws and triangles refer to each other by index.
void RecordingDevice::clearLists() {
    draws_.clear();
    triangles_.clear();
    drawCount_ = 0;
    triangleCount_ = 0;
    vertexCount_ = 0;
    refusedCount_ = 0;
}

// Walks the vertex by byte offsets in the order position, normal, diffuse, specular. With all four
// present the normal starts at 12, the diffuse colour at 24 and the specular at 28. The copies by
// memcpy keep this independent of the alignment of the caller's memory.
RecordedVertex RecordingDevice::vertexOf(const TriangleList& list, int index) const {
    const auto* bytes = static_cast<const unsigned char*>(list.vertices) + size_t(index) * size_t(list.stride);
    float xyz[3];
    std::memcpy(xyz, bytes, sizeof xyz);
    RecordedVertex v;
    v.position = transformCoord({xyz[0], xyz[1], xyz[2]}, world_);
    int offset = 12;
    if (list.format & kFormatNormal) offset += 12;
    if (list.format & kFormatDiffuse) {
        // A colour that would reach past the stride keeps its 0. With a normal and a stride of 24
        // the colour would end at 28, so it is not read.
        if (offset + 4 <= list.stride) std::memcpy(&v.diffuse, bytes + offset, 4);
        offset += 4;
    }
    if ((list.format & kFormatSpecular) && offset + 4 <= list.stride) std::memcpy(&v.specular, bytes + offset, 4);
    if (sampleSpacing_ > 0) {
        const double sx = double(v.position.x) / sampleSpacing_;
        const double sz = double(v.position.z) / sampleSpacing_;
        // Keeps the rounded values within int; a NaN fails the comparison too, and the sample
        // fields then keep their defaults.
        if (std::fabs(sx) < 2e9 && std::fabs(sz) < 2e9) {
            v.sampleX = int(std::lround(sx));
            v.sampleZ = int(std::lround(sz));
            // With a spacing of 2, x = 6 gives sample 3 and lies on it, while x = 7 gives 3.5,
            // which rounds to 4 but is half a sample off.
            v.onSample = std::fabs(sx - v.sampleX) < 1e-3 && std::fabs(sz - v.sampleZ) < 1e-3;
        }
    }
    return v;
}

void RecordingDevice::drawTriangles(const TriangleList& list) {
    // Only the kept lists have their every index checked: counting stays cheap.
    if (!isDrawable(list) || (keepLists_ && !indicesInside(list))) {
        // A refused list adds to this count alone; the draw, triangle and vertex totals stay as
        // they were.
        ++refusedCount_;
        return;
    }
    ++drawCount_;
    triangleCount_ += list.triangleCount;
    vertexCount_ += list.vertexCount;
    if (!keepLists_) return;

    RecordedDraw d;
    d.format = list.format;
    d.stride = list.stride;
    d.vertexCount = list.vertexCount;
    d.triangleCount = list.triangleCount;
    // Taken before this list's triangles are appended, so they occupy triangleCount entries from
    // here on.
    d.firstTriangle = int(triangles_.size());
    for (int s = 0; s < kRenderStages; ++s) d.textures[s] = textures_[s];
    d.world = world_;
    d.projection = projection_;
    d.depthTest = renderStates_[kStateDepthTest];
    d.fog = renderStates_[kStateFog];
    d.alphaBlend = renderStates_[kStateAlphaBlend];
    d.sourceBlend = renderStates_[kStateSourceBlend];
    d.destinationBlend = renderStates_[kStateDestinationBlend];
    d.fogColour = renderStates_[kStateFogColour];
    d.stage0ColourOp = stageStates_[0][kStageColourOp];
    d.stage1ColourOp = stageStates_[1][kStageColourOp];
    const int drawIndex = int(draws_.size());
    draws_.push_back(d);
    for (int t = 0; t < list.triangleCount; ++t) {
        RecordedTriangle tri;
        tri.draw = drawIndex;
        // Triangle t owns three consecutive indices: t = 1 reads entries 3, 4 and 5. Shared
        // vertices are decoded again for each corner.
        for (int k = 0; k < 3; ++k) tri.v[k] = vertexOf(list, list.indices[3 * t + k]);
        triangles_.push_back(tri);
    }
}
