/*
 * Checks the framing of a saved settings record: a 4-byte total that counts itself, a
 * NUL-terminated tag, then the payload. Two small records supply payloads, one a bare word and the
 * other a word with two string lists. Most tests serialize a good record, alter or shorten its
 * bytes and read them into a fresh target. The target's untouched default of 7 then shows whether
 * anything was restored, and the reader's position shows how far it moved.
 */
#include "coms/configbase.h"

#include "coms/stringlist.h"

#include <gtest/gtest.h>

namespace {

// A record with one word of its own, to see what the framing does.
class WordRecord : public SettingsRecord {
public:
    // The 16 bytes are the payload's fixed image: 12 bytes of framing and the 4-byte word.
    WordRecord() : SettingsRecord(16, "$savetestword$") {}
    int32_t word = 7;
    void writePayload(ByteWriter& out, int32_t& length) override {
        PayloadWriter payload(out, 16);
        payload.fields().writeI32(word);
        length = payload.finish({});
    }
    int restorePayload(ByteReader& in, int32_t& consumed) override {
        // Checked before anything is read, so a short payload leaves word as it was.
        if (in.remaining() < 16) return kRecordDamaged;
        // Steps over the image's leading 12 bytes, which this record doesn't check, to reach the
        // word.
        in.skip(12);
        word = in.i32();
        consumed = 16;
        return 0;
    }
};

// Serializes a record and checks on the way that the reported length covers the whole frame, not
// just the payload.
std::vector<uint8_t> framed(WordRecord& r) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    int32_t length = 0;
    r.serialize(w, length);
    EXPECT_EQ(length, int32_t(bytes.size()));
    return bytes;
}

}  // namespace

TEST(SettingsRecord, FramesTagAndPayload) {
    WordRecord r;
    r.word = 0x01020304;
    const std::vector<uint8_t> bytes = framed(r);
    // Total, then 14 tag characters with their NUL, then the image: 35 bytes.
    ASSERT_EQ(bytes.size(), 4u + 15u + 16u);
    EXPECT_EQ(bytes[0], 35);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4), "$savetestword$");
    // The image starts at 4 + 15 = 19; its second word repeats its own size, 16.
    ByteReader image(bytes.data() + 19, 16);
    EXPECT_EQ(image.u32(), 0u);
    EXPECT_EQ(image.i32(), 16);
    EXPECT_EQ(image.u32(), 0u);
    EXPECT_EQ(image.i32(), 0x01020304);

    SettingsRecord base;
    std::vector<uint8_t> b;
    ByteWriter w(b);
    int32_t length = 0;
    base.serialize(w, length);
    // The base record has no fields, so its image is just the 12 leading bytes.
    EXPECT_EQ(length, 4 + 17 + 12);
}

TEST(SettingsRecord, ReadsItsOwnTagInAnyCaseAndSkipsForeignOnes) {
    WordRecord source;
    source.word = 99;
    std::vector<uint8_t> bytes = framed(source);
    // The tag starts at offset 4 with '$', so these change the 's' of "save" and the 't' of
    // "test".
    bytes[5] = 'S';
    bytes[9] = 'T';
    WordRecord r;
    ByteReader in(bytes.data(), bytes.size());
    int32_t advance = 0;
    EXPECT_EQ(r.deserialize(in, advance), kRecordOk);
    EXPECT_EQ(advance, 35);
    EXPECT_EQ(r.word, 99);
    EXPECT_TRUE(in.atEnd());

    struct Foreign {
        const char* name;
        std::string tag;
    };
    // The second tag begins with ours and the third breaks off early, so a comparison of only the
    // common part would wrongly match.
    const Foreign foreign[] = {
        {"other name", "$saveother$"}, {"our tag with more after it", "$savetestword$x"}, {"a shorter tag", "$save$"}};
    for (const Foreign& f : foreign) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> rec = {0, 0, 0, 0};
        rec.insert(rec.end(), f.tag.begin(), f.tag.end());
        rec.push_back(0);
        rec.resize(rec.size() + 16, 0xee);
        // One byte is enough for the total here: "$saveother$" gives 4 + 11 + 1 + 16 = 32, and the
        // upper three bytes stay 0.
        rec[0] = uint8_t(rec.size());
        // Lies outside the record, so the reader must stop just before it.
        rec.push_back(0x77);
        WordRecord target;
        ByteReader fin(rec.data(), rec.size());
        EXPECT_EQ(target.deserialize(fin, advance), kRecordForeignTag);
        EXPECT_EQ(target.word, 7);
        EXPECT_EQ(fin.remaining(), 1u);  // moved on by the stored total
    }
}

TEST(SettingsRecord, DamagedFramingIsRefused) {
    WordRecord source;
    source.word = 5;
    const std::vector<uint8_t> good = framed(source);
    struct Damage {
        const char* name;
        int32_t total;
        size_t keep;
        int result;
    };
    // The good record is 35 bytes. A total of 12 ends inside the tag, before its NUL at offset 18.
    // A total of 30 leaves 30 - 19 = 11 bytes for a 16-byte image, although the stream itself
    // still holds all 16, so the stored total must bound the payload.
    const Damage cases[] = {
        {"total beyond the data", 36, good.size(), kRecordDamaged},
        {"total shorter than a tag", 4, good.size(), kRecordDamaged},
        {"negative total", -1, good.size(), kRecordDamaged},
        {"no NUL inside the record", 12, good.size(), kRecordDamaged},
        {"payload too short for the image", 30, good.size(), kRecordDamaged},
        {"not even a total", 35, 3, kRecordDamaged},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bytes = good;
        if (bytes.size() >= 4) {
            ByteWriter w(bytes.data(), 4);
            w.writeI32(d.total);
        }
        WordRecord target;
        // The reader sees only the first keep bytes, which is how the last case cuts into the
        // total itself.
        ByteReader in(bytes.data(), d.keep);
        int32_t advance = 0;
        EXPECT_EQ(target.deserialize(in, advance), d.result);
        EXPECT_EQ(target.word, 7);
    }
    // Extra bytes inside the record: the fields are read, the length disagrees.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The total says 36 while tag and payload account for 35. The mismatch is reported only after
    // the payload is restored, so a caller that gets this result has a changed record.
    longer[0] = uint8_t(longer.size());
    WordRecord target;
    ByteReader in(longer.data(), longer.size());
    int32_t advance = 0;
    EXPECT_EQ(target.deserialize(in, advance), kRecordLengthMismatch);
    EXPECT_EQ(target.word, 5);
    EXPECT_TRUE(in.atEnd());
}

namespace {

// A record with a word and two lists: what the payload helpers frame.
class ListsRecord : public SettingsRecord {
public:
    ListsRecord() : SettingsRecord(16, "$savetestlists$") {}
    int32_t word = 7;
    StringList first, second;
    void writePayload(ByteWriter& out, int32_t& length) override {
        PayloadWriter payload(out, 16);
        payload.fields().writeI32(word);
        // The lists have no names in the payload, so this order must be the one restorePayload
        // uses.
        length = payload.finish({&first, &second});
    }
    int restorePayload(ByteReader& in, int32_t& consumed) override {
        PayloadReader payload(in, 16, 2);
        // Asked before the first field is read: this is what makes the restore all or nothing.
        if (!payload.fits()) return kRecordDamaged;
        word = payload.fields().i32();
        consumed = payload.finish({&first, &second});
        return 0;
    }
};

}  // namespace

TEST(SettingsRecord, PayloadWithBlocksIsReadWholeOrNotAtAll) {
    ListsRecord source;
    source.word = 42;
    source.first.addEntry("ab");
    source.second.addEntry("cde");
    std::vector<uint8_t> payload;
    ByteWriter w(payload);
    int32_t length = 0;
    source.writePayload(w, length);
    // Each block is 56 bytes, its strings with their NULs, and one byte more: 60 for "ab" and 61
    // for "cde", 137 with the image.
    const size_t firstBlock = 56 + 3 + 1, secondBlock = 56 + 4 + 1;
    ASSERT_EQ(size_t(length), 16 + firstBlock + secondBlock);
    ASSERT_EQ(payload.size(), size_t(length));

    struct Cut {
        const char* name;
        size_t keep;
        bool restored;
    };
    // 10 ends within the 16-byte image, 36 is 20 bytes into the first block, and 135 lacks the
    // last two bytes of the second, when the word and first list are already complete.
    const Cut cuts[] = {
        {"whole", payload.size(), true},
        {"inside the image", 10, false},
        {"inside the first block", 16 + 20, false},
        {"inside the second block's strings", payload.size() - 2, false},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        ListsRecord target;
        // An entry from before the restore shows whether a refused payload has cleared or replaced
        // a list.
        target.second.addEntry("kept");
        ByteReader in(payload.data(), c.keep);
        int32_t consumed = 0;
        EXPECT_EQ(target.restorePayload(in, consumed), c.restored ? 0 : kRecordDamaged);
        EXPECT_EQ(target.word, c.restored ? 42 : 7);
        EXPECT_EQ(target.first.allEntries(), c.restored ? std::vector<std::string>{"ab"} : std::vector<std::string>{});
        EXPECT_EQ(target.second.allEntries(),
                  c.restored ? std::vector<std::string>{"cde"} : std::vector<std::string>{"kept"});
        EXPECT_EQ(consumed, c.restored ? length : 0);
        // A refusal also leaves the reader where it started.
        EXPECT_EQ(in.position(), c.restored ? payload.size() : 0u);
    }
}
