/*
 * Writes and reads records framed by a total length and a tag. serialize and deserialize handle
 * the framing and call the virtual writePayload and restorePayload for the contents, so a derived
 * record can replace just those two. PayloadWriter and PayloadReader lay out the image and the
 * string list blocks behind it; both sides must agree on the image size and on the number and
 * order of the lists.
 */
#include "coms/configbase.h"

#include <cstring>

#include "coms/stringlist.h"

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

SettingsRecord::SettingsRecord() : SettingsRecord(kBaseImageSize, kBaseTag) {}

SettingsRecord::SettingsRecord(int32_t imageSize, const char* recordTag) : size_(imageSize), tag_(recordTag) {
    if (tag_.size() >= kTagBufferSize) tag_.resize(kTagBufferSize - 1);
}

SettingsRecord::~SettingsRecord() = default;

void SettingsRecord::serialize(ByteWriter& out, int32_t& length) {
    const size_t start = out.written();
    // A placeholder, patched once the size is known. A base record comes to 4 + 17 + 12 = 33
    // bytes.
    out.writeI32(0);
    out.writeBytes(tag_.c_str(), tag_.size() + 1);
    int32_t payload = 0;
    writePayload(out, payload);
    length = static_cast<int32_t>(out.written() - start);
    out.patchI32(start, length);
}

int SettingsRecord::deserialize(ByteReader& in, int32_t& advance) {
    advance = 0;
    // A separate reader, so a failed read neither moves the caller's reader nor marks it failed.
    ByteReader head(in.current(), in.remaining());
    int32_t total = 0;
    if (!head.readI32(total)) return kRecordDamaged;
    // Set before the checks, so the caller sees the stored total even when the record is refused.
    advance = total;
    // The whole record must lie in what remains (unless a cut one is read),
    // with room for a tag's NUL.
    if (total < 5) return kRecordDamaged;
    size_t size = static_cast<size_t>(total);
    if (size > in.remaining()) {
        if (!readsCutRecord()) return kRecordDamaged;
        size = in.remaining();
    }
    const char* stored = reinterpret_cast<const char*>(in.current()) + 4;
    // Keeps the search for the NUL inside this record, so a tag without one cannot run on into the
    // next.
    const size_t storedRoom = size - 4;
    const void* nul = std::memchr(stored, 0, storedRoom);
    if (!nul) return kRecordDamaged;
    const std::string storedTag(stored, static_cast<const char*>(nul) - stored);

    ByteReader record(in.current(), size);
    // Moves on before the tag is compared, so a foreign tag or an unusable payload still leaves
    // the reader behind this record.
    in.skip(size);
    // Only a tag of exactly our length can be ours: a longer one that merely
    // starts like ours would put the payload inside its own text.
    if (!equalsIgnoringCase(storedTag, tag_)) return kRecordForeignTag;

    // The stored tag is as long as ours and its NUL was found within size, so the subtraction
    // below cannot wrap.
    const size_t framing = 4 + tag_.size() + 1;
    ByteReader payload(record.current() + framing, size - framing);
    int32_t consumed = 0;
    if (restorePayload(payload, consumed) != 0) return kRecordDamaged;
    // For a cut record, size is what was left of the data, not the stored total.
    return size == framing + static_cast<size_t>(consumed) ? kRecordOk : kRecordLengthMismatch;
}

void SettingsRecord::writePayload(ByteWriter& out, int32_t& length) {
    PayloadWriter payload(out, size_);
    // No fields are known at this level, so the rest of a larger image is zeros; restorePayload
    // likewise passes over them.
    if (size_ > kBaseImageSize) payload.fields().writeZeros(static_cast<size_t>(size_ - kBaseImageSize));
    length = payload.finish({});
}

int SettingsRecord::restorePayload(ByteReader& in, int32_t& consumed) {
    // The image size is the class's own; the stored word 1 is not trusted.
    PayloadReader payload(in, size_, 0);
    if (!payload.fits()) return kRecordDamaged;
    consumed = payload.finish({});
    return 0;
}

PayloadWriter::PayloadWriter(ByteWriter& out, int32_t imageSize) : out_(out), start_(out.written()) {
    out_.writeU32(0);
    out_.writeI32(imageSize);
    out_.writeU32(0);
}

int32_t PayloadWriter::finish(std::initializer_list<const StringList*> lists) {
    for (const StringList* list : lists) {
        int32_t block = 0;
        list->writeBlock(out_, block);
    }
    return static_cast<int32_t>(out_.written() - start_);
}

PayloadReader::PayloadReader(ByteReader& in, int32_t imageSize, int blockCount)
    : in_(in), fields_(nullptr, 0), imageSize_(imageSize) {
    // Each early return leaves fits_ false and fields_ empty, so field reads fail.
    if (imageSize < SettingsRecord::kBaseImageSize || in.remaining() < static_cast<size_t>(imageSize)) return;
    ByteReader rest(in.current() + imageSize, in.remaining() - static_cast<size_t>(imageSize));
    for (int i = 0; i < blockCount; ++i) {
        int32_t block = 0;
        if (!StringList::blockFits(rest, block)) return;
        rest.skip(static_cast<size_t>(block));
        blockBytes_ += block;
    }
    fields_ = ByteReader(in.current() + SettingsRecord::kBaseImageSize,
                         static_cast<size_t>(imageSize - SettingsRecord::kBaseImageSize));
    fits_ = true;
}

// Pass as many lists as the constructor's blockCount: the bytes used come from the sizes measured
// there, not from what is read here.
int32_t PayloadReader::finish(std::initializer_list<StringList*> lists) {
    if (!fits_) return 0;
    // Counts from the payload's start, so in_ must not have moved since construction.
    ByteReader blocks(in_.current() + imageSize_, in_.remaining() - static_cast<size_t>(imageSize_));
    for (StringList* list : lists) {
        int32_t block = 0;
        list->readBlock(blocks, block);
    }
    const int32_t used = imageSize_ + blockBytes_;
    in_.skip(static_cast<size_t>(used));
    return used;
}
