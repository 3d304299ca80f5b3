#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "coms/texturefactory_d3d9.h"
#include "coms/textures_d3d9.h"
#include "landscape/terrainmanager.h"

namespace {

constexpr const char* kDetailTextureName = "pack\\landtex_s6.jpg";

}  // namespace

void TerrainManager::render(IDirect3DDevice9* device) {
    if (!device) return;
    D3d9RenderDevice d(device);
    render(d);
}

void TerrainManager::restoreDevice(IDirect3DDevice9* device) {
    invalidateDevice();
    if (forest_) forest_->restoreDevice(device);
    if (houses_) houses_->restoreDevice(device);
    IDirect3DTexture9* detail = nullptr;
    if (device) loadTexture(kDetailTextureName, &detail, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    context_.detailTexture = renderTextureOf(detail);
    if (!device) return;
    landFactory_ = makeD3d9TextureFactory(device);
    restoreLandTextures(landFactory_.get());
}

void TerrainManager::invalidateDevice() {
    if (auto* detail = reinterpret_cast<IDirect3DBaseTexture9*>(context_.detailTexture)) detail->Release();
    context_.detailTexture = nullptr;
    invalidateLandTextures();
    landFactory_.reset();
    if (houses_) houses_->invalidateDevice();
    if (forest_) forest_->invalidateDevice();
}
