// Forest and meadows as part of the land textures: tint ramps from the
// vegetation colours, small sprites cut from the tree sheet, and sprites
// scattered over land textures 4, 5 and 6 on a grid jittered by the ground
// noise. Runs once, while the landscape is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The tree size in metres; the forest uses it too.
constexpr float kTreeSize = 5.0f;
constexpr const char* kTreeSheetName = "pack\\tree2x2.tga";
// Below this the sheet's regions would average fewer than one pixel.
constexpr int kMinTreeSheetWidth = 16;
constexpr int kMinTreeSheetHeight = 32;

constexpr int kTintRampCount = 4;
constexpr int kTintRampEntries = 256;
using TintRamps = std::array<std::array<uint32_t, kTintRampEntries>, kTintRampCount>;

// "Tree Color1", "Tree Color2", "Grass Color1", "Grass Color2" (0xRRGGBB in the low bits).
void setVegetationColours(uint32_t treeColour1, uint32_t treeColour2, uint32_t grassColour1, uint32_t grassColour2);
// Ramp 0 grass, ramps 1 to 3 trees.
void buildTintRamps(TintRamps& ramps);

// Sprite side for the sample spacing: 4, or 2 when a tree is under three samples wide.
int treeSpriteSide(float spacing);

// Sheet pixels are 4 bytes (blue, green, red, alpha); every output byte is
// the mean of its byte over a block of the region.
void averageSpriteRegion(const uint8_t* sheet, int sheetWidth, int sheetHeight, int x0, int y0, int regionWidth,
                         int regionHeight, uint8_t* out, int outWidth, int outHeight);
// Targets are 3-byte pixels, red first; positions wrap with width - 1 and
// height - 1 as masks. tint: 0xRRGGBB.
void stampSpriteOpaque(uint8_t* pixels, int width, int height, int column, int row, const uint8_t* sprite,
                       int spriteWidth, int spriteHeight, uint32_t tint);
void stampSpriteBlended(uint8_t* pixels, int width, int height, int column, int row, const uint8_t* sprite,
                        int spriteWidth, int spriteHeight, uint32_t tint);
// One layer; shift 0 stamps opaque without jitter. noise: kGroundNoiseBytes.
void scatterSprites(uint8_t* pixels, int width, int height, const uint8_t* sprite, int spriteWidth, int spriteHeight,
                    int shift, const uint32_t* ramp, const uint8_t* noise);

// The layers of one land texture from a loaded sheet of sheetBytes bytes.
// False (nothing painted) for a slot other than 4 to 6, or a sheet below
// 16 x 32 or shorter than its size says.
bool paintLandTextureWith(uint8_t* pixels, int width, int height, int slot, float spacing, const uint8_t* sheet,
                          int sheetWidth, int sheetHeight, size_t sheetBytes);
// Loads the sheet and paints; a sheet that does not load leaves the pixels.
bool paintLandTexture(uint8_t* pixels, int width, int height, int slot, float spacing);
