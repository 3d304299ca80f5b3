// The map store on any bytes: loading and every read stay inside the file and
// the buffers, whatever the header, directory and tables say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "landscape/terrainmapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    TerrainMapFile store;
    store.loadStore(std::make_unique<MemoryByteSource>(data, size));
    std::vector<uint16_t> tile(kTileSampleCount);
    std::vector<uint16_t> rect(67 * 67);
    // One tile around the origin at every level, then a few that the last
    // input bytes choose, so the caches scroll. Every tile read fills 129 x
    // 129 samples: few reads keep each input fast.
    for (int level = -1; level <= kStoreLevels; ++level) {
        const int span = 128 << (level < 0 ? 0 : level);
        const int k = size ? int(data[size_t(level + 1) % size] % 3) - 1 : 0;
        const int answer = store.readTile(k * span, -k * span, level, tile.data(), level == kStoreLevels - 1);
        if (answer != kTileOk && answer != kTileAbsent && answer != kTileError) std::abort();
    }
    for (size_t i = 0; i + 4 <= size && i < 16; i += 4) {
        const int x = int(int8_t(data[size - 1 - i])) * 128 * 64, z = int(int8_t(data[size - 2 - i])) * 128 * 64;
        store.readTile(x, z, data[size - 3 - i] % kStoreLevels, tile.data(), false);
    }
    if (store.readRect(-1, -1, 66, 66, rect.data()) != kTileOk) std::abort();
    store.readRect(-65600, 65500, -65533, 65567, rect.data());
    float scale = 0, spacing = 0;
    store.params(&scale, &spacing, nullptr, nullptr, nullptr);
    if (!(spacing > 0 && spacing <= kMaxStoreSpacing && scale > 0 && scale <= kMaxStoreHeightScale)) std::abort();
    return 0;
}
