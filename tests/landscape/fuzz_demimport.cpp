// The "dem" importer on any bytes: the tokens never run past the file, and
// the end of the file ends the import.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "landscape/terrainimport.h"
#include "landscape/terrainmapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    MemoryByteSource in(data, size);
    ImportedGrid grid;
    if (!importDemFrom(in, grid, kDefaultHeightScale)) return 0;
    if (grid.samples.size() != size_t(kDemSide) * kDemSide) std::abort();
    const uint16_t highest = demUnits(kDemMaxMetres, kDefaultHeightScale);
    for (uint16_t v : grid.samples) {
        if (v > highest) std::abort();
    }
    return 0;
}
