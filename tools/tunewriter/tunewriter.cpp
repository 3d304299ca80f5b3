// Writes the demo songs as WAV files (PCM, stereo, 16-bit): short tunes made
// here from a chord progression, a melody drawn from a fixed seed, a bass
// line and a drum pattern, the same bytes from every build.
//
//   tunewriter SONG RATE OUT
//
// SONG: 1, 2 or 3; RATE: the sampling rate in Hz (8000 to 48000).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "traffic/wavefile.h"

namespace {

struct Song {
    double bpm;
    int root;            // MIDI note of the key
    int bars;            // four beats each
    int progression[4];  // scale degrees of the chords, one per bar, repeating
    uint32_t seed;
};

// About 32, 26 and 22 seconds.
constexpr Song kSongs[3] = {
    {120, 57, 16, {0, 5, 3, 4}, 11},
    {111, 62, 12, {0, 3, 4, 0}, 23},
    {131, 55, 12, {5, 3, 0, 4}, 37},
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) & 0xffff;
    }
    double unit() { return next() / 32768.0 - 1.0; }

private:
    uint32_t state_;
};

double frequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The MIDI note of a scale degree (any integer, octaves included) in a key.
int degreeNote(int root, int degree) {
    const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return root + 12 * octave + kMajor[degree - 7 * octave];
}

class Mix {
public:
    Mix(size_t frames, uint32_t rate) : left_(frames), right_(frames), rate_(rate) {}

    // One note: a tone of a few harmonics with an attack and an exponential decay, placed left to right by pan.
    void note(double start, double length, double hz, double gain, double pan, double brightness, double vibrato) {
        const size_t first = size_t(start * rate_);
        const size_t count = size_t(length * rate_);
        for (size_t i = 0; i < count && first + i < left_.size(); ++i) {
            const double t = double(i) / rate_;
            const double env =
                std::fmin(1.0, t / 0.01) * std::exp(-3.0 * t / length) * std::fmin(1.0, (length - t) / 0.02);
            const double phase = 2 * std::numbers::pi * hz * t + vibrato * std::sin(2 * std::numbers::pi * 5.5 * t);
            const double v =
                std::sin(phase) + brightness * std::sin(2 * phase) + 0.5 * brightness * std::sin(3 * phase);
            add(first + i, gain * env * v, pan);
        }
    }

    // A kick: a falling sine; a hat: a short burst of noise.
    void kick(double start) {
        const size_t first = size_t(start * rate_);
        double phase = 0;
        for (size_t i = 0; i < size_t(0.18 * rate_) && first + i < left_.size(); ++i) {
            const double t = double(i) / rate_;
            phase += 2 * std::numbers::pi * (50 + 90 * std::exp(-t * 30)) / rate_;
            add(first + i, 0.55 * std::exp(-t * 18) * std::sin(phase), 0.5);
        }
    }
    void hat(double start, Random& noise) {
        const size_t first = size_t(start * rate_);
        for (size_t i = 0; i < size_t(0.04 * rate_) && first + i < left_.size(); ++i)
            add(first + i, 0.08 * std::exp(-double(i) / rate_ * 90) * noise.unit(), 0.65);
    }

    std::vector<uint8_t> pcm() const {
        double peak = 1e-9;
        for (size_t i = 0; i < left_.size(); ++i)
            peak = std::fmax(peak, std::fmax(std::fabs(left_[i]), std::fabs(right_[i])));
        std::vector<uint8_t> out(left_.size() * 4);
        for (size_t i = 0; i < left_.size(); ++i) {
            const double sides[2] = {left_[i], right_[i]};
            for (int c = 0; c < 2; ++c) {
                const auto q = static_cast<int16_t>(std::lround(sides[c] / peak * 0.8 * 32767));
                out[4 * i + 2 * c] = uint8_t(uint16_t(q) & 0xff);
                out[4 * i + 2 * c + 1] = uint8_t(uint16_t(q) >> 8);
            }
        }
        return out;
    }

private:
    void add(size_t at, double v, double pan) {
        left_[at] += v * std::cos(pan * std::numbers::pi / 2);
        right_[at] += v * std::sin(pan * std::numbers::pi / 2);
    }

    std::vector<double> left_, right_;
    uint32_t rate_;
};

std::vector<uint8_t> compose(const Song& song, uint32_t rate) {
    const double beat = 60.0 / song.bpm;
    const double tail = 1.5;
    Mix mix(size_t((song.bars * 4 * beat + tail) * rate), rate);
    Random melody(song.seed), noise(song.seed + 1);
    int degree = 7;
    for (int bar = 0; bar < song.bars; ++bar) {
        const int chord = song.progression[bar % 4];
        const double at = bar * 4 * beat;
        const bool last = bar == song.bars - 1;
        // The chord, held softly; the bass on every beat.
        for (int k = 0; k < 3; ++k)
            mix.note(at, 4 * beat, frequency(degreeNote(song.root, chord + 2 * k)), 0.10, 0.75, 0.2, 0);
        for (int b = 0; b < 4; ++b) {
            const int step = b % 2 == 0 ? 0 : 4;
            mix.note(at + b * beat, beat * 0.9, frequency(degreeNote(song.root - 12, chord + step)), 0.28, 0.45, 0.6,
                     0);
            if (bar > 0 && !last) {
                if (b % 2 == 0) mix.kick(at + b * beat);
                mix.hat(at + (b + 0.5) * beat, noise);
            }
        }
        // The melody: eighth notes that walk the scale, leaning on the chord's tones, and rest now and then.
        const int phraseBars = bar % 4 == 3 ? 2 : 8;
        for (int e = 0; e < phraseBars; ++e) {
            const uint32_t r = melody.next();
            if (r % 7 == 0 && e > 0) continue;
            const int move = int(r % 5) - 2;
            degree += move;
            const int nearest = chord + 7 + 2 * int(((degree - chord - 7) % 7 + 7) % 7 / 2);
            if (e % 2 == 0) degree = nearest;
            degree = degree < 3 ? 3 : (degree > 13 ? 13 : degree);
            const double length = phraseBars == 2 ? 2 * beat : beat / 2;
            mix.note(at + e * (phraseBars == 2 ? 2 * beat : beat / 2), length * 0.95,
                     frequency(degreeNote(song.root + 12, degree - 7)), 0.22, 0.3, 0.35, 0.004);
        }
    }
    return mix.pcm();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tunewriter 1|2|3 RATE OUT\n");
        return 2;
    }
    const int song = std::atoi(argv[1]);
    const long rate = std::strtol(argv[2], nullptr, 10);
    if (song < 1 || song > 3 || std::strlen(argv[1]) != 1 || rate < 8000 || rate > 48000) {
        std::fprintf(stderr, "tunewriter: no song %s at %s Hz\n", argv[1], argv[2]);
        return 2;
    }
    const std::vector<uint8_t> pcm = compose(kSongs[song - 1], uint32_t(rate));
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = 2;
    f.samplesPerSec = uint32_t(rate);
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.avgBytesPerSec = uint32_t(rate) * 4;
    const std::vector<uint8_t> image = encodeWave(f, pcm.data(), pcm.size());
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "tunewriter: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
