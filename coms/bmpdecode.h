// BMP files: the header checks, a platform-free converter, and the seam
// through which the Windows side puts the system's conversion in its place.
// Both converters take exactly the files parseBmpLayout accepts.
#pragma once

#include "coms/images.h"

// What the BMP headers say, checked against the file's size.
struct BmpLayout {
    int headerSize;  // 12 (core) or 40
    int width;
    int height;  // always positive; top-down files are refused
    int bitCount;
    int compression;  // 0 none, 1 run-length 8-bit, 2 run-length 4-bit
    int colourCount;  // palette entries, 0 for none
    int paletteOffset;
    int paletteEntrySize;  // 3 (core) or 4
    int bitsOffset;
    int imageSize;
};

// Fills the layout and returns true when the file is a BMP whose headers,
// palette and pixel bits lie inside its bytes: 1, 4, 8, 16 (5-5-5), 24 or
// 32 bits uncompressed, or run-length coded 8 or 4 bits.
bool parseBmpLayout(const unsigned char* bytes, int size, BmpLayout& layout);

// decodeBmp's form: 1 with the image and (for a palette file) the hint, 0
// with both untouched.
using BmpDecoder = int (*)(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint);

// The platform-free converter: pixels a run-length file skips are black, as
// are palette indices past the palette; 5-bit channels are widened by
// repeating their top bits.
int decodeBmpPortable(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint);

// The converter decodeBmp uses; null puts the portable one back.
void setBmpDecoder(BmpDecoder decoder);
