// The heard spectrum slot: the ring index less the output's latency, wrapped
// into the ring, and the slot's bands read through the source the music
// panel gets from the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "music/decoder/mpa_decoder.h"
#include "music/engine/directsoundoutput.h"
#include "music/engine/spectrumsource.h"

namespace {

TEST(SpectrumSlot, HeardSlotWrapsAroundTheRing) {
    struct Case {
        int32_t index;
        uint32_t latency;
        int32_t slot;
    };
    const Case cases[] = {{100, 60, 40}, {10, 60, 462}, {0, 0, 0}, {511, 1024, 511}, {5, 1000, 29}};
    for (const Case& c : cases) {
        EXPECT_EQ(SpectrumSlotHeard(c.index, c.latency), c.slot) << c.index << " - " << c.latency;
    }
}

TEST(SpectrumSlot, SourceReadsTheHeardSlot) {
    static float ring[kSpectrumSlots][kSpectrumBands];
    std::atomic<int32_t> index{3};
    std::atomic<uint32_t> latency{5};
    ring[510][0] = 7;
    ring[510][63] = 9;
    SpectrumSource source;
    EXPECT_EQ(source.HeardSlot(), -1);  // nothing to read yet
    float bands[kSpectrumBands];
    bands[0] = 1;
    source.CopySlot(0, bands);
    EXPECT_EQ(bands[0], 0);

    source.ring = ring;
    source.index = &index;
    EXPECT_EQ(source.HeardSlot(), 3);  // no latency known: the slot written next
    source.latency = &latency;
    EXPECT_EQ(source.HeardSlot(), 510);
    source.CopySlot(510, bands);
    EXPECT_EQ(bands[0], 7);
    EXPECT_EQ(bands[63], 9);
    for (int32_t outside : {-1, kSpectrumSlots}) {
        bands[0] = 1;
        source.CopySlot(outside, bands);
        EXPECT_EQ(bands[0], 0) << outside;
    }
}

// The engine's source follows what the decoder and the sound card publish.
TEST(SpectrumSlot, DecoderSpectrumIsTheDecodersRingAndTheOutputsLatency) {
    const int32_t savedIndex = mpa_spectrum_index.load();
    const uint32_t savedLatency = outputLatency.load();
    const float savedBand = mpa_spectrum_ring[40][5];
    mpa_spectrum_index = 100;
    outputLatency = 60;
    mpa_spectrum_ring[40][5] = 123;
    const SpectrumSource source = DecoderSpectrum();
    EXPECT_EQ(source.HeardSlot(), 40);
    float bands[kSpectrumBands];
    source.CopySlot(source.HeardSlot(), bands);
    EXPECT_EQ(bands[5], 123);
    outputLatency = 0;
    EXPECT_EQ(source.HeardSlot(), 100);
    mpa_spectrum_ring[40][5] = savedBand;
    outputLatency = savedLatency;
    mpa_spectrum_index = savedIndex;
}

}  // namespace
