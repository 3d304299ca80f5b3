/*
 * Carries out the TextureFactory interface with Direct3D 9 calls, handing out each
 * IDirect3DTexture9 as a FactoryTexture pointer by a plain cast, with no wrapper object. A caller
 * creates a staging texture, locks, fills and unlocks its level 0, has the lower levels built,
 * then updates a device texture from it. The averaging itself is left to buildMipLevels, which
 * sees only locked memory. The factory keeps no list of its textures, so each successful create
 * needs its own release.
 */
#include <d3d9.h>

#include <algorithm>

#include "coms/texturefactory_d3d9.h"
#include "drawing/renderdevice_d3d9.h"

// The platform-free code names formats by the codes of drawing/pixelformat.h.
namespace {
constexpr bool same(PixelFormat ours, D3DFORMAT theirs) { return unsigned(ours) == unsigned(theirs); }
}  // namespace
// Equal values let a cast turn a PixelFormat into a D3DFORMAT and back; a code that differs stops
// the build here.
static_assert(same(kFormatUnknown, D3DFMT_UNKNOWN) && same(kFormatR8G8B8, D3DFMT_R8G8B8) &&
              same(kFormatA8R8G8B8, D3DFMT_A8R8G8B8) && same(kFormatX8R8G8B8, D3DFMT_X8R8G8B8) &&
              same(kFormatR5G6B5, D3DFMT_R5G6B5) && same(kFormatX1R5G5B5, D3DFMT_X1R5G5B5) &&
              same(kFormatA1R5G5B5, D3DFMT_A1R5G5B5) && same(kFormatA4R4G4B4, D3DFMT_A4R4G4B4) &&
              same(kFormatD32, D3DFMT_D32) && same(kFormatD15S1, D3DFMT_D15S1) && same(kFormatD24S8, D3DFMT_D24S8) &&
              same(kFormatD24X8, D3DFMT_D24X8) && same(kFormatD24X4S4, D3DFMT_D24X4S4) && same(kFormatD16, D3DFMT_D16));

namespace {

constexpr int kMaxLevels = 16;

// Locks every level of the texture (at most 16), fills the levels below
// level 0 and unlocks them; false when a level could not be locked.
bool buildTextureMipChain(IDirect3DTexture9* texture, unsigned flags) {
    const DWORD count = texture->GetLevelCount();
    if (count < 2) return true;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc))) return false;
    const int format = int(desc.Format);
    // Other formats count as success too: their lower levels stay as they were and the caller can
    // go on to copy the texture.
    if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4 && format != kFormatR5G6B5) return true;
    PixelLevel levels[kMaxLevels];
    int locked = 0;
    for (; locked < int(count) && locked < kMaxLevels; ++locked) {
        D3DSURFACE_DESC d;
        D3DLOCKED_RECT rect;
        if (FAILED(texture->GetLevelDesc(UINT(locked), &d)) ||
            FAILED(texture->LockRect(UINT(locked), &rect, nullptr, 0))) {
            break;
        }
        levels[locked] = {static_cast<unsigned char*>(rect.pBits), rect.Pitch, int(d.Width), int(d.Height)};
    }
    // A failed lock still leaves the earlier levels to be filled and unlocked, but the result is
    // false. If level 3 of 9 fails, locked is 3: levels 1 and 2 are filled, and 0 to 2 are
    // unlocked.
    buildMipLevels(format, levels, locked, flags);
    for (int i = 0; i < locked; ++i) texture->UnlockRect(UINT(i));
    return locked == std::min(int(count), kMaxLevels);
}

class D3d9TextureFactory final : public TextureFactory {
public:
    explicit D3d9TextureFactory(IDirect3DDevice9* device) : device_(device) {}

    uint32_t availableTextureMemory() override { return device_ ? uint32_t(device_->GetAvailableTextureMem()) : 0; }

    int maxTextureWidth() override {
        D3DCAPS9 caps;
        return device_ && SUCCEEDED(device_->GetDeviceCaps(&caps)) ? int(caps.MaxTextureWidth) : 0;
    }

    FactoryTexture* create(int width, int height, int levels, PixelFormat format, bool staging) override {
        if (!device_ || width <= 0 || height <= 0 || levels < 0) return nullptr;
        IDirect3DTexture9* texture = nullptr;
        // Usage 0 in D3DPOOL_DEFAULT gives a texture that cannot be locked, so pixels are written
        // to the system-memory kind and copied over by UpdateTexture. Levels 0 asks for the full
        // chain, 9 levels for 256 x 256.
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
        // Failure shows as null bits; the caller must test them before writing and call unlock
        // only after a lock that worked.
        if (!t || FAILED(t->GetLevelDesc(0, &desc)) || FAILED(t->LockRect(0, &rect, nullptr, 0)))
            return {nullptr, 0, 0, 0};
        return {static_cast<unsigned char*>(rect.pBits), int(rect.Pitch), int(desc.Width), int(desc.Height)};
    }

    void unlock(FactoryTexture* texture) override {
        if (texture) textureOf(texture)->UnlockRect(0);
    }

    bool buildMipChain(FactoryTexture* texture, unsigned flags) override {
        return texture && buildTextureMipChain(textureOf(texture), flags);
    }

    bool update(FactoryTexture* source, FactoryTexture* destination) override {
        if (!device_ || !source || !destination) return false;
        return SUCCEEDED(device_->UpdateTexture(textureOf(source), textureOf(destination)));
    }

    RenderTexture* renderTexture(FactoryTexture* texture) override { return renderTextureOf(textureOf(texture)); }

private:
    // Borrowed: no reference is taken, so the device must outlive the factory. With null, create
    // and update just fail.
    IDirect3DDevice9* device_;
};

}  // namespace

std::unique_ptr<TextureFactory> makeD3d9TextureFactory(IDirect3DDevice9* device) {
    return std::make_unique<D3d9TextureFactory>(device);
}
