// The drawing interface on a Direct3D 9 device: every call goes straight to
// the device, the state numbers unchanged; kept states are state blocks.
#pragma once

#include <d3d9.h>

#include <vector>

#include "coms/renderdevice.h"

inline RenderTexture* renderTextureOf(IDirect3DBaseTexture9* texture) {
    return reinterpret_cast<RenderTexture*>(texture);
}

class D3d9RenderDevice final : public RenderDevice {
public:
    explicit D3d9RenderDevice(IDirect3DDevice9* device) : device_(device) {}
    // Kept states not put back are dropped.
    ~D3d9RenderDevice() override;
    D3d9RenderDevice(const D3d9RenderDevice&) = delete;
    D3d9RenderDevice& operator=(const D3d9RenderDevice&) = delete;

    void setTexture(int stage, RenderTexture* texture) override;
    void setTransform(TransformKind kind, const Matrix& matrix) override;
    void setRenderState(uint32_t state, uint32_t value) override;
    void setStageState(int stage, uint32_t state, uint32_t value) override;
    void setSamplerState(int stage, uint32_t state, uint32_t value) override;
    void setLight(int index, const LightRecord& light) override;
    void drawTriangles(const TriangleList& list) override;
    void drawLines(const LineList& list) override;
    bool viewportSize(int& width, int& height) override;
    void saveStates() override;
    void restoreStates() override;
    void setMaterial(const MaterialRecord& material) override;
    void enableLight(int index, bool on) override;
    bool beginFrame() override;
    void clear(bool colour) override;
    void endFrame() override;

    IDirect3DDevice9* device() const { return device_; }

private:
    IDirect3DDevice9* device_;
    // Null where a block could not be made: its restore puts nothing back.
    std::vector<IDirect3DStateBlock9*> kept_;
};
