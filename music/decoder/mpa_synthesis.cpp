// Polyphase synthesis filter bank, PCM output routines and the spectrum recorder.
#include <cmath>
#include <cstring>

#include "music/decoder/mpa_internal.h"
#include "music/decoder/mpa_tables.h"

float mpa_eq_gains[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int32_t mpa_eq_enabled = 0;
float mpa_spectrum_ring[512][64];
int32_t mpa_spectrum_index = 0;
float* mpa_synthesis_tap = nullptr;
const uint8_t* mpa_tap_frame_start = nullptr;

namespace {

// History rings: 16 time slots of M transform outputs per channel. The
// 64-value vector of the standard follows from these 32 by symmetry. Each
// slot also keeps its low half reversed, so the window sums read forward.
constexpr int kSlotStride = 48;
float rings[2][16 * kSlotStride];
int ringSlot[2];

// Butterfly coefficients 0.5 / cos((2k + 1) pi / (4 N)) for N = 16, 8, 4, 2, 1.
float dctCoef32[16], dctCoef16[8], dctCoef8[4], dctCoef4[2], dctCoef2[1];

// Window in the order the sums read it, per output rate (M = 32, 16, 8).
// For 0 < j < M/2 one pass over the ring yields samples j and M - j.
struct Window {
    float p[8][16], q[8][16], r[8][16], s[8][16];
    float first[2][8];   // sample 0: current and previous slot weights
    float middle[8];     // sample M/2
};
Window windows[3];
bool coefficientsBuilt = false;

template <int N> const float* dctCoef();
template <> const float* dctCoef<32>() { return dctCoef32; }
template <> const float* dctCoef<16>() { return dctCoef16; }
template <> const float* dctCoef<8>() { return dctCoef8; }
template <> const float* dctCoef<4>() { return dctCoef4; }
template <> const float* dctCoef<2>() { return dctCoef2; }

// X[j] = sum_k x[k] cos(j (2k + 1) pi / (2 N)), split into halves of sums
// and scaled differences until single values remain.
template <int N> struct Dct {
    __attribute__((always_inline)) static inline void run(const float* x, float* X) {
        constexpr int H = N / 2;
        const float* c = dctCoef<N>();
        float a[H], b[H], A[H], B[H];
        for (int k = 0; k < H; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        Dct<H>::run(a, A);
        Dct<H>::run(b, B);
        for (int m = 0; m < H - 1; ++m) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + B[m + 1];
        }
        X[N - 2] = A[H - 1];
        X[N - 1] = B[H - 1];
    }
};
template <> struct Dct<1> {
    __attribute__((always_inline)) static inline void run(const float* x, float* X) { X[0] = x[0]; }
};

void buildCoefficients() {
    const double pi = 3.14159265358979323846;
    float* sets[5] = {dctCoef32, dctCoef16, dctCoef8, dctCoef4, dctCoef2};
    for (int level = 0, n = 16; n >= 1; ++level, n /= 2) {
        for (int k = 0; k < n; ++k) sets[level][k] = static_cast<float>(0.5 / std::cos((2 * k + 1) * pi / (4.0 * n)));
    }
    for (int r = 0; r < 3; ++r) {
        const int M = 32 >> r;
        Window& w = windows[r];
        std::memset(&w, 0, sizeof(w));
        auto D = [r](int n) { return static_cast<float>(mpa_synth_window[n << r] / 65536.0); };
        for (int i = 0; i < 8; ++i) {
            for (int j = 1; j < M / 2; ++j) {
                w.p[i][j] = D(2 * M * i + j);
                w.q[i][j] = -D(2 * M * i + M + j);
                w.r[i][j] = -D(2 * M * i + M - j);
                w.s[i][j] = -D(2 * M * i + 2 * M - j);
            }
            w.first[0][i] = D(2 * M * i);
            w.first[1][i] = -D(2 * M * i + M);
            w.middle[i] = -D(2 * M * i + 3 * M / 2);
        }
    }
    coefficientsBuilt = true;
}

// One time slot of one channel: transform the M subband samples into the
// ring and window the ring into M output samples.
template <int M> inline void synthSlot(int channel, const float* S, float* y) {
    constexpr int r = M == 32 ? 0 : (M == 16 ? 1 : 2);
    constexpr int H = M / 2;
    float* ring = rings[channel];
    const int slot = ringSlot[channel];
    float* X = ring + slot * kSlotStride;
    Dct<M>::run(S, X);
    for (int j = 0; j < H; ++j) X[M + j] = X[H - j];
    const Window& w = windows[r];
    constexpr int V = H / 4;   // vectors per half
    MpaVec4 acc1[V], acc2[V];
    for (int v = 0; v < V; ++v) acc1[v] = acc2[v] = MpaVec4{};
    float first = 0.0f, middle = 0.0f;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const float* A = ring + ((slot + 2 * i) & 15) * kSlotStride;
        const float* B = ring + ((slot + 2 * i + 1) & 15) * kSlotStride;
        first += w.first[0][i] * A[H] + w.first[1][i] * B[H];
        middle += w.middle[i] * B[0];
        // j = 0 has zero weights: the sums run over whole vectors;
        // B[M + j] holds B[H - j].
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            const MpaVec4 a = mpa_load4(A + H + 4 * v);
            const MpaVec4 b = mpa_load4(B + M + 4 * v);
            acc1[v] += mpa_load4(w.p[i] + 4 * v) * a + mpa_load4(w.q[i] + 4 * v) * b;
            acc2[v] += mpa_load4(w.r[i] + 4 * v) * a + mpa_load4(w.s[i] + 4 * v) * b;
        }
    }
    float s1[H], s2[H];
    for (int v = 0; v < V; ++v) {
        mpa_store4(s1 + 4 * v, acc1[v]);
        mpa_store4(s2 + 4 * v, acc2[v]);
    }
    y[0] = first;
    y[H] = middle;
    for (int j = 1; j < H; ++j) {
        y[j] = s1[j];
        y[M - j] = s2[j];
    }
}

inline void advance(int channel) { ringSlot[channel] = (ringSlot[channel] - 1) & 15; }

// Truncation toward zero, then the 16-bit range.
inline int toPcm(float v) {
    v = v > 32767.0f ? 32767.0f : v;
    v = v < -32768.0f ? -32768.0f : v;
    return static_cast<int>(v);
}

template <bool Eight>
inline void store(const float* y, int n, uint8_t* out, int index, int stride) {
    if (mpa_synthesis_tap != nullptr) {
        const int base = static_cast<int>((out - mpa_tap_frame_start) / (Eight ? 1 : 2));
        for (int j = 0; j < n; ++j) mpa_synthesis_tap[base + index + j * stride] = y[j];
    }
    int pcm[32];
    for (int j = 0; j < n; ++j) pcm[j] = toPcm(y[j]);
    if (Eight) {
        for (int j = 0; j < n; ++j) out[index + j * stride] = static_cast<uint8_t>((pcm[j] >> 8) ^ 0x80);
        return;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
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

// Only the full-rate transform of consecutive samples applies the gains.
inline const float* equalised(const float* S, float* tmp) {
    if (!mpa_eq_enabled) return S;
    for (int k = 0; k < 32; ++k) tmp[k] = S[k] * mpa_eq_gains[k];
    return tmp;
}

template <int R, bool Eight, int Form>
void layer2Output(const float* samples, uint8_t* out, int slots) {
    constexpr int M = 32 >> R;
    float gathered[32], eq[32], y[32], y2[32];
    for (int t = 0; t < slots; ++t) {
        const float* row = samples + t * 64;
        if (Form == kL2FormMono) {
            const float* S = (R == 0) ? equalised(row, eq) : row;
            synthSlot<M>(0, S, y);
            store<Eight>(y, M, out, t * M, 1);
        } else if (Form == kL2FormStereo) {
            for (int k = 0; k < M; ++k) gathered[k] = row[2 * k];
            synthSlot<M>(0, gathered, y);
            for (int k = 0; k < M; ++k) gathered[k] = row[2 * k + 1];
            synthSlot<M>(1, gathered, y2);
            store<Eight>(y, M, out, 2 * t * M, 2);
            store<Eight>(y2, M, out, 2 * t * M + 1, 2);
        } else {
            for (int k = 0; k < M; ++k) {
                if (Form == kL2FormMixDown) {
                    gathered[k] = (row[2 * k] + row[2 * k + 1]) * 0.5f;
                } else {
                    gathered[k] = row[2 * k + (Form == kL2FormRight ? 1 : 0)];
                }
            }
            synthSlot<M>(0, gathered, y);
            store<Eight>(y, M, out, t * M, 1);
        }
        advance(0);
        advance(1);
    }
}

template <int R, bool Eight, bool Two>
void layer3Output(const float* rows, uint8_t* out, int channel) {
    constexpr int M = 32 >> R;
    float eq[32], y[32];
    for (int t = 0; t < 18; ++t) {
        const float* row = rows + t * 32;
        const float* S = (R == 0) ? equalised(row, eq) : row;
        synthSlot<M>(channel, S, y);
        if (Two) {
            store<Eight>(y, M, out, 2 * t * M + channel, 2);
        } else {
            store<Eight>(y, M, out, t * M, 1);
        }
        advance(channel);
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

void mpa_synth_start() {
    if (!coefficientsBuilt) buildCoefficients();
    std::memset(rings, 0, sizeof(rings));
    ringSlot[0] = 0;
    ringSlot[1] = 0;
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
    float* slot = mpa_spectrum_ring[mpa_spectrum_index] + (channel ? 32 : 0);
    for (int s = 0; s < 32; ++s) slot[s] = sums[s];
    if (channel) {
        const int next = mpa_spectrum_index + 1;
        mpa_spectrum_index = next >= 512 ? 0 : next;
    }
}
