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
    FactoryTexture* final = staging ? factory.create(w, h, levels, format, false) : nullptr;
    if (!final) {
        if (staging) factory.release(staging);
        return nullptr;
    }
    const PixelLevel level = factory.lock(staging);
    bool filled = false;
    if (level.bits) {
        const unsigned mipFlags = fill(level);
        factory.unlock(staging);
        factory.buildMipChain(staging, mipFlags);
        filled = factory.update(staging, final);
    }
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
        return 0u;
    });
}
