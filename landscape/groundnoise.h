// The ground noise: one owned 512 x 512 buffer of 3-byte pixels that the
// height tiles, the tree painting, the forest and the houses read, each in
// its own way. It holds a fixed pseudo-random pattern until the earth land
// image (slot 2) loads, and that image, repeated, afterwards.
#pragma once

#include <cstdint>

constexpr int kGroundNoiseSide = 512;
constexpr int kGroundNoiseBytes = kGroundNoiseSide * kGroundNoiseSide * 3;

// The buffer (kGroundNoiseBytes bytes); its address never changes.
const uint8_t* groundNoise();
// Back to the fixed pattern.
void useProceduralGroundNoise();
// A square level of side x side pixels (3 bytes each), repeated over the
// buffer. A level below kGroundNoiseSide leaves the fixed pattern in place
// (false), so no reader ever indexes a smaller image.
bool publishGroundNoise(const uint8_t* level, int side);
