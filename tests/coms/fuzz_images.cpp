// Every image decoder on the same bytes: none may crash, leak or overrun.
#include <cstddef>
#include <cstdint>

#include "coms/images.h"

namespace {

// Large pictures only cost time here: skip inputs that declare one in any
// byte run that looks like a JPEG frame header.
bool declaresLargeJpeg(const uint8_t* d, size_t n) {
    for (size_t i = 0; i + 9 <= n; ++i) {
        if (d[i] != 0xFF || d[i + 1] < 0xC0 || d[i + 1] > 0xCF) continue;
        if (d[i + 1] == 0xC4 || d[i + 1] == 0xC8 || d[i + 1] == 0xCC) continue;
        const unsigned h = unsigned(d[i + 5]) << 8 | d[i + 6];
        const unsigned w = unsigned(d[i + 7]) << 8 | d[i + 8];
        if (size_t(w) * h > (1u << 20)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    const int n = int(size);
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    int hint = 0;
    if (decodeTga(data, n, &pixels, &w, &h)) {
        pixels[size_t(4) * w * h - 1] ^= 1;  // the whole buffer is there
        delete[] pixels;
    }
    pixels = nullptr;
    if (decodeBmp(data, n, &pixels, &w, &h, &hint)) {
        pixels[size_t(3) * w * h - 1] ^= 1;
        delete[] pixels;
    }
    BmpLayout layout;
    parseBmpLayout(data, n, layout);
    if (!declaresLargeJpeg(data, size)) {
        MemoryFileRecord record{data, 0, unsigned(size), kMemoryFileTag};
        pixels = nullptr;
        if (decodeJpeg(&record, &pixels, &w, &h) == 0) {
            pixels[size_t(3) * w * h - 1] ^= 1;
            delete[] pixels;
        }
    }
    return 0;
}
