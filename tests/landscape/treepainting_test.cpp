#include "landscape/treepainting.h"

#include <gtest/gtest.h>

#include <vector>

#include "landscape/groundnoise.h"

namespace {

// A sheet of 4-byte pixels whose four bytes are (x, y, 7, 255).
std::vector<uint8_t> coordinateSheet(int w, int h) {
    std::vector<uint8_t> sheet(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &sheet[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
    return sheet;
}

TEST(TintRamps, RunFromStartToOneStepShortOfTheEndAndTheTreeRampsAgree) {
    setVegetationColours(0x102030, 0x9060f0, 0x00ff00, 0xff0000);
    TintRamps r{};
    buildTintRamps(r);
    EXPECT_EQ(r[0][0], 0x00ff00u);
    // i = 128: 0 + 255 x 0.5 = 127 red, 255 - 127.5 = 127 green.
    EXPECT_EQ(r[0][128], 0x7f7f00u);
    EXPECT_EQ(r[0][255], 0xfe0000u);  // 255 x 255 / 256 = 254.0; green 255 - 254.0 = 0.99 -> 0
    EXPECT_EQ(r[1][0], 0x102030u);
    // Blue 0x30 + (0xf0 - 0x30) x 255 / 256 = 239.25: one short of 0xf0.
    EXPECT_EQ(r[1][255] & 0xff, 0xefu);
    EXPECT_EQ(r[1], r[2]);
    EXPECT_EQ(r[1], r[3]);
    setVegetationColours(0x102030, 0x000000, 0x00ff00, 0xff0000);
    TintRamps changed{};
    buildTintRamps(changed);
    EXPECT_EQ(changed[0], r[0]);
    EXPECT_NE(changed[1][200], r[1][200]);
    EXPECT_EQ(changed[1], changed[3]);
}

TEST(TreeSprites, SizesBySpacingAndRegionMeans) {
    struct Case {
        float spacing;
        int side;
    } cases[] = {{1, 4}, {1.25f, 4}, {1.6f, 4}, {1.7f, 2}, {2, 2}, {10, 2}, {0, 2}};
    for (const Case& c : cases) EXPECT_EQ(treeSpriteSide(c.spacing), c.side) << c.spacing;

    const std::vector<uint8_t> sheet = coordinateSheet(16, 32);
    uint8_t out[2 * 2 * 4];
    // Region (8, 8) of 8 x 8 into 2 x 2: blocks of 4 x 4; pixel (1, 1) averages x 12..15, y 12..15.
    averageSpriteRegion(sheet.data(), 16, 32, 8, 8, 8, 8, out, 2, 2);
    EXPECT_EQ(out[0], 9);  // (8 + 9 + 10 + 11) / 4 = 9.5
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[12], 13);
    EXPECT_EQ(out[13], 13);
    EXPECT_EQ(out[14], 7);
    EXPECT_EQ(out[15], 255);
}

TEST(TreeSprites, StampsWrapAtTheEdgesAndBlendByAlpha) {
    // 8 x 8 target of (10, 20, 30); a 2 x 2 sprite of bytes (b, g, r, a) = (200, 100, 50, a).
    std::vector<uint8_t> px(8 * 8 * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = 10;
        px[i + 1] = 20;
        px[i + 2] = 30;
    }
    const uint8_t sprite[16] = {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
    std::vector<uint8_t> opaque = px;
    stampSpriteOpaque(opaque.data(), 8, 8, 7, 7, sprite, 2, 2, 0x8040ff);
    // red = 50 x 0x80 >> 8 = 25, green = 100 x 0x40 >> 8 = 25, blue = 200 x 0xff >> 8 = 199.
    for (int p : {7 * 8 + 7, 7 * 8 + 0, 0 * 8 + 7, 0 * 8 + 0}) {
        EXPECT_EQ(opaque[size_t(p) * 3], 25) << p;
        EXPECT_EQ(opaque[size_t(p) * 3 + 1], 25) << p;
        EXPECT_EQ(opaque[size_t(p) * 3 + 2], 199) << p;
    }
    EXPECT_EQ(opaque[(7 * 8 + 6) * 3], 10);  // next to the sprite: untouched

    std::vector<uint8_t> blended = px;
    stampSpriteBlended(blended.data(), 8, 8, 7, 7, sprite, 2, 2, 0x8040ff);
    EXPECT_EQ(blended[(7 * 8 + 7) * 3], (25 * 255 + 10 * 1) >> 8);  // alpha 255
    EXPECT_EQ(blended[(0 * 8 + 7) * 3], (25 * 0 + 10 * 256) >> 8);  // alpha 0 keeps the target
    EXPECT_EQ(blended[(0 * 8 + 0) * 3 + 2], (199 * 128 + 30 * 128) >> 8);
}

TEST(TreeSprites, NoisePairStartingWithZeroGivesTheFirstTintWithoutJitter) {
    std::vector<uint8_t> noise(size_t(kGroundNoiseBytes), 0);
    noise[1] = 77;  // (0, 77): a = m = 0
    uint32_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = uint32_t(i) << 16;
    ramp[0] = 0xffffff;
    const uint8_t sprite[4] = {255, 255, 255, 255};  // 1 x 1, white, opaque
    std::vector<uint8_t> px(4 * 4 * 3, 0);
    scatterSprites(px.data(), 4, 4, sprite, 1, 1, 2, ramp, noise.data());
    // Every cell reads a zero first byte: every sprite white (255 x 255 >> 8 = 254) in its own cell.
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], uint8_t((254 * 255 + 0) >> 8)) << i;

    // A first byte of 16 and 3 after it: a = 0, m = 48, tint 48; shift 3
    // pushes the sprite down by 48 >> 5 = 1 row. Only the sprite's last row
    // is opaque, so it lands on the target's row 0 (wrapped), not row 7.
    noise[0] = 16;
    noise[1] = 3;
    std::vector<uint8_t> big(8 * 8 * 4, 255);
    for (int i = 0; i < 7 * 8; ++i) big[size_t(i) * 4 + 3] = 0;
    std::vector<uint8_t> moved(8 * 8 * 3, 0);
    scatterSprites(moved.data(), 8, 8, big.data(), 8, 8, 3, ramp, noise.data());
    EXPECT_EQ(moved[0], uint8_t(((255 * 48) >> 8) * 255 >> 8));  // row 0, red
    EXPECT_EQ(moved[(7 * 8) * 3], 0);                            // row 7 untouched
}

TEST(TreePainting, LayersOnSlotsFourToSixOnlyAndTinyOrShortSheetsAreSkipped) {
    useProceduralGroundNoise();
    setVegetationColours(0x306001, 0xc0ff00, 0xff6000, 0xff9016);
    const std::vector<uint8_t> sheet = coordinateSheet(16, 32);
    const std::vector<uint8_t> plain(64 * 64 * 3, 90);
    for (int slot : {3, 4, 5, 6, 7}) {
        std::vector<uint8_t> px = plain;
        const bool painted = paintLandTextureWith(px.data(), 64, 64, slot, 1.0f, sheet.data(), 16, 32, sheet.size());
        EXPECT_EQ(painted, slot >= 4 && slot <= 6) << slot;
        EXPECT_EQ(px != plain, painted) << slot;
    }
    std::vector<uint8_t> px = plain;
    const std::vector<uint8_t> narrow = coordinateSheet(8, 32), low = coordinateSheet(16, 16);
    EXPECT_FALSE(paintLandTextureWith(px.data(), 64, 64, 4, 1.0f, narrow.data(), 8, 32, narrow.size()));
    EXPECT_FALSE(paintLandTextureWith(px.data(), 64, 64, 4, 1.0f, low.data(), 16, 16, low.size()));
    EXPECT_FALSE(paintLandTextureWith(px.data(), 64, 64, 4, 1.0f, sheet.data(), 16, 32, sheet.size() - 4));
    EXPECT_EQ(px, plain);
    // Without the sheet in the pack nothing is painted.
    EXPECT_FALSE(paintLandTexture(px.data(), 64, 64, 4, 1.0f));
    EXPECT_EQ(px, plain);
}

}  // namespace
