// Little-endian reading and writing of saved byte formats, field by field.
//
// ByteReader walks a borrowed span and knows how many bytes remain. A read
// that does not fit fails, leaves its output untouched, reads nothing and
// marks the reader failed; every later read fails as well, so a caller may
// read a run of fields and check ok() once at the end.
//
// ByteWriter appends either to a growing std::vector (never fails) or to a
// caller's fixed buffer (a write that does not fit fails, writes nothing and
// marks the writer failed). Words can be patched afterwards at an offset,
// e.g. a length known only once the payload is written.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ByteReader {
public:
    ByteReader(const void* data, size_t size) : begin_(static_cast<const uint8_t*>(data)), length_(data ? size : 0) {}

    size_t size() const { return length_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return length_ - pos_; }
    bool ok() const { return !failed_; }
    bool atEnd() const { return pos_ == length_; }
    // The next unread byte (valid for remaining() bytes).
    const uint8_t* current() const { return begin_ + pos_; }

    bool readU8(uint8_t& out) {
        if (!take(1)) return false;
        out = begin_[pos_ - 1];
        return true;
    }
    bool readU16(uint16_t& out) {
        if (!take(2)) return false;
        const uint8_t* p = begin_ + pos_ - 2;
        out = static_cast<uint16_t>(p[0] | p[1] << 8);
        return true;
    }
    bool readU32(uint32_t& out) {
        if (!take(4)) return false;
        const uint8_t* p = begin_ + pos_ - 4;
        out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool readI32(int32_t& out) {
        uint32_t u;
        if (!readU32(u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool readI16(int16_t& out) {
        uint16_t u;
        if (!readU16(u)) return false;
        out = static_cast<int16_t>(u);
        return true;
    }
    bool readF32(float& out) {
        uint32_t u;
        if (!readU32(u)) return false;
        out = std::bit_cast<float>(u);
        return true;
    }
    bool readBytes(void* out, size_t n) {
        if (!take(n)) return false;
        if (n) std::memcpy(out, begin_ + pos_ - n, n);
        return true;
    }
    bool skip(size_t n) { return take(n); }

    // Value forms for runs of fields checked once with ok(); 0 on failure.
    uint32_t u32() {
        uint32_t v = 0;
        readU32(v);
        return v;
    }
    int32_t i32() {
        int32_t v = 0;
        readI32(v);
        return v;
    }
    float f32() {
        float v = 0;
        readF32(v);
        return v;
    }

private:
    bool take(size_t n) {
        if (failed_ || n > length_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }

    const uint8_t* begin_;
    size_t length_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class ByteWriter {
public:
    // Appends to the vector, which grows as needed.
    explicit ByteWriter(std::vector<uint8_t>& sink) : grow_(&sink), start_(sink.size()) {}
    // Writes into a fixed buffer of capacity bytes.
    ByteWriter(void* buffer, size_t capacity)
        : fixed_(static_cast<uint8_t*>(buffer)), capacity_(buffer ? capacity : 0) {}

    bool ok() const { return !failed_; }
    // Bytes written through this writer.
    size_t written() const { return count_; }
    // Room left in a fixed buffer (SIZE_MAX - written for a vector).
    size_t remaining() const { return grow_ ? SIZE_MAX - count_ : capacity_ - count_; }

    bool writeU8(uint8_t v) { return put(&v, 1); }
    bool writeU16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return put(b, 2);
    }
    bool writeU32(uint32_t v) {
        uint8_t b[4];
        encode(b, v);
        return put(b, 4);
    }
    bool writeI32(int32_t v) { return writeU32(static_cast<uint32_t>(v)); }
    bool writeI16(int16_t v) { return writeU16(static_cast<uint16_t>(v)); }
    bool writeF32(float v) { return writeU32(std::bit_cast<uint32_t>(v)); }
    bool writeBytes(const void* data, size_t n) { return put(data, n); }
    bool writeZeros(size_t n) {
        if (!reserve(n)) return false;
        uint8_t* p = at(count_);
        std::memset(p, 0, n);
        count_ += n;
        return true;
    }
    // Overwrites the word at offset (relative to where this writer began).
    bool patchU32(size_t offset, uint32_t v) {
        if (offset > count_ || count_ - offset < 4) {
            failed_ = true;
            return false;
        }
        encode(at(offset), v);
        return true;
    }
    bool patchI32(size_t offset, int32_t v) { return patchU32(offset, static_cast<uint32_t>(v)); }

private:
    static void encode(uint8_t* b, uint32_t v) {
        b[0] = uint8_t(v);
        b[1] = uint8_t(v >> 8);
        b[2] = uint8_t(v >> 16);
        b[3] = uint8_t(v >> 24);
    }
    uint8_t* at(size_t offset) { return grow_ ? grow_->data() + start_ + offset : fixed_ + offset; }
    bool reserve(size_t n) {
        if (failed_) return false;
        if (grow_) {
            grow_->resize(start_ + count_ + n);
            return true;
        }
        if (n > capacity_ - count_) {
            failed_ = true;
            return false;
        }
        return true;
    }
    bool put(const void* data, size_t n) {
        if (!reserve(n)) return false;
        if (n) std::memcpy(at(count_), data, n);
        count_ += n;
        return true;
    }

    std::vector<uint8_t>* grow_ = nullptr;
    uint8_t* fixed_ = nullptr;
    size_t capacity_ = 0;
    size_t start_ = 0;
    size_t count_ = 0;
    bool failed_ = false;
};
