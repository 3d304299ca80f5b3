#include "coms/images.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

#include "coms/bytestream.h"
#include "coms/packarchive.h"

namespace {

bool extensionIs(const char* ext, const char* want) {
    if (!ext) return false;
    for (; *ext && *want; ++ext, ++want) {
        if (std::tolower(static_cast<unsigned char>(*ext)) != *want) return false;
    }
    return *ext == 0 && *want == 0;
}

}  // namespace

int decodeTga(const unsigned char* bytes, int size, unsigned char** pixels, unsigned* width, unsigned* height) {
    ByteReader in(bytes, size < 0 ? 0 : size_t(size));
    uint8_t type = 0, bits = 0;
    uint16_t w = 0, h = 0;
    in.skip(2);
    in.readU8(type);
    in.skip(9);
    in.readU16(w);
    in.readU16(h);
    in.readU8(bits);
    in.skip(1);  // the 18-byte header ends here: no identification field, no colour map
    // The pixel count is bounded first: 4 x w x h overflows a 32-bit size_t.
    if (!in.ok() || type != 2 || bits != 32 || w == 0 || h == 0 || uint64_t(w) * h > kMaxImagePixels) return 0;
    const size_t count = size_t(4) * w * h;
    if (count > in.remaining()) return 0;
    unsigned char* out = new (std::nothrow) unsigned char[count];
    if (!out) return 0;
    std::memcpy(out, bytes + 18, count);
    *pixels = out;
    *width = w;
    *height = h;
    return 1;
}

int loadImage(const char* name, unsigned char** pixels, unsigned* width, unsigned* height, int* formatHint) {
    *pixels = nullptr;
    if (!name || std::strlen(name) > 255) return -1;
    char path[256 + 4];
    std::strcpy(path, name);
    char* ext = std::strrchr(path, '.');

    PackArchive empty;
    PackArchive* archive = packArchive ? packArchive : &empty;
    char* file = nullptr;
    int length = 0;

    if (extensionIs(ext, ".bmp")) {
        if (archive->find(path, &file, &length) != kNotFound) {
            const int ok = decodeBmp(reinterpret_cast<unsigned char*>(file), length, pixels, width, height, formatHint);
            delete[] file;
            file = nullptr;
            if (ok) return 0;
            *pixels = nullptr;
        }
    } else if (extensionIs(ext, ".tga")) {
        if (archive->find(path, &file, &length) != kNotFound) {
            const int ok = decodeTga(reinterpret_cast<unsigned char*>(file), length, pixels, width, height);
            delete[] file;
            file = nullptr;
            if (ok) {
                *formatHint = kImageHintTga;
                return 0;
            }
            *pixels = nullptr;
        }
    }

    // Every other name, and a BMP or TGA that could not be read, is tried as JPEG.
    if (ext) std::strcpy(ext, ".jpg");
    if (archive->find(path, &file, &length) == kNotFound) return -1;
    MemoryFileRecord record{reinterpret_cast<unsigned char*>(file), 0, unsigned(length), kMemoryFileTag};
    const int failed = decodeJpeg(&record, pixels, width, height);
    delete[] file;
    if (failed) {
        *pixels = nullptr;
        return -1;
    }
    return 0;
}
