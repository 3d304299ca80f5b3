// The terrain levels: the triangles of a cell, the selection's invariants,
// scrolling against a stack built fresh, and the per-vertex haze.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "tests/landscape/mapfixtures.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

constexpr float kRadians = 0.0174532925f;

using Triangle = std::array<int, 3>;

// The triangles of the cell at (x, z) drawn by itself, as the cell's
// positions 0 to 8: every one of them holds the centre (4), a child's never.
std::vector<Triangle> ownTriangles(const RecordingDevice& device, int x, int z, int half) {
    std::vector<Triangle> out;
    for (const RecordedTriangle& t : device.triangles()) {
        Triangle positions{};
        bool onCell = true, centre = false;
        for (int k = 0; k < 3; ++k) {
            const int dx = t.v[k].sampleX - x, dz = t.v[k].sampleZ - z;
            if (dx % half || dz % half || dx < 0 || dz < 0 || dx > 2 * half || dz > 2 * half) onCell = false;
            positions[size_t(k)] = (dz / half) * 3 + dx / half;
            if (dx == half && dz == half) centre = true;
        }
        if (onCell && centre) out.push_back(positions);
    }
    return out;
}

class TerrainLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.quality = 1;
        manager_ = std::make_unique<TerrainManager>(eye_.x, eye_.z, settings_, storeFrom(fractalStore(5)));
        placeCamera(frustum_, eye_, forward_);
        for (int frame = 0; frame < 300; ++frame) manager_->update();
        placeCamera(frustum_, eye_, forward_);
        seeEverything(frustum_);
        manager_->context().frustum = &frustum_;
    }

    TerrainSettings settings_;
    Vector3 eye_{4000, 3500, 6000};
    Vector3 forward_{1, -0.2f, 0};
    ViewFrustum frustum_{640, 480, 90 * kRadians};
    std::unique_ptr<TerrainManager> manager_;
};

TEST_F(TerrainLevelTest, CellsDrawTheTrianglesOfTheirEdgesAndQuadrants) {
    struct Case {
        uint16_t flags;
        std::vector<Triangle> triangles;
    };
    const uint16_t allSplit = kCellSplitAll;
    const Case cases[] = {
        {0, {{0, 4, 2}, {6, 4, 0}, {6, 8, 4}, {4, 8, 2}}},
        {allSplit, {{0, 4, 1}, {4, 2, 1}, {3, 4, 0}, {6, 4, 3}, {6, 7, 4}, {7, 8, 4}, {4, 8, 5}, {4, 5, 2}}},
        {kCellSplitZMinus, {{0, 4, 1}, {4, 2, 1}, {6, 4, 0}, {6, 8, 4}, {4, 8, 2}}},
        {kCellSplitXPlus | kCellSplitZPlus, {{0, 4, 2}, {6, 4, 0}, {6, 7, 4}, {7, 8, 4}, {4, 8, 5}, {4, 5, 2}}},
        // Refined quadrants leave their halves to the finer level.
        {kQuadrantBits[0], {{4, 2, 1}, {6, 4, 3}, {6, 8, 4}, {4, 8, 2}}},
        {uint16_t(kQuadrantBits[1] | kQuadrantBits[2]), {{0, 4, 1}, {3, 4, 0}, {7, 8, 4}, {4, 8, 5}}},
        {uint16_t(kQuadrantBits[3] | kCellSplitAll),
         {{0, 4, 1}, {4, 2, 1}, {3, 4, 0}, {6, 4, 3}, {6, 7, 4}, {4, 5, 2}}},
        {uint16_t(kQuadrantBits[0] | kQuadrantBits[1] | kQuadrantBits[2] | kQuadrantBits[3]), {}},
    };
    // A cell of 8 samples beside the camera (fans and batches of level 0).
    TerrainLevel& level = manager_->level(2);
    RecordingDevice device(manager_->params().sampleSpacing);
    const int cs = level.cellSize();
    const int x = level.originX() + (level.cellsPerSide() / 2) * cs,
              z = level.originZ() + (level.cellsPerSide() / 2) * cs;
    for (const Case& c : cases) {
        device.clearLists();
        level.cellAt(x, z)->flags = c.flags | kCellVisited;
        EXPECT_EQ(level.emitCell(device, x, z, 0), 0);
        EXPECT_EQ(ownTriangles(device, x, z, cs / 2), c.triangles) << "flags " << c.flags;
        EXPECT_EQ(level.cellAt(x, z)->flags, 0) << "the emission leaves its cells clean";
        EXPECT_EQ(device.refusedCount(), 0);
    }
    // A hidden cell draws nothing; outside the window there is no cell.
    device.clearLists();
    level.cellAt(x, z)->flags = kCellVisited | kCellCulled;
    EXPECT_EQ(level.emitCell(device, x, z, 0), 0);
    EXPECT_EQ(device.drawCount(), 0);
    EXPECT_EQ(level.emitCell(device, level.originX() - cs, z, 0), 1);
}

// A batch refined seven levels under its top cell: those cells' vertices
// leave the batch's grid, so they are drawn on their own and the batch goes
// on; together the draws still cover the top cell once, inside their lists.
TEST(TerrainEmission, DeepBatchesDrawTheirDeepestCellsApart) {
    // The rings centred 1400 samples away: the ring of level 1 does not reach
    // the top cell (so it is no fan) while the one of level 2, its batch's
    // own, does.
    const LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 0, 2);
    HeightPyramid pyramid(3, 5, 5, kFarAwaySamples, kFarAwaySamples, params, storeFrom(fractalStore(8)));
    TerrainContext context;
    context.pyramid = &pyramid;
    context.heightScale = params.heightScale;
    context.sampleSpacing = params.sampleSpacing;
    const int camera = 1027;  // near the top cell's corner, inside every level's window
    std::vector<std::unique_ptr<TerrainLevel>> stack;
    for (int shift = 1; shift <= 9; ++shift)
        stack.push_back(std::make_unique<TerrainLevel>(shift, 15, params.sampleSpacing, camera, camera, context));
    for (size_t i = 0; i < stack.size(); ++i)
        stack[i]->link(i > 0 ? stack[i - 1].get() : nullptr, i + 1 < stack.size() ? stack[i + 1].get() : nullptr);
    pyramid.recentre(camera + 1400, camera);
    for (int level = pyramid.levelCount() - 1; level >= 0; --level) pyramid.ring(level).buildAll();
    ViewFrustum frustum(640, 480, 1.5708f);
    placeCamera(frustum, {float(camera) * params.sampleSpacing, 500, float(camera) * params.sampleSpacing}, {1, -1, 0});
    context.frustum = &frustum;

    TerrainLevel& top = *stack.back();
    const int x0 = camera & -512, z0 = camera & -512;
    // Quadrant 0 refined from the top (shift 9) down to shift 3; the cell of
    // shift 2 at the corner, seven levels down, with all its edges split.
    for (int shift = 9; shift >= 3; --shift)
        stack[size_t(shift - 1)]->cellAt(x0, z0)->flags = kQuadrantBits[0] | kCellVisited;
    stack[1]->cellAt(x0, z0)->flags = kCellSplitAll | kCellVisited;
    RecordingDevice device(params.sampleSpacing);
    EXPECT_EQ(top.emitCell(device, x0, z0, 0), 0);
    EXPECT_EQ(context.stats.nestedBatches, 1);
    EXPECT_EQ(context.stats.fans, 1);
    EXPECT_EQ(device.refusedCount(), 0);
    EXPECT_GE(device.drawCount(), 2);

    // The draws tile the top cell: no directed edge twice, areas adding up.
    const MeshReport r = checkTerrainMesh(device, false, 0, 0, 0, 0);
    EXPECT_EQ(r.doubledEdges + r.wrongWinding + r.offSample, 0) << r;
    long long area2 = 0;
    bool deepest = false;
    for (const RecordedTriangle& t : device.triangles()) {
        const long long ax = t.v[1].sampleX - t.v[0].sampleX, az = t.v[1].sampleZ - t.v[0].sampleZ;
        const long long bx = t.v[2].sampleX - t.v[0].sampleX, bz = t.v[2].sampleZ - t.v[0].sampleZ;
        area2 += az * bx - ax * bz;
        for (const RecordedVertex& v : t.v) deepest |= v.sampleX == x0 + 2 && v.sampleZ == z0 + 2;
    }
    EXPECT_EQ(area2, 2LL * 512 * 512);
    EXPECT_TRUE(deepest) << "the cell seven levels down drew its centre";
}

// What a frame's selection leaves, level by level: errors that never grow
// towards the fine levels, split edges shared by both neighbours, nothing
// split at a window's border, refined quadrants with both their edges split;
// and the emission leaves every cell clean for the next frame.
TEST(TerrainSelection, InvariantsHoldOverFractalMapsAndPoses) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> place(-60000, 60000), turn(0, 6.283f), tilt(-1.0f, 0.2f);
    for (uint32_t seed : {11u, 12u}) {
        TerrainSettings settings;
        settings.quality = seed == 12 ? 3.0f : 1.0f;
        const Vector3 start{place(random), 0, place(random)};
        TerrainManager manager(start.x, start.z, settings, storeFrom(fractalStore(seed)));
        ViewFrustum frustum(640, 480, 90 * kRadians);
        RecordingDevice device(manager.params().sampleSpacing, false);
        for (int pose = 0; pose < 3; ++pose) {
            const Vector3 at{place(random) * 0.05f + start.x, 0, place(random) * 0.05f + start.z};
            const float heading = turn(random), pitch = tilt(random);
            const Vector3 forward{std::cos(pitch) * std::cos(heading), std::sin(pitch),
                                  std::cos(pitch) * std::sin(heading)};
            Vector3 eye = at;
            for (int frame = 0; frame < 60; ++frame) {
                eye.y = terrainHeightAt(at.x, at.z) + 40 + 500 * float(pose);
                placeCamera(frustum, eye, forward);
                manager.update();
            }
            manager.context().frustum = &frustum;
            manager.context().stats = {};
            manager.coarsestLevel().selectAll();

            long long refined = 0, split = 0, culled = 0;
            for (int i = 0; i < manager.levelCount(); ++i) {
                TerrainLevel& level = manager.level(i);
                const int n = level.cellsPerSide();
                for (int r = 0; r < n; ++r) {
                    for (int c = 0; c < n; ++c) {
                        const TerrainCell& cell = level.cellAtWindow(c, r);
                        const uint16_t f = cell.flags;
                        const std::string where =
                            "level " + std::to_string(i) + " cell " + std::to_string(c) + "," + std::to_string(r);
                        // Errors: a parent's is at least each child's, which it keeps.
                        const int x = level.originX() + c * level.cellSize();
                        const int z = level.originZ() + r * level.cellSize();
                        if (TerrainLevel* finer = level.finer()) {
                            const int half = level.cellSize() / 2;
                            for (int q = 0; q < 4; ++q) {
                                const TerrainCell* child = finer->cellAt(x + (q & 1) * half, z + (q >> 1) * half);
                                ASSERT_EQ(cell.childError[q], child ? child->ownError : 0)
                                    << where << " quadrant " << q;
                                ASSERT_GE(cell.ownError, cell.childError[q]) << where;
                            }
                        } else {
                            ASSERT_EQ(f & kCellRefineAll, 0) << where << ": the finest level refines";
                        }
                        // Nothing split across the border.
                        const bool outer = (c == 0 && (f & kCellSplitXMinus)) ||
                                           (c == n - 1 && (f & kCellSplitXPlus)) ||
                                           (r == 0 && (f & kCellSplitZMinus)) || (r == n - 1 && (f & kCellSplitZPlus));
                        ASSERT_FALSE(outer) << where << " splits its outer edge";
                        // Split edges are split on both sides.
                        const bool right = c + 1 < n && bool(f & kCellSplitXPlus) !=
                                                            bool(level.cellAtWindow(c + 1, r).flags & kCellSplitXMinus);
                        const bool below = r + 1 < n && bool(f & kCellSplitZPlus) !=
                                                            bool(level.cellAtWindow(c, r + 1).flags & kCellSplitZMinus);
                        ASSERT_FALSE(right || below) << where << " disagrees with a neighbour";
                        for (int q = 0; q < 4; ++q) {
                            if (!(f & (1 << q))) continue;
                            ++refined;
                            ASSERT_EQ(f & kQuadrantBits[q] & kCellSplitAll, kQuadrantBits[q] & kCellSplitAll)
                                << where << " quadrant " << q;
                            // The quadrant is handed to a visited child.
                            const int half = level.cellSize() / 2;
                            const TerrainCell* child = level.finer()->cellAt(x + (q & 1) * half, z + (q >> 1) * half);
                            ASSERT_TRUE(child && (child->flags & kCellVisited)) << where << " quadrant " << q;
                        }
                        if (f & kCellSplitAll) ++split;
                        if (f & kCellCulled) ++culled;
                    }
                }
            }
            EXPECT_GT(refined, 100);
            EXPECT_GT(split, 100);
            EXPECT_GT(culled, 10) << "the view culls what lies behind it";

            manager.coarsestLevel().emitAll(device);
            for (int i = 0; i < manager.levelCount(); ++i) {
                TerrainLevel& level = manager.level(i);
                for (int r = 0; r < level.cellsPerSide(); ++r)
                    for (int c = 0; c < level.cellsPerSide(); ++c)
                        ASSERT_EQ(level.cellAtWindow(c, r).flags, 0) << "level " << i << " " << c << "," << r;
            }
        }
    }
}

// After moves of a sample, a cell, diagonally, back and a jump, and the
// frames that fill what the jumps left for later, every level equals one
// built where the camera ended, cell for cell.
TEST(TerrainScroll, ScrolledLevelsEqualLevelsBuiltThere) {
    TerrainSettings settings;
    const auto store = fractalStore(23, 256);
    TerrainManager moved(1000, 2000, settings, storeFrom(store));
    const float s = moved.params().sampleSpacing;
    ViewFrustum frustum(640, 480, 90 * kRadians);
    const int path[][2] = {{400, 800},  {401, 800}, {402, 801},  {410, 800},  {380, 830},  {-40, 700},   {-41, 699},
                           {5400, 200}, {5399, 7},  {5600, 260}, {5632, 288}, {5631, 290}, {9000, 9000}, {9013, 8990}};
    for (const auto& p : path) {
        // Away from the sample borders, where the camera's sample switches late.
        placeCamera(frustum, {(float(p[0]) + 0.5f) * s, 300, (float(p[1]) + 0.2f) * s}, {1, -0.3f, 0});
        moved.update();
        ASSERT_EQ(moved.cameraSampleX(), p[0]);
        ASSERT_EQ(moved.cameraSampleZ(), p[1]);
    }
    ASSERT_GT(moved.pendingCells(), 0) << "the jumps left no work for later";
    for (int frame = 0; frame < 100 && moved.pendingCells() > 0; ++frame) moved.update();
    ASSERT_EQ(moved.pendingCells(), 0);
    const auto& last = path[std::size(path) - 1];
    TerrainManager fresh((float(last[0]) + 0.5f) * s, (float(last[1]) + 0.2f) * s, settings, storeFrom(store));
    ASSERT_EQ(fresh.cameraSampleX(), last[0]);
    for (int i = 0; i < moved.levelCount(); ++i) {
        TerrainLevel& a = moved.level(i);
        TerrainLevel& b = fresh.level(i);
        ASSERT_EQ(a.originX(), b.originX()) << "level " << i;
        ASSERT_EQ(a.originZ(), b.originZ()) << "level " << i;
        for (int r = 0; r < a.cellsPerSide(); ++r) {
            for (int c = 0; c < a.cellsPerSide(); ++c) {
                const TerrainCell& x = a.cellAtWindow(c, r);
                const TerrainCell& y = b.cellAtWindow(c, r);
                const std::string where =
                    "level " + std::to_string(i) + " cell " + std::to_string(c) + "," + std::to_string(r);
                ASSERT_EQ(x.edgeErrorZMinus, y.edgeErrorZMinus) << where;
                ASSERT_EQ(x.edgeErrorXPlus, y.edgeErrorXPlus) << where;
                ASSERT_EQ(x.baseError, y.baseError) << where;
                ASSERT_EQ(x.ownError, y.ownError) << where;
                for (int q = 0; q < 4; ++q) ASSERT_EQ(x.childError[q], y.childError[q]) << where << " child " << q;
                ASSERT_EQ(x.midHeight, y.midHeight) << where;
                ASSERT_EQ(x.radius8, y.radius8) << where;
                ASSERT_EQ(x.flags, y.flags) << where;
            }
        }
    }
}

TEST(TerrainHaze, AmountFollowsDistanceHeightAndTheRamp) {
    TerrainContext context;
    const auto ramp = buildHazeRamp(0xff10208f);
    context.hazeRamp = ramp.data();
    context.hazeDensity = 0.05f;
    context.hazeDistanceOffset = 0;
    struct Case {
        float height, dx, dy, dz;
        int low, high;  // the amount's bounds; -1: the entry's alpha
    };
    const Case cases[] = {
        {100, 0, 0, 0, 0, 0},        // at the eye: drawn in its own colour
        {100, 100, 0, 0, 1, 5},      // near: a little
        {100, 50000, 0, 0, -1, -1},  // far: the ramp's alpha at most
        {9021, 10, 0, 10, 0, 0},     // the haze's top
        {9500, 10, 0, 10, -1, -1},   // above it: the ramp's alpha
        {-50, 1000, 0, 0, 20, 40},   // below the ramp: its first entry
        {1e30f, 10, 0, 10, -1, -1},  // beyond the ramp: its last entry
    };
    for (const Case& c : cases) {
        const HazeSample h = hazeAt(c.height, c.dx, c.dy, c.dz, context);
        const int entry = c.height < 0 ? 0 : c.height > 8991 ? kHazeRampEntries - 1 : int(c.height + 0.5f) / 4;
        EXPECT_EQ(h.colour, ramp[size_t(entry)]) << c.height;
        if (c.low < 0) {
            EXPECT_EQ(h.amount, int(ramp[size_t(entry)] >> 24)) << c.height;
        } else {
            EXPECT_GE(h.amount, c.low) << c.height << " " << c.dx;
            EXPECT_LE(h.amount, c.high) << c.height << " " << c.dx;
        }
    }
    // More haze further away, and less the lower the density.
    int previous = 0;
    for (float d = 0; d < 20000; d += 500) {
        const int a = hazeAt(300, d, 0, 0, context).amount;
        EXPECT_GE(a, previous) << d;
        previous = a;
    }
    context.hazeDensity = 0.01f;
    EXPECT_LT(hazeAt(300, 3000, 0, 0, context).amount, hazeAt(300, 15000, 0, 0, context).amount);
    // A damaged distance or density does not wrap into a small amount.
    context.hazeDensity = 1e30f;
    EXPECT_EQ(hazeAt(300, 3000, 0, 0, context).amount, int(ramp[75] >> 24));
}

}  // namespace
