// The terrain mesh has no cracks: over fractal maps and camera poses every
// inner edge is drawn twice in opposite directions, no vertex lies inside
// another triangle's edge, equal positions have equal heights across batches
// and fans, and every triangle is clockwise seen from above. That holds in
// steady state and frame by frame while the rings stream after a jump.
#include <gtest/gtest.h>

#include <random>

#include "tests/landscape/mapfixtures.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

constexpr float kRadians = 0.0174532925f;

struct Pose {
    Vector3 eye;
    Vector3 forward;
};

Pose randomPose(std::mt19937& random) {
    std::uniform_real_distribution<float> place(-100000, 100000), height(2, 3000), turn(0, 360), tilt(-60, 10);
    const float x = place(random), z = place(random), h = height(random);
    const float heading = turn(random) * kRadians, pitch = tilt(random) * kRadians;
    return {{x, h, z}, {std::cos(pitch) * std::cos(heading), std::sin(pitch), std::cos(pitch) * std::sin(heading)}};
}

bool streaming(TerrainManager& manager) {
    HeightPyramid& pyramid = manager.heightPyramid();
    for (int level = 0; level < pyramid.levelCount(); ++level)
        if (pyramid.ring(level).queueCount() > 0) return true;
    return false;
}

// Frames at the pose until every queued tile is built; the eye rests at its
// height above the ground.
void settle(TerrainManager& manager, ViewFrustum& frustum, Pose& pose) {
    for (int frame = 0; frame < 2000 && (frame < 2 || streaming(manager)); ++frame) {
        placeCamera(frustum, pose.eye, pose.forward);
        manager.update();
    }
    ASSERT_FALSE(streaming(manager));
}

MeshReport drawAndCheck(TerrainManager& manager, RecordingDevice& device, bool whole) {
    device.clearLists();
    manager.update();
    manager.render(device);
    EXPECT_EQ(device.refusedCount(), 0);
    TerrainLevel& top = manager.coarsestLevel();
    const int extent = top.cellsPerSide() << top.shift();
    return checkTerrainMesh(device, whole, top.originX(), top.originX() + extent, top.originZ(),
                            top.originZ() + extent);
}

void expectWhole(const MeshReport& r, const std::string& what) {
    EXPECT_GT(r.triangles, 1000) << what;
    EXPECT_EQ(r.offSample, 0) << what << ": " << r;
    EXPECT_EQ(r.wrongWinding, 0) << what << ": " << r;
    EXPECT_EQ(r.doubledEdges, 0) << what << ": " << r;
    EXPECT_EQ(r.unmatchedEdges, 0) << what << ": " << r;
    EXPECT_EQ(r.tJunctions, 0) << what << ": " << r;
    EXPECT_EQ(r.heightMismatches, 0) << what << ": " << r;
}

TEST(TerrainMesh, SteadyMeshIsWatertightOverFractalMaps) {
    std::mt19937 random(4242);
    for (uint32_t seed : {3u, 17u, 101u}) {
        TerrainSettings settings;
        settings.quality = seed == 17 ? 2.0f : 1.0f;
        Pose pose = randomPose(random);
        TerrainManager manager(pose.eye.x, pose.eye.z, settings, storeFrom(fractalStore(seed)));
        ViewFrustum frustum(640, 480, 90 * kRadians);
        RecordingDevice device(manager.params().sampleSpacing);
        for (int view = 0; view < 2; ++view) {
            if (view > 0) pose = randomPose(random);
            settle(manager, frustum, pose);
            pose.eye.y += terrainHeightAt(pose.eye.x, pose.eye.z);
            settle(manager, frustum, pose);
            const std::string what = "seed " + std::to_string(seed) + " view " + std::to_string(view);

            // Nothing culled: the mesh covers the coarsest level's square
            // and only its outer border is drawn once.
            placeCamera(frustum, pose.eye, pose.forward);
            seeEverything(frustum);
            expectWhole(drawAndCheck(manager, device, true), what + " whole");

            // The view's own culling leaves holes outside the view, never cracks.
            placeCamera(frustum, pose.eye, pose.forward);
            const MeshReport seen = drawAndCheck(manager, device, false);
            EXPECT_GT(seen.triangles, 1000) << what;
            EXPECT_EQ(seen.offSample + seen.wrongWinding + seen.doubledEdges + seen.tJunctions + seen.heightMismatches,
                      0)
                << what << " in view: " << seen;
        }
    }
}

// The streaming rule: after a jump the rings queue their tiles and build
// two a frame, but every cell was computed from a tile with samples half a
// cell apart, built at once. A batch or fan whose own height tile is still
// queued ("pending") takes the first coarser ready tile, and that is never
// coarser than the tiles its finest cells were computed from, so all its
// vertices still fall on that tile's samples. Hence in every frame, pending
// draws or not: the topology is whole (it depends on the cells only) and
// equal positions have equal heights; and the pending draws end once the
// queues are worked off.
TEST(TerrainMesh, StreamingAfterAJumpKeepsTheMeshWhole) {
    TerrainSettings settings;
    Pose pose{{31000, 0, -12000}, vectorNormalize(Vector3{0.8f, -0.35f, 0.5f})};
    TerrainManager manager(pose.eye.x, pose.eye.z, settings, storeFrom(fractalStore(77)));
    ViewFrustum frustum(640, 480, 90 * kRadians);
    RecordingDevice device(manager.params().sampleSpacing);
    settle(manager, frustum, pose);
    pose.eye.y = terrainHeightAt(pose.eye.x, pose.eye.z) + 120;
    settle(manager, frustum, pose);

    pose.eye.x += 20000;
    int pendingFrames = 0, settledAt = -1;
    for (int frame = 0; frame < 400 && settledAt < 0; ++frame) {
        placeCamera(frustum, pose.eye, pose.forward);
        // Every frame at first, then now and then; the view's own culling
        // in between, nothing culled at the others.
        const bool whole = frame % 20 == 0;
        if (!(frame < 12 || whole)) {
            manager.update();
            continue;
        }
        if (whole) seeEverything(frustum);
        const MeshReport r = drawAndCheck(manager, device, whole);
        const int pending = manager.frameStats().pendingDraws;
        expectWhole(r, "frame " + std::to_string(frame) + " after the jump");
        if (pending > 0) ++pendingFrames;
        if (pending == 0 && !streaming(manager) && frame > 0) settledAt = frame;
    }
    EXPECT_GT(pendingFrames, 0) << "the jump left no tile to stream";
    EXPECT_GE(settledAt, 0) << "the rings were still streaming after 400 frames";
}

}  // namespace
