// One instrument of the head-up display: a widget that builds a moving tape
// of lines and labels every frame (altitude, speed, heading, pitch) or shows
// a line of text. It draws no background and no bevel: its glow, its lines
// and its texts.
#pragma once

#include <cstdint>

#include "ui/widget.h"

constexpr int32_t kGaugeAltitude = 0x300;
constexpr int32_t kGaugeSpeed = 0x301;
constexpr int32_t kGaugeHeading = 0x302;
constexpr int32_t kGaugePitch = 0x303;
constexpr int32_t kGaugeSpare = 0x304;  // never fed: only its glow
constexpr int32_t kGaugeView = 0x305;   // "C%d P%2d"
constexpr int32_t kGaugeInfo = 0x306;   // the information line

// The glyph layer of a gauge: 50 characters. The tape's lines lie at its
// end, the texts below them.
constexpr int kGaugeChars = 50;
constexpr int kVerticalTapeLineStart = 182;
constexpr int kVerticalTapeLines = 18;
constexpr int kHeadingTapeLineStart = 100;
constexpr int kHeadingTapeLines = 44;
// Values beyond this show the tape's fixed lines only (as do values that are not finite).
constexpr float kGaugeMaxValue = 1.0e7f;

constexpr uint32_t kTapeGreen = 0x0000FF00;
constexpr uint32_t kTapeIndexRed = 0xFFFF0000;
constexpr uint32_t kCompassColour = 0xFF00FF00;
constexpr float kFeetPerMetre = 3.2808f;
constexpr float kMilesPerKilometre = 0.621504f;

class HudGauge : public Widget {
public:
    explicit HudGauge(WidgetManager* owner);
    ~HudGauge() override;

    // Builds the tape of this gauge's id (altitude: eye height and lowest
    // eye height in metres; speed in metres per second; heading and roll,
    // pitch: radians). Other ids do nothing.
    void update(float value, float value2);
    void draw(UiDrawList& list, const Matrix& inverseView, float dt) override;

    int lineVertexCount() const { return lineVertexCount_; }
    // Where the tape's lines lie in the glyph layer (null before create).
    WidgetVertex* lineVertices();

    // Lays out "NESW" with the font for every heading tape (each letter
    // centred on x 0); without a font the letters are empty.
    static void prepareCompass(const GlyphAtlasFont* font);
    static const WidgetVertex* compassGlyphs() { return compassGlyphs_; }
    // The roll by which the five tape gauges turn, set by the heading tape.
    static float tapeRoll() { return tapeRoll_; }

private:
    int lineStart() const { return id == kGaugeHeading ? kHeadingTapeLineStart : kVerticalTapeLineStart; }
    void buildVerticalTape(float value, float step, float fade, const char* upperText, const char* unit);
    void buildHeadingTape(float heading, float roll);

    int lineVertexCount_ = 0;
    static WidgetVertex compassGlyphs_[16];
    static float tapeRoll_;
};
