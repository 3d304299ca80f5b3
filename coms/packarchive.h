// The data archive "pack.dat" and the one file lookup every loader uses.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// Lookup results of PackArchive::find.
enum PackFindResult : int {
    kNotFound = 0,
    kFoundInArchive = 1,
    kFoundPlainFile = 2,
    kFoundByHook = 5,
};

constexpr int kPackSignatureSize = 24;
constexpr int kPackHeaderSize = 44;  // signature and the words after it
constexpr int kPackEntrySize = 96;
constexpr int kPackEntryNameSize = 72;
constexpr int kPackScanBlock = 1 << 20;
// The directory must lie inside the first 1 MiB after the signature.
constexpr int kPackMaxEntries = (kPackScanBlock - kPackHeaderSize) / kPackEntrySize;

extern const unsigned char kPackSignature[kPackSignatureSize];

struct PackEntry {
    char name[kPackEntryNameSize];
    int offset;  // from the start of the data area
    int size;
};

// The bytes of a file as a lookup hands them out: owned, followed by one NUL
// (so that text can be used as a string).
class FileBuffer {
public:
    // Room for size bytes and the NUL after them; false (and empty) when the
    // memory cannot be had or the size is negative.
    bool allocate(int size);
    // Keeps the first size bytes (at most those allocated) and puts the NUL after them.
    void shrinkTo(int size);
    void clear();

    bool empty() const { return !bytes_; }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    int size() const { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    int size_ = 0;
};

// Installed by the unit-type library. Succeeds when it leaves the buffer
// holding bytes.
using ArchiveFallbackHook = void (*)(const char* name, FileBuffer& file);

class PackArchive {
public:
    PackArchive() = default;
    virtual ~PackArchive();
    PackArchive(const PackArchive&) = delete;
    PackArchive& operator=(const PackArchive&) = delete;

    // Locates the archive inside the file and reads its directory; returns
    // the entry count, 0 when there is no (sound) archive in the file.
    int open(const char* path);

    // Reads a named file from offset on: the archive, then the plain file,
    // then "pack\<name>", then the fallback hook. Returns a PackFindResult;
    // with kNotFound the buffer is empty. A file whose bytes cannot be
    // allocated is not found.
    int find(const char* name, FileBuffer& file, int offset = 0);
    // The same into the caller's buffer: at most maxLength bytes, their count
    // in length. A negative maxLength is refused (kNotFound, nothing read).
    int find(const char* name, char* buffer, int maxLength, int& length, int offset = 0);

    int entryCount() const { return count_; }
    const PackEntry* entries() const { return entries_; }

private:
    // Where a found file's bytes lie.
    struct Span {
        std::FILE* file = nullptr;
        bool ownsFile = false;  // a plain file, closed after the read
        long at = 0;
        int length = 0;
    };
    // The archive entry or plain file of the name, from offset on, at most
    // maxLength bytes (no limit when negative). kNotFound before the hook.
    int locate(const char* name, int offset, int maxLength, Span& span);

    int count_ = 0;
    long dataStart_ = 0;
    std::FILE* file_ = nullptr;
    PackEntry* entries_ = nullptr;
    int reserved28_ = 0;
    int reserved36_[2] = {};
};

// Published globals: the program's archive, written by WinMain (null when
// there is none) and read by the image loading and the widget manager; the
// fallback, set by the traffic context and called by PackArchive::find.
extern ArchiveFallbackHook archiveFallbackHook;
extern PackArchive* packArchive;

// fopen for a data path written with backslashes (the system's separator).
std::FILE* openDataFile(const char* path, const char* mode);
