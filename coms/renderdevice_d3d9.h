// The drawing interface on a Direct3D 9 device: every call goes straight to
// the device, the state numbers unchanged.
#pragma once

#include <d3d9.h>

#include "coms/renderdevice.h"

inline RenderTexture* renderTextureOf(IDirect3DBaseTexture9* texture) {
    return reinterpret_cast<RenderTexture*>(texture);
}

class D3d9RenderDevice final : public RenderDevice {
public:
    explicit D3d9RenderDevice(IDirect3DDevice9* device) : device_(device) {}

    void setTexture(int stage, RenderTexture* texture) override;
    void setTransform(TransformKind kind, const Matrix& matrix) override;
    void setRenderState(uint32_t state, uint32_t value) override;
    void setStageState(int stage, uint32_t state, uint32_t value) override;
    void setSamplerState(int stage, uint32_t state, uint32_t value) override;
    void setLight(int index, const LightRecord& light) override;
    void drawTriangles(const TriangleList& list) override;
    void enableLight(int index, bool on) override;

    IDirect3DDevice9* device() const { return device_; }

private:
    IDirect3DDevice9* device_;
};
