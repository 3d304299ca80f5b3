// The scenery of the forest and house tests: a height pyramid over a whole
// grid map, its rings placed without building, and the quads a recording
// device kept.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "drawing/recordingdevice.h"
#include "landscape/heightpyramid.h"
#include "landscape/terrainmapwriter.h"
#include "tests/landscape/mapfixtures.h"

// Store spacing 10 m and a pyramid three levels finer (1.25 m), as quality 2.
constexpr int kObjectStoreSide = 512;
constexpr float kObjectStoreSpacing = 10;

struct ObjectWorld {
    LandscapeParams params;
    std::unique_ptr<HeightPyramid> pyramid;

    ObjectWorld(const HeightFunction& heights, int seaMetres, int ring = 7) {
        params = landscapeParamsFor(kObjectStoreSpacing, kDefaultHeightScale, seaMetres, 3);
        pyramid =
            std::make_unique<HeightPyramid>(12, ring, ring, kFarAwaySamples, kFarAwaySamples, params,
                                            storeFrom(writeWholeGridStore(heights, kObjectStoreSide, kObjectStoreSide,
                                                                          kObjectStoreSpacing, kDefaultHeightScale)));
    }
    // The rings follow without building: tiles are built when asked for.
    void place(int x, int z) { pyramid->LevelSet::recentre(x, z); }
    float spacing() const { return params.sampleSpacing; }
};

// The store sample under a world position, folded as the whole grid folds.
inline int foldedStoreSample(float metres) {
    const int s = int(std::floor(metres / kObjectStoreSpacing));
    const int a = s < 0 ? -s : s;
    const int q = a / kObjectStoreSide, r = a % kObjectStoreSide;
    return (q & 1) ? kObjectStoreSide - 1 - r : r;
}

struct RecordedQuad {
    RecordedVertex v[4];
};

// Quads drawn with the index pattern (v0 v1 v2 v3 as first, second, third
// and fourth vertex): pattern 0 takes 0 2 1 / 1 2 3, pattern 1 takes 0 1 2 / 0 2 3.
inline std::vector<RecordedQuad> recordedQuads(const RecordingDevice& device, int pattern) {
    std::vector<RecordedQuad> quads;
    const auto& t = device.triangles();
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        RecordedQuad q;
        if (pattern == 0) {
            q.v[0] = t[i].v[0];
            q.v[2] = t[i].v[1];
            q.v[1] = t[i].v[2];
            q.v[3] = t[i + 1].v[2];
        } else {
            q.v[0] = t[i].v[0];
            q.v[1] = t[i].v[1];
            q.v[2] = t[i].v[2];
            q.v[3] = t[i + 1].v[2];
        }
        quads.push_back(q);
    }
    return quads;
}
