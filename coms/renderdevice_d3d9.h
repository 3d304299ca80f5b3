// The drawing interface on a Direct3D 9 device: every call goes straight to
// the device, the state numbers unchanged; kept states are state blocks.
// Where a block cannot be made, the restore sets what was changed since
// the save to Direct3D's defaults.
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

    IDirect3DDevice9* device() const { return device_; }

private:
    // A state, texture or transform changed while a save had no block.
    enum class Changed {
        kRender,
        kStage,
        kSampler,
        kTexture,
        kTransform
    };
    struct Change {
        Changed what;
        DWORD stage;  // of a stage or sampler state or a texture
        DWORD state;  // the state or transform number
        bool operator==(const Change&) const = default;
    };
    struct Kept {
        IDirect3DStateBlock9* block = nullptr;
        std::vector<Change> changed;  // only while block is null
    };

    void note(Changed what, DWORD stage, DWORD state);
    void setDefault(const Change& change);

    IDirect3DDevice9* device_;
    std::vector<Kept> kept_;
};
