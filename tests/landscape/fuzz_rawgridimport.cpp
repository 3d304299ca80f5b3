// The raw-grid importer on any bytes: big-endian samples, zeros past the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "landscape/terrainimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    MemoryByteSource in(data, size);
    ImportedGrid grid;
    if (!importRawGridFrom(in, grid)) return 0;
    if (grid.samples.size() != size_t(kRawGridWidth) * kRawGridHeight) std::abort();
    const size_t read = (size + 1) / 2;  // a lone last byte is a high byte
    for (size_t i = 0; i < read; ++i) {
        const unsigned low = 2 * i + 1 < size ? data[2 * i + 1] : 0;
        if (grid.samples[i] != (unsigned(data[2 * i]) << 8 | low)) std::abort();
    }
    for (size_t i = read; i < read + 64; ++i) {
        if (grid.samples[i] != 0) std::abort();
    }
    if (grid.samples.back() != 0) std::abort();
    return 0;
}
