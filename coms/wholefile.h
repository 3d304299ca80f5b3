// Whole files: one bounded reader, and one replacement that never leaves a
// half-written file in place of the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum WholeFileResult : int {
    kFileRead = 0,
    kFileMissing = 1,     // it cannot be opened
    kFileTooLarge = 2,    // more than the cap; nothing is kept
    kFileUnreadable = 3,  // a read error, or no memory for the bytes
};

// Reads the whole file into out when it holds at most maxBytes. On any other
// result out is empty; the bytes are never sized by what the file claims.
WholeFileResult readWholeFile(const char* path, size_t maxBytes, std::vector<uint8_t>& out);

// The system's steps of a replacement.
class FileSteps {
public:
    // Creates (or truncates) path with the bytes and flushes them to the disk.
    virtual bool writeFlushed(const std::string& path, const void* data, size_t size) const = 0;
    // Puts from in place of to in one step; to may exist and is never deleted first.
    virtual bool moveOver(const std::string& from, const std::string& to) const = 0;
    virtual void remove(const std::string& path) const = 0;

protected:
    ~FileSteps() = default;
};

// C stdio and std::filesystem::rename: flushed to the system, not forced to
// the disk. For the tools and the native build; the saver uses the Windows
// steps (coms/wholefile_win32.h).
const FileSteps& standardFileSteps();

// Writes the bytes to path + ".new", flushes them and puts that file in
// place of path in one step. On failure path is as it was and no ".new" is
// left behind.
bool replaceWholeFile(const char* path, const void* data, size_t size, const FileSteps& steps);
