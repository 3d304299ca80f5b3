/*
 * Checks every file against the format's limits first and only then writes header, directory and
 * data, so a refusal leaves out as it was.
 */
#include "coms/packwriter.h"

#include <cstdint>
#include <cstring>

#include "coms/bytestream.h"
#include "coms/packarchive.h"

bool buildPackArchive(const std::vector<PackFile>& files, std::vector<unsigned char>& out) {
    if (files.size() > size_t(kPackMaxEntries)) return false;
    const size_t directoryEnd = size_t(kPackHeaderSize) + files.size() * kPackEntrySize;
    size_t dataSize = 0;
    for (const PackFile& f : files) {
        // The name must leave room for at least one zero of padding, which marks its end.
        if (f.name.size() >= size_t(kPackEntryNameSize) || f.name.find('\0') != std::string::npos) return false;
        dataSize += f.bytes.size();
        if (dataSize > 0x7fffffffu - directoryEnd) return false;
    }
    out.clear();
    ByteWriter w(out);
    w.writeBytes(kPackSignature, kPackSignatureSize);
    w.writeZeros(8);  // reserved words
    w.writeI32(int32_t(files.size()));
    w.writeZeros(8);
    // Offsets count from the start of the data area: files of 10 and 5 bytes get 0 and 10.
    uint32_t offset = 0;
    for (const PackFile& f : files) {
        w.writeBytes(f.name.data(), f.name.size());
        w.writeZeros(size_t(kPackEntryNameSize) - f.name.size());
        w.writeU32(offset);
        w.writeU32(uint32_t(f.bytes.size()));
        w.writeZeros(16);
        offset += uint32_t(f.bytes.size());
    }
    for (const PackFile& f : files) w.writeBytes(f.bytes.data(), f.bytes.size());
    return w.ok();
}
