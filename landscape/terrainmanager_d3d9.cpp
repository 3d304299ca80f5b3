/*
 * Connects the terrain manager to a Direct3D 9 device. Rendering wraps the raw device in an
 * adapter for the length of the call and passes it to the general renderer. Restoring first
 * releases what an earlier restore loaded, then loads the object and detail textures and sets up
 * the land tiles through a factory of their own.
 */
#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "coms/texturefactory_d3d9.h"
#include "coms/textures_d3d9.h"
#include "landscape/terrainmanager.h"

namespace {

constexpr const char* kDetailTextureName = "pack\\landtex_s6.jpg";

// A missing image gives null: what uses it draws untextured.
RenderTexture* loadPackTexture(const char* name) {
    IDirect3DTexture9* texture = nullptr;
    // Default-pool textures must be released before the device can be reset, so invalidateDevice
    // has to run ahead of a reset.
    loadTexture(name, &texture, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    return renderTextureOf(texture);
}

void releaseTexture(RenderTexture* texture) {
    if (auto* t = reinterpret_cast<IDirect3DBaseTexture9*>(texture)) t->Release();
}

template <class Objects>
void releaseObjectTexture(Objects* objects) {
    if (!objects) return;
    releaseTexture(objects->texture());
    objects->setTexture(nullptr);
}

}  // namespace

void TerrainManager::render(IDirect3DDevice9* device) {
    if (!device) return;
    D3d9RenderDevice d(device);
    render(d);
}

void TerrainManager::restoreDevice(IDirect3DDevice9* device) {
    invalidateDevice();
    // With a null device the call amounts to a plain invalidate.
    if (!device) return;
    if (forest_) forest_->setTexture(loadPackTexture(kForestSheetName));
    if (houses_) houses_->setTexture(loadPackTexture(kHouseTextureName));
    context_.detailTexture = loadPackTexture(kDetailTextureName);
    landFactory_ = makeD3d9TextureFactory(device);
    restoreLandTextures(landFactory_.get());
}

void TerrainManager::invalidateDevice() {
    releaseTexture(context_.detailTexture);
    context_.detailTexture = nullptr;
    invalidateLandTextures();
    landFactory_.reset();
    releaseObjectTexture(houses_.get());
    releaseObjectTexture(forest_.get());
}
