#include "coms/configbase.h"

#include <cstring>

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

void SettingsRecord::writeImageHead(ByteWriter& out) const {
    out.writeU32(0);
    out.writeI32(size_);
    out.writeU32(0);
}

int SettingsRecord::serialize(ByteWriter& out, int32_t& length) {
    const size_t start = out.written();
    out.writeI32(0);
    out.writeBytes(tag_.c_str(), tag_.size() + 1);
    int32_t payload = 0;
    writePayload(out, payload);
    length = static_cast<int32_t>(out.written() - start);
    out.patchI32(start, length);
    return 0;
}

int SettingsRecord::deserialize(ByteReader& in, int32_t& advance) {
    advance = 0;
    ByteReader head(in.current(), in.remaining());
    int32_t total = 0;
    if (!head.readI32(total)) return kRecordDamaged;
    advance = total;
    // The whole record must lie in what remains, with room for a tag's NUL.
    if (total < 5 || static_cast<size_t>(total) > in.remaining()) return kRecordDamaged;
    const char* stored = reinterpret_cast<const char*>(in.current()) + 4;
    const size_t storedRoom = static_cast<size_t>(total) - 4;
    const void* nul = std::memchr(stored, 0, storedRoom);
    if (!nul) return kRecordDamaged;
    const std::string storedTag(stored, static_cast<const char*>(nul) - stored);

    ByteReader record(in.current(), static_cast<size_t>(total));
    in.skip(static_cast<size_t>(total));
    // Only a tag of exactly our length can be ours: a longer one that merely
    // starts like ours would put the payload inside its own text.
    if (!equalsIgnoringCase(storedTag, tag_)) return kRecordForeignTag;

    const size_t framing = 4 + tag_.size() + 1;
    ByteReader payload(record.current() + framing, static_cast<size_t>(total) - framing);
    int32_t consumed = 0;
    if (restorePayload(payload, consumed) != 0) return kRecordDamaged;
    return static_cast<size_t>(total) == framing + static_cast<size_t>(consumed) ? kRecordOk : kRecordLengthMismatch;
}

int SettingsRecord::writePayload(ByteWriter& out, int32_t& length) {
    const size_t start = out.written();
    writeImageHead(out);
    if (size_ > kBaseImageSize) out.writeZeros(static_cast<size_t>(size_ - kBaseImageSize));
    length = static_cast<int32_t>(out.written() - start);
    return 0;
}

int SettingsRecord::restorePayload(ByteReader& in, int32_t& consumed) {
    // The image size is the class's own; the stored word 1 is not trusted.
    if (size_ < 0 || !in.skip(static_cast<size_t>(size_))) return kRecordDamaged;
    consumed = size_;
    return 0;
}
