/*
 * Turns the map's scale and the settings into one clamped set of landscape values.
 */
#include "landscape/landscapeparams.h"

#include <algorithm>
#include <cmath>

LandscapeParams landscapeParamsFor(float storeSpacing, float heightScale, int seaLevelMetres, int storeLevelOffset) {
    LandscapeParams p;
    p.heightScale = heightScale;
    p.storeSpacing = storeSpacing;
    p.storeLevelOffset = std::clamp(storeLevelOffset, 0, 12);
    // Halves the spacing once per extra level: 30 metres with offset 2 gives 7.5.
    p.sampleSpacing = storeSpacing / float(1 << p.storeLevelOffset);
    // A damaged setting must not raise the sea over every mountain.
    seaLevelMetres = std::clamp(seaLevelMetres, 0, kMaxSeaLevelMetres);
    // Rounded down to whole height units: 100 metres at 0.5 metres a unit is 200.
    const double sea = std::floor(double(seaLevelMetres) / double(heightScale));
    p.seaLevelUnits = int(std::clamp(sea, 0.0, 65535.0));
    p.snowLineUnits = int(std::clamp(std::floor(2000.0 / double(heightScale)), 0.0, 1e9));
    p.slopeLimitFactor = heightScale / storeSpacing / (storeSpacing * 1.01f);
    return p;
}
