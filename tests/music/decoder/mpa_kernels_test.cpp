// The decoder's fast kernels against their plain forms on random input:
// bit-identical where the plain form is the same arithmetic, and the plain
// forms against the textbook sums where they are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

namespace {

// Runs each fast kernel and its plain form on the same random input and demands equal output, then
// holds the plain transforms and the requantisation against sums and powers in double precision.
// Every run gets its own copy of the data or its own bit reader, because the kernels write in
// place and move the reader on. Output buffers start with known contents and are compared whole,
// so a write outside the asked range shows as well as a wrong value. Each test seeds its own
// generator with a constant, which makes a failing round number repeatable. The Huffman tests
// gather what one run left behind in a ReaderRun, whose result stays 0 for the pair decoders, as
// they return nothing.
struct ReaderRun {
    std::vector<int32_t> values;
    int32_t consumed;
    int result;
};

// Every table over random bits, with the end mark anywhere from inside the
// data to past it, so that overruns stop both forms at the same pair.
TEST(MpaKernels, HuffmanPairsMatchTheBitByBitForm) {
    std::mt19937 rnd(11);
    std::vector<uint8_t> bytes(600);
    for (int round = 0; round < 200; ++round) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rnd());
        // The round picks the table, so 200 rounds take each of the 32 tables at least six times.
        const int table = round % 32;
        const int length = 40 + static_cast<int>(rnd() % 560);
        // The mark is drawn apart from the data length: with a length of 40 it falls anywhere from
        // 0 to 79, so some runs start already behind it and others meet it halfway.
        const int endMark = static_cast<int>(rnd() % (length + 40));
        const int skipped = static_cast<int>(rnd() % 8);
        const int from = 2 * static_cast<int>(rnd() % 40);
        const int to = from + static_cast<int>(rnd() % 540);
        // Both forms go through this one lambda, so the start position, the end mark and the
        // prefilled output are the same and only the decoder differs. The 12345 marks entries a
        // decoder left alone: where one form stops earlier than the other, the vectors differ.
        auto run = [&](void (*decode)(MpaBitReader&, int32_t*, int, int, int)) {
            MpaBitReader br;
            br.begin(bytes.data(), length, 0);
            br.get(skipped);
            br.endMark = endMark;
            ReaderRun r{std::vector<int32_t>(600, 12345), 0, 0};
            decode(br, r.values.data(), from, to, table);
            r.consumed = br.consumed();
            return r;
        };
        const ReaderRun fast = run(mpa_huffman_pairs), plain = run(mpa_huffman_pairs_plain);
        ASSERT_EQ(fast.values, plain.values) << "table " << table << " round " << round;
        // Equal values are not enough: whatever is read next starts where the reader was left.
        ASSERT_EQ(fast.consumed, plain.consumed) << "table " << table << " round " << round;
    }
}

TEST(MpaKernels, HuffmanQuadruplesMatchTheBitByBitForm) {
    std::mt19937 rnd(12);
    std::vector<uint8_t> bytes(300);
    for (int round = 0; round < 400; ++round) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rnd());
        // Odd rounds take table B and even rounds the other one, 200 rounds each.
        const int tableB = round & 1;
        const int endMark = static_cast<int>(rnd() % 320);
        // The start is a multiple of 4 from 0 to 76, while the end can be any line up to 575, so
        // the last quadruple may be cut by the end.
        const int big = 4 * static_cast<int>(rnd() % 20);
        const int end = big + static_cast<int>(rnd() % 500);
        // The range is -20 to 879, so some runs begin with the bit budget already overspent.
        const int bitsLeft = static_cast<int>(rnd() % 900) - 20;
        auto run = [&](int (*decode)(MpaBitReader&, int32_t*, int, int, int, int)) {
            MpaBitReader br;
            br.begin(bytes.data(), static_cast<int>(bytes.size()), 0);
            br.get(static_cast<int>(round % 8));
            br.endMark = endMark;
            ReaderRun r{std::vector<int32_t>(600, 777), 0, 0};
            r.result = decode(br, r.values.data(), big, end, bitsLeft, tableB);
            r.consumed = br.consumed();
            return r;
        };
        const ReaderRun fast = run(mpa_huffman_quads), plain = run(mpa_huffman_quads_plain);
        ASSERT_EQ(fast.values, plain.values) << "round " << round;
        ASSERT_EQ(fast.consumed, plain.consumed) << "round " << round;
        // The return value is compared too, since this decoder hands a count or position back to
        // its caller besides filling the lines.
        ASSERT_EQ(fast.result, plain.result) << "round " << round;
    }
}

// A spectrum of four subbands (18 lines each), their overlap and the rows.
struct LongBlock {
    // Subband k owns entries 18 * k to 18 * k + 17 of cur and ov, and one column of rows, which
    // has a row per time slot. All members are float arrays, so there is no padding and the whole
    // struct can be compared with memcmp.
    float cur[72], ov[72], rows[18][32];
};

// The rows are filled as well, since they are input when the transform adds to them, and otherwise
// show columns that should have stayed untouched.
LongBlock randomBlock(std::mt19937& rnd) {
    std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
    LongBlock b;
    for (float& v : b.cur) v = u(rnd);
    for (float& v : b.ov) v = u(rnd);
    for (auto& row : b.rows) {
        for (float& v : row) v = u(rnd);
    }
    return b;
}

TEST(MpaKernels, LongImdctFourSubbandsMatchThePlainFormBitForBit) {
    std::mt19937 rnd(13);
    std::uniform_real_distribution<float> w(-1.0f, 1.0f);
    for (int round = 0; round < 50; ++round) {
        float window[36];
        for (float& v : window) v = w(rnd);
        const int add = round & 1;
        LongBlock vec = randomBlock(rnd);
        LongBlock plain = vec;
        // The output starts at column 3, so the four subbands land in columns 3 to 6; the plain
        // form below gets the same columns one at a time.
        mpa_imdct_long4(vec.cur, vec.ov, window, &vec.rows[0][3], add);
        for (int k = 0; k < 4; ++k) {
            mpa_imdct_long_plain(plain.cur + 18 * k, plain.ov + 18 * k, window, &plain.rows[0][3 + k], add);
        }
        // Comparing bytes is stricter than comparing floats: it tells -0 from 0.
        ASSERT_EQ(0, std::memcmp(&vec, &plain, sizeof vec)) << "round " << round;
    }
}

// The plain form against the 36-point IMDCT summed in double precision.
TEST(MpaKernels, LongImdctIsTheWindowedTransformWithOverlap) {
    constexpr double pi = std::numbers::pi;
    std::mt19937 rnd(14);
    std::uniform_real_distribution<float> w(0.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        float window[36];
        for (float& v : window) v = w(rnd);
        const int add = round & 1;
        LongBlock b = randomBlock(rnd);
        // The transform overwrites cur and the rows, so the expected values have to come from a
        // copy taken before the call.
        const LongBlock before = b;
        mpa_imdct_long_plain(b.cur, b.ov, window, &b.rows[0][5], add);
        double worst = 0.0;
        for (int i = 0; i < 36; ++i) {
            double z = 0.0;
            // This is the 36-point sum cos(pi / 72 * (2i + 1 + 18) * (2k + 1)) with the constants
            // drawn together; 18 lines give 36 values.
            for (int k = 0; k < 18; ++k) z += before.cur[k] * std::cos(pi / 72.0 * (2 * i + 19) * (2 * k + 1));
            z *= window[i];
            double got, want;
            // The first 18 values are finished output: they take in the old overlap and, with add
            // set, what the row already held. The last 18 are left in cur, where they serve as the
            // overlap for the next block.
            if (i < 18) {
                want = z + before.ov[i] + (add ? before.rows[i][5] : 0.0);
                got = b.rows[i][5];
            } else {
                want = z;
                got = b.cur[i - 18];
            }
            worst = std::fmax(worst, std::fabs(got - want));
        }
        // Inputs of a few thousand: a float error of about 1e-7 per term.
        EXPECT_LT(worst, 0.05) << "round " << round;
    }
}

TEST(MpaKernels, RequantisationIsTheFourThirdsPowerScaled) {
    std::mt19937 rnd(15);
    const int32_t edges[] = {0, 1, -1, 15, -15, 16, 31, -32, 8206, -8206, 8207};
    std::vector<int32_t> xs(std::begin(edges), std::end(edges));
    // The cast comes before the subtraction, so the result is signed: a remainder of 0 becomes
    // -8206 and 16412 becomes 8206.
    for (int i = 0; i < 2000; ++i) xs.push_back(static_cast<int32_t>(rnd() % 16413) - 8206);
    for (const int32_t x : xs) {
        // A power of two, from 2^-30 to 2^9, scales without rounding, so the tolerance below is
        // spent on the 4/3 power alone.
        const float factor = std::ldexp(1.0f, static_cast<int>(rnd() % 40) - 30);
        // The sign is taken off first because pow gives NaN for a negative base with a fractional
        // exponent: -8 becomes -(8^(4/3)), that is -16, times the factor.
        const double want = (x < 0 ? -1.0 : 1.0) * std::pow(std::fabs(double(x)), 4.0 / 3.0) * factor;
        const float got = mpa_requantise(x, factor);
        EXPECT_NEAR(got, want, std::fabs(want) * 2e-7) << "x " << x;
        if (x == 0) {
            EXPECT_EQ(0.0f, got);
        }
    }
}

// Runs of lines with magnitudes in and past the table, at every start and length.
TEST(MpaKernels, RequantisedRunsMatchThePlainFormBitForBit) {
    std::mt19937 rnd(16);
    for (int round = 0; round < 300; ++round) {
        std::vector<int32_t> lines(40);
        // The three spreads give tiny values, the full range up to 8206, and values beyond it;
        // about a quarter of the lines are zero.
        const int spread = round % 3 == 0 ? 3 : (round % 3 == 1 ? 8206 : 20000);
        for (auto& x : lines) x = rnd() % 4 == 0 ? 0 : static_cast<int32_t>(rnd() % (2 * spread + 1)) - spread;
        // Runs of nothing but zeros are needed to see the returned flag come out as 0.
        if (round % 7 == 0) std::fill(lines.begin(), lines.end(), 0);
        const int from = static_cast<int>(rnd() % 12);
        const int to = from + static_cast<int>(rnd() % 28);
        // The 1.3 keeps the factor from being a power of two, so products round and a different
        // order of multiplication would show.
        const float factor = std::ldexp(1.0f, static_cast<int>(rnd() % 40) - 30) * 1.3f;
        std::vector<int32_t> plain = lines;
        const int32_t anyFast = mpa_requantise_lines(lines.data(), from, to, factor);
        const int32_t anyPlain = mpa_requantise_lines_plain(plain.data(), from, to, factor);
        ASSERT_EQ(plain, lines) << "round " << round;
        // Only zero or not zero is compared: the two forms may return different non-zero values.
        ASSERT_EQ(anyPlain != 0, anyFast != 0) << "round " << round;
    }
}

TEST(MpaKernels, SynthesisTransformOfFourSlotsMatchesThePlainFormBitForBit) {
    std::mt19937 rnd(18);
    std::uniform_real_distribution<float> u(-30000.0f, 30000.0f);
    constexpr double pi = std::numbers::pi;
    for (int round = 0; round < 50; ++round) {
        float in[4][32], out[4][32], plain[32];
        for (auto& slot : in) {
            // Every fifth round sets about half of the inputs to zero.
            for (float& v : slot) v = round % 5 == 0 && rnd() % 2 ? 0.0f : u(rnd);
        }
        mpa_synth_transform4(in, out);
        for (int t = 0; t < 4; ++t) {
            mpa_synth_transform_plain(in[t], plain);
            ASSERT_EQ(0, std::memcmp(plain, out[t], sizeof plain)) << "round " << round << " slot " << t;
            // And the plain form is the cosine sum it stands for.
            for (int j = 0; j < 32; ++j) {
                double want = 0.0;
                for (int k = 0; k < 32; ++k) want += in[t][k] * std::cos(j * (2 * k + 1) * pi / 64.0);
                // A sum can reach 32 * 30000 = 960000, where neighbouring floats are 0.0625 apart,
                // so 0.5 allows about eight such steps.
                ASSERT_NEAR(plain[j], want, 0.5) << "round " << round << " value " << j;
            }
        }
    }
}

// Random classes (none, grouped and plain codes of up to 16 bits), bounds
// and skips over random bits, read to the end of the data and past it.
TEST(MpaKernels, Layer2SamplesMatchTheCodeByCodeForm) {
    std::mt19937 rnd(17);
    std::vector<uint8_t> bytes(2000);
    for (int round = 0; round < 100; ++round) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rnd());
        uint8_t cls[64];
        float factor[64][3];
        for (int e = 0; e < 64; ++e) {
            // About a third of the entries carry nothing; the others get a class from 1 to 17.
            cls[e] = rnd() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rnd() % 17);
            for (float& f : factor[e]) f = static_cast<float>(rnd() % 1000) / 7.0f;
        }
        // A bound of 64 leaves no shared entries, and the loop below then does nothing; the other
        // rounds use 8, 16, 24 or 32.
        const int bound = round % 4 == 0 ? 64 : 8 * static_cast<int>(1 + rnd() % 4);
        // Shared entries come in pairs of one class.
        for (int e = bound; e + 1 < 64; e += 2) cls[e + 1] = cls[e];
        const int stop = static_cast<int>(rnd() % 65);
        const int skip = round % 5 == 0 ? static_cast<int>(rnd() % 200) : 0;
        const int length = static_cast<int>(100 + rnd() % 1900);
        auto run = [&](void (*decode)(MpaBitReader&, const uint8_t*, const float(*)[3], int, int, int, float*)) {
            std::vector<float> samples(36 * 64, -1.0f);
            MpaBitReader br;
            br.begin(bytes.data(), length, 0);
            br.get(static_cast<int>(round % 8));
            decode(br, cls, factor, stop, bound, skip, samples.data());
            // The reader position travels as one more sample, so a single comparison covers both.
            // It stays far below 2^24 for 2000 bytes and is therefore exact as a float.
            samples.push_back(static_cast<float>(br.consumed()));
            return samples;
        };
        ASSERT_EQ(run(mpa_layer2_samples_plain), run(mpa_layer2_samples)) << "round " << round;
    }
}

}  // namespace
