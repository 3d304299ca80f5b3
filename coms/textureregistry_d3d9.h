// Named textures loaded on every device restore and released before every reset.
#pragma once

#include <d3d9.h>

// flags: kRegistryAlphaTexture selects the alpha-from-intensity loader;
// otherwise the flags value is the memory pool of the plain loader.
constexpr unsigned kRegistryAlphaTexture = 2;
constexpr int kMaxRegisteredTextures = 1000;
constexpr int kRegistryNameSize = 64;

struct TextureEntry {
    IDirect3DTexture9* texture;  // null while not loaded
    char name[kRegistryNameSize];
    unsigned flags;
    unsigned levels;
    D3DFORMAT format;
};

class TextureRegistry {
public:
    TextureRegistry();
    // Frees nothing: entries stay valid for the parts that hold them.
    virtual ~TextureRegistry();

    // Null when 1000 entries exist or the name does not fit an entry.
    TextureEntry* add(const char* name, unsigned levels, D3DFORMAT format, unsigned flags);
    int loadAll(IDirect3DDevice9* device);
    int releaseAll();

    int count() const { return count_; }
    TextureEntry* entry(int i) const { return entries_[i]; }

private:
    int count_ = 0;
    TextureEntry* entries_[kMaxRegisteredTextures];
};

extern TextureRegistry* textureRegistry;
