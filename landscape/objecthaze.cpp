#include "landscape/objecthaze.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds half away from zero, as llround does, without the library call:
// v - trunc(v) is exact for every double in range. Without branches: the
// haze rounds twice per cell, and which way is as good as random.
int64_t roundHalfAway(double v) {
    const int64_t t = int64_t(v);
    const double rest = v - double(t);
    return t + int64_t(rest >= 0.5) - int64_t(rest <= -0.5);
}

}  // namespace

uint32_t roundedUnsigned(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -9.0e18, 9.0e18);
    return uint32_t(uint64_t(roundHalfAway(v)));
}

ObjectHazeAt objectHazeAt(const ObjectHaze& haze, float x, float y, float z, const Vector3& eye, float limit) {
    ObjectHazeAt out;
    if (!haze.ramp || haze.rampEntries <= 0) return out;
    long long index = std::isfinite(y) ? roundHalfAway(std::clamp(double(y), -1e9, 1e9)) >> 2 : 0;
    index = std::clamp<long long>(index, 0, haze.rampEntries - 1);
    out.colour = haze.ramp[index];
    const double dy = double(y) - eye.y, dx = double(x) - eye.x, dz = double(z) - eye.z;
    const double d = std::sqrt(double(haze.weight) * dy * dy + dx * dx + dz * dz);
    const uint32_t g = roundedUnsigned((d + haze.offset) * (double(haze.top) - y) * haze.scale) >> 14;
    const uint32_t cap = uint32_t(double(out.colour) * double(limit)) >> 24;
    out.amount = std::min(g, cap);
    return out;
}
