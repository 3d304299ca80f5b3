/*
 * Checks a glyph atlas font from the choice of atlas size through packing, layout and section
 * conversion to text quads, texture upload and drawing. FakeMeasurer derives glyph sizes from the
 * point size by a formula, so expected coordinates can be worked out without a real font, while
 * MemoryTextureFactory and RecordingDevice show which textures live and what was drawn. Several
 * tests share the font from laidOutFont and need it laid out but without a texture, so a test that
 * uploads to it has to invalidate it again. Tests that change pixels or the atlas size build their
 * own font.
 */
#include "coms/glyphatlasfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "coms/texturefactory.h"
#include "drawing/recordingdevice.h"

namespace {

// Characters as wide as a fraction of the point size; "i" narrow.
class FakeMeasurer final : public GlyphMeasurer {
public:
    std::vector<int> sizesTried;
    // With the default 0 no positive size fails, so a layout is lowered only because the glyphs do
    // not fit.
    int failBelowOrAt = 0;  // selectSize fails at this size and below
    int current = 0;        // the size selected last

    bool selectSize(int points) override {
        // Recorded before the answer is given, so a refused size counts as a try too.
        sizesTried.push_back(points);
        current = points;
        return points > failBelowOrAt;
    }
    void measure(unsigned char c, int& width, int& height) override {
        // Whole-number division: at 24 points "i" is 6 wide, the other characters are 18 wide, and
        // the cell is 24 + 4 = 28 high.
        width = c == 'i' ? current / 4 : current * 3 / 4;
        height = current + current / 6;
    }
};

}  // namespace

// The step lies between 40 and 41 points. The pixel buffer already has its full size after
// construction, one element per texel, before any layout has run.
TEST(GlyphAtlasFont, AtlasSizeFollowsPointSize) {
    EXPECT_EQ(GlyphAtlasFont::atlasSizeFor(24), 512);
    EXPECT_EQ(GlyphAtlasFont::atlasSizeFor(40), 512);
    EXPECT_EQ(GlyphAtlasFont::atlasSizeFor(41), 1024);
    GlyphAtlasFont big("Arial", 48, 700, 0);
    EXPECT_EQ(big.atlasWidth, 1024);
    EXPECT_EQ(big.pixels.size(), 1024u * 1024u);
}

// Glyphs go left to right with a one-pixel gap, so the fifth starts at 4 x 11 = 44 and the second
// row at 12 + 1 = 13. At five to a row the 224 glyphs need 45 rows, about 585 pixels: a height of
// 1024 holds them and 500 does not.
TEST(GlyphAtlasFont, PackingWrapsRowsAndSpacesAfterI) {
    int widths[GlyphAtlasFont::kGlyphCount];
    for (int& w : widths) w = 10;
    GlyphRect rects[GlyphAtlasFont::kGlyphCount];
    // 64 wide: five characters of 10 + 1 fit a row (55), the sixth would end at 66.
    ASSERT_TRUE(GlyphAtlasFont::packGlyphs(widths, 12, 64, 1024, rects));
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[4].left, 44);
    EXPECT_EQ(rects[5].left, 0);
    EXPECT_EQ(rects[5].top, 13);
    EXPECT_EQ(rects[5].bottom, 25);
    EXPECT_EQ(rects[5].right, 10);
    // After "i" one more pixel: "i" is code 105, index 73, the fourth in its row.
    const int iIndex = 'i' - 32;
    // The glyph after "i" must share its row, or its left edge would be 0 and the extra pixel
    // could not be seen.
    ASSERT_EQ(iIndex % 5, 3);
    EXPECT_EQ(rects[iIndex + 1].left, rects[iIndex].right + 2);
    // Too little height: the packing fails.
    EXPECT_FALSE(GlyphAtlasFont::packGlyphs(widths, 12, 64, 500, rects));
}

// At 40 points the fake glyphs are 30 wide and 46 high. With gaps, 16 fit across 512 and 10 rows
// fit down, about 160 of the 224, so the first try has to fail.
TEST(GlyphAtlasFont, LayoutLowersPointSizeUntilEverythingFits) {
    GlyphAtlasFont font("Arial", 40, 700, 0);
    FakeMeasurer m;
    ASSERT_TRUE(font.layoutAtlas(m));
    ASSERT_GE(m.sizesTried.size(), 2u);
    EXPECT_EQ(m.sizesTried.front(), 40);
    // Sizes go down one at a time, so the layout settles on the largest size that fits.
    for (size_t i = 1; i < m.sizesTried.size(); ++i) EXPECT_EQ(m.sizesTried[i], m.sizesTried[i - 1] - 1);
    // The font keeps the lowered size, not the one it was constructed with.
    EXPECT_EQ(font.pointSize, m.sizesTried.back());
    // Every glyph lies inside the atlas, and the texture rectangles match.
    for (int i = 0; i < GlyphAtlasFont::kGlyphCount; ++i) {
        ASSERT_LE(font.rects[i].right, 512) << i;
        ASSERT_LE(font.rects[i].bottom, 512) << i;
        EXPECT_FLOAT_EQ(font.uvs[i].uRight, font.rects[i].right / 512.0f);
        EXPECT_FLOAT_EQ(font.uvs[i].vTop, font.rects[i].top / 512.0f);
    }
    // The cell height by FakeMeasurer's own formula, at the size that was settled on.
    const int h = font.pointSize + font.pointSize / 6;
    EXPECT_FLOAT_EQ(font.glyphHeightFraction, h / 512.0f);
}

// A size that cannot be selected ends the layout at once; lowering is for glyphs that do not fit,
// so there is exactly one try.
TEST(GlyphAtlasFont, FontCreationFailureFailsTheLayout) {
    GlyphAtlasFont font("NoSuchFace", 24, 700, 0);
    FakeMeasurer m;
    m.failBelowOrAt = 1000;
    EXPECT_FALSE(font.layoutAtlas(m));
    EXPECT_EQ(m.sizesTried.size(), 1u);
    // The count goes in as the room available and comes back as the characters laid out. Four
    // vertices per character make 20 for "Hello".
    int count = 5;
    WidgetVertex v[20];
    font.layoutText(0, 0, 10, v, "Hello", count);
    EXPECT_EQ(count, 0);  // no atlas, no glyphs
}

// The upper four bits of a texel's first byte become the alpha and the other twelve bits are set
// to white: 0x7F gives 0x7FFF, while 0x0F still counts as no coverage and gives 0x0FFF.
TEST(GlyphAtlasFont, SectionIntensityBecomesAlphaOverWhite) {
    GlyphAtlasFont font("Arial", 24, 700, 0);
    std::vector<uint8_t> section(512 * 512 * 4, 0);
    const uint8_t blues[] = {0x00, 0x0F, 0x10, 0x7F, 0xFF};
    for (int i = 0; i < 5; ++i) {
        section[i * 4] = blues[i];
        section[i * 4 + 1] = 0xEE;  // only the first byte counts
    }
    // The second argument is the length of a section row in bytes, four per texel.
    font.convertSection(section.data(), 512 * 4);
    EXPECT_EQ(font.pixels[0], 0x0FFF);
    EXPECT_EQ(font.pixels[1], 0x0FFF);
    EXPECT_EQ(font.pixels[2], 0x1FFF);
    EXPECT_EQ(font.pixels[3], 0x7FFF);
    EXPECT_EQ(font.pixels[4], 0xFFFF);
    // The first texel of the second row was left at zero, so it shows that conversion goes on past
    // the first row.
    EXPECT_EQ(font.pixels[512], 0x0FFF);
}

// The two triangles share the diagonal from corner 0 to corner 3, which are top-left and
// bottom-right in both vertex orders used here. The last of 100 quads starts at index 99 x 6 = 594
// and vertex 99 x 4 = 396.
TEST(GlyphAtlasFont, QuadIndicesMakeTwoTrianglesPerQuad) {
    uint16_t idx[GlyphAtlasFont::kBatchChars * 6];
    GlyphAtlasFont::buildQuadIndices(idx);
    const uint16_t first[] = {0, 1, 3, 0, 3, 2};
    const uint16_t last[] = {396, 397, 399, 396, 399, 398};
    EXPECT_EQ(0, std::memcmp(idx, first, sizeof first));
    EXPECT_EQ(0, std::memcmp(idx + 594, last, sizeof last));
}

namespace {
// Laid out on first use and then shared; a failed layout is tried again on the next call. The
// measurer may go out of scope because the glyph rectangles and texture coordinates are stored in
// the font.
GlyphAtlasFont& laidOutFont() {
    static GlyphAtlasFont font("Arial", 24, 700, 0);
    static bool done = false;
    if (!done) {
        FakeMeasurer m;
        done = font.layoutAtlas(m);
    }
    return font;
}
}  // namespace

TEST(GlyphAtlasFont, LayoutTextWritesAtMostCountCharacters) {
    GlyphAtlasFont& font = laidOutFont();
    WidgetVertex v[20];
    // Zeroed so that a vertex written past the limit can be told from one left alone.
    std::memset(v, 0, sizeof v);
    int count = 3;
    font.layoutText(10, 100, 20, v, "Hello", count);
    EXPECT_EQ(count, 3);
    int zero = 0;
    // Three characters use vertices 0 to 11, so the remaining eight must still be zero.
    for (int i = 12; i < 20; ++i) zero += v[i].x == 0 && v[i].u == 0;
    EXPECT_EQ(zero, 8);  // nothing past the third character
    // The end of the text also limits the count: an empty string turns 7 into 0.
    count = 7;
    font.layoutText(0, 0, 20, v, "", count);
    EXPECT_EQ(count, 0);
}

// The requested height is that of the whole glyph cell, and widths scale with it. At 24 points the
// cell is 28 high and "A" 18 wide, so a height of 20 makes "A" 20 x 18 / 28, about 12.86, wide.
TEST(GlyphAtlasFont, LayoutTextCornersHangBelowYAndAdvance) {
    GlyphAtlasFont& font = laidOutFont();
    WidgetVertex v[8];
    int count = 2;
    const float height = 20;
    font.layoutText(5, 50, height, v, "AB", count);
    ASSERT_EQ(count, 2);
    const GlyphUv& a = font.uvs['A' - 32];
    // Turns atlas fractions into output units: the cell's fraction of the atlas times this factor
    // is the requested height.
    const float k = height / font.glyphHeightFraction;
    const float w = k * (a.uRight - a.uLeft);
    // Top-left, bottom-left, top-right, bottom-right; y up.
    EXPECT_FLOAT_EQ(v[0].x, 5);
    EXPECT_FLOAT_EQ(v[0].y, 50);
    EXPECT_FLOAT_EQ(v[1].y, 50 - height);  // a full-cell glyph is height tall
    EXPECT_FLOAT_EQ(v[1].v, a.vBottom);
    EXPECT_FLOAT_EQ(v[2].x, 5 + w);
    EXPECT_FLOAT_EQ(v[2].u, a.uRight);
    EXPECT_FLOAT_EQ(v[3].x, 5 + w);
    EXPECT_FLOAT_EQ(v[3].y, 50 - height);
    EXPECT_FLOAT_EQ(v[4].x, 5 + w);  // the next glyph starts at the pen
}

// Control characters keep their place in the vertex array but do not move the pen, so "B" is still
// quad 3 and starts where "A" ended.
TEST(GlyphAtlasFont, LayoutTextGivesCodesBelow32EmptyQuads) {
    GlyphAtlasFont& font = laidOutFont();
    WidgetVertex v[16];
    int count = 4;
    const float height = 20;
    font.layoutText(0, 50, height, v, "A\r\nB", count);
    ASSERT_EQ(count, 4);  // one quad per character, so counts stay in step with the text
    const float w = height / font.glyphHeightFraction * (font.uvs['A' - 32].uRight - font.uvs['A' - 32].uLeft);
    for (int q = 1; q <= 2; ++q) {
        // Quad 1 belongs to the carriage return and quad 2 to the line feed.
        const WidgetVertex* e = v + 4 * q;
        EXPECT_FLOAT_EQ(e[0].x, w);  // at the pen, no width
        EXPECT_FLOAT_EQ(e[2].x, w);
        EXPECT_FLOAT_EQ(e[0].y, 50);
        EXPECT_FLOAT_EQ(e[1].y, 50 - height);
    }
    EXPECT_FLOAT_EQ(v[12].x, w);  // "B" follows "A" directly
    EXPECT_FLOAT_EQ(v[12].u, font.uvs['B' - 32].uLeft);
    // Codes from 128 up are glyphs of their own.
    count = 1;
    // Where char is signed this byte is negative; it has to be read as 233, giving glyph index
    // 201.
    font.layoutText(0, 0, height, v, "\xE9", count);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(v[0].u, font.uvs[0xE9 - 32].uLeft);
}

// The callback gets full batches of 100 and then the rest, so 250 characters arrive in three
// calls.
TEST(GlyphAtlasFont, TextQuadsFlushInBatchesOfHundred) {
    GlyphAtlasFont& font = laidOutFont();
    const std::string text(250, 'x');
    std::vector<int> batches;
    float lastRight = 0;
    const int built = font.buildTextQuads(10, 10, 0xFFFFFF00u, text.c_str(), [&](const ScreenTextVertex* v, int quads) {
        batches.push_back(quads);
        // Vertex 3 of the last quad is its bottom-right corner; after the final batch this is the
        // right end of the text.
        lastRight = v[(quads - 1) * 4 + 3].x;
    });
    EXPECT_EQ(built, 250);
    EXPECT_EQ(batches, (std::vector<int>{100, 100, 50}));
    const GlyphRect& r = font.rects['x' - 32];
    // The pen moves by the glyph width alone, without the atlas gap, and only the start is shifted
    // by half a pixel: 9.5 + 250 x 18 = 4509.5.
    EXPECT_FLOAT_EQ(lastRight, 10 - 0.5f + 250.0f * (r.right - r.left));
}

// Screen quads run top-left, top-right, bottom-left with y growing downwards, unlike the vertices
// of layoutText, where corners 1 and 2 are swapped and y grows upwards.
TEST(GlyphAtlasFont, TextQuadCornersAndColour) {
    GlyphAtlasFont& font = laidOutFont();
    std::vector<ScreenTextVertex> got;
    font.buildTextQuads(10, 20, 0x80FFFF00u, "W",
                        [&](const ScreenTextVertex* v, int quads) { got.assign(v, v + quads * 4); });
    ASSERT_EQ(got.size(), 4u);
    const GlyphRect& r = font.rects['W' - 32];
    // Top-left, top-right, bottom-left, bottom-right.
    EXPECT_FLOAT_EQ(got[0].x, 9.5f);
    EXPECT_FLOAT_EQ(got[0].y, 19.5f);
    EXPECT_FLOAT_EQ(got[1].x, 9.5f + (r.right - r.left));
    EXPECT_FLOAT_EQ(got[2].y, 19.5f + (r.bottom - r.top));
    EXPECT_FLOAT_EQ(got[3].u, font.uvs['W' - 32].uRight);
    for (const auto& v : got) {
        // Depth and rhw are constants, as the vertices are already in screen space; the colour is
        // passed on unchanged.
        EXPECT_FLOAT_EQ(v.z, 0.9f);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0x80FFFF00u);
    }
}

// Halving the atlas must not halve the text on screen; sizeScale records the reduction so that
// quads keep their former size.
TEST(GlyphAtlasFont, SmallerDeviceAtlasKeepsScreenSizes) {
    GlyphAtlasFont font("Arial", 24, 700, 0);
    FakeMeasurer m;
    ASSERT_TRUE(font.layoutAtlas(m));
    font.pixels[(100 * 512) + 200] = 0xF123;
    font.fitToMaxTextureSize(256);
    EXPECT_EQ(font.atlasWidth, 256);
    EXPECT_EQ(font.pixels.size(), 256u * 256u);
    EXPECT_FLOAT_EQ(font.sizeScale, 0.5f);
    // Texel (200, 100) moves to (100, 50) with its exact value. Its neighbours are different, so
    // an average of the block would not give 0xF123.
    EXPECT_EQ(font.pixels[50 * 256 + 100], 0xF123);
    std::vector<ScreenTextVertex> got;
    font.buildTextQuads(0, 0, 0, "W", [&](const ScreenTextVertex* v, int n) { got.assign(v, v + n * 4); });
    const GlyphRect& r = font.rects['W' - 32];
    EXPECT_FLOAT_EQ(got[1].x - got[0].x, static_cast<float>(r.right - r.left));
    // A device that holds the atlas changes nothing.
    font.fitToMaxTextureSize(4096);
    EXPECT_EQ(font.atlasWidth, 256);
}

// Covers the fitting, the staging copy and the ownership of the texture. A limit of 0 means
// unknown and leaves the atlas at its own size.
TEST(GlyphAtlasFont, TheAtlasBecomesATextureOfTheFactoryFittedToItsWidestTexture) {
    struct Case {
        const char* what;
        int maxWidth;       // the factory's widest texture
        bool refused;       // the factory makes no A4R4G4B4 device texture
        int expectedWidth;  // of the atlas after the upload
    };
    const Case cases[] = {
        {"the device holds the atlas", 4096, false, 512},
        {"the device does not tell", 0, false, 512},
        {"a smaller device", 256, false, 256},
        {"no texture can be made", 4096, true, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlyphAtlasFont font("Arial", 24, 700, 0);
        FakeMeasurer m;
        ASSERT_TRUE(font.layoutAtlas(m));
        // A marked texel gives the comparison of the uploaded bytes something other than a uniform
        // image.
        font.pixels[(100 * 512) + 200] = 0xF123;
        MemoryTextureFactory factory;
        factory.setMaxTextureWidth(c.maxWidth);
        if (c.refused) factory.refuseFormat(kFormatA4R4G4B4);
        RecordingDevice device;
        device.setViewportSize(640, 480);
        font.uploadAtlas(device, factory);
        EXPECT_EQ(font.atlasWidth, c.expectedWidth);
        EXPECT_EQ(font.viewportWidth, 640);
        EXPECT_EQ(font.viewportHeight, 480);
        // A refused texture is not a failed restore: drawText still reports success here, whereas
        // it fails after a failed paint.
        if (c.refused) {
            EXPECT_EQ(font.atlasTexture(), nullptr);
            EXPECT_EQ(factory.liveTextures(), 0) << "the staging copy is given back";
            EXPECT_EQ(font.drawText(device, 0, 0, 0xFFFFFFFFu, "x"), 0) << "restored: draws untextured";
            continue;
        }
        EXPECT_EQ(factory.liveTextures(), 1);
        const MemoryTextureFactory::Texture* t = factory.textureOf(font.atlasTexture());
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->staging);
        EXPECT_EQ(t->format, kFormatA4R4G4B4);
        EXPECT_EQ(t->width, c.expectedWidth);
        ASSERT_EQ(t->levels.size(), 1u);
        // The format has 16 bits per texel, hence two bytes for each element of pixels.
        ASSERT_EQ(t->levels[0].size(), font.pixels.size() * 2);
        EXPECT_EQ(std::memcmp(t->levels[0].data(), font.pixels.data(), t->levels[0].size()), 0);
        // An upload again gives the first texture back.
        font.uploadAtlas(device, factory);
        // A second texture must not pile up: the live count would be 2 if the first were kept.
        EXPECT_EQ(factory.liveTextures(), 1);
        font.invalidateDevice();
        EXPECT_EQ(factory.liveTextures(), 0);
        EXPECT_EQ(font.atlasTexture(), nullptr);
    }
}

// Paints with FakeMeasurer's layout, or fails as a font that cannot be created.
class FakePainter final : public GlyphPainter {
public:
    bool fails = false;
    // Only the layout is made; the pixels stay as the font had them, which is enough for an
    // upload.
    bool paint(GlyphAtlasFont& font) override {
        FakeMeasurer m;
        return !fails && font.layoutAtlas(m);
    }
};

// The failed restore follows a successful one, so the texture from the earlier restore must be
// released rather than drawn again.
TEST(GlyphAtlasFont, RestoreUploadsThePaintedAtlasAndAFailedPaintLeavesNone) {
    GlyphAtlasFont font("Arial", 24, 700, 0);
    MemoryTextureFactory factory;
    RecordingDevice device;
    FakePainter painter;
    EXPECT_EQ(font.restoreDevice(device, factory, painter), 0);
    ASSERT_NE(font.atlasTexture(), nullptr);
    EXPECT_EQ(factory.liveTextures(), 1);
    EXPECT_EQ(font.drawText(device, 0, 0, 0xFFFFFFFFu, "x"), 0);

    // A restore whose painting fails gives the last atlas back and draws nothing.
    painter.fails = true;
    EXPECT_EQ(font.restoreDevice(device, factory, painter), -1);
    EXPECT_EQ(font.atlasTexture(), nullptr);
    EXPECT_EQ(factory.liveTextures(), 0);
    EXPECT_EQ(font.drawText(device, 0, 0, 0xFFFFFFFFu, "x"), static_cast<int32_t>(0x80004005u));
    // Only the draw after the successful restore reached the device.
    EXPECT_EQ(device.drawCount(), 1);
}

TEST(GlyphAtlasFont, DrawTextGoesThroughTheDeviceInPixels) {
    GlyphAtlasFont& font = laidOutFont();
    RecordingDevice device;
    // The shared font has a layout but no texture at this point, which must be refused before
    // anything reaches the device.
    EXPECT_EQ(font.drawText(device, 0, 0, 0xFFFFFFFFu, "x"), static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(device.drawCount(), 0);  // no atlas before a restore

    MemoryTextureFactory factory;
    font.uploadAtlas(device, factory);
    RenderTexture* const atlas = font.atlasTexture();
    ASSERT_NE(atlas, nullptr);
    // Fog is switched on beforehand so that the recorded draws show the text code turning it off.
    device.setRenderState(kStateFog, 1);
    device.setTransform(TransformKind::kWorld, matrixTranslation(1000, 1000, 1000));  // not applied to pixels
    // Enough for two batches: 100 quads make 200 triangles, the other 50 make 100.
    const std::string text(150, 'x');
    EXPECT_EQ(font.drawText(device, 10, 20, 0x80FF0000u, text.c_str()), 0);
    // Leaves the shared font without a texture for other tests. The address kept in atlas is only
    // compared afterwards, not followed.
    font.invalidateDevice();
    EXPECT_EQ(factory.liveTextures(), 0);
    EXPECT_EQ(font.drawText(device, 0, 0, 0xFFFFFFFFu, "x"), static_cast<int32_t>(0x80004005u));

    ASSERT_EQ(device.draws().size(), 2u);
    EXPECT_EQ(device.refusedCount(), 0);
    EXPECT_EQ(device.draws()[0].triangleCount, 200);
    EXPECT_EQ(device.draws()[1].triangleCount, 100);
    for (const RecordedDraw& d : device.draws()) {
        EXPECT_EQ(d.format, kFormatTransformed | kFormatDiffuse | kFormatOneTexture);
        EXPECT_EQ(d.stride, int(sizeof(ScreenTextVertex)));
        EXPECT_EQ(d.textures[0], atlas);
        EXPECT_EQ(d.fog, 0u);
        EXPECT_EQ(d.stage0ColourOp, kOpModulate);
    }
    EXPECT_EQ(device.stageState(0, kStageAlphaOp), kOpModulate);
    // The text position less half a pixel; the world translation of 1000 would show here if it had
    // been applied.
    const RecordedVertex& first = device.triangles()[0].v[0];
    EXPECT_FLOAT_EQ(first.position.x, 9.5f);
    EXPECT_FLOAT_EQ(first.position.y, 19.5f);
    EXPECT_EQ(first.diffuse, 0x80FF0000u);
}
