/*
 * Builds complete TGA, BMP and JPEG files in memory and returns each as a byte vector. The two BMP
 * encoders have bmpHeaders lay out the whole file first, with zeros for palette and pixels, and
 * then write into it by index. TGA is appended in one pass, and JPEG goes through libjpeg's memory
 * destination. The pixel pointers must cover width x height pixels in the layout each encoder
 * expects.
 */
#include "coms/imagewriter.h"

#include <cstdint>
#include <cstdlib>

#include "coms/bytestream.h"
#include "coms/jpegdecode.h"

namespace {

// File header and the 12- or 40-byte bitmap header, the palette space
// zeroed and the pixel bits zeroed; returns the bits offset.
size_t bmpHeaders(std::vector<unsigned char>& v, int width, int height, int bits, int colours, bool core,
                  size_t imageBytes) {
    const size_t headerSize = core ? 12 : 40;
    // The palette lies between headers and pixels, with three bytes an entry in the 12-byte form
    // and four otherwise: 256 colours give 14 + 40 + 1024 = 1078.
    const size_t bitsOffset = 14 + headerSize + size_t(colours) * (core ? 3 : 4);
    v.clear();
    ByteWriter w(v);
    w.writeBytes("BM", 2);
    w.writeU32(uint32_t(bitsOffset + imageBytes));
    w.writeZeros(4);
    w.writeU32(uint32_t(bitsOffset));
    w.writeU32(uint32_t(headerSize));
    if (core) {
        w.writeU16(uint16_t(width));
        w.writeU16(uint16_t(height));
        w.writeU16(1);
        w.writeU16(uint16_t(bits));
    } else {
        w.writeI32(width);
        w.writeI32(height);
        w.writeU16(1);
        w.writeU16(uint16_t(bits));
        w.writeU32(0);  // uncompressed
        w.writeU32(uint32_t(imageBytes));
        w.writeZeros(8);  // resolution
        w.writeU32(uint32_t(colours));
        w.writeU32(0);
    }
    // Brings the vector to its full length, so the encoders can index into it. The zeros also
    // serve as row padding and as the fourth byte of palette entries.
    w.writeZeros(bitsOffset + imageBytes - w.written());
    return bitsOffset;
}

}  // namespace

std::vector<unsigned char> encodeTga(int width, int height, const unsigned char* bgra, bool bottomUp) {
    std::vector<unsigned char> v;
    ByteWriter w(v);
    w.writeZeros(2);
    w.writeU8(2);  // uncompressed true colour
    w.writeZeros(9);
    w.writeU16(uint16_t(width));
    w.writeU16(uint16_t(height));
    w.writeU8(32);
    w.writeU8(uint8_t(8 | (bottomUp ? 0 : 0x20)));  // 8 alpha bits; bit 5 = top row first
    w.writeBytes(bgra, size_t(4) * width * height);
    return v;
}

std::vector<unsigned char> encodeBmp24(int width, int height, const unsigned char* rgb) {
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets (15 + 3) &
    // ~3 = 16.
    const size_t stride = (size_t(3) * width + 3) & ~size_t(3);
    std::vector<unsigned char> v;
    const size_t at = bmpHeaders(v, width, height, 24, 0, false, stride * height);
    for (int row = 0; row < height; ++row) {
        // A positive height in the header means bottom row first, so file row 0 takes source row
        // height - 1.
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
    // Rounds the row's bits up to whole 32-bit words: width 33 at 1 bit gives 64 / 32 * 4 = 8
    // bytes.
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
            // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0 in the same byte. OR-ing works because the pixels start as zeros, and the mask
            // keeps a too large index out of its neighbour's bits.
            dst[bit / 8] |= uint8_t((src[x] & ((1 << bits) - 1)) << (8 - bits - int(bit % 8)));
        }
    }
    return v;
}

std::vector<unsigned char> encodeJpeg(int width, int height, int components, const unsigned char* pixels, int quality,
                                      bool progressive) {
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
    // Must be set before jpeg_set_defaults, which derives the file's colour space from it.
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
    // With dest null at the start, libjpeg allocates the output itself and leaves freeing it to
    // the caller, so the bytes are copied first.
    std::free(dest);
    return bytes;
}
