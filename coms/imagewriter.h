// Writes the image formats the loaders read (for the image tool and fixtures).
#pragma once

#include <vector>

// 18-byte header, type 2, 32 bits; `bgra` is stored as given, rows in the
// order given (bottomUp only sets the descriptor bit that says so).
std::vector<unsigned char> encodeTga(int width, int height, const unsigned char* bgra, bool bottomUp = true);

// 24-bit BMP from top-down red-green-blue pixels.
std::vector<unsigned char> encodeBmp24(int width, int height, const unsigned char* rgb);

// Palette BMP (bits 1, 4 or 8) from top-down palette indices; the palette is
// red-green-blue triples. coreHeader writes the 12-byte header form.
std::vector<unsigned char> encodeBmpPalette(int width, int height, int bits, const unsigned char* indices,
                                            const unsigned char* paletteRgb, int paletteCount, bool coreHeader = false);

// JPEG of 1 (grey), 3 (red-green-blue) or 4 (CMYK) components, top-down.
// Returns an empty vector when libjpeg refuses.
std::vector<unsigned char> encodeJpeg(int width, int height, int components, const unsigned char* pixels,
                                      int quality = 90, bool progressive = false);
