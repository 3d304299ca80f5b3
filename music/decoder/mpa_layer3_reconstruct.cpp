// Layer III reconstruction: dequantisation, stereo processing, alias
// reduction, IMDCT with overlap-add, and the channel routines.
#include <cmath>
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

namespace {

// The sign goes on as a bit: a branch on it would be a coin toss per line.
inline float dequantise(int32_t x, float factor) {
    const uint32_t negative = static_cast<uint32_t>(x) & 0x80000000u;
    // The unsigned subtraction gives the right magnitude even for the most negative integer, where
    // a signed negation would overflow.
    const uint32_t a = negative ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    // The magnitude is raised to 4/3, from the table where it reaches and by pow above it. x = -8
    // gives 16 * factor, and the exclusive-or below turns it into -16 * factor.
    const float v =
        a < kMpaPow43Size ? factor * mpa_l3_pow43[a] : factor * static_cast<float>(std::pow(double(a), 4.0 / 3.0));
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits ^= negative;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

// Replaces the channel's integers with scaled floats in the same cells and records the highest
// band with a nonzero line, from which intensityStereo finds its start. Short bands are also
// reordered here, from window after window to interleaved windows.
void dequantiseChannel(int gr, int ch) {
    MpaLayer3State& s = mpa_stream.l3;
    const MpaGranuleInfo& g = s.gr[gr][ch];
    MpaLayer3State::Cell* cell = s.samples[ch][gr];
    MpaCriticalBands& cb = s.bands[gr][ch];
    int count = s.valueCount[gr][ch];
    if (count > 576) count = 576;
    const bool shortBlocks = g.window_switching_flag && g.block_type == 2;
    if (!shortBlocks) {
        cb.blockKind = 0;
        // A first short band of 12 marks a block without short bands; the test further down relies
        // on it.
        cb.firstShortBand = 12;
        cb.longBands = 22;
    } else if (g.mixed_block_flag) {
        cb.blockKind = 1;
        cb.firstShortBand = 3;
        cb.longBands = s.mixedLongBands;
    } else {
        cb.blockKind = 1;
        cb.firstShortBand = 0;
        cb.longBands = 0;
    }
    // The offset keeps the index in the table: the smallest gain is 0 - 4 - 2 = -6 and gives 0,
    // the largest is 255 and gives 261.
    int gi = g.global_gain + 6;
    if (gi < 0) gi = 0;
    if (gi > 261) gi = 261;
    const float gain = mpa_l3_gain_pow[gi];
    const int sfs = g.scalefac_scale & 1;
    const uint8_t* sfl = s.scalefacLong[gr][ch];
    int idx = 0;
    int highestLong = 0;
    // Works on whole bands, so it may pass count. Lines beyond it are integer zeros, which have
    // the same bits as 0.0f and may equally stay unconverted.
    for (int b = 0; b < cb.longBands && idx < count; ++b) {
        const int p = g.preflag ? mpa_pretab[b] : 0;
        // A set preflag selects a larger attenuation from the pretab row; the mask keeps the
        // factor inside the table.
        const float f = gain * mpa_l3_scale_pow[sfs][p][sfl[b] & 31];
        const int end = s.longEdges[b + 1];
        if (mpa_requantise_lines(&cell[0].i, idx, end, f)) highestLong = b;
        idx = end;
    }
    cb.highestShort[0] = cb.highestShort[1] = cb.highestShort[2] = cb.firstShortBand;
    if (cb.firstShortBand < 12) {
        // A separate buffer is needed because reordering in place would overwrite lines not yet
        // read.
        float tmp[576];
        const int startIdx = 3 * s.shortEdges[cb.firstShortBand];
        idx = startIdx;
        for (int b = cb.firstShortBand; b < 13 && idx < count; ++b) {
            const int width = s.shortEdges[b + 1] - s.shortEdges[b];
            const int base = 3 * s.shortEdges[b] - startIdx;
            for (int w = 0; w < 3; ++w) {
                const float f = gain * mpa_l3_subblock_gain[g.subblock_gain[w] & 7] *
                                mpa_l3_scale_pow[sfs][0][s.scalefacShort[gr][ch][w][b] & 31];
                bool nonzero = false;
                for (int j = 0; j < width; ++j) {
                    const int32_t x = cell[idx + w * width + j].i;
                    if (x) nonzero = true;
                    tmp[base + 3 * j + w] = dequantise(x, f);
                }
                if (nonzero) cb.highestShort[w] = b;
            }
            idx += 3 * width;
        }
        for (int i = startIdx; i < idx; ++i) cell[i].f = tmp[i - startIdx];
        if (idx > count) count = idx;
        int hi = cb.highestShort[0];
        if (cb.highestShort[1] > hi) hi = cb.highestShort[1];
        if (cb.highestShort[2] > hi) hi = cb.highestShort[2];
        cb.highestBand = hi;
    } else {
        cb.highestBand = highestLong;
    }
    s.valueCount[gr][ch] = count;
}

// Above the right channel's last nonzero band the left channel carries one shared signal, and the
// right channel's scale factors hold stereo positions. Both channels are rebuilt from the left
// lines with a pair of factors. Mid/side decoding has to be finished before, because it uses the
// lines below that bound.
void intensityStereo(int gr) {
    MpaLayer3State& s = mpa_stream.l3;
    float* L = &s.samples[0][gr][0].f;
    float* R = &s.samples[1][gr][0].f;
    const MpaCriticalBands& rb = s.bands[gr][1];
    const MpaCriticalBands& lb = s.bands[gr][0];
    const int leftCount = s.valueCount[gr][0];
    const int ms = s.modeMidSide;
    const uint8_t* sfl = s.scalefacLong[gr][1];
    const bool lsf = mpa_stream.id == 0;
    auto apply = [&](int i, const float* pair) {
        // The left line is saved first, since both results are computed from its old value.
        const float x = L[i];
        L[i] = x * pair[0];
        R[i] = x * pair[1];
    };
    if (rb.blockKind == 0) {
        for (int b = rb.highestBand + 1; b <= 20; ++b) {
            const float* pair;
            if (lsf) {
                const int slen = s.slenLong[b];
                // The table holds the positions of the different lengths one after another: length
                // 0 starts at 0, length 1 at 1, length 2 at 3. Length 2 with position 1 therefore
                // reads entry 3 + 1 = 4.
                pair = mpa_l3_intensity_lsf[s.intensityScale][ms][(1 << slen) - 1 + (sfl[b] & ((1 << slen) - 1))];
            } else {
                // Positions from 7 on are not valid intensity positions.
                const int pos = sfl[b] < 7 ? sfl[b] : 7;
                pair = mpa_l3_intensity_mpeg1[ms][pos];
            }
            // Lines from leftCount on are zero in the left channel, so splitting them would change
            // nothing.
            const int end = s.longEdges[b + 1] < leftCount ? s.longEdges[b + 1] : leftCount;
            for (int i = s.longEdges[b]; i < end; ++i) apply(i, pair);
        }
        return;
    }
    for (int w = 0; w < 3; ++w) {
        int from, to;
        if (lsf) {
            // For MPEG-2 the range is found per window, from the right channel's last nonzero band
            // to the left's. MPEG-1 uses one start for the three windows, taken from their
            // maximum.
            from = rb.highestShort[w] + 1;
            to = lb.highestShort[w];
        } else {
            from = rb.highestBand + 1;
            to = 11;
        }
        // Band 12 is the last short band; its edge b + 1 = 13 is the end of the table.
        if (to > 12) to = 12;
        for (int b = from; b <= to; ++b) {
            const int pos = s.scalefacShort[gr][1][w][b];
            const float* pair;
            if (lsf) {
                const int slen = s.slenShort[b];
                pair = mpa_l3_intensity_lsf[s.intensityScale][ms][(1 << slen) - 1 + (pos & ((1 << slen) - 1))];
            } else {
                pair = mpa_l3_intensity_mpeg1[ms][pos < 7 ? pos : 7];
            }
            const int width = s.shortEdges[b + 1] - s.shortEdges[b];
            const int base = 3 * s.shortEdges[b];
            for (int j = 0; j < width; ++j) {
                // Follows the interleaved order left by dequantiseChannel.
                const int i = base + 3 * j + w;
                if (!lsf && i >= leftCount) break;
                apply(i, pair);
            }
        }
    }
}

// Joins neighbouring subbands with eight butterflies across their boundary. Requires floats, so it
// runs after dequantisation, and after stereo processing has settled the counts.
void aliasReduce(int gr, int ch) {
    MpaLayer3State& s = mpa_stream.l3;
    const MpaGranuleInfo& g = s.gr[gr][ch];
    float* x = &s.samples[ch][gr][0].f;
    int& count = s.valueCount[gr][ch];
    const bool mixed = g.window_switching_flag && g.block_type == 2 && g.mixed_block_flag;
    int n = mixed ? 1 : (count + 7) / 18;
    if (n > 31) n = 31;
    for (int b = 0; b < n; ++b) {
        for (int i = 0; i < 8; ++i) {
            float& a = x[18 * b + 17 - i];
            float& c = x[18 * b + 18 + i];
            // Both results need both old values, so they are copied before either is overwritten.
            const float av = a, cv = c;
            a = av * mpa_l3_alias_cs[i] - cv * mpa_l3_alias_ca[i];
            c = cv * mpa_l3_alias_cs[i] + av * mpa_l3_alias_ca[i];
        }
    }
    // The butterflies spread energy 8 lines into the next subband: count 11 with one boundary
    // grows to 26. Without this, hybrid would leave out the second subband.
    if (count < 18 * n + 8) count = 18 * n + 8;
}

// The 36-point IMDCT of the long blocks is an 18-point DCT-IV,
//   X[m] = sum_k x[k] cos((2k + 1)(2m + 1) pi / 72),
// done as X[m] = Y[m] + Y[m + 1] with Y the DCT-II of x[k] / (2 cos((2k + 1) pi / 72)),
// whose even half is a 9-point DCT-II and odd half a 9-point DCT-IV (the
// same step again). T is a float or four subbands side by side, one per
// lane: each lane does the plain arithmetic, so the results are the same.

template <class T>
inline void dct2of9(const T* a, T* Y) {
    T sum[4], dif[4];
    for (int n = 0; n < 4; ++n) {
        // Mirrored inputs share a cosine up to its sign: even outputs depend on the sums and odd
        // outputs on the differences, which halves the multiplications.
        sum[n] = a[n] + a[8 - n];
        dif[n] = a[n] - a[8 - n];
    }
    Y[0] = sum[0] + sum[1] + sum[2] + sum[3] + a[4];
    for (int m = 2; m < 9; m += 2) {
        // The middle input's cosine is cos(m pi / 2): -1 for m = 2 and 6, +1 for m = 4 and 8, and
        // 0 for odd m, which is why the odd loop leaves a[4] out.
        T acc = (m & 2) ? -a[4] : a[4];
        for (int n = 0; n < 4; ++n) acc += sum[n] * mpa_l3_dct9_cos[m][n];
        Y[m] = acc;
    }
    for (int m = 1; m < 9; m += 2) {
        T acc = dif[0] * mpa_l3_dct9_cos[m][0];
        for (int n = 1; n < 4; ++n) acc += dif[n] * mpa_l3_dct9_cos[m][n];
        Y[m] = acc;
    }
}

template <class T>
inline void dct4of18(const T* x, T* X) {
    T y[18], a[9], b[9], A[9], B[9], Y[18];
    for (int n = 0; n < 18; ++n) y[n] = x[n] * mpa_l3_imdct_scale18[n];
    for (int n = 0; n < 9; ++n) {
        // Folding splits the 18-point transform: a yields the even outputs directly, and b, with
        // its own scaling, yields the odd ones through sums of neighbours.
        a[n] = y[n] + y[17 - n];
        b[n] = (y[n] - y[17 - n]) * mpa_l3_imdct_scale9[n];
    }
    dct2of9(a, A);
    dct2of9(b, B);
    for (int m = 0; m < 8; ++m) {
        Y[2 * m] = A[m];
        Y[2 * m + 1] = B[m] + B[m + 1];
    }
    Y[16] = A[8];
    // The term after the last is zero in a DCT-II, so B[8] and later Y[17] stand alone.
    Y[17] = B[8];
    for (int k = 0; k < 17; ++k) X[k] = Y[k] + Y[k + 1];
    X[17] = Y[17];
}

// Loads and stores of T from subband-major spectra (18 lines per subband):
// 18 values of one subband, or of four side by side through transposes.
inline void gather18(const float* p, float* x) { std::memcpy(x, p, 18 * sizeof(float)); }
inline void gather18(const float* p, MpaVec4* x) {
    // Lane j of x[k] receives line k of subband j. 18 is no multiple of 4, so the last two lines
    // are gathered singly.
    for (int k = 0; k < 16; k += 4) mpa_transpose4(p + k, p + 18 + k, p + 36 + k, p + 54 + k, x + k);
    for (int k = 16; k < 18; ++k) x[k] = MpaVec4{p[k], p[18 + k], p[36 + k], p[54 + k]};
}
inline void scatter18(float* p, const float* x) { std::memcpy(p, x, 18 * sizeof(float)); }
inline void scatter18(float* p, const MpaVec4* x) {
    for (int k = 0; k < 16; k += 4) {
        MpaVec4 r[4];
        mpa_transpose4(reinterpret_cast<const float*>(x + k), reinterpret_cast<const float*>(x + k + 1),
                       reinterpret_cast<const float*>(x + k + 2), reinterpret_cast<const float*>(x + k + 3), r);
        for (int j = 0; j < 4; ++j) mpa_store4(p + 18 * j + k, r[j]);
    }
    for (int k = 16; k < 18; ++k) {
        for (int j = 0; j < 4; ++j) p[18 * j + k] = x[k][j];
    }
}
// The unnamed second argument just selects the overload by type, so imdctLong can be written once
// for both widths.
inline float loadRow(const float* p, float) { return *p; }
inline MpaVec4 loadRow(const float* p, MpaVec4) { return mpa_load4(p); }
inline void storeRow(float* p, float v) { *p = v; }
inline void storeRow(float* p, MpaVec4 v) { mpa_store4(p, v); }

template <class T>
inline void imdctLong(float* cur, const float* ov, const float* window, float* rows, int add) {
    T x[18], d[18], o[18];
    // The spectrum and the old overlap are copied out first because cur is overwritten at the end
    // with the new overlap.
    gather18(cur, x);
    gather18(ov, o);
    dct4of18(x, d);
    for (int t = 0; t < 18; ++t) {
        // Window positions 0..17 from d[9..17] and -d[17..9 - 1]: the output half.
        const T z = t < 9 ? d[t + 9] * window[t] : -d[26 - t] * window[t];
        T v = z + o[t];
        // Adding lets a second channel be mixed onto rows that a first one has already filled.
        if (add) v += loadRow(rows + 32 * t, T{});
        storeRow(rows + 32 * t, v);
    }
    for (int t = 0; t < 18; ++t) {
        const int i = t + 18;
        // The second half of the windowed output mirrors around position 27: t = 8 and t = 9 both
        // use -d[0]. It stays in cur, where the next granule finds it as its overlap.
        x[t] = i < 27 ? -d[26 - i] * window[i] : -d[i - 27] * window[i];
    }
    scatter18(cur, x);
}

}  // namespace

float mpa_requantise(int32_t x, float factor) { return dequantise(x, factor); }

// Converts the lines in place and returns the bitwise OR of the integers, which is zero exactly if
// the lines were all zero. dequantiseChannel uses that to find the highest band.
int32_t mpa_requantise_lines_plain(int32_t* lines, int from, int to, float factor) {
    int32_t any = 0;
    for (int i = from; i < to; ++i) {
        const int32_t x = lines[i];
        any |= x;
        const float v = dequantise(x, factor);
        std::memcpy(lines + i, &v, sizeof v);
    }
    return any;
}

// Four lines at a time: the magnitudes' table look-ups stay scalar (SSE2 has
// no gather), the scaling and the sign are whole vectors.
int32_t mpa_requantise_lines(int32_t* lines, int from, int to, float factor) {
    typedef int32_t Int4 __attribute__((vector_size(16)));
    typedef uint32_t UInt4 __attribute__((vector_size(16)));
    Int4 any4 = Int4{};
    int i = from;
    for (; i + 4 <= to; i += 4) {
        Int4 x;
        std::memcpy(&x, lines + i, sizeof x);
        // The shift gives -1 for negative lanes and 0 for the others, so the next step negates
        // just the negative ones.
        const Int4 negative = x >> 31;
        const Int4 a = (x ^ negative) - negative;
        // Compared as unsigned: the most negative integer keeps its bit pattern under negation and
        // so counts as large instead of becoming a negative table index.
        const Int4 large = __builtin_convertvector(a, UInt4) > static_cast<uint32_t>(kMpaPow43Size - 1);
        if (large[0] | large[1] | large[2] | large[3]) {
            // One large lane sends the group through the scalar form, which can compute powers
            // beyond the table.
            any4[0] |= mpa_requantise_lines_plain(lines, i, i + 4, factor);
            continue;
        }
        any4 |= x;
        const MpaVec4 m =
            MpaVec4{mpa_l3_pow43[a[0]], mpa_l3_pow43[a[1]], mpa_l3_pow43[a[2]], mpa_l3_pow43[a[3]]} * factor;
        Int4 bits;
        std::memcpy(&bits, &m, sizeof bits);
        bits ^= x & static_cast<int32_t>(0x80000000u);
        std::memcpy(lines + i, &bits, sizeof bits);
    }
    // The plain form also takes the 0 to 3 lines left over.
    return (any4[0] | any4[1] | any4[2] | any4[3]) | mpa_requantise_lines_plain(lines, i, to, factor);
}

void mpa_imdct_long4(float* cur, const float* ov, const float* window, float* rows, int add) {
    imdctLong<MpaVec4>(cur, ov, window, rows, add);
}

void mpa_imdct_long_plain(float* cur, const float* ov, const float* window, float* rows, int add) {
    imdctLong<float>(cur, ov, window, rows, add);
}

namespace {

// Three 12-point IMDCTs of the interleaved windows, overlapped in 36 positions.
inline void imdctShort(const float* in, float* z) {
    // Cleared first because the windows are added up. They cover positions 6 to 17, 12 to 23 and
    // 18 to 29, so the first and last six stay zero.
    for (int i = 0; i < 36; ++i) z[i] = 0.0f;
    for (int w = 0; w < 3; ++w) {
        float d[6];
        for (int m = 0; m < 6; ++m) {
            float acc = 0.0f;
            for (int k = 0; k < 6; ++k) acc += in[3 * k + w] * mpa_l3_cos12[m][k];
            d[m] = acc;
        }
        float* o = z + 6 + 6 * w;
        const float* win = mpa_l3_imdct_window[2];
        // Six coefficients unfold into twelve outputs: d[3] to d[5], then -d[5] down to -d[0],
        // then -d[0] to -d[2].
        for (int i = 0; i < 3; ++i) o[i] += d[i + 3] * win[i];
        for (int i = 3; i < 9; ++i) o[i] += -d[8 - i] * win[i];
        for (int i = 9; i < 12; ++i) o[i] += -d[i - 9] * win[i];
    }
}

// Returns the subbands that hold output; updates the channel's counts.
int hybrid(int gr, int ch, bool add, int forceLongCount = -1) {
    MpaLayer3State& s = mpa_stream.l3;
    const MpaGranuleInfo& g = s.gr[gr][ch];
    float* cur = &s.samples[ch][gr][0].f;
    // The other granule slot holds the second halves saved by the previous call. Granules must
    // therefore alternate slots.
    float* ov = &s.samples[ch][gr ^ 1][0].f;
    const int blockType = g.window_switching_flag ? g.block_type : 0;
    int count = s.valueCount[gr][ch];
    int longCount = count;
    // Lines below longCount take the long transform and the rest the short one. A mixed block
    // splits at mixedLongLines, a purely short one has no long part.
    if (blockType == 2) longCount = g.mixed_block_flag ? s.mixedLongLines : 0;
    if (forceLongCount >= 0) longCount = forceLongCount;
    if (count > s.bandLimit) count = s.bandLimit;
    if (longCount > s.bandLimit) longCount = s.bandLimit;
    const int sbMax = s.subbandsToTransform;
    int sbLong = (longCount + 17) / 18;
    int sbAll = (count + 17) / 18;
    // For the previous slot valueCount no longer describes a spectrum but how far its saved
    // overlap reaches.
    int sbPrev = (s.valueCount[gr ^ 1][ch] + 17) / 18;
    if (sbLong > sbMax) sbLong = sbMax;
    if (sbAll > sbMax) sbAll = sbMax;
    if (sbPrev > sbMax) sbPrev = sbMax;
    const float* longWindow = mpa_l3_imdct_window[(blockType == 2) ? 0 : blockType];
    float z[36];
    int sb = 0;
    auto emit = [&](int band, const float* first18, const float* overlap) {
        if (add) {
            for (int t = 0; t < 18; ++t) s.rows[t][band] += first18[t] + overlap[t];
        } else {
            for (int t = 0; t < 18; ++t) s.rows[t][band] = first18[t] + overlap[t];
        }
    };
    // Four subbands at a time, then single ones: 7 long subbands are done as one group and three
    // singles.
    for (; sb + 4 <= sbLong; sb += 4) mpa_imdct_long4(cur + 18 * sb, ov + 18 * sb, longWindow, &s.rows[0][sb], add);
    for (; sb < sbLong; ++sb) mpa_imdct_long_plain(cur + 18 * sb, ov + 18 * sb, longWindow, &s.rows[0][sb], add);
    for (; sb < sbAll; ++sb) {
        imdctShort(cur + 18 * sb, z);
        emit(sb, z, ov + 18 * sb);
        std::memcpy(cur + 18 * sb, z + 18, 18 * sizeof(float));
    }
    const int transformed = sb;
    static const float zeros[18] = {};
    // These subbands have no new spectrum, but the tail of the previous granule must still sound.
    // Their lines in cur are zero and so serve as an empty overlap next time.
    for (; sb < sbPrev; ++sb) emit(sb, zeros, ov + 18 * sb);
    // When adding, the remaining rows hold the other channel's output and must not be cleared.
    if (!add) {
        for (; sb < sbMax; ++sb) {
            for (int t = 0; t < 18; ++t) s.rows[t][sb] = 0.0f;
        }
    }
    const int result = transformed > sbPrev ? transformed : sbPrev;
    // Leaves the extent for the next granule's sbPrev.
    s.valueCount[gr][ch] = 18 * result;
    return result;
}

// Negates the odd time slots of the odd subbands, as the polyphase synthesis after the hybrid
// filter expects. It must run once per set of rows; a second pass would undo it.
void frequencyInversion(int subbands) {
    MpaLayer3State& s = mpa_stream.l3;
    for (int t = 1; t < 18; t += 2) {
        for (int sb = 1; sb < subbands; sb += 2) s.rows[t][sb] = -s.rows[t][sb];
    }
}

void monoRoutine(uint8_t* out, int gr) {
    frequencyInversion(hybrid(gr, 0, false));
    mpa_stream.l3Output(&mpa_stream.l3.rows[0][0], out, 0);
}

void rightRoutine(uint8_t* out, int gr) {
    frequencyInversion(hybrid(gr, 1, false));
    mpa_stream.l3Output(&mpa_stream.l3.rows[0][0], out, 1);
}

// Both channels use the same rows, so channel 0 has to be written out before channel 1 is
// transformed.
void stereoRoutine(uint8_t* out, int gr) {
    for (int ch = 0; ch < 2; ++ch) {
        frequencyInversion(hybrid(gr, ch, false));
        mpa_record_spectrum(&mpa_stream.l3.rows[0][0], ch);
        mpa_stream.l3Output(&mpa_stream.l3.rows[0][0], out, ch);
    }
}

void mixDownRoutine(uint8_t* out, int gr) {
    MpaLayer3State& s = mpa_stream.l3;
    const MpaGranuleInfo& g0 = s.gr[gr][0];
    const MpaGranuleInfo& g1 = s.gr[gr][1];
    const int bt0 = g0.window_switching_flag ? g0.block_type : 0;
    const int bt1 = g1.window_switching_flag ? g1.block_type : 0;
    const bool mixed = (g0.window_switching_flag && g0.mixed_block_flag && bt0 == 2) ||
                       (g1.window_switching_flag && g1.mixed_block_flag && bt1 == 2);
    int subbands;
    // The transform is linear, so with equal window shapes the spectra can be summed first and
    // transformed once. With different shapes both are transformed, the second added onto the
    // first one's rows.
    if (bt0 == bt1 && !mixed) {
        float* L = &s.samples[0][gr][0].f;
        const float* R = &s.samples[1][gr][0].f;
        int m = s.valueCount[gr][0] > s.valueCount[gr][1] ? s.valueCount[gr][0] : s.valueCount[gr][1];
        if (m > s.bandLimit) m = s.bandLimit;
        for (int i = 0; i < m; ++i) L[i] += R[i];
        if (s.valueCount[gr][0] < m) s.valueCount[gr][0] = m;
        subbands = hybrid(gr, 0, false, bt0 == 2 ? 0 : -1);
    } else {
        subbands = hybrid(gr, 0, false);
        const int other = hybrid(gr, 1, true);
        if (other > subbands) subbands = other;
    }
    frequencyInversion(subbands);
    mpa_stream.l3Output(&s.rows[0][0], out, 0);
}

}  // namespace

// Called from mpa_layer3_start. One-channel streams take the mono routine whatever conversion was
// asked for, since there is no second channel to read.
void mpa_select_channel_routine(int convert, int channels) {
    if (channels == 1 || convert == kMpaLeftOnly) {
        mpa_stream.l3ChannelRoutine = monoRoutine;
    } else if (convert == kMpaRightOnly) {
        mpa_stream.l3ChannelRoutine = rightRoutine;
    } else if (convert == kMpaMixDown) {
        mpa_stream.l3ChannelRoutine = mixDownRoutine;
    } else {
        mpa_stream.l3ChannelRoutine = stereoRoutine;
    }
}

// Fixed order: dequantisation, mid/side, intensity, alias reduction, then the channel routine for
// transform and output. The steps share the same cells, which change from integers to floats in
// the first one.
void mpa_reconstruct_granule(uint8_t* output, int gr) {
    MpaLayer3State& s = mpa_stream.l3;
    const int channels = s.frameChannels;
    for (int ch = 0; ch < channels; ++ch) dequantiseChannel(gr, ch);
    if (channels == 2) {
        if (s.modeMidSide) {
            int m = s.valueCount[gr][0] > s.valueCount[gr][1] ? s.valueCount[gr][0] : s.valueCount[gr][1];
            if (s.modeIntensity) {
                const MpaCriticalBands& rb = s.bands[gr][1];
                // With intensity also on, mid/side stops after the right channel's last nonzero
                // band; the lines above belong to intensityStereo. A highest long band of 9 gives
                // longEdges[10] as the end.
                m = rb.blockKind == 0 ? s.longEdges[rb.highestBand + 1] : 3 * s.shortEdges[rb.highestBand + 1];
            }
            float* L = &s.samples[0][gr][0].f;
            float* R = &s.samples[1][gr][0].f;
            for (int i = 0; i < m; ++i) {
                const float mid = L[i], side = R[i];
                L[i] = mid + side;
                R[i] = mid - side;
            }
        }
        if (s.modeIntensity) intensityStereo(gr);
        // Stereo processing can put values into a channel beyond its own count, so both take the
        // larger one before alias reduction and the transform rely on it.
        if (s.jointStereo) {
            const int m = s.valueCount[gr][0] > s.valueCount[gr][1] ? s.valueCount[gr][0] : s.valueCount[gr][1];
            s.valueCount[gr][0] = m;
            s.valueCount[gr][1] = m;
        }
    }
    for (int ch = 0; ch < channels; ++ch) {
        // Purely short blocks have no long bands and skip alias reduction.
        if (s.bands[gr][ch].longBands > 0) aliasReduce(gr, ch);
    }
    mpa_stream.l3ChannelRoutine(output, gr);
}
