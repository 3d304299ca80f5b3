/*
 * Checks the byte reader and writer against exact bytes and at their limits. Values go out through
 * a ByteWriter and come back through a ByteReader, and both keep a failure flag that the tests
 * read through ok().
 */
#include "coms/bytestream.h"

#include <gtest/gtest.h>

TEST(ByteStream, WordsAreLittleEndianBothWays) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.writeU32(0x11223344u);
    w.writeI32(-2);
    w.writeU16(0xa1b2);
    w.writeF32(1.0f);
    w.writeZeros(2);
    ASSERT_TRUE(w.ok());
    // -2 is 0xfffffffe and 1.0f is 0x3f800000, each stored lowest byte first.
    const std::vector<uint8_t> want = {0x44, 0x33, 0x22, 0x11, 0xfe, 0xff, 0xff, 0xff,
                                       0xb2, 0xa1, 0x00, 0x00, 0x80, 0x3f, 0,    0};
    EXPECT_EQ(out, want);

    ByteReader r(out.data(), out.size());
    EXPECT_EQ(r.u32(), 0x11223344u);
    EXPECT_EQ(r.i32(), -2);
    uint16_t h = 0;
    EXPECT_TRUE(r.readU16(h));
    EXPECT_EQ(h, 0xa1b2);
    EXPECT_EQ(r.f32(), 1.0f);
    // 14 of the 16 bytes are read; the two zeros are left.
    EXPECT_EQ(r.remaining(), 2u);
    EXPECT_TRUE(r.ok());
}

TEST(ByteStream, ReadPastTheEndFailsAndStaysFailed) {
    const uint8_t data[6] = {1, 0, 0, 0, 9, 9};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u32(), 1u);
    uint32_t v = 77;
    EXPECT_FALSE(r.readU32(v));
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(r.remaining(), 2u);  // nothing consumed by the failed read
    uint8_t b = 0;
    // Two bytes are still there, so only the earlier failure can refuse this read.
    EXPECT_FALSE(r.readU8(b));  // sticky
    EXPECT_FALSE(r.ok());
}

TEST(ByteStream, FixedWriterRefusesOverflowAndPatches) {
    uint8_t buf[6] = {};
    ByteWriter w(buf, sizeof buf);
    EXPECT_TRUE(w.writeU32(0));
    // Four of six bytes are used: the two left can't hold a word, and none of it is written.
    EXPECT_FALSE(w.writeU32(5));
    EXPECT_EQ(w.written(), 4u);
    EXPECT_FALSE(w.ok());

    std::vector<uint8_t> out = {0xaa};
    ByteWriter g(out);
    g.writeU32(0);
    g.writeU8(7);
    // Patch offsets count from where this writer began, so 0 is the byte after 0xaa.
    EXPECT_TRUE(g.patchU32(0, 0x01020304u));
    // 2 + 4 = 6 exceeds the 5 bytes written.
    EXPECT_FALSE(g.patchU32(2, 0));  // would run past what was written
    const std::vector<uint8_t> want = {0xaa, 4, 3, 2, 1, 7};
    EXPECT_EQ(out, want);
}
