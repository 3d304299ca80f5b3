#include "coms/imagewriter.h"

#include <cstdint>
#include <cstdlib>

#include "coms/jpegsource.h"

namespace {

void put16(std::vector<unsigned char>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

void put32(std::vector<unsigned char>& v, size_t at, uint32_t x) {
    put16(v, at, x);
    put16(v, at + 2, x >> 16);
}

// File header and the 12- or 40-byte bitmap header; returns the bits offset.
size_t bmpHeaders(std::vector<unsigned char>& v, int width, int height, int bits, int colours, bool core,
                  size_t imageBytes) {
    const size_t headerSize = core ? 12 : 40;
    const size_t bitsOffset = 14 + headerSize + size_t(colours) * (core ? 3 : 4);
    v.assign(bitsOffset + imageBytes, 0);
    v[0] = 'B';
    v[1] = 'M';
    put32(v, 2, uint32_t(v.size()));
    put32(v, 10, uint32_t(bitsOffset));
    put32(v, 14, uint32_t(headerSize));
    if (core) {
        put16(v, 18, uint32_t(width));
        put16(v, 20, uint32_t(height));
        put16(v, 22, 1);
        put16(v, 24, uint32_t(bits));
    } else {
        put32(v, 18, uint32_t(width));
        put32(v, 22, uint32_t(height));
        put16(v, 26, 1);
        put16(v, 28, uint32_t(bits));
        put32(v, 34, uint32_t(imageBytes));
        put32(v, 46, uint32_t(colours));
    }
    return bitsOffset;
}

}  // namespace

std::vector<unsigned char> encodeTga(int width, int height, const unsigned char* bgra, bool bottomUp) {
    std::vector<unsigned char> v(18 + size_t(4) * width * height, 0);
    v[2] = 2;
    put16(v, 12, uint32_t(width));
    put16(v, 14, uint32_t(height));
    v[16] = 32;
    v[17] = uint8_t(8 | (bottomUp ? 0 : 0x20));  // 8 alpha bits; bit 5 = top row first
    for (size_t i = 0; i < size_t(4) * width * height; ++i) v[18 + i] = bgra[i];
    return v;
}

std::vector<unsigned char> encodeBmp24(int width, int height, const unsigned char* rgb) {
    const size_t stride = (size_t(3) * width + 3) & ~size_t(3);
    std::vector<unsigned char> v;
    const size_t at = bmpHeaders(v, width, height, 24, 0, false, stride * height);
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = rgb + size_t(height - 1 - row) * 3 * width;
        unsigned char* dst = &v[at + size_t(row) * stride];
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return v;
}

std::vector<unsigned char> encodeBmpPalette(int width, int height, int bits, const unsigned char* indices,
                                            const unsigned char* paletteRgb, int paletteCount, bool coreHeader) {
    const size_t stride = (size_t(bits) * width + 31) / 32 * 4;
    std::vector<unsigned char> v;
    const size_t at = bmpHeaders(v, width, height, bits, paletteCount, coreHeader, stride * height);
    const size_t entry = coreHeader ? 3 : 4;
    for (int i = 0; i < paletteCount; ++i) {
        unsigned char* p = &v[14 + (coreHeader ? 12 : 40) + i * entry];
        p[0] = paletteRgb[3 * i + 2];
        p[1] = paletteRgb[3 * i + 1];
        p[2] = paletteRgb[3 * i];
    }
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = indices + size_t(height - 1 - row) * width;
        unsigned char* dst = &v[at + size_t(row) * stride];
        for (int x = 0; x < width; ++x) {
            const size_t bit = size_t(x) * bits;
            dst[bit / 8] |= uint8_t((src[x] & ((1 << bits) - 1)) << (8 - bits - int(bit % 8)));
        }
    }
    return v;
}

std::vector<unsigned char> encodeJpeg(int width, int height, int components, const unsigned char* pixels,
                                      int quality, bool progressive) {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    // Its address goes to libjpeg, so it is read back from memory after a jump.
    unsigned char* dest = nullptr;
    unsigned long outSize = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(dest);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &dest, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> bytes(dest, dest + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(dest);
    return bytes;
}
