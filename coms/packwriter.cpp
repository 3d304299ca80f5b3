#include "coms/packwriter.h"

#include <cstdint>
#include <cstring>

#include "coms/packarchive.h"

namespace {

void putLe32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

}  // namespace

bool buildPackArchive(const std::vector<PackFile>& files, std::vector<unsigned char>& out) {
    if (files.size() > size_t(kPackMaxEntries)) return false;
    const size_t directoryEnd = size_t(kPackHeaderSize) + files.size() * kPackEntrySize;
    size_t dataSize = 0;
    for (const PackFile& f : files) {
        if (f.name.size() >= size_t(kPackEntryNameSize) || f.name.find('\0') != std::string::npos) return false;
        dataSize += f.bytes.size();
        if (dataSize > 0x7fffffffu - directoryEnd) return false;
    }
    out.assign(directoryEnd, 0);
    std::memcpy(out.data(), kPackSignature, kPackSignatureSize);
    putLe32(out, 32, uint32_t(files.size()));
    uint32_t offset = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t e = size_t(kPackHeaderSize) + i * kPackEntrySize;
        std::memcpy(&out[e], files[i].name.data(), files[i].name.size());
        putLe32(out, e + 72, offset);
        putLe32(out, e + 76, uint32_t(files[i].bytes.size()));
        offset += uint32_t(files[i].bytes.size());
    }
    for (const PackFile& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    return true;
}
