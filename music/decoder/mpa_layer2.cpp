// Layer II: bit allocation, scale factors and requantised subband samples.
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

namespace {

// Picks the digit table for a grouped class. Any count other than 3 or 5 takes the third table, so
// call it for grouped classes only.
int groupIndex(int steps) { return steps == 3 ? 0 : (steps == 5 ? 1 : 2); }

}  // namespace

// Codes come in stream order: three parts, four granules each, then the entries, with three
// consecutive samples per entry. Scale factors change only between parts.
void mpa_layer2_samples_plain(MpaBitReader& br, const uint8_t* cls, const float (*factor)[3], int stop, int bound,
                              int skip, float* samples) {
    for (int part = 0; part < 3; ++part) {
        for (int g4 = 0; g4 < 4; ++g4) {
            // First of the granule's three slots. Part 1, granule 2 starts at slot (4 + 2) * 3 =
            // 18.
            float* slot0 = samples + (part * 4 + g4) * 3 * 64;
            for (int e = 0; e < stop;) {
                const int c = cls[e];
                const int span = e >= bound ? 2 : 1;
                int d[3] = {0, 0, 0};
                if (c) {
                    const MpaLayer2Class& k = mpa_l2_classes[c - 1];
                    // A grouped class packs three samples into one code word, which the table
                    // splits into signed digits.
                    if (k.grouped) {
                        const int8_t* g = mpa_l2_group_digits[groupIndex(k.steps)][br.get(k.codeBits)];
                        d[0] = g[0];
                        d[1] = g[1];
                        d[2] = g[2];
                    } else {
                        // Codes count up from zero, and subtracting half centres them: 7 steps
                        // turn codes 0 to 6 into -3 to 3.
                        const int half = (k.steps - 1) / 2;
                        d[0] = static_cast<int>(br.get(k.codeBits)) - half;
                        d[1] = static_cast<int>(br.get(k.codeBits)) - half;
                        d[2] = static_cast<int>(br.get(k.codeBits)) - half;
                    }
                }
                // From the bound on, both channels share the digits but scale them by their own
                // factors. An entry without a class is written as zeros, which clears what the
                // previous frame left there.
                for (int x = 0; x < span; ++x) {
                    const float f = c ? factor[e + x][part] : 0.0f;
                    for (int i = 0; i < 3; ++i) slot0[i * 64 + e + x] = static_cast<float>(d[i]) * f;
                }
                e += span;
            }
            // Entries past the stop still have codes in every granule, and these must be passed
            // over before the next granule starts.
            if (skip) br.skipBits(skip);
        }
    }
}

// As above with the classes looked up once per frame and one refill per
// entry: three codes of 16 bits at most fit in the 48 bits held.
void mpa_layer2_samples(MpaBitReader& br, const uint8_t* cls, const float (*factor)[3], int stop, int bound, int skip,
                        float* samples) {
    struct Code {
        const float* values;  // grouped: three per code word
        int32_t bits;         // 0: no samples
        float half;
    };
    // Indexed by entry, so stop must not exceed 64. For a shared pair only the first entry's code
    // is used.
    Code codes[64];
    for (int e = 0; e < stop; ++e) {
        Code& k = codes[e];
        k = Code{nullptr, 0, 0.0f};
        if (!cls[e]) continue;
        const MpaLayer2Class& c = mpa_l2_classes[cls[e] - 1];
        k.bits = c.codeBits;
        if (c.grouped) {
            k.values = mpa_l2_group_values[groupIndex(c.steps)][0];
        } else {
            k.half = static_cast<float>((c.steps - 1) / 2);
        }
    }
    for (int part = 0; part < 3; ++part) {
        for (int g4 = 0; g4 < 4; ++g4) {
            float* slot0 = samples + (part * 4 + g4) * 3 * 64;
            for (int e = 0; e < stop;) {
                const Code& k = codes[e];
                const int span = e >= bound ? 2 : 1;
                float d[3] = {0.0f, 0.0f, 0.0f};
                // Besides marking silence, the test keeps the shifts by 64 - n valid, as a shift
                // by 64 is undefined.
                if (k.bits) {
                    if (br.held < 48) br.fill();
                    const int n = k.bits;
                    if (k.values) {
                        // The top n bits of the cache are the code word, and each code word owns
                        // three consecutive floats.
                        const float* g = k.values + 3 * (br.cache >> (64 - n));
                        br.skip(n);
                        d[0] = g[0];
                        d[1] = g[1];
                        d[2] = g[2];
                    } else {
                        for (int i = 0; i < 3; ++i) {
                            d[i] = static_cast<float>(static_cast<int>(br.cache >> (64 - n))) - k.half;
                            br.skip(n);
                        }
                    }
                }
                for (int x = 0; x < span; ++x) {
                    const float f = k.bits ? factor[e + x][part] : 0.0f;
                    for (int i = 0; i < 3; ++i) slot0[i * 64 + e + x] = d[i] * f;
                }
                e += span;
            }
            if (skip) br.skipBits(skip);
        }
    }
}

// Reads the channels, conversion, frame size and subband limit that mpa_decode_init has just
// stored, so it must run after them. Returns 0 when the header has no usable allocation table.
int mpa_layer2_start(const MpegHeader& h) {
    if (h.layerCode != 2 || h.sampleRateIndex == 3) return 0;
    // No Layer II of MPEG 2.5 exists: its frames would never pass the sync.
    if (h.syncKind != 1) return 0;
    // A frame size of nothing or more than the largest frame cannot be framed.
    if (mpa_stream.frameBytes <= 4 || mpa_stream.frameBytes > 4096) return 0;
    int table;
    if (h.id == 0) {
        table = kMpaTableLsf;
    } else {
        // The table depends on sample rate, mono or not, and bitrate. A negative choice marks a
        // combination that is refused.
        table = mpa_l2_table_choice[h.sampleRateIndex][h.mode == 3 ? 1 : 0][h.bitrateIndex];
        if (table < 0) return 0;
    }
    MpaLayer2State& l2 = mpa_stream.l2;
    l2.table = &mpa_l2_tables[table];
    l2.channels = mpa_stream.channels;
    // Entries interleave the channels: in stereo, entry e is subband e / 2, left when even and
    // right when odd. A table of 27 subbands gives 54 entries, and a limit of 23 subbands stops at
    // entry 46.
    l2.entries = l2.table->subbands * l2.channels;
    int limit = mpa_stream.subbandLimit;
    if (limit > l2.table->subbands) limit = l2.table->subbands;
    l2.entryLimit = limit * l2.channels;
    int form = kL2FormMono;
    if (l2.channels == 2) {
        static const int forms[4] = {kL2FormStereo, kL2FormMixDown, kL2FormLeft, kL2FormRight};
        form = forms[mpa_stream.convert];
    }
    l2.output = mpa_select_layer2_output(mpa_stream.eightBit, mpa_stream.reduction, form);
    // Frames write only entries below the limit, so those above it keep the zeros set here for as
    // long as the stream runs.
    std::memset(l2.samples, 0, sizeof(l2.samples));
    std::memset(l2.cls, 0, sizeof(l2.cls));
    return 1;
}

DecodeResult mpa_layer2_frame(const uint8_t* input, int length, uint8_t* output) {
    const DecodeResult none = {0, 0};
    MpaLayer2State& l2 = mpa_stream.l2;
    MpaBitReader br;
    br.begin(input, length, 0);
    if (br.get(12) != 0xFFF) return none;
    br.get(3);  // id and layer
    const int protection = br.get(1);
    br.get(6);  // bitrate and sample-rate indexes
    const int pad = br.get(1);
    br.get(1);
    const int mode = br.get(2);
    const int modeExtension = br.get(2);
    // The size and allocation table were fixed at init, and the frame's own bitrate index is
    // skipped above. Only the pad bit varies the length.
    const int frameBytes = mpa_stream.frameBytes + pad;
    if (frameBytes > length) return none;
    // The frame's bits end at the frame: the next frame's bytes read as zero.
    br.limit = frameBytes;
    // 28 header bits are read by now. The last 4 are passed over, together with the 16-bit CRC
    // when the protection bit is 0; the CRC is not compared.
    br.get(protection ? 4 : 20);
    const int frameChannels = mode == 3 ? 1 : 2;
    // Both sizes are still reported for such a frame, so the caller can step past it. Silence is
    // 0x80 in 8-bit output because those samples are unsigned.
    if (frameChannels != l2.channels) {
        // A frame with another channel count than the stream's plays as silence.
        std::memset(output, mpa_stream.eightBit ? 0x80 : 0, mpa_stream.outputBytes);
        return DecodeResult{frameBytes, mpa_stream.outputBytes};
    }

    int bound;
    if (mode == 1) {
        // Joint stereo shares codes from subband 4 * (modeExtension + 1) on, doubled here because
        // entries count both channels. Extension 0 gives entry 8, which is subband 4.
        bound = (modeExtension + 1) * 8;
    } else if (mode == 3) {
        bound = 32;
    } else {
        // Beyond the last entry, so nothing is shared.
        bound = 64;
    }
    const MpaLayer2Table& t = *l2.table;
    const int nch = l2.channels;
    int skip = 0;
    for (int e = 0; e < l2.entries;) {
        const int sb = e / nch;
        const int width = t.nbal[sb];
        // A shared subband has one allocation code for both channels. Its class is stored twice
        // because each channel still has its own scale factors.
        if (nch == 2 && e >= bound) {
            const int c = t.classOf[sb][br.get(width)];
            l2.cls[e] = static_cast<uint8_t>(c);
            l2.cls[e + 1] = static_cast<uint8_t>(c);
            // Sums the bits that entries past the limit take in each granule. A shared pair counts
            // once, as its codes are sent once.
            if (e >= l2.entryLimit && c) skip += mpa_l2_sample_bits[c - 1];
            e += 2;
        } else {
            const int c = t.classOf[sb][br.get(width)];
            l2.cls[e] = static_cast<uint8_t>(c);
            if (e >= l2.entryLimit && c) skip += mpa_l2_sample_bits[c - 1];
            e += 1;
        }
    }
    // The selectors and scale factors are read for all entries, even those past the limit, because
    // the sample codes begin only after them.
    for (int e = 0; e < l2.entries; ++e) {
        if (l2.cls[e]) l2.scfsi[e] = static_cast<uint8_t>(br.get(2));
    }
    for (int e = 0; e < l2.entries; ++e) {
        const int c = l2.cls[e];
        if (!c) continue;
        int s0, s1, s2;
        // The selector tells which of the three parts share a scale factor: 0 sends three, 1
        // shares the first between parts 0 and 1, 2 sends one for all, and 3 shares the second
        // between parts 1 and 2.
        switch (l2.scfsi[e]) {
            case 0:
                s0 = br.get(6);
                s1 = br.get(6);
                s2 = br.get(6);
                break;
            case 1:
                s0 = s1 = br.get(6);
                s2 = br.get(6);
                break;
            case 2:
                s0 = s1 = s2 = br.get(6);
                break;
            default:
                s0 = br.get(6);
                s1 = s2 = br.get(6);
                break;
        }
        // Folding the class's step into the scale factor leaves one multiplication per sample.
        const float step = mpa_l2_step_factors[c - 1];
        l2.factor[e][0] = mpa_l2_scales[s0] * step;
        l2.factor[e][1] = mpa_l2_scales[s1] * step;
        l2.factor[e][2] = mpa_l2_scales[s2] * step;
    }

    const int stop = l2.entryLimit < l2.entries ? l2.entryLimit : l2.entries;
    // Mono passes 64 as the bound so that no two entries are taken as a pair.
    mpa_layer2_samples(br, l2.cls, l2.factor, stop, nch == 2 ? bound : 64, skip, l2.samples);
    l2.output(l2.samples, output, 36);
    return DecodeResult{frameBytes, mpa_stream.outputBytes};
}
