// Hand-built MPEG audio frames for the decoder tests: Layer III frames whose
// spectra are coded as count1 quadruples of table B, and Layer II frames
// with chosen allocations.
#pragma once
#include <cstdint>
#include <vector>

struct BitWriter {
    std::vector<uint8_t> bytes;
    int bit = 0;
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bit == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> bit);
            bit = (bit + 1) & 7;
        }
    }
    int bits() const { return static_cast<int>(bytes.size()) * 8 - (bit ? 8 - bit : 0); }
};

struct L3Channel {
    int globalGain = 210;      // 210: a quantised 1 becomes about full scale
    int scalefacCompress = 0;  // 0: no scale-factor bits
    int blockType = 0;         // window switching when not 0
    int mixed = 0;
    int bigValues = 0;  // table 0 over the big-value region: zeros, no bits
    int subblockGain[3] = {0, 0, 0};
    int scalefacScale = 0;
    int preflag = 0;
    std::vector<std::pair<int, int>> scalefactors;  // (value, bits) in stream order
    std::vector<int> quads;                         // values -1, 0, 1 from 2 x bigValues on
    int extraPart2_3 = 0;                           // claim more bits than written
};

struct L3Frame {
    int id = 1;  // 1 MPEG-1, 0 MPEG-2
    int mpeg25 = 0;
    int rateIndex = 0;
    int bitrateIndex = 9;  // 128 kbit/s at MPEG-1
    int mode = 0;
    int modeExtension = 0;
    int protection = 1;
    int mainDataBegin = 0;
    int scfsi[2] = {0, 0};
    L3Channel gr[2][2];  // [granule][channel]; MPEG-2 uses granule 0
};

inline int l3FrameBytes(const L3Frame& f) {
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const int rate = rates[f.id ? 0 : (f.mpeg25 ? 2 : 1)][f.rateIndex];
    return f.id ? 144000 * kbps1[f.bitrateIndex] / rate : 72000 * kbps2[f.bitrateIndex] / rate;
}

inline void writeMainData(BitWriter& w, const L3Channel& c) {
    for (auto& sf : c.scalefactors) w.put(static_cast<uint32_t>(sf.first), sf.second);
    for (size_t q = 0; q < c.quads.size(); q += 4) {
        int pattern = 0;
        for (int k = 0; k < 4; ++k) {
            if (q + k < c.quads.size() && c.quads[q + k]) pattern |= 8 >> k;
        }
        w.put(static_cast<uint32_t>(pattern ^ 15), 4);
        for (int k = 0; k < 4; ++k) {
            if (q + k < c.quads.size() && c.quads[q + k]) w.put(c.quads[q + k] < 0 ? 1 : 0, 1);
        }
    }
}

inline std::vector<uint8_t> buildL3Frame(const L3Frame& f) {
    const int channels = f.mode == 3 ? 1 : 2;
    const int granules = f.id ? 2 : 1;
    // Main data first, to know each part's length.
    BitWriter main;
    int lengths[2][2] = {};
    for (int g = 0; g < granules; ++g) {
        for (int ch = 0; ch < channels; ++ch) {
            const int before = main.bits();
            writeMainData(main, f.gr[g][ch]);
            lengths[g][ch] = main.bits() - before + f.gr[g][ch].extraPart2_3;
        }
    }
    BitWriter w;
    w.put(f.mpeg25 ? 0xFFE : 0xFFF, 12);
    w.put(static_cast<uint32_t>(f.id), 1);
    w.put(1, 2);
    w.put(static_cast<uint32_t>(f.protection), 1);
    w.put(static_cast<uint32_t>(f.bitrateIndex), 4);
    w.put(static_cast<uint32_t>(f.rateIndex), 2);
    w.put(0, 1);  // pad
    w.put(0, 1);
    w.put(static_cast<uint32_t>(f.mode), 2);
    w.put(static_cast<uint32_t>(f.modeExtension), 2);
    w.put(0, 4);
    if (!f.protection) w.put(0, 16);
    if (f.id) {
        w.put(static_cast<uint32_t>(f.mainDataBegin), 9);
        w.put(0, channels == 1 ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch) w.put(static_cast<uint32_t>(f.scfsi[ch]), 4);
    } else {
        w.put(static_cast<uint32_t>(f.mainDataBegin), 8);
        w.put(0, channels == 1 ? 1 : 2);
    }
    for (int g = 0; g < granules; ++g) {
        for (int ch = 0; ch < channels; ++ch) {
            const L3Channel& c = f.gr[g][ch];
            w.put(static_cast<uint32_t>(lengths[g][ch]), 12);
            w.put(static_cast<uint32_t>(c.bigValues), 9);
            w.put(static_cast<uint32_t>(c.globalGain), 8);
            w.put(static_cast<uint32_t>(c.scalefacCompress), f.id ? 4 : 9);
            if (c.blockType) {
                w.put(1, 1);
                w.put(static_cast<uint32_t>(c.blockType), 2);
                w.put(static_cast<uint32_t>(c.mixed), 1);
                w.put(0, 5);
                w.put(0, 5);
                for (int k = 0; k < 3; ++k) w.put(static_cast<uint32_t>(c.subblockGain[k]), 3);
            } else {
                w.put(0, 1);
                w.put(0, 15);  // three zero tables
                w.put(0, 4);
                w.put(0, 3);
            }
            if (f.id) w.put(static_cast<uint32_t>(c.preflag), 1);
            w.put(static_cast<uint32_t>(c.scalefacScale), 1);
            w.put(1, 1);  // count1 table B
        }
    }
    std::vector<uint8_t> frame = w.bytes;
    frame.insert(frame.end(), main.bytes.begin(), main.bytes.end());
    frame.resize(static_cast<size_t>(l3FrameBytes(f)), 0);
    return frame;
}

// Layer II, MPEG-1 44.1 kHz: every entry gets allocation 0 except the chosen
// subbands, which carry one ungrouped class with one scale factor per frame.
struct L2Frame {
    int bitrateIndex = 10;  // 192 kbit/s: table B
    int mode = 0;
    int modeExtension = 0;
    int subband = 5;
    int allocation = 2;  // table B, subband 5: 7 levels
    int scaleFactor = 10;
    int sample = 6;  // code of every sample (6 of 7 levels: +3)
};

inline std::vector<uint8_t> buildL2Frame(const L2Frame& f) {
    static const int nbalB[30] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3,
                                  3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2};
    const int channels = f.mode == 3 ? 1 : 2;
    BitWriter w;
    w.put(0xFFF, 12);
    w.put(1, 1);
    w.put(2, 2);
    w.put(1, 1);
    w.put(static_cast<uint32_t>(f.bitrateIndex), 4);
    w.put(0, 2);
    w.put(0, 1);
    w.put(0, 1);
    w.put(static_cast<uint32_t>(f.mode), 2);
    w.put(static_cast<uint32_t>(f.modeExtension), 2);
    w.put(0, 4);
    for (int sb = 0; sb < 30; ++sb) {
        for (int ch = 0; ch < channels; ++ch) w.put(sb == f.subband ? f.allocation : 0, nbalB[sb]);
    }
    for (int ch = 0; ch < channels; ++ch) w.put(2, 2);  // one scale factor for the frame
    for (int ch = 0; ch < channels; ++ch) w.put(static_cast<uint32_t>(f.scaleFactor), 6);
    for (int g = 0; g < 12; ++g) {
        for (int ch = 0; ch < channels; ++ch) {
            for (int k = 0; k < 3; ++k) w.put(static_cast<uint32_t>(f.sample), 3);
        }
    }
    std::vector<uint8_t> frame = w.bytes;
    static const int kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    frame.resize(static_cast<size_t>(144000 * kbps[f.bitrateIndex] / 44100), 0);
    return frame;
}
