// The spectrum the music panel shows: which slot of the decoder's spectrum
// ring is being heard now, and read access to it. Beside
// mp3playerinterface.h, the screen saver's only way into the music engine.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int32_t kSpectrumSlots = 512;
inline constexpr int32_t kSpectrumBands = 64;  // 32 left, then 32 right

// The spectrum slot being heard: (index - latency) modulo 512, never negative.
int32_t SpectrumSlotHeard(int32_t index, uint32_t latency);

// A ring of spectrum slots, the slot written next and the slots still on
// their way to the loudspeaker. Other threads write all three: they are read
// without locks, and a slot read while it is written only shows a mixed
// frame of bars.
struct SpectrumSource {
    const float (*ring)[kSpectrumBands] = nullptr;  // kSpectrumSlots slots
    const std::atomic<int32_t>* index = nullptr;
    const std::atomic<uint32_t>* latency = nullptr;  // none: 0

    // The slot being heard now; -1 without a ring or an index.
    int32_t HeardSlot() const;
    // The bands of `slot`, each read once; zeros for a slot outside the ring.
    void CopySlot(int32_t slot, float (&bands)[kSpectrumBands]) const;
};

// The decoder's ring with the sound output's latency.
SpectrumSource DecoderSpectrum();
