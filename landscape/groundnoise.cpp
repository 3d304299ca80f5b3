/*
 * Holds the noise in a function-local static that is filled at the first read unless something was
 * published before; later publishes rewrite the same bytes, so pointers already handed out see the
 * new contents.
 */
#include "landscape/groundnoise.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t>& buffer() {
    static std::vector<uint8_t> noise(static_cast<size_t>(kGroundNoiseBytes));
    return noise;
}

void fillProcedural(std::vector<uint8_t>& noise) {
    // The state must start nonzero, since the xor-shifts turn zero into zero.
    uint32_t state = 0x2545f491u;
    for (uint8_t& b : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
}

bool& started() {
    static bool filled = false;
    return filled;
}

}  // namespace

const uint8_t* groundNoise() {
    if (!started()) useProceduralGroundNoise();
    return buffer().data();
}

void useProceduralGroundNoise() {
    fillProcedural(buffer());
    started() = true;
}

bool publishGroundNoise(const uint8_t* level, int side) {
    if (!level || side < kGroundNoiseSide) {
        useProceduralGroundNoise();
        return false;
    }
    std::vector<uint8_t>& noise = buffer();
    const size_t row = size_t(kGroundNoiseSide) * 3;
    // Takes the top-left 512 x 512 pixels, skipping the rest of each wider source row.
    for (int y = 0; y < kGroundNoiseSide; ++y)
        std::memcpy(noise.data() + size_t(y) * row, level + size_t(y) * size_t(side) * 3, row);
    started() = true;
    return true;
}
