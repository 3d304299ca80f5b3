// Where the terrain map readers take their bytes from: a file of the data
// folder or a block of memory, so that tests and fuzzers run without files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class MapByteSource {
public:
    virtual ~MapByteSource() = default;
    // Fails for offsets outside [0, size()): there is nothing to read there.
    virtual bool seek(int64_t offset) = 0;
    // Reads up to n bytes at the current position; returns the count read.
    virtual size_t read(void* out, size_t n) = 0;
    virtual int64_t size() const = 0;
};

class FileByteSource final : public MapByteSource {
public:
    // A regular file of the data folder (backslash paths), opened for reading
    // only; null when there is none.
    static std::unique_ptr<FileByteSource> open(const char* path);
    ~FileByteSource() override;

    bool seek(int64_t offset) override;
    size_t read(void* out, size_t n) override;
    int64_t size() const override { return size_; }

private:
    FileByteSource(std::FILE* file, int64_t size) : file_(file), size_(size) {}
    std::FILE* file_;
    int64_t size_;
};

class MemoryByteSource final : public MapByteSource {
public:
    // Borrows the bytes; they must outlive the source.
    MemoryByteSource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit MemoryByteSource(const std::vector<uint8_t>& bytes) : MemoryByteSource(bytes.data(), bytes.size()) {}

    bool seek(int64_t offset) override;
    size_t read(void* out, size_t n) override;
    int64_t size() const override { return int64_t(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};
