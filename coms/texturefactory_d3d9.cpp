#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "coms/textures_d3d9.h"
#include "coms/texturefactory_d3d9.h"

namespace {

class D3d9TextureFactory final : public TextureFactory {
public:
    explicit D3d9TextureFactory(IDirect3DDevice9* device) : device_(device) {}

    uint32_t availableTextureMemory() override { return device_ ? uint32_t(device_->GetAvailableTextureMem()) : 0; }

    FactoryTexture* create(int width, int height, int levels, PixelFormat format, bool staging) override {
        if (!device_ || width <= 0 || height <= 0 || levels < 0) return nullptr;
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device_->CreateTexture(UINT(width), UINT(height), UINT(levels), 0, D3DFORMAT(format),
                                          staging ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT, &texture, nullptr)))
            return nullptr;
        return reinterpret_cast<FactoryTexture*>(texture);
    }

    void release(FactoryTexture* texture) override {
        if (texture) textureOf(texture)->Release();
    }

    PixelLevel lock(FactoryTexture* texture) override {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT rect;
        IDirect3DTexture9* t = textureOf(texture);
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || FAILED(t->LockRect(0, &rect, nullptr, 0)))
            return {nullptr, 0, 0, 0};
        return {static_cast<unsigned char*>(rect.pBits), int(rect.Pitch), int(desc.Width), int(desc.Height)};
    }

    void unlock(FactoryTexture* texture) override {
        if (texture) textureOf(texture)->UnlockRect(0);
    }

    void buildMipChain(FactoryTexture* texture, unsigned flags) override {
        if (texture) ::buildMipChain(textureOf(texture), flags);
    }

    bool update(FactoryTexture* source, FactoryTexture* destination) override {
        if (!device_ || !source || !destination) return false;
        return SUCCEEDED(device_->UpdateTexture(textureOf(source), textureOf(destination)));
    }

    RenderTexture* renderTexture(FactoryTexture* texture) override { return renderTextureOf(textureOf(texture)); }

private:
    IDirect3DDevice9* device_;
};

}  // namespace

std::unique_ptr<TextureFactory> makeD3d9TextureFactory(IDirect3DDevice9* device) {
    return std::make_unique<D3d9TextureFactory>(device);
}
