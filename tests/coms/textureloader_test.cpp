// Named images become factory textures through a staging copy that is always
// given back, and the registry loads and releases its entries through the
// factory of the device it was restored with.
#include "coms/textureloader.h"

#include <gtest/gtest.h>

#include <vector>

#include "coms/imagewriter.h"
#include "coms/texturefill.h"
#include "coms/textureregistry.h"
#include "tests/rig/scratchdir.h"

namespace {

class TextureLoading : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        // 4 x 4: the first channel counts up from 0 along the first row.
        std::vector<unsigned char> rgb(4 * 4 * 3, 200);
        // Row 0 gets first-channel values 0, 60, 120 and 180; every other byte stays 200. Texels 0
        // and 1 thus give alphas 0 and 60, or 255 and 195 inverted.
        for (int x = 0; x < 4; ++x) rgb[size_t(3 * x)] = static_cast<unsigned char>(60 * x);
        writeFile("sheet.bmp", encodeBmp24(4, 4, rgb.data()));
    }
};

TEST_F(TextureLoading, ImagesBecomeDeviceTexturesAndTheStagingCopyGoes) {
    // A levels value of 0 asks for the whole chain, which for 4 x 4 is three levels; a firstAlpha
    // of -1 skips the alpha checks.
    struct Case {
        const char* what;
        const char* name;
        bool alpha;
        unsigned flags;
        int levels;
        int expectedLevels;  // 0: nothing loaded
        int firstAlpha;      // alpha of texel 0, for the alpha loader
    };
    const Case cases[] = {
        {"plain, whole chain", "sheet.bmp", false, 0, 0, 3, -1},
        {"plain, one level", "sheet.bmp", false, 0, 1, 1, -1},
        {"alpha from the first channel", "sheet.bmp", true, 0, 1, 1, 0},
        {"alpha inverted", "sheet.bmp", true, kAlphaInvert, 2, 2, 255},
        {"missing image", "absent.bmp", false, 0, 1, 0, -1},
        {"missing alpha image", "absent.bmp", true, 0, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new factory per case starts the live and update counts at zero.
        MemoryTextureFactory factory;
        FactoryTexture* t = c.alpha ? loadAlphaTexture(factory, c.name, c.levels, kFormatA8R8G8B8, c.flags)
                                    : loadTexture(factory, c.name, c.levels, kFormatA8R8G8B8);
        if (c.expectedLevels == 0) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(factory.liveTextures(), 0);
            continue;
        }
        ASSERT_NE(t, nullptr);
        // One live texture means the staging one was released; one update means the whole chain
        // was transferred in a single call.
        EXPECT_EQ(factory.liveTextures(), 1);
        EXPECT_EQ(factory.updates(), 1);
        const MemoryTextureFactory::Texture* held = factory.textureOf(factory.renderTexture(t));
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(held->staging);
        EXPECT_EQ(held->width, 4);
        EXPECT_EQ(int(held->levels.size()), c.expectedLevels);
        if (c.firstAlpha >= 0) {
            EXPECT_EQ(held->levels[0][3], c.firstAlpha);
            // Byte 3 of a texel is alpha, so offset 7 belongs to the second texel.
            EXPECT_EQ(held->levels[0][4 + 3], c.flags ? 255 - 60 : 60);
        }
        // No level is left as fresh memory.
        for (const auto& level : held->levels) EXPECT_NE(level[0], 0xcd);
    }
}

TEST_F(TextureLoading, AFailingDeviceLeavesNoTextureBehind) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        MemoryTextureFactory factory;
        factory.refuseFormat(kFormatA8R8G8B8);  // the device texture cannot be made
        EXPECT_EQ(alpha ? loadAlphaTexture(factory, "sheet.bmp", 1, kFormatA8R8G8B8, 0)
                        : loadTexture(factory, "sheet.bmp", 1, kFormatA8R8G8B8),
                  nullptr);
        // Counts staging textures too, so one made before the refusal must have been given back.
        EXPECT_EQ(factory.liveTextures(), 0);
    }
}

TEST_F(TextureLoading, ACloudSheetIsCutIntoItsEightTiles) {
    // Colour tiles below (red by column), alpha tiles above: row 0 opaque, row 1 clear.
    const auto sheet = [](int width, int height) {
        std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                const bool colour = y >= height / 2;
                // Columns give red 40, 90, 140 and 190. In the 512-wide sheet the columns from the
                // sixth on wrap in the cast, but that sheet's texels are not compared.
                p[0] = static_cast<unsigned char>(colour ? 40 + (x / 64) * 50 : 0);
                p[1] = static_cast<unsigned char>(colour ? 100 : 0);
                // The third channel is the one that becomes alpha: 255 in tile row 0, 0 in row 1.
                p[2] = static_cast<unsigned char>(colour ? 200 : (y < 64 ? 255 : 0));
            }
        return rgb;
    };
    writeFile("clouds.bmp", encodeBmp24(256, 256, sheet(256, 256).data()));
    writeFile("wide.bmp", encodeBmp24(512, 512, sheet(512, 512).data()));
    writeFile("narrow.bmp", encodeBmp24(64, 256, sheet(64, 256).data()));
    const std::vector<unsigned char> bgra(128 * 128 * 4, 128);
    writeFile("clouds.tga", encodeTga(128, 128, bgra.data()));

    struct Case {
        const char* what;
        const char* name;
        PixelFormat format;
        bool refused;  // no device texture of the format can be made
        int made;      // tiles made
        bool filled;   // with the sheet's texels
    };
    const Case cases[] = {
        {"eight tiles", "clouds.bmp", kFormatA8R8G8B8, false, 8, true},
        {"a wider sheet still gives eight", "wide.bmp", kFormatA8R8G8B8, false, 8, false},
        {"narrower than two tiles", "narrow.bmp", kFormatA8R8G8B8, false, 0, false},
        {"a TGA sheet", "clouds.tga", kFormatA8R8G8B8, false, 0, false},
        {"missing", "absent.bmp", kFormatA8R8G8B8, false, 0, false},
        {"another format is made, not filled", "clouds.bmp", kFormatA4R4G4B4, false, 8, false},
        {"the device refuses", "clouds.bmp", kFormatA8R8G8B8, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryTextureFactory factory;
        if (c.refused) factory.refuseFormat(c.format);
        BoundTexture tiles[kCloudTiles];
        // A stale non-null pointer goes in, so a load that makes nothing must still clear it; the
        // address is merely a marker.
        tiles[0].bound = reinterpret_cast<RenderTexture*>(&factory);  // what a load leaves is its own
        loadCloudTiles(factory, c.name, 1, c.format, tiles);
        EXPECT_EQ(factory.liveTextures(), c.made) << "the staging copy is given back";
        for (int i = 0; i < kCloudTiles; ++i) {
            SCOPED_TRACE(i);
            const MemoryTextureFactory::Texture* t = factory.textureOf(tiles[i].bound);
            // Tiles come as a full set of eight or not at all in these cases.
            EXPECT_EQ(t != nullptr, c.made > 0);
            EXPECT_EQ(tiles[i].bound, tiles[i].texture ? factory.renderTexture(tiles[i].texture) : nullptr);
            if (!t) continue;
            EXPECT_FALSE(t->staging);
            EXPECT_EQ(t->format, c.format);
            const unsigned char* texel = t->levels[0].data();
            if (!c.filled) {
                // Made in a format the cloud fill does not write, the tile still holds the
                // factory's 0xcd bytes. The wide sheet's texels go unchecked.
                if (c.format != kFormatA8R8G8B8) {
                    EXPECT_EQ(texel[0], 0xcd);
                }
                continue;
            }
            EXPECT_EQ(t->width, kCloudTileSize);
            EXPECT_EQ(texel[0], 200);
            EXPECT_EQ(texel[1], 100);
            // Tiles are numbered along the columns first: tile 5 is column 1 of the second row, so
            // red is 90 and alpha 0.
            EXPECT_EQ(texel[2], 40 + (i % 4) * 50);
            EXPECT_EQ(texel[3], i < 4 ? 255 : 0);
        }
        // Runs for the failed cases as well, where the tiles hold null.
        for (BoundTexture& t : tiles) releaseBoundTexture(factory, t);
        EXPECT_EQ(factory.liveTextures(), 0);
    }
}

TEST_F(TextureLoading, TheRegistryLoadsThroughItsFactoryAndGivesEverythingBack) {
    TextureRegistry registry;
    TextureEntry* plain = registry.add("sheet.bmp", 1, kFormatA8R8G8B8, 0);
    TextureEntry* inverted =
        registry.add("sheet.bmp", 1, kFormatA8R8G8B8, kRegistryAlphaTexture | kRegistryInvertedAlpha);
    TextureEntry* missing = registry.add("absent.bmp", 1, kFormatA8R8G8B8, 0);
    ASSERT_TRUE(plain && inverted && missing);
    // The registry outlives both factories. Entries keep their name and settings across a release,
    // so loading again with the next factory brings the textures back. releaseAll must come before
    // the factory leaves scope, since that is where the textures go back to.
    for (int restore = 0; restore < 2; ++restore) {
        SCOPED_TRACE(restore);
        MemoryTextureFactory factory;
        registry.loadAll(factory);
        ASSERT_NE(plain->texture, nullptr);
        EXPECT_EQ(plain->bound, factory.renderTexture(plain->texture));
        EXPECT_EQ(renderTextureOf(inverted), factory.renderTexture(inverted->texture));
        // The first channel of texel 0 is 0, so its inverted alpha is 255.
        EXPECT_EQ(factory.textureOf(inverted->bound)->levels[0][3], 255);
        // An entry whose image is absent stays registered with a null texture, and the other two
        // still load.
        EXPECT_EQ(missing->texture, nullptr);
        EXPECT_EQ(renderTextureOf(missing), nullptr);
        EXPECT_EQ(factory.liveTextures(), 2);
        registry.releaseAll();
        EXPECT_EQ(factory.liveTextures(), 0);
        EXPECT_EQ(plain->texture, nullptr);
        EXPECT_EQ(renderTextureOf(plain), nullptr);
    }
    registry.releaseAll();  // twice, and with no factory: nothing to give back
}

}  // namespace
