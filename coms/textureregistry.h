// Named textures loaded through the device's texture factory on every
// device restore and released before every reset.
#pragma once

#include <memory>

#include "coms/texturefactory.h"
#include "drawing/pixelformat.h"
#include "drawing/renderdevice.h"

// flags: kRegistryAlphaTexture selects the alpha-from-intensity loader,
// otherwise the plain one; other bits are ignored.
constexpr unsigned kRegistryAlphaTexture = 2;
// With kRegistryAlphaTexture: the alpha is the image's first channel inverted.
constexpr unsigned kRegistryInvertedAlpha = 0x100;
constexpr int kMaxRegisteredTextures = 1000;
constexpr int kRegistryNameSize = 64;

struct TextureEntry {
    FactoryTexture* texture = nullptr;  // null while not loaded
    RenderTexture* bound = nullptr;     // what the drawing interface binds, likewise
    char name[kRegistryNameSize] = {};
    unsigned flags = 0;
    unsigned levels = 0;
    PixelFormat format = kFormatUnknown;
};

// What the drawing interface binds; null while not loaded or without an entry.
inline RenderTexture* renderTextureOf(const TextureEntry* entry) { return entry ? entry->bound : nullptr; }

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
    // Loads every entry through factory (after releasing what was loaded),
    // which must outlive the next releaseAll.
    void loadAll(TextureFactory& factory);
    // Releases every loaded texture and forgets the factory.
    void releaseAll();

    int count() const { return count_; }
    TextureEntry* entry(int i) const { return entries_[i].get(); }

private:
    int count_ = 0;
    std::unique_ptr<TextureEntry> entries_[kMaxRegisteredTextures];
    TextureFactory* factory_ = nullptr;
};

// Published globals: the Scene's registry, set by its constructor and cleared
// by its destructor, read by the trail system and the widget manager.
extern TextureRegistry* textureRegistry;
