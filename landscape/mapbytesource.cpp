/*
 * Gives the map readers seekable bytes from a file or from borrowed memory. A source keeps its
 * position between calls: seek sets where the next read starts, and a read moves on by the count
 * it returns.
 */
#include "landscape/mapbytesource.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "coms/packarchive.h"
#include "coms/faultpoint.h"

std::unique_ptr<FileByteSource> FileByteSource::open(const char* path) {
    if (!path || !*path) return nullptr;
    // A folder of that name is no map (some systems open folders for reading).
    std::string native(path);
#ifndef _WIN32
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
#endif
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(native), error)) return nullptr;
    std::FILE* f = openDataFile(path, "rb");
    if (!f) return nullptr;
    // Stays -1 when the seek to the end or the tell fails, so the check below covers both.
    long size = -1;
    if (faultableSeek(f, 0, SEEK_END) == 0) size = faultableTell(f);
    if (size < 0 || faultableSeek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return std::unique_ptr<FileByteSource>(new FileByteSource(f, size));
}

FileByteSource::~FileByteSource() { std::fclose(file_); }

bool FileByteSource::seek(int64_t offset) {
    if (offset < 0 || offset >= size_) return false;
    // The cast to long loses nothing: size_ came from a long and offset is below it.
    return faultableSeek(file_, long(offset), SEEK_SET) == 0;
}

size_t FileByteSource::read(void* out, size_t n) { return n ? faultableRead(out, n, file_) : 0; }

bool MemoryByteSource::seek(int64_t offset) {
    if (offset < 0 || uint64_t(offset) >= size_) return false;
    position_ = size_t(offset);
    return true;
}

size_t MemoryByteSource::read(void* out, size_t n) {
    // position_ never passes size_, so the subtraction cannot wrap. With 10 bytes, position 8 and
    // n = 5, count is 2.
    const size_t count = n < size_ - position_ ? n : size_ - position_;
    if (count) std::memcpy(out, data_ + position_, count);
    position_ += count;
    return count;
}
