/*
 * Looks up named items in a pack that lies in a caller's image, in a copy taken out of another
 * file, or in a file kept open. A constructor settles the source and fills the entry table; find,
 * read and open then work from that table. Item offsets count from the pack header and are checked
 * against the source's size when an item is read, not when the table is built. The static scan and
 * sub-pack reader need no index and share the same header and entry layout.
 */
#include "traffic/packindex.h"

#include <algorithm>
#include <cstring>

#include "coms/packarchive.h"
#include "traffic/unittypelibrary.h"
#include "coms/faultpoint.h"

namespace {

// The magic is kept masked: the scan must never find it in the program itself.
constexpr uint32_t kMagicMask = 0x5A3C96E1u;
// volatile forces a load at run time, so the unmasking cannot be folded into a plain constant
// stored in the program.
volatile uint32_t maskedMagic = 123456789u ^ kMagicMask;

// Little-endian, put together byte by byte, so p needs no alignment: the bytes 01 02 00 00 give
// 513.
uint32_t wordAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

PackIndexEntry entryAt(const uint8_t* p) {
    PackIndexEntry e;
    copyBoundedName(e.name, sizeof e.name, boundedName(p, kPackIndexNameSize));
    e.offset = wordAt(p + 16);
    e.size = wordAt(p + 20);
    return e;
}

// Widened to 64 bits before adding: offset 0xFFFFFFF0 with size 0x20 would wrap to 16 in 32 bits
// and pass.
bool itemInside(const PackIndexEntry& e, uint64_t size) { return uint64_t(e.offset) + e.size <= size; }

// Whether a pack starts at p, with avail bytes of the window behind it and
// the pack at fileOffset of a file of fileSize bytes.
bool acceptableCandidate(const uint8_t* p, size_t avail, uint64_t fileOffset, uint64_t fileSize, uint32_t magic) {
    if (avail < kPackIndexHeaderSize || wordAt(p) != magic) return false;
    const uint32_t total = wordAt(p + 4);
    const uint32_t n = wordAt(p + 8);
    if (n >= kPackScanEntryLimit || total >= kPackScanLimit) return false;
    const uint64_t directoryEnd = kPackIndexHeaderSize + uint64_t(n) * kPackIndexEntrySize;
    if (directoryEnd > avail || directoryEnd > total || fileOffset + total > fileSize) return false;
    uint64_t expected = directoryEnd;  // the first item may start no earlier
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p + kPackIndexHeaderSize + size_t(i) * kPackIndexEntrySize;
        const uint32_t offset = wordAt(e + 16);
        const uint32_t size = wordAt(e + 20);
        // Items must be chained without gaps; only the first may leave room after the directory.
        // With two entries the directory ends at 12 + 2 * 24 = 60; a first item at 64 of 100 bytes
        // forces the second to start at 164.
        if (i == 0 ? offset < expected : offset != expected) return false;
        expected = uint64_t(offset) + size;
    }
    // The last item must end exactly at the total. A pack without entries has no chain to check
    // and passes on its header alone.
    return n == 0 || expected == total;
}

}  // namespace

uint32_t packIndexMagic() { return maskedMagic ^ kMagicMask; }

PackIndex::PackIndex() = default;

PackIndex::PackIndex(const uint8_t* image, size_t size) {
    ByteReader in(image, size);
    const uint32_t magic = in.u32();
    // The stored total is not used here; the size given by the caller bounds every read.
    in.skip(4);
    const uint32_t stored = in.u32();
    if (!in.ok() || magic != packIndexMagic()) return;
    image_ = image;
    imageSize_ = size;
    readEntries(in, stored);
}

PackIndex::PackIndex(const char* path, const std::string& dataFolder) {
    if (!path || !*path) return;
    if (std::FILE* f = openDataFile(path, "rb")) {
        // The scan leaves the file position wherever its reading stopped, hence the seek back and
        // the second read of the header.
        long at = 0;
        uint8_t header[kPackIndexHeaderSize];
        if (scanForPack(f, at) && faultableSeek(f, at, SEEK_SET) == 0 &&
            faultableRead(header, sizeof header, f) == sizeof header && wordAt(header) == packIndexMagic()) {
            // The scan has checked the total against the file.
            ownedImage_.resize(wordAt(header + 4));
            // The header is kept in front of the items, so entry offsets index the buffer
            // directly.
            std::memcpy(ownedImage_.data(), header, sizeof header);
            const size_t rest = ownedImage_.size() - sizeof header;
            if (faultableRead(ownedImage_.data() + sizeof header, rest, f) == rest) {
                ByteReader in(ownedImage_.data(), ownedImage_.size());
                in.skip(8);
                readEntries(in, in.u32());
                // The copy says how many entries it holds.
                const uint32_t n = uint32_t(entries_.size());
                for (int k = 0; k < 4; ++k) ownedImage_[8 + size_t(k)] = uint8_t(n >> (8 * k));
                image_ = ownedImage_.data();
                imageSize_ = ownedImage_.size();
                mode_ = kPackIndexEmbedded;
            } else {
                // mode_ is still kPackIndexMemory here, so a short read falls through to
                // "texpk.dat" below.
                ownedImage_.clear();
            }
        }
        std::fclose(f);
    }
    if (mode_ == kPackIndexEmbedded) return;

    entries_.clear();
    std::FILE* f = openDataFile(joinDataPath(dataFolder, "texpk.dat").c_str(), "rb");
    if (!f) return;
    long size = -1;
    if (faultableSeek(f, 0, SEEK_END) == 0) size = faultableTell(f);
    uint8_t header[kPackIndexHeaderSize];
    // A size of -1 from a failed seek or tell is rejected here too.
    if (size < long(kPackIndexHeaderSize) || faultableSeek(f, 0, SEEK_SET) != 0 ||
        faultableRead(header, sizeof header, f) != sizeof header || wordAt(header) != packIndexMagic()) {
        std::fclose(f);
        return;
    }
    // Only as many entries as the file holds are read.
    const uint64_t fits = (uint64_t(size) - kPackIndexHeaderSize) / kPackIndexEntrySize;
    // A 100-byte file has room for (100 - 12) / 24 = 3 entries, so a stored count of 5 becomes 3.
    const uint32_t n = uint32_t(std::min<uint64_t>({wordAt(header + 8), kPackIndexMaxEntries, fits}));
    std::vector<uint8_t> table(size_t(n) * kPackIndexEntrySize);
    if (faultableRead(table.data(), table.size(), f) != table.size()) {
        std::fclose(f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) entries_.push_back(entryAt(table.data() + size_t(i) * kPackIndexEntrySize));
    // The handle is stored only once the table is complete; until then each early exit closes it,
    // afterwards the destructor does.
    file_ = f;
    fileSize_ = uint64_t(size);
    mode_ = kPackIndexFile;
}

PackIndex::~PackIndex() {
    if (file_) std::fclose(file_);
}

void PackIndex::readEntries(ByteReader in, uint32_t storedCount) {
    const uint32_t n =
        uint32_t(std::min<uint64_t>({storedCount, kPackIndexMaxEntries, in.remaining() / kPackIndexEntrySize}));
    entries_.clear();
    entries_.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        entries_.push_back(entryAt(in.current()));
        in.skip(kPackIndexEntrySize);
    }
}

int PackIndex::find(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < count(); ++i) {
        // The first match decides: if it is empty, later entries of the same name are not tried.
        if (sameName(entries_[size_t(i)].name, name)) return entries_[size_t(i)].size == 0 ? -1 : i;
    }
    return -1;
}

int PackIndex::read(ByteBuffer& out, const char* name) {
    out.clear();
    const int i = find(name);
    if (i < 0) return 0;
    const PackIndexEntry& e = entries_[size_t(i)];
    if (file_) {
        // The size is limited before the buffer is resized, so a bad entry cannot demand a huge
        // allocation.
        if (!itemInside(e, fileSize_) || e.size > kMaxTrafficFileSize ||
            faultableSeek(file_, long(e.offset), SEEK_SET) != 0)
            return 0;
        out.resize(e.size);
        // Trims the buffer to the bytes that arrived; a short read returns the smaller count.
        out.resize(faultableRead(out.data(), out.size(), file_));
        return int(out.size());
    }
    if (!image_ || !itemInside(e, imageSize_)) return 0;
    out.assign(image_ + e.offset, image_ + e.offset + e.size);
    return int(out.size());
}

int PackIndex::open(ByteBuffer& out, const std::string& folder, const char* name, const UnitTypeLibrary* types) {
    out.clear();
    if (!isPlainBaseName(name)) return kOpenNothing;
    // The order sets the precedence: a loose file hides an item of the same name in the sub-packs,
    // and those hide the pack's.
    if (readWholeFile(joinDataPath(folder, name), out)) return kOpenLooseFile;
    if (types && types->readFromSubPacks(out, name) == 0) return kOpenSubPack;
    if (find(name) < 0) return kOpenNothing;
    const bool fromFile = file_ != nullptr;
    if (read(out, name) == 0) return kOpenNothing;
    return fromFile ? kOpenPackFile : kOpenPackImage;
}

int PackIndex::scanForPack(std::FILE* file, long& offset) {
    if (!file || faultableSeek(file, 0, SEEK_END) != 0) return 0;
    const long end = faultableTell(file);
    if (end < 0 || faultableSeek(file, 0, SEEK_SET) != 0) return 0;
    const uint64_t fileSize = uint64_t(end);
    const uint32_t magic = packIndexMagic();
    const uint8_t firstByte = uint8_t(magic);

    // Two blocks: candidates start in the first, their directories may run
    // into the second. The first starts as zeros in front of the file.
    std::vector<uint8_t> window(2 * kPackScanBlockSize, 0);
    size_t firstValid = 0;
    // The first pass only loads a block; from the second on, the window holds two neighbouring
    // blocks and the first one is searched. An accepted directory takes at most 12 + 999 * 24 =
    // 23988 bytes, so one that starts in the first block always ends within the second.
    for (uint64_t block = 0; block < kPackScanLimit; block += kPackScanBlockSize) {
        uint8_t* second = window.data() + kPackScanBlockSize;
        const size_t got = faultableRead(second, kPackScanBlockSize, file);
        // Clears what an earlier, fuller read left behind the new bytes.
        std::memset(second + got, 0, kPackScanBlockSize - got);
        if (block > 0) {
            // Bytes of the second block count only when the first is full; otherwise they would
            // not follow on from it in the file.
            const size_t valid = firstValid + (firstValid == kPackScanBlockSize ? got : 0);
            const uint64_t start = block - kPackScanBlockSize;
            const uint8_t* p = window.data();
            const uint8_t* last = window.data() + firstValid;
            while (p < last) {
                // The magic is stored little-endian, so its low byte comes first and serves as a
                // quick filter before the full check.
                p = static_cast<const uint8_t*>(std::memchr(p, firstByte, size_t(last - p)));
                if (!p) break;
                const size_t at = size_t(p - window.data());
                if (acceptableCandidate(p, valid - at, start + at, fileSize, magic)) {
                    offset = long(start + at);
                    return 1;
                }
                ++p;
            }
        }
        if (block > 0 && firstValid < kPackScanBlockSize) break;  // the file has ended
        // The second block becomes the first, so a pack that straddles the boundary is seen whole
        // on the next pass.
        std::memcpy(window.data(), second, kPackScanBlockSize);
        firstValid = got;
    }
    return 0;
}

// The reader is passed by value: the caller's position does not move, and totalSize tells it how
// far to skip.
int PackIndex::readSubPackHeader(ByteReader in, std::vector<PackIndexEntry>& entries, uint32_t& totalSize,
                                 uint32_t& entryCount) {
    const uint32_t magic = in.u32();
    const uint32_t total = in.u32();
    const uint32_t stored = in.u32();
    if (!in.ok() || magic != packIndexMagic() || total < kPackIndexHeaderSize ||
        total > in.remaining() + kPackIndexHeaderSize)
        return -1;
    // Limits the table to this sub-pack's own bytes, so a count that is too large cannot turn the
    // data behind it into entries.
    ByteReader table(in.current(), total - kPackIndexHeaderSize);
    const uint32_t n =
        uint32_t(std::min<uint64_t>({stored, kPackIndexMaxEntries, table.remaining() / kPackIndexEntrySize}));
    entries.clear();
    for (uint32_t i = 0; i < n; ++i) entries.push_back(entryAt(table.current() + size_t(i) * kPackIndexEntrySize));
    totalSize = total;
    entryCount = n;
    return 0;
}
