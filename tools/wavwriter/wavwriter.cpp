// Writes the generated effect sounds as WAV files (PCM, mono, 22,050 Hz,
// 16-bit), the same bytes from every build.
//
//   wavwriter SOUND OUT [SOUND OUT]...
//
// SOUND: engine (a seamless one-second loop of an engine's hum), rattle,
// buzz, rush (the three effects of the "wav" folder).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "traffic/wavefile.h"

namespace {

constexpr uint32_t kRate = 22050;

// A small fixed noise source, so that the files never differ.
class Noise {
public:
    double next() {
        state_ = state_ * 1103515245u + 12345u;
        return double((state_ >> 8) & 0xffff) / 32768.0 - 1.0;
    }

private:
    uint32_t state_ = 12345;
};

double at(uint32_t i) { return double(i) / kRate; }

// Every part repeats a whole number of times per second, so the second
// loops without a click.
std::vector<double> engine() {
    std::vector<double> s(kRate);
    Noise noise;
    for (uint32_t i = 0; i < kRate; ++i) {
        const double t = at(i);
        const double throb = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 25 * t);
        const double hum = 0.55 * std::sin(2 * std::numbers::pi * 110 * t) +
                           0.25 * std::sin(2 * std::numbers::pi * 220 * t + 0.5) +
                           0.12 * std::sin(2 * std::numbers::pi * 330 * t + 1.1);
        s[i] = 0.6 * throb * hum + 0.05 * noise.next();
    }
    return s;
}

// Short clicks ten times a second, fading out over half a second.
std::vector<double> rattle() {
    std::vector<double> s(kRate / 2);
    Noise noise;
    for (uint32_t i = 0; i < s.size(); ++i) {
        const double inClick = std::fmod(at(i), 0.1);
        const double click = inClick < 0.012 ? std::exp(-inClick * 300) : 0;
        s[i] = 0.7 * click * noise.next() * (1 - at(i) * 2);
    }
    return s;
}

// A square-ish buzz at 180 Hz, fading in and out over 0.8 s.
std::vector<double> buzz() {
    std::vector<double> s(kRate * 4 / 5);
    for (uint32_t i = 0; i < s.size(); ++i) {
        const double t = at(i);
        const double edge = std::sin(std::numbers::pi * t / 0.8);
        s[i] = 0.5 * edge * std::tanh(4 * std::sin(2 * std::numbers::pi * 180 * t));
    }
    return s;
}

// Filtered noise that swells and falls over a second.
std::vector<double> rush() {
    std::vector<double> s(kRate);
    Noise noise;
    double low = 0;
    for (uint32_t i = 0; i < kRate; ++i) {
        low += 0.08 * (noise.next() - low);
        s[i] = 2.5 * low * std::sin(std::numbers::pi * at(i));
    }
    return s;
}

bool write(const std::string& sound, const std::string& path) {
    std::vector<double> s;
    if (sound == "engine")
        s = engine();
    else if (sound == "rattle")
        s = rattle();
    else if (sound == "buzz")
        s = buzz();
    else if (sound == "rush")
        s = rush();
    else {
        std::fprintf(stderr, "wavwriter: unknown sound '%s'\n", sound.c_str());
        return false;
    }
    std::vector<uint8_t> pcm(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = std::fmax(-1.0, std::fmin(1.0, s[i]));
        const auto q = static_cast<int16_t>(std::lround(v * 32767));
        pcm[2 * i] = uint8_t(uint16_t(q) & 0xff);
        pcm[2 * i + 1] = uint8_t(uint16_t(q) >> 8);
    }
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = 1;
    f.samplesPerSec = kRate;
    f.bitsPerSample = 16;
    f.blockAlign = 2;
    f.avgBytesPerSec = kRate * 2;
    const std::vector<uint8_t> image = encodeWave(f, pcm.data(), pcm.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "wavwriter: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: wavwriter engine|rattle|buzz|rush OUT [SOUND OUT]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!write(argv[i], argv[i + 1])) return 1;
    }
    return 0;
}
