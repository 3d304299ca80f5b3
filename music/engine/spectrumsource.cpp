/*
 * Finds the spectrum slot being heard by stepping back from the decoder's write index by the
 * output latency, and copies a slot's bands out for drawing.
 */
#include "music/engine/spectrumsource.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "music/decoder/mpa_decoder.h"
#include "music/engine/directsoundoutput.h"

static_assert(std::size(mpa_spectrum_ring) == kSpectrumSlots && std::size(mpa_spectrum_ring[0]) == kSpectrumBands,
              "the panel reads the decoder's ring in its own shape");

int32_t SpectrumSlotHeard(int32_t index, uint32_t latency) {
    // The difference is taken in 64 bits so that no index can overflow it. Index 3 with latency
    // 520 gives 3 - 8 = -5; the remainder keeps that sign, so the next line adds 512 and returns
    // slot 507.
    const int64_t slot =
        (static_cast<int64_t>(index) - static_cast<int64_t>(latency % kSpectrumSlots)) % kSpectrumSlots;
    return static_cast<int32_t>(slot < 0 ? slot + kSpectrumSlots : slot);
}

int32_t SpectrumSource::HeardSlot() const {
    if (!ring || !index) return -1;
    return SpectrumSlotHeard(index->load(std::memory_order_relaxed),
                             latency ? latency->load(std::memory_order_relaxed) : 0);
}

void SpectrumSource::CopySlot(int32_t slot, float (&bands)[kSpectrumBands]) const {
    if (!ring || slot < 0 || slot >= kSpectrumSlots) {
        std::fill(std::begin(bands), std::end(bands), 0.0f);
        return;
    }
    std::memcpy(bands, ring[slot], sizeof bands);
}

SpectrumSource DecoderSpectrum() { return SpectrumSource{mpa_spectrum_ring, &mpa_spectrum_index, &outputLatency}; }
