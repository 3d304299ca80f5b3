// Pixel work of the texture helpers on plain buffers: level-0 fills from
// images and the box-filtered mip chain. The Direct3D side only locks.
#pragma once

#include "drawing/pixelformat.h"

// Formats handled: kFormatA8R8G8B8, kFormatA4R4G4B4 and, for mip building
// only, kFormatR5G6B5.

// buildMipChain flag: clear the alpha of the border pixels of every level written.
constexpr unsigned kMipClearBorderAlpha = 1u << 16;

// loadAlphaTexture flag: alpha is the inverted intensity.
constexpr unsigned kAlphaInvert = 1u;

// One locked level: `pitch` bytes from row to row.
struct PixelLevel {
    unsigned char* bits;
    int pitch;
    int width;
    int height;
};

// Fills levels 1.. from level 0 by averaging 2 x 2 blocks channel by
// channel. Stops at the first level smaller than 2 x 2. Formats other than
// the three handled are left alone.
void buildMipLevels(int format, const PixelLevel* levels, int levelCount, unsigned flags);

// Writes an image from loadImage into level 0 by its format hint; returns
// the mip flags the chain is then built with. Only A8R8G8B8 and A4R4G4B4
// are written (a palette image only as A4R4G4B4).
unsigned fillImageLevel(int format, int formatHint, const unsigned char* pixels, const PixelLevel& level);

// Level 0 of an alpha texture: white, alpha from the first byte of each pixel.
void fillAlphaLevel(int format, unsigned flags, const unsigned char* rgb, const PixelLevel& level);

// One 64 x 64 cloud tile as A8R8G8B8: colour from tile (colourRow, column)
// of the image, alpha from the blue byte of tile (alphaRow, column).
constexpr int kCloudTileSize = 64;
void fillCloudTile(const unsigned char* rgb, unsigned width, int colourRow, int alphaRow, int column,
                   const PixelLevel& level);
