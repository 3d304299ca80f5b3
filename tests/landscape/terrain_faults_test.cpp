// Loading a terrain map and building the height pyramid over it with every
// file open, read, seek and large allocation failing in turn: the map loads as it
// is or falls back to flat ground (the flat grid or an empty store), and the
// pyramid builds either way.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "landscape/heightpyramid.h"
#include "landscape/terrainmapfile.h"
#include "landscape/terrainmapwriter.h"
#include "tests/rig/scratchdir.h"
#include "tests/rig/faultplan.h"

namespace {

struct Ground {
    int result = -1;
    std::vector<uint32_t> heights;  // every sample of every tile, finest level first
};

Ground loadAndBuild(const char* name) {
    auto store = std::make_unique<TerrainMapFile>();
    Ground ground;
    ground.result = store->load(name);
    float scale = 0, spacing = 0;
    store->params(&scale, &spacing, nullptr, nullptr, nullptr);
    const LandscapeParams params = landscapeParamsFor(spacing, scale, 0, 0);
    HeightPyramid pyramid(3, 3, 3, kFarAwaySamples, kFarAwaySamples, params, std::move(store));
    pyramid.recentre(0, 0);
    for (int level = pyramid.levelCount() - 1; level >= 0; --level) pyramid.ring(level).buildAll();
    for (int level = 0; level < pyramid.levelCount(); ++level) {
        TileRing& ring = pyramid.ring(level);
        for (int r = 0; r < ring.height(); ++r) {
            for (int c = 0; c < ring.width(); ++c) {
                const auto& tile = static_cast<const HeightTile&>(*ring.tileAtWindow(c, r));
                for (int i = 0; i < kTileSampleCount; ++i)
                    ground.heights.push_back(tile.words()[i] & kSampleHeightMask);
            }
        }
    }
    return ground;
}

using TerrainFaults = ScratchDir;

}  // namespace

TEST_F(TerrainFaults, MapsLoadAsTheyAreOrFlatAndThePyramidBuilds) {
    const HeightFunction f = fractalHeights(9, 9000, 8000, 40);
    TiledStoreOptions tiled;
    tiled.x0 = tiled.z0 = -256;
    tiled.x1 = tiled.z1 = 256;
    tiled.lastLevel = 3;
    tiled.encoding = TileEncoding::kMixed;
    writeFile("tem/tiled.tem", writeTiledStore(f, tiled));
    writeFile("tem/grid.tem", writeWholeGridStore(f, 60, 40, 10, kDefaultHeightScale));
    struct Case {
        const char* name;
        int result;
        std::vector<FaultKind> kinds;  // a tiled store allocates nothing by its size
    };
    const Case cases[] = {
        {"tiled.tem", kMapTiledStore, {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek}},
        {"grid.tem",
         kMapWholeGridStore,
         {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek, FaultKind::kAllocation}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ground clean = loadAndBuild(c.name);
        ASSERT_EQ(clean.result, c.result);
        runFaultPlan(c.name, c.kinds, [&] {
            const Ground ground = loadAndBuild(c.name);
            if (!faultInjected()) {
                EXPECT_EQ(ground.result, c.result);
                EXPECT_TRUE(ground.heights == clean.heights) << "heights differ without a fault";
            } else if (ground.result == kMapFlat || ground.result == kMapEmptyStore) {
                // A header that cannot be read is a short file: an empty store.
                for (const uint32_t h : ground.heights) ASSERT_EQ(h, 0u) << "no map but the ground is not flat";
            } else {
                EXPECT_EQ(ground.result, c.result) << "a fault made the map load as another kind";
            }
        });
    }
}
