// Polyphase synthesis filter bank, PCM output routines and the spectrum recorder.
#include <cmath>
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

float mpa_eq_gains[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int32_t mpa_eq_enabled = 0;
float mpa_spectrum_ring[512][64];
std::atomic<int32_t> mpa_spectrum_index{0};
float* mpa_synthesis_tap = nullptr;

namespace {

template <int N>
const float* dctCoef();
template <>
const float* dctCoef<32>() {
    return mpa_synth_dct_coef32;
}
template <>
const float* dctCoef<16>() {
    return mpa_synth_dct_coef16;
}
template <>
const float* dctCoef<8>() {
    return mpa_synth_dct_coef8;
}
template <>
const float* dctCoef<4>() {
    return mpa_synth_dct_coef4;
}
template <>
const float* dctCoef<2>() {
    return mpa_synth_dct_coef2;
}

// X[j] = sum_k x[k] cos(j (2k + 1) pi / (2 N)), split into halves of sums
// and scaled differences until single values remain. T is a float or four
// time slots side by side, one per lane: each lane does the same arithmetic.
template <int N, class T>
struct Dct {
    __attribute__((always_inline)) static inline void run(const T* x, T* X) {
        constexpr int H = N / 2;
        const float* c = dctCoef<N>();
        T a[H], b[H], A[H], B[H];
        for (int k = 0; k < H; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        Dct<H, T>::run(a, A);
        Dct<H, T>::run(b, B);
        for (int m = 0; m < H - 1; ++m) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + B[m + 1];
        }
        X[N - 2] = A[H - 1];
        X[N - 1] = B[H - 1];
    }
};
template <class T>
struct Dct<1, T> {
    __attribute__((always_inline)) static inline void run(const T* x, T* X) { X[0] = x[0]; }
};

// The transforms of four time slots at once: the slots are independent, and
// side by side the butterflies need no shuffles.
template <int M>
inline void transform4(const float (&in)[4][32], float (&out)[4][32]) {
    MpaVec4 x[M], X[M];
    for (int k = 0; k < M; k += 4) mpa_transpose4(in[0] + k, in[1] + k, in[2] + k, in[3] + k, x + k);
    Dct<M, MpaVec4>::run(x, X);
    for (int k = 0; k < M; k += 4) {
        MpaVec4 r[4];
        mpa_transpose4(reinterpret_cast<const float*>(X + k), reinterpret_cast<const float*>(X + k + 1),
                       reinterpret_cast<const float*>(X + k + 2), reinterpret_cast<const float*>(X + k + 3), r);
        for (int t = 0; t < 4; ++t) mpa_store4(out[t] + k, r[t]);
    }
}

// One time slot of one channel: put its transform D into the ring and
// window the ring into M output samples.
template <int M>
inline void synthSlot(int channel, const float* D, float* y) {
    constexpr int r = M == 32 ? 0 : (M == 16 ? 1 : 2);
    constexpr int H = M / 2;
    MpaSynthesisState& state = mpa_stream.synthesis;
    const int slot = state.ringSlot[channel];
    float* const ring = state.rings[channel] + slot * kMpaSlotStride;  // slot k of the sums at ring + k * stride
    float* const again = ring + 16 * kMpaSlotStride;
    // The reversed half is read from D: loads across the fresh stores to the
    // ring would stall.
    for (int k = 0; k < M; ++k) ring[k] = again[k] = D[k];
    for (int j = 0; j < H; ++j) ring[M + j] = again[M + j] = D[H - j];
    const MpaSynthWindow& w = mpa_synth_windows[r];
    float middle = 0.0f;
    for (int i = 0; i < 8; ++i) middle += w.middle[i] * ring[(2 * i + 1) * kMpaSlotStride];
    // The sums run over whole vectors; B[M + j] holds B[H - j]. One vector of both sums at a time keeps the
    // accumulators in registers; the results go to y in whole vectors:
    // samples 4v..4v+3 from the first sums, M - 4v..M - 4v + 3 from the
    // second sums of vectors v and v - 1 (sample M - j is second sum j).
    constexpr int V = H / 4;  // vectors per half
    MpaVec4 previous = MpaVec4{};
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v) {
        MpaVec4 acc1 = MpaVec4{}, acc2 = MpaVec4{};
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const MpaVec4 a = mpa_load4(ring + 2 * i * kMpaSlotStride + H + 4 * v);
            const MpaVec4 b = mpa_load4(ring + (2 * i + 1) * kMpaSlotStride + M + 4 * v);
            acc1 += mpa_load4(w.p[i] + 4 * v) * a + mpa_load4(w.q[i] + 4 * v) * b;
            acc2 += mpa_load4(w.r[i] + 4 * v) * a + mpa_load4(w.s[i] + 4 * v) * b;
        }
        mpa_store4(y + 4 * v, acc1);
        if (v > 0) mpa_store4(y + M - 4 * v, __builtin_shufflevector(acc2, previous, 0, 7, 6, 5));
        previous = acc2;
    }
    const MpaVec4 m = {middle, 0.0f, 0.0f, 0.0f};
    mpa_store4(y + H, __builtin_shufflevector(m, previous, 0, 7, 6, 5));
}

inline void advance(int channel) {
    int32_t& slot = mpa_stream.synthesis.ringSlot[channel];
    slot = (slot - 1) & 15;
}

// Truncation toward zero, then the 16-bit range (clamping first gives the
// same result), four samples at a time.
typedef int32_t MpaInt4 __attribute__((vector_size(16)));
typedef uint32_t MpaUInt4 __attribute__((vector_size(16)));

template <bool Eight>
inline void store(const float* y, int n, uint8_t* out, int index, int stride) {
    if (mpa_synthesis_tap != nullptr) {
        const int base = static_cast<int>((out - mpa_stream.tapFrameStart) / (Eight ? 1 : 2));
        for (int j = 0; j < n; ++j) mpa_synthesis_tap[base + index + j * stride] = y[j];
    }
    int32_t pcm[32];
    for (int j = 0; j < n; j += 4) {
        MpaVec4 v = mpa_load4(y + j);
        const MpaVec4 hi = MpaVec4{} + 32767.0f, lo = MpaVec4{} - 32768.0f;
        v = v > hi ? hi : v;
        v = v < lo ? lo : v;
        const MpaInt4 q = __builtin_convertvector(v, MpaInt4);  // toward zero
        __builtin_memcpy(pcm + j, &q, sizeof q);
    }
    if (Eight) {
        for (int j = 0; j < n; ++j) out[index + j * stride] = static_cast<uint8_t>((pcm[j] >> 8) ^ 0x80);
        return;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (stride == 2) {
        // Interleaved frames, four at a time: the left channel writes whole
        // frames with an empty right half, which the right channel fills in.
        uint8_t* frames = out + 2 * (index & ~1);
        const bool right = (index & 1) != 0;
        for (int j = 0; j < n; j += 4) {
            MpaUInt4 q, f;
            __builtin_memcpy(&q, pcm + j, sizeof q);
            if (right) {
                __builtin_memcpy(&f, frames + 4 * j, sizeof f);
                f = (f & 0xFFFFu) | (q << 16);
            } else {
                f = q & 0xFFFFu;
            }
            __builtin_memcpy(frames + 4 * j, &f, sizeof f);
        }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const int16_t v = static_cast<int16_t>(pcm[j]);
        __builtin_memcpy(out + 2 * (index + j * stride), &v, 2);
    }
#else
    for (int j = 0; j < n; ++j) {
        const int at = index + j * stride;
        out[2 * at] = static_cast<uint8_t>(pcm[j] & 0xFF);
        out[2 * at + 1] = static_cast<uint8_t>((pcm[j] >> 8) & 0xFF);
    }
#endif
}

// One slot's samples into the transform input. Only the full-rate
// transform of consecutive samples applies the gains.
template <int M>
inline void takeRow(const float* S, float* x) {
    if (M == 32 && mpa_eq_enabled) {
        for (int k = 0; k < 32; ++k) x[k] = S[k] * mpa_eq_gains[k];
    } else {
        std::memcpy(x, S, M * sizeof(float));
    }
}

template <int R, bool Eight, int Form>
void layer2Output(const float* samples, uint8_t* out, int slots) {
    constexpr int M = 32 >> R;
    float in[2][4][32], D[2][4][32], y[32], y2[32];
    for (int t0 = 0; t0 < slots; t0 += 4) {
        const int n = slots - t0 < 4 ? slots - t0 : 4;
        for (int u = n; u < 4; ++u) std::memset(in[0][u], 0, sizeof in[0][u]);
        for (int u = n; u < 4; ++u) std::memset(in[1][u], 0, sizeof in[1][u]);
        for (int u = 0; u < n; ++u) {
            const float* row = samples + (t0 + u) * 64;
            float* x = in[0][u];
            if (Form == kL2FormMono) {
                if (R == 0) {
                    takeRow<M>(row, x);
                } else {
                    std::memcpy(x, row, M * sizeof(float));
                }
            } else if (Form == kL2FormStereo) {
                for (int k = 0; k < M; ++k) {
                    x[k] = row[2 * k];
                    in[1][u][k] = row[2 * k + 1];
                }
            } else {
                for (int k = 0; k < M; ++k) {
                    if (Form == kL2FormMixDown) {
                        x[k] = (row[2 * k] + row[2 * k + 1]) * 0.5f;
                    } else {
                        x[k] = row[2 * k + (Form == kL2FormRight ? 1 : 0)];
                    }
                }
            }
        }
        transform4<M>(in[0], D[0]);
        if (Form == kL2FormStereo) transform4<M>(in[1], D[1]);
        for (int u = 0; u < n; ++u) {
            const int t = t0 + u;
            if (Form == kL2FormStereo) {
                synthSlot<M>(0, D[0][u], y);
                synthSlot<M>(1, D[1][u], y2);
                store<Eight>(y, M, out, 2 * t * M, 2);
                store<Eight>(y2, M, out, 2 * t * M + 1, 2);
            } else {
                synthSlot<M>(0, D[0][u], y);
                store<Eight>(y, M, out, t * M, 1);
            }
            advance(0);
            advance(1);
        }
    }
}

template <int R, bool Eight, bool Two>
void layer3Output(const float* rows, uint8_t* out, int channel) {
    constexpr int M = 32 >> R;
    float in[4][32], D[4][32], y[32];
    for (int t0 = 0; t0 < 18; t0 += 4) {
        const int n = 18 - t0 < 4 ? 18 - t0 : 4;
        for (int u = n; u < 4; ++u) std::memset(in[u], 0, sizeof in[u]);  // unused lanes
        for (int u = 0; u < n; ++u) takeRow<M>(rows + (t0 + u) * 32, in[u]);
        transform4<M>(in, D);
        for (int u = 0; u < n; ++u) {
            const int t = t0 + u;
            synthSlot<M>(channel, D[u], y);
            if (Two) {
                store<Eight>(y, M, out, 2 * t * M + channel, 2);
            } else {
                store<Eight>(y, M, out, t * M, 1);
            }
            advance(channel);
        }
    }
}

template <int R, bool Eight>
constexpr MpaLayer2Output l2Row[5] = {layer2Output<R, Eight, kL2FormMono>, layer2Output<R, Eight, kL2FormStereo>,
                                      layer2Output<R, Eight, kL2FormMixDown>, layer2Output<R, Eight, kL2FormLeft>,
                                      layer2Output<R, Eight, kL2FormRight>};

const MpaLayer2Output* const layer2Family[2][3] = {
    {l2Row<0, false>, l2Row<1, false>, l2Row<2, false>},
    {l2Row<0, true>, l2Row<1, true>, l2Row<2, true>},
};

const MpaLayer3Output layer3Family[2][3][2] = {
    {{layer3Output<0, false, false>, layer3Output<0, false, true>},
     {layer3Output<1, false, false>, layer3Output<1, false, true>},
     {layer3Output<2, false, false>, layer3Output<2, false, true>}},
    {{layer3Output<0, true, false>, layer3Output<0, true, true>},
     {layer3Output<1, true, false>, layer3Output<1, true, true>},
     {layer3Output<2, true, false>, layer3Output<2, true, true>}},
};

}  // namespace

void mpa_synth_transform4(const float (&in)[4][32], float (&out)[4][32]) { transform4<32>(in, out); }

void mpa_synth_transform_plain(const float* in, float* out) { Dct<32, float>::run(in, out); }

void mpa_synth_start() {
    MpaSynthesisState& state = mpa_stream.synthesis;
    std::memset(state.rings, 0, sizeof(state.rings));
    state.ringSlot[0] = 0;
    state.ringSlot[1] = 0;
}

MpaLayer2Output mpa_select_layer2_output(int eightBit, int reduction, int form) {
    return layer2Family[eightBit ? 1 : 0][reduction][form];
}

MpaLayer3Output mpa_select_layer3_output(int eightBit, int reduction, int twoChannels) {
    return layer3Family[eightBit ? 1 : 0][reduction][twoChannels ? 1 : 0];
}

void mpa_record_spectrum(const float* rows, int channel) {
    float sums[32] = {};
    for (int t = 0; t < 18; ++t) {
        for (int s = 0; s < 32; ++s) sums[s] += std::fabs(rows[t * 32 + s]);
    }
    const int32_t index = mpa_spectrum_index.load(std::memory_order_relaxed);
    float* slot = mpa_spectrum_ring[index] + (channel ? 32 : 0);
    for (int s = 0; s < 32; ++s) slot[s] = sums[s];
    if (channel) mpa_spectrum_index.store(index + 1 >= 512 ? 0 : index + 1, std::memory_order_relaxed);
}
