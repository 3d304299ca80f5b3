// The image-map importer on any image bytes: whatever the decoders accept
// becomes a grid of at most 60000 units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "coms/images.h"
#include "landscape/terrainimport.h"
#include "landscape/terrainmapfile.h"

namespace {

// Large pictures only cost time: skip inputs whose JPEG frame header declares one.
bool declaresLargeJpeg(const uint8_t* d, size_t n) {
    for (size_t i = 0; i + 9 <= n; ++i) {
        if (d[i] != 0xFF || d[i + 1] < 0xC0 || d[i + 1] > 0xCF) continue;
        const unsigned h = unsigned(d[i + 5]) << 8 | d[i + 6];
        const unsigned w = unsigned(d[i + 7]) << 8 | d[i + 8];
        if (size_t(w) * h > (1u << 18)) return true;
    }
    return false;
}

void toGrid(const LoadedImage& image) {
    const unsigned w = image.width, h = image.height;
    ImportedGrid grid;
    if (gridFromImage(image.pixels.get(), w, h, kDefaultHeightScale, grid)) {
        if (grid.samples.size() != size_t(w) * h) std::abort();
        for (uint16_t v : grid.samples) {
            if (v > kImageMapMaxUnits) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int hint = 0;
    LoadedImage bmp;
    if (decodeBmp(data, int(size), bmp, &hint) && size_t(bmp.width) * bmp.height <= (1u << 20)) toGrid(bmp);
    if (declaresLargeJpeg(data, size)) return 0;
    MemoryFileRecord record{data, 0, unsigned(size), kMemoryFileTag};
    LoadedImage jpeg;
    if (decodeJpeg(&record, jpeg) == 0) toGrid(jpeg);
    return 0;
}
