// The tile decoder on any stream: never past the stream or the tile; and
// what the writer's encoder makes of a tile decodes back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "landscape/terrainmapfile.h"
#include "landscape/terrainmapwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(kStoreScratchBytes) * 2) return 0;
    // The stream in a buffer of its own size, so any read past it shows.
    std::vector<uint8_t> stream(data, data + size);
    std::vector<uint16_t> tile(kTileSampleCount);
    decodeTileRle(stream.data(), tile.data(), stream.size());
    const std::vector<uint8_t> again = encodeTileRle(tile.data());
    if (again.size() > size_t(kStoreScratchBytes)) std::abort();
    std::vector<uint16_t> back(kTileSampleCount);
    decodeTileRle(again.data(), back.data(), again.size());
    if (back != tile) std::abort();
    return 0;
}
