// Named textures loaded on every device restore and released before every
// reset. The list itself is platform-free; loading and releasing the
// textures is the Direct3D part (textureregistry_d3d9.cpp).
#pragma once

#include <memory>

#include "coms/pixelformat.h"
#include "coms/renderdevice.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;

// flags: kRegistryAlphaTexture selects the alpha-from-intensity loader;
// otherwise the flags value is the memory pool of the plain loader.
constexpr unsigned kRegistryAlphaTexture = 2;
// With kRegistryAlphaTexture: the alpha is the image's first channel inverted.
constexpr unsigned kRegistryInvertedAlpha = 0x100;
constexpr int kMaxRegisteredTextures = 1000;
constexpr int kRegistryNameSize = 64;

struct TextureEntry {
    IDirect3DTexture9* texture = nullptr;  // null while not loaded
    char name[kRegistryNameSize] = {};
    unsigned flags = 0;
    unsigned levels = 0;
    PixelFormat format = kFormatUnknown;
};

// What the drawing interface binds; null while not loaded or without an entry.
inline RenderTexture* renderTextureOf(const TextureEntry* entry) {
    return entry ? reinterpret_cast<RenderTexture*>(entry->texture) : nullptr;
}

class TextureRegistry {
public:
    TextureRegistry();
    // Frees the entries: the parts that registered them live no longer than
    // the registry's Scene. Their textures are released by releaseAll, which
    // the Scene calls before it goes.
    virtual ~TextureRegistry();
    TextureRegistry(const TextureRegistry&) = delete;
    TextureRegistry& operator=(const TextureRegistry&) = delete;

    // Null when 1000 entries exist or the name does not fit an entry.
    TextureEntry* add(const char* name, unsigned levels, PixelFormat format, unsigned flags);
    int loadAll(IDirect3DDevice9* device);
    int releaseAll();

    int count() const { return count_; }
    TextureEntry* entry(int i) const { return entries_[i].get(); }

private:
    int count_ = 0;
    std::unique_ptr<TextureEntry> entries_[kMaxRegisteredTextures];
};

extern TextureRegistry* textureRegistry;
