// Shared state and routines of the decoder core's files. Not for callers.
#pragma once
#include <cstdint>

#include "music/decoder/mpa_decoder.h"

// Most-significant-bit-first reader over a byte range. Bytes at and past
// `limit` read as zero without being touched, so a damaged length can make
// a reader run past its data but never past its buffer. The unread bits sit
// at the top of a 64-bit cache; whole bytes are counted in `held`.
struct MpaBitReader {
    const uint8_t* base;
    int32_t pos;    // next byte to load
    int32_t start;  // where the reader started
    int32_t limit;  // bytes that may be read
    uint64_t cache;
    int32_t held;
    int32_t endMark;  // Layer III: reading past this byte is an overrun

    void begin(const uint8_t* data, int32_t length, int32_t at) {
        base = data;
        pos = at;
        start = at;
        limit = length;
        cache = 0;
        held = 0;
        endMark = length;
    }
    inline void fill() {
        if (pos >= 0 && pos + 8 <= limit) {
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = (v << 8) | base[pos + i];
            cache |= v >> held;
            const int bytes = (63 - held) >> 3;
            pos += bytes;
            held += bytes * 8;
            return;
        }
        while (held <= 56) {
            const uint64_t b = (pos >= 0 && pos < limit) ? base[pos] : 0u;
            ++pos;
            cache |= b << (56 - held);
            held += 8;
        }
    }
    inline uint32_t peek(int n) {  // n from 1 to 32
        if (held < n) fill();
        return static_cast<uint32_t>(cache >> (64 - n));
    }
    inline void skip(int n) {  // after a peek of at least n
        cache <<= n;
        held -= n;
    }
    inline uint32_t get(int n) {
        if (n <= 0) return 0;
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    // Layer II: may skip far beyond what is held.
    void skipBits(int32_t n) {
        if (n > held) {
            n -= held;
            pos += n / 8;
            cache = 0;
            held = 0;
            get(n % 8);
        } else {
            skip(n);
        }
    }
    int32_t consumed() const { return (pos - start) * 8 - held; }
    // Past the end mark as a reader that holds at most 32 bits would be.
    bool overran() const { return ((start * 8 + consumed() + 32) >> 3) > endMark; }
};

// Four floats in one register (GCC and Clang vector extension) for the
// inner sums of the filter banks; loads and stores go through memcpy.
typedef float MpaVec4 __attribute__((vector_size(16)));
inline MpaVec4 mpa_load4(const float* p) {
    MpaVec4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void mpa_store4(float* p, MpaVec4 v) { __builtin_memcpy(p, &v, sizeof v); }

// Columns k..k+3 of four rows become four vectors, one row per lane (and back).
inline void mpa_transpose4(const float* r0, const float* r1, const float* r2, const float* r3, MpaVec4* x) {
    const MpaVec4 v0 = mpa_load4(r0), v1 = mpa_load4(r1), v2 = mpa_load4(r2), v3 = mpa_load4(r3);
    const MpaVec4 t0 = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
    const MpaVec4 t1 = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
    const MpaVec4 t2 = __builtin_shufflevector(v2, v3, 0, 4, 1, 5);
    const MpaVec4 t3 = __builtin_shufflevector(v2, v3, 2, 6, 3, 7);
    x[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    x[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    x[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    x[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Frame size without the pad slot from a parsed header (0 or less: none).
int mpa_frame_size(const MpegHeader& h);
int mpa_header_rate(const MpegHeader& h);

// Synthesis and output (synthesis file).
typedef void (*MpaLayer2Output)(const float* samples, uint8_t* out, int slots);
typedef void (*MpaLayer3Output)(const float* rows, uint8_t* out, int channel);
void mpa_synth_start();
// The synthesis transform of 32 subband samples, of four time slots at once
// (one per lane, the plain arithmetic in each) and of one.
void mpa_synth_transform4(const float (&in)[4][32], float (&out)[4][32]);
void mpa_synth_transform_plain(const float* in, float* out);
MpaLayer2Output mpa_select_layer2_output(int eightBit, int reduction, int form);
MpaLayer3Output mpa_select_layer3_output(int eightBit, int reduction, int twoChannels);
void mpa_record_spectrum(const float* rows, int channel);
enum {
    kL2FormMono,
    kL2FormStereo,
    kL2FormMixDown,
    kL2FormLeft,
    kL2FormRight
};

// History rings of the synthesis: 16 time slots of M transform outputs per
// channel. The 64-value vector of the standard follows from these 32 by
// symmetry. Each slot also keeps its low half reversed, so the window sums
// read forward, and is kept twice, 16 slots apart, so the sums read it
// without wrapping.
constexpr int kMpaSlotStride = 48;
struct MpaSynthesisState {
    alignas(16) float rings[2][32 * kMpaSlotStride];
    int32_t ringSlot[2];
};

// Layer II (layer2 file).
struct MpaLayer2Table;
struct MpaLayer2State {
    const MpaLayer2Table* table;
    int32_t entries;  // allocation entries (subbands, doubled for two channels)
    int32_t entryLimit;
    int32_t channels;
    MpaLayer2Output output;
    uint8_t cls[64];  // class + 1, 0 none
    uint8_t scfsi[64];
    float factor[64][3];  // scale factor x step factor per part
    float samples[36 * 64];
};
int mpa_layer2_start(const MpegHeader& h);
DecodeResult mpa_layer2_frame(const uint8_t* input, int length, uint8_t* output);
// The sample codes of one frame's twelve granules of three into `samples`
// (36 slots of 64 entries): classes + 1 per entry in `cls` (0 none),
// entries from `bound` on shared by two (one code, two factors), `skip`
// bits after each granule for the entries past `stop`. The _plain form
// reads code by code; it is the other's reference.
void mpa_layer2_samples(MpaBitReader& br, const uint8_t* cls, const float (*factor)[3], int stop, int bound, int skip,
                        float* samples);
void mpa_layer2_samples_plain(MpaBitReader& br, const uint8_t* cls, const float (*factor)[3], int stop, int bound,
                              int skip, float* samples);

// Layer III (layer3 and reconstruction files).
int mpa_layer3_start(const MpegHeader& h);
DecodeResult mpa_layer3_frame_mpeg1(const uint8_t* input, int length, uint8_t* output);
DecodeResult mpa_layer3_frame_mpeg2(const uint8_t* input, int length, uint8_t* output);

struct MpaGranuleInfo {
    int32_t part2_3_length;
    int32_t big_values;
    int32_t global_gain;
    int32_t scalefac_compress;
    int32_t window_switching_flag;
    int32_t block_type;
    int32_t mixed_block_flag;
    int32_t table_select[3];
    int32_t subblock_gain[3];
    int32_t region0_count;
    int32_t region1_count;
    int32_t preflag;
    int32_t scalefac_scale;
    int32_t count1table_select;
};

struct MpaCriticalBands {
    int32_t blockKind;       // 0 long, 1 short
    int32_t highestBand;     // short: the largest of the three windows
    int32_t firstShortBand;  // 12 none, 0 short, 3 mixed
    int32_t longBands;       // 22, 0, or 8 / 6 for mixed
    int32_t highestShort[3];
};

// Layer III state of the stream, shared by the bitstream and reconstruction files.
struct MpaLayer3State {
    int32_t modeMidSide;
    int32_t modeIntensity;
    int32_t jointStereo;  // the whole mode extension
    int32_t frameChannels;
    MpaGranuleInfo gr[2][2];  // [granule][channel]
    union Cell {
        int32_t i;
        float f;
    };
    Cell samples[2][2][576];  // [channel][granule][line]
    uint8_t scalefacLong[2][2][23];
    uint8_t scalefacShort[2][2][3][13];
    int32_t valueCount[2][2];
    MpaCriticalBands bands[2][2];
    // MPEG-2 intensity: the right channel's scale-factor length per band
    int32_t intensityScale;
    uint8_t slenLong[23];
    uint8_t slenShort[13];
    // Band tables and limits of the stream
    int16_t longEdges[23];
    int16_t shortEdges[14];
    int32_t bandLimit;
    int32_t longLimit;
    int32_t shortLimit;
    int32_t subbandsToTransform;
    int32_t mixedLongBands;
    int32_t mixedLongLines;
    int32_t gainAdjust;
    float rows[18][32];  // hybrid output, time slot by subband
};

// The main data of the frames read so far, which a frame's main data may
// begin in.
constexpr int kMpaReservoirBytes = 8192;
struct MpaReservoir {
    uint8_t bytes[kMpaReservoirBytes];
    int32_t writePos;
    int32_t bitPos;
};

// Huffman decoding of one granule's spectrum: the big-value pairs of
// [from, to) with one table, and the count1 quadruples from `big` up to
// `end` within `bitsLeft` bits (returns how many values may be nonzero).
// The _plain forms read bit by bit; they are the others' reference.
void mpa_huffman_pairs(MpaBitReader& br, int32_t* x, int from, int to, int table);
void mpa_huffman_pairs_plain(MpaBitReader& br, int32_t* x, int from, int to, int table);
int mpa_huffman_quads(MpaBitReader& br, int32_t* x, int big, int end, int bitsLeft, int tableB);
int mpa_huffman_quads_plain(MpaBitReader& br, int32_t* x, int big, int end, int bitsLeft, int tableB);

// One Huffman value x scaled: sign(x) |x|^(4/3) factor.
float mpa_requantise(int32_t x, float factor);
// Lines [from, to) requantised in place with one factor (the ints become
// floats); returns the OR of the ints, nonzero when any line is.
int32_t mpa_requantise_lines(int32_t* lines, int from, int to, float factor);
int32_t mpa_requantise_lines_plain(int32_t* lines, int from, int to, float factor);

// Long-block IMDCT with windowing and overlap-add: the 18 lines of a
// subband at `cur` become its 18 time slots in rows (stride 32; added to
// what rows hold when `add` is set) plus the overlap from `ov`, and `cur`
// keeps the new overlap. The 4 form does four neighbouring subbands with
// the plain form's arithmetic in each lane.
void mpa_imdct_long4(float* cur, const float* ov, const float* window, float* rows, int add);
void mpa_imdct_long_plain(float* cur, const float* ov, const float* window, float* rows, int add);

void mpa_reconstruct_granule(uint8_t* output, int granule);
void mpa_select_channel_routine(int convert, int channels);

// The decoder core's state: the stream's set-up, filled by mpa_decode_init,
// and all that the entry points, the layers and the synthesis keep between
// frames. One instance, for the one stream decoded at a time.
struct MpaStream {
    int32_t layerCode;
    int32_t id;
    int32_t mpeg25;
    int32_t channels;  // coded channels (1 or 2)
    int32_t outChannels;
    int32_t sampleRate;  // coded rate in Hz
    int32_t rateIndex;
    int32_t reduction;  // 0..2
    int32_t convert;    // channel conversion 0..3 (0 for mono streams)
    int32_t eightBit;
    int32_t subbandLimit;
    int32_t frameBytes;
    int32_t outputBytes;       // per frame
    int32_t valuesPerChannel;  // per frame
    DecoderInfo info;
    // The layer's frame routine chosen at init; none until a start succeeds.
    DecodeResult (*layerRoutine)(const uint8_t* input, int length, uint8_t* output);
    const uint8_t* tapFrameStart;  // the frame's output, for the synthesis tap
    alignas(64) MpaLayer2State l2;
    alignas(64) MpaLayer3State l3;
    void (*l3ChannelRoutine)(uint8_t* output, int granule);
    MpaLayer3Output l3Output;
    int32_t lsfGranule;  // alternates frame by frame; a start does not reset it
    alignas(64) MpaReservoir reservoir;
    alignas(64) MpaSynthesisState synthesis;
};

// Published globals: the decoder core's state, written by mpa_decode_init,
// the layers and the synthesis on the decoding thread and read only by the
// core's own files (and the decoder's tests).
extern MpaStream mpa_stream;
