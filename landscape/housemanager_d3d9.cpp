/*
 * Loads and releases the houses' texture as the device comes and goes. Restoring releases the held
 * texture first, so repeated calls do not leak, and a null device leaves none.
 */
#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "coms/textures_d3d9.h"
#include "landscape/housemanager.h"

void HouseManager::restoreDevice(IDirect3DDevice9* device) {
    invalidateDevice();
    if (!device) return;
    IDirect3DTexture9* texture = nullptr;
    // A missing image leaves it null: the objects draw untextured.
    loadTexture(kHouseTextureName, &texture, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    texture_ = renderTextureOf(texture);
}

void HouseManager::invalidateDevice() {
    if (auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(texture_)) texture->Release();
    texture_ = nullptr;
}
