// Layer III bitstream: side information, main-data reservoir, scale factors
// and Huffman decoding of each granule and channel.
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

namespace {

// Turns one Layer III frame into PCM, or reports that the bytes are no frame of the running
// stream. decodeFrame checks the header, reads the side information into the shared mpa_stream
// state and appends the frame's main data to a byte reservoir, because a granule's bits may begin
// in earlier frames. Then, for each granule, the channels get their scale factors and Huffman
// values, written as integers into the sample cells, and mpa_reconstruct_granule converts those
// cells in place and writes output. mpa_layer3_start has to run first: it sets the band edges,
// line limits and output routines that decoding relies on.
constexpr int kCompactAbove = 6692;

inline int longBandEnd(int k) {
    // Region counts can name bands past the table: they end at the spectrum's end.
    return (k >= 0 && k + 1 <= 22) ? mpa_stream.l3.longEdges[k + 1] : 576;
}

// The two bit lengths come from the 4-bit scalefac_compress: slen1 serves the lower bands and
// slen2 the upper ones. A length error here would shift the Huffman data that follows directly in
// the same bit stream.
void readScaleFactorsMpeg1(MpaBitReader& br, int gr, int ch, int scfsi) {
    MpaLayer3State& s = mpa_stream.l3;
    const MpaGranuleInfo& g = s.gr[gr][ch];
    uint8_t* sl = s.scalefacLong[gr][ch];
    uint8_t(*ss)[13] = s.scalefacShort[gr][ch];
    const int slen1 = mpa_slen_mpeg1[0][g.scalefac_compress & 15];
    const int slen2 = mpa_slen_mpeg1[1][g.scalefac_compress & 15];
    if (g.window_switching_flag && g.block_type == 2) {
        std::memset(sl, 0, 23);
        std::memset(ss, 0, 3 * 13);
        int firstShort = 0;
        if (g.mixed_block_flag) {
            // In a mixed block the eight long bands replace short bands 0 to 2, so the short
            // factors start at band 3.
            for (int b = 0; b < 8; ++b) sl[b] = static_cast<uint8_t>(br.get(slen1));
            firstShort = 3;
        }
        // Short band 12 has no transmitted factor and keeps the zero from the memset.
        for (int b = firstShort; b < 12; ++b) {
            const int n = b < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) ss[w][b] = static_cast<uint8_t>(br.get(n));
        }
        return;
    }
    static const int groupStart[5] = {0, 6, 11, 16, 21};
    for (int grp = 0; grp < 4; ++grp) {
        const int n = grp < 2 ? slen1 : slen2;
        // In granule 1 a set scfsi bit reuses granule 0's factors and reads no bits. The highest
        // bit stands for the first group: scfsi 8 copies bands 0 to 5 and reads bands 6 to 20.
        // Granule 0 must therefore be decoded before granule 1.
        const bool copy = gr == 1 && (scfsi & (8 >> grp));
        for (int b = groupStart[grp]; b < groupStart[grp + 1]; ++b) {
            sl[b] = copy ? s.scalefacLong[0][ch][b] : static_cast<uint8_t>(br.get(n));
        }
    }
    // Long bands 21 and 22 have no factor in the stream, so they are cleared against leftovers of
    // an earlier granule.
    sl[21] = 0;
    sl[22] = 0;
}

// One 9-bit code selects a table row with four bit lengths, a partition table number and, for the
// normal case, the preflag. The partition says how many factors use each length, and the running
// slot number is then mapped to a band and window.
void readScaleFactorsLsf(MpaBitReader& br, int gr, int ch) {
    MpaLayer3State& s = mpa_stream.l3;
    MpaGranuleInfo& g = s.gr[gr][ch];
    uint8_t* sl = s.scalefacLong[gr][ch];
    uint8_t(*ss)[13] = s.scalefacShort[gr][ch];
    std::memset(sl, 0, 23);
    std::memset(ss, 0, 3 * 13);
    const bool intensityChannel = ch == 1 && s.modeIntensity;
    const uint8_t* slen;
    int table;
    const int sfc = g.scalefac_compress & 511;
    if (intensityChannel) {
        // For the right channel of an intensity frame these values are stereo positions. The low
        // bit selects the intensity scale and the rest the row: 101 gives row 50 and scale 1.
        slen = mpa_lsf_slen_intensity[sfc >> 1];
        table = slen[4];
        g.preflag = 0;
        s.intensityScale = sfc & 1;
    } else {
        slen = mpa_lsf_slen_normal[sfc];
        table = slen[4];
        // The side information of these streams has no preflag bit, so readGranuleInfo leaves 0
        // and the real value is set here, before dequantisation uses it.
        g.preflag = slen[5];
    }
    // 0 is long, 1 is short and 2 is mixed. Short factors arrive window by window within a band:
    // for kind 1, slot 7 is band 2, window 1; for kind 2, slot 10 is band 4, window 1.
    const int kind = (g.window_switching_flag && g.block_type == 2) ? (g.mixed_block_flag ? 2 : 1) : 0;
    const uint8_t* parts = mpa_lsf_partitions[table][kind];
    int slot = 0;
    int lastSlen = 0;
    for (int p = 0; p < 4; ++p) {
        const int n = slen[p];
        for (int k = 0; k < parts[p]; ++k, ++slot) {
            const uint8_t v = static_cast<uint8_t>(br.get(n));
            int longBand = -1, shortBand = -1, window = 0;
            if (kind == 0) {
                longBand = slot;
            } else if (kind == 1) {
                shortBand = slot / 3;
                window = slot % 3;
            } else if (slot < 6) {
                longBand = slot;
            } else {
                shortBand = 3 + (slot - 6) / 3;
                window = (slot - 6) % 3;
            }
            // A slot beyond the stored bands still consumes its bits, which keeps the reader in
            // step, but its value is dropped.
            if (longBand >= 0 && longBand < 22) {
                sl[longBand] = v;
                // The length is kept along with the position because intensityStereo needs both to
                // index its table.
                if (intensityChannel) s.slenLong[longBand] = static_cast<uint8_t>(n);
            } else if (shortBand >= 0 && shortBand < 12) {
                ss[window][shortBand] = v;
                if (intensityChannel) s.slenShort[shortBand] = static_cast<uint8_t>(n);
            }
        }
        // Empty partitions are passed over, so lastSlen belongs to the last group that really held
        // factors.
        if (parts[p]) lastSlen = n;
    }
    if (intensityChannel) {
        // Bands without a transmitted position take the last group's length.
        s.slenLong[21] = s.slenLong[22] = static_cast<uint8_t>(lastSlen);
        s.slenShort[12] = static_cast<uint8_t>(lastSlen);
    }
}

// After `done` quadruples from `big`: one whose sign bits ran past the
// granule's bits is dropped; returns how many values may be nonzero.
int quadsEnd(int32_t* x, int big, int done, int bitsLeft) {
    // Just the last quadruple can be affected, since the decoding loops stop once the bit budget
    // is used up.
    if (bitsLeft < 0 && done > 0) {
        for (int k = 0; k < 4; ++k) x[big + 4 * done - 4 + k] = 0;
    }
    // Scans back for the last nonzero pair. If quadruple 2 is {1, 0, 0, 0} and nothing follows,
    // the result is 4 * 2 + 2 = 10.
    for (int q = done - 1; q >= 0; --q) {
        const int32_t* v = x + big + 4 * q;
        if (v[2] || v[3]) return 4 * q + 4;
        if (v[0] || v[1]) return 4 * q + 2;
    }
    return 0;
}

}  // namespace

// The bit-by-bit forms of the two routines below, kept as their reference.
void mpa_huffman_pairs_plain(MpaBitReader& br, int32_t* x, int from, int to, int tableNumber) {
    if (to - from < 2) return;
    const MpaHuffTable& t = mpa_huff_tables[tableNumber & 31];
    // A table without root bits codes a region of zeros and takes nothing from the stream.
    if (!t.rootBits) {
        for (int i = from; i < to; ++i) x[i] = 0;
        return;
    }
    const uint16_t* tab = mpa_huff_entries + t.offset;
    const int linbits = t.linbits;
    for (int i = from; i + 1 < to; i += 2) {
        int w = t.rootBits;
        const uint16_t* level = tab;
        uint32_t e = level[br.peek(w)];
        // Bit 15 marks a link: bits 12 to 14 give the width of the next index and the low 12 bits
        // its offset from the table's start. 0xB010 means 3 more bits at offset 16. Otherwise the
        // entry is a leaf with length, x and y: 0x0321 takes 3 bits and yields x = 2, y = 1.
        while (e & 0x8000) {
            br.skip(w);
            w = (e >> 12) & 7;
            level = tab + (e & 0xFFF);
            e = level[br.peek(w)];
        }
        br.skip(static_cast<int>(e >> 8));
        int vx = (e >> 4) & 15;
        int vy = e & 15;
        // The stream order is x escape, x sign, y escape, y sign. The escape is added to 15, so
        // extra bits worth 9 give 24. A zero value has no sign bit.
        if (vx == 15 && linbits) vx += static_cast<int>(br.get(linbits));
        if (vx && br.get(1)) vx = -vx;
        if (vy == 15 && linbits) vy += static_cast<int>(br.get(linbits));
        if (vy && br.get(1)) vy = -vy;
        x[i] = vx;
        x[i + 1] = vy;
        if (br.overran()) return;
    }
}

int mpa_huffman_quads_plain(MpaBitReader& br, int32_t* x, int big, int end, int bitsLeft, int tableB) {
    const int quads = (end - big) / 4;
    int done = 0;
    int pos = big;
    for (int q = 0; q < quads; ++q) {
        int pattern;
        if (tableB) {
            if (bitsLeft < 4) break;
            // Table B is a plain 4-bit code, inverted: 1111 means four zeros and 0000 four nonzero
            // values.
            pattern = static_cast<int>(br.get(4)) ^ 15;
            bitsLeft -= 4;
        } else {
            if (bitsLeft <= 0) break;
            const uint32_t e = mpa_count1_a[br.peek(6)];
            const int len = static_cast<int>(e >> 8);
            br.skip(len);
            bitsLeft -= len;
            pattern = e & 15;
        }
        for (int k = 0; k < 4; ++k) {
            int v = 0;
            // The highest pattern bit belongs to the first value: pattern 1010 makes values 0 and
            // 2 nonzero, and a sign bit follows for both of them.
            if (pattern & (8 >> k)) {
                v = br.get(1) ? -1 : 1;
                bitsLeft -= 1;
            }
            x[pos + k] = v;
        }
        pos += 4;
        ++done;
        if (br.overran()) break;
    }
    return quadsEnd(x, big, done, bitsLeft);
}

// Pairs of the big-value region [from, to) with one table; stops at an
// overrun. One refill per pair: a code (19 bits at most) and two values of
// 13 linbits and a sign each fit in the 48 bits held, so the pair decodes
// from a local copy of the cache, and the signs are taken without branches.
namespace {

// Tables 16 and up have escapes (linbits); the others have none to look for.
template <bool Escapes>
void pairsOfTable(MpaBitReader& br, int32_t* x, int from, int to, int tableNumber) {
    const MpaHuffTable& t = mpa_huff_tables[tableNumber & 31];
    const uint16_t* tab = mpa_huff_entries + t.offset;
    const int linbits = t.linbits;
    const int rootBits = t.rootBits;
    // The wide table resolves short codes in one look-up. If its entry is a link, the walk starts
    // again from the root table, which is correct because no bits have been consumed yet.
    const uint16_t* wide = mpa_huff_wide[tableNumber & 31];
    const int32_t overrunAt = br.endMark * 8 - 25;  // pos * 8 - held past this is overran()
    // The reader's state in locals: the stores to x could otherwise be its fields.
    uint64_t c = br.cache;
    int32_t held = br.held;
    int32_t loaded = br.pos * 8;
    for (int i = from; i + 1 < to; i += 2) {
        // fill() works on the reader's fields, so the local copies are written back before it and
        // reloaded after it.
        if (held < 48) {
            br.cache = c;
            br.held = held;
            br.fill();
            c = br.cache;
            held = br.held;
            loaded = br.pos * 8;
        }
        int used = 0;
        uint32_t e = wide[c >> (64 - kMpaHuffWideBits)];
        if (e & 0x8000) {
            int w = rootBits;
            const uint16_t* level = tab;
            // The unread bits sit at the top of c, so a shift right by 64 - w yields the next w
            // bits. w must not be 0, since a 64-bit shift is undefined; the caller has already
            // turned away tables without root bits.
            e = level[c >> (64 - w)];
            while (e & 0x8000) {
                c <<= w;
                used += w;
                w = (e >> 12) & 7;
                level = tab + (e & 0xFFF);
                e = level[c >> (64 - w)];
            }
        }
        const int len = static_cast<int>(e >> 8);
        c <<= len;
        used += len;
        int v[2] = {static_cast<int>((e >> 4) & 15), static_cast<int>(e & 15)};
        for (int k = 0; k < 2; ++k) {
            if constexpr (Escapes) {
                // Without a branch either: a value of 15 is a coin toss in loud music.
                const int extra = v[k] == 15 ? linbits : 0;
                // The test on extra is needed for the same reason: with extra at 0 the shift would
                // be by 64.
                v[k] += extra ? static_cast<int>(c >> (64 - extra)) : 0;
                c <<= extra;
                used += extra;
            }
            const int nonzero = v[k] != 0;
            // negative is -1 for a nonzero value whose sign bit is set, else 0. Then v = 5 becomes
            // (5 ^ -1) + 1 = -5, while a zero value consumes no bit.
            const int negative = -static_cast<int>((c >> 63) & static_cast<unsigned>(nonzero));
            v[k] = (v[k] ^ negative) - negative;
            c <<= nonzero;
            used += nonzero;
        }
        held -= used;
        x[i] = v[0];
        x[i + 1] = v[1];
        if (loaded - held > overrunAt) break;
    }
    // Regions follow one another in the stream, so the next table's call must find the reader
    // exactly where this one stopped.
    br.cache = c;
    br.held = held;
}

}  // namespace

void mpa_huffman_pairs(MpaBitReader& br, int32_t* x, int from, int to, int tableNumber) {
    if (to - from < 2) return;
    const MpaHuffTable& t = mpa_huff_tables[tableNumber & 31];
    if (!t.rootBits) {
        for (int i = from; i < to; ++i) x[i] = 0;
        return;
    }
    if (t.linbits) {
        pairsOfTable<true>(br, x, from, to, tableNumber);
    } else {
        pairsOfTable<false>(br, x, from, to, tableNumber);
    }
}

// Count1 quadruples from `big` up to `end`; returns how many values may be
// nonzero. As above: one refill per quadruple, signs without branches.
int mpa_huffman_quads(MpaBitReader& br, int32_t* x, int big, int end, int bitsLeft, int tableB) {
    const int quads = (end - big) / 4;
    const int32_t overrunAt = br.endMark * 8 - 25;
    int done = 0;
    int pos = big;
    for (int q = 0; q < quads; ++q) {
        // 16 bits are enough for a quadruple: at most 6 for the code and 4 for the signs.
        if (br.held < 16) br.fill();
        uint64_t c = br.cache;
        int used, pattern;
        if (tableB) {
            if (bitsLeft < 4) break;
            pattern = static_cast<int>(c >> 60) ^ 15;
            used = 4;
        } else {
            if (bitsLeft <= 0) break;
            const uint32_t e = mpa_count1_a[c >> 58];
            used = static_cast<int>(e >> 8);
            pattern = e & 15;
        }
        c <<= used;
        for (int k = 0; k < 4; ++k) {
            const int bit = (pattern >> (3 - k)) & 1;
            const int sign = static_cast<int>(c >> 63) & bit;
            // Gives 0 for a clear pattern bit, 1 for a set bit with sign 0 and -1 for a set bit
            // with sign 1.
            x[pos + k] = bit - 2 * sign;
            c <<= bit;
            used += bit;
        }
        br.cache = c;
        br.held -= used;
        // This may fall below zero when the last signs lie past the granule; quadsEnd then drops
        // that quadruple.
        bitsLeft -= used;
        pos += 4;
        ++done;
        if (br.pos * 8 - br.held > overrunAt) break;
    }
    return quadsEnd(x, big, done, bitsLeft);
}

namespace {

// Reads one channel's scale factors, three big-value regions and count1 quadruples, then clears
// the rest of the spectrum. Calls must follow the stream order, granule by granule and channel by
// channel, because res.bitPos carries the start from one call to the next.
void decodeChannel(int gr, int ch, int scfsi) {
    MpaLayer3State& s = mpa_stream.l3;
    MpaGranuleInfo& g = s.gr[gr][ch];
    MpaReservoir& res = mpa_stream.reservoir;
    MpaBitReader br;
    // The reader starts on a byte, so odd bits are read away: bitPos 1003 is byte 125 with 3 bits
    // to skip.
    const int startByte = res.bitPos >> 3;
    const int skipped = res.bitPos & 7;
    br.begin(res.bytes, res.writePos, startByte);
    br.get(skipped);
    // Advanced by the declared length, not by the bits used, so a damaged channel does not shift
    // the start of the next one.
    res.bitPos += g.part2_3_length;
    // Leaves some slack behind the granule: an end at bit 100 gives endMark 17, and the overrun
    // test trips past bit 17 * 8 - 25 = 111.
    br.endMark = (res.bitPos + 39) / 8;

    if (mpa_stream.id == 1) {
        readScaleFactorsMpeg1(br, gr, ch, scfsi);
    } else {
        readScaleFactorsLsf(br, gr, ch);
    }

    int32_t* x = &s.samples[ch][gr][0].i;
    // big_values counts pairs. Its 9 bits can name up to 1022 lines, hence the clamp to the band
    // limit.
    int big = 2 * g.big_values;
    if (big > s.bandLimit) big = s.bandLimit;
    int r1 = longBandEnd(g.region0_count);
    int r2 = longBandEnd(g.region0_count + g.region1_count + 1);
    // After these clamps 0 <= r1 <= r2 <= big holds, so the three regions cover the lines up to
    // big without overlapping.
    if (r1 > big) r1 = big;
    if (r2 > big) r2 = big;
    if (r2 < r1) r2 = r1;
    mpa_huffman_pairs(br, x, 0, r1, g.table_select[0]);
    mpa_huffman_pairs(br, x, r1, r2, g.table_select[1]);
    mpa_huffman_pairs(br, x, r2, big, g.table_select[2]);
    // consumed() includes the skipped bits, so they are added back to the length. What remains
    // after factors and pairs is the budget for the quadruples.
    const int bitsLeft = g.part2_3_length + skipped - br.consumed();
    const int count = big + mpa_huffman_quads(br, x, big, s.bandLimit, bitsLeft, g.count1table_select);
    s.valueCount[gr][ch] = count;
    const int limit = (g.block_type == 2) ? s.shortLimit : s.longLimit;
    // The tail must be cleared because this buffer still holds the overlap that hybrid saved in it
    // when the slot was last used.
    for (int i = count < limit ? count : limit; i < 576; ++i) x[i] = 0;
    // An overrun can leave regions unwritten, with old contents in place, so the whole spectrum is
    // silenced.
    if (br.overran()) {
        for (int i = 0; i < 576; ++i) x[i] = 0;
    }
}

// Header fields after the 12 sync bits, checked against the stream.
struct FrameHeader {
    // Raw field values. A protection bit of 1 means that no checksum follows the header; mode 3 is
    // one channel and mode 1 joint stereo.
    int id, layer, protection, bitrateIndex, rateIndex, pad, mode, modeExtension;
};

bool readHeader(MpaBitReader& br, FrameHeader& f) {
    f.id = br.get(1);
    f.layer = br.get(2);
    f.protection = br.get(1);
    f.bitrateIndex = br.get(4);
    f.rateIndex = br.get(2);
    f.pad = br.get(1);
    br.get(1);
    f.mode = br.get(2);
    f.modeExtension = br.get(2);
    if (f.mode != 1) f.modeExtension = 0;
    // Skips the last 4 header bits, plus the 16 checksum bits if present, so that the reader
    // stands at the side information.
    br.get(f.protection ? 4 : 20);
    // Frames of another version, layer or rate than the stream's are no frames of it.
    return f.id == mpa_stream.id && f.layer == 1 && f.rateIndex == mpa_stream.rateIndex;
}

int frameSize(const FrameHeader& f, int syncKind) {
    // Index 0 is free format: the header gives no rate, so the size known for the stream is used.
    // The result excludes the pad byte in either case.
    if (f.bitrateIndex == 0) return mpa_stream.frameBytes;
    MpegHeader h = {};
    h.syncKind = syncKind;
    h.id = f.id;
    h.layerCode = 1;
    h.bitrateIndex = f.bitrateIndex;
    h.sampleRateIndex = f.rateIndex;
    return mpa_frame_size(h);
}

void readGranuleInfo(MpaBitReader& br, MpaGranuleInfo& g, bool lsf) {
    MpaLayer3State& s = mpa_stream.l3;
    g.part2_3_length = br.get(12);
    g.big_values = br.get(9);
    // The gain moves in steps of 2^(1/4), so the 2 taken off for mid/side scales by 1/sqrt(2),
    // which the later sum and difference leave out. The mode flags must be set before this runs.
    g.global_gain = static_cast<int32_t>(br.get(8)) + s.gainAdjust - (s.modeMidSide ? 2 : 0);
    g.scalefac_compress = br.get(lsf ? 9 : 4);
    g.window_switching_flag = br.get(1);
    if (g.window_switching_flag) {
        g.block_type = br.get(2);
        g.mixed_block_flag = br.get(1);
        g.table_select[0] = br.get(5);
        g.table_select[1] = br.get(5);
        g.table_select[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblock_gain[w] = br.get(3);
        // Region counts are not transmitted with window switching. Both fixed pairs add up to band
        // 21, so the second region ends at longEdges[22].
        if (lsf && g.block_type == 2) {
            g.region0_count = 5;
            g.region1_count = 15;
        } else {
            g.region0_count = 7;
            g.region1_count = 13;
        }
    } else {
        for (int r = 0; r < 3; ++r) g.table_select[r] = br.get(5);
        g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
        g.region0_count = br.get(4);
        g.region1_count = br.get(3);
        g.block_type = 0;
        g.mixed_block_flag = 0;
    }
    g.preflag = lsf ? 0 : br.get(1);
    g.scalefac_scale = br.get(1);
    g.count1table_select = br.get(1);
}

// Appends the frame's main data; returns the frame's main-data begin
// (negative: the reservoir holds too little), or false when the frame is none.
bool appendMainData(const uint8_t* input, int frameBytes, int headerBytes, int mainDataBegin, int* begin) {
    MpaReservoir& res = mpa_stream.reservoir;
    // Moves the bytes this frame can refer back to down to the front. With writePos 6700 and
    // mainDataBegin 400, bytes 6300 to 6699 move to 0 and writePos becomes 400. This must come
    // before begin is computed.
    if (res.writePos > kCompactAbove) {
        const int keep = mainDataBegin < res.writePos ? mainDataBegin : res.writePos;
        std::memmove(res.bytes, res.bytes + res.writePos - keep, keep);
        res.writePos = keep;
    }
    const int bytes = frameBytes - headerBytes;
    if (bytes < 0 || bytes > kMpaReservoirBytes) return false;
    if (res.writePos + bytes > kMpaReservoirBytes) return false;
    *begin = res.writePos - mainDataBegin;
    // The data is stored even if begin is negative, so that later frames can refer back to it
    // while the reservoir fills.
    std::memcpy(res.bytes + res.writePos, input + headerBytes, bytes);
    res.writePos += bytes;
    return true;
}

DecodeResult silentFrame(uint8_t* output, int frameBytes) {
    // Unsigned 8-bit samples have their zero level at 0x80. A full frame of output is reported,
    // which keeps the timing.
    std::memset(output, mpa_stream.eightBit ? 0x80 : 0, mpa_stream.outputBytes);
    return DecodeResult{frameBytes, mpa_stream.outputBytes};
}

DecodeResult decodeFrame(const uint8_t* input, int length, uint8_t* output, bool lsf) {
    const DecodeResult none = {0, 0};
    MpaLayer3State& s = mpa_stream.l3;
    MpaBitReader br;
    br.begin(input, length, 0);
    const uint32_t sync = br.get(12);
    int syncKind;
    if (sync == 0xFFF) {
        syncKind = 1;
    } else if (lsf && sync == 0xFFE) {
        syncKind = 2;
    } else {
        return none;
    }
    FrameHeader f;
    // The 11-bit-style sync 0xFFE is accepted just for streams marked mpeg25, and 0xFFF just for
    // the others.
    if (!readHeader(br, f) || (syncKind == 2) != (mpa_stream.mpeg25 != 0)) return none;
    const int size = frameSize(f, syncKind);
    // A free-format size from the caller may be anything: compare before adding the pad byte.
    if (size <= 0 || size > length - f.pad) return none;
    const int frameBytes = size + f.pad;
    const int channels = f.mode == 3 ? 1 : 2;
    const int crcBytes = f.protection ? 0 : 2;
    // These sizes include the 4 header bytes: 36 is 4 + 32 for two MPEG-1 channels.
    const int sideBytes = lsf ? (channels == 1 ? 13 : 21) : (channels == 1 ? 21 : 36);
    if (frameBytes - crcBytes - sideBytes < 0) return none;
    if (channels != mpa_stream.channels) {
        // Another channel count than the stream's: concealed as silence.
        if (lsf) mpa_stream.lsfGranule ^= 1;
        return silentFrame(output, frameBytes);
    }
    s.jointStereo = f.modeExtension;
    s.modeMidSide = (f.modeExtension >> 1) & 1;
    s.modeIntensity = f.modeExtension & 1;
    s.frameChannels = channels;

    int mainDataBegin;
    int scfsi[2] = {0, 0};
    if (!lsf) {
        mainDataBegin = br.get(9);
        br.get(channels == 1 ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch) scfsi[ch] = br.get(4);
        for (int gr = 0; gr < 2; ++gr) {
            for (int ch = 0; ch < channels; ++ch) readGranuleInfo(br, s.gr[gr][ch], false);
        }
    } else {
        mainDataBegin = br.get(8);
        br.get(channels == 1 ? 1 : 2);
        for (int ch = 0; ch < channels; ++ch) readGranuleInfo(br, s.gr[mpa_stream.lsfGranule][ch], true);
    }
    int begin;
    if (!appendMainData(input, frameBytes, crcBytes + sideBytes, mainDataBegin, &begin)) return none;
    // The slot is taken before the toggle. Successive single-granule frames alternate between
    // slots 0 and 1, since the slot not being decoded holds the previous granule's overlap.
    const int gr0 = lsf ? mpa_stream.lsfGranule : 0;
    if (lsf) mpa_stream.lsfGranule ^= 1;
    if (begin < 0) return silentFrame(output, frameBytes);
    mpa_stream.reservoir.bitPos = begin * 8;
    const int granules = lsf ? 1 : 2;
    for (int k = 0; k < granules; ++k) {
        const int gr = lsf ? gr0 : k;
        // Both channels are decoded before reconstruction, because stereo processing combines
        // their spectra.
        for (int ch = 0; ch < channels; ++ch) decodeChannel(gr, ch, scfsi[ch]);
        mpa_reconstruct_granule(output + k * (mpa_stream.outputBytes / 2), gr);
    }
    return DecodeResult{frameBytes, mpa_stream.outputBytes};
}

}  // namespace

// Reads channels, convert, subbandLimit and the output settings from mpa_stream, so the caller
// must set them first. Returns 0, with nothing changed, for a sample rate index outside 0 to 2.
int mpa_layer3_start(const MpegHeader& h) {
    MpaLayer3State& s = mpa_stream.l3;
    if (h.sampleRateIndex < 0 || h.sampleRateIndex > 2) return 0;
    mpa_stream.reservoir.writePos = 0;
    mpa_stream.reservoir.bitPos = 0;
    // Three rates per version: MPEG-1 uses tables 0 to 2, MPEG-2 3 to 5 and sync kind 2 6 to 8.
    // MPEG-2 with rate index 1 gives table 4.
    const int table = (h.id == 1 ? 0 : (h.syncKind == 2 ? 6 : 3)) + h.sampleRateIndex;
    std::memcpy(s.longEdges, mpa_band_edges[table].longEdges, sizeof(s.longEdges));
    std::memcpy(s.shortEdges, mpa_band_edges[table].shortEdges, sizeof(s.shortEdges));
    const int longEnd = h.id == 1 ? s.longEdges[22] : s.longEdges[21];
    const int shortEnd = h.id == 1 ? s.shortEdges[13] : s.shortEdges[12];
    int bandLimit = longEnd + 8;
    if (bandLimit > 18 * mpa_stream.subbandLimit) bandLimit = 18 * mpa_stream.subbandLimit;
    s.bandLimit = bandLimit;
    s.longLimit = longEnd < bandLimit ? longEnd : bandLimit;
    s.shortLimit = 3 * shortEnd < bandLimit ? 3 * shortEnd : bandLimit;
    // Rounds up to whole subbands: 288 lines make 16 and 290 make 17.
    s.subbandsToTransform = (bandLimit + 17) / 18;
    // Must agree with the number of long factors that the two scale factor readers take for a
    // mixed block.
    s.mixedLongBands = h.id == 1 ? 8 : 6;
    s.mixedLongLines = s.longEdges[s.mixedLongBands];
    // Four gain steps halve the amplitude, so that the sum of two channels in mixDownRoutine is
    // their average.
    s.gainAdjust = (mpa_stream.channels == 2 && mpa_stream.convert == kMpaMixDown) ? -4 : 0;
    std::memset(s.rows, 0, sizeof(s.rows));
    // Also clears the saved overlap, so the first granule is not mixed with sound from an earlier
    // stream.
    std::memset(s.samples, 0, sizeof(s.samples));
    std::memset(s.valueCount, 0, sizeof(s.valueCount));
    std::memset(s.bands, 0, sizeof(s.bands));
    std::memset(s.scalefacLong, 0, sizeof(s.scalefacLong));
    std::memset(s.scalefacShort, 0, sizeof(s.scalefacShort));
    std::memset(s.gr, 0, sizeof(s.gr));
    mpa_select_channel_routine(mpa_stream.convert, mpa_stream.channels);
    mpa_stream.l3Output =
        mpa_select_layer3_output(mpa_stream.eightBit, mpa_stream.reduction, mpa_stream.outChannels == 2);
    return 1;
}

DecodeResult mpa_layer3_frame_mpeg1(const uint8_t* input, int length, uint8_t* output) {
    return decodeFrame(input, length, output, false);
}

DecodeResult mpa_layer3_frame_mpeg2(const uint8_t* input, int length, uint8_t* output) {
    return decodeFrame(input, length, output, true);
}
