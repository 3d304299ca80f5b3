// BMP header checks for both builds, and the stand-in converter of the
// native build (the Windows build converts through GDI, bmpdecode_win32.cpp).
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "coms/bytestream.h"
#include "coms/images.h"

namespace {

int coloursForBits(int bits) {
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

}  // namespace

bool parseBmpLayout(const unsigned char* bytes, int size, BmpLayout& l) {
    ByteReader in(bytes, size < 0 ? 0 : size_t(size));
    uint8_t b0 = 0, b1 = 0;
    in.readU8(b0);
    in.readU8(b1);
    in.skip(8);  // file size, reserved words
    l.bitsOffset = in.i32();
    const uint32_t headerSize = in.u32();
    if (!in.ok() || b0 != 'B' || b1 != 'M') return false;
    const int64_t total = size;
    if (headerSize == 12) {
        uint16_t w = 0, h = 0, planes = 0, bits = 0;
        in.readU16(w);
        in.readU16(h);
        in.readU16(planes);
        in.readU16(bits);
        l.width = w;
        l.height = h;
        l.bitCount = bits;
        l.compression = 0;
        l.colourCount = coloursForBits(l.bitCount);
        l.paletteEntrySize = 3;
        l.imageSize = 0;
    } else if (headerSize == 40) {
        uint16_t planes = 0, bits = 0;
        l.width = in.i32();
        l.height = in.i32();
        in.readU16(planes);
        in.readU16(bits);
        l.bitCount = bits;
        l.compression = in.i32();
        l.imageSize = in.i32();
        in.skip(8);  // resolution
        const uint32_t used = in.u32();
        if (used > 256) return false;
        l.colourCount = used ? int(used) : coloursForBits(l.bitCount);
        l.paletteEntrySize = 4;
    } else {
        return false;
    }
    if (!in.ok()) return false;
    l.headerSize = int(headerSize);
    l.paletteOffset = 14 + l.headerSize;

    // Top-down files (negative height) and empty images are refused.
    if (l.width <= 0 || l.height <= 0 || uint64_t(l.width) * uint64_t(l.height) > kMaxImagePixels) return false;
    const int b = l.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
    if (l.compression != 0 && !(l.compression == 1 && b == 8) && !(l.compression == 2 && b == 4)) return false;
    const int64_t paletteEnd = l.paletteOffset + int64_t(l.colourCount) * l.paletteEntrySize;
    if (paletteEnd > total || l.bitsOffset < l.paletteOffset || l.bitsOffset >= total) return false;
    if (l.compression == 0) {
        const int64_t stride = (int64_t(b) * l.width + 31) / 32 * 4;
        if (l.bitsOffset + stride * l.height > total) return false;
        if (l.imageSize <= 0) l.imageSize = int((int64_t(b) * l.width + 7) / 8 * l.height);
    } else if (l.imageSize <= 0 || l.bitsOffset + int64_t(l.imageSize) > total) {
        return false;
    }
    return true;
}

#ifndef _WIN32
// Uncompressed 1-, 4-, 8-, 24- and 32-bit files only.
int decodeBmp(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint) {
    BmpLayout l;
    if (!parseBmpLayout(bytes, size, l) || l.compression != 0 || l.bitCount == 16) return 0;
    const size_t w = size_t(l.width);
    const size_t h = size_t(l.height);
    const size_t stride = (size_t(l.bitCount) * w + 31) / 32 * 4;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[3 * w * h]);
    if (!buffer) return 0;
    unsigned char* out = buffer.get();
    const unsigned char* palette = bytes + l.paletteOffset;
    for (size_t row = 0; row < h; ++row) {
        const unsigned char* src = bytes + l.bitsOffset + row * stride;
        unsigned char* dst = out + (h - 1 - row) * 3 * w;  // bottom row first in the file
        for (size_t x = 0; x < w; ++x, dst += 3) {
            if (l.bitCount >= 24) {
                const unsigned char* p = src + x * size_t(l.bitCount / 8);
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                continue;
            }
            const size_t bit = x * size_t(l.bitCount);
            const int shift = 8 - l.bitCount - int(bit % 8);
            const int index = (src[bit / 8] >> shift) & ((1 << l.bitCount) - 1);
            if (index < l.colourCount) {
                const unsigned char* p = palette + index * l.paletteEntrySize;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
            } else {
                dst[0] = dst[1] = dst[2] = 0;
            }
        }
    }
    if (l.colourCount != 0) *formatHint = kImageHintPalette;
    image.pixels = std::move(buffer);
    image.width = unsigned(w);
    image.height = unsigned(h);
    return 1;
}
#endif
