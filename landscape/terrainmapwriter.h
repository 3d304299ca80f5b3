// Writes every kind of terrain map the store and the importers read, from a
// height function (for the map tool, the fixtures and the demo data).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "landscape/terrainmapfile.h"

// Height at a level-0 sample (x, z): height units for the store kinds and
// the raw grid, metres for "hgt" and "dem", the grey level for images.
using HeightFunction = std::function<int(int x, int z)>;

// Seeded value noise of several octaves: base + amplitude x (-1 .. 1),
// clamped to 0 .. 65535; wavelength is the coarsest octave's in samples.
HeightFunction fractalHeights(uint32_t seed, int base, int amplitude, int wavelength = 256);
HeightFunction constantHeights(int value);
HeightFunction rampHeights(int base, int perX, int perZ);

// The shortest run-length stream of a tile's two byte planes that the
// store's decoder turns back into the samples.
std::vector<uint8_t> encodeTileRle(const uint16_t* samples);

enum class TileEncoding {
    kRle,
    kRaw,
    kMixed,    // raw and run-length tiles in turn
    kSmaller,  // whichever is shorter
};

struct TiledStoreOptions {
    float spacing = kDefaultStoreSpacing;
    float heightScale = kDefaultHeightScale;
    // The level-0 samples x0 <= x < x1, z0 <= z < z1 that every written level
    // covers; groups without a tile there are left out.
    int x0 = 0, z0 = 0, x1 = 128, z1 = 128;
    int firstLevel = 0, lastLevel = kStoreLevels - 1;
    // Level L covers the rectangle grown 2^L-fold about its centre instead,
    // so that each level holds about the same number of tiles.
    bool growWithLevel = false;
    TileEncoding encoding = TileEncoding::kRle;
};

// Level L samples the function every 2^L level-0 samples, so that the levels
// agree wherever their samples meet.
std::vector<uint8_t> writeTiledStore(const HeightFunction& heights, const TiledStoreOptions& options);
// A whole grid of width x height samples after a zero directory.
std::vector<uint8_t> writeWholeGridStore(const HeightFunction& heights, int width, int height, float spacing,
                                         float heightScale);
// 3601 x 3601 big-endian signed metres.
std::vector<uint8_t> writeHgt(const HeightFunction& metres);
// 1200 profiles of 1200 decimal tokens, each profile padded to 8192 bytes
// after a 1174-byte head; value j of profile i is the height at column i,
// row 1199 - j.
std::vector<uint8_t> writeDem(const HeightFunction& metres);
// 5760 x 2880 big-endian height units.
std::vector<uint8_t> writeRawGrid(const HeightFunction& heights);
// A grey JPEG-compressed colour image of the function's low byte; empty when
// the encoder refuses.
std::vector<uint8_t> writeImageMap(const HeightFunction& grey, int width, int height, int quality = 95);
