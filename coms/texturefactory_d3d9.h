// The texture interface on a Direct3D 9 device: its textures are the
// device's own.
#pragma once

#include <d3d9.h>

#include <memory>

#include "coms/texturefactory.h"

std::unique_ptr<TextureFactory> makeD3d9TextureFactory(IDirect3DDevice9* device);

inline IDirect3DTexture9* textureOf(FactoryTexture* texture) { return reinterpret_cast<IDirect3DTexture9*>(texture); }
inline FactoryTexture* factoryTextureOf(IDirect3DTexture9* texture) {
    return reinterpret_cast<FactoryTexture*>(texture);
}
