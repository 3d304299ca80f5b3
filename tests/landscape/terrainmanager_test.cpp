#include "landscape/terrainmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "coms/texturefactory.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/heightpyramid.h"
#include "landscape/objecthaze.h"
#include "landscape/terrainmapwriter.h"
#include "tests/landscape/mapfixtures.h"
#include "tests/landscape/terrainfixtures.h"
#include "tests/rig/scratchdir.h"

namespace {

class TerrainManagerTest : public ScratchDir {
protected:
    // A manager at the origin of a flat map 6000 units high, 10 m apart.
    std::unique_ptr<TerrainManager> onHill() {
        writeFile("tem/hill.tem", writeWholeGridStore(constantHeights(6000), 4, 4, 10, kDefaultHeightScale));
        TerrainSettings settings;
        settings.mapName = "hill.tem";
        return std::make_unique<TerrainManager>(0, 0, settings);
    }
};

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
        float fogEnd, hazeReference;
        int detailPeriod, minCellError;
        float errorPerMetre;
    };
    const Case cases[] = {
        {"ten.tem", 2, 100, 2, 3, 1.25f, kDefaultHeightScale, 16, 245760, 11, 10, 7, 600, 159744, 3500, 4, 2, 0.04496f},
        {"ten.tem", 1, 0, 1, 2, 2.5f, kDefaultHeightScale, 15, 245760, 10, 9, 5, 0, 159744, 3500, 2, 4, 0.04496f},
        {"ten.tem", 3, 0, 3, 3, 1.25f, kDefaultHeightScale, 16, 245760, 10, 10, 11, 0, 159744, 3500, 4, 2, 0.04496f},
        {"ten.tem", -1, 0, 1, 2, 2.5f, kDefaultHeightScale, 15, 245760, 10, 9, 5, 0, 159744, 3500, 2, 4,
         0.04496f},  // preview
        // Spacing below 0.1 m: 10 m and 0.3 m per unit instead.
        {"tiny.tem", 1, 30, 1, 2, 2.5f, 0.3f, 15, 245760, 10, 9, 5, 99, 159744, 3500, 2, 2,
         0.024976f},  // 30 / 0.3f is just below 100
        // The flat grid of a missing map: 100 m, so a longer haze reference.
        {"missing.tem", 1, 0, 1, 5, 3.125f, kDefaultHeightScale, 14, 153600, 9, 8, 5, 0, 99840, 4183.3f, 1, 5,
         0.04496f},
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
        EXPECT_EQ(manager->fogEnd(), c.fogEnd) << c.map << " " << c.quality;
        EXPECT_NEAR(manager->hazeReferenceDistance(), c.hazeReference, 0.1f) << c.map;
        EXPECT_EQ(manager->detailPeriod(), c.detailPeriod) << c.map << " " << c.quality;
        EXPECT_EQ(manager->minCellError(), c.minCellError) << c.map << " " << c.quality;
        EXPECT_NEAR(manager->errorPerMetre(), c.errorPerMetre, 2e-5f) << c.map;
        // The stack: 7 cells at the coarsest level, each finer one 2N - 3, at most 127.
        int cells = 7;
        for (int i = c.levels - 1; i >= 0; --i) {
            EXPECT_EQ(manager->level(i).shift(), i + 1);
            EXPECT_EQ(manager->level(i).cellsPerSide(), std::min(cells, 127)) << "level " << i;
            cells = 2 * std::min(cells, 127) - 3;
        }
        manager.reset();
        EXPECT_EQ(activeTerrainManager, nullptr);
        EXPECT_EQ(activeHeightPyramid, nullptr);
    }
}

TEST_F(TerrainManagerTest, CameraSampleSwitchesLateNearABoundary) {
    const auto hill = onHill();
    TerrainManager& manager = *hill;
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

// Drawing changes nothing the update keeps: an eye moved far off shows only
// at the next update.
TEST_F(TerrainManagerTest, DrawingLeavesTheRingsAndTheHazeWhereTheUpdateLeftThem) {
    const auto hill = onHill();
    TerrainManager& manager = *hill;
    const float s = manager.params().sampleSpacing;
    ViewFrustum frustum(640, 480, 1.5708f);
    RecordingDevice device(s);
    placeCamera(frustum, {0.5f * s, 2100, 0.5f * s}, {1, -0.2f, 0});
    manager.update();
    const float haze = manager.hazeDensity(), offset = manager.hazeDistanceOffset();

    placeCamera(frustum, {900.5f * s, 5100, -700.5f * s}, {1, -0.2f, 0});
    manager.render(device);
    EXPECT_GT(manager.frameStats().draws, 0);
    EXPECT_EQ(manager.cameraSampleX(), 0);
    EXPECT_EQ(manager.cameraSampleZ(), 0);
    EXPECT_EQ(manager.hazeDensity(), haze);
    EXPECT_EQ(manager.hazeDistanceOffset(), offset);

    manager.update();
    EXPECT_EQ(manager.cameraSampleX(), 900);
    EXPECT_EQ(manager.cameraSampleZ(), -700);  // the late switch in -z
    EXPECT_LT(manager.hazeDensity(), haze);
}

// One frame: the ring and the sky first without the depth test, then the
// terrain with fog to fogEnd, the detail texture on stage 1, far to near.
TEST(TerrainManagerRender, DrawsTheSkyThenTheTerrainFarToNear) {
    TerrainSettings settings;
    const Vector3 eye{5000, 0, 7000};
    TerrainManager manager(
        eye.x, eye.z, settings,
        storeFrom(writeWholeGridStore(fractalHeights(3, 12000, 6000, 100), 256, 256, 10, kDefaultHeightScale)));
    ViewFrustum frustum(640, 480, 1.5708f);
    const Vector3 at{eye.x, terrainHeightAt(eye.x, eye.z) + 200, eye.z};
    cameraWorldMatrix = matrixFromAxes({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, at);
    cameraForwardAxis = {1, 0, 0};
    frustum.update();
    int detail = 0;
    manager.context().detailTexture = reinterpret_cast<RenderTexture*>(&detail);
    RecordingDevice device(manager.params().sampleSpacing);
    for (int frame = 0; frame < 3; ++frame) {
        device.clearLists();
        manager.update();
        manager.render(device);
    }
    manager.context().detailTexture = nullptr;

    const auto& draws = device.draws();
    ASSERT_GT(draws.size(), 10u);
    int firstTerrain = -1;
    for (size_t i = 0; i < draws.size(); ++i) {
        const RecordedDraw& d = draws[i];
        if (d.format != kTerrainVertexFormat) {
            EXPECT_LT(firstTerrain, 0) << "the sky after the terrain";
            EXPECT_EQ(d.depthTest, 0u);
            continue;
        }
        if (firstTerrain < 0) firstTerrain = int(i);
        EXPECT_EQ(d.depthTest, 1u);
        EXPECT_EQ(d.fog, 1u);
        EXPECT_EQ(d.textures[1], reinterpret_cast<RenderTexture*>(&detail));
        EXPECT_EQ(d.stage1ColourOp, kOpModulate);
        EXPECT_EQ(d.world.m[3][0], 0.0f);
        EXPECT_EQ(d.fogColour, manager.sky().horizonColour1());
    }
    EXPECT_EQ(firstTerrain, 4);
    EXPECT_EQ(device.renderState(kStateFogEnd), floatBits(manager.fogEnd()));
    EXPECT_EQ(device.renderState(kStateFogStart), floatBits(0));
    EXPECT_EQ(device.samplerState(0, kSamplerAddressU), kAddressClamp);
    EXPECT_EQ(device.stageState(1, kStageColourOp), kOpDisable);
    // The horizon ring's border sits on the coarsest level's corners.
    const TerrainLevel& top = manager.coarsestLevel();
    const RecordedDraw& ring = draws[3];
    const RecordedTriangle& t = device.triangles()[size_t(ring.firstTriangle)];
    EXPECT_NEAR(t.v[0].position.x, float(top.originX() + 7 * top.cellSize()) * manager.params().sampleSpacing, 1);
    // Far to near: the first terrain draw lies farther from the eye than the last.
    const auto distance = [&](const RecordedDraw& d) {
        const RecordedTriangle& tri = device.triangles()[size_t(d.firstTriangle)];
        return length(tri.v[0].position - at);
    };
    EXPECT_GT(distance(draws[size_t(firstTerrain)]), 10 * distance(draws.back()));
    EXPECT_EQ(manager.frameStats().draws, int(draws.size()) - 4);
    EXPECT_EQ(device.refusedCount(), 0);
}

// Land tiles on a memory factory: before the restore the terrain carries
// plain colours and no stage-0 texture; after it the pending tiles build
// under the budget until nearly every draw binds one, and again after each
// of two device resets.
TEST(TerrainManagerRender, DrawsLandTilesAfterTheRestoreAndAfterResets) {
    MemoryTextureFactory factory;  // outlives the manager's tiles
    TerrainSettings settings;
    const Vector3 eye{5000, 0, 7000};
    TerrainManager manager(
        eye.x, eye.z, settings,
        storeFrom(writeWholeGridStore(fractalHeights(3, 12000, 6000, 100), 256, 256, 10, kDefaultHeightScale)));
    ViewFrustum frustum(640, 480, 1.5708f);
    const Vector3 at{eye.x, terrainHeightAt(eye.x, eye.z) + 200, eye.z};
    cameraWorldMatrix = matrixFromAxes({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, at);
    cameraForwardAxis = {1, 0, 0};
    frustum.update();
    RecordingDevice device(0);
    struct Share {
        int terrain = 0, textured = 0;
        uint32_t colourOp = 0;
    };
    const auto frames = [&](int n) {
        Share share;
        for (int frame = 0; frame < n; ++frame) {
            device.clearLists();
            manager.update();
            manager.render(device);
        }
        for (const RecordedDraw& d : device.draws()) {
            if (d.format != kTerrainVertexFormat) continue;
            ++share.terrain;
            if (d.textures[0]) {
                EXPECT_NE(factory.textureOf(d.textures[0]), nullptr);
                ++share.textured;
            }
            share.colourOp = d.stage0ColourOp;
        }
        return share;
    };
    const Share before = frames(3);
    ASSERT_GT(before.terrain, 0);
    EXPECT_EQ(before.textured, 0);
    EXPECT_EQ(before.colourOp, kOpSelectArg2);

    for (int round = 0; round < 3; ++round) {
        if (round > 0) manager.invalidateLandTextures();
        EXPECT_EQ(frames(1).textured, 0) << round;
        manager.restoreLandTextures(&factory);
        EXPECT_TRUE(manager.landPyramid().restored());
        const long long built = manager.landPyramid().quartersBuilt();
        const Share after = frames(150);
        EXPECT_GT(manager.landPyramid().quartersBuilt(), built) << round;
        EXPECT_EQ(after.colourOp, kOpModulate);
        EXPECT_GT(after.textured * 10, after.terrain * 9) << round << ": " << after.textured << " of " << after.terrain;
    }
}

// Spacings and height scales at the ends of what a store may hold: cells of
// thousands of kilometres, tolerances and floors beyond 16 bits. The frame
// still draws the sky and the terrain, inside its lists.
TEST(TerrainManagerRender, ExtremeMapsStillDrawAWholeFrame) {
    const float scales[][2] = {{0.1f, 0.01f}, {0.1f, 1000}, {100000, 0.01f}, {100000, 1000}};
    for (const auto& sc : scales) {
        TerrainSettings settings;
        settings.quality = 1;
        TerrainManager manager(
            3e6f, -4e6f, settings,
            storeFrom(writeWholeGridStore(fractalHeights(9, 30000, 30000, 20), 64, 64, sc[0], sc[1])));
        EXPECT_EQ(manager.params().storeSpacing, sc[0]);
        EXPECT_GE(manager.levelCount(), 7);
        ViewFrustum frustum(640, 480, 1.5708f);
        RecordingDevice device(manager.params().sampleSpacing);
        for (float above : {2.0f, 5000.0f, -10.0f}) {
            const Vector3 eye{3e6f, terrainHeightAt(3e6f, -4e6f) + above, -4e6f};
            cameraWorldMatrix = matrixFromAxes({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, eye);
            cameraForwardAxis = {1, 0, 0};
            frustum.update();
            device.clearLists();
            manager.update();
            manager.render(device);
            EXPECT_EQ(device.refusedCount(), 0) << sc[0] << " " << sc[1];
            EXPECT_GT(manager.frameStats().draws, 0) << sc[0] << " " << sc[1] << " " << above;
            for (const RecordedTriangle& t : device.triangles())
                for (const RecordedVertex& v : t.v) ASSERT_TRUE(isFinite(v.position));
        }
    }
}

TEST(TerrainHazeRamp, KeysBlendWithTheFogColourAndSpansInterpolate) {
    const auto ramp = buildHazeRamp(0xff10208f);
    struct Entry {
        int index;
        uint32_t colour;
    };
    // Keys 0 and 1 blended (112 parts key, 144 parts "Fog1", alpha x 0.9999),
    // halfway between them, and the last entry just short of key 8 blended
    // (0x1e4e73c0), which is never stored.
    const Entry entries[] = {{0, 0xde4e6cc0}, {74, 0xbe3249c0}, {37, 0xce405bc0}, {2247, 0x1f4e72bf}};
    for (const Entry& e : entries) EXPECT_EQ(ramp[size_t(e.index)], e.colour) << e.index;
    // Another fog colour moves every entry's colour, not its alpha.
    const auto white = buildHazeRamp(0xffffffff);
    for (int i : {0, 500, 2247}) {
        EXPECT_EQ(white[size_t(i)] >> 24, ramp[size_t(i)] >> 24);
        EXPECT_GT(white[size_t(i)] & 0xff00, ramp[size_t(i)] & 0xff00);
    }
}

constexpr float kRadians = 0.0174532925f;

// What the houses drew in one frame: each draw's size, then every vertex of
// its triangles (position and colours) in order.
struct DrawnPart {
    std::vector<uint32_t> draws;
    std::vector<float> positions;
    std::vector<uint32_t> colours;
    bool operator==(const DrawnPart&) const = default;
};

DrawnPart partOf(const RecordingDevice& device) {
    DrawnPart out;
    for (const RecordedDraw& d : device.draws())
        out.draws.insert(out.draws.end(), {uint32_t(d.vertexCount), uint32_t(d.triangleCount)});
    for (const RecordedTriangle& t : device.triangles())
        for (const RecordedVertex& v : t.v) {
            out.positions.insert(out.positions.end(), {v.position.x, v.position.y, v.position.z});
            out.colours.insert(out.colours.end(), {v.diffuse, v.specular});
        }
    return out;
}

// What one frame drew: the sky and the terrain mesh, the houses, the forest.
struct DrawnFrame {
    DrawnPart terrain, houses, forest;
};

// Height tiles still waiting in the pyramid's queues.
int queuedHeightTiles(HeightPyramid& pyramid) {
    int n = 0;
    for (int level = 0; level < pyramid.levelCount(); ++level) n += pyramid.ring(level).queueCount();
    return n;
}

// Frames at a standing eye until no cell is left for later (*frames of
// them), then until no height tile waits in a queue (each loop at most the
// bound); then what one more frame drew.
DrawnFrame settleAndDraw(TerrainManager& m, ViewFrustum& frustum, const Vector3& eye, int* frames) {
    RecordingDevice device(m.params().sampleSpacing);
    const auto frame = [&] {
        placeCamera(frustum, eye, {1, -0.2f, 0.3f});
        device.clearLists();
        m.update();
        m.render(device);
    };
    for (*frames = 0; *frames < 200 && m.pendingCells() > 0; ++*frames) frame();
    for (int i = 0; i < 1000 && queuedHeightTiles(m.heightPyramid()) > 0; ++i) frame();
    EXPECT_EQ(queuedHeightTiles(m.heightPyramid()), 0);
    frame();
    EXPECT_EQ(m.frameStats().pendingDraws, 0) << "a draw still reads a coarser tile than its own";
    DrawnFrame out;
    out.terrain = partOf(device);
    device.clearLists();
    m.houses()->render(device, &frustum);
    out.houses = partOf(device);
    device.clearLists();
    m.forest()->render(device, &frustum);
    out.forest = partOf(device);
    return out;
}

// A jump leaves its cells to the frames after it; once they are filled, the
// houses, the forest and the terrain mesh equal those of a manager started
// at that place (TerrainScroll compares the terrain levels so). The eye
// stands at a fixed height: right after a jump the ground under it is
// answered from a coarser tile until the finer one is built, and a few
// metres of eye height change what the frustum keeps. The mesh's vertex
// colours (without land textures, the materials of the height words it
// reads) settle later: a batch whose own height tile still waits in a queue
// reads the coarser tile, whose samples under the mesh have the same heights
// but often other materials, as its slope term looks at the neighbours of
// its own level. Which tiles wait depends on the way the camera came, so the
// frames go on until the queues are empty.
TEST(TerrainManagerJump, FramesAfterAJumpConvergeToAFreshStartThere) {
    struct Case {
        float quality;
        int trees, buildings;
    };
    for (const Case& c : {Case{1, 70, 50}, Case{3, kForestMaxAmount, kHouseMaxAmount}}) {
        SCOPED_TRACE(c.quality);
        TerrainSettings settings;
        settings.quality = c.quality;
        settings.treeAmount = c.trees;
        settings.buildingAmount = c.buildings;
        const auto store =
            writeWholeGridStore(fractalHeights(20240, 6000, 6000, 160), 512, 512, 10, kDefaultHeightScale);
        // Away from sample borders, where the camera's sample would switch
        // late; some hundred metres over the ground at both places.
        const Vector3 start{20000.75f, 2000, 20000.75f}, there{40000.75f, 2000, 21000.75f};
        ViewFrustum frustum(640, 480, 90 * kRadians);
        int frames = 0;
        DrawnFrame jumped;
        int jumpedX = 0, jumpedZ = 0;
        float jumpedGround = 0;
        {
            TerrainManager m(start.x, start.z, settings, storeFrom(store));
            settleAndDraw(m, frustum, start, &frames);
            placeCamera(frustum, there, {1, -0.2f, 0.3f});
            m.update();
            EXPECT_GT(m.pendingCells(), 0) << "the jump left nothing for later";
            jumped = settleAndDraw(m, frustum, there, &frames);
            EXPECT_EQ(m.pendingCells(), 0);
            EXPECT_GT(frames, 1) << "the jump's work took one frame";
            jumpedX = m.cameraSampleX();
            jumpedZ = m.cameraSampleZ();
            jumpedGround = m.heightPyramid().heightAt(there.x, there.z);
        }
        TerrainManager m(there.x, there.z, settings, storeFrom(store));
        const DrawnFrame started = settleAndDraw(m, frustum, there, &frames);
        ASSERT_EQ(jumpedX, m.cameraSampleX());
        ASSERT_EQ(jumpedZ, m.cameraSampleZ());
        EXPECT_EQ(jumpedGround, m.heightPyramid().heightAt(there.x, there.z)) << "the ground under the eye differs";
        EXPECT_FALSE(started.houses.positions.empty());
        EXPECT_FALSE(started.forest.positions.empty());
        EXPECT_TRUE(jumped.houses == started.houses) << "the houses differ";
        EXPECT_TRUE(jumped.forest == started.forest) << "the forest differs";
        EXPECT_EQ(jumped.terrain.draws, started.terrain.draws) << "the terrain's draws differ";
        EXPECT_TRUE(jumped.terrain.positions == started.terrain.positions) << "the terrain mesh differs";
        EXPECT_TRUE(jumped.terrain.colours == started.terrain.colours) << "the terrain's colours differ";
    }
}

}  // namespace
