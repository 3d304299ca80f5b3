#include "landscape/terrainmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "landscape/terrainmapwriter.h"
#include "tests/coms/scratchdir.h"

namespace {

class TerrainManagerTest : public ScratchDir {};

TEST_F(TerrainManagerTest, SizesFollowTheMapSpacingAndTheQuality) {
    writeFile("tem/ten.tem", writeWholeGridStore(constantHeights(3000), 8, 8, 10, kDefaultHeightScale));
    writeFile("tem/tiny.tem", writeWholeGridStore(constantHeights(3000), 8, 8, 0.05f, kDefaultHeightScale));
    struct Case {
        const char* map;
        float quality;
        int seaLevel;
        int quality_level, offset;
        float sampleSpacing, heightScale;
        int levels;
        float viewDistance;
        int heightLevels, landLevels, heightRing, seaUnits;
    };
    const Case cases[] = {
        {"ten.tem", 2, 100, 2, 3, 1.25f, kDefaultHeightScale, 16, 245760, 11, 10, 7, 600},
        {"ten.tem", 1, 0, 1, 2, 2.5f, kDefaultHeightScale, 15, 245760, 10, 9, 5, 0},
        {"ten.tem", 3, 0, 3, 3, 1.25f, kDefaultHeightScale, 16, 245760, 10, 10, 11, 0},
        {"ten.tem", -1, 0, 1, 2, 2.5f, kDefaultHeightScale, 15, 245760, 10, 9, 5, 0},  // preview
        // Spacing below 0.1 m: 10 m and 0.3 m per unit instead.
        {"tiny.tem", 1, 30, 1, 2, 2.5f, 0.3f, 15, 245760, 10, 9, 5, 99},  // 30 / 0.3f is just below 100
        // The flat grid of a missing map: 100 m.
        {"missing.tem", 1, 0, 1, 5, 3.125f, kDefaultHeightScale, 14, 153600, 9, 8, 5, 0},
    };
    for (const Case& c : cases) {
        TerrainSettings settings;
        settings.quality = c.quality;
        settings.mapName = c.map;
        settings.seaLevel = c.seaLevel;
        auto manager = std::make_unique<TerrainManager>(1000, -2000, settings);
        EXPECT_EQ(activeTerrainManager, manager.get());
        EXPECT_EQ(manager->qualityLevel(), c.quality_level) << c.map << " " << c.quality;
        EXPECT_EQ(manager->params().storeLevelOffset, c.offset) << c.map << " " << c.quality;
        EXPECT_EQ(manager->params().sampleSpacing, c.sampleSpacing) << c.map << " " << c.quality;
        EXPECT_EQ(manager->params().heightScale, c.heightScale) << c.map << " " << c.quality;
        EXPECT_EQ(manager->params().seaLevelUnits, c.seaUnits) << c.map << " " << c.quality;
        EXPECT_EQ(manager->levelCount(), c.levels) << c.map << " " << c.quality;
        EXPECT_EQ(manager->viewDistance(), c.viewDistance) << c.map << " " << c.quality;
        EXPECT_EQ(manager->heightLevelCount(), c.heightLevels) << c.map << " " << c.quality;
        EXPECT_EQ(manager->landLevelCount(), c.landLevels) << c.map << " " << c.quality;
        EXPECT_EQ(manager->heightRingSize(), c.heightRing) << c.map << " " << c.quality;
        EXPECT_EQ(manager->heightPyramid().levelCount(), c.heightLevels);
        EXPECT_EQ(terrainWanderCeiling, 8000.0f);
        EXPECT_EQ(manager->cameraSampleX(), int(1000 / c.sampleSpacing));
        EXPECT_EQ(manager->cameraSampleZ(), int(-2000 / c.sampleSpacing));
        manager.reset();
        EXPECT_EQ(activeTerrainManager, nullptr);
        EXPECT_EQ(activeHeightPyramid, nullptr);
    }
}

TEST_F(TerrainManagerTest, CameraSampleSwitchesLateNearABoundary) {
    writeFile("tem/hill.tem", writeWholeGridStore(constantHeights(6000), 4, 4, 10, kDefaultHeightScale));
    TerrainSettings settings;
    settings.mapName = "hill.tem";
    TerrainManager manager(0, 0, settings);
    const float s = manager.params().sampleSpacing;
    // Slowly in +x: sample 1 from 0.2 samples after the boundary on.
    for (float x = 0.5f; x < 1.5f; x += 0.01f) {
        manager.update(Vector3(x * s, 100, 0.5f * s));
        if (std::fabs(x - 1.2f) > 0.005f) {
            ASSERT_EQ(manager.cameraSampleX(), x < 1.2f ? 0 : 1) << x;
        }
    }
    // Slowly in -z: sample -1 from 0.8 samples after the boundary on.
    for (float z = 0.5f; z > -1.5f; z -= 0.01f) {
        manager.update(Vector3(1.0f * s, 100, z * s));
        if (std::fabs(z + 0.8f) > 0.005f) {
            ASSERT_EQ(manager.cameraSampleZ(), z > -0.8f ? 0 : -1) << z;
        }
    }
    // The pyramid follows the eye every frame: the ground under it is ready soon.
    for (int frame = 0; frame < 200; ++frame) manager.update(Vector3(1.0f * s, 100, -1.0f * s));
    EXPECT_FLOAT_EQ(terrainHeightAt(1.0f * s, -1.0f * s), 6000 * kDefaultHeightScale);
}

}  // namespace
