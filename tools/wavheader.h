// The header of the PCM WAV files the decoder and player tools write.
#pragma once

#include <cstdint>
#include <cstring>

#include "music/engine/soundoutput.h"

// The 44-byte header of a PCM WAV file: "RIFF", "WAVE", a 16-byte "fmt "
// chunk and the "data" chunk's head.
constexpr uint32_t kWavHeaderBytes = 44;

inline void writeWavHeader(uint8_t* h, const WaveFormat& f, uint32_t dataBytes) {
    const auto put = [](uint8_t* p, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(h, "RIFF", 4);
    put(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put(h + 16, 16, 4);
    put(h + 20, 1, 2);
    put(h + 22, f.channels, 2);
    put(h + 24, f.sampleRate, 4);
    put(h + 28, f.bytesPerSecond, 4);
    put(h + 32, f.blockAlign, 2);
    put(h + 34, f.bitsPerSample, 2);
    std::memcpy(h + 36, "data", 4);
    put(h + 40, dataBytes, 4);
}
