// The device textures of a mesh.
#include <d3d9.h>

#include "coms/textures_d3d9.h"
#include "traffic/meshmodel.h"

void MeshModel::restoreTextures() {
    for (int s = 0; s < subsetCount; ++s) {
        IDirect3DTexture9*& slot = textures[size_t(s)];
        // A slot owns one reference, so the old texture is released before the slot is filled
        // again. A subset without a texture name ends with a null slot.
        if (slot) slot->Release();
        slot = nullptr;
        const std::string& texture = textureNames[size_t(s)];
        if (!texture.empty()) loadTexture(texture.c_str(), &slot, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    }
}

void MeshModel::releaseTextures() {
    for (IDirect3DTexture9*& slot : textures) {
        if (slot) slot->Release();
        slot = nullptr;
    }
}
