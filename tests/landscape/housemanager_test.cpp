/*
 * Checks houses from their shape tables up to the quads that reach the device. The tests that need
 * land build an ObjectWorld over a height function, and most then place it and recentre a
 * HouseManager on the same point before reading rings, site map or rendered quads. The managers
 * work through state shared beyond themselves: building one publishes it as activeHouses and its
 * site map as the pyramid's tile stamp, and destroying it withdraws both. Comparisons are exact
 * wherever two runs should do the same arithmetic, and minimum counts keep a test from passing on
 * empty land.
 */
#include "landscape/housemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "coms/viewfrustum.h"
#include "landscape/terrainmanager.h"
#include "tests/landscape/objectfixtures.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

// At six height units to the metre this is 60 units: flat worlds of 1500 and the checker land of
// 120 stand above it, the checker squares of 0 below.
constexpr int kSeaMetres = 10;

std::vector<RecordedQuad> drawHouses(HouseManager& houses, const Vector3& eye, RecordingDevice& device) {
    ViewFrustum frustum(640, 480, 1.2f);
    placeCamera(frustum, eye, {0.3f, -0.2f, 1});
    // Opens the view, so the quads returned depend on the houses and on which side of them the eye
    // stands, not on what the camera happens to face.
    seeEverything(frustum);
    houses.render(device, &frustum);
    return recordedQuads(device, 1);
}

TEST(HouseManager, FaceColoursShapesAndPadsFollowTheirTables) {
    // Each row is a base colour in column 3 and darker shades of it: columns 0 and 1 at 0.4,
    // column 2 near 0.7, column 4 near 0.48. For white, 255 gives 102, 180 and 121; the alpha
    // stays 0xFF.
    const uint32_t faces[4][5] = {{0xFF4C6060, 0xFF4C6060, 0xFF87A9A9, 0xFFC0F0F0, 0xFF5B7272},
                                  {0xFF66330C, 0xFF66330C, 0xFFB45A16, 0xFFFF8020, 0xFF793D0F},
                                  {0xFF666666, 0xFF666666, 0xFFB4B4B4, 0xFFFFFFFF, 0xFF797979},
                                  {0xFF606039, 0xFF606039, 0xFFA9A965, 0xFFF0F090, 0xFF727244}};
    for (int b = 0; b < 4; ++b)
        for (int f = 0; f < 5; ++f) EXPECT_EQ(houseFaceColours()[size_t(b)][size_t(f)], faces[b][f]) << b << " " << f;

    struct Shape {
        int size, offset;
        float x, z, h, uZ, uX, vT;
    };
    // The offset doubles only the height: 24.92 x 32 = 797.5 for an offset of 5, with both half
    // widths unchanged. The last column goes from 7 to 239, not to 7 x 32 = 224, so it cannot be
    // the whole number 7 scaled up.
    const Shape shapes[] = {
        {0, 0, 7.5f, 4.375f, 5, 1, 3, 1},
        {255, 5, 37.38f, 11.85f, 797.5f, 4, 14, 239},
        {255, 0, 37.38f, 11.85f, 24.92f, 4, 14, 7},
    };
    for (const Shape& s : shapes) {
        const HouseShape h = houseShape(s.size, s.offset);
        EXPECT_NEAR(h.halfX, s.x, 0.01f) << s.size << " " << s.offset;
        EXPECT_NEAR(h.halfZ, s.z, 0.01f) << s.size << " " << s.offset;
        EXPECT_NEAR(h.wallHeight, s.h, 0.01f) << s.size << " " << s.offset;
        EXPECT_EQ(h.uZ, s.uZ);
        EXPECT_EQ(h.uX, s.uX);
        EXPECT_EQ(h.vT, s.vT);
    }
    struct Pad {
        int size;
        float spacing;
        int width, depth;
    };
    // Pads are counted in samples, so they shrink as the spacing grows, and the fraction is
    // dropped: 34 / 1.25 = 27.2 gives 27, and 109 / 10 = 10.9 gives 10.
    const Pad pads[] = {{0, 1, 30, 34}, {255, 1, 109, 41}, {0, 1.25f, 24, 27}, {255, 10, 10, 4}};
    for (const Pad& p : pads) {
        const HousePad pad = housePad(p.size, p.spacing);
        EXPECT_EQ(pad.width, p.width) << p.size << " " << p.spacing;
        EXPECT_EQ(pad.depth, p.depth) << p.size << " " << p.spacing;
    }
    // 10 m samples: a = 4, position 1 cells of 16 samples, sites of 8.
    EXPECT_EQ(houseBaseShift(10), 4);
    // Samples eight times finer add three to the shift, which keeps a cell's size on the ground:
    // 16 x 10 m and 128 x 1.25 m are both 160 m.
    EXPECT_EQ(houseBaseShift(1.25f), 7);
}

TEST(HouseManager, LevelsAndSiteMapAreSizedAndPublished) {
    // The world stands outside the inner block so that its pyramid outlives the manager and can
    // still be asked for its stamp afterwards.
    ObjectWorld world(constantHeights(1500), kSeaMetres);
    {
        HouseManager houses(7, 90, *world.pyramid, -999999, 999999);
        EXPECT_EQ(activeHouses, &houses);
        EXPECT_EQ(world.pyramid->tileStamp(), &houses.siteMap());
        // Widths count cells, and cells double in side from ring to ring. In samples the rings
        // still grow outward: 90 x 128 = 11520 for the first, 67 x 512 = 34304 for the third and
        // 11 x 4096 = 45056 for the last.
        const int widths[kHouseLevelCount] = {90, 90, 67, 35, 19, 11};
        for (int p = 1; p <= kHouseLevelCount; ++p) {
            EXPECT_EQ(houses.level(p).width(), widths[p - 1]);
            EXPECT_EQ(houses.level(p).shift(), 6 + p);
        }
        // A site is half as wide as a cell of the finest ring (shift 7), so each of that cell's
        // four quarters matches one site.
        EXPECT_EQ(houses.siteMap().shift(), 6);
        EXPECT_EQ(houses.siteMap().width(), kHouseSiteMapSide);
        EXPECT_EQ(houses.batch().vertices.size(), size_t(4 * kHouseBatchQuads));
        EXPECT_EQ(houses.batch().indices.size(), size_t(6 * kHouseBatchQuads));
    }
    // Both pointers must be gone with the manager: the pyramid lives on, and a stamp left behind
    // would send later tile builds into a destroyed map.
    EXPECT_EQ(activeHouses, nullptr);
    EXPECT_EQ(world.pyramid->tileStamp(), nullptr);  // tiles built now get no pads
}

TEST(HouseManager, StampingFlattensFinerTilesOnlyInsideTheMap) {
    ObjectWorld world(constantHeights(1500), kSeaMetres);
    HouseManager houses(7, 90, *world.pyramid, -999999, 999999);
    HouseAreaMap& map = houses.siteMap();
    world.place(0, 0);
    houses.recentre(0, 0);
    // Flat town and forest ground: about every other site holds a house.
    int sites = 0;
    // A block of 112 x 112 = 12544 sites. The bound of 1000 is loose; it only makes sure that the
    // cases below have houses whose pads they can find.
    for (int r = 200; r < 312; ++r)
        for (int c = 200; c < 312; ++c) sites += map.siteAtWindow(c, r).kind == kHouseSiteKind;
    EXPECT_GT(sites, 1000);
    struct Case {
        int level, x, z;
        bool stamped;
    };
    // Positions are in finest samples, of which a tile spans 128 << level. The level 3 tile at
    // 15872 runs to 16896, past 16384, and gets no pads at all, not even on the part before the
    // edge.
    const Case cases[] = {
        {2, 0, 0, true},                                    // finer than the map
        {5, -8192, 0, true},   {6, 0, 0, false},            // the map's own level
        {8, 0, 0, false},      {3, 16384 - 512, 0, false},  // its last cells at the window's edge
        {3, -16384, 0, false},
    };
    for (const Case& c : cases) {
        // The same marker fills the whole tile, so a written sample stands out. It must match the
        // value in the lambda below and must not read as pad material, or the cases expecting no
        // pads would fail.
        std::vector<uint32_t> words(kTileSampleCount, 0x4000007u);
        map.stampIntoTile(c.level, c.x, c.z, words.data());
        const auto changed = std::count_if(words.begin(), words.end(), [](uint32_t w) { return w != 0x4000007u; });
        const auto pads = std::count_if(words.begin(), words.end(),
                                        [](uint32_t w) { return (w & ~kSampleHeightMask) == kHousePadMaterial; });
        EXPECT_EQ(changed, pads) << c.level;  // pad words and nothing else
        if (c.stamped)
            EXPECT_GT(pads, 0) << c.level << " " << c.x;
        else
            EXPECT_EQ(pads, 0) << c.level << " " << c.x;
    }
}

// Houses as a fresh manager at the same place holds them (child flags may
// keep quarters that scrolled out of the finer window).
TEST(HouseManager, RingsAfterRandomWalksEqualRingsFilledFresh) {
    ObjectWorld world(fractalHeights(21, 1900, 300, 64), kSeaMetres);
    // The standard fixes the sequence of this generator for a given seed, so the walk is the same
    // on each platform. The remainders below keep it so, where a library distribution could
    // differ.
    std::mt19937 random(9);
    HouseManager walked(7, 90, *world.pyramid, -999999, 999999);
    int x = -7000, z = 12000;
    world.place(x, z);
    walked.recentre(x, z);
    for (int step = 0; step < 30; ++step) {
        // Small moves of up to 200 samples cross a cell of 128 or two, moves of up to 3000 shift
        // the fine rings by many cells, and each tenth step can leap up to 60000, further than the
        // coarsest ring is wide.
        const int reach = step % 10 == 9 ? 60000 : step % 2 ? 3000 : 200;
        // The remainder takes 2 x reach + 1 values, so both ends are possible: for a reach of 200
        // it is 0 to 400, which gives a move of -200 to 200.
        x += int(random() % uint32_t(2 * reach + 1)) - reach;
        z += int(random() % uint32_t(2 * reach + 1)) - reach;
        world.place(x, z);
        walked.recentre(x, z);
    }
    // The sites are copied by value before a second manager is built on the same pyramid, so
    // nothing that one publishes or stamps can alter what is compared.
    std::vector<HouseSite> sites;
    for (int r = 0; r < kHouseSiteMapSide; ++r)
        for (int c = 0; c < kHouseSiteMapSide; ++c) sites.push_back(walked.siteMap().siteAtWindow(c, r));
    HouseManager fresh(7, 90, *world.pyramid, -999999, 999999);
    fresh.recentre(x, z);
    long houses = 0;
    for (int p = 1; p <= kHouseLevelCount; ++p) {
        HouseLevel& a = walked.level(p);
        HouseLevel& b = fresh.level(p);
        // Cells are compared by their place in the window, which means the same ground only while
        // the origins agree.
        ASSERT_EQ(a.originX(), b.originX());
        long differ = 0;
        for (int r = 0; r < a.width(); ++r)
            for (int c = 0; c < a.width(); ++c) {
                const HouseCell& u = a.cellAtWindow(c, r);
                const HouseCell& v = b.cellAtWindow(c, r);
                // The low four flag bits tell which quarters hold a house. Their sum proves at the
                // end that the rings compared were not empty.
                houses += __builtin_popcount(v.flags & 15);
                bool same = u.midHeight == v.midHeight && u.radius == v.radius && (u.flags & 15) == (v.flags & 15);
                for (int k = 0; k < 4; ++k)
                    same = same && u.heights[k] == v.heights[k] && u.offsetX[k] == v.offsetX[k] &&
                           u.offsetZ[k] == v.offsetZ[k] && u.sizes[k] == v.sizes[k] && u.colours[k] == v.colours[k];
                if (p > 1) {
                    // Quarter k starts half a cell further in x when bit 0 of k is set and half a
                    // cell further in z when bit 1 is. The point decides whether the finer ring
                    // covers that quarter.
                    const int half = 1 << (a.shift() - 1);
                    for (int k = 0; k < 4; ++k) {
                        const uint16_t bit = uint16_t(16u << k);
                        const bool inside = fresh.level(p - 1).cellAt(a.originX() + (c << a.shift()) + (k & 1) * half,
                                                                      a.originZ() + (r << a.shift()) + (k >> 1) * half);
                        // Each masked value is either 0 or the bit itself, so >= means that a
                        // child flag set in the fresh ring must be set in the walked one, while
                        // the walked ring may hold extra ones. Inside the finer ring they must be
                        // equal.
                        same =
                            same && (inside ? (u.flags & bit) == (v.flags & bit) : (u.flags & bit) >= (v.flags & bit));
                    }
                }
                if (!same) ++differ;
            }
        EXPECT_EQ(differ, 0) << "position " << p;
    }
    EXPECT_GT(houses, 200);
    long siteDiffer = 0;
    for (int r = 0; r < kHouseSiteMapSide; ++r)
        for (int c = 0; c < kHouseSiteMapSide; ++c) {
            const HouseSite& u = sites[size_t(r * kHouseSiteMapSide + c)];
            const HouseSite& v = fresh.siteMap().siteAtWindow(c, r);
            if (u.kind != v.kind || u.height != v.height || u.offsetX != v.offsetX || u.offsetZ != v.offsetZ ||
                u.size != v.size)
                ++siteDiffer;
        }
    EXPECT_EQ(siteDiffer, 0);
}

// Land 10 m above the sea beside sea squares, every 80 m: the blocks are
// flat, so only the water test keeps houses off the sea.
int checkerHeights(int x, int z) { return ((x >> 3) + (z >> 3)) % 2 ? 0 : 120; }

TEST(HouseManager, NoHouseStandsOnWaterAndWallsFaceTheCamera) {
    ObjectWorld world(checkerHeights, kSeaMetres);
    const int x = 2000, z = 3000;
    world.place(x, z);
    HouseManager houses(7, 90, *world.pyramid, -999999, 999999);
    houses.recentre(x, z);
    long placed = 0, onWater = 0;
    for (int p = 1; p <= kHouseLevelCount; ++p) {
        HouseLevel& l = houses.level(p);
        // The side of a quarter, in whose 256ths a house's offset is kept. At shift 7 it is 64, so
        // an offset of 128 puts the house 128 x 64 >> 8 = 32 samples into its quarter.
        const int half = 1 << (l.shift() - 1);
        for (int r = 0; r < l.width(); ++r)
            for (int c = 0; c < l.width(); ++c) {
                const HouseCell& cell = l.cellAtWindow(c, r);
                for (int k = 0; k < 4; ++k) {
                    if (!(cell.flags & (1u << k))) continue;
                    ++placed;
                    // The level-6 sample (80 m) the house stands in.
                    const int hx = l.originX() + (c << l.shift()) + (k & 1) * half + ((cell.offsetX[k] * half) >> 8);
                    const int hz = l.originZ() + (r << l.shift()) + (k >> 1) * half + ((cell.offsetZ[k] * half) >> 8);
                    void* data = nullptr;
                    // Asks for the data first, so that the tile is built for this place before its
                    // origin is read below.
                    world.pyramid->dataNowAt(6, hx, hz, &data);
                    const StreamTile* tile = world.pyramid->tileAt(6, hx, hz);
                    ASSERT_TRUE(data && tile);
                    // Level 6 samples lie 64 finest samples apart, hence the shift by 6: a house
                    // 200 samples past the tile's origin stands in column 3. Rows are kTileSamples
                    // long, the shared edge included.
                    const uint32_t w = static_cast<const uint32_t*>(
                        data)[((hz - tile->originZ()) >> 6) * kTileSamples + ((hx - tile->originX()) >> 6)];
                    if (w & kSampleWaterBit) ++onWater;
                }
            }
    }
    EXPECT_GT(placed, 100);
    EXPECT_EQ(onWater, 0);

    // From beyond the rings on either side every house shows the walls on
    // that side, and its roof when it is lower than the eye.
    for (const Vector3 eye : {Vector3{-40000, 300, -40000}, Vector3{40000, 300, 40000}}) {
        RecordingDevice device(world.spacing());
        const auto quads = drawHouses(houses, eye, device);
        EXPECT_EQ(device.refusedCount(), 0);
        ASSERT_EQ(long(quads.size()), long(houses.frameStats().quads));
        ASSERT_GT(quads.size(), 300u);
        long facingAway = 0, roofs = 0;
        for (const RecordedQuad& q : quads) {
            // The winding of the first three corners gives the side a quad faces. The eye must lie
            // strictly in front of it; a product of 0 would be a quad seen edge-on.
            const Vector3 n = cross(q.v[1].position - q.v[0].position, q.v[2].position - q.v[0].position);
            if (dot(n, eye - q.v[0].position) <= 0) ++facingAway;
            // Walls are upright and have no upward part in their normal, so this counts roofs
            // alone.
            if (n.y > 0) ++roofs;
        }
        EXPECT_EQ(facingAway, 0);
        EXPECT_GT(roofs, 0);
        // An eye off a corner sees two walls of a house and at most one roof, so roofs are at most
        // a third of the quads. The 1 makes the strict comparison allow exactly a third: 100 of
        // 300 is below 101.
        EXPECT_LT(roofs, long(quads.size()) / 3 + 1);
    }
}

TEST(HouseManager, AFullBatchIsDrawnAndTheNextOneStarts) {
    ObjectWorld world(constantHeights(1500), kSeaMetres);
    world.place(0, 0);
    HouseManager houses(7, 90, *world.pyramid, -999999, 999999);
    houses.recentre(0, 0);
    const Vector3 eye{100, 400, -50};
    RecordingDevice whole(world.spacing());
    const auto all = drawHouses(houses, eye, whole);
    ASSERT_GT(all.size(), 1000u);
    for (const RecordedDraw& d : whole.draws()) EXPECT_LE(d.vertexCount, 4 * kHouseBatchQuads);
    // A side of 2 holds 2 x 2 = 4 quads, or 16 vertices, so the same scene has to flush its batch
    // hundreds of times.
    houses.setBatchSide(2);
    RecordingDevice small(world.spacing());
    const auto batched = drawHouses(houses, eye, small);
    EXPECT_EQ(small.refusedCount(), 0);
    ASSERT_EQ(batched.size(), all.size());
    // Order and values must match exactly: the batch size may change where draws are cut, but not
    // which quads are made or in what sequence.
    for (size_t i = 0; i < all.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(batched[i].v[k].position.x, all[i].v[k].position.x) << i;
            ASSERT_EQ(batched[i].v[k].position.y, all[i].v[k].position.y) << i;
            ASSERT_EQ(batched[i].v[k].diffuse, all[i].v[k].diffuse) << i;
        }
    for (const RecordedDraw& d : small.draws()) EXPECT_LE(d.vertexCount, 16);
    // The cells share draws: only a full batch starts the next one.
    EXPECT_EQ(small.drawCount(), int((all.size() + 3) / 4));
    EXPECT_EQ(whole.drawCount(), int((all.size() + kHouseBatchQuads - 1) / kHouseBatchQuads));
}

}  // namespace
