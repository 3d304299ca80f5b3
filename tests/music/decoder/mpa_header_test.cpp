// Frame headers, frame sizes, free-format sizes and the sync search.
#include <gtest/gtest.h>

#include <vector>

#include "music/decoder/mpa_decoder.h"

namespace {

struct HeaderCase {
    uint8_t b[4];
    int size;  // frame size without the pad slot, 0: no frame
    int syncKind;
    int id;
    int bitrate;
};

TEST(MpaHeader, SizesAndFields) {
    const HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, 417, 1, 1, 128000},                        // MPEG-1 Layer III 128k 44.1k
        {{0xFF, 0xFB, 0x92, 0x44}, 417, 1, 1, 128000},                        // same with the pad bit
        {{0xFF, 0xF3, 0x80, 0x44}, 208, 1, 0, 64000},                         // MPEG-2 Layer III 64k 22.05k
        {{0xFF, 0xE3, 0x48, 0xC4}, 288, 2, 0, 32000},                         // MPEG 2.5 Layer III 32k 8k
        {{0xFF, 0xFD, 0xA0, 0x04}, 626, 1, 1, 192000},                        // MPEG-1 Layer II 192k 44.1k
        {{0xFF, 0xFF, 0x40, 0x04}, 4 * (12000 * 128 / 44100), 1, 1, 128000},  // Layer I
        {{0xFF, 0xD0, 0x90, 0x44}, 0, 0, 0, 0},                               // no sync
        {{0xFE, 0xFB, 0x90, 0x44}, 0, 0, 0, 0},
        {{0xFF, 0xF9, 0x90, 0x44}, 0, 1, 1, 0},  // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x44}, 0, 1, 1, 0},  // bitrate index 15
        {{0xFF, 0xFB, 0x9C, 0x44}, 0, 1, 1, 0},  // sample-rate index 3
    };
    for (const HeaderCase& c : cases) {
        std::vector<uint8_t> data(c.b, c.b + 4);
        data.resize(64, 0);
        MpegHeader h;
        int bitrate = -1;
        EXPECT_EQ(mpa_parse_header(data.data(), static_cast<int>(data.size()), &h, &bitrate), c.size)
            << std::hex << int(c.b[1]) << " " << int(c.b[2]);
        EXPECT_EQ(h.syncKind, c.syncKind);
        if (c.syncKind) {
            EXPECT_EQ(h.id, c.id);
        }
        EXPECT_EQ(bitrate, c.bitrate);
    }
    MpegHeader h;
    int bitrate;
    const uint8_t joint[4] = {0xFF, 0xFA, 0x93, 0x6D};
    ASSERT_EQ(mpa_parse_header(joint, 4, &h, &bitrate), 417);
    EXPECT_EQ(h.protectionBit, 0);
    EXPECT_EQ(h.padBit, 1);
    EXPECT_EQ(h.privateBit, 1);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.modeExtension, 2);
    EXPECT_EQ(h.copyStatusBit, 1);
    EXPECT_EQ(h.emphasis, 1);
    // Too few bytes for a header.
    EXPECT_EQ(mpa_parse_header(joint, 3, &h, &bitrate), 0);
}

// A free-format Layer III stream: frames of `size` bytes (+1 when padded).
std::vector<uint8_t> freeFormatStream(int size, int frames, const std::vector<int>& pads) {
    std::vector<uint8_t> s;
    for (int i = 0; i < frames; ++i) {
        const int pad = pads[i % pads.size()];
        std::vector<uint8_t> f(size + pad, 0x11);
        f[0] = 0xFF;
        f[1] = 0xFB;
        f[2] = static_cast<uint8_t>(0x00 | (pad << 1));
        f[3] = 0x44;
        s.insert(s.end(), f.begin(), f.end());
    }
    return s;
}

TEST(MpaHeader, FreeFormatSize) {
    MpegHeader h;
    int bitrate;
    std::vector<uint8_t> plain = freeFormatStream(600, 6, {0});
    EXPECT_EQ(mpa_parse_header(plain.data(), static_cast<int>(plain.size()), &h, &bitrate), 600);
    EXPECT_EQ(bitrate, 600 * 44100 / 144);
    std::vector<uint8_t> padded = freeFormatStream(600, 6, {1, 0, 0, 1});
    EXPECT_EQ(mpa_parse_header(padded.data(), static_cast<int>(padded.size()), &h, &bitrate), 600);
    // The first two bytes never recur.
    std::vector<uint8_t> alone(3000, 0x22);
    alone[0] = 0xFF;
    alone[1] = 0xFB;
    alone[2] = 0x00;
    alone[3] = 0x44;
    EXPECT_EQ(mpa_parse_header(alone.data(), static_cast<int>(alone.size()), &h, &bitrate), 0);
    // A stray copy of the header bytes before the real distance is passed over.
    std::vector<uint8_t> stray = freeFormatStream(700, 6, {0});
    stray[100] = 0xFF;
    stray[101] = 0xFB;
    EXPECT_EQ(mpa_parse_header(stray.data(), static_cast<int>(stray.size()), &h, &bitrate), 700);
}

TEST(MpaHeader, SyncSearchTriesTheFirstCandidateOnly) {
    std::vector<uint8_t> data(40, 0x00);
    data[5] = 0xFF;
    data[6] = 0xE9;  // a sync candidate with a reserved layer
    const uint8_t good[4] = {0xFF, 0xFB, 0x90, 0x44};
    std::copy(good, good + 4, data.begin() + 20);
    MpegHeader h;
    int bitrate, offset;
    EXPECT_EQ(mpa_find_sync(data.data(), static_cast<int>(data.size()), &h, &bitrate, &offset), 0);
    EXPECT_EQ(offset, 5);
    data[6] = 0x00;
    EXPECT_EQ(mpa_find_sync(data.data(), static_cast<int>(data.size()), &h, &bitrate, &offset), 417);
    EXPECT_EQ(offset, 20);
    std::vector<uint8_t> none(100, 0xFF);
    none[99] = 0xFF;
    std::vector<uint8_t> empty(100, 0x7F);
    EXPECT_EQ(mpa_find_sync(empty.data(), static_cast<int>(empty.size()), &h, &bitrate, &offset), 0);
    EXPECT_EQ(h.syncKind, 0);
    // A lone 0xFF at the very end reads nothing past the data.
    empty.back() = 0xFF;
    EXPECT_EQ(mpa_find_sync(empty.data(), static_cast<int>(empty.size()), &h, &bitrate, &offset), 0);
}

}  // namespace
