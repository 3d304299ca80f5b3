/*
 * Checks the forest's nested windows of cells and the tree quads drawn from them, using small
 * generated worlds and a recording device in place of a screen. Where cells are filled, the world
 * is placed first and the forest recentred on the same spot, because the forest is built over the
 * world's pyramid. Drawing then goes through one helper that opens up the view, renders, and reads
 * the quads back. Places are given in samples and camera positions in metres, at 1.25 m a sample,
 * so sample 1024 is 1280 m. Expected values come from literal tables, from a second calculation,
 * or from a second forest filled in one go.
 */
#include "landscape/forestmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "coms/viewfrustum.h"
#include "landscape/treepainting.h"
#include "tests/landscape/objectfixtures.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

// Store samples below 128 are sea, the rest lowland (forest and town ground)
// rising gently along x.
int shoreHeights(int x, int) { return x < 128 ? 0 : 1500 + 2 * (x - 128); }

constexpr int kSeaMetres = 10;

// Opens the frustum after placing the camera, so that the view direction does not decide which
// trees come back. Callers pass a fresh device for each drawing, which keeps the quads of two
// renders apart.
std::vector<RecordedQuad> drawForest(ForestManager& forest, const Vector3& eye, RecordingDevice& device) {
    ViewFrustum frustum(640, 480, 1.2f);
    placeCamera(frustum, eye, {0.3f, -0.2f, 1});
    seeEverything(frustum);
    forest.render(device, &frustum);
    return recordedQuads(device, 0);
}

TEST(ForestManager, LevelsFollowTheTreeAmount) {
    ObjectWorld world(constantHeights(1500), kSeaMetres);
    struct Case {
        int amount, baseShift;
        int widths[kForestLevelCount];  // position 1 first
    };
    // From position 5 on, the widths for 200 are a power of two plus 3: 128 + 3, 64 + 3, down to 8
    // + 3. A smaller amount keeps its own width until that cap falls below it, so 70 is first cut
    // at position 6, to 67, and 7 is not cut at all.
    const Case cases[] = {
        {7, 6, {7, 7, 7, 7, 7, 7, 7, 7, 7}},  // 4 x (100 / 7) = 56 m
        {70, 2, {70, 70, 70, 70, 70, 67, 35, 19, 11}},
        {200, 2, {200, 200, 200, 200, 131, 67, 35, 19, 11}},
        {5000, 2, {200, 200, 200, 200, 131, 67, 35, 19, 11}},  // clamped to 200
    };
    for (const Case& c : cases) {
        const int a = forestBaseShift(world.spacing(), c.amount);
        EXPECT_EQ(a, c.baseShift) << c.amount;
        ForestManager forest(a, c.amount, *world.pyramid, -999999, 999999);
        // Building a forest makes it the active one. Each pass destroys its forest before the next
        // is built, so the pointer must follow along.
        EXPECT_EQ(activeForest, &forest);
        EXPECT_LE(forest.amount(), kForestMaxAmount);
        EXPECT_EQ(forest.facing().side, 2 * forest.amount());
        EXPECT_EQ(forest.batch().vertices.size(), size_t(4 * kForestBatchQuads));
        for (int p = 1; p <= kForestLevelCount; ++p) {
            EXPECT_EQ(forest.level(p).width(), c.widths[p - 1]) << c.amount << " position " << p;
            // Cells double in size with each position: from base shift 2, position 1 has cells of
            // 4 samples and position 9 has shift 10, cells of 1024 samples.
            EXPECT_EQ(forest.level(p).shift(), a + p - 1);
        }
    }
    EXPECT_EQ(activeForest, nullptr);
    // A cell of 4 samples is 5 m, 70 of them span 350 m, and 875 is 2.5 times that. The limit is
    // negative because it is the ground's height relative to a camera above it.
    ForestManager forest(2, 70, *world.pyramid, 0, 0);
    EXPECT_FLOAT_EQ(forest.heightLimit(), -875.0f);  // a = 2, n = 70, 1.25 m
}

TEST(ForestManager, FacingTableFadesTheRingEdgeAndFacesTheCameraNearItsCentre) {
    const TreeFacing facing = buildTreeFacing(140);
    struct Case {
        int row, column;
        float x, z;
        uint32_t alpha;
    };
    // Rows and columns count from 0 with the centre at 70, half the side. In the last case r is
    // about 99, so the fade comes out negative and is clamped to 0.
    const Case cases[] = {
        {70, 70, kFacingExact, 0, 255},  // the centre faces the camera
        {70, 89, kFacingExact, 1, 255},  // r = 19
        {70, 100, 0, 1, 255},            // r = 30: 260 before the clamp
        {40, 70, 1, 0, 255},             // across the direction from the centre
        {70, 139, 0, 1, 6},              // r = 69: (1 - 69 / 70) x 455.5
        {0, 0, 0.7071f, -0.7071f, 0},    // beyond the ring
    };
    for (const Case& c : cases) {
        const FacingEntry& e = facing.at(c.row, c.column);
        EXPECT_NEAR(e.x, c.x, 1e-3) << c.row << " " << c.column;
        // An exact entry carries the marker in x instead of a direction; its z is checked by the
        // full walk below.
        if (c.x != kFacingExact) {
            EXPECT_NEAR(e.z, c.z, 1e-3) << c.row << " " << c.column;
        }
        EXPECT_EQ(e.alpha >> 24, c.alpha) << c.row << " " << c.column;
        EXPECT_EQ(e.alpha & 0xffffff, 0u);
    }
    // The table holds one quadrant: every entry, signs included, is the one
    // its own place gives, bit for bit.
    int wrong = 0;
    for (int i = 0; i < facing.side; ++i)
        for (int j = 0; j < facing.side; ++j) {
            const double di = i - 70, dj = j - 70;
            // The 0.001 keeps r above zero at the centre, where both offsets are 0 and the
            // division would otherwise give no number.
            const double r = std::sqrt(di * di + dj * dj + 0.001);
            const FacingEntry e = facing.at(i, j);
            // kFacingExact is both the radius limit and the marker stored in x. It is above 19,
            // while a direction's x is at most 1, so the two cannot be confused. With columns
            // along x and rows along z, (-di, dj) is at right angles to the offset (dj, di).
            const float x = r < kFacingExact ? kFacingExact : float(-di / r), z = float(dj / r);
            const uint32_t alpha = uint32_t(std::clamp(int((1.0 - r / 70) * 455.5), 0, 255)) << 24;
            // Comparing bytes also tells -0 from +0, which == would take as equal; on the centre
            // row outside the exact radius, x is -0.
            if (std::memcmp(&e.x, &x, 4) || std::memcmp(&e.z, &z, 4) || e.alpha != alpha) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Quad q's indices.
    const ObjectBatch batch(2, kTreeQuadPattern);
    // This is quad 3 counting from 0: its vertices start at 3 x 4 = 12 and its indices at 3 x 6 =
    // 18. The two triangles share the edge 13-14.
    const uint16_t third[6] = {12, 14, 13, 13, 14, 15};
    EXPECT_TRUE(std::equal(third, third + 6, batch.indices.begin() + 18));
}

// Cells as a fresh forest at the same place holds them: the child flags may
// keep quarters that scrolled out of the finer window, nothing else differs.
void expectSameRings(ForestManager& walked, ForestManager& fresh) {
    for (int p = 1; p <= kForestLevelCount; ++p) {
        ForestLevel& a = walked.level(p);
        ForestLevel& b = fresh.level(p);
        // Cells are compared by window place, which means something only if both windows start at
        // the same origin. A failure here leaves this helper, not the calling test.
        ASSERT_EQ(a.originX(), b.originX());
        ASSERT_EQ(a.originZ(), b.originZ());
        long long differ = 0;
        for (int r = 0; r < a.width(); ++r)
            for (int c = 0; c < a.width(); ++c) {
                const ForestCell& x = a.cellAtWindow(c, r);
                const ForestCell& y = b.cellAtWindow(c, r);
                bool same = x.midHeight == y.midHeight && x.radius == y.radius && (x.flags & 15) == (y.flags & 15);
                for (int k = 0; k < 4; ++k)
                    same = same && x.kinds[k] == y.kinds[k] && x.treeHeights[k] == y.treeHeights[k] &&
                           x.jitterX[k] == y.jitterX[k] && x.jitterZ[k] == y.jitterZ[k] && x.sizes[k] == y.sizes[k];
                // Position 1 has no finer level below it, so child flags are compared from
                // position 2 on.
                if (p > 1) {
                    const ForestLevel& finer = fresh.level(p - 1);
                    const int half = 1 << (a.shift() - 1);
                    for (int k = 0; k < 4; ++k) {
                        // Bit 0 of k steps half a cell along x and bit 1 along z: k = 3 is flag
                        // 128 and the quarter half a cell on in both directions.
                        const uint16_t bit = uint16_t(16u << k);
                        const int qx = a.originX() + (c << a.shift()) + (k & 1) * half;
                        const int qz = a.originZ() + (r << a.shift()) + (k >> 1) * half;
                        // Where the finer window covers the quarter, the flags must agree.
                        // Elsewhere the walked forest may still have the bit set, but must not
                        // lack one that the fresh forest has.
                        if (finer.cellAt(qx, qz))
                            same = same && (x.flags & bit) == (y.flags & bit);
                        else
                            same = same && (x.flags & bit) >= (y.flags & bit);
                    }
                }
                if (!same) ++differ;
            }
        EXPECT_EQ(differ, 0) << "position " << p;
    }
}

TEST(ForestManager, RingsAfterRandomWalksEqualRingsFilledFresh) {
    ObjectWorld world(fractalHeights(11, 2200, 900, 48), kSeaMetres);
    std::mt19937 random(5);
    ForestManager walked(2, 70, *world.pyramid, -999999, 999999);
    int x = 3000, z = -2000;
    world.place(x, z);
    walked.recentre(x, z);
    for (int step = 0; step < 60; ++step) {
        // Mostly short moves, now and then a jump across several rings.
        const int reach = step % 15 == 14 ? 40000 : step % 3 == 0 ? 600 : 40;
        // The remainder runs from 0 to 2 x reach, so a reach of 40 gives a move of -40 to 40. The
        // fixed seed repeats the same walk on every run.
        x += int(random() % uint32_t(2 * reach + 1)) - reach;
        z += int(random() % uint32_t(2 * reach + 1)) - reach;
        world.place(x, z);
        walked.recentre(x, z);
    }
    ForestManager fresh(2, 70, *world.pyramid, -999999, 999999);
    fresh.recentre(x, z);
    expectSameRings(walked, fresh);
    long long trees = 0;
    for (int r = 0; r < fresh.level(1).width(); ++r)
        for (int c = 0; c < fresh.level(1).width(); ++c)
            trees += __builtin_popcount(fresh.level(1).cellAtWindow(c, r).flags & 15);
    EXPECT_GT(trees, 100);  // the walk compared real content
}

TEST(ForestManager, TreesStandOnlyOnWoodedGroundAtItsHeight) {
    ObjectWorld world(shoreHeights, kSeaMetres);
    // At the shore, x = 1280 m = 1024 samples.
    const int x = 1024, z = 800;
    world.place(x, z);
    ForestManager forest(2, 70, *world.pyramid, -999999, 999999);
    forest.recentre(x, z);
    RecordingDevice device(world.spacing());
    const auto quads = drawForest(forest, {1280, 400, 1000}, device);
    EXPECT_EQ(device.refusedCount(), 0);
    EXPECT_EQ(long(quads.size()), long(forest.frameStats().quads));
    long land = 0, sea = 0, offGround = 0;
    for (const RecordedQuad& q : quads) {
        // Corners 0 and 1 are the bottom two, so their midpoint is the foot of the tree.
        const Vector3 base = (q.v[0].position + q.v[1].position) * 0.5f;
        const int s = foldedStoreSample(base.x);
        // Trees may lean a quarter cell and the up-sampled shore past the last sea sample.
        if (s < 124) ++sea;
        if (s >= 128) ++land;
        // The height jumps from 0 to 1500 at sample 128, so the straight slope is compared only
        // from 8 samples inland.
        if (s >= 136 && s < 504) {
            const float ground = float(1500 + 2 * (base.x / kObjectStoreSpacing - 128)) * kDefaultHeightScale;
            if (std::fabs(base.y - ground) > 1.0f) ++offGround;
        }
        // Upright: the top two corners straight above the bottom two.
        EXPECT_FLOAT_EQ(q.v[2].position.x, q.v[0].position.x);
        EXPECT_GT(q.v[2].position.y, q.v[0].position.y);
    }
    EXPECT_EQ(sea, 0);
    // Without a good number of trees on land, the two zero counts would also hold for an empty
    // drawing.
    EXPECT_GT(land, 1000);
    EXPECT_EQ(offGround, 0);
}

TEST(ForestManager, AFullBatchIsDrawnAndTheNextOneStarts) {
    ObjectWorld world(fractalHeights(3, 2200, 600, 64), kSeaMetres);
    const int x = 500, z = 500;
    world.place(x, z);
    ForestManager forest(2, kForestMaxAmount, *world.pyramid, -999999, 999999);
    forest.recentre(x, z);
    RecordingDevice whole(world.spacing());
    const auto all = drawForest(forest, {620, 500, 640}, whole);
    ASSERT_GT(all.size(), 5000u);
    for (const RecordedDraw& d : whole.draws()) EXPECT_LE(d.vertexCount, 4 * kForestBatchQuads);
    // A batch of 16 quads: the same quads in the same order, 16 at most a
    // draw. A side whose indices would wrap leaves that batch as it was.
    ASSERT_TRUE(forest.setBatchSide(4));
    EXPECT_FALSE(forest.setBatchSide(kObjectBatchMaxSide + 1));
    RecordingDevice small(world.spacing());
    const auto batched = drawForest(forest, {620, 500, 640}, small);
    EXPECT_EQ(small.refusedCount(), 0);
    ASSERT_EQ(batched.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(batched[i].v[k].position.x, all[i].v[k].position.x) << i;
            ASSERT_EQ(batched[i].v[k].position.y, all[i].v[k].position.y) << i;
            ASSERT_EQ(batched[i].v[k].position.z, all[i].v[k].position.z) << i;
        }
    for (const RecordedDraw& d : small.draws()) EXPECT_LE(d.vertexCount, 64);
    // The cells share draws: only a full batch starts the next one.
    EXPECT_EQ(small.drawCount(), int((all.size() + 15) / 16));
    EXPECT_EQ(whole.drawCount(), int((all.size() + kForestBatchQuads - 1) / kForestBatchQuads));
}

TEST(ForestManager, ACameraFarAboveACellDrawsNoneOfItsTrees) {
    ObjectWorld world(constantHeights(1500), kSeaMetres);
    const int x = 4000, z = 4000;
    world.place(x, z);
    ForestManager forest(2, 70, *world.pyramid, -999999, 999999);
    forest.recentre(x, z);
    const float ground = 1500 * kDefaultHeightScale;
    RecordingDevice below(world.spacing()), above(world.spacing());
    // The same shift and amount gave a limit of 875 m above; the ground is flat, so one metre
    // either side of it decides for all cells at once.
    EXPECT_GT(drawForest(forest, {5000, ground + 874, 5000}, below).size(), 100u);
    EXPECT_EQ(drawForest(forest, {5000, ground + 876, 5000}, above).size(), 0u);
}

}  // namespace
