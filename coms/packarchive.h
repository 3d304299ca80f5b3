// The data archive "pack.dat" and the one file lookup every loader uses.
#pragma once

#include <cstdio>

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

// Installed by the unit-type library: (buffer slot, name, length slot).
// Succeeds when it stored a non-null buffer in the slot.
using ArchiveFallbackHook = void (*)(char** buffer, const char* name, int* length);
extern ArchiveFallbackHook archiveFallbackHook;

class PackArchive {
public:
    PackArchive() = default;
    virtual ~PackArchive();
    PackArchive(const PackArchive&) = delete;
    PackArchive& operator=(const PackArchive&) = delete;

    // Locates the archive inside the file and reads its directory; returns
    // the entry count, 0 when there is no (sound) archive in the file.
    int open(const char* path);

    // Reads a named file: the archive, then the plain file, then "pack\<name>",
    // then the fallback hook. With maxLength 0 *buffer becomes a new[] buffer
    // with a NUL after the bytes, owned by the caller; otherwise the bytes go
    // into the caller's *buffer. Returns a PackFindResult.
    int find(const char* name, char** buffer, int* length, int offset = 0, int maxLength = 0);

    int entryCount() const { return count_; }
    const PackEntry* entries() const { return entries_; }

private:
    int count_ = 0;
    long dataStart_ = 0;
    std::FILE* file_ = nullptr;
    PackEntry* entries_ = nullptr;
    int reserved28_ = 0;
    int reserved36_[2] = {};
};

// The program's archive, published by WinMain; null when there is none.
extern PackArchive* packArchive;

// fopen for a data path written with backslashes (the system's separator).
std::FILE* openDataFile(const char* path, const char* mode);
