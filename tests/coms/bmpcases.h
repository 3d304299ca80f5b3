// BMP files of every kind the converters take, and some they refuse, with
// the pixels they must give: one table for the platform-free converter and
// the system's, so that both builds accept the same BMPs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "coms/imagewriter.h"

struct BmpCase {
    std::string name;
    std::vector<unsigned char> file;
    bool accepted;
    unsigned width, height;
    std::vector<unsigned char> rgb;  // top-down red, green, blue
    bool palette;                    // the palette hint is set
};

// A BMP with a 40-byte header; the palette is red-green-blue triples.
inline std::vector<unsigned char> rawBmp(int width, int height, int bits, int compression,
                                         const std::vector<unsigned char>& paletteRgb,
                                         const std::vector<unsigned char>& pixelBits) {
    const int colours = int(paletteRgb.size() / 3);
    const int bitsOffset = 14 + 40 + 4 * colours;
    std::vector<unsigned char> v;
    ByteWriter w(v);
    w.writeU8('B');
    w.writeU8('M');
    w.writeU32(uint32_t(bitsOffset + pixelBits.size()));
    w.writeU32(0);
    w.writeU32(uint32_t(bitsOffset));
    w.writeU32(40);
    w.writeI32(width);
    w.writeI32(height);
    w.writeU16(1);
    w.writeU16(uint16_t(bits));
    w.writeU32(uint32_t(compression));
    w.writeU32(uint32_t(pixelBits.size()));
    w.writeU32(2835);
    w.writeU32(2835);
    w.writeU32(uint32_t(colours));
    w.writeU32(0);
    for (int i = 0; i < colours; ++i) {
        w.writeU8(paletteRgb[3 * i + 2]);
        w.writeU8(paletteRgb[3 * i + 1]);
        w.writeU8(paletteRgb[3 * i]);
        w.writeU8(0);
    }
    w.writeBytes(pixelBits.data(), pixelBits.size());
    return v;
}

inline std::vector<BmpCase> bmpCases() {
    std::vector<BmpCase> cases;
    const int w = 5, h = 3;  // one filler byte per 24-bit row
    std::vector<unsigned char> rgb(size_t(3) * w * h);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 11 + 3);
    cases.push_back({"24-bit", encodeBmp24(w, h, rgb.data()), true, w, h, rgb, false});

    // 32-bit: blue, green, red, unused per pixel, bottom row first.
    std::vector<unsigned char> bits32;
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(size_t(row) * w + x) * 3];
            bits32.insert(bits32.end(), {p[2], p[1], p[0], 0x77});
        }
    }
    cases.push_back({"32-bit", rawBmp(w, h, 32, 0, {}, bits32), true, w, h, rgb, false});

    // 16-bit 5-5-5 of two rows: 5-bit channels 31, 0 and 16 widen to 255, 0 and 132.
    const uint16_t words[2][3] = {{0x7c00, 0x03e0, 0x001f}, {0x4210, 0x7fff, 0x0000}};  // bottom row first
    std::vector<unsigned char> bits16;
    for (const auto& row : words) {
        for (uint16_t v : row) bits16.insert(bits16.end(), {uint8_t(v), uint8_t(v >> 8)});
        bits16.insert(bits16.end(), {0, 0});  // to 4 bytes
    }
    cases.push_back({"16-bit",
                     rawBmp(3, 2, 16, 0, {}, bits16),
                     true,
                     3,
                     2,
                     {132, 132, 132, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255},
                     false});

    // Palette files: indices over four colours (the 1-bit one over two).
    const unsigned char palette[256 * 3] = {10, 20, 30, 200, 100, 50, 0, 255, 0, 255, 255, 255};
    std::vector<unsigned char> indices(size_t(w) * h), two(indices.size());
    std::vector<unsigned char> four(3 * indices.size()), mono(3 * indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = uint8_t((i * 3 + i / w) % 4);
        two[i] = indices[i] & 1;
        for (int k = 0; k < 3; ++k) {
            four[3 * i + k] = palette[3 * indices[i] + k];
            mono[3 * i + k] = palette[3 * two[i] + k];
        }
    }
    cases.push_back({"8-bit", encodeBmpPalette(w, h, 8, indices.data(), palette, 4), true, w, h, four, true});
    cases.push_back({"4-bit", encodeBmpPalette(w, h, 4, indices.data(), palette, 4), true, w, h, four, true});
    cases.push_back({"1-bit", encodeBmpPalette(w, h, 1, two.data(), palette, 2), true, w, h, mono, true});
    cases.push_back(
        {"8-bit core header", encodeBmpPalette(w, h, 8, indices.data(), palette, 256, true), true, w, h, four, true});

    const std::vector<unsigned char> pal4(palette, palette + 12);
    const unsigned char black[3] = {0, 0, 0};
    auto colour = [&](int index) { return std::vector<unsigned char>(palette + 3 * index, palette + 3 * index + 3); };
    auto picture = [&](const std::vector<std::vector<int>>& topDown) {  // -1: skipped, black
        std::vector<unsigned char> out;
        for (const auto& row : topDown) {
            for (int index : row) {
                const std::vector<unsigned char> c =
                    index < 0 ? std::vector<unsigned char>(black, black + 3) : colour(index);
                out.insert(out.end(), c.begin(), c.end());
            }
        }
        return out;
    };
    // Run-length 8-bit: a run, an absolute run (padded), end of line, a run,
    // a move right and up, a run, end of picture.
    const std::vector<unsigned char> rle8 = {2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 2, 3, 0, 2, 2, 1, 1, 2, 0, 1};
    cases.push_back({"8-bit run-length", rawBmp(w, h, 8, 1, pal4, rle8), true, w, h,
                     picture({{-1, -1, -1, -1, 2}, {3, 3, -1, -1, -1}, {1, 1, 1, 2, 3}}), true});
    // Run-length 4-bit: a run of alternating nibbles, end of line, an
    // absolute run of three, end of picture.
    const std::vector<unsigned char> rle4 = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1};
    cases.push_back({"4-bit run-length", rawBmp(w, 2, 4, 2, pal4, rle4), true, w, 2,
                     picture({{3, 1, 2, -1, -1}, {1, 2, 1, 2, 1}}), true});

    cases.push_back({"16-bit bit fields", rawBmp(3, 2, 16, 3, {}, bits16), false, 0, 0, {}, false});
    cases.push_back({"run-length 8 on 4 bits", rawBmp(w, 2, 4, 1, pal4, rle4), false, 0, 0, {}, false});
    cases.push_back({"top-down", rawBmp(3, -2, 16, 0, {}, bits16), false, 0, 0, {}, false});
    return cases;
}
