// The scale values of one landscape, worked out by the terrain manager from
// the map and the settings and read by every landscape part it builds.
#pragma once

#include "landscape/terrainmapfile.h"

// The sea level setting's range in metres.
constexpr int kMaxSeaLevelMetres = 9999;

struct LandscapeParams {
    float heightScale = kDefaultHeightScale;     // metres per height unit (the store's)
    float storeSpacing = kDefaultStoreSpacing;   // metres between the store's level-0 samples
    float sampleSpacing = kDefaultStoreSpacing;  // metres between the height pyramid's level-0 samples
    int storeLevelOffset = 0;                    // pyramid level 0 is this many levels finer than the store's
    int seaLevelUnits = 0;                       // 0 .. 65535, so it never reaches the depth and flag bits
    int snowLineUnits = 0;
    float slopeLimitFactor = 0;  // for the cubic fitting
};

// The values for a store of that spacing and height scale, a sea level in
// metres and a pyramid that many levels finer than the store.
LandscapeParams landscapeParamsFor(float storeSpacing, float heightScale, int seaLevelMetres, int storeLevelOffset);
