// The WAV parser: what it finds in good images, and that damaged ones (sizes
// past the end, short or foreign formats) give no sound rather than reads
// outside the image.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/traffic/fakesound.h"
#include "traffic/wavefile.h"

namespace {

using fixtures::monoWave;

// Writes little-endian, as RIFF requires: 22050 becomes 22 56 00 00 in hex. It overwrites and does
// not grow the image, so at + 4 bytes must already exist.
void putU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void putU16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
    image[at] = uint8_t(v);
    image[at + 1] = uint8_t(v >> 8);
}

// A chunk of the given id and body, padded to even.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
    // Takes exactly four characters, which is why the format id is written "fmt " with a space.
    std::vector<uint8_t> c(id, id + 4);
    c.resize(8);
    // The size field holds the body's length without the padding: a body of 3 bytes stores 3 but
    // takes 12 bytes with header and pad.
    putU32(c, 4, uint32_t(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
}

std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> image = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) image.insert(image.end(), c.begin(), c.end());
    // Filled in last, when the length is known. It leaves out the 8 bytes of id and size, so a
    // file without chunks stores 4.
    putU32(image, 4, uint32_t(image.size() - 8));
    return image;
}

// Builds a consistent PCM format body: stereo at 16 bits gets a block size of 4 and 88200 bytes
// per second. Tests that need a contradiction patch a field afterwards.
std::vector<uint8_t> pcmFormat(uint16_t channels, uint16_t bits, size_t size = 16) {
    std::vector<uint8_t> f(16, 0);
    putU16(f, 0, kWaveFormatPcm);
    putU16(f, 2, channels);
    putU32(f, 4, 22050);
    putU32(f, 8, 22050u * channels * bits / 8);
    putU16(f, 12, uint16_t(channels * bits / 8));
    putU16(f, 14, bits);
    // Cuts the body short or extends it with zeros, so sizes 13 and 14 lose fields at the end and
    // 18 adds a zero extra size.
    f.resize(size, 0);
    return f;
}

const std::vector<uint8_t> kSamples = {1, 2, 3, 4, 5, 6};

TEST(WaveFile, FindsTheFormatAndTheSamples) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint16_t channels;
        uint32_t dataSize;
    };
    // Chunk order, unknown chunks, padding and a longer fmt must not matter. Data with no bytes is
    // still a success, with size 0.
    const std::vector<Case> cases = {
        {"written by our encoder", monoWave(3), 1, 6},
        {"data before fmt", riff({chunk("data", kSamples), chunk("fmt ", pcmFormat(2, 16))}), 2, 6},
        {"odd chunk padded before data",
         riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", pcmFormat(1, 8)), chunk("data", {9, 8, 7})}), 1, 3},
        {"18-byte fmt with extra bytes", riff({chunk("fmt ", pcmFormat(1, 16, 18)), chunk("data", kSamples)}), 1, 6},
        {"long fmt", riff({chunk("fmt ", pcmFormat(1, 16, 40)), chunk("data", kSamples)}), 1, 6},
        {"empty data", riff({chunk("fmt ", pcmFormat(1, 16)), chunk("data", {})}), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFormat f;
        const uint8_t* data = nullptr;
        // Starts at a value that no case expects, so an output left unwritten shows up.
        uint32_t size = 99;
        ASSERT_TRUE(parseWave(c.image.data(), c.image.size(), &f, &data, &size));
        EXPECT_EQ(f.formatTag, kWaveFormatPcm);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, 22050u);
        // A 16-byte fmt has no such field, so the parser has to supply the 0 itself.
        EXPECT_EQ(f.extraSize, 0);
        EXPECT_EQ(size, c.dataSize);
        ASSERT_NE(data, nullptr);
        EXPECT_GE(data, c.image.data());
        // Both bounds allow equality: for empty data at the end of the file the pointer is one
        // past the last byte.
        EXPECT_LE(data + size, c.image.data() + c.image.size());
        // The samples follow the chunk's 4-byte id and 4-byte size, so the id lies 8 bytes back.
        EXPECT_EQ(std::memcmp(data - 8, "data", 4), 0);
    }
    // The encoder's samples come back as they went in.
    const std::vector<uint8_t> image = monoWave(3);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // A null format pointer means the caller wants only the samples.
    ASSERT_TRUE(parseWave(image.data(), image.size(), nullptr, &data, &size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{0, 7, 14, 21, 28, 35}));
}

TEST(WaveFile, OnlyRequestedPartsAreLookedFor) {
    const std::vector<uint8_t> noData = riff({chunk("fmt ", pcmFormat(1, 16))});
    WaveFormat f;
    EXPECT_TRUE(parseWave(noData.data(), noData.size(), &f, nullptr, nullptr));
    EXPECT_EQ(f.bitsPerSample, 16);
    uint32_t size = 5;
    // Asking for the size alone is enough to make the data chunk required. The 5 must be cleared
    // to 0 on failure.
    EXPECT_FALSE(parseWave(noData.data(), noData.size(), nullptr, nullptr, &size));
    EXPECT_EQ(size, 0u);
    // A foreign format is not looked at when only the samples are asked for.
    std::vector<uint8_t> adpcm = pcmFormat(1, 4);
    // Changes only the format tag, to a value other than PCM.
    putU16(adpcm, 0, 2);
    const std::vector<uint8_t> foreign = riff({chunk("fmt ", adpcm), chunk("data", kSamples)});
    EXPECT_TRUE(parseWave(foreign.data(), foreign.size(), nullptr, nullptr, &size));
    EXPECT_EQ(size, 6u);
}

TEST(WaveFile, RefusesDamagedAndForeignImages) {
    const std::vector<uint8_t> good = riff({chunk("fmt ", pcmFormat(1, 16)), chunk("data", kSamples)});
    // File header 12, fmt chunk header 8, its body 16 and the data id 4: the size field is at 40
    // in an image of 50 bytes.
    const size_t dataSizeAt = 12 + 8 + 16 + 4;
    std::vector<uint8_t> adpcm = pcmFormat(1, 16);
    putU16(adpcm, 0, 2);
    std::vector<uint8_t> badBlock = pcmFormat(2, 16);
    // Two channels of 16 bits need a block size of 4, so 2 contradicts the other fields.
    putU16(badBlock, 12, 2);
    std::vector<uint8_t> zeroRate = pcmFormat(1, 16);
    putU32(zeroRate, 4, 0);
    struct Case {
        const char* name;
        // A function and not a ready image, so each row can copy a good image and damage one thing
        // in it.
        std::function<std::vector<uint8_t>()> make;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<uint8_t>(); }},
        {"header only, cut", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 11); }},
        {"not RIFF",
         [&] {
             auto i = good;
             i[0] = 'X';
             return i;
         }},
        {"not WAVE",
         [&] {
             auto i = good;
             i[8] = 'A';
             return i;
         }},
        {"RIFF size past the end",
         [&] {
             auto i = good;
             // One more than the correct value: 43 where 42 bytes follow the size field.
             putU32(i, 4, uint32_t(i.size() - 7));
             return i;
         }},
        {"RIFF size huge",
         [&] {
             auto i = good;
             putU32(i, 4, 0xffffffffu);
             return i;
         }},
        {"cut inside the samples",
         [&] {
             std::vector<uint8_t> i(good.begin(), good.end() - 2);
             // The RIFF size is corrected after the cut, so the only error left is a data chunk
             // that claims 6 bytes where 4 remain.
             putU32(i, 4, uint32_t(i.size() - 8));
             return i;
         }},
        {"data size past the RIFF end",
         [&] {
             auto i = good;
             // One byte too many, and 7 is odd: neither the size nor its padding fits.
             putU32(i, dataSizeAt, 7);
             return i;
         }},
        {"data size huge",
         [&] {
             auto i = good;
             putU32(i, dataSizeAt, 0xfffffff0u);
             return i;
         }},
        {"chunk size wraps the walk",
         [&] {
             auto i = riff({chunk("JUNK", {}), chunk("fmt ", pcmFormat(1, 16)), chunk("data", kSamples)});
             // Offset 16 is the size of the first chunk. Adding the 8-byte header to this value in
             // 32 bits gives 0, so a careless walk would stay on the same chunk for good.
             putU32(i, 16, 0xfffffff8u);
             return i;
         }},
        {"chunk header cut by the RIFF end",
         [&] {
             auto i = riff({chunk("fmt ", pcmFormat(1, 16))});
             // Adds a chunk id without its size, and the RIFF size is raised to include it, so
             // only the check for a whole chunk header can refuse it.
             i.insert(i.end(), {'d', 'a', 't', 'a'});
             putU32(i, 4, uint32_t(i.size() - 8));
             return i;
         }},
        {"no data chunk", [] { return riff({chunk("fmt ", pcmFormat(1, 16))}); }},
        {"no fmt chunk", [] { return riff({chunk("data", kSamples)}); }},
        {"fmt of 13 bytes",
         [] {
             return riff({chunk("fmt ", pcmFormat(1, 16, 13)), chunk("data", kSamples)});
         }},
        {"fmt of 14 bytes (no sample size)",
         [] {
             // The bits per sample begin at byte 14, exactly where this body ends.
             return riff({chunk("fmt ", pcmFormat(1, 16, 14)), chunk("data", kSamples)});
         }},
        {"not PCM",
         [&] {
             return riff({chunk("fmt ", adpcm), chunk("data", kSamples)});
         }},
        {"three channels",
         [] {
             // The block size comes out as 6 and agrees with the other fields, so the channel
             // count alone is the reason to refuse.
             return riff({chunk("fmt ", pcmFormat(3, 16)), chunk("data", kSamples)});
         }},
        {"24 bits",
         [] {
             // The block size is 3 and fits too; only the sample width is foreign.
             return riff({chunk("fmt ", pcmFormat(1, 24)), chunk("data", kSamples)});
         }},
        {"block size not the channels' samples",
         [&] {
             return riff({chunk("fmt ", badBlock), chunk("data", kSamples)});
         }},
        {"no rate",
         [&] {
             return riff({chunk("fmt ", zeroRate), chunk("data", kSamples)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = c.make();
        // Exactly the image's bytes: a read past them shows under the sanitizers.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size()]);
        // The data pointer of an empty vector may be null, which memcpy does not allow even for
        // zero bytes.
        if (!image.empty()) std::memcpy(exact.get(), image.data(), image.size());
        WaveFormat f;
        // Format, pointer and size all start with values other than zero, so the checks below
        // prove that a refusal clears them and leaves no stale result to be played.
        f.channels = 9;
        const uint8_t* data = exact.get();
        uint32_t size = 77;
        EXPECT_FALSE(parseWave(image.empty() ? nullptr : exact.get(), image.size(), &f, &data, &size));
        EXPECT_EQ(f.channels, 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

}  // namespace
