// The terrain map importers: elevation files ("hgt", "dem"), images and raw
// grids become one whole grid of height units that the store repeats
// mirrored; and the rules for map names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "landscape/mapbytesource.h"

struct ImportedGrid {
    std::vector<uint16_t> samples;  // row-major, rows along z
    int width = 0;
    int height = 0;
    float spacing = 0;
};

constexpr int kHgtSide = 3601;
constexpr float kHgtSpacing = 5.01f;
constexpr int kHgtMaxMetres = 9000;
constexpr double kHgtMetreFactor = 1.0001;

constexpr int kDemSide = 1200;
constexpr float kDemSpacing = 70.0f;
constexpr int kDemFirstByte = 1174;
constexpr int kDemBlockBytes = 8192;
constexpr int kDemMaxMetres = 9000;
constexpr double kDemMetreFactor = 1.00001;

constexpr int kRawGridWidth = 5760;
constexpr int kRawGridHeight = 2880;
constexpr float kRawGridSpacing = 70.0f;

constexpr float kImageMapSpacing = 100.0f;
constexpr int kImageMapMaxUnits = 60000;

// A map name is a plain base name: not empty, no folder separator or drive,
// not "." or "..".
bool isPlainMapName(const char* name);
// The part after the name's last dot, in lower case ("" without a dot).
std::string mapExtension(const char* name);

// Each importer reports success; on failure the grid is left as it was.
// path is "tem\" + the map name.
bool importElevation(ImportedGrid& grid, float heightScale, const char* path);
bool importHgt(ImportedGrid& grid, float heightScale, const char* path);
bool importDem(ImportedGrid& grid, float heightScale, const char* path);
bool importImage(ImportedGrid& grid, float heightScale, const char* path);
bool importRawGrid(ImportedGrid& grid, float heightScale, const char* path);

// The importers' work on bytes already at hand. A file that ends early ends
// the import: the samples it does not reach stay 0. The grid sides are the
// formats' own; only the fuzzers ask for smaller grids, to stay fast.
bool importHgtFrom(MapByteSource& in, ImportedGrid& grid, float heightScale, int side = kHgtSide);
bool importDemFrom(MapByteSource& in, ImportedGrid& grid, float heightScale, int side = kDemSide);
bool importRawGridFrom(MapByteSource& in, ImportedGrid& grid, int width = kRawGridWidth, int height = kRawGridHeight);
// Three bytes per pixel, rows top-down; fails for sizes beyond a whole grid.
bool gridFromImage(const uint8_t* pixels, unsigned width, unsigned height, float heightScale, ImportedGrid& grid);

// One "hgt" sample (big-endian signed metres) in height units.
uint16_t hgtUnits(int metres, float heightScale);
// Fills the voids (zeros) of one row of converted samples.
void fillHgtVoids(uint16_t* row, int count);
// The value of one "dem" token: its characters, each counted as its code
// minus 48 (a byte), read as decimal digits; 0 for five characters or more.
int demTokenValue(const char* token, size_t length);
uint16_t demUnits(int value, float heightScale);
// The height units of one image pixel (bytes b0, b1, b2) at a row and column.
uint16_t imagePixelUnits(int row, int column, const uint8_t* pixel, float heightScale);
