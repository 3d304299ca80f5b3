#include "coms/glyphatlasfont.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "coms/texturefactory.h"
#include "drawing/recordingdevice.h"
#include "tests/rig/faultplan.h"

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

TEST(GlyphAtlasFontGdi, WithoutItsFontDcOrSectionThereIsNoTextAndNothingLeaks) {
    const auto gdiObjects = [] { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); };
    RecordingDevice device;
    MemoryTextureFactory factory;
    // 40 points is lowered while it is painted: the font is made again and again.
    for (const int points : {24, 40}) {
        SCOPED_TRACE(points);
        std::vector<std::unique_ptr<GlyphAtlasFont>> refused;
        const DWORD before = gdiObjects();
        const int faults = runFaultPlan("atlas painting", {FaultKind::kFont}, [&] {
            auto font = std::make_unique<GlyphAtlasFont>("Arial", points, 700, 0);
            const int draws = device.drawCount();
            const int restored = font->restoreDevice(device, factory, gdiGlyphPainter());
            const int32_t drawn = font->drawText(device, 10, 10, 0xFFFFFF00u, "Corvanel");
            if (!faultInjected()) {
                EXPECT_EQ(restored, 0);
                EXPECT_NE(font->atlasTexture(), nullptr);
                EXPECT_EQ(drawn, 0);
                EXPECT_EQ(device.drawCount(), draws + 1);
            } else {
                EXPECT_EQ(restored, -1);
                EXPECT_EQ(font->atlasTexture(), nullptr);
                EXPECT_EQ(factory.liveTextures(), 0);
                EXPECT_EQ(drawn, static_cast<int32_t>(0x80004005u)) << "text without an atlas";
                EXPECT_EQ(device.drawCount(), draws);
            }
            font->invalidateDevice();
            if (faultInjected()) refused.push_back(std::move(font));
            // Windows counts the process's GDI objects; Wine answers 0 always.
            if (before > 0) {
                EXPECT_EQ(gdiObjects(), before) << "GDI objects left behind";
            }
        });
        // The surface, its DC and one font per size tried, each alone and with all after it.
        if (points == 24) {
            EXPECT_EQ(faults, 6);
        } else {
            EXPECT_GT(faults, 6) << "the lowering was not reached";
        }
        // A font refused once paints its atlas at the next restore, lowered as it should be.
        for (const auto& font : refused) {
            ASSERT_EQ(font->restoreDevice(device, factory, gdiGlyphPainter()), 0);
            EXPECT_NE(font->atlasTexture(), nullptr);
            EXPECT_EQ(font->pointSize, points == 24 ? 24 : refused.front()->pointSize);
            if (points == 40) {
                EXPECT_LT(font->pointSize, 40);
            }
            font->invalidateDevice();
        }
    }
}
