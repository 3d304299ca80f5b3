// The haze of the landscape's objects (trees and houses): the terrain
// manager sets the frame's values in the objects' context, and each object
// takes its haze once per cell or house from its height and its distance to
// the eye.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"

struct ObjectHaze {
    float scale = 0;                 // the frame's haze density
    float top = 9021;                // metres: no haze above
    float weight = 0.1f;             // of the height difference in the distance
    float offset = 0;                // the frame's haze distance offset
    const uint32_t* ramp = nullptr;  // kHazeRampEntries colours, 4 m each; null: no haze
    int rampEntries = 0;
};

// No haze, for objects without a context.
constexpr ObjectHaze kNoObjectHaze{};

// The ramp colour at a height (clamped to the ramp) and the haze amount
// g >> 14 of a point at (x, y, z) seen from eye, at most the colour's alpha
// times limit.
struct ObjectHazeAt {
    uint32_t colour = 0;
    uint32_t amount = 0;
};
ObjectHazeAt objectHazeAt(const ObjectHaze& haze, float x, float y, float z, const Vector3& eye, float limit);

// A double rounded to the nearest integer and taken modulo 2^32, as the
// haze formulas ask; not a number gives 0.
uint32_t roundedUnsigned(double v);
