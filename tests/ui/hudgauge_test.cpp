// The head-up display: the tapes built for a table of values, their texts
// within the glyph area, and the panel's commands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "tests/ui/uifixture.h"
#include "ui/hudgauge.h"
#include "ui/hudpanel.h"

namespace {

constexpr float kHalfW = 0.25f;  // the tape gauges are 0.5 x 0.25
constexpr float kCy = -0.125f;

std::string join(const std::vector<std::string>& parts) {
    return std::accumulate(parts.begin(), parts.end(), std::string());
}

class Hud : public UiTest {
protected:
    Hud() : hud_(*manager_) {}

    std::string texts(HudGauge& g) { return MonospaceFont::textOf(g.glyphVertices(), g.textVertexCount / 4); }
    static int alphaOf(const WidgetVertex& v) { return static_cast<int>(v.colour >> 24); }

    HudPanel hud_;
};

TEST_F(Hud, VerticalTapes) {
    struct Case {
        const char* what;
        int gauge;  // 0 altitude, 1 speed, 3 pitch
        bool toggled;
        float value, value2;
        std::vector<std::string> texts;
        int onIndexLine;          // the tick drawn on the red line, -1 none
        std::vector<int> alphas;  // of the five ticks, when checked
    };
    const Case cases[] = {
        {"100 m: the first tick at 0",
         0,
         false,
         100,
         100,
         {"0", "50", "100", "150", "200", "100.0", "0.00", "m"},
         2,
         {}},
        {"125 m: the value 0 at the bottom is not drawn",
         0,
         false,
         125,
         123.5f,
         {"50", "100", "150", "200", "250", "125.0", "1.50", "m"},
         -1,
         {229, 255, 255, 255, 0}},
        {"feet, ticks every 100",
         0,
         true,
         100,
         20,
         {"100", "200", "300", "400", "500", "328.1", "262.46", "ft"},
         -1,
         {}},
        {"km/h with the Mach number",
         1,
         false,
         100,
         0,
         {"320", "340", "360", "380", "400", "360.0", "M0.3", "km/h"},
         2,
         {}},
        {"mph every 10, the same Mach number",
         1,
         true,
         100,
         0,
         {"200", "210", "220", "230", "240", "223.7", "M0.3", "mph"},
         -1,
         {}},
        {"level pitch, faded by 0.9",
         3,
         false,
         0,
         0,
         {"-10", "-5", "0", "5", "10", "0.0"},
         2,
         {45, 255, 255, 255, 160}},
        {"pitch below zero", 3, false, -0.1f, 0, {"-15", "-10", "-5", "0", "5", "-5.7"}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HudGauge& g = *hud_.gauge(c.gauge);
        g.flags = c.toggled ? (g.flags | kWidgetToggled) : (g.flags & ~kWidgetToggled);
        g.update(c.value, c.value2);
        EXPECT_EQ(texts(g), join(c.texts));
        ASSERT_EQ(g.lineVertexCount(), kVerticalTapeLines);
        const WidgetVertex* lines = g.lineVertices();
        ASSERT_EQ(lines, g.glyphVertices() + kVerticalTapeLineStart);
        // The centre line from top to bottom, 7 units, and the red index line across it.
        EXPECT_FLOAT_EQ(lines[0].y - lines[5].y, 7);
        EXPECT_EQ(lines[6].colour, kTapeIndexRed);
        EXPECT_FLOAT_EQ(lines[6].y, kCy);
        // Five ticks, 1.4 apart, 0.25 long, from the top down within the tape.
        for (int j = 0; j < 5; ++j) {
            const WidgetVertex* tick = lines + 8 + 2 * j;
            EXPECT_FLOAT_EQ(tick[0].x - tick[1].x, 0.25f);
            if (j > 0) {
                EXPECT_NEAR(tick[0].y - tick[-2].y, 1.4f, 1e-4f);
            }
            EXPECT_EQ(tick[0].colour & 0xFFFFFFu, kTapeGreen);
            if (j == c.onIndexLine) {
                EXPECT_NEAR(tick[0].y, kCy, 1e-5f);
            }
            if (!c.alphas.empty()) {
                EXPECT_EQ(alphaOf(tick[0]), c.alphas[static_cast<std::size_t>(j)]) << j;
            }
        }
        // The labels fade with their ticks: the first label's glyphs carry its tick's alpha.
        EXPECT_EQ(alphaOf(g.glyphVertices()[0]), alphaOf(lines[8]));
        EXPECT_EQ(g.glyphVertices()[0].colour & 0xFFFFFFu, kGaugeTextColour & 0xFFFFFFu);
    }
}

TEST_F(Hud, TextsStopAtTheLinesAndBadValuesShowOnlyTheFrame) {
    HudGauge& altitude = *hud_.gauge(0);
    altitude.flags |= kWidgetToggled;
    altitude.update(1.0e6f, 0);  // 3280800 ft: seven-digit labels
    const std::string labels = "32806003280700328080032809003281000";
    // 45 quads fit below the lines: the clearance text is cut after its first character, the unit dropped.
    EXPECT_EQ(altitude.textVertexCount, 180);
    EXPECT_EQ(texts(altitude), labels + "3280800.0" + "3");
    const WidgetVertex* lines = altitude.lineVertices();
    for (int i = 0; i < kVerticalTapeLines; ++i) {
        const uint32_t rgb = lines[i].colour & 0xFFFFFFu;
        EXPECT_TRUE(rgb == kTapeGreen || rgb == (kTapeIndexRed & 0xFFFFFFu)) << i;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        int gauge;
        float value, value2;
    };
    const Bad cases[] = {{0, nan, 0}, {0, inf, 5}, {1, -inf, 0}, {1, 3e9f, 0}, {2, nan, 0.3f}, {3, inf, 0}};
    for (const Bad& c : cases) {
        HudGauge& g = *hud_.gauge(c.gauge);
        g.update(c.value, c.value2);
        EXPECT_EQ(g.textVertexCount, 0) << c.gauge;
        for (int i = 0; i < g.lineVertexCount(); ++i) EXPECT_TRUE(std::isfinite(g.lineVertices()[i].y));
    }
    EXPECT_FLOAT_EQ(HudGauge::tapeRoll(), 0.3f);
    // A value that is fine again brings the texts back.
    altitude.update(100, 0);
    EXPECT_GT(altitude.textVertexCount, 0);
}

TEST_F(Hud, HeadingTape) {
    struct Case {
        const char* what;
        float heading;
        char letter;
        float letterX;  // the letter's centre
        std::string text;
    };
    const Case cases[] = {
        {"north on the index line", 0, 'N', kHalfW, "0.0"},
        {"east", kPi / 2, 'E', kHalfW, "90.0"},
        {"a heading below minus one turn", -3 * kPi, 'S', kHalfW, "-540.0"},
        {"past a whole turn: north 41 degrees left", 7, 'N', kHalfW - (7 - 2 * kPi) * 180 / kPi / 90 * 11, "401.1"},
    };
    HudGauge& g = *hud_.gauge(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.update(c.heading, 0);
        ASSERT_EQ(g.lineVertexCount(), kHeadingTapeLines);
        ASSERT_EQ(g.textVertexCount, 4 * (1 + static_cast<int>(c.text.size())));
        EXPECT_EQ(texts(g), std::string(1, c.letter) + c.text);
        const WidgetVertex* letter = g.glyphVertices();
        EXPECT_NEAR((letter[0].x + letter[2].x) / 2, c.letterX, 1e-3f);
        EXPECT_EQ(letter[0].colour, kCompassColour);
        // Ticks every 5 degrees across 11 units; the 45-degree marks are 0.3 long, the others 0.15.
        const WidgetVertex* lines = g.lineVertices();
        ASSERT_EQ(lines, g.glyphVertices() + kHeadingTapeLineStart);
        const float spacing = 11.0f / 18;
        for (int j = 0; j < 18; ++j) {
            const WidgetVertex* tick = lines + 8 + 2 * j;
            EXPECT_GE(tick[0].x, kHalfW - 5.5f - 1e-3f);
            EXPECT_LE(tick[0].x, kHalfW + 5.5f + 1e-3f);
            if (j > 0) {
                EXPECT_NEAR(tick[0].x - tick[-2].x, spacing, 1e-4f);
            }
            const float length = tick[1].y - tick[0].y;
            EXPECT_TRUE(std::fabs(length - 0.15f) < 1e-5f || std::fabs(length - 0.3f) < 1e-5f) << length;
        }
    }
    // At north the 45-degree marks lie at the ends of the tape.
    g.update(0, 0);
    const WidgetVertex* lines = g.lineVertices();
    int marks = 0;
    for (int j = 0; j < 18; ++j) {
        const WidgetVertex* tick = lines + 8 + 2 * j;
        if (std::fabs(tick[1].y - tick[0].y - 0.3f) > 1e-5f) continue;
        ++marks;
        EXPECT_NEAR(std::fabs(tick[0].x - kHalfW), 5.5f, 1e-3f);
    }
    EXPECT_GE(marks, 1);
}

TEST_F(Hud, TapesTurnWithTheRollAndTextGaugesDoNot) {
    const HudCamera camera{100, 1.5f, 50, 0, 0, 0.4f, 0};
    hud_.command(camera);
    hud_.command("f60.0 x1.0 y2.0 z3.0");
    for (int i = 0; i < kHudGaugeCount; ++i) {
        HudGauge& g = *hud_.gauge(i);
        g.position = g.target = {static_cast<float>(i), 0, 10};
        g.animating = 0;
    }
    render(0.02f);
    int tapes = 0, texts = 0;
    for (const UiDrawCommand& d : drawn().commands()) {
        // The view is the identity: world is translation(position), turned for the tapes.
        const float x = d.world.m[3][0];
        const bool turned = std::fabs(d.world.m[0][1] - std::sin(0.4f)) < 1e-5f;
        if (d.primitive == UiPrimitive::kLines) {
            EXPECT_TRUE(turned) << x;
            ++tapes;
        } else if (x >= 5) {
            EXPECT_FALSE(turned) << x;
            EXPECT_EQ(d.texture, UiTexture::kFont);
            ++texts;
        }
        // No background and no bevel: the only untextured triangles would be those (none is hovered).
        if (d.primitive == UiPrimitive::kTriangles) {
            EXPECT_EQ(d.texture, UiTexture::kFont);
        }
    }
    EXPECT_EQ(tapes, 4);  // the spare gauge has no tape
    EXPECT_EQ(texts, 1);  // the information line (the view gauge was not fed)
}

TEST_F(Hud, PanelCommands) {
    const HudCamera camera{0, 0, 0, 0, 0, 0, 3};
    hud_.command(camera);
    EXPECT_EQ(hud_.viewNumber(), 3);
    struct Throttle {
        float throttle;
        std::string text;
    };
    const Throttle throttles[] = {{0.5f, "C3 P50"},  {0.05f, "C3 P 5"},
                                  {1.0f, "C3 P100"}, {2.0f, "C3 P100"},
                                  {-1, "C3 P 0"},    {std::numeric_limits<float>::quiet_NaN(), "C3 P 0"}};
    for (const Throttle& t : throttles) {
        hud_.command(t.throttle);
        EXPECT_EQ(texts(*hud_.gauge(5)), t.text);
    }
    hud_.command("f60.0");
    EXPECT_EQ(texts(*hud_.gauge(6)), "f60.0");

    auto visible = [&] {
        std::string v;
        for (int i = 0; i < kHudGaugeCount; ++i) v += (hud_.gauge(i)->flags & kWidgetVisible) ? '1' : '0';
        return v;
    };
    hud_.gauge(1)->flags |= kWidgetToggled;
    hud_.command(HudShow::kHide);
    EXPECT_EQ(visible(), "0000000");
    hud_.command(HudShow::kShow);
    EXPECT_EQ(visible(), "1111111");
    hud_.gauge(0)->flags &= ~kWidgetVisible;  // the altitude gauge alone hidden: a toggle shows all
    hud_.command(HudShow::kToggle);
    EXPECT_EQ(visible(), "1111111");
    hud_.command(HudShow::kToggle);
    EXPECT_EQ(visible(), "0000000");
    EXPECT_TRUE(hud_.gauge(1)->flags & kWidgetToggled);  // only the visible bit changes
    EXPECT_TRUE(hud_.gauge(1)->flags & kWidgetActive);
    hud_.command(static_cast<const char*>(nullptr));
    EXPECT_EQ(texts(*hud_.gauge(6)), "f60.0");
    EXPECT_EQ(visible(), "0000000");
}

}  // namespace
