// Decoder start, Layer III frames and reservoir, stereo processing, the
// output forms, the spectrum recorder and robustness on damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "music/decoder/mpa_decoder.h"
#include "music/decoder/mpa_internal.h"
#include "tests/rig/savedglobal.h"
#include "tests/music/decoder/mpa_frame_builder.h"

namespace {

MpegHeader headerOf(const std::vector<uint8_t>& frame, int* size) {
    MpegHeader h;
    int bitrate;
    *size = mpa_parse_header(frame.data(), static_cast<int>(frame.size()), &h, &bitrate);
    return h;
}

bool start(const std::vector<uint8_t>& frame, int convert = 0, int reduction = 0, int limit = 24000) {
    int size;
    const MpegHeader h = headerOf(frame, &size);
    return mpa_decode_init(&h, size, reduction, 0, convert, limit) == 1;
}

std::vector<int16_t> decodeAll(const std::vector<std::vector<uint8_t>>& frames, int* failures = nullptr) {
    std::vector<int16_t> pcm;
    uint8_t out[kMpaMaxOutputBytes];
    if (failures) *failures = 0;
    for (const auto& f : frames) {
        const DecodeResult r = mpa_decode_frame(f.data(), static_cast<int>(f.size()), out);
        if (r.inputBytes == 0) {
            if (failures) ++*failures;
            continue;
        }
        for (int i = 0; i + 1 < r.outputBytes; i += 2) pcm.push_back(static_cast<int16_t>(out[i] | (out[i + 1] << 8)));
    }
    return pcm;
}

double rms(const std::vector<int16_t>& v, int first, int step) {
    double acc = 0;
    int n = 0;
    for (size_t i = first; i < v.size(); i += step, ++n) acc += double(v[i]) * v[i];
    return n ? std::sqrt(acc / n) : 0.0;
}

// A stereo MPEG-1 frame with one spectral line pair in subband `sb`.
L3Frame toneFrame(int line, int mode = 0, int modeExtension = 0) {
    L3Frame f;
    f.mode = mode;
    f.modeExtension = modeExtension;
    for (int g = 0; g < 2; ++g) {
        for (int ch = 0; ch < 2; ++ch) {
            L3Channel& c = f.gr[g][ch];
            c.bigValues = (line / 4) * 2;  // region of zeros up to the quadruple
            c.quads = {0, 0, 0, 0};
            c.quads[line % 4] = ch ? -1 : 1;
            c.globalGain = 200;
        }
    }
    return f;
}

TEST(MpaDecode, StartInfoAndRefusals) {
    DecoderInfo info;
    L3Frame f;
    ASSERT_TRUE(start(buildL3Frame(f)));
    mpa_decode_info(&info);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.outputValues, 2304);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.frameBytes, 417);
    EXPECT_EQ(mpa_stream.l3.bandLimit, 558);
    ASSERT_TRUE(start(buildL3Frame(f), kMpaMixDown | kMpaEightBit, 1));
    mpa_decode_info(&info);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.outputValues, 576);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(mpa_stream.l3.gainAdjust, -4);
    // MPEG-2 at 22.05 kHz: 576 values a frame, long-block limit 522.
    L3Frame lsf;
    lsf.id = 0;
    lsf.bitrateIndex = 8;
    ASSERT_TRUE(start(buildL3Frame(lsf)));
    mpa_decode_info(&info);
    EXPECT_EQ(info.outputValues, 1152);
    EXPECT_EQ(mpa_stream.l3.longLimit, 522);
    // 48 kHz at a 24 kHz limit: 32 subbands, capped at 31.
    L3Frame f48;
    f48.rateIndex = 1;
    ASSERT_TRUE(start(buildL3Frame(f48)));
    EXPECT_EQ(mpa_stream.subbandLimit, 31);
    EXPECT_EQ(mpa_stream.l3.bandLimit, 558);

    L2Frame l2;
    ASSERT_TRUE(start(buildL2Frame(l2)));
    mpa_decode_info(&info);
    EXPECT_EQ(info.outputValues, 2304);
    l2.bitrateIndex = 5;  // 80 kbit/s stereo has no table
    EXPECT_FALSE(start(buildL2Frame(l2)));
    l2.mode = 3;  // mono at 80 kbit/s has one
    EXPECT_TRUE(start(buildL2Frame(l2)));
    MpegHeader h = {};
    h.syncKind = 1;
    h.id = 1;
    h.layerCode = 0;
    EXPECT_EQ(mpa_decode_init(&h, 417, 0, 0, 0, 24000), 0);
    h.layerCode = 1;
    h.sampleRateIndex = 3;
    EXPECT_EQ(mpa_decode_init(&h, 417, 0, 0, 0, 24000), 0);
    h.layerCode = 2;
    h.sampleRateIndex = 0;
    h.bitrateIndex = 10;
    EXPECT_EQ(mpa_decode_init(&h, 0, 0, 0, 0, 24000), 0);  // no frame size
}

TEST(MpaDecode, ReservoirShortfallPlaysSilenceAndShortInputIsNoFrame) {
    L3Frame f = toneFrame(20);
    f.mainDataBegin = 100;
    std::vector<uint8_t> frame = buildL3Frame(f);
    ASSERT_TRUE(start(frame));
    uint8_t out[kMpaMaxOutputBytes];
    std::memset(out, 0x55, sizeof out);
    DecodeResult r = mpa_decode_frame(frame.data(), static_cast<int>(frame.size()), out);
    EXPECT_EQ(r.inputBytes, 417);
    EXPECT_EQ(r.outputBytes, 4608);
    for (int i = 0; i < 4608; ++i) ASSERT_EQ(out[i], 0) << i;
    // The frame's bytes are all there or it is no frame.
    r = mpa_decode_frame(frame.data(), 416, out);
    EXPECT_EQ(r.inputBytes, 0);
    std::vector<uint8_t> noSync = frame;
    noSync[1] = 0x00;
    EXPECT_EQ(mpa_decode_frame(noSync.data(), static_cast<int>(noSync.size()), out).inputBytes, 0);
    // A stream that starts with main_data_begin 0 decodes at once.
    f.mainDataBegin = 0;
    frame = buildL3Frame(f);
    ASSERT_TRUE(start(frame));
    const std::vector<int16_t> pcm = decodeAll({frame, frame});
    EXPECT_GT(rms(pcm, 0, 1), 100.0);
}

TEST(MpaDecode, OverlapCarriesIntoASilentGranule) {
    L3Frame loud = toneFrame(40);
    L3Frame quiet;
    ASSERT_TRUE(start(buildL3Frame(loud)));
    const std::vector<int16_t> pcm = decodeAll({buildL3Frame(loud), buildL3Frame(quiet), buildL3Frame(quiet)});
    ASSERT_EQ(pcm.size(), 3u * 2304);
    // The quiet frame's first granule still holds the loud one's tail; the
    // frame after it is silent but for the synthesis' own memory.
    EXPECT_GT(rms(std::vector<int16_t>(pcm.begin() + 2304, pcm.begin() + 2304 + 1152), 0, 1), 20.0);
    EXPECT_LT(rms(std::vector<int16_t>(pcm.begin() + 2 * 2304 + 1152, pcm.end()), 0, 1), 1.0);
}

// With intensity stereo the right channel is the left one scaled: check the
// ratio of the two channels' PCM for the positions that set it.
TEST(MpaDecode, Mpeg1IntensityPositions) {
    struct Case {
        int modeExtension;  // 1 intensity, 3 intensity and mid/side
        int position;
        double ratio;  // right / left
    };
    constexpr double pi = std::numbers::pi;
    const Case cases[] = {
        {1, 0, 1e9},  // position 0: all to the right
        {1, 2, 1.0 / std::tan(2 * pi / 12)},
        {1, 5, 1.0 / std::tan(5 * pi / 12)},
        {1, 7, 0.0},   // not an intensity position: plain frame keeps left, right silent
        {3, 7, 1.0},   // mid/side frame: both the mid values
        {1, 12, 0.0},  // positions past 7 count as 7
    };
    for (const Case& c : cases) {
        L3Frame f;
        f.mode = 1;
        f.modeExtension = c.modeExtension;
        for (int g = 0; g < 2; ++g) {
            // Left: lines 40..43 (long band 8 at 44.1 kHz); right: one line in band 0,
            // so the intensity region starts at band 1.
            L3Channel& l = f.gr[g][0];
            l.bigValues = 20;
            l.quads = {1, 0, 1, 0};
            l.globalGain = 190;
            L3Channel& r = f.gr[g][1];
            r.quads = {1, 0, 0, 0};
            r.globalGain = 100;      // quiet enough to vanish under truncation
            r.scalefacCompress = 4;  // slen1 3, slen2 0
            for (int b = 0; b < 11; ++b) r.scalefactors.push_back({b == 8 ? (c.position & 7) : 0, 3});
            if (c.position > 7) {
                r.scalefacCompress = 14;  // slen1 4
                r.scalefactors.clear();
                for (int b = 0; b < 11; ++b) r.scalefactors.push_back({b == 8 ? c.position : 0, 4});
                for (int b = 11; b < 21; ++b) r.scalefactors.push_back({0, 2});
            }
        }
        const std::vector<uint8_t> frame = buildL3Frame(f);
        ASSERT_TRUE(start(frame));
        const std::vector<int16_t> pcm = decodeAll({frame, frame, frame});
        const double left = rms(pcm, 0, 2), right = rms(pcm, 1, 2);
        if (c.ratio > 1e8) {
            EXPECT_LT(left, 2.0) << c.position;
            EXPECT_GT(right, 100.0) << c.position;
        } else {
            ASSERT_GT(left, 100.0) << c.position;
            EXPECT_NEAR(right / left, c.ratio, 0.02) << c.modeExtension << " " << c.position;
        }
    }
}

// MPEG-2 intensity stereo: the right channel's positions (here three bits
// for the bands of the first group) choose powers of k = 2^(-1/4) or 2^(-1/2).
TEST(MpaDecode, Mpeg2IntensityPositions) {
    struct Case {
        int modeExtension;
        int scale;  // intensity_scale
        int position;
        double ratio;  // right / left
    };
    const double k0 = std::pow(2.0, -0.25), k1 = std::pow(2.0, -0.5);
    const Case cases[] = {
        {1, 0, 0, 1.0},     {1, 0, 1, 1.0 / k0}, {1, 0, 2, k0},  {1, 1, 3, 1.0 / (k1 * k1)},
        {1, 1, 4, k1 * k1}, {1, 0, 7, 0.0},      {3, 0, 7, 1.0}, {3, 1, 2, k1},
    };
    for (const Case& c : cases) {
        L3Frame f;
        f.id = 0;
        f.bitrateIndex = 8;
        f.mode = 1;
        f.modeExtension = c.modeExtension;
        L3Channel& l = f.gr[0][0];
        l.bigValues = 9;  // lines 18..21: long band 3 at 22.05 kHz
        l.quads = {1, 0, 1, 0};
        l.globalGain = 190;
        L3Channel& r = f.gr[0][1];
        r.quads = {1, 0, 0, 0};
        r.globalGain = 100;
        r.scalefacCompress = 216 + c.scale;  // slen 3 for bands 0..6, then none
        for (int b = 0; b < 7; ++b) r.scalefactors.push_back({b == 3 ? c.position : 0, 3});
        const std::vector<uint8_t> frame = buildL3Frame(f);
        ASSERT_TRUE(start(frame));
        const std::vector<int16_t> pcm = decodeAll({frame, frame, frame, frame});
        const double left = rms(pcm, 0, 2), right = rms(pcm, 1, 2);
        ASSERT_GT(left, 100.0) << c.position;
        EXPECT_NEAR(right / left, c.ratio, 0.02) << c.modeExtension << " " << c.scale << " " << c.position;
    }
}

// The band limits drop what lies above them: line 560 at MPEG-1 44.1 kHz
// (limit 558), line 524 at MPEG-2 22.05 kHz (long-block limit 522).
TEST(MpaDecode, BandLimitsSilenceTheTopLines) {
    struct Case {
        int id, bitrateIndex, line;
        bool heard;
    };
    const Case cases[] = {{1, 9, 552, true}, {1, 9, 560, false}, {0, 8, 516, true}, {0, 8, 524, false}};
    for (const Case& c : cases) {
        L3Frame f;
        f.id = c.id;
        f.bitrateIndex = c.bitrateIndex;
        f.mode = 3;
        for (int g = 0; g < 2; ++g) {
            f.gr[g][0].bigValues = c.line / 2;
            f.gr[g][0].quads = {1, 1, 1, 1};
            f.gr[g][0].globalGain = 200;
        }
        const std::vector<uint8_t> frame = buildL3Frame(f);
        ASSERT_TRUE(start(frame));
        const double level = rms(decodeAll({frame, frame, frame}), 0, 1);
        if (c.heard) {
            EXPECT_GT(level, 100.0) << c.line;
        } else {
            EXPECT_EQ(level, 0.0) << c.line;
        }
    }
}

// A count1 quadruple whose sign bits lie past part2_3_length is dropped.
TEST(MpaDecode, Count1OverrunDropsTheLastQuadruple) {
    // The cut part is the frame's last, so no later part starts inside it.
    auto frameWith = [](const std::vector<int>& quads, int extra) {
        L3Frame f;
        f.mode = 3;
        f.gr[0][0].quads = {0, 1, 0, 0};
        f.gr[0][0].globalGain = 190;
        f.gr[1][0].quads = quads;
        f.gr[1][0].globalGain = 190;
        f.gr[1][0].extraPart2_3 = extra;
        return buildL3Frame(f);
    };
    const std::vector<uint8_t> cut = frameWith({1, 0, 0, 0, 0, 0, 0, -1}, -1);
    const std::vector<uint8_t> first = frameWith({1, 0, 0, 0}, 0);
    ASSERT_TRUE(start(cut));
    const std::vector<int16_t> a = decodeAll({cut, cut});
    ASSERT_TRUE(start(first));
    const std::vector<int16_t> b = decodeAll({first, first});
    EXPECT_GT(rms(b, 0, 1), 50.0);
    EXPECT_EQ(a, b);
}

// Mixed blocks: with nothing in the long part, a mixed granule decodes as the
// same short granule; with nothing in the short part, as a long block.
TEST(MpaDecode, MixedBlocksMatchTheirLongAndShortParts) {
    auto frameWith = [](int blockType, int mixed, int firstLine, const std::vector<int>& quads) {
        L3Frame f;
        f.mode = 3;
        for (int g = 0; g < 2; ++g) {
            L3Channel& c = f.gr[g][0];
            c.blockType = blockType;
            c.mixed = mixed;
            c.bigValues = firstLine / 2;
            c.quads = quads;
            c.globalGain = 190;
        }
        return buildL3Frame(f);
    };
    const std::vector<int> shortValues = {1, 0, -1, 1, 0, 1, 0, 0, 1, 1, 0, -1};
    const std::vector<int> longValues = {1, 0, -1, 1, 0, 1, 0, 0};
    struct Pair {
        std::vector<uint8_t> mixed, plain;
    };
    const Pair pairs[] = {
        {frameWith(2, 1, 48, shortValues), frameWith(2, 0, 48, shortValues)},
        {frameWith(2, 1, 4, longValues), frameWith(0, 0, 4, longValues)},
    };
    for (const Pair& p : pairs) {
        ASSERT_TRUE(start(p.mixed));
        const std::vector<int16_t> a = decodeAll({p.mixed, p.mixed});
        ASSERT_TRUE(start(p.plain));
        const std::vector<int16_t> b = decodeAll({p.plain, p.plain});
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GT(rms(a, 0, 1), 50.0);
        EXPECT_EQ(a, b);
    }
}

TEST(MpaDecode, SpectrumRecorderCountsStereoGranules) {
    L3Frame stereo = toneFrame(100);
    std::vector<uint8_t> frame = buildL3Frame(stereo);
    ASSERT_TRUE(start(frame));
    const int before = mpa_spectrum_index.load();
    decodeAll({frame});
    EXPECT_EQ(mpa_spectrum_index.load(), (before + 2) % 512);
    const int slot = (before + 1) % 512;
    // Line 100 is in subband 5; both channels recorded it.
    EXPECT_GT(mpa_spectrum_ring[slot][5], 1.0f);
    EXPECT_GT(mpa_spectrum_ring[slot][32 + 5], 1.0f);
    EXPECT_EQ(mpa_spectrum_ring[slot][20], 0.0f);
    std::vector<std::vector<uint8_t>> many(255, frame);
    decodeAll(many);
    EXPECT_EQ(mpa_spectrum_index.load(), before);  // 512 granules: back where it was
    L3Frame mono;
    mono.mode = 3;
    frame = buildL3Frame(mono);
    ASSERT_TRUE(start(frame));
    decodeAll({frame, frame});
    EXPECT_EQ(mpa_spectrum_index.load(), before);
    // The mix-down form records nothing either.
    frame = buildL3Frame(stereo);
    ASSERT_TRUE(start(frame, kMpaMixDown));
    decodeAll({frame});
    EXPECT_EQ(mpa_spectrum_index.load(), before);
}

// The equaliser is the decoder's global state: whatever a test of it does,
// it is off again for the tests after it.
class MpaEqualiser : public ::testing::Test {
protected:
    SavedGlobal<decltype(mpa_eq_gains)> gains_{mpa_eq_gains};
    SavedGlobal<decltype(mpa_eq_enabled)> enabled_{mpa_eq_enabled};
};

TEST_F(MpaEqualiser, ActsOnLayer3AndLayer2MonoOnly) {
    // Lines 98 and 99 lie inside subband 5, clear of the alias butterflies.
    L3Frame f;
    for (int g = 0; g < 2; ++g) {
        for (int ch = 0; ch < 2; ++ch) {
            f.gr[g][ch].bigValues = 48;
            f.gr[g][ch].quads = {0, 0, 1, -1};
            f.gr[g][ch].globalGain = 200;
        }
    }
    const std::vector<uint8_t> l3 = buildL3Frame(f);
    L2Frame l2s;
    L2Frame l2m;
    l2m.mode = 3;
    l2m.bitrateIndex = 6;  // 96 kbit/s mono: table B
    const std::vector<uint8_t> l2stereo = buildL2Frame(l2s);
    const std::vector<uint8_t> l2mono = buildL2Frame(l2m);
    struct Case {
        const std::vector<uint8_t>* frame;
        bool removed;
    };
    const Case cases[] = {{&l3, true}, {&l2stereo, false}, {&l2mono, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(start(*c.frame));
        const std::vector<int16_t> plain = decodeAll({*c.frame, *c.frame});
        mpa_eq_gains[5] = 0.0f;
        mpa_eq_enabled = 1;
        ASSERT_TRUE(start(*c.frame));
        const std::vector<int16_t> eq = decodeAll({*c.frame, *c.frame});
        mpa_eq_enabled = 0;
        EXPECT_GT(rms(plain, 0, 1), 100.0);
        if (c.removed) {
            EXPECT_LT(rms(eq, 0, 1), 0.5);
        } else {
            EXPECT_EQ(eq, plain);
        }
    }
}

// Sample codes of Layer II: a 7-level code 0 is -3 x 2/7 of the scale factor,
// seen through the synthesis as a DC level in subband 0.
TEST(MpaDecode, Layer2RequantisationLevels) {
    L2Frame low;
    low.mode = 3;
    low.bitrateIndex = 6;
    low.subband = 0;
    low.allocation = 2;   // 7 levels
    low.scaleFactor = 3;  // 1.0 of full scale
    low.sample = 0;
    L2Frame high = low;
    high.sample = 6;
    ASSERT_TRUE(start(buildL2Frame(low)));
    const std::vector<int16_t> a = decodeAll({buildL2Frame(low), buildL2Frame(low), buildL2Frame(low)});
    ASSERT_TRUE(start(buildL2Frame(high)));
    const std::vector<int16_t> b = decodeAll({buildL2Frame(high), buildL2Frame(high), buildL2Frame(high)});
    // Steady state of the last frame: opposite signs, equal size.
    const double la = a[2 * 1152 + 600], hb = b[2 * 1152 + 600];
    EXPECT_LT(la, -1000.0);
    EXPECT_NEAR(la, -hb, 2.0);
}

// A free-format Layer III stream takes its frame size from the caller: a size
// of nothing or one past any input is no frame, whatever the pad bit says.
TEST(MpaDecode, FreeFormatSizeOutOfRangeIsNoFrame) {
    std::vector<uint8_t> frame(1200, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x02;  // free format, 44.1 kHz, padded
    frame[3] = 0x00;
    MpegHeader h = {};
    h.syncKind = 1;
    h.id = 1;
    h.layerCode = 1;
    h.protectionBit = 1;
    h.padBit = 1;
    uint8_t out[kMpaMaxOutputBytes];
    for (const int size : {0, -5, 1200, 0x7FFFFFFF}) {
        ASSERT_EQ(mpa_decode_init(&h, size, 0, 0, 0, 24000), 1);
        const DecodeResult r = mpa_decode_frame(frame.data(), static_cast<int>(frame.size()), out);
        EXPECT_EQ(r.inputBytes, 0) << size;
        EXPECT_EQ(r.outputBytes, 0) << size;
    }
    // One byte less fits with its pad byte.
    ASSERT_EQ(mpa_decode_init(&h, 1199, 0, 0, 0, 24000), 1);
    EXPECT_EQ(mpa_decode_frame(frame.data(), static_cast<int>(frame.size()), out).inputBytes, 1200);
}

// Damaged frames: every byte after the header flipped at random must decode
// to something or to nothing, inside the buffers (the sanitizers watch).
TEST(MpaDecode, DamagedFramesStayInBounds) {
    std::mt19937 rnd(7);
    std::vector<std::vector<uint8_t>> seeds = {buildL3Frame(toneFrame(60, 1, 3)), buildL2Frame(L2Frame())};
    L3Frame lsf = toneFrame(30, 1, 1);
    lsf.id = 0;
    lsf.bitrateIndex = 8;
    seeds.push_back(buildL3Frame(lsf));
    lsf.mpeg25 = 1;
    lsf.rateIndex = 2;
    seeds.push_back(buildL3Frame(lsf));
    uint8_t out[kMpaMaxOutputBytes];
    for (const auto& seed : seeds) {
        ASSERT_TRUE(start(seed));
        DecoderInfo info;
        mpa_decode_info(&info);
        for (int round = 0; round < 1500; ++round) {
            std::vector<uint8_t> f = seed;
            const int flips = 1 + rnd() % 40;
            for (int k = 0; k < flips; ++k) f[4 + rnd() % (f.size() - 4)] ^= static_cast<uint8_t>(1 + rnd() % 255);
            if (round % 5 == 0) f[2] = static_cast<uint8_t>(rnd());
            if (round % 7 == 0) f.resize(4 + rnd() % f.size());
            const DecodeResult r = mpa_decode_frame(f.data(), static_cast<int>(f.size()), out);
            ASSERT_LE(r.inputBytes, static_cast<int>(f.size()));
            if (r.inputBytes) {
                ASSERT_EQ(r.outputBytes, info.outputValues * 2);
            }
            if (round % 50 == 0) {
                ASSERT_TRUE(start(seed));
            }
        }
    }
}

}  // namespace
