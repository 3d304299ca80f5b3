// The "hgt" importer on any bytes: short files end the import, samples stay
// in range. A small grid keeps each input fast; the rows work the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "landscape/terrainimport.h"
#include "landscape/terrainmapfile.h"

namespace {

constexpr int kSide = 61;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(kSide) * kSide * 2 + 64) return 0;
    MemoryByteSource in(data, size);
    ImportedGrid grid;
    if (!importHgtFrom(in, grid, kDefaultHeightScale, kSide)) return 0;
    if (grid.samples.size() != size_t(kSide) * kSide) std::abort();
    // The rows the file reaches are in range; the first row beyond is 0.
    const uint16_t highest = hgtUnits(kHgtMaxMetres, kDefaultHeightScale);
    const size_t reached = std::min(grid.samples.size(), (size / 2 / kSide + 2) * kSide);
    for (size_t i = 0; i < reached; ++i) {
        if (grid.samples[i] > highest || (i >= (size / 2 / kSide + 1) * kSide && grid.samples[i] != 0)) std::abort();
    }
    return 0;
}
