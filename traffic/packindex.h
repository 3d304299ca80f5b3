// The pack format of "texpk.dat", of a pack embedded in another file and of
// the sub-packs inside unit-type records: a 12-byte header (magic, total
// size, entry count), 24-byte entries (name, offset from the header, size)
// and the items. The scene's index also runs the lookup chain of the
// unit-pack loader: loose file, sub-packs of the loaded types, the pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "traffic/trafficfiles.h"

class UnitTypeLibrary;

constexpr size_t kPackIndexHeaderSize = 12;
constexpr size_t kPackIndexEntrySize = 24;
constexpr size_t kPackIndexNameSize = 16;
// Entry counts above this are cut to it.
constexpr uint32_t kPackIndexMaxEntries = 10000;
// What the scan for an embedded pack accepts and how far it looks.
constexpr uint32_t kPackScanEntryLimit = 1000;  // counts below this
constexpr uint32_t kPackScanLimit = 10000000;   // totals and block offsets below this
constexpr size_t kPackScanBlockSize = 65536;

// The header magic, 123456789. Computed when asked, so that the program's
// own file, which the scan reads, never holds it.
uint32_t packIndexMagic();

struct PackIndexEntry {
    char name[kPackIndexNameSize];  // always NUL-terminated
    uint32_t offset;                // from the first byte of the pack header
    uint32_t size;
};

enum PackIndexMode : int {
    kPackIndexMemory = 0,    // over a caller's image, or empty
    kPackIndexFile = 1,      // "texpk.dat", kept open
    kPackIndexEmbedded = 3,  // a pack found in a file, copied into memory
};

// Where PackIndex::open found a file.
enum PackOpenResult : int {
    kOpenNothing = 0,
    kOpenLooseFile = 1,
    kOpenPackFile = 2,
    kOpenPackImage = 3,
    kOpenSubPack = 5,
};

class PackIndex {
public:
    // An empty index: every pack lookup finds nothing.
    PackIndex();
    // Over a caller's image (not copied; it must outlive the index); empty
    // when the image does not start with the magic.
    PackIndex(const uint8_t* image, size_t size);
    // Scans the file at path for an embedded pack and copies it; without
    // one, opens "texpk.dat" in the data folder. A null or empty path gives
    // an empty index.
    PackIndex(const char* path, const std::string& dataFolder);
    virtual ~PackIndex();
    PackIndex(const PackIndex&) = delete;
    PackIndex& operator=(const PackIndex&) = delete;

    // The first entry named name (ignoring case), or -1 when none is or
    // that entry is empty.
    int find(const char* name) const;
    // The named item; returns its byte count, 0 with out empty when it is
    // not there or does not lie inside the pack.
    int read(ByteBuffer& out, const char* name);
    // Reads a plain base name through the chain: the loose file in folder,
    // the sub-packs of types (when given), the pack. Returns a PackOpenResult.
    int open(ByteBuffer& out, const std::string& folder, const char* name, const UnitTypeLibrary* types);

    // Searches an open file from its start for a pack; returns 1 and the
    // header's offset, else 0. A candidate counts only when its header,
    // directory and chained entries fit the limits, itself and the file.
    static int scanForPack(std::FILE* file, long& offset);
    // The entry table of a sub-pack at the reader's position: 0 with the
    // entries (cut to those that fit), total size and stored count; -1 when
    // the magic differs or the header does not fit what remains.
    static int readSubPackHeader(ByteReader in, std::vector<PackIndexEntry>& entries, uint32_t& totalSize,
                                 uint32_t& entryCount);

    int count() const { return int(entries_.size()); }
    int mode() const { return mode_; }
    const PackIndexEntry& entry(int index) const { return entries_[size_t(index)]; }

private:
    void readEntries(ByteReader in, uint32_t storedCount);

    int mode_ = kPackIndexMemory;
    std::FILE* file_ = nullptr;
    uint64_t fileSize_ = 0;
    const uint8_t* image_ = nullptr;
    size_t imageSize_ = 0;
    std::vector<uint8_t> ownedImage_;
    std::vector<PackIndexEntry> entries_;
};
