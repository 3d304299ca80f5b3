/*
 * Offers texture creation, loading and copying as free functions on one global Direct3D 9 device,
 * which setGlobalDevice must set before they can do anything. Named images go through a
 * short-lived TextureFactory and the shared loaders, while tiled sheets are cut here with a
 * staging texture of their own. Most functions return 0 whether or not they worked, so a caller
 * must look at the texture pointer, which is null after a failure.
 */
#include "coms/textures_d3d9.h"

#include "coms/images.h"
#include "coms/texturefactory_d3d9.h"
#include "coms/texturefill.h"
#include "coms/textureloader.h"

// The platform-free code names formats by the codes of coms/pixelformat.h.
namespace {
constexpr bool same(PixelFormat ours, D3DFORMAT theirs) { return unsigned(ours) == unsigned(theirs); }
}  // namespace
// These equalities are what make the casts between PixelFormat and D3DFORMAT below valid.
static_assert(same(kFormatUnknown, D3DFMT_UNKNOWN) && same(kFormatR8G8B8, D3DFMT_R8G8B8) &&
              same(kFormatA8R8G8B8, D3DFMT_A8R8G8B8) && same(kFormatX8R8G8B8, D3DFMT_X8R8G8B8) &&
              same(kFormatR5G6B5, D3DFMT_R5G6B5) && same(kFormatX1R5G5B5, D3DFMT_X1R5G5B5) &&
              same(kFormatA1R5G5B5, D3DFMT_A1R5G5B5) && same(kFormatA4R4G4B4, D3DFMT_A4R4G4B4) &&
              same(kFormatD32, D3DFMT_D32) && same(kFormatD15S1, D3DFMT_D15S1) && same(kFormatD24S8, D3DFMT_D24S8) &&
              same(kFormatD24X8, D3DFMT_D24X8) && same(kFormatD24X4S4, D3DFMT_D24X4S4) && same(kFormatD16, D3DFMT_D16));

// Borrowed: setGlobalDevice takes no reference, so it must be given null or a new device before
// the old one goes.
IDirect3DDevice9* textureDevice = nullptr;

namespace {

constexpr int kMaxLevels = 16;

// Locks level 0 of a staging texture for one fill.
bool lockLevel0(IDirect3DTexture9* texture, unsigned width, unsigned height, PixelLevel& level) {
    D3DLOCKED_RECT rect;
    if (FAILED(texture->LockRect(0, &rect, nullptr, 0))) return false;
    level = {static_cast<unsigned char*>(rect.pBits), rect.Pitch, int(width), int(height)};
    return true;
}

}  // namespace

void setGlobalDevice(IDirect3DDevice9* device) { textureDevice = device; }

int createTexture(unsigned width, unsigned height, unsigned levels, D3DFORMAT format, IDirect3DTexture9** texture,
                  D3DPOOL pool) {
    *texture = nullptr;
    // A missing device or an empty size leaves the null set above, the same sign as a failed
    // CreateTexture.
    if (!textureDevice || width == 0 || height == 0) return 0;
    if (FAILED(textureDevice->CreateTexture(width, height, levels, 0, format, pool, texture, nullptr))) {
        *texture = nullptr;
    }
    return 0;
}

HRESULT updateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    if (!textureDevice) return D3DERR_INVALIDCALL;
    return textureDevice->UpdateTexture(source, destination);
}

// Needs a texture that can be locked and has no level locked at the time. Fills the lower levels
// from level 0 while all of them are held.
void buildMipChain(IDirect3DTexture9* texture, unsigned flags) {
    const DWORD count = texture->GetLevelCount();
    if (count < 2) return;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc))) return;
    const int format = int(desc.Format);
    if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4 && format != kFormatR5G6B5) return;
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
    // If a lock failed, only the levels before it are filled; the unlock loop covers exactly
    // those, so none stays locked.
    buildMipLevels(format, levels, locked, flags);
    for (int i = 0; i < locked; ++i) texture->UnlockRect(UINT(i));
}

int loadTexture(const char* name, IDirect3DTexture9** texture, unsigned levels, D3DFORMAT format, D3DPOOL pool) {
    *texture = nullptr;
    if (pool != D3DPOOL_DEFAULT) return 0;
    // The factory can go at the end of the call: it holds just the device pointer, and the texture
    // is a Direct3D object with its own reference, which the caller now owns. With no device its
    // create fails and the result is null.
    const auto factory = makeD3d9TextureFactory(textureDevice);
    *texture = textureOf(::loadTexture(*factory, name, int(levels), PixelFormat(format)));
    return 0;
}

int loadAlphaTexture(const char* name, unsigned levels, D3DFORMAT format, IDirect3DTexture9** texture, unsigned flags) {
    const auto factory = makeD3d9TextureFactory(textureDevice);
    *texture = textureOf(::loadAlphaTexture(*factory, name, int(levels), PixelFormat(format), flags));
    return 0;
}

int loadTiledTextures(const char* name, unsigned levels, D3DFORMAT format, IDirect3DTexture9* textures[8],
                      D3DPOOL pool) {
    // Cleared first, so each early return below leaves eight null pointers.
    for (int i = 0; i < 8; ++i) textures[i] = nullptr;
    LoadedImage image;
    int hint = 0;
    if (loadImage(name, image, &hint) != 0) return 0;
    const unsigned w = image.width, h = image.height;
    // Tiles are cut from three-byte pixels; narrower sheets hold no tiles.
    if (w < 2 * kCloudTileSize || hint == kImageHintTga) return 0;
    for (int i = 0; i < 8; ++i) createTexture(w / 4, h / 4, levels, format, &textures[i], pool);

    D3DFORMAT stagingFormat = format;
    D3DSURFACE_DESC desc;
    // Takes the format from the texture actually made; the requested one stands if the first tile
    // failed.
    if (textures[0] && SUCCEEDED(textures[0]->GetLevelDesc(0, &desc))) stagingFormat = desc.Format;
    IDirect3DTexture9* staging = nullptr;
    // Other formats get no staging texture, and the loop below then does not run: those tiles stay
    // as created.
    if (stagingFormat == D3DFMT_A8R8G8B8) {
        createTexture(kCloudTileSize, kCloudTileSize, 1, stagingFormat, &staging, D3DPOOL_SYSTEMMEM);
    }
    const int n = int(w) / kCloudTileSize;
    const int tileRows = int(h) / kCloudTileSize;
    // Colour rows lie n / 2 below their alpha rows. A 512 x 512 sheet has n 8, so k 0 alone fills
    // all eight tiles, with alpha from row 0 and colour from row 4; for later k the index is past
    // 7 at once.
    for (int k = 0; staging && k < n / 2 && n / 2 + k < tileRows; ++k) {
        for (int i = 0; i < n; ++i) {
            const int index = k * n + i;
            if (index >= 8) break;  // the out array holds 8 textures
            if (!textures[index]) continue;
            PixelLevel level;
            if (!lockLevel0(staging, kCloudTileSize, kCloudTileSize, level)) continue;
            fillCloudTile(image.pixels.get(), w, n / 2 + k, k, i, level);
            // Unlocked before the copy, since UpdateTexture refuses a locked source; the same
            // staging texture then serves the next tile.
            staging->UnlockRect(0);
            updateTexture(staging, textures[index]);
        }
    }
    if (staging) staging->Release();
    return 0;
}
