/*
 * Converts a BMP through GDI. parseBmpLayout vets the file first, then its header and palette are
 * copied into a local structure and SetDIBits converts the pixels into a 24-bit section. The
 * section's rows are copied out flipped, with red and blue swapped, and image and hint are set
 * only after that. installSystemBmpDecoder makes decodeBmp take this path.
 */
#include "coms/bmpdecode_win32.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// Laid out like a BITMAPINFO with room for 256 colours, which is why its address can be passed to
// SetDIBits as one. parseBmpLayout never reports more than 256.
struct SourceInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

}  // namespace

int decodeBmpWithSystem(const unsigned char* bytes, int size, LoadedImage& image, int* formatHint) {
    BmpLayout l;
    if (!parseBmpLayout(bytes, size, l)) return 0;

    SourceInfo info = {};
    if (l.headerSize == 12) {
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = l.width;
        info.header.biHeight = l.height;
        info.header.biPlanes = 1;
        info.header.biBitCount = WORD(l.bitCount);
        info.header.biCompression = BI_RGB;
        // Core files store 3-byte entries, so each is spread into a 4-byte RGBQUAD.
        for (int i = 0; i < l.colourCount; ++i) {
            const unsigned char* p = bytes + l.paletteOffset + 3 * i;
            info.colours[i] = RGBQUAD{p[0], p[1], p[2], 0};
        }
    } else {
        std::memcpy(&info.header, bytes + 14, sizeof(BITMAPINFOHEADER));
        std::memcpy(info.colours, bytes + l.paletteOffset, size_t(l.colourCount) * 4);
    }
    // Only uncompressed files arrive here with 0, as parseBmpLayout refuses run-length ones
    // without a size.
    if (info.header.biSizeImage == 0) info.header.biSizeImage = DWORD(l.imageSize);
    if (info.header.biClrUsed == 0) info.header.biClrUsed = DWORD(l.colourCount);

    BITMAPINFO target = {};
    target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    target.bmiHeader.biWidth = l.width;
    target.bmiHeader.biHeight = l.height;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 24;
    target.bmiHeader.biCompression = BI_RGB;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    void* sectionBits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    int ok = 0;
    // The section is converted unselected: SetDIBits wants a bitmap that no
    // device context holds.
    if (section && sectionBits &&
        SetDIBits(dc, section, 0, UINT(l.height), bytes + l.bitsOffset, reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS) > 0) {
        // GDI may batch its work; the flush completes it before the section's memory is read
        // directly.
        GdiFlush();
        const size_t w = size_t(l.width);
        const size_t h = size_t(l.height);
        // Section rows are rounded up to 4 bytes: width 5 gives (15 + 3) & ~3 = 16.
        const size_t stride = (3 * w + 3) & ~size_t(3);
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[3 * w * h]);
        if (buffer) {
            unsigned char* out = buffer.get();
            const unsigned char* src = static_cast<const unsigned char*>(sectionBits);
            for (size_t row = 0; row < h; ++row) {
                const unsigned char* s = src + row * stride;  // bottom row first
                unsigned char* d = out + (h - 1 - row) * 3 * w;
                for (size_t x = 0; x < w; ++x) {
                    d[3 * x] = s[3 * x + 2];
                    d[3 * x + 1] = s[3 * x + 1];
                    d[3 * x + 2] = s[3 * x];
                }
            }
            if (l.colourCount != 0) *formatHint = kImageHintPalette;
            image.pixels = std::move(buffer);
            image.width = unsigned(w);
            image.height = unsigned(h);
            ok = 1;
        }
    }
    // Reached on success and on every failure after the device context was made.
    if (section) DeleteObject(section);
    DeleteDC(dc);
    return ok;
}

void installSystemBmpDecoder() { setBmpDecoder(decodeBmpWithSystem); }
