// Every image decoder on the same bytes: none may crash, leak or overrun.
#include <cstddef>
#include <cstdint>

#include "coms/bmpdecode.h"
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
    int hint = 0;
    LoadedImage tga;
    if (decodeTga(data, n, tga)) tga.pixels[size_t(4) * tga.width * tga.height - 1] ^= 1;  // the whole buffer is there
    LoadedImage bmp;
    if (decodeBmp(data, n, bmp, &hint)) bmp.pixels[size_t(3) * bmp.width * bmp.height - 1] ^= 1;
    BmpLayout layout;
    parseBmpLayout(data, n, layout);
    if (!declaresLargeJpeg(data, size)) {
        MemoryFileRecord record{data, 0, unsigned(size), kMemoryFileTag};
        LoadedImage jpeg;
        if (decodeJpeg(&record, jpeg) == 0) jpeg.pixels[size_t(3) * jpeg.width * jpeg.height - 1] ^= 1;
    }
    return 0;
}
