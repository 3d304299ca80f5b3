// The base of every saved record and its framing in the record files.
//
// A record on disk: int32 total length (these four bytes included), the tag
// with its NUL, then the payload. A payload starts with the record's saved
// image: 32-bit little-endian words in field order; word 0 and word 2 are
// reserved (written as 0), word 1 is the image size.
#pragma once

#include "coms/bytestream.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class StringList;

// Results of SettingsRecord::deserialize.
enum RecordResult : int {
    kRecordOk = 0,
    kRecordForeignTag = -1,      // another record's tag: left untouched
    kRecordLengthMismatch = -2,  // fields restored, stored total disagrees
    kRecordDamaged = -3,         // framing or payload unusable: left untouched
};

class SettingsRecord {
public:
    static constexpr char kBaseTag[] = "$saveconfigbase$";
    static constexpr int32_t kBaseImageSize = 12;
    static constexpr int kTagBufferSize = 260;

    SettingsRecord();
    virtual ~SettingsRecord();
    SettingsRecord(const SettingsRecord&) = delete;
    SettingsRecord& operator=(const SettingsRecord&) = delete;

    // Appends one framed record; length receives its total.
    virtual void serialize(ByteWriter& out, int32_t& length);
    // Reads one framed record at the reader's position. advance receives the
    // stored total (0 when not even that can be read). Unless the framing is
    // damaged the reader moves on by the stored total.
    virtual int deserialize(ByteReader& in, int32_t& advance);
    // Appends the payload; length receives its byte count.
    virtual void writePayload(ByteWriter& out, int32_t& length);
    // Restores fields from a reader that holds exactly the record's payload.
    // Returns 0 and the bytes used, or kRecordDamaged having changed nothing.
    virtual int restorePayload(ByteReader& in, int32_t& consumed);

    int32_t imageSize() const { return size_; }
    const std::string& recordTag() const { return tag_; }

protected:
    SettingsRecord(int32_t imageSize, const char* recordTag);
    // Whether a record whose stored total runs past the data is read up to
    // the data's end (a chain of records keeps the ones before the cut), not
    // refused as damaged.
    virtual bool readsCutRecord() const { return false; }

    int32_t size_;
    std::string tag_;  // "$save" + name + "$", at most 259 characters
};

// The write side of a payload made of the record's image (the head words
// reserved, image size, reserved, then the fields) and the blocks of its
// string lists.
class PayloadWriter {
public:
    // Writes the head.
    PayloadWriter(ByteWriter& out, int32_t imageSize);
    // Where the fields after the head go.
    ByteWriter& fields() { return out_; }
    // Appends the lists' blocks in order; returns the payload's byte count.
    int32_t finish(std::initializer_list<const StringList*> lists);

private:
    ByteWriter& out_;
    size_t start_;
};

// The restore side: the image and every block are checked before anything
// is read into the record, so a payload that does not fit changes nothing.
class PayloadReader {
public:
    // `in` holds exactly the payload; blockCount blocks follow the image.
    PayloadReader(ByteReader& in, int32_t imageSize, int blockCount);
    // Whether the image and the blocks lie in the payload.
    bool fits() const { return fits_; }
    // The image's fields after the head (imageSize - 12 bytes); read them
    // only when the payload fits.
    ByteReader& fields() { return fields_; }
    // Reads the blocks into the lists in order, moves `in` past them and
    // returns the bytes used.
    int32_t finish(std::initializer_list<StringList*> lists);

private:
    ByteReader& in_;
    ByteReader fields_;
    int32_t imageSize_;
    int32_t blockBytes_ = 0;
    bool fits_ = false;
};

// Case-insensitive comparison of ASCII names.
bool equalsIgnoringCase(const std::string& a, const std::string& b);
