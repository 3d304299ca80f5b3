/*
 * Connects the cloud field to a Direct3D 9 device: it cuts the cloud sheet into textures, gives
 * back their references, and wraps the device for the device-neutral render.
 */
#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "coms/textures_d3d9.h"
#include "landscape/cloudfield.h"

namespace {

constexpr const char* kCloudSheetName = "pack\\clouds.bmp";

}  // namespace

void CloudField::restoreDevice(IDirect3DDevice9* device) {
    invalidateDevice();
    if (!device) return;
    IDirect3DTexture9* loaded[kCloudKinds] = {};
    loadTiledTextures(kCloudSheetName, 1, D3DFMT_A8R8G8B8, loaded, D3DPOOL_DEFAULT);
    for (int i = 0; i < kCloudKinds; ++i) textures_[i] = renderTextureOf(loaded[i]);
}

// The textures are in the default pool, so these references must go before the device can be
// reset.
void CloudField::invalidateDevice() {
    for (RenderTexture*& t : textures_) {
        if (auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(t)) texture->Release();
        t = nullptr;
    }
}

void CloudField::render(IDirect3DDevice9* device, float eyeX, float eyeZ, float dt) {
    if (!device) return;
    D3d9RenderDevice d(device);
    render(d, eyeX, eyeZ, dt);
}
