/*
 * Turns one number, or two, into the vertices of an instrument and draws them. update picks the
 * tape by the widget's id and converts the units; the build methods then write lines and texts
 * into separate parts of the widget's own glyph layer and set the two vertex counts that draw
 * reads. Two statics are shared by all gauges: the compass letters, which prepareCompass must lay
 * out before a heading tape can show them, and the roll, which the heading tape stores and the
 * tape gauges turn by when drawn.
 */
#include "ui/hudgauge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

WidgetVertex HudGauge::compassGlyphs_[16] = {};
float HudGauge::tapeRoll_ = 0;

namespace {

constexpr float kLabelHeight = 0.5f;
constexpr int kCompassTicks = 72;  // 5 degrees each

uint32_t green(int alpha) { return static_cast<uint32_t>(alpha & 0xFF) << 24 | kTapeGreen; }

WidgetVertex lineVertex(float x, float y, uint32_t colour) { return {x, y, 0, colour, 0, 0}; }

// Texts laid one after another into the glyph area before the lines. The
// first quad that would not fit ends the run: that text is cut there and
// no later one is written.
class GlyphRun {
public:
    // Whole quads only: the 182 vertices below a vertical tape's lines hold 45 characters, the 100
    // below a heading tape's hold 25.
    GlyphRun(const GlyphAtlasFont* font, WidgetVertex* glyphs, int areaVertices)
        : font_(font), glyphs_(glyphs), quads_(areaVertices / 4) {}

    void text(const char* s, float x, float y, uint32_t colour) {
        if (full_ || !font_ || !s) return;
        const int room = quads_ - written_;
        const int length = static_cast<int>(std::strlen(s));
        int count = std::min(length, room);
        WidgetVertex* at = glyphs_ + 4 * written_;
        // count is already cut to the room left, which keeps the glyphs from running into the line
        // vertices behind them.
        font_->layoutText(x, y, kLabelHeight, at, s, count);
        for (int i = 0; i < 4 * count; ++i) {
            at[i].z = 0;
            at[i].colour = colour;
        }
        written_ += count;
        if (count < length) full_ = true;
    }

    void quad(const WidgetVertex* q, float dx) {
        if (full_) return;
        if (written_ >= quads_) {
            full_ = true;
            return;
        }
        WidgetVertex* at = glyphs_ + 4 * written_;
        for (int k = 0; k < 4; ++k) {
            at[k] = q[k];
            at[k].x += dx;
        }
        ++written_;
    }

    int vertices() const { return 4 * written_; }

private:
    const GlyphAtlasFont* font_;
    WidgetVertex* glyphs_;
    int quads_;
    int written_ = 0;
    bool full_ = false;
};

// The limit also keeps the tape's later casts to int in range; a NaN fails the finite test.
bool displayable(float v) { return std::isfinite(v) && std::fabs(v) <= kGaugeMaxValue; }

}  // namespace

HudGauge::HudGauge(WidgetManager* owner) : Widget(owner) {}

HudGauge::~HudGauge() = default;

WidgetVertex* HudGauge::lineVertices() {
    const int start = lineStart();
    const int lines = id == kGaugeHeading ? kHeadingTapeLines : kVerticalTapeLines;
    // The vertical tape needs 182 + 18 = 200 vertices of capacity, the heading tape 100 + 44 =
    // 144.
    return glyphCapacity >= start + lines ? glyphVertices() + start : nullptr;
}

void HudGauge::prepareCompass(const GlyphAtlasFont* font) {
    std::memset(compassGlyphs_, 0, sizeof compassGlyphs_);
    if (font) {
        int count = 4;
        font->layoutText(0, 0.5f, kLabelHeight, compassGlyphs_, "NESW", count);
    }
    for (int letter = 0; letter < 4; ++letter) {
        WidgetVertex* q = compassGlyphs_ + 4 * letter;
        // Corners 0 and 2 are the left and right sides; moving their middle to x 0 lets quad place
        // a letter by its tick's x alone.
        const float centre = (q[0].x + q[2].x) / 2;
        for (int k = 0; k < 4; ++k) {
            q[k].x -= centre;
            q[k].z = 0;
            q[k].colour = kCompassColour;
        }
    }
}

void HudGauge::update(float value, float value2) {
    char upper[48];
    switch (id) {
        case kGaugeAltitude: {
            const bool feet = (flags & kWidgetToggled) != 0;
            const float k = feet ? kFeetPerMetre : 1.0f;
            const float v = value * k;
            const float w = value2 * k;
            // Both heights must be displayable after conversion; with only a bad value2 the tape
            // still shows, without its upper text.
            const bool clearance = displayable(v) && displayable(w);
            if (clearance) std::snprintf(upper, sizeof upper, "%.2f", static_cast<double>(v - w));
            buildVerticalTape(v, feet ? 100.0f : 50.0f, 1.0f, clearance ? upper : nullptr, feet ? "ft" : "m");
            break;
        }
        case kGaugeSpeed: {
            const bool miles = (flags & kWidgetToggled) != 0;
            const float s = value;
            // The Mach number comes from metres per second, whatever the unit shown.
            const float sound = 320.0f - 0.02f * s;
            const bool mach = displayable(s) && sound > 0;
            if (mach) std::snprintf(upper, sizeof upper, "M%.1f", static_cast<double>(s / sound));
            const float kmh = 3.6f * s;
            buildVerticalTape(miles ? kMilesPerKilometre * kmh : kmh, miles ? 10.0f : 20.0f, 1.0f,
                              mach ? upper : nullptr, miles ? "mph" : "km/h");
            break;
        }
        case kGaugeHeading:
            buildHeadingTape(value, value2);
            break;
        case kGaugePitch:
            buildVerticalTape(value * 180.0f / kPi, 5.0f, 0.9f, nullptr, nullptr);
            break;
        default:
            break;
    }
}

void HudGauge::buildVerticalTape(float v, float step, float fade, const char* upperText, const char* unit) {
    WidgetVertex* lines = lineVertices();
    if (!lines) return;
    const float halfW = width / 2;
    const float cy = -height / 2;
    // Five steps fill the 7 units: a step of 50 gives a range of 250 and 0.028 units for each
    // metre.
    const float range = 5 * step;
    const float px = 7 / range;  // 7 units over the range
    const float top = cy + 3.5f;
    const float bottom = cy - 3.5f;
    const uint32_t labelColour = textColour & 0x00FFFFFFu;

    // The centre line fades in and out over its last 1.4 units; the red index line marks the value.
    lines[0] = lineVertex(halfW, top, green(0));
    lines[1] = lineVertex(halfW, top - 1.4f, green(255));
    lines[2] = lineVertex(halfW, top - 1.4f, green(255));
    lines[3] = lineVertex(halfW, bottom + 1.4f, green(255));
    lines[4] = lineVertex(halfW, bottom + 1.4f, green(255));
    lines[5] = lineVertex(halfW, bottom, green(0));
    lines[6] = lineVertex(halfW + 1.0f, cy, kTapeIndexRed);
    lines[7] = lineVertex(halfW - 0.3f, cy, kTapeIndexRed);

    GlyphRun run(font(), glyphVertices(), kVerticalTapeLineStart);
    if (displayable(v)) {
        const float d = v - range / 2;  // the value at the bottom
        const int q = static_cast<int>(std::trunc(d / step));
        // k0 is the first tick inside the range. Truncation rounds a negative quotient up already,
        // a positive one needs the extra step: at 120 with step 50, d is -5 and the ticks run from
        // 0 to 200; at 130, d is 5 and they run from 50 to 250.
        const int k0 = d < 0 ? q : q + 1;
        for (int j = 0; j < 5; ++j) {
            const int tick = (k0 + j) * static_cast<int>(step);
            const float y = bottom + (static_cast<float>(k0 + j) * step - d) * px;
            // With fade 1 a tick is unseen up to 0.5 above the bottom and at the top, and reaches
            // full strength one unit further in, so ticks do not pop in or out as the tape moves.
            const float f = std::clamp(std::min(y - bottom - 0.5f, top - y) * fade, 0.0f, 1.0f);
            const int a = static_cast<int>(f * 255);
            lines[8 + 2 * j] = lineVertex(halfW, y, green(a));
            lines[9 + 2 * j] = lineVertex(halfW - 0.25f, y, green(a));
            char label[16];
            std::snprintf(label, sizeof label, "%d", tick);
            run.text(label, -1.0f, y, static_cast<uint32_t>(a) << 24 | labelColour);
        }
        char value[48];
        std::snprintf(value, sizeof value, "%.1f", static_cast<double>(v));
        run.text(value, halfW, cy, 0xFF000000u | labelColour);
        run.text(upperText, halfW, 0.5f, 0xFF000000u | labelColour);
        run.text(unit, halfW - 0.25f, 4.0f, 0xFF000000u | labelColour);
    } else {
        // Nothing to show on the ticks: they collapse onto the index line, unseen.
        for (int i = 8; i < kVerticalTapeLines; ++i) lines[i] = lineVertex(halfW, cy, green(0));
    }
    // Set on both paths, so draw never shows texts of an earlier value; with nothing displayable
    // it is 0.
    textVertexCount = run.vertices();
    lineVertexCount_ = kVerticalTapeLines;
}

void HudGauge::buildHeadingTape(float h, float r) {
    // Stored before the early return, because the other gauges turn by it even when this one has
    // no room for lines.
    tapeRoll_ = std::isfinite(r) ? r : 0.0f;
    WidgetVertex* lines = lineVertices();
    if (!lines) return;
    const float halfW = width / 2;
    const float cy = -height / 2;
    lines[0] = lineVertex(halfW - 5.5f, cy, green(255));
    lines[1] = lineVertex(halfW + 5.5f, cy, green(255));
    lines[2] = lineVertex(halfW - 5.5f, cy - 0.3f, green(255));
    lines[3] = lineVertex(halfW - 5.5f, cy + 0.3f, green(255));
    lines[4] = lineVertex(halfW + 5.5f, cy - 0.3f, green(255));
    lines[5] = lineVertex(halfW + 5.5f, cy + 0.3f, green(255));
    lines[6] = lineVertex(halfW, cy, kTapeIndexRed);
    lines[7] = lineVertex(halfW, cy + 0.5f, kTapeIndexRed);

    GlyphRun run(font(), glyphVertices(), kHeadingTapeLineStart);
    if (displayable(h)) {
        const float px = 11 / (kPi / 2);  // 90 degrees over 11 units
        const float t = 5.0f * kPi / 180.0f;
        // The heading at the left end, within one turn.
        float d = std::fmod(h - kPi / 4, 2 * kPi);
        // fmod keeps the sign of its argument, so headings below 45 degrees need a turn added: 12
        // degrees gives -33, then 327.
        if (d < 0) d += 2 * kPi;
        // The first tick right of the left end: 327 degrees gives k = 66, the tick at 330, drawn 3
        // degrees or about 0.37 units in.
        const int k = static_cast<int>(std::trunc(d / t)) + 1;
        const float x0 = halfW - 5.5f + (static_cast<float>(k) * t - d) * px;
        for (int j = 0; j < 18; ++j) {
            const float x = x0 + static_cast<float>(j) * t * px;
            const int n = ((k + j) % kCompassTicks + kCompassTicks) % kCompassTicks;
            // n counts steps of 5 degrees from north: multiples of 18 get a letter, the odd
            // multiples of 9 between them a longer tick.
            const float length = (n % 9 == 0 && n % 18 != 0) ? 0.3f : 0.15f;
            if (n % 18 == 0) run.quad(compassGlyphs_ + 4 * (n / 18), x);
            lines[8 + 2 * j] = lineVertex(x, cy, green(255));
            lines[9 + 2 * j] = lineVertex(x, cy + length, green(255));
        }
        char text[48];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(h * 180.0f / kPi));
        run.text(text, -0.5f, cy, 0xFF000000u | (textColour & 0x00FFFFFFu));
    } else {
        for (int i = 8; i < kHeadingTapeLines; ++i) lines[i] = lineVertex(halfW, cy, green(0));
    }
    textVertexCount = run.vertices();
    lineVertexCount_ = kHeadingTapeLines;
}

void HudGauge::draw(UiDrawList& list, const Matrix& inverseView, float dt) {
    if (!shown()) return;
    list.setTexture(UiTexture::kNone);
    Matrix world = matrixTranslation(position.x, position.y, position.z);
    // The tapes turn with the roll about the view axis through the screen centre.
    if (id >= kGaugeAltitude && id <= kGaugeSpare) world = world * matrixRotationZ(tapeRoll_);
    list.setWorld(world * inverseView);
    if ((flags & kWidgetHovered) || highlight > 0) drawHighlight(list, dt);
    // Gauges that build no tape, such as the text ones, keep a line count of 0 and skip this.
    WidgetVertex* lines = lineVertices();
    if (lineVertexCount_ > 0 && lines) list.addLines(lines, lineVertexCount_ / 2);
    if (textVertexCount > 0) {
        list.setTexture(UiTexture::kFont);
        drawGlyphQuads(list, glyphVertices(), textVertexCount);
    }
}
