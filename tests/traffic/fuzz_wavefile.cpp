// Arbitrary bytes as a WAV image: the parser must stay inside them, find
// samples only inside them and accept nothing but playable PCM; a failure
// leaves every output cleared.
#include <cstddef>
#include <cstdint>

#include "traffic/wavefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveFormat format;
    const uint8_t* samples = data;
    uint32_t bytes = 1;
    const bool found = parseWave(data, size, &format, &samples, &bytes);
    if (!found) {
        if (format.formatTag != 0 || format.channels != 0) __builtin_trap();
        if (samples != nullptr || bytes != 0) __builtin_trap();
        return 0;
    }
    if (!samples || samples < data + 20 || bytes > size_t(data + size - samples)) __builtin_trap();
    if (format.formatTag != kWaveFormatPcm || format.channels < 1 || format.channels > 2) __builtin_trap();
    if (format.blockAlign != format.channels * format.bitsPerSample / 8 || format.samplesPerSec == 0) __builtin_trap();
    // Touch every sample byte: a span past the input shows under the sanitizer.
    unsigned sum = 0;
    for (uint32_t i = 0; i < bytes; ++i) sum += samples[i];
    // Asking for the samples alone finds the same ones.
    const uint8_t* again = nullptr;
    uint32_t againBytes = 0;
    if (!parseWave(data, size, nullptr, &again, &againBytes) || again != samples || againBytes != bytes)
        __builtin_trap();
    return int(sum & 0);
}
