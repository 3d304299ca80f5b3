// The "dem" importer on any bytes: the tokens never run past the file, and
// the end of the file ends the import. A small grid keeps each input fast;
// the profiles still take a block each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "landscape/terrainimport.h"
#include "landscape/terrainmapfile.h"

namespace {

constexpr int kSide = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(kDemFirstByte) + size_t(kSide + 1) * kDemBlockBytes) return 0;
    MemoryByteSource in(data, size);
    ImportedGrid grid;
    if (!importDemFrom(in, grid, kDefaultHeightScale, kSide)) return 0;
    if (grid.samples.size() != size_t(kSide) * kSide) std::abort();
    const uint16_t highest = demUnits(kDemMaxMetres, kDefaultHeightScale);
    for (uint16_t v : grid.samples) {
        if (v > highest) std::abort();
    }
    return 0;
}
