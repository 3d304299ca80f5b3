/*
 * Checks a BMP file's headers and turns its pixels into top-down red, green, blue bytes. decodeBmp
 * calls through one shared pointer, which setBmpDecoder swaps and which starts at the portable
 * converter. That converter runs parseBmpLayout first and then relies on the offsets it approved.
 * A PixelSink flips rows, reorders channels and looks up the palette for both the uncompressed and
 * the run-length path. The caller's image and hint change only once conversion is done.
 */
#include "coms/bmpdecode.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "coms/bytestream.h"
#include "coms/faultpoint.h"

namespace {

// Default palette length, 2 to the power of the bit count; other depths yield 0, meaning no
// palette.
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
    // The bounds checks below work in 64 bits, so that an offset plus a length cannot wrap and
    // pass the comparison.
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
        // Together with the default counts this caps colourCount at 256, the size of the fixed
        // colour table the Windows converter copies the palette into.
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
    if (l.width <= 0 || l.height <= 0 || !imagePixelsFit(uint64_t(l.width), uint64_t(l.height))) return false;
    const int b = l.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
    if (l.compression != 0 && !(l.compression == 1 && b == 8) && !(l.compression == 2 && b == 4)) return false;
    const int64_t paletteEnd = l.paletteOffset + int64_t(l.colourCount) * l.paletteEntrySize;
    // Also refuses a negative bitsOffset, since paletteOffset is at least 14 + 12 = 26.
    if (paletteEnd > total || l.bitsOffset < l.paletteOffset || l.bitsOffset >= total) return false;
    if (l.compression == 0) {
        // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
        // so 12 bytes. The last row must have its padding too.
        const int64_t stride = (int64_t(b) * l.width + 31) / 32 * 4;
        if (l.bitsOffset + stride * l.height > total) return false;
        // Counts rows without their padding: 9 bytes each for the 3 pixels above.
        if (l.imageSize <= 0) l.imageSize = int((int64_t(b) * l.width + 7) / 8 * l.height);
    } else if (l.imageSize <= 0 || l.bitsOffset + int64_t(l.imageSize) > total) {
        return false;
    }
    return true;
}

namespace {

BmpDecoder currentDecoder = decodeBmpPortable;

// Writes pixels of a bottom-up picture as top-down red, green, blue.
class PixelSink {
public:
    PixelSink(unsigned char* out, const BmpLayout& l, const unsigned char* palette)
        : out_(out), width_(l.width), height_(l.height), layout_(l), palette_(palette) {}

    // Row 0 is the bottom one and lands last in the output: with width 4 and height 2, at(1, 0) is
    // byte (1 * 4 + 1) * 3 = 15. Both arguments must lie inside the picture.
    unsigned char* at(int x, int rowFromBottom) {
        return out_ + (size_t(height_ - 1 - rowFromBottom) * size_t(width_) + size_t(x)) * 3;
    }
    void bgr(unsigned char* dst, unsigned char b, unsigned char g, unsigned char r) {
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
    }
    void index(unsigned char* dst, int i) {
        // The pixel keeps the zeros that decodeBmpPortable filled the buffer with.
        if (i >= layout_.colourCount) return;  // black
        const unsigned char* p = palette_ + size_t(i) * size_t(layout_.paletteEntrySize);
        bgr(dst, p[0], p[1], p[2]);
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned char* out_;
    int width_;
    int height_;
    const BmpLayout& layout_;
    const unsigned char* palette_;
};

// Spreads 0 to 31 over 0 to 255: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
unsigned char widen5(unsigned v) { return static_cast<unsigned char>(v << 3 | v >> 2); }

void convertUncompressed(const unsigned char* bytes, const BmpLayout& l, PixelSink& sink) {
    const size_t w = size_t(l.width);
    // Must stay the same formula as in parseBmpLayout, which checked this stride against the file
    // size; a larger one would read past the end.
    const size_t stride = (size_t(l.bitCount) * w + 31) / 32 * 4;
    for (int row = 0; row < l.height; ++row) {
        const unsigned char* src = bytes + l.bitsOffset + size_t(row) * stride;
        for (int x = 0; x < l.width; ++x) {
            unsigned char* dst = sink.at(x, row);
            if (l.bitCount >= 24) {
                const unsigned char* p = src + size_t(x) * size_t(l.bitCount / 8);
                sink.bgr(dst, p[0], p[1], p[2]);
            } else if (l.bitCount == 16) {
                const unsigned v = src[2 * x] | unsigned(src[2 * x + 1]) << 8;
                sink.bgr(dst, widen5(v & 31), widen5(v >> 5 & 31), widen5(v >> 10 & 31));
            } else {
                const size_t bit = size_t(x) * size_t(l.bitCount);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - l.bitCount - int(bit % 8);
                sink.index(dst, (src[bit / 8] >> shift) & ((1 << l.bitCount) - 1));
            }
        }
    }
}

// Run-length coded 8-bit (compression 1) or 4-bit (compression 2) pixels:
// runs, end of line, end of picture, a move right and up, and absolute runs
// padded to 16 bits. What lies outside the picture is dropped.
void convertRunLength(const unsigned char* bytes, const BmpLayout& l, PixelSink& sink) {
    const bool four = l.compression == 2;
    const unsigned char* p = bytes + l.bitsOffset;
    const unsigned char* end = p + l.imageSize;
    int x = 0, y = 0;
    // x advances even when the pixel is dropped, so a run crossing the right edge does not wrap
    // into the next row.
    auto put = [&](int index) {
        if (x < sink.width() && y < sink.height()) sink.index(sink.at(x, y), index);
        ++x;
    };
    // Pixel i of 4-bit pixels packed two to a byte, high nibble first.
    auto nibble = [](unsigned byte, int i) { return int(i & 1 ? byte & 15 : byte >> 4); };
    while (end - p >= 2 && y < sink.height()) {
        const int count = p[0];
        const int value = p[1];
        p += 2;
        if (count > 0) {
            // A 4-bit run alternates between two indices: count 3 with value 0x12 puts 1, 2, 1.
            for (int i = 0; i < count; ++i) put(four ? nibble(unsigned(value), i) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (end - p < 2) break;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            const int used = four ? (value + 1) / 2 : value;
            // An absolute run cut short by the end of the data is dropped whole.
            if (end - p < used) break;
            for (int i = 0; i < value; ++i) put(four ? nibble(p[i / 2], i) : p[i]);
            // 5 pixels of 4 bits use 3 bytes, padded to 4. The clamp below lets the pad byte be
            // absent at the end of the data.
            const int padded = used + (used & 1);
            p += padded <= end - p ? padded : end - p;
        }
    }
}

}  // namespace

int decodeBmpPortable(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint) {
    BmpLayout l;
    if (!parseBmpLayout(bytes, size, l)) return 0;
    const size_t w = size_t(l.width);
    const size_t h = size_t(l.height);
    // Takes the same exit as a failed allocation, with the caller's image still untouched.
    if (faultAt(FaultKind::kAllocation)) return 0;
    // The trailing parentheses zero the buffer, and the pixels that are never written depend on
    // it.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[3 * w * h]());
    if (!buffer) return 0;
    PixelSink sink(buffer.get(), l, bytes + l.paletteOffset);
    if (l.compression == 0) {
        convertUncompressed(bytes, l, sink);
    } else {
        convertRunLength(bytes, l, sink);
    }
    // Follows the palette, not the depth: a 24-bit file whose header counts colours sets the hint
    // as well.
    if (l.colourCount != 0) *formatHint = kImageHintPalette;
    image.pixels = std::move(buffer);
    image.width = unsigned(w);
    image.height = unsigned(h);
    return 1;
}

void setBmpDecoder(BmpDecoder decoder) { currentDecoder = decoder ? decoder : decodeBmpPortable; }

int decodeBmp(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint) {
    return currentDecoder(bytes, size, image, formatHint);
}
