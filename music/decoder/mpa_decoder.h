// MPEG audio decoder core: Layer II and Layer III of MPEG-1, MPEG-2 and
// MPEG 2.5 to PCM. Plain functions over file-scope state: one stream at a
// time, one calling thread, nothing allocated per frame.
#pragma once
#include <atomic>
#include <cstdint>

struct MpegHeader {
    int32_t syncKind;       // 0 none, 1 twelve one-bits, 2 eleven one-bits and a zero (MPEG 2.5)
    int32_t id;             // 1 MPEG-1, 0 MPEG-2 or MPEG 2.5
    int32_t layerCode;      // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    int32_t protectionBit;  // 0: a CRC follows the header
    int32_t bitrateIndex;
    int32_t sampleRateIndex;
    int32_t padBit;
    int32_t privateBit;
    int32_t mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int32_t modeExtension;
    int32_t rightsBit;
    int32_t copyStatusBit;
    int32_t emphasis;
};

struct DecoderInfo {
    int32_t channels;
    int32_t outputValues;   // PCM values of one frame, all channels together
    int32_t sampleRate;     // after the rate reduction
    int32_t bitsPerSample;  // 16 or 8
    int32_t frameBytes;
    int32_t outputType;  // 0 linear PCM
};

struct DecodeResult {
    int32_t inputBytes;  // 0: no frame starts at the input
    int32_t outputBytes;
};

// Conversion argument of mpa_decode_init.
enum {
    kMpaChannelsAsCoded = 0,
    kMpaMixDown = 1,
    kMpaLeftOnly = 2,
    kMpaRightOnly = 3,
    kMpaEightBit = 8,
};

// Largest PCM output of one frame in bytes (1152 stereo 16-bit samples).
constexpr int kMpaMaxOutputBytes = 1152 * 2 * 2;

int mpa_parse_header(const uint8_t* data, int length, MpegHeader* header, int* bitrate);
int mpa_find_sync(const uint8_t* data, int length, MpegHeader* header, int* bitrate, int* offset);
int mpa_decode_init(const MpegHeader* header, int frameBytes, int reduction, int transform, int convert, int limitHz);
void mpa_decode_info(DecoderInfo* info);
// The input holds `length` bytes from a frame start; the output has room for
// the output bytes of one frame (DecoderInfo). A frame longer than the bytes
// given is not decoded: {0, 0}.
DecodeResult mpa_decode_frame(const uint8_t* input, int length, uint8_t* output);

struct MpaDispatchRow {
    int (*init)(const MpegHeader*, int, int, int, int, int);
    void (*info)(DecoderInfo*);
    DecodeResult (*decode)(const uint8_t*, int, uint8_t*);
};
extern const MpaDispatchRow mpa_dispatch_table[1];

// Published globals: written by the engine's decoder stage (the equaliser)
// and the decoding thread (the spectrum), read by the synthesis and the
// engine's spectrum source.
// Equaliser: one gain per subband, applied while mpa_eq_enabled is set.
extern float mpa_eq_gains[32];
extern int32_t mpa_eq_enabled;
// Per-subband magnitudes of the decoded Layer III two-channel granules:
// floats 0..31 left, 32..63 right; mpa_spectrum_index is the slot written next.
// The spectrum source reads them for the music panel from another thread
// with relaxed loads of the index (a slot read while it is written only
// shows a mixed bar for one frame).
extern float mpa_spectrum_ring[512][64];
extern std::atomic<int32_t> mpa_spectrum_index;
// Test-only look at the synthesis output before truncation: when set, every
// output routine also stores its samples, unscaled, at the same sample
// positions as the PCM it writes (room for 2304 floats).
extern float* mpa_synthesis_tap;
