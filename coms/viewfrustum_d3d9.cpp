/*
 * Builds a frustum from the device's viewport; without one the size stays 0 x 0.
 */
#include <d3d9.h>

#include "coms/viewfrustum.h"

ViewFrustum::ViewFrustum(IDirect3DDevice9* device, float fov) : ViewFrustum(0, 0, fov) {
    D3DVIEWPORT9 vp = {};
    if (device && SUCCEEDED(device->GetViewport(&vp))) {
        viewportWidth = int(vp.Width);
        viewportHeight = int(vp.Height);
    }
    buildCameraNormals();
}
