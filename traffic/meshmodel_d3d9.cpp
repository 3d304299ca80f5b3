// Drawing and device textures of a mesh.
#include <d3d9.h>

#include "coms/textures_d3d9.h"
#include "traffic/meshmodel.h"

static_assert(sizeof(D3DMATERIAL9) == sizeof(MeshMaterial));

namespace {

constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kColouredMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

template <typename V>
void drawSubset(IDirect3DDevice9* device, const std::vector<V>& vertices, const std::vector<uint16_t>& indices) {
    if (vertices.empty() || indices.size() < 3) return;
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), UINT(indices.size() / 3),
                                   indices.data(), D3DFMT_INDEX16, vertices.data(), sizeof(V));
}

}  // namespace

int MeshModel::draw(IDirect3DDevice9* device) const {
    if (!device) return 1;
    for (int s = 0; s < subsetCount; ++s) {
        device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&materials[size_t(s)]));
        device->SetTexture(0, textures[size_t(s)]);
        device->SetFVF(kMeshFvf);
        drawSubset(device, subsetVertices[size_t(s)], subsetIndices[size_t(s)]);
    }
    return 0;
}

int MeshModel::drawColoured(IDirect3DDevice9* device) const {
    if (!device) return 1;
    for (int s = 0; s < subsetCount && size_t(s) < subsetColouredVertices.size(); ++s) {
        device->SetFVF(kColouredMeshFvf);
        drawSubset(device, subsetColouredVertices[size_t(s)], subsetIndices[size_t(s)]);
    }
    return 0;
}

void MeshModel::restoreTextures() {
    for (int s = 0; s < subsetCount; ++s) {
        IDirect3DTexture9*& slot = textures[size_t(s)];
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
