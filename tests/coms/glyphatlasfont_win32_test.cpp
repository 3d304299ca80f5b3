#include "coms/glyphatlasfont.h"

#include <gtest/gtest.h>

namespace {

// Texels of a glyph's rectangle with some coverage (alpha above 0).
int litTexels(const GlyphAtlasFont& font, unsigned char c) {
    const GlyphRect& r = font.rects[c - GlyphAtlasFont::kFirstChar];
    int lit = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            lit += (font.pixels[static_cast<size_t>(y) * font.atlasWidth + x] >> 12) != 0;
    return lit;
}

}  // namespace

TEST(GlyphAtlasFontGdi, ArialAtlasHoldsEveryCharacterAtItsSize) {
    GlyphAtlasFont font("Arial", 24, 700, 0);
    ASSERT_TRUE(font.buildAtlasImage());
    EXPECT_EQ(font.pointSize, 24);  // fits 512 x 512 without lowering
    EXPECT_EQ(font.atlasWidth, 512);
    EXPECT_GT(font.glyphHeightFraction, 0.03f);
    EXPECT_LT(font.glyphHeightFraction, 0.2f);
    EXPECT_EQ(litTexels(font, ' '), 0);
    EXPECT_GT(litTexels(font, 'W'), 40);
    EXPECT_GT(litTexels(font, 'M'), litTexels(font, '.'));
    // Uncovered texels are white with alpha 0.
    const GlyphRect& space = font.rects[0];
    EXPECT_EQ(font.pixels[static_cast<size_t>(space.top) * font.atlasWidth + space.left], 0x0FFF);
    for (int i = 0; i < GlyphAtlasFont::kGlyphCount; ++i) {
        ASSERT_LE(font.rects[i].right, 512) << i;
        ASSERT_LE(font.rects[i].bottom, 512) << i;
    }
}

TEST(GlyphAtlasFontGdi, TooLargeForItsAtlasIsLoweredAndKeepsTheAtlasSize) {
    // 40 points selects 512 x 512, which cannot hold 224 bold characters of
    // that size: the point size comes down until they fit.
    GlyphAtlasFont font("Arial", 40, 700, 0);
    ASSERT_TRUE(font.buildAtlasImage());
    EXPECT_LT(font.pointSize, 40);
    EXPECT_GT(font.pointSize, 20);
    EXPECT_EQ(font.atlasWidth, 512);
    // A rebuild (the next device restore) keeps the atlas size.
    ASSERT_TRUE(font.buildAtlasImage());
    EXPECT_EQ(font.atlasWidth, 512);
    GlyphAtlasFont big("Arial", 48, 700, 0);
    ASSERT_TRUE(big.buildAtlasImage());
    EXPECT_EQ(big.atlasWidth, 1024);
    EXPECT_EQ(big.pointSize, 48);
}
