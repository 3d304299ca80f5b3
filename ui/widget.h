// The base of every on-screen element: a flat rectangle in view space drawn
// as textured quads (background, bevel, glow and one glyph layer), moved by
// the mouse, gliding to a target, and saved as one "savecbutton" record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coms/glyphatlasfont.h"
#include "drawing/mathlib.h"

class ByteWriter;
class UiDrawList;
class WidgetManager;

// What the glyph layer is drawn with.
constexpr int32_t kWidgetText = 1;  // the font atlas
constexpr int32_t kWidgetIcon = 2;  // the icon atlas

// Widget::flags.
constexpr uint32_t kWidgetVisible = 0x1;
constexpr uint32_t kWidgetActive = 0x2;
constexpr uint32_t kWidgetHovered = 0x4;
constexpr uint32_t kWidgetLeftDown = 0x8;
constexpr uint32_t kWidgetRightDown = 0x10;
constexpr uint32_t kWidgetToggled = 0x20;
constexpr uint32_t kWidgetLeftDragged = 0x80;
constexpr uint32_t kWidgetRightDragged = 0x100;
// The flags a saved layout brings back; the others describe the pointer of a run.
constexpr uint32_t kWidgetRestoredFlags = kWidgetVisible | kWidgetToggled;

// Widget::setText mode: the low byte is the number of lines (0 for one
// line); with this bit every line of the multi-line form is centred.
constexpr int kTextCentreLines = 0x200;

constexpr int kWidgetFrameVertices = 20;
constexpr int kWidgetFrameTriangles = 10;
constexpr int32_t kWidgetMaxHighlight = 5000;

// One draw call covers at most this many quads of widgetQuadIndices.
constexpr int kWidgetQuadCount = 200;
// Quad i: 4i, 4i+2, 4i+1, 4i+1, 4i+2, 4i+3 (clockwise as seen, with the
// corners top-left, bottom-left, top-right, bottom-right).
extern const std::array<uint16_t, kWidgetQuadCount * 6> widgetQuadIndices;

// The saved record of a plain widget, and the tag of a list window's.
constexpr char kWidgetRecordTag[] = "savecbutton";
constexpr int32_t kWidgetRecordSize = 124;
constexpr char kListWindowRecordTag[] = "savecbuttonlist";
// Bounds of what a saved record may place: a record beyond them is damaged.
constexpr float kLayoutMaxOffset = 10000;  // |x| and |y|
constexpr float kLayoutMaxDepth = 1000;    // z above 0, at most this
constexpr float kLayoutMaxSize = 1000;     // width and height above 0, at most this

// Widget::load results.
constexpr int kLoadRestored = 0;
constexpr int kLoadNotThisWidget = 1;  // another widget's record, or one that cannot be used
constexpr int kLoadNotAWidget = -1;    // no widget record: this widget's scan ends

// How a laid-out glyph row (from x 0) is fitted to a width, for a widget's
// single line and a list cell: a row that fits is placed by `align` (0 left,
// 0.5 centred, 1 right), one shorter than 1.8 widths is squeezed, a longer
// one splits in two rows of glyphs rowScale x rowHeight high, the first row
// raised by `lift`, the second begun at x 0 and lowered by `drop`.
struct GlyphRowFit {
    float align;
    float rowScale;
    float rowHeight;
    float lift;
    float drop;
};
void fitGlyphRow(WidgetVertex* glyphs, int count, float width, const GlyphRowFit& fit);

// The state other parts read and write directly (the manager, the gauges,
// the panels, the tests). Units are the scene's metres in view space.
struct WidgetState {
    int32_t kind = kWidgetText;
    uint32_t flags = 0;
    int32_t highlight = 0;      // glow, 0 to kWidgetMaxHighlight
    Vector3 position{0, 1, 0};  // top-left corner as drawn
    Vector3 target{0, 1, 15};   // where the widget glides to
    float width = 0;
    float height = 0;
    int32_t animating = 0;  // 1 while gliding toward target
    int32_t id = 0;
    uint32_t reserved = 0;
    uint32_t backgroundTop = 0;
    uint32_t backgroundBottom = 0;
    uint32_t textColour = 0;
    uint32_t borderColour = 0;
    uint32_t reserved2 = 0;
    int32_t frameVertexCount = kWidgetFrameVertices;
    int32_t frameTriangleCount = kWidgetFrameTriangles;
    int32_t textVertexCount = 0;  // glyph vertices in use, 4 per character
    int32_t glyphCapacity = 0;    // 4 x the characters given to create
    // The frame vertices, then glyphCapacity glyph vertices.
    std::vector<WidgetVertex> vertices;

    bool shown() const { return (flags & (kWidgetVisible | kWidgetActive)) == (kWidgetVisible | kWidgetActive); }
};

class Widget : public WidgetState {
public:
    explicit Widget(WidgetManager* owner);
    virtual ~Widget();

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // spare is ignored. Callers set the id next and add the widget to the manager.
    virtual void create(int32_t kind, float width, float height, float spare, int maxChars, uint32_t background,
                        uint32_t border, uint32_t textColour);
    virtual void rebuildGeometry();
    // 1 while a drag goes on (the manager keeps sending the mouse here), else 0.
    virtual int handleMouse(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual int onLeftUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual int onRightUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual int onLeftDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual int onRightDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual int onLeftDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx, int dy);
    virtual int onRightDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                            int dy);
    virtual int onBothDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx, int dy);
    virtual int onWheel(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // A press that ends without its release (the window lost the mouse):
    // the pressed and dragged bits go and the widget glides home; no click.
    void endPress();
    // 1 when laid out, 0 for a null text (the glyph layer empties).
    virtual int setText(const char* text, int mode);
    virtual void animate(float step);
    virtual void clampToView(float tanX, float tanY);
    // x, y: the pointer in view space at unit depth.
    virtual int hitTest(float x, float y);
    virtual void drawHighlight(UiDrawList& list, float dt);
    virtual void draw(UiDrawList& list, const Matrix& inverseView, float dt);
    virtual void setBackground(uint32_t colour);
    // Appends the record; length receives its size. Returns 0.
    virtual int save(ByteWriter& out, int32_t& length);
    // record: one child record of the layout, size its stored length.
    virtual int load(const uint8_t* record, std::size_t size);

    WidgetVertex* glyphVertices() {
        return vertices.size() > kWidgetFrameVertices ? &vertices[kWidgetFrameVertices] : nullptr;
    }
    WidgetManager* owner() const { return owner_; }

protected:
    // Draws up to count glyph vertices of the layer as quads, in calls of
    // at most kWidgetQuadCount quads.
    void drawGlyphQuads(UiDrawList& list, const WidgetVertex* glyphs, int count);
    // The owner's font, or null.
    const GlyphAtlasFont* font() const;
    // Moves position and target by a pointer movement in pixels, kept in view.
    void moveByPixels(int dx, int dy);

private:
    int setSingleLine(const char* text, const GlyphAtlasFont& font, int capacity);
    int setLines(const char* text, int lines, bool centre, const GlyphAtlasFont& font, int capacity);

    WidgetManager* owner_;
};

// The tag of a framed record of size bytes; false when the record holds none.
bool storedRecordTag(const uint8_t* record, std::size_t size, std::string& tag);
