// Frame headers, sync search and the decoder's entry points.
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

// The decoder's one instance of state, which ties its entry points together: mpa_decode_init fills
// it from a parsed header and picks a frame routine, and mpa_decode_frame runs that routine on
// each frame. A header normally comes from mpa_find_sync or mpa_parse_header, whose returned size
// is passed on as frameBytes. Both layers and the synthesis keep their data here between frames,
// so a second init replaces the first stream.
MpaStream mpa_stream;

namespace {

// The free-format search looks at this many bytes at most.
constexpr int kFreeFormatWindow = 10000;
constexpr int kFreeFormatMaxDistance = 2000;

int slotBytes(const MpegHeader& h) { return h.layerCode == 3 ? 4 : 1; }

// Measures a frame whose header gives no bitrate, by finding the distance at which the first two
// header bytes repeat. Returns the size without padding, or 0 when no distance holds up.
int freeFormatSize(const uint8_t* data, int length, const MpegHeader& h) {
    if (length > kFreeFormatWindow) length = kFreeFormatWindow;
    const int n = length - 3;
    int d = 24;
    while (d < kFreeFormatMaxDistance) {
        int e = -1;
        for (int i = d; i <= n - 1; ++i) {
            if (data[i] == data[0] && data[i + 1] == data[1]) {
                e = i;
                break;
            }
        }
        if (e < 0) return 0;
        // The distance found includes this frame's own padding. With padBit set and the next
        // header at 418, the base size is 417.
        const int s = e - h.padBit;
        if (s <= 0) return 0;
        int pos = 0;
        int frames = 0;
        bool ok = true;
        // One repeat may be chance inside the audio data, so the candidate must land on a matching
        // header at every step to the end of the window. Each frame's own pad bit lengthens its
        // step.
        for (;;) {
            const int pad = (data[pos + 2] >> 1) & 1;
            pos += s + (pad ? slotBytes(h) : 0);
            if (pos > n) break;
            if (data[pos] != data[0] || data[pos + 1] != data[1]) {
                ok = false;
                break;
            }
            ++frames;
        }
        if (ok && frames > 0) return s;
        // The match was false, so the search resumes one byte after it.
        d = e + 1;
    }
    return 0;
}

}  // namespace

int mpa_header_rate(const MpegHeader& h) {
    if (h.sampleRateIndex < 0 || h.sampleRateIndex > 3) return 0;
    const int version = h.id == 1 ? 0 : (h.syncKind == 2 ? 2 : 1);
    return mpa_sample_rates[version][h.sampleRateIndex];
}

// Frame size in bytes without the pad slot. 1152 samples are 144 bytes per bit of each sample, so
// 128 kbps at 44100 Hz gives 144000 * 128 / 44100 = 417, rounded down.
int mpa_frame_size(const MpegHeader& h) {
    const int rate = mpa_header_rate(h);
    if (rate <= 0 || h.layerCode < 1 || h.layerCode > 3) return 0;
    if (h.bitrateIndex < 0 || h.bitrateIndex > 15) return 0;
    const int kbps = mpa_bitrate_kbps[h.id & 1][3 - h.layerCode][h.bitrateIndex];
    // Dividing before multiplying by 4 keeps the size a whole number of four-byte slots.
    if (h.layerCode == 3) return 4 * (12000 * kbps / rate);
    if (h.layerCode == 2 || h.id == 1) return 144000 * kbps / rate;
    // Layer III with the id bit clear has 576 samples in a frame, hence half the factor.
    return 72000 * kbps / rate;
}

// Returns the frame size without padding, or 0 for a header that cannot be used. The bitrate is in
// bits per second. A failed sync leaves the header zeroed, while a later refusal leaves the fields
// as read.
int mpa_parse_header(const uint8_t* data, int length, MpegHeader* header, int* bitrate) {
    MpegHeader h = {};
    *header = h;
    *bitrate = 0;
    if (data == nullptr || length < 4) return 0;
    if (data[0] != 0xFF) return 0;
    if ((data[1] & 0xF0) == 0xF0) {
        h.syncKind = 1;
    } else if ((data[1] & 0xF0) == 0xE0) {
        h.syncKind = 2;
    } else {
        return 0;
    }
    h.id = (data[1] >> 3) & 1;
    h.layerCode = (data[1] >> 1) & 3;
    h.protectionBit = data[1] & 1;
    h.bitrateIndex = data[2] >> 4;
    h.sampleRateIndex = (data[2] >> 2) & 3;
    h.padBit = (data[2] >> 1) & 1;
    h.privateBit = data[2] & 1;
    h.mode = data[3] >> 6;
    h.modeExtension = (data[3] >> 4) & 3;
    h.rightsBit = (data[3] >> 3) & 1;
    h.copyStatusBit = (data[3] >> 2) & 1;
    h.emphasis = data[3] & 3;
    *header = h;
    // MPEG 2.5 is only defined with the id bit clear.
    if (h.layerCode == 0 || (h.syncKind == 2 && h.id == 1)) return 0;
    const int rate = mpa_header_rate(h);
    if (rate <= 0) return 0;
    int size;
    // Index 0 is free format: the size is measured from the data and the bitrate worked back from
    // it, so rounding shows. 417 bytes of Layer II at 44100 Hz give 127706.
    if (h.bitrateIndex == 0) {
        size = freeFormatSize(data, length, h);
        if (size <= 0) return 0;
        if (h.layerCode == 3) {
            *bitrate = size * rate / 48;
        } else if (h.layerCode == 2 || h.id == 1) {
            *bitrate = size * rate / 144;
        } else {
            *bitrate = size * rate / 72;
        }
        return size;
    }
    size = mpa_frame_size(h);
    if (size <= 0) return 0;
    *bitrate = mpa_bitrate_kbps[h.id][3 - h.layerCode][h.bitrateIndex] * 1000;
    return size;
}

int mpa_find_sync(const uint8_t* data, int length, MpegHeader* header, int* bitrate, int* offset) {
    *offset = 0;
    if (data == nullptr) return 0;
    for (int i = 0; i + 1 < length; ++i) {
        // Only the first eleven one-bits are tried. If the header there is refused the result is
        // 0, but the offset still names the place, so a caller can go on from the byte after it.
        if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
            *offset = i;
            return mpa_parse_header(data + i, length - i, header, bitrate);
        }
    }
    MpegHeader none = {};
    *header = none;
    *bitrate = 0;
    return 0;
}

int mpa_decode_init(const MpegHeader* header, int frameBytes, int reduction, int transform, int convert, int limitHz) {
    (void)transform;
    MpaStream& s = mpa_stream;
    // Cleared first, so that after any refusal below mpa_decode_frame returns {0, 0} instead of
    // running with half-set state.
    s.layerRoutine = nullptr;
    if (header == nullptr) return 0;
    const MpegHeader& h = *header;
    if (h.layerCode != 1 && h.layerCode != 2) return 0;
    if (h.syncKind != 1 && h.syncKind != 2) return 0;
    const int rate = mpa_header_rate(h);
    if (rate <= 0) return 0;
    if (reduction < 0) reduction = 0;
    if (reduction > 2) reduction = 2;
    if (limitHz < 1000) limitHz = 1000;
    s.layerCode = h.layerCode;
    s.id = h.id;
    s.mpeg25 = h.syncKind == 2;
    s.channels = h.mode == 3 ? 1 : 2;
    s.convert = s.channels == 2 ? (convert & 3) : 0;
    s.eightBit = (convert & kMpaEightBit) ? 1 : 0;
    s.reduction = reduction;
    s.sampleRate = rate;
    s.rateIndex = h.sampleRateIndex;
    s.frameBytes = frameBytes;
    // A subband is rate / 64 Hz wide, so this is the limit in subbands, rounded: 16000 Hz at 44100
    // gives 23. The product is taken in 64 bits because a large limitHz would overflow 32.
    int limit = static_cast<int>((static_cast<int64_t>(limitHz) * 64 + rate / 2) / rate);
    // Each reduction step halves the usable subbands. The cap is 31, 15 or 8 for reductions 0, 1
    // and 2.
    const int cap = (32 >> reduction) > 8 ? (32 >> reduction) - 1 : (32 >> reduction);
    if (limit > cap) limit = cap;
    s.subbandLimit = limit;
    s.outChannels = (s.channels == 2 && s.convert == 0) ? 2 : 1;
    const int perChannel = (h.layerCode == 2 || h.id == 1) ? 1152 : 576;
    s.valuesPerChannel = perChannel >> reduction;
    const int values = s.valuesPerChannel * s.outChannels;
    s.outputBytes = values * (s.eightBit ? 1 : 2);
    s.info.channels = s.outChannels;
    s.info.outputValues = values;
    s.info.sampleRate = rate >> reduction;
    s.info.bitsPerSample = s.eightBit ? 8 : 16;
    s.info.frameBytes = frameBytes;
    s.info.outputType = 0;
    int ok;
    // The layer starts read channels, convert, subbandLimit and frameBytes from the stream, so
    // they must come after the assignments above.
    if (h.layerCode == 2) {
        ok = mpa_layer2_start(h);
        if (ok) s.layerRoutine = mpa_layer2_frame;
    } else {
        ok = mpa_layer3_start(h);
        if (ok) s.layerRoutine = h.id == 1 ? mpa_layer3_frame_mpeg1 : mpa_layer3_frame_mpeg2;
    }
    if (!ok) return 0;
    mpa_synth_start();
    return 1;
}

void mpa_decode_info(DecoderInfo* info) {
    if (info != nullptr) *info = mpa_stream.info;
}

DecodeResult mpa_decode_frame(const uint8_t* input, int length, uint8_t* output) {
    DecodeResult none = {0, 0};
    MpaStream& s = mpa_stream;
    if (s.layerRoutine == nullptr || input == nullptr || output == nullptr || length < 4) return none;
    // Set before the routine runs, since the synthesis tap places its samples relative to the
    // start of this frame's output.
    s.tapFrameStart = output;
    return s.layerRoutine(input, length, output);
}

const MpaDispatchRow mpa_dispatch_table[1] = {{mpa_decode_init, mpa_decode_info, mpa_decode_frame}};
