// The raw-grid importer on any bytes: big-endian samples, zeros past the file.
// A small grid of the same shape keeps each input fast.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "landscape/terrainimport.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 48;
constexpr size_t kCount = size_t(kWidth) * kHeight;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * kCount + 64) return 0;
    MemoryByteSource in(data, size);
    ImportedGrid grid;
    if (!importRawGridFrom(in, grid, kWidth, kHeight)) return 0;
    if (grid.samples.size() != kCount) std::abort();
    const size_t read = std::min((size + 1) / 2, kCount);  // a lone last byte is a high byte
    for (size_t i = 0; i < read; ++i) {
        const unsigned low = 2 * i + 1 < size ? data[2 * i + 1] : 0;
        if (grid.samples[i] != (unsigned(data[2 * i]) << 8 | low)) std::abort();
    }
    for (size_t i = read; i < std::min(read + 64, kCount); ++i) {
        if (grid.samples[i] != 0) std::abort();
    }
    if (size < 2 * kCount - 1 && grid.samples.back() != 0) std::abort();
    return 0;
}
