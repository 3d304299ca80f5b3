// Images (from the pack or the disk) made textures of a factory: filled in
// a staging copy, given a box-filtered mip chain, then copied to the device
// texture. Every part loads its named textures here.
#pragma once

#include "coms/pixelformat.h"
#include "coms/texturefactory.h"

// levels 0 asks the factory for the whole chain. A palette image becomes
// A4R4G4B4. Null when the image cannot be read or a texture step fails.
FactoryTexture* loadTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format);
// White texels whose alpha is the image's first channel (kAlphaInvert in
// flags inverts it); likewise null on failure.
FactoryTexture* loadAlphaTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format,
                                 unsigned flags);
