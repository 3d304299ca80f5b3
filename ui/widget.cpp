/*
 * Gives a screen rectangle its geometry, its response to the mouse, its glide, its text fitting
 * and its saved form. create sizes one vertex array, 20 frame vertices followed by four per
 * character, and rebuildGeometry, setText and draw work on that array, so create has to run first.
 * Mouse handlers change position, target and the press bits; animate then closes the gap between
 * position and target step by step, and draw emits the rectangle at position. save and load pass
 * the state through WidgetRecord, and a successful load rebuilds the geometry and starts a new
 * glide.
 */
#include "ui/widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "coms/bytestream.h"
#include "coms/configbase.h"
#include "input/mousestate.h"
#include "input/windowmessages.h"
#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

namespace {

// Built at compile time and shared by the indexed draws below, so a batch needs no index list of
// its own. Quad 1, for example, gives 4, 6, 5, 5, 6, 7. The highest index is 4 * 199 + 3 = 799,
// well inside 16 bits.
constexpr std::array<uint16_t, kWidgetQuadCount * 6> buildQuadIndices() {
    std::array<uint16_t, kWidgetQuadCount * 6> out{};
    for (int i = 0; i < kWidgetQuadCount; ++i) {
        const int b = 4 * i;
        const int q[6] = {b, b + 2, b + 1, b + 1, b + 2, b + 3};
        for (int k = 0; k < 6; ++k) out[static_cast<std::size_t>(6 * i + k)] = static_cast<uint16_t>(q[k]);
    }
    return out;
}

constexpr uint32_t kShadeColour = 0x00A0A0A0;
constexpr uint32_t kGlowInner = 0xF090FFF0;
constexpr uint32_t kGlowInnerPressed = 0xC0F0A0A0;
constexpr uint32_t kGlowOuter = 0x00A0F0FF;
constexpr float kSecondRowLimit = 1.8f;
// Ten times the 0.0001 at which animate snaps, so a press leaves a real gap to glide back across.
constexpr float kPressDepth = 0.001f;
constexpr float kMinDragDepth = 5;
constexpr float kMaxDragDepth = 55;
constexpr float kLoadDepth = 100;
// The framing takes 16 bytes: storedRecordTag finds the tag at byte 4, and "savecbutton" with its
// null takes 12. That leaves 108 for the payload.
constexpr int32_t kPayloadSize = kWidgetRecordSize - 16;

WidgetVertex vertex(float x, float y, float z, uint32_t colour, float u = 0, float v = 0) {
    return {x, y, z, colour, u, v};
}

// The four strips of a frame around (0, 0)-(w, -h): inner on the edge,
// outer m outside it at depth z.
void frameStrips(WidgetVertex* v, float w, float h, float m, float z, uint32_t inner, uint32_t outer) {
    // top, right, bottom, left
    v[0] = vertex(-m, m, z, outer);
    // Each strip lists its corners in the order widgetQuadIndices expects. Neighbouring strips
    // share the diagonal from an inner to an outer corner, so the frame closes without gaps; with
    // m at 0 the strips have no area.
    v[1] = vertex(0, 0, 0, inner);
    v[2] = vertex(w + m, m, z, outer);
    v[3] = vertex(w, 0, 0, inner);
    v[4] = vertex(w, 0, 0, inner);
    v[5] = vertex(w, -h, 0, inner);
    v[6] = vertex(w + m, m, z, outer);
    v[7] = vertex(w + m, -(h + m), z, outer);
    v[8] = vertex(0, -h, 0, inner);
    v[9] = vertex(-m, -(h + m), z, outer);
    v[10] = vertex(w, -h, 0, inner);
    v[11] = vertex(w + m, -(h + m), z, outer);
    v[12] = vertex(-m, m, z, outer);
    v[13] = vertex(-m, -(h + m), z, outer);
    v[14] = vertex(0, 0, 0, inner);
    v[15] = vertex(0, -h, 0, inner);
}

// Writes corners and colour but leaves u and v alone, so icon coordinates set by
// WidgetManager::setIconCell survive a rebuild. Quad i starts at i * w, which puts quad 0 exactly
// on the widget. glyphs may be null when quads is 0.
void placeholderQuads(WidgetVertex* glyphs, int quads, float w, float h, uint32_t colour) {
    for (int i = 0; i < quads; ++i) {
        WidgetVertex* q = glyphs + 4 * i;
        const float left = static_cast<float>(i) * w;
        const float right = static_cast<float>(i + 1) * w;
        const float xs[4] = {left, left, right, right};
        const float ys[4] = {0, -h, 0, -h};
        for (int k = 0; k < 4; ++k) {
            q[k].x = xs[k];
            q[k].y = ys[k];
            q[k].z = 0;
            q[k].colour = colour;
        }
    }
}

// Vertex 2 of a quad is its top-right corner. count must be at least 1, or the index falls before
// the array.
float rightEdge(const WidgetVertex* glyphs, int count) { return glyphs[4 * (count - 1) + 2].x; }

void shiftX(WidgetVertex* glyphs, int count, float dx) {
    for (int i = 0; i < 4 * count; ++i) glyphs[i].x += dx;
}

void scaleX(WidgetVertex* glyphs, int count, float k) {
    for (int i = 0; i < 4 * count; ++i) glyphs[i].x *= k;
}

bool within(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

// The depth must be above 0 because clampToView and hitTest multiply by it: at 0 the visible area
// shrinks to a point.
bool placeable(const Vector3& p) {
    return within(p.x, -kLayoutMaxOffset, kLayoutMaxOffset) && within(p.y, -kLayoutMaxOffset, kLayoutMaxOffset) &&
           std::isfinite(p.z) && p.z > 0 && p.z <= kLayoutMaxDepth;
}

bool sizeable(float v) { return std::isfinite(v) && v > 0 && v <= kLayoutMaxSize; }

// A frame time fit for the glow's integer steps.
float boundedFrameTime(float dt) { return dt > 0 ? std::min(dt, 1.0f) : 0.0f; }

// The "savecbutton" record of one widget in the saved-record framing.
class WidgetRecord final : public SettingsRecord {
public:
    explicit WidgetRecord(Widget& widget) : SettingsRecord(kPayloadSize, kWidgetRecordTag), widget_(widget) {}

    // The order and widths here must match restorePayload and add up to kPayloadSize: 16 bytes to
    // the highlight, 24 for the two vectors, 8 for the size, 12 to reserved, 16 of colours, 4 for
    // reserved2, 16 of counts and 12 zeros make 108.
    void writePayload(ByteWriter& out, int32_t& length) override {
        const std::size_t start = out.written();
        const Widget& w = widget_;
        out.writeU32(0);  // a run-time value in older files: never an address here
        out.writeI32(w.kind);
        out.writeU32(w.flags);
        out.writeI32(w.highlight);
        for (const Vector3* v : {&w.position, &w.target}) {
            out.writeF32(v->x);
            out.writeF32(v->y);
            out.writeF32(v->z);
        }
        out.writeF32(w.width);
        out.writeF32(w.height);
        out.writeI32(w.animating);
        out.writeI32(w.id);
        out.writeU32(w.reserved);
        out.writeU32(w.backgroundTop);
        out.writeU32(w.backgroundBottom);
        out.writeU32(w.textColour);
        out.writeU32(w.borderColour);
        out.writeU32(w.reserved2);
        out.writeI32(w.frameVertexCount);
        out.writeI32(w.frameTriangleCount);
        out.writeI32(w.textVertexCount);
        out.writeI32(w.glyphCapacity);
        out.writeZeros(12);  // the vertex buffers and the owner of a run
        length = static_cast<int32_t>(out.written() - start);
    }

    // Everything is read and checked before the widget changes.
    int restorePayload(ByteReader& in, int32_t& consumed) override {
        // Stays 0 when the payload is damaged; once the fields have been read it is the whole
        // payload, even if the record is then not applied.
        consumed = 0;
        if (in.remaining() != static_cast<std::size_t>(kPayloadSize)) return kRecordDamaged;
        in.skip(4);
        in.i32();  // the kind is the widget's own
        const uint32_t flags = in.u32();
        const int32_t highlight = in.i32();
        Vector3 position, target;
        for (Vector3* v : {&position, &target}) {
            v->x = in.f32();
            v->y = in.f32();
            v->z = in.f32();
        }
        const float width = in.f32();
        const float height = in.f32();
        in.i32();  // animating: a loaded widget always glides in
        const int32_t id = in.i32();
        const uint32_t reserved = in.u32();
        uint32_t colours[4];
        for (uint32_t& c : colours) c = in.u32();
        if (!in.ok()) return kRecordDamaged;
        consumed = kPayloadSize;
        // Passes over the last 32 bytes: reserved2, the four counts and the zeros. The counts
        // describe the vertex array that create sized for this run, so stored ones must not
        // replace them.
        in.skip(in.remaining());
        // A different id is no damage. Returning 0 with restored still false makes load answer
        // kLoadNotThisWidget, and the manager goes on to the next record.
        if (id != widget_.id) {
            otherWidget = true;
            return 0;
        }
        // The stored position is replaced by the fly-in; it only has to be a number.
        if (!isFinite(position) || !placeable(target) || !sizeable(width) || !sizeable(height)) {
            rejected = true;
            return 0;
        }
        Widget& w = widget_;
        // Takes the visible and toggled bits from the record and keeps the others as they are now,
        // so a stored press or hover cannot come back without a pointer behind it.
        w.flags = (w.flags & ~kWidgetRestoredFlags) | (flags & kWidgetRestoredFlags);
        w.highlight = std::clamp(highlight, 0, kWidgetMaxHighlight);
        w.target = target;
        w.width = width;
        w.height = height;
        w.reserved = reserved;
        w.backgroundTop = colours[0];
        w.backgroundBottom = colours[1];
        w.textColour = colours[2];
        w.borderColour = colours[3];
        restored = true;
        return 0;
    }

    bool otherWidget = false;
    bool rejected = false;
    bool restored = false;

private:
    Widget& widget_;
};

}  // namespace

const std::array<uint16_t, kWidgetQuadCount* 6> widgetQuadIndices = buildQuadIndices();

// Skips the 4 bytes ahead of the tag and looks for its null inside the record, so an unterminated
// tag gives false instead of a read past size. Five bytes are the least that can hold a tag, an
// empty one.
bool storedRecordTag(const uint8_t* record, std::size_t size, std::string& tag) {
    tag.clear();
    if (!record || size < 5) return false;
    const char* text = reinterpret_cast<const char*>(record) + 4;
    const void* nul = std::memchr(text, 0, size - 4);
    if (!nul) return false;
    tag.assign(text, static_cast<const char*>(nul));
    return true;
}

// Expects four vertices per glyph, laid out from x 0. With width 10 and align 0.5, a row ending at
// 8 moves right by 1, one ending at 12 is scaled by 10/12, and one ending at 18 or more is split.
void fitGlyphRow(WidgetVertex* g, int count, float width, const GlyphRowFit& fit) {
    if (count <= 0) return;
    const float r = rightEdge(g, count);
    const float limit = kSecondRowLimit * width;
    if (r <= width) {
        shiftX(g, count, (width - r) * fit.align);
    } else if (r < limit) {
        scaleX(g, count, width / r);
    } else {
        // The second row begins with the last glyph that still ends within
        // the limit. When even the first glyph passes it, everything goes
        // to the second row.
        int first = count - 1;
        for (int i = 0; i < count; ++i) {
            if (g[4 * i + 2].x > limit) {
                first = i;
                break;
            }
        }
        // With 20 glyphs of width 1 and a width of 10 the limit is 18. Glyph 18, ending at 19, is
        // the first past it, so the second row starts at glyph 17 and the first row holds 17
        // glyphs.
        const int secondRow = std::max(first - 1, 0);
        // Top minus bottom, as y grows upwards. A first glyph without height gives nothing to
        // scale from, so rowScale is then used directly rather than dividing by 0.
        const float glyphHeight = g[0].y - g[1].y;
        const float sy = glyphHeight > 0 ? fit.rowScale * fit.rowHeight / glyphHeight : fit.rowScale;
        const float sx = width / limit;
        for (int i = 0; i < 4 * count; ++i) {
            g[i].x *= sx;
            g[i].y *= sy;
        }
        if (fit.lift != 0)
            for (int i = 0; i < 4 * secondRow; ++i) g[i].y += fit.lift;
        // Read after the scaling and before the loop, which changes this very vertex. Reading it
        // inside the loop would subtract 0 from the vertices after the first.
        const float back = g[4 * secondRow].x;
        for (int i = 4 * secondRow; i < 4 * count; ++i) {
            g[i].x -= back;
            g[i].y -= fit.drop;
        }
    }
}

// The owner is borrowed and may be null; code that needs it checks first.
Widget::Widget(WidgetManager* owner) : owner_(owner) {}

Widget::~Widget() = default;

// Asked for at each use instead of being kept, because the manager drops and replaces its font
// when the device is lost and restored.
const GlyphAtlasFont* Widget::font() const { return owner_ ? owner_->font() : nullptr; }

// Sets the look, the flags and the vertex array but not id, position or target. With the default
// state the widget therefore starts at depth 0 and glides out to 15.
void Widget::create(int32_t widgetKind, float w, float h, float, int maxChars, uint32_t background, uint32_t border,
                    uint32_t text) {
    kind = widgetKind;
    width = w;
    height = h;
    backgroundTop = backgroundBottom = background;
    borderColour = border;
    textColour = text;
    flags = kWidgetVisible | kWidgetActive;
    highlight = 0;
    animating = 1;
    frameVertexCount = kWidgetFrameVertices;
    frameTriangleCount = kWidgetFrameTriangles;
    textVertexCount = 0;
    const int chars = std::max(maxChars, 0);
    // Counted in vertices, not characters: 50 characters give 200. A negative maxChars counts as 0
    // and leaves a widget without a glyph layer.
    glyphCapacity = 4 * chars;
    vertices.assign(static_cast<std::size_t>(kWidgetFrameVertices + glyphCapacity), WidgetVertex{});
    placeholderQuads(glyphVertices(), chars, width, height, textColour);
    rebuildGeometry();
}

// Has to run after a change of width, height or a stored colour, since draw uses the vertices and
// not those fields. The 4 background and 16 bevel vertices form five quads, which are the 10 frame
// triangles.
void Widget::rebuildGeometry() {
    if (vertices.size() < static_cast<std::size_t>(kWidgetFrameVertices)) return;
    WidgetVertex* v = vertices.data();
    v[0] = vertex(0, 0, 0, backgroundTop, 0, 0);
    v[1] = vertex(0, -height, 0, backgroundBottom, 0, 1);
    v[2] = vertex(width, 0, 0, backgroundTop, 1, 0);
    v[3] = vertex(width, -height, 0, backgroundBottom, 1, 1);
    // The bevel: from the edge in the border colour out to a transparent
    // shade pushed back behind the widget.
    const float m = 0.2f * height;
    const float w = width;
    const float h = height;
    v[4] = vertex(-m, m, 0.1f, kShadeColour);
    v[5] = vertex(0, 0, 0, borderColour);
    v[6] = vertex(w + m, m, 0.1f, kShadeColour);
    v[7] = vertex(w, 0, 0, borderColour);
    v[8] = vertex(w, 0, 0, borderColour);
    v[9] = vertex(w, -h, 0, borderColour);
    v[10] = vertex(w + m, m, 0.1f, kShadeColour);
    v[11] = vertex(w + m, -(h + m), 0.1f, kShadeColour);
    v[12] = vertex(0, -h, 0, borderColour);
    v[13] = vertex(-m, -(h + m), 0.1f, kShadeColour);
    v[14] = vertex(w, -h, 0, borderColour);
    v[15] = vertex(w + m, -(h + m), 0.1f, kShadeColour);
    v[16] = vertex(-m, m, 0.1f, kShadeColour);
    v[17] = vertex(-m, -(h + m), 0.1f, kShadeColour);
    v[18] = vertex(0, 0, 0, borderColour);
    v[19] = vertex(0, -h, 0, borderColour);

    WidgetVertex* glyphs = glyphVertices();
    if (!glyphs) return;
    // An icon is resized with the widget. Text is only recoloured here, so its fit to a new width
    // or height waits for the next setText.
    if (kind == kWidgetIcon) {
        placeholderQuads(glyphs, glyphCapacity / 4, width, height, textColour);
    } else {
        for (int i = 0; i < glyphCapacity; ++i) glyphs[i].colour = textColour;
    }
}

// A return of 1 makes the manager capture the mouse for this widget, so only a drag returns it.
// The results of the handlers are not passed on.
int Widget::handleMouse(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case kMsgMouseMove: {
            // mouseState decides whether a drag is under way, while the button bits in wParam
            // choose which handler gets the movement.
            if (!(mouseState.flags & (MouseState::kLeftDrag | MouseState::kRightDrag))) return 0;
            const bool left = (wParam & kMouseKeyLeft) != 0;
            const bool right = (wParam & kMouseKeyRight) != 0;
            if (left && right)
                onBothDrag(window, message, wParam, lParam, mouseState.dx, mouseState.dy);
            else if (right)
                onRightDrag(window, message, wParam, lParam, mouseState.dx, mouseState.dy);
            else if (left)
                onLeftDrag(window, message, wParam, lParam, mouseState.dx, mouseState.dy);
            return 1;
        }
        case kMsgLeftButtonDown:
            onLeftDown(window, message, wParam, lParam);
            return 0;
        case kMsgLeftButtonUp:
            onLeftUp(window, message, wParam, lParam);
            return 0;
        case kMsgRightButtonDown:
            onRightDown(window, message, wParam, lParam);
            return 0;
        case kMsgRightButtonUp:
            onRightUp(window, message, wParam, lParam);
            return 0;
        case kMsgMouseWheel:
            onWheel(window, message, wParam, lParam);
            return 0;
        default:
            return 0;
    }
}

int Widget::onLeftDown(void*, unsigned, std::uintptr_t, std::intptr_t) {
    // Stops the glide so the widget holds still under the pointer. Only position moves back;
    // target keeps its depth, which is what brings the widget home after the release.
    animating = 0;
    flags |= kWidgetLeftDown;
    position.z += kPressDepth;  // sits slightly back until it glides home
    return 0;
}

int Widget::onRightDown(void*, unsigned, std::uintptr_t, std::intptr_t) {
    animating = 0;
    flags |= kWidgetRightDown;
    position.z += kPressDepth;
    return 0;
}

int Widget::onLeftUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    animating = 1;
    flags &= ~(kWidgetLeftDown | kWidgetLeftDragged);
    flags ^= kWidgetToggled;
    return 0;
}

int Widget::onRightUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    // The drag bits are tested here before they are cleared below, so only a right click without a
    // drag opens the chooser. The chooser gets pointers into this widget; WidgetManager::remove
    // closes it before the widget goes.
    if (!(flags & (kWidgetLeftDragged | kWidgetRightDragged)) && owner_) {
        uint32_t* colours[] = {&backgroundTop, &backgroundBottom, &textColour, &borderColour};
        owner_->openColorChooser(colours, 4, this);
    }
    animating = 1;
    flags &= ~(kWidgetRightDown | kWidgetRightDragged);
    return 0;
}

// Unlike the release handlers it neither flips the toggled bit nor opens the chooser. A widget
// that was not pressed is left untouched, so its animation state does not change.
void Widget::endPress() {
    constexpr uint32_t pressed = kWidgetLeftDown | kWidgetRightDown | kWidgetLeftDragged | kWidgetRightDragged;
    if (!(flags & pressed)) return;
    flags &= ~pressed;
    animating = 1;
}

// pixelScale is the view distance of one pixel at depth 1, so multiplying by the depth keeps the
// widget under the pointer. With a scale of 0.0025 at depth 20, 10 pixels move it by 0.5.
void Widget::moveByPixels(int dx, int dy) {
    if (!owner_) return;
    const float s = owner_->pixelScale() * position.z;
    position.x += static_cast<float>(dx) * s;
    // Pixels count downwards and view space upwards, hence the minus.
    position.y -= static_cast<float>(dy) * s;
    // The target follows, or the next animate would pull the widget back. clampToView then
    // corrects the target alone, so a widget dragged out of view glides back in.
    target.x = position.x;
    target.y = position.y;
    clampToView(owner_->tanX(), owner_->tanY());
}

int Widget::onLeftDrag(void*, unsigned, std::uintptr_t, std::intptr_t, int dx, int dy) {
    flags |= kWidgetLeftDragged;
    moveByPixels(dx, dy);
    return 0;
}

int Widget::onRightDrag(void*, unsigned, std::uintptr_t, std::intptr_t, int dx, int dy) {
    flags |= kWidgetRightDragged;
    moveByPixels(dx, dy);
    return 0;
}

int Widget::onBothDrag(void*, unsigned, std::uintptr_t, std::intptr_t, int, int dy) {
    flags |= kWidgetLeftDragged | kWidgetRightDragged;
    // Dragging down brings the widget nearer, 100 pixels for one unit, between depths 5 and 55.
    // The view is narrower at a smaller depth, so x and y are clamped again afterwards.
    position.z = std::clamp(position.z - static_cast<float>(dy) * 0.01f, kMinDragDepth, kMaxDragDepth);
    target.z = position.z;
    if (owner_) clampToView(owner_->tanX(), owner_->tanY());
    return 0;
}

int Widget::onWheel(void*, unsigned, std::uintptr_t, std::intptr_t) { return 0; }

// Empties the layer first, so a call that fails for want of text, font or glyph room leaves no old
// text on screen.
int Widget::setText(const char* text, int mode) {
    textVertexCount = 0;
    if (!text) return 0;
    const GlyphAtlasFont* f = font();
    if (!f || !glyphVertices()) return 0;
    const int capacity = glyphCapacity / 4;
    const int lines = mode & 0xFF;
    if (lines == 0) return setSingleLine(text, *f, capacity);
    return setLines(text, lines, (mode & kTextCentreLines) != 0, *f, capacity);
}

int Widget::setSingleLine(const char* text, const GlyphAtlasFont& f, int capacity) {
    WidgetVertex* g = glyphVertices();
    // Text beyond the capacity is cut, and strnlen reads no further than that.
    int count = static_cast<int>(strnlen(text, static_cast<std::size_t>(capacity)));
    f.layoutText(0, 0, height, g, text, count);
    textVertexCount = 4 * count;
    // An empty row has no right edge to measure, and a width of 0 would make fitGlyphRow divide 0
    // by 0.
    if (count == 0 || !(width > 0)) return 1;
    fitGlyphRow(g, count, width, {0.5f, 0.5f, height, 0, 0.5f * height});  // one line is always centred
    return 1;
}

// text holds the lines one after another, each with its own null: "ab\0cd" for two lines. The
// caller must supply as many strings as it asks for, since nothing marks the end of the list. Line
// j starts at -j * lineHeight, so height 2 in 4 lines puts the last one at -1.5.
int Widget::setLines(const char* text, int lines, bool centre, const GlyphAtlasFont& f, int capacity) {
    WidgetVertex* g = glyphVertices();
    const float lineHeight = height / static_cast<float>(lines);
    int total = 0;
    const char* p = text;
    for (int j = 0; j < lines && total < capacity; ++j) {
        const std::size_t length = std::strlen(p);
        // The lines share one capacity, so an early long line leaves less room for later ones.
        int count = static_cast<int>(std::min<std::size_t>(length, static_cast<std::size_t>(capacity - total)));
        WidgetVertex* line = g + 4 * total;
        f.layoutText(0, -static_cast<float>(j) * lineHeight, lineHeight, line, p, count);
        if (count > 0) {
            const float r = rightEdge(line, count);
            if (r > width)
                scaleX(line, count, width / r);
            else if (centre)
                shiftX(line, count, (width - r) / 2);
        }
        total += count;
        // Steps by the full length, not the number of glyphs kept, so a line that was cut still
        // leads to the start of the next.
        p += length + 1;
    }
    textVertexCount = 4 * total;
    return 1;
}

// Each call covers a fixed share of the gap. With the manager's step of 0.1, k is 0.3 and 0.7 of
// the gap remains, so a fly-in from depth 100 to 15 takes about 40 calls.
void Widget::animate(float step) {
    const float k = 3 * step;
    bool snapped[3];
    float* positions[3] = {&position.x, &position.y, &position.z};
    const float targets[3] = {target.x, target.y, target.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = targets[axis] - *positions[axis];
        *positions[axis] += d * (axis == 2 ? 0.3f : k);  // depth glides at a fixed rate
        // d is the gap before this step. Without the snap the axis would creep towards its target
        // and animating would hardly ever end.
        snapped[axis] = d > -0.0001f && d < 0.0001f;
        if (snapped[axis]) *positions[axis] = targets[axis];
    }
    if (snapped[0] && snapped[1] && snapped[2]) animating = 0;
}

// Works on target alone and starts the glide, so a correction is seen as movement and not as a
// jump.
void Widget::clampToView(float tanX, float tanY) {
    const float z = target.z;
    // A widget larger than the view keeps its top-left corner in it.
    target.x = std::max(std::min(target.x, tanX * z - width), -tanX * z);
    // y is the top edge, so its lowest allowed value leaves room for the height: with tanY 0.75,
    // depth 20 and height 5 it stays between -10 and 15.
    target.y = std::min(std::max(target.y, height - tanY * z), tanY * z);
    animating = 1;
}

int Widget::hitTest(float x, float y) {
    if (!shown()) return 0;
    // The pointer comes at unit depth; scaling by the widget's depth puts it on the widget's
    // plane. At depth 20 a pointer x of 0.5 becomes 10.
    const float X = x * position.z;
    const float Y = y * position.z;
    if (position.x < X && X < position.x + width && position.y - height < Y && Y < position.y) {
        flags |= kWidgetHovered;
        return 1;
    }
    flags &= ~kWidgetHovered;
    return 0;
}

// The glow rises by 30000 a second and falls by 2000, so it is full after a sixth of a second and
// gone after 2.5. The level changes only while drawing.
void Widget::drawHighlight(UiDrawList& list, float dt) {
    const float step = boundedFrameTime(dt);
    if (flags & kWidgetHovered)
        highlight = std::min(highlight + static_cast<int32_t>(30000 * step), kWidgetMaxHighlight);
    else
        highlight = std::max(highlight + static_cast<int32_t>(-2000 * step), 0);
    const float t = std::clamp(0.1f * height, 0.1f, 0.2f);
    // 0.0002 is 1 / kWidgetMaxHighlight, so the margin grows from 0 to t, which lies between 0.1
    // and 0.2.
    const float m = t * static_cast<float>(highlight) * 0.0002f;
    const uint32_t inner = (flags & (kWidgetLeftDown | kWidgetRightDown)) ? kGlowInnerPressed : kGlowInner;
    WidgetVertex glow[16];
    frameStrips(glow, width, height, m, 0, inner, kGlowOuter);
    list.addTriangles(glow, 16, widgetQuadIndices.data(), 8);
}

// Rounds down to whole quads, so a partial quad is never indexed. Each batch starts again at index
// 0: 250 glyphs, or 1000 vertices, go out as 800 vertices with 400 triangles and 200 with 100.
void Widget::drawGlyphQuads(UiDrawList& list, const WidgetVertex* glyphs, int count) {
    const int usable = std::min(count, glyphCapacity) / 4 * 4;
    for (int start = 0; start < usable; start += 4 * kWidgetQuadCount) {
        const int n = std::min(usable - start, 4 * kWidgetQuadCount);
        list.addTriangles(glyphs + start, n, widgetQuadIndices.data(), n / 2);
    }
}

void Widget::draw(UiDrawList& list, const Matrix& inverseView, float dt) {
    if (!shown() || vertices.size() < static_cast<std::size_t>(kWidgetFrameVertices)) return;
    list.setTexture(UiTexture::kNone);
    // The device applies its view after this matrix. The inverse cancels it, so the rectangle
    // stays fixed to the screen while the camera moves.
    list.setWorld(matrixTranslation(position.x, position.y, position.z) * inverseView);
    const int frame = std::clamp(frameVertexCount, 0, static_cast<int>(vertices.size()));
    // Four vertices carry two triangles, so more than half the vertex count would index past them.
    const int triangles = std::clamp(frameTriangleCount, 0, frame / 2);
    if (triangles > 0) list.addTriangles(vertices.data(), frame, widgetQuadIndices.data(), triangles);
    if ((flags & kWidgetHovered) || highlight > 0) drawHighlight(list, dt);
    if (textVertexCount > 0) {
        list.setTexture(kind == kWidgetIcon ? UiTexture::kIcon : UiTexture::kFont);
        drawGlyphQuads(list, glyphVertices(), textVertexCount);
    }
}

// Changes the drawn vertices but not backgroundTop and backgroundBottom, so the next
// rebuildGeometry brings the stored colours back.
void Widget::setBackground(uint32_t colour) {
    if (vertices.size() < 4) return;
    for (int i = 0; i < 4; ++i) vertices[static_cast<std::size_t>(i)].colour = colour;
}

int Widget::save(ByteWriter& out, int32_t& length) {
    WidgetRecord record(*this);
    record.serialize(out, length);
    return 0;
}

// A record that cannot be used leaves the widget as it was. After kLoadRestored the caller still
// has to clamp the target to its own view, as LayoutRecord does.
int Widget::load(const uint8_t* record, std::size_t size) {
    WidgetRecord r(*this);
    ByteReader in(record, size);
    int32_t advance = 0;
    const int result = r.deserialize(in, advance);
    // A list window's record may stand among those of plain widgets, so the scan goes on past it;
    // another foreign tag ends the scan.
    if (result == kRecordForeignTag) {
        std::string tag;
        storedRecordTag(record, size, tag);
        return equalsIgnoringCase(tag, kListWindowRecordTag) ? kLoadNotThisWidget : kLoadNotAWidget;
    }
    if (result != kRecordOk || !r.restored) return kLoadNotThisWidget;
    // Flies in from far behind the screen centre to its restored place.
    position = {0, 0, kLoadDepth};
    animating = 1;
    // The restored size and colours reach the vertices only here.
    rebuildGeometry();
    return kLoadRestored;
}
