// The drawing interface on a Direct3D 9 device: every call goes straight to
// the device, the state numbers unchanged. A pass's kept states are a state
// block of just those states, recorded at its first save and captured at
// every save after; where no block can be made or captured, the states are
// read back, and where even that fails, their Direct3D defaults set back.
#pragma once

#include <d3d9.h>

#include <vector>

#include "drawing/renderdevice.h"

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
    void saveStates(std::span<const KeptState> states) override;
    void restoreStates() override;
    void setMaterial(const MaterialRecord& material) override;
    void enableLight(int index, bool on) override;
    bool beginFrame() override;
    void clear(bool colour) override;
    void endFrame() override;

    IDirect3DDevice9* device() const { return device_; }

private:
    // The recorded block of one pass's states.
    struct PassBlock {
        std::vector<KeptState> states;
        IDirect3DStateBlock9* block = nullptr;
        bool captured = false;  // by a save not yet restored
    };
    // A state as a save without a block found it.
    struct Earlier {
        KeptState what;
        DWORD value = 0;
        IDirect3DBaseTexture9* texture = nullptr;  // with a reference
        D3DMATRIX world = {};
    };
    struct Kept {
        int block = -1;  // in blocks_; -1: earlier holds the states
        std::vector<Earlier> earlier;
    };

    // A block of states not captured now: one made before, or a new one;
    // -1 when none can be made.
    int blockFor(std::span<const KeptState> states);
    Earlier readBack(const KeptState& state);
    void putBack(const Earlier& earlier);

    IDirect3DDevice9* device_;
    std::vector<PassBlock> blocks_;  // kept to the object's end
    std::vector<Kept> kept_;
};
