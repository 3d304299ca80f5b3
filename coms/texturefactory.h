// The texture operations every part needs from the device: create, lock
// level 0, fill the mip chain, copy a staging texture into a device
// texture, release, the free texture memory and the widest texture
// (textureloader.h makes named images textures with it). Direct3D 9
// implements it on Windows
// (texturefactory_d3d9.h); the memory factory keeps the texels for the
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "coms/texturefill.h"
#include "drawing/pixelformat.h"
#include "drawing/renderdevice.h"

// A texture of the factory; only the factory knows what it is.
struct FactoryTexture;

class TextureFactory {
public:
    virtual ~TextureFactory() = default;

    // Bytes; unsigned, as the device reports them.
    virtual uint32_t availableTextureMemory() = 0;
    // Texels; 0 when the device does not tell.
    virtual int maxTextureWidth() = 0;
    // width x height with `levels` mip levels (0: the whole chain), in
    // system memory (staging) or in the default pool. Null on failure.
    virtual FactoryTexture* create(int width, int height, int levels, PixelFormat format, bool staging) = 0;
    virtual void release(FactoryTexture* texture) = 0;
    // Level 0; bits null when the lock failed.
    virtual PixelLevel lock(FactoryTexture* texture) = 0;
    virtual void unlock(FactoryTexture* texture) = 0;
    // Every level below level 0 from level 0; flags as buildMipLevels takes
    // them. False when a level could not be locked: the chain is not whole.
    virtual bool buildMipChain(FactoryTexture* texture, unsigned flags) = 0;
    // All levels of source into destination; false when that failed.
    virtual bool update(FactoryTexture* source, FactoryTexture* destination) = 0;
    // What the drawing interface binds.
    virtual RenderTexture* renderTexture(FactoryTexture* texture) = 0;
};

// Textures in plain memory; the tests may watch it by deriving.
class MemoryTextureFactory : public TextureFactory {
public:
    struct Texture {
        int width = 0;
        int height = 0;
        PixelFormat format = kFormatUnknown;
        bool staging = false;
        bool locked = false;
        std::vector<std::vector<uint8_t>> levels;
    };

    explicit MemoryTextureFactory(uint32_t availableMemory = 256u << 20) : available_(availableMemory) {}
    ~MemoryTextureFactory() override;

    uint32_t availableTextureMemory() override { return available_; }
    int maxTextureWidth() override { return maxWidth_; }
    FactoryTexture* create(int width, int height, int levels, PixelFormat format, bool staging) override;
    void release(FactoryTexture* texture) override;
    PixelLevel lock(FactoryTexture* texture) override;
    void unlock(FactoryTexture* texture) override;
    bool buildMipChain(FactoryTexture* texture, unsigned flags) override;
    bool update(FactoryTexture* source, FactoryTexture* destination) override;
    RenderTexture* renderTexture(FactoryTexture* texture) override;

    // The texture behind a bound texture; null for one this factory did not make.
    const Texture* textureOf(const RenderTexture* texture) const;
    // Device textures of this format are refused (staging ones are not).
    void refuseFormat(PixelFormat format) { refused_ = format; }
    void setMaxTextureWidth(int width) { maxWidth_ = width; }
    int liveTextures() const { return int(textures_.size()); }
    long long updates() const { return updates_; }

private:
    uint32_t available_;
    PixelFormat refused_ = kFormatUnknown;
    int maxWidth_ = 0;
    long long updates_ = 0;
    std::vector<std::unique_ptr<Texture>> textures_;
};
