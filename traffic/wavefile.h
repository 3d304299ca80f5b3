// The RIFF "WAVE" image of an effect sound: its format record and where its
// samples lie, checked against the bytes it came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint16_t kWaveFormatPcm = 1;
// The least "fmt " chunk that names a format.
constexpr uint32_t kWaveFormatMinChunk = 14;

// The wave format record as the sound device takes it (the first 18 bytes
// of a "fmt " chunk, zero where the chunk is shorter).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// Finds each requested output (a null pointer is not requested) in the
// image of size bytes: the format, the samples and their size. The RIFF
// size and every chunk must lie inside the image, "fmt " must hold at least
// 14 bytes and plain PCM of 1 or 2 channels at 8 or 16 bits. Returns true
// when everything requested was found; otherwise every output is cleared.
bool parseWave(const uint8_t* image, size_t size, WaveFormat* format, const uint8_t** data, uint32_t* dataSize);

// A WAV image of PCM samples: "RIFF", "WAVE", a 16-byte "fmt " chunk and the
// "data" chunk, padded to an even length.
std::vector<uint8_t> encodeWave(const WaveFormat& format, const uint8_t* samples, size_t bytes);
