#include "coms/textureregistry_d3d9.h"

#include <cstring>

#include "coms/textures_d3d9.h"

TextureRegistry* textureRegistry = nullptr;

TextureRegistry::TextureRegistry() : entries_() { textureRegistry = this; }

TextureRegistry::~TextureRegistry() {
    if (textureRegistry == this) textureRegistry = nullptr;
}

TextureEntry* TextureRegistry::add(const char* name, unsigned levels, D3DFORMAT format, unsigned flags) {
    if (count_ >= kMaxRegisteredTextures || !name || std::strlen(name) >= size_t(kRegistryNameSize)) return nullptr;
    TextureEntry* e = new TextureEntry{};
    std::strcpy(e->name, name);
    e->flags = flags;
    e->levels = levels;
    e->format = format;
    entries_[count_++] = e;
    return e;
}

int TextureRegistry::loadAll(IDirect3DDevice9*) {
    for (int i = 0; i < count_; ++i) {
        TextureEntry* e = entries_[i];
        if (e->texture) continue;  // loaded already: loading again would lose it
        if (e->flags & kRegistryAlphaTexture) {
            loadAlphaTexture(e->name, e->levels, e->format, &e->texture, 0);
        } else {
            loadTexture(e->name, &e->texture, e->levels, e->format, D3DPOOL(e->flags));
        }
    }
    return 0;
}

int TextureRegistry::releaseAll() {
    for (int i = 0; i < count_; ++i) {
        if (entries_[i]->texture) entries_[i]->texture->Release();
        entries_[i]->texture = nullptr;
    }
    return 0;
}
