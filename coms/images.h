// Image files (BMP, TGA, JPEG) into pixel buffers for textures and maps.
#pragma once

#include <cstdint>
#include <memory>

// Format hints set by loadImage; the caller starts with 0.
constexpr int kImageHintPalette = 8;  // a palette BMP (pixels still 3 bytes each)
constexpr int kImageHintTga = 32;     // 4 bytes per pixel as stored in the TGA

// Larger images are refused: their buffers would not fit a 32-bit process.
constexpr unsigned kMaxImagePixels = 1u << 26;

// Whether an image of width x height pixels is within the bound; the count
// is taken in 64 bits, so no product of two 32-bit sizes wraps.
constexpr bool imagePixelsFit(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

// The pixels of a loaded image, owned.
struct LoadedImage {
    std::unique_ptr<unsigned char[]> pixels;
    unsigned width = 0;
    unsigned height = 0;
};

// Reads a named image through PackArchive::find. BMP and JPEG give three
// bytes per pixel (red, green, blue), rows top-down; TGA gives its own bytes
// and row order. Returns 0 with the image, or -1 with it empty.
int loadImage(const char* name, LoadedImage& image, int* formatHint);

// BMP file bytes (starting with "BM") to top-down red-green-blue pixels,
// through the converter coms/bmpdecode.h has installed. Returns 1 on
// success, 0 on failure (the image untouched).
int decodeBmp(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint);

// An uncompressed 32-bit TGA (type 2): its pixel bytes unchanged. Returns 1
// on success, 0 when the file is not such a TGA or is shorter than it says.
int decodeTga(const unsigned char* bytes, int size, LoadedImage& image);

constexpr unsigned kMemoryFileTag = 0x12345678;

// A JPEG file held in memory, handed to the JPEG data source.
struct MemoryFileRecord {
    const unsigned char* data;
    unsigned position;
    unsigned size;
    unsigned tag;  // kMemoryFileTag
};

// Returns 0 on success, 1 when libjpeg reported an error or the image is not
// of one or three components (the image untouched).
int decodeJpeg(MemoryFileRecord* record, LoadedImage& image);
