/*
 * Runs the mip chain builder and the level fill routines on plain memory, so exact texel values
 * can be checked without a device. A test passes PixelLevel views of Level buffers to the code
 * under test and reads the result back through at(). Buffers start out filled with 0xEE, which is
 * how a texel or padding byte that was not written is recognised. Mip tests take their buffers
 * from chain() and make the call through build(); fill tests use single levels.
 */
#include "coms/texturefill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A level in its own buffer with a padded pitch, as a locked texture has.
struct Level {
    int bpp, width, height, pitch;
    std::vector<unsigned char> bytes;
    // Pitch is 12 bytes more than a row needs: 2 texels of 4 bytes give 20, not 8. Code that steps
    // by width instead of pitch lands in padding. The buffer size uses pitch, so pitch must stay
    // declared before bytes.
    Level(int bpp_, int w, int h)
        : bpp(bpp_), width(w), height(h), pitch(w * bpp_ + 12), bytes(size_t(pitch) * h, 0xEE) {}
    PixelLevel view() { return {bytes.data(), pitch, width, height}; }
    unsigned at(int x, int y) const {
        const unsigned char* p = &bytes[size_t(y) * pitch + size_t(x) * bpp];
        // Low byte first, so a 4-byte texel reads as 0xAARRGGBB. The top byte is widened to
        // uint32_t because shifting a promoted int of 0x80 or more by 24 would reach the sign bit.
        return bpp == 2 ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    }
    void set(int x, int y, unsigned v) {
        unsigned char* p = &bytes[size_t(y) * pitch + size_t(x) * bpp];
        for (int i = 0; i < bpp; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

std::vector<Level> chain(int bpp, int w, int h, int levels) {
    std::vector<Level> out;
    // Sides halve freely and are clamped to 1 when used, so 5 x 3 with three levels gives 5 x 3, 2
    // x 1 and 1 x 1.
    for (int i = 0; i < levels; ++i) out.emplace_back(bpp, w > 1 ? w : 1, h > 1 ? h : 1), w /= 2, h /= 2;
    return out;
}

void build(int format, std::vector<Level>& levels, unsigned flags) {
    std::vector<PixelLevel> views;
    for (Level& l : levels) views.push_back(l.view());
    buildMipLevels(format, views.data(), int(views.size()), flags);
}

TEST(MipChain, AveragesEachChannelTruncating) {
    std::vector<Level> c = chain(4, 4, 4, 3);
    // Top-left block: bytes 1,2,2,2 average to 1 (7 / 4 truncated).
    c[0].set(0, 0, 0x01010101u);
    c[0].set(1, 0, 0x02020202u);
    c[0].set(0, 1, 0x02020202u);
    c[0].set(1, 1, 0x02020202u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (x >= 2 || y >= 2) c[0].set(x, y, 0xFF804000u | unsigned(x + y));
    build(kFormatA8R8G8B8, c, 0);
    // Channels must be averaged apart: the plain 32-bit sum 0x07070707 shifted right by 2 would
    // give 0x01C1C1C1, remainders spilling into the next byte.
    EXPECT_EQ(c[1].at(0, 0), 0x01010101u);
    EXPECT_EQ(c[1].at(1, 1), 0xFF804000u | 5u);  // (4 + 5 + 5 + 6) / 4
    EXPECT_EQ(c[1].at(1, 0), 0xFF804000u | 3u);  // (2 + 3 + 3 + 4) / 4
    // Level 2 from level 1's low bytes 1, 3, 3, 5.
    EXPECT_EQ(c[2].at(0, 0), ((0x01u + 0xFF * 3) / 4) << 24 | ((1 + 0x80 * 3) / 4) << 16 | ((1 + 0x40 * 3) / 4) << 8 |
                                 ((1 + 3 + 3 + 5) / 4));
}

TEST(MipChain, SixteenBitFormatsUseTheirChannelMasks) {
    for (const int format : {kFormatA4R4G4B4, kFormatR5G6B5}) {
        std::vector<Level> c = chain(2, 2, 2, 2);
        // Channel sums that overflow into the next channel if unmasked.
        const unsigned v = format == kFormatA4R4G4B4 ? 0xF7F7u : 0xFFFFu;
        c[0].set(0, 0, v);
        c[0].set(1, 0, v);
        c[0].set(0, 1, v);
        c[0].set(1, 1, format == kFormatA4R4G4B4 ? 0x1010u : 0x0841u);
        build(format, c, 0);
        // 4444: alpha (15 * 3 + 1) / 4, red 21 / 4, green 46 / 4, blue 21 / 4.
        // 565: red (31 * 3 + 1) / 4, green (63 * 3 + 2) / 4, blue as red.
        const unsigned want = format == kFormatA4R4G4B4 ? 0xB5B5u : (23u << 11 | 47u << 5 | 23u);
        EXPECT_EQ(c[1].at(0, 0), want) << format;
    }
}

TEST(MipChain, BorderAlphaClearedOnEveryWrittenLevel) {
    std::vector<Level> c = chain(2, 8, 8, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) c[0].set(x, y, 0xF888u);
    build(kFormatA4R4G4B4, c, kMipClearBorderAlpha);
    EXPECT_EQ(c[0].at(0, 0), 0xF888u) << "level 0 is not written";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // On the 4 x 4 level just the middle four texels keep alpha 15. The 2 x 2 and 1 x 1
            // levels checked afterwards are border throughout, so no alpha survives there.
            const bool border = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(c[1].at(x, y), border ? 0x0888u : 0xF888u) << x << "," << y;
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(c[2].at(x, y), 0x0888u);
    EXPECT_EQ(c[3].at(0, 0), 0x0888u);

    std::vector<Level> argb = chain(4, 4, 4, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) argb[0].set(x, y, 0xFF102030u);
    build(kFormatA8R8G8B8, argb, kMipClearBorderAlpha);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(argb[1].at(x, y), 0x00102030u);
}

TEST(MipChain, ChainEndsBelowTwoByTwo) {
    // `written` counts the levels filled after level 0. A source with a side below 2 ends the
    // chain, and odd sides round down, as in 7 to 3.
    const struct {
        int w, h, levels, written;
    } cases[] = {
        {5, 3, 3, 1},                  // 5x3 -> 2x1, then the chain ends
        {7, 7, 3, 2},                  // 7x7 -> 3x3 -> 1x1
        {2, 1, 2, 0},                  // 2x1 ends at once
        {1, 1, 1, 0}, {16, 16, 1, 0},  // one level: nothing to build
    };
    for (const auto& k : cases) {
        std::vector<Level> c = chain(4, k.w, k.h, k.levels);
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) c[0].set(x, y, 0x40404040u);
        build(kFormatA8R8G8B8, c, 0);
        for (int i = 1; i < k.levels; ++i) {
            // A uniform image averages to itself, so a level holds either the image's value or the
            // 0xEE it started with. First and last texel are both checked to catch a partly
            // written level.
            const unsigned want = i <= k.written ? 0x40404040u : 0xEEEEEEEEu;
            EXPECT_EQ(c[i].at(0, 0), want) << k.w << "x" << k.h << " level " << i;
            EXPECT_EQ(c[i].at(c[i].width - 1, c[i].height - 1), want) << k.w << "x" << k.h << " level " << i;
            EXPECT_EQ(c[i].bytes[size_t(c[i].width) * 4], 0xEE) << "pitch padding untouched";
        }
    }
    std::vector<Level> other = chain(4, 4, 4, 2);
    build(kFormatA8R8G8B8 + 1, other, 0);
    EXPECT_EQ(other[1].at(0, 0), 0xEEEEEEEEu) << "unknown formats are left alone";
}

TEST(LevelFill, TgaRowsFlippedAndPacked) {
    // 2 x 2 BGRA, bottom row first as a TGA stores it.
    const unsigned char tga[16] = {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41,
                                   0x90, 0xA0, 0xB0, 0xC0, 0x91, 0xA1, 0xB1, 0xC1};
    Level argb(4, 2, 2), small(2, 2, 2);
    EXPECT_EQ(fillImageLevel(kFormatA8R8G8B8, 32, tga, argb.view()), kMipClearBorderAlpha);
    // Texel (0, 0) comes from the second stored row: bytes 90 A0 B0 C0 read low byte first. The
    // 4444 level below keeps the high four bits of each byte, giving 0xCBA9.
    EXPECT_EQ(argb.at(0, 0), 0xC0B0A090u);
    EXPECT_EQ(argb.at(1, 1), 0x41312111u);
    EXPECT_EQ(fillImageLevel(kFormatA4R4G4B4, 32, tga, small.view()), kMipClearBorderAlpha);
    EXPECT_EQ(small.at(0, 0), 0xCBA9u);
    EXPECT_EQ(small.at(1, 1), 0x4321u);
}

TEST(LevelFill, PaletteImageKeyColourTransparentColoursAndRowsKept) {
    // 2 x 2 red-green-blue, top row first; the bottom-left pixel is the key.
    const unsigned char rgb[12] = {0xF0, 0x80, 0x10, 0x00, 0x00, 0xFF, 0x12, 0x34, 0x56, 0xA0, 0xB0, 0xC0};
    Level l(2, 2, 2);
    // Bit depth 8 selects the colour-key path here: the bottom-left pixel 12 34 56 gives the key.
    // It keeps its colour digits 1, 3, 5 and gets alpha 0, while the other pixels get alpha 15.
    EXPECT_EQ(fillImageLevel(kFormatA4R4G4B4, 8, rgb, l.view()), kMipClearBorderAlpha);
    EXPECT_EQ(l.at(0, 0), 0xFF81u) << "red in the red bits, top row on top";
    EXPECT_EQ(l.at(1, 0), 0xF00Fu);
    EXPECT_EQ(l.at(0, 1), 0x0135u) << "key colour";
    EXPECT_EQ(l.at(1, 1), 0xFABCu);
}

TEST(LevelFill, PlainImagesOpaqueInBothFormats) {
    const unsigned char rgb[6] = {0xF0, 0x80, 0x10, 0x01, 0x02, 0x03};
    Level argb(4, 2, 1), small(2, 2, 1);
    // A zero result asks for no border clearing, unlike the TGA and palette cases above.
    EXPECT_EQ(fillImageLevel(kFormatA8R8G8B8, 0, rgb, argb.view()), 0u);
    EXPECT_EQ(argb.at(0, 0), 0xFFF08010u);
    EXPECT_EQ(argb.at(1, 0), 0xFF010203u);
    EXPECT_EQ(fillImageLevel(kFormatA4R4G4B4, 0, rgb, small.view()), 0u);
    EXPECT_EQ(small.at(0, 0), 0xFF81u);
    EXPECT_EQ(small.at(1, 0), 0xF000u);
}

TEST(LevelFill, AlphaFromIntensity) {
    const unsigned char rgb[6] = {0xC3, 0, 0, 0x10, 0xFF, 0xFF};
    Level small(2, 2, 1), argb(4, 2, 1);
    fillAlphaLevel(kFormatA4R4G4B4, 0, rgb, small.view());
    EXPECT_EQ(small.at(0, 0), 0xCFFFu);
    EXPECT_EQ(small.at(1, 0), 0x1FFFu);
    // Inverted, 0xC3 becomes 0x3C and 0x10 becomes 0xEF, leaving 4-bit alphas 3 and 14. The second
    // pixel's 0xFF bytes show that just the first channel counts.
    fillAlphaLevel(kFormatA4R4G4B4, kAlphaInvert, rgb, small.view());
    EXPECT_EQ(small.at(0, 0), 0x3FFFu);
    EXPECT_EQ(small.at(1, 0), 0xEFFFu);
    fillAlphaLevel(kFormatA8R8G8B8, 0, rgb, argb.view());
    EXPECT_EQ(argb.at(0, 0), 0xC3FFFFFFu);
    EXPECT_EQ(argb.at(1, 0), 0x10FFFFFFu);
}

TEST(LevelFill, CloudTileTakesAlphaFromTheUpperTileRow) {
    const unsigned w = 128, h = 128;  // 2 x 2 tiles
    std::vector<unsigned char> rgb(size_t(3) * w * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
        }
    Level tile(4, 64, 64);
    fillCloudTile(rgb.data(), w, 1, 0, 1, tile.view());
    // Pixel (3, 5) of the tile: colour from image (64 + 3, 64 + 5), alpha from (64 + 3, 5).
    EXPECT_EQ(tile.at(3, 5), unsigned(67 + 5) << 24 | 67u << 16 | 69u << 8 | (67u + 69u));
}

}  // namespace
