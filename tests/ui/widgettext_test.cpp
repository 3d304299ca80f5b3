// Text layout of a widget's glyph layer, with a font whose glyphs are half
// as wide as they are tall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/uifixture.h"

namespace {

// Expected edges of one glyph's quad: x grows from 0 at the widget's left edge, y falls from 0 at
// the top to minus the height. The index counts glyphs laid out, not bytes of the text: line
// separators take no quad, so in "AB\0CDEF\0" index 2 is C.
struct QuadAt {
    int index;
    float left, right, top, bottom;
};

struct TextCase {
    const char* what;
    std::string text;  // NULs separate the lines of the multi-line form
    int mode;
    float width, height;
    int chars;  // capacity
    // What the quads read back as: a control code comes back as NUL, so such cases give the length
    // explicitly.
    std::string shown;
    // A sample of the glyphs; the positions of the others are not checked.
    std::vector<QuadAt> quads;
};

class WidgetText : public UiTest {};

// Two short lines show the arithmetic: "AB" is 2 x 0.5 = 1 wide and starts at (4 - 1) / 2 = 1.5,
// while ten glyphs are 5 wide and shrink by 4 / 5 to 0.4 each.
TEST_F(WidgetText, LayoutTable) {
    // Height 1: every glyph 0.5 wide. Height 0.5 per line in two lines: 0.25.
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    // A row holds up to 1.8 x 4 = 7.2 units before scaling, and both rows share this scale: glyph
    // 12, at 6.0 to 6.5, lands at about 3.33 to 3.61.
    const float sx = 4.0f / 7.2f;  // a split line's horizontal scale for width 4
    const TextCase cases[] = {
        {"narrow line centred", "AB", 0, 4, 1, 8, "AB", {{0, 1.5f, 2.0f, 0, -1}, {1, 2.0f, 2.5f, 0, -1}}},
        {"line of 1.25 widths squeezed",
         "ABCDEFGHIJ",
         0,
         4,
         1,
         16,
         "ABCDEFGHIJ",
         {{0, 0, 0.4f, 0, -1}, {9, 3.6f, 4.0f, 0, -1}}},
        // Right edges 0.5 k: the first beyond 7.2 is glyph 14 (7.5), so the
        // second row begins with glyph 13.
        {"long line split before the last glyph within 1.8 widths",
         twenty,
         0,
         4,
         1,
         20,
         twenty,
         {{12, 6.0f * sx, 6.5f * sx, 0, -0.5f},
          {13, 0, 0.5f * sx, -0.5f, -1.0f},
          {19, 3.0f * sx, 3.5f * sx, -0.5f, -1.0f}}},
        {"text beyond the capacity shows its first characters",
         "ABCDEFGH",
         0,
         4,
         1,
         5,
         "ABCDE",
         {{0, 0.75f, 1.25f, 0, -1}, {4, 2.75f, 3.25f, 0, -1}}},
        {"a control code is an empty quad",
         "A\tB",
         0,
         4,
         1,
         8,
         std::string("A\0B", 3),
         {{0, 1.5f, 2.0f, 0, -1}, {1, 2.0f, 2.0f, 0, -1}, {2, 2.0f, 2.5f, 0, -1}}},
        {"a first glyph past the limit puts the text on the second row",
         "AB",
         0,
         0.2f,
         1,
         8,
         "AB",
         {{0, 0, 0.5f * 0.2f / 0.36f, -0.5f, -1.0f}, {1, 0.5f * 0.2f / 0.36f, 1.0f * 0.2f / 0.36f, -0.5f, -1.0f}}},
        {"lines centred one under the other",
         std::string("AB\0CDEF\0", 8),
         2 | kTextCentreLines,
         4,
         1,
         16,
         "ABCDEF",
         {{0, 1.75f, 2.0f, 0, -0.5f}, {2, 1.5f, 1.75f, -0.5f, -1.0f}, {5, 2.25f, 2.5f, -0.5f, -1.0f}}},
        {"lines left without the centre bit; a long one squeezed",
         std::string("AB\0", 3) + twenty + std::string(1, '\0'),
         2,
         4,
         1,
         24,
         "AB" + twenty,
         {{0, 0, 0.25f, 0, -0.5f}, {2, 0, 0.2f, -0.5f, -1.0f}, {21, 3.8f, 4.0f, -0.5f, -1.0f}}},
        {"the capacity counts over all lines",
         std::string("ABC\0DEFG\0", 9),
         2,
         4,
         1,
         5,
         "ABCDE",
         {{3, 0, 0.25f, -0.5f, -1.0f}, {4, 0.25f, 0.5f, -0.5f, -1.0f}}},
        {"a line ending in CR LF keeps both",
         std::string("AB\r\n\0C\0", 7),
         2,
         4,
         1,
         8,
         std::string("AB\0\0C", 5),
         {{2, 0.5f, 0.5f, 0, -0.5f}, {4, 0, 0.25f, -0.5f, -1.0f}}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The id comes from the case's place in the table, so c must be a reference into the
        // array; a copy would make the subtraction meaningless.
        Widget& w = addWidget(static_cast<int32_t>(100 + (&c - cases)), c.width, c.height, {0, 0, 15}, c.chars);
        // The pointer carries no length, so only the mode tells setText whether text follows the
        // first NUL.
        ASSERT_EQ(w.setText(c.text.c_str(), c.mode), 1);
        // Checked with ASSERT because the reads below index vertices by this count; a failure ends
        // the whole test, not just this case.
        ASSERT_EQ(w.textVertexCount, 4 * static_cast<int>(c.shown.size()));
        EXPECT_EQ(MonospaceFont::textOf(w.glyphVertices(), w.textVertexCount / 4), c.shown);
        for (const QuadAt& q : c.quads) {
            // Four vertices per glyph, in the order top left, bottom left, top right, bottom
            // right.
            const WidgetVertex* v = w.glyphVertices() + 4 * q.index;
            SCOPED_TRACE(q.index);
            EXPECT_NEAR(v[0].x, q.left, 1e-5f);
            EXPECT_NEAR(v[1].x, q.left, 1e-5f);
            EXPECT_NEAR(v[2].x, q.right, 1e-5f);
            EXPECT_NEAR(v[3].x, q.right, 1e-5f);
            EXPECT_NEAR(v[0].y, q.top, 1e-5f);
            EXPECT_NEAR(v[2].y, q.top, 1e-5f);
            EXPECT_NEAR(v[1].y, q.bottom, 1e-5f);
            EXPECT_NEAR(v[3].y, q.bottom, 1e-5f);
        }
        // The glyphs keep the text colour of create.
        for (int i = 0; i < w.textVertexCount; ++i) ASSERT_EQ(w.glyphVertices()[i].colour, w.textColour);
    }
}

TEST_F(WidgetText, NullTextEmptiesTheLayer) {
    Widget& w = addWidget(1, 4, 1, {0, 0, 15});
    // Fills the layer first, so that the zero count below shows it was emptied and not merely
    // never filled.
    ASSERT_EQ(w.setText("ABC", 0), 1);
    EXPECT_EQ(w.setText(nullptr, 0), 0);
    EXPECT_EQ(w.textVertexCount, 0);
}

TEST_F(WidgetText, NothingIsLaidOutWithoutAFont) {
    // Comes before the widget is made and its text set, so both happen without a font.
    manager_->invalidateDevice();
    Widget& w = addWidget(1, 4, 1, {0, 0, 15});
    EXPECT_EQ(w.setText("ABC", 0), 0);
    EXPECT_EQ(w.textVertexCount, 0);
}

}  // namespace
