// Images (from the pack or the disk) made textures of a factory: filled in
// a staging copy, given a box-filtered mip chain, then copied to the device
// texture. Every part loads its named textures here, and only here.
#pragma once

#include "coms/texturefactory.h"
#include "drawing/pixelformat.h"

// levels 0 asks the factory for the whole chain. A palette image becomes
// A4R4G4B4. Null when the image cannot be read or a texture step fails.
FactoryTexture* loadTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format);
// White texels whose alpha is the image's first channel (kAlphaInvert in
// flags inverts it); likewise null on failure.
FactoryTexture* loadAlphaTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format,
                                 unsigned flags);

// A loaded texture with what the drawing interface binds of it; both null
// while nothing is loaded.
struct BoundTexture {
    FactoryTexture* texture = nullptr;
    RenderTexture* bound = nullptr;
};

// loadTexture with its binding.
BoundTexture loadBoundTexture(TextureFactory& factory, const char* name, int levels, PixelFormat format);
// Gives the texture back to factory (an empty one is left alone) and empties it.
void releaseBoundTexture(TextureFactory& factory, BoundTexture& texture);

// A cloud sheet cut into its eight tiles of a quarter of its size each:
// colour from the tile rows below, alpha from those above. A sheet narrower
// than two tiles, a TGA sheet or a missing one gives none; only A8R8G8B8
// tiles are filled (others stay as made), and one that cannot be for want
// of its staging copy is given back.
constexpr int kCloudTiles = 8;
void loadCloudTiles(TextureFactory& factory, const char* name, int levels, PixelFormat format,
                    BoundTexture (&tiles)[kCloudTiles]);
