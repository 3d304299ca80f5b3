/*
 * Turns named images into device textures by way of a lockable staging texture. An image is
 * decoded, its pixels are written into the staging level 0, the mip chain is built there, and the
 * whole is copied to the texture that the caller receives and must release. Cloud sheets take a
 * shorter path, in which one staging tile is refilled for each target and no chain is built. The
 * decoded image lives only until the load function returns.
 */
#include "coms/textureloader.h"

#include "coms/images.h"
#include "coms/texturefill.h"

namespace {

// Fills a staging copy of the image's size with fill (which returns the mip
// flags) and moves it onto a new device texture.
template <class Fill>
FactoryTexture* viaStaging(TextureFactory& factory, const LoadedImage& image, int levels, PixelFormat format,
                           Fill&& fill) {
    const int w = int(image.width), h = int(image.height);
    FactoryTexture* staging = factory.create(w, h, levels, format, true);
    // The target is made before any pixel work, so when either texture is refused nothing has been
    // filled in vain.
    FactoryTexture* final = staging ? factory.create(w, h, levels, format, false) : nullptr;
    if (!final) {
        if (staging) factory.release(staging);
        return nullptr;
    }
    const PixelLevel level = factory.lock(staging);
    bool filled = false;
    if (level.bits) {
        const unsigned mipFlags = fill(level);
        // Level 0 must be unlocked first, since buildMipChain locks it again along with the
        // others, and a locked texture cannot be copied.
        factory.unlock(staging);
        filled = factory.buildMipChain(staging, mipFlags) && factory.update(staging, final);
    }
    // The staging copy goes in either case; the target goes too unless every step worked, so a
    // caller never gets a half-made texture.
    factory.release(staging);
    if (filled) return final;
    factory.release(final);
    return nullptr;
}

}  // namespace

FactoryTexture* loadTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format) {
    LoadedImage image;
    int hint = 0;
    if (loadImage(name, image, &hint) != 0) return nullptr;
    // Set before viaStaging, so that both textures and the fill use the changed format;
    // fillImageLevel writes palette images in no other.
    if (hint == kImageHintPalette) format = kFormatA4R4G4B4;
    return viaStaging(factory, image, levels, format, [&](const PixelLevel& level) {
        return fillImageLevel(int(format), hint, image.pixels.get(), level);
    });
}

FactoryTexture* loadAlphaTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format,
                                 unsigned flags) {
    LoadedImage image;
    int hint = 0;
    if (loadImage(name, image, &hint) != 0) return nullptr;
    return viaStaging(factory, image, levels, format, [&](const PixelLevel& level) {
        fillAlphaLevel(int(format), flags, image.pixels.get(), level);
        // No border clearing: the alpha comes from the image right up to the edge.
        return 0u;
    });
}

BoundTexture loadBoundTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format) {
    FactoryTexture* texture = loadTexture(factory, name, levels, format);
    return {texture, texture ? factory.renderTexture(texture) : nullptr};
}

void releaseBoundTexture(TextureFactory& factory, BoundTexture& texture) {
    if (texture.texture) factory.release(texture.texture);
    texture = {};
}

void loadCloudTiles(TextureFactory& factory, const char* name, int levels, PixelFormat format,
                    BoundTexture (&tiles)[kCloudTiles]) {
    for (BoundTexture& t : tiles) t = {};
    LoadedImage image;
    int hint = 0;
    if (loadImage(name, image, &hint) != 0) return;
    const unsigned w = image.width, h = image.height;
    // Tiles are cut from three-byte pixels; narrower sheets hold no tiles.
    if (w < 2 * kCloudTileSize || hint == kImageHintTga) return;
    for (BoundTexture& t : tiles) {
        // All eight are made whatever the sheet holds; one that fails stays empty and is skipped
        // below.
        t.texture = factory.create(int(w / 4), int(h / 4), levels, format, false);
        if (t.texture) t.bound = factory.renderTexture(t.texture);
    }
    if (format != kFormatA8R8G8B8) return;
    FactoryTexture* staging = factory.create(kCloudTileSize, kCloudTileSize, 1, format, true);
    const int n = int(w) / kCloudTileSize;
    const int tileRows = int(h) / kCloudTileSize;
    // Row k pairs alpha row k with colour row n / 2 + k. A 256 x 256 sheet has n 4 and 4 tile
    // rows: k 0 fills tiles 0 to 3 with colour from row 2, k 1 fills tiles 4 to 7 from row 3. The
    // tileRows test keeps reads inside a sheet that is less high.
    for (int k = 0; k < n / 2 && n / 2 + k < tileRows; ++k) {
        // The row's tiles past the eighth are not cut.
        for (int i = 0; i < n && k * n + i < kCloudTiles; ++i) {
            BoundTexture& tile = tiles[k * n + i];
            if (!tile.texture) continue;
            const PixelLevel level = staging ? factory.lock(staging) : PixelLevel{nullptr, 0, 0, 0};
            if (!level.bits) {
                // Nothing can go into it: the clouds go without it rather than show what the device held.
                releaseBoundTexture(factory, tile);
                continue;
            }
            fillCloudTile(image.pixels.get(), w, n / 2 + k, k, i, level);
            factory.unlock(staging);
            factory.update(staging, tile.texture);
        }
    }
    if (staging) factory.release(staging);
}
