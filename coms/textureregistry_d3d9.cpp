/*
 * Loads a texture for each registered entry that has none and releases them all again, through the
 * loaders of coms/textures_d3d9.h.
 */
#include "coms/textureregistry.h"

#include <d3d9.h>

#include "coms/texturefill.h"
#include "coms/textures_d3d9.h"

int TextureRegistry::loadAll(IDirect3DDevice9*) {
    for (int i = 0; i < count_; ++i) {
        TextureEntry* e = entries_[i].get();
        if (e->texture) continue;  // loaded already: loading again would lose it
        const D3DFORMAT format = static_cast<D3DFORMAT>(e->format);
        if (e->flags & kRegistryAlphaTexture) {
            loadAlphaTexture(e->name, e->levels, format, &e->texture,
                             (e->flags & kRegistryInvertedAlpha) ? kAlphaInvert : 0);
        } else {
            // Flags 0 is D3DPOOL_DEFAULT, the one pool this loader serves; another value leaves
            // the texture null.
            loadTexture(e->name, &e->texture, e->levels, format, D3DPOOL(e->flags));
        }
    }
    return 0;
}

int TextureRegistry::releaseAll() {
    for (int i = 0; i < count_; ++i) {
        if (entries_[i]->texture) entries_[i]->texture->Release();
        // Null marks the entry for the next loadAll, which skips those still set.
        entries_[i]->texture = nullptr;
    }
    return 0;
}
