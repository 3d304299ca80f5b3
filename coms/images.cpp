/*
 * Turns a named BMP, TGA or JPEG file into an owned pixel buffer. The extension picks the decoder,
 * the bytes come from the archive lookup, and a BMP or TGA that fails leads to a second lookup
 * under the .jpg name. The caller's image is emptied first, so a failed load leaves no earlier
 * pixels behind.
 */
#include "coms/images.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

#include "coms/bytestream.h"
#include "coms/packarchive.h"
#include "coms/faultpoint.h"

namespace {

// Only ext is lowered, so want must be given in lower case. Both must end together: ".bmpx" does
// not match ".bmp".
bool extensionIs(const char* ext, const char* want) {
    if (!ext) return false;
    for (; *ext && *want; ++ext, ++want) {
        if (std::tolower(static_cast<unsigned char>(*ext)) != *want) return false;
    }
    return *ext == 0 && *want == 0;
}

}  // namespace

int decodeTga(const unsigned char* bytes, int size, LoadedImage& image) {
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
    if (!in.ok() || type != 2 || bits != 32 || !imagePixelsFit(w, h)) return 0;
    const size_t count = size_t(4) * w * h;
    // A file may hold more than its pixels but not less: 2 x 2 pixels need 16 bytes after the
    // header.
    if (count > in.remaining()) return 0;
    std::unique_ptr<unsigned char[]> out(faultAt(FaultKind::kAllocation) ? nullptr
                                                                         : new (std::nothrow) unsigned char[count]);
    if (!out) return 0;
    std::memcpy(out.get(), bytes + 18, count);
    image.pixels = std::move(out);
    image.width = w;
    image.height = h;
    return 1;
}

int loadImage(const char* name, LoadedImage& image, int* formatHint) {
    image = LoadedImage{};
    if (!name || std::strlen(name) > 255) return -1;
    // The spare bytes let ".jpg" replace a shorter extension: a 255-character name ending in a dot
    // grows to 258 characters and a NUL.
    char path[256 + 4];
    std::strcpy(path, name);
    char* ext = std::strrchr(path, '.');

    PackArchive empty;
    PackArchive* archive = packArchive ? packArchive : &empty;
    FileBuffer file;
    // Called anew after each find, since a lookup replaces the buffer and an earlier pointer would
    // dangle.
    const auto bytes = [&file] { return reinterpret_cast<const unsigned char*>(file.data()); };

    if (extensionIs(ext, ".bmp")) {
        if (archive->find(path, file) != kNotFound && decodeBmp(bytes(), file.size(), image, formatHint)) return 0;
    } else if (extensionIs(ext, ".tga")) {
        if (archive->find(path, file) != kNotFound && decodeTga(bytes(), file.size(), image)) {
            *formatHint = kImageHintTga;
            return 0;
        }
    }

    // Every other name, and a BMP or TGA that could not be read, is tried as JPEG.
    if (ext) std::strcpy(ext, ".jpg");
    if (archive->find(path, file) == kNotFound) return -1;
    MemoryFileRecord record{bytes(), 0, unsigned(file.size()), kMemoryFileTag};
    if (decodeJpeg(&record, image) != 0) {
        image = LoadedImage{};
        return -1;
    }
    return 0;
}
