/*
 * Converts decoded image bytes into locked texture levels and shrinks level 0 into the levels
 * below it. The fill functions step through the source by its tightly packed rows and through the
 * target by its pitch. They check no bounds, so image data and level must agree in size. The flags
 * that fillImageLevel returns are meant for buildMipLevels, which is how an image kind asks for
 * transparent borders. In memory a 32-bit pixel lies as blue, green, red, alpha, and a 16-bit one
 * low byte first.
 */
#include "coms/texturefill.h"

#include <cstdint>
#include <cstring>

namespace {

// Going byte by byte fixes the order whatever the machine's own and needs no alignment.
uint16_t read16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
void write16(unsigned char* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Keeps the top four bits of each channel and drops the rest: a 255, r 18, g 52, b 86 gives
// 0xF135.
unsigned pack4444(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
}

// Averages each channel in place, without shifting it down first. The second mask drops the
// fraction that the division pushes into the channel below: for mask 0x00F0 and values 0x10, 0x20,
// 0x20, 0x20 the sum is 0x70, a quarter of it 0x1C, and 0x10 is kept. Results round down.
void averageLevel16(const PixelLevel& s, const PixelLevel& d, const unsigned* masks, int maskCount) {
    for (int y = 0; y < d.height; ++y) {
        const unsigned char* r0 = s.bits + size_t(2 * y) * s.pitch;
        const unsigned char* r1 = r0 + s.pitch;
        unsigned char* out = d.bits + size_t(y) * d.pitch;
        for (int x = 0; x < d.width; ++x) {
            const unsigned p[4] = {read16(r0 + 4 * x), read16(r0 + 4 * x + 2), read16(r1 + 4 * x),
                                   read16(r1 + 4 * x + 2)};
            unsigned v = 0;
            for (int c = 0; c < maskCount; ++c) {
                const unsigned m = masks[c];
                v |= (((p[0] & m) + (p[1] & m) + (p[2] & m) + (p[3] & m)) >> 2) & m;
            }
            write16(out + 2 * x, v);
        }
    }
}

// All four bytes are treated alike, so the channel order does not matter. Sums are taken as int
// and round down: 255, 255, 255, 254 gives 254.
void averageLevel32(const PixelLevel& s, const PixelLevel& d) {
    for (int y = 0; y < d.height; ++y) {
        const unsigned char* r0 = s.bits + size_t(2 * y) * s.pitch;
        const unsigned char* r1 = r0 + s.pitch;
        unsigned char* out = d.bits + size_t(y) * d.pitch;
        for (int x = 0; x < d.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                out[4 * x + c] = uint8_t((r0[8 * x + c] + r0[8 * x + 4 + c] + r1[8 * x + c] + r1[8 * x + 4 + c]) >> 2);
            }
        }
    }
}

// Any format but A8R8G8B8 is taken for A4R4G4B4, so R5G6B5 must be kept out by the caller: its top
// four bits are red.
void clearAlpha(int format, unsigned char* row, int x) {
    if (format == kFormatA8R8G8B8) {
        row[4 * x + 3] = 0;
    } else {
        write16(row + 2 * x, read16(row + 2 * x) & 0x0FFFu);
    }
}

void clearBorderAlpha(int format, const PixelLevel& d) {
    for (int y = 0; y < d.height; ++y) {
        unsigned char* row = d.bits + size_t(y) * d.pitch;
        if (y == 0 || y == d.height - 1) {
            for (int x = 0; x < d.width; ++x) clearAlpha(format, row, x);
        } else {
            clearAlpha(format, row, 0);
            clearAlpha(format, row, d.width - 1);
        }
    }
}

}  // namespace

void buildMipLevels(int format, const PixelLevel* levels, int levelCount, unsigned flags) {
    static const unsigned k4444[4] = {0xF000, 0x0F00, 0x00F0, 0x000F};
    static const unsigned k565[3] = {0xF800, 0x07E0, 0x001F};
    if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4 && format != kFormatR5G6B5) return;
    // Each pass reads the level the last one wrote. An 8 x 2 level 0 gives a 4 x 1 level 1 and the
    // loop ends, leaving later levels as they were. An odd size loses its last column or row:
    // width 5 gives 2, made from columns 0 to 3.
    for (int i = 0; i + 1 < levelCount && levels[i].width >= 2 && levels[i].height >= 2; ++i) {
        // The destination size follows the source: halved, as the device does.
        PixelLevel d = levels[i + 1];
        d.width = levels[i].width / 2;
        d.height = levels[i].height / 2;
        if (format == kFormatA8R8G8B8) {
            averageLevel32(levels[i], d);
        } else if (format == kFormatA4R4G4B4) {
            averageLevel16(levels[i], d, k4444, 4);
        } else {
            averageLevel16(levels[i], d, k565, 3);
        }
        // This level is the next pass's source, so its cleared border also lowers the alpha
        // averaged into the level after it. Level 0 keeps its border.
        if ((flags & kMipClearBorderAlpha) && format != kFormatR5G6B5) clearBorderAlpha(format, d);
    }
}

unsigned fillImageLevel(int format, int formatHint, const unsigned char* pixels, const PixelLevel& level) {
    const int w = level.width;
    const int h = level.height;
    if (formatHint == 32) {
        // TGA rows are bottom-up: the last source row becomes the top row.
        for (int y = 0; y < h; ++y) {
            const unsigned char* src = pixels + size_t(h - 1 - y) * 4 * w;
            unsigned char* dst = level.bits + size_t(y) * level.pitch;
            if (format == kFormatA8R8G8B8) {
                // The source already has the target's byte order. Rows are copied singly because
                // the pitch may be larger than 4 * w.
                std::memcpy(dst, src, size_t(4) * w);
            } else if (format == kFormatA4R4G4B4) {
                for (int x = 0; x < w; ++x) {
                    const unsigned char* p = src + 4 * x;
                    write16(dst + 2 * x, pack4444(p[3], p[2], p[1], p[0]));
                }
            }
        }
        return kMipClearBorderAlpha;
    }
    if (formatHint == 8) {
        // Palette images: the picture's bottom-left colour is transparent.
        if (format != kFormatA4R4G4B4) return kMipClearBorderAlpha;
        // These rows run top-down, so row h - 1 begins with the bottom-left pixel. Pixels are
        // compared with it at full eight bits, before packing, so a merely similar colour stays
        // opaque.
        const unsigned char* key = pixels + size_t(h - 1) * 3 * w;
        for (int y = 0; y < h; ++y) {
            const unsigned char* src = pixels + size_t(y) * 3 * w;
            unsigned char* dst = level.bits + size_t(y) * level.pitch;
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = src + 3 * x;
                const bool isKey = p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
                write16(dst + 2 * x, pack4444(isKey ? 0 : 255, p[0], p[1], p[2]));
            }
        }
        return kMipClearBorderAlpha;
    }
    // Any other hint means three-byte pixels, red first, which become fully opaque; the border
    // then needs no clearing and the flags are 0.
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = pixels + size_t(y) * 3 * w;
        unsigned char* dst = level.bits + size_t(y) * level.pitch;
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = src + 3 * x;
            if (format == kFormatA4R4G4B4) {
                write16(dst + 2 * x, pack4444(255, p[0], p[1], p[2]));
            } else if (format == kFormatA8R8G8B8) {
                dst[4 * x] = p[2];
                dst[4 * x + 1] = p[1];
                dst[4 * x + 2] = p[0];
                dst[4 * x + 3] = 255;
            }
        }
    }
    return 0;
}

void fillAlphaLevel(int format, unsigned flags, const unsigned char* rgb, const PixelLevel& level) {
    for (int y = 0; y < level.height; ++y) {
        const unsigned char* src = rgb + size_t(y) * 3 * level.width;
        unsigned char* dst = level.bits + size_t(y) * level.pitch;
        for (int x = 0; x < level.width; ++x) {
            unsigned v = src[3 * x];
            if (flags & kAlphaInvert) v = 255 - v;
            if (format == kFormatA4R4G4B4) {
                // Moves the intensity's top four bits into the alpha place and sets the colour to
                // white: 0xAB becomes 0xAB00, then 0xAFFF. The last mask only guards the 16-bit
                // range.
                write16(dst + 2 * x, (v << 8 | 0x0FFFu) & 0xFFFFu);
            } else if (format == kFormatA8R8G8B8) {
                dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = 255;
                dst[4 * x + 3] = uint8_t(v);
            }
        }
    }
}

// Tile numbers are scaled to pixels, then bytes: column 3, x 5 is pixel 197, byte 591 of its row.
// Both tiles must lie inside the image, and the level must be A8R8G8B8 and at least 64 x 64.
void fillCloudTile(const unsigned char* rgb, unsigned width, int colourRow, int alphaRow, int column,
                   const PixelLevel& level) {
    const size_t stride = size_t(3) * width;
    for (int y = 0; y < kCloudTileSize; ++y) {
        const unsigned char* colour = rgb + (size_t(colourRow) * kCloudTileSize + y) * stride;
        const unsigned char* alpha = rgb + (size_t(alphaRow) * kCloudTileSize + y) * stride;
        unsigned char* dst = level.bits + size_t(y) * level.pitch;
        for (int x = 0; x < kCloudTileSize; ++x) {
            const size_t at = (size_t(column) * kCloudTileSize + x) * 3;
            dst[4 * x] = colour[at + 2];
            dst[4 * x + 1] = colour[at + 1];
            dst[4 * x + 2] = colour[at];
            dst[4 * x + 3] = alpha[at + 2];
        }
    }
}
