// Texture helpers on the one global Direct3D device, for the parts not yet
// on a texture factory: the named loads go through textureloader.h.
#pragma once

#include <d3d9.h>

extern IDirect3DDevice9* textureDevice;

void setGlobalDevice(IDirect3DDevice9* device);

// The out texture is null on failure; every helper returns 0.
int createTexture(unsigned width, unsigned height, unsigned levels, D3DFORMAT format, IDirect3DTexture9** texture,
                  D3DPOOL pool);
HRESULT updateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination);
// Only the default pool is made: any other pool loads nothing.
int loadTexture(const char* name, IDirect3DTexture9** texture, unsigned levels, D3DFORMAT format, D3DPOOL pool);
// White texels whose alpha is the image's first channel (flags bit 0 inverts it).
int loadAlphaTexture(const char* name, unsigned levels, D3DFORMAT format, IDirect3DTexture9** texture, unsigned flags);
// Fills every level below level 0 (flags bit 16 clears the border alpha).
void buildMipChain(IDirect3DTexture9* texture, unsigned flags);
// Cuts a cloud sheet into 8 textures: colour tiles below, alpha tiles above.
int loadTiledTextures(const char* name, unsigned levels, D3DFORMAT format, IDirect3DTexture9* textures[8],
                      D3DPOOL pool);
