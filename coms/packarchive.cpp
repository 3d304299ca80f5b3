/*
 * Finds a named file's bytes: first in the opened archive, then on disk, last through the fallback
 * hook. open scans for the signature, checks the directory, and only then replaces the archive's
 * state. Both find overloads go through locate, which yields a Span of file, position and length
 * for readSpan to read. A plain file is closed afterwards, while the archive's stream stays open
 * and is shared by later lookups, so readSpan seeks before it reads.
 */
#include "coms/packarchive.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "coms/faultpoint.h"

const unsigned char kPackSignature[kPackSignatureSize] = {
    0xdc, 0x8a, 0x67, 0x15, 0x55, 0x78, 0x56, 0x22, 0xaa, 0x6d, 0x35, 0xf3,
    0x59, 0x34, 0xa2, 0xee, 0x0c, 0x3b, 0x45, 0x41, 0x1a, 0xa8, 0x6c, 0x16,
};

ArchiveFallbackHook archiveFallbackHook = nullptr;
PackArchive* packArchive = nullptr;

namespace {

// The size of the file, which is left at its start; -1 when either is not
// known (the signature scan reads on from wherever the file stands).
long fileSize(std::FILE* f) {
    if (faultableSeek(f, 0, SEEK_END) != 0) return -1;
    const long size = faultableTell(f);
    if (size < 0 || faultableSeek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

long findSignature(const unsigned char* data, size_t size) {
    if (size < size_t(kPackSignatureSize)) return -1;
    const unsigned char* p = data;
    const unsigned char* last = data + size - kPackSignatureSize;
    while (p <= last) {
        // Only starts with room for a full signature are searched, so memcmp stays inside the
        // data: 30 bytes allow starts 0 to 6.
        p = static_cast<const unsigned char*>(std::memchr(p, kPackSignature[0], size_t(last - p) + 1));
        if (!p) return -1;
        if (std::memcmp(p, kPackSignature, kPackSignatureSize) == 0) return long(p - data);
        ++p;
    }
    return -1;
}

// File offset of the first signature, or -1. Every byte is searched,
// the short last window included.
long scanForSignature(std::FILE* f) {
    std::vector<unsigned char> window(size_t(kPackScanBlock) + kPackSignatureSize);
    size_t kept = 0;
    long windowStart = 0;
    for (;;) {
        const size_t want = window.size() - kept;
        const size_t got = faultableRead(window.data() + kept, want, f);
        const size_t have = kept + got;
        const long at = findSignature(window.data(), have);
        if (at >= 0) return windowStart + at;
        if (got < want || have < size_t(kPackSignatureSize)) return -1;
        // The tail is carried over so that a signature cut by the window's edge is whole in the
        // next one. A full window holds 1048600 bytes, so windowStart moves on by 1048576.
        std::memmove(window.data(), window.data() + have - kPackSignatureSize, kPackSignatureSize);
        windowStart += long(have - kPackSignatureSize);
        kept = kPackSignatureSize;
    }
}

bool sameNameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Reads the span into dest; returns the count read.
int readSpan(std::FILE* f, long at, int length, char* dest) {
    if (length <= 0 || faultableSeek(f, at, SEEK_SET) != 0) return 0;
    return int(faultableRead(dest, size_t(length), f));
}

}  // namespace

std::FILE* openDataFile(const char* path, const char* mode) {
#ifdef _WIN32
    return faultableOpen(path, mode);
#else
    std::string p(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return faultableOpen(p.c_str(), mode);
#endif
}

PackArchive::~PackArchive() {
    if (file_) std::fclose(file_);
    delete[] entries_;
}

// Works on locals until everything has been checked, so a failed open leaves an archive opened
// before as it was. A sound archive without entries is installed too, though the result is 0.
int PackArchive::open(const char* path) {
    std::FILE* f = openDataFile(path, "rb");
    if (!f) return 0;
    const long total = fileSize(f);
    const long start = total >= 0 ? scanForSignature(f) : -1;
    if (start < 0) {
        std::fclose(f);
        return 0;
    }

    // The header and the directory come from one read of at most 1 MiB.
    const long available = total - start;
    std::vector<unsigned char> block(size_t(available < kPackScanBlock ? available : kPackScanBlock));
    size_t got = 0;
    if (faultableSeek(f, start, SEEK_SET) == 0) got = faultableRead(block.data(), block.size(), f);

    // Every count, offset, size and name is checked against the file: a
    // damaged archive is no archive.
    ByteReader in(block.data(), got == block.size() ? got : 0);
    // Passes the 24-byte signature and one word; the four words read next end the 44-byte header.
    in.skip(28);
    const int32_t reserved28 = in.i32();
    const int32_t count = in.i32();
    const int32_t reserved36 = in.i32();
    const int32_t reserved40 = in.i32();
    bool sound = in.ok() && count >= 0 && count <= kPackMaxEntries && size_t(count) * kPackEntrySize <= in.remaining();
    // With 2 entries the data area begins 44 + 192 = 236 bytes after the start of the signature.
    const long dataStart = start + kPackHeaderSize + long(count) * kPackEntrySize;
    const int64_t dataSize = total - dataStart;
    // An unsound count must not reach the allocation, so one entry is made instead.
    std::unique_ptr<PackEntry[]> entries(new PackEntry[sound && count > 0 ? count : 1]);
    for (int i = 0; sound && i < count; ++i) {
        PackEntry& entry = entries[i];
        in.readBytes(entry.name, kPackEntryNameSize);
        entry.offset = in.i32();
        entry.size = in.i32();
        in.skip(16);
        // The name needs its NUL because sameNameIgnoringCase reads up to it. The sum is taken in
        // 64 bits, as two large 32-bit values would overflow. locate relies on these checks and
        // does not repeat them.
        sound = in.ok() && std::memchr(entry.name, 0, kPackEntryNameSize) != nullptr && entry.offset >= 0 &&
                entry.size >= 0 && int64_t(entry.offset) + entry.size <= dataSize;
    }
    if (!sound) {
        std::fclose(f);
        return 0;
    }

    if (file_) std::fclose(file_);
    delete[] entries_;
    file_ = f;
    entries_ = entries.release();
    count_ = count;
    dataStart_ = dataStart;
    reserved28_ = reserved28;
    reserved36_[0] = reserved36;
    reserved36_[1] = reserved40;
    return count_;
}

int PackArchive::locate(const char* name, int offset, int maxLength, Span& span) {
    if (!name) return kNotFound;
    if (offset < 0) offset = 0;
    if (file_) {
        // Entries are compared with the part after the last backslash, so "maps\a.bmp" finds the
        // entry "a.bmp"; of equal names the first wins. The disk lookup below keeps the whole
        // path.
        const char* slash = std::strrchr(name, '\\');
        const char* base = slash ? slash + 1 : name;
        for (int i = 0; i < count_; ++i) {
            const PackEntry& entry = entries_[i];
            if (!sameNameIgnoringCase(base, entry.name)) continue;
            // An offset past the end gives length 0 and still counts as found. For size 100,
            // offset 30 and maxLength 50 the span is 50 bytes from 30.
            const int from = offset < entry.size ? offset : entry.size;
            int len = entry.size - from;
            if (maxLength >= 0 && maxLength < len) len = maxLength;
            span = {file_, false, dataStart_ + entry.offset + from, len};
            return kFoundInArchive;
        }
    }

    std::FILE* f = openDataFile(name, "rb");
    if (!f) {
        char path[256];
        const int n = std::snprintf(path, sizeof path, "pack\\%s", name);
        if (n > 0 && size_t(n) < sizeof path) f = openDataFile(path, "rb");
    }
    if (!f) return kNotFound;
    const long size = fileSize(f);
    // An unknown size of -1 gives length 0, so the file is found but empty.
    long len = size > offset ? size - offset : 0;
    if (maxLength >= 0 && maxLength < len) len = maxLength;
    if (len > 0x7fffffffL - 1) len = 0x7fffffffL - 1;
    span = {f, true, offset, int(len)};
    return kFoundPlainFile;
}

int PackArchive::find(const char* name, FileBuffer& file, int offset) {
    file.clear();
    Span span;
    int result = locate(name, offset, -1, span);
    if (result == kNotFound) {
        if (!archiveFallbackHook || !name) return kNotFound;
        // The hook returns nothing; a buffer that holds memory is the sign of success, even with
        // size 0.
        archiveFallbackHook(name, file);
        return file.empty() ? kNotFound : kFoundByHook;
    }
    // A size the machine cannot hold is refused, not thrown.
    if (file.allocate(span.length)) {
        // A read that comes up short cuts the size to what arrived.
        file.shrinkTo(readSpan(span.file, span.at, span.length, file.data()));
    } else {
        result = kNotFound;
    }
    if (span.ownsFile) std::fclose(span.file);
    return result;
}

int PackArchive::find(const char* name, char* buffer, int maxLength, int& length, int offset) {
    if (maxLength < 0 || (!buffer && maxLength > 0)) return kNotFound;
    Span span;
    const int result = locate(name, offset, maxLength, span);
    if (result == kNotFound) {
        if (!archiveFallbackHook || !name) return kNotFound;
        FileBuffer file;
        archiveFallbackHook(name, file);
        if (file.empty()) return kNotFound;
        length = file.size() < maxLength ? file.size() : maxLength;
        if (length > 0) std::memcpy(buffer, file.data(), size_t(length));
        return kFoundByHook;
    }
    // Unlike the other overload, this one puts no NUL after the bytes.
    length = readSpan(span.file, span.at, span.length, buffer);
    if (span.ownsFile) std::fclose(span.file);
    return result;
}

bool FileBuffer::allocate(int size) {
    clear();
    if (size < 0 || faultAt(FaultKind::kAllocation)) return false;
    // Adding in size_t keeps the largest int from overflowing. Size 0 still allocates the NUL, so
    // empty() is false for a found file without bytes.
    bytes_.reset(new (std::nothrow) char[size_t(size) + 1]);
    if (!bytes_) return false;
    size_ = size;
    bytes_[size_t(size)] = 0;
    return true;
}

void FileBuffer::shrinkTo(int size) {
    // A size out of range changes nothing. The memory is kept as it is; only the size and the NUL
    // move.
    if (!bytes_ || size < 0 || size > size_) return;
    size_ = size;
    bytes_[size_t(size)] = 0;
}

void FileBuffer::clear() {
    bytes_.reset();
    size_ = 0;
}
