/*
 * Checks the height pyramid from end to end: a synthetic map is written to bytes, opened as a
 * store, read by the pyramid into rings of tiles, and the results are compared with the function
 * that made the map. The pyramid tests recentre first and then fill the rings, either at once
 * through buildAll or a few tiles a frame through repeated recentring. Further tests count
 * allocations, compare point heights with separately computed triangle planes, and feed the sample
 * classifier hand-made tiles without any pyramid.
 */
#include "landscape/heightpyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "landscape/terrainmanager.h"
#include "landscape/terrainmapwriter.h"
#include "tests/landscape/mapfixtures.h"

// Every allocation of this test program passes here; the pyramid's tests
// count the ones made while tiles build.
namespace {
// Both variables belong to the replaced operator new below. Counting is off by default, so what
// the test framework and the set-up allocate stays out of the total.
long allocations = 0;
bool countAllocations = false;
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global operator for the whole program, so it has to keep the standard's contract: a
// request for 0 bytes still yields a distinct pointer, hence the 1, and failure throws instead of
// returning null. It must pair with the free in the deletes below.
void* operator new(std::size_t n) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kFar = kFarAwaySamples;

// Fills every ring at once, without the per-frame limit that recentre keeps. It goes from the
// coarsest level to the finest because a tile the store lacks takes its samples from its parent
// one level up, which has to be built by then.
void buildEverything(HeightPyramid& pyramid) {
    for (int level = pyramid.levelCount() - 1; level >= 0; --level) pyramid.ring(level).buildAll();
}

// A word also carries water depth, material and flag bits above the height, so the mask is needed
// before any comparison. Samples lie row by row: j is the row (z) and i the column (x).
int heightOf(const HeightTile& tile, int i, int j) {
    return int(tile.words()[j * kTileSamples + i] & kSampleHeightMask);
}

// Calls f(tile, i, j, x, z) for every sample of every tile of every level.
template <typename F>
void forEachSample(HeightPyramid& pyramid, F f) {
    // Neighbouring samples of a level are 1 << level finest samples apart, so column 3 of a
    // level-2 tile lies 12 past its origin. Tiles share their border samples, so a border point is
    // visited once for each tile that holds it, which also checks that neighbours agree.
    for (int level = 0; level < pyramid.levelCount(); ++level) {
        TileRing& ring = pyramid.ring(level);
        for (int r = 0; r < ring.height(); ++r) {
            for (int c = 0; c < ring.width(); ++c) {
                auto& tile = static_cast<HeightTile&>(*ring.tileAtWindow(c, r));
                for (int j = 0; j < kTileSamples; ++j)
                    for (int i = 0; i < kTileSamples; ++i)
                        f(tile, i, j, tile.originX() + (i << level), tile.originZ() + (j << level));
            }
        }
    }
}

// The offset says how many pyramid levels are finer than the store's finest one. Only points that
// fall on a store sample have a known height; those between are interpolated and are skipped.
TEST(HeightPyramid, HeightsEqualTheMapAtEveryStoreSample) {
    const HeightFunction f = fractalHeights(21, 9000, 8000, 40);
    const int gridW = 300, gridH = 200;
    TiledStoreOptions tiled;
    tiled.x0 = -300;
    tiled.z0 = -600;
    tiled.x1 = 600;
    tiled.z1 = 300;
    tiled.encoding = TileEncoding::kMixed;
    struct Case {
        const char* what;
        std::vector<uint8_t> store;
        int levels, ring, offset, x, z;
        bool wholeGrid;
    };
    // The whole-grid case looks at x = -3000 and z = 4100, which is -750 and 1025 in store
    // samples, well off the 300 x 200 grid, so its expected heights come through mirrorIndex.
    const Case cases[] = {
        {"whole grid", writeWholeGridStore(f, gridW, gridH, 10, kDefaultHeightScale), 5, 5, 2, -3000, 4100, true},
        {"tiled store", writeTiledStore(f, tiled), 4, 3, 2, 1000, -700, false},
        {"pyramid as fine as the store", writeTiledStore(f, tiled), 3, 3, 0, 100, -100, false},
    };
    for (const Case& c : cases) {
        // The sea level is 0 on purpose. A water sample stores the sea level in place of the
        // ground height, so a higher sea would hide the map's low heights from the comparison.
        const LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 0, c.offset);
        HeightPyramid pyramid(c.levels, c.ring, c.ring, kFar, kFar, params, storeFrom(c.store));
        pyramid.recentre(c.x, c.z);
        buildEverything(pyramid);
        // With offset 2 a store sample comes every 4 pyramid samples: x = -8 passes the mask and
        // becomes store sample -2, while x = -6 is skipped. Masks and shifts keep this right on
        // the negative side too.
        const int step = 1 << c.offset;
        long checked = 0;
        forEachSample(pyramid, [&](const HeightTile& tile, int i, int j, int x, int z) {
            if ((x & (step - 1)) || (z & (step - 1))) return;
            const int sx = x >> c.offset, sz = z >> c.offset;
            const int want = c.wholeGrid ? f(mirrorIndex(sx, gridW), mirrorIndex(sz, gridH)) : f(sx, sz);
            ASSERT_EQ(heightOf(tile, i, j), want) << c.what << ": level " << tile.level() << " at " << x << "," << z;
            ++checked;
        });
        // Guards against a filter that skips nearly everything, which would let the test pass
        // without comparing anything.
        EXPECT_GT(checked, 100000) << c.what;
    }
}

// Tiled maps of every spacing at every quality: each ring of the pyramid,
// also those coarser than the store's coarsest level, holds the map's height
// at every store sample it covers (0 beyond the store's extent).
TEST(HeightPyramid, EveryLevelHoldsTheMapAtItsStoreSamplesAtEverySpacingAndQuality) {
    // Adding the half extent keeps both terms from going negative inside the extent, so the
    // heights are valid and the integer divisions round the same way everywhere.
    const HeightFunction ramp = [](int x, int z) { return (x + kStoreHalfExtent) / 4 + (z + kStoreHalfExtent) / 8; };
    TiledStoreOptions tiled;
    tiled.x0 = -724;
    tiled.x1 = 1324;
    tiled.z0 = -1224;
    tiled.z1 = 824;
    tiled.growWithLevel = true;
    const struct {
        const char* what;
        HeightFunction f;
        std::vector<uint8_t> store;
    } maps[] = {{"constant", constantHeights(5000), writeTiledStore(constantHeights(5000), tiled)},
                {"ramp", ramp, writeTiledStore(ramp, tiled)}};
    // This is the middle of the mapped area: (-724 + 1324) / 2 = 300 and (-1224 + 824) / 2 = -200.
    const int cameraX = 300, cameraZ = -200;  // in store samples
    for (const auto& map : maps) {
        for (const float spacing : {1.0f, 2.5f, 10.0f, 100.0f, 1000.0f}) {
            for (const float quality : {1.0f, 2.0f, 3.0f}) {
                std::vector<uint8_t> bytes = map.store;
                // The sample spacing is a float at byte 20 of the store. Patching it in a copy
                // lets one written map serve all five spacings, since the stored heights don't
                // depend on it.
                std::memcpy(bytes.data() + 20, &spacing, 4);
                TerrainSettings settings;
                settings.quality = quality;
                settings.seaLevel = 0;
                TerrainManager manager(0, 0, settings, storeFrom(std::move(bytes)));
                const int offset = manager.params().storeLevelOffset;
                HeightPyramid& pyramid = manager.heightPyramid();
                // The manager picks the offset from spacing and quality, and recentre counts in
                // the pyramid's finest samples, so the camera has to be scaled by the same offset
                // to stay over the same ground.
                pyramid.recentre(cameraX << offset, cameraZ << offset);
                buildEverything(pyramid);
                std::vector<long> checked(size_t(pyramid.levelCount()), 0);
                long wrong = 0;
                std::string first;
                forEachSample(pyramid, [&](const HeightTile& tile, int i, int j, int x, int z) {
                    // The OR tests both coordinates at once: with offset 2, x = 8 and z = 6 give
                    // 14, and 14 & 3 = 2, so the point is off the store's samples.
                    if ((x | z) & ((1 << offset) - 1)) return;
                    const int sx = x >> offset, sz = z >> offset;
                    // On the extent's edges a tile inside it has the map's height, one
                    // outside the zero tile's.
                    if (std::abs(sx) == kStoreHalfExtent || std::abs(sz) == kStoreHalfExtent) return;
                    const bool inside = sx >= -kStoreHalfExtent && sx < kStoreHalfExtent && sz >= -kStoreHalfExtent &&
                                        sz < kStoreHalfExtent;
                    const int want = inside ? map.f(sx, sz) : 0;
                    // Mismatches are counted and only the first is put into words. The increment
                    // runs only when the heights differ, because it stands to the right of the &&.
                    if (heightOf(tile, i, j) != want && wrong++ == 0)
                        first = "level " + std::to_string(tile.level()) + " at " + std::to_string(sx) + "," +
                                std::to_string(sz) + ": " + std::to_string(heightOf(tile, i, j)) + " for " +
                                std::to_string(want);
                    ++checked[size_t(tile.level())];
                });
                EXPECT_EQ(wrong, 0) << map.what << " at " << spacing << " m, quality " << quality << " (store offset "
                                    << offset << "), first " << first;
                // Every level must have contributed, or a ring with no comparable sample would
                // count as correct.
                for (int level = 0; level < pyramid.levelCount(); ++level)
                    EXPECT_GT(checked[size_t(level)], 0) << spacing << " m, quality " << quality << ", level " << level;
            }
        }
    }
}

// The store starts at level 1 or 2, so the pyramid's finer rings find no tiles of their own.
// Offset 0 makes pyramid levels and store levels the same numbers.
TEST(HeightPyramid, MissingStoreTilesFollowTheirParentsSamples) {
    const HeightFunction f = fractalHeights(5, 20000, 15000, 64);
    for (const int firstStoreLevel : {1, 2}) {
        TiledStoreOptions tiled;
        tiled.x0 = tiled.z0 = -1024;
        tiled.x1 = tiled.z1 = 1024;
        tiled.firstLevel = firstStoreLevel;
        const LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 0, 0);
        HeightPyramid pyramid(3, 3, 3, kFar, kFar, params, storeFrom(writeTiledStore(f, tiled)));
        pyramid.recentre(5, -7);
        buildEverything(pyramid);
        // Upsampling has to keep the parent's own samples exactly. With a first store level of 2,
        // a level-0 height at a multiple of 4 has come down through two upsampled levels and must
        // still equal the map; the points between are not checked.
        const int step = 1 << firstStoreLevel;
        forEachSample(pyramid, [&](const HeightTile& tile, int i, int j, int x, int z) {
            const bool fromStore = tile.level() >= firstStoreLevel;
            ASSERT_EQ((tile.flags() & kTileUpsampledFlag) == 0, fromStore) << tile.level();
            if (x % step == 0 && z % step == 0) {
                ASSERT_EQ(heightOf(tile, i, j), f(x, z)) << "level " << tile.level() << " at " << x << "," << z;
            }
        });
    }
}

TEST(HeightPyramid, BuildsAtMostTwoQueuedTilesPerFrame) {
    const LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 0, 0);
    // Four rings of 5 x 5 tiles make 100 tiles to build. The centre stays the same in every frame,
    // so no tile is scrolled out and the ready counts can only grow by queued builds.
    HeightPyramid pyramid(4, 5, 5, kFar, kFar, params,
                          storeFrom(writeWholeGridStore(constantHeights(900), 64, 64, 10, kDefaultHeightScale)));
    const auto readyCounts = [&pyramid] {
        std::vector<int> counts;
        for (int level = 0; level < pyramid.levelCount(); ++level) {
            int n = 0;
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 5; ++c) n += pyramid.ring(level).tileAtWindow(c, r)->ready() ? 1 : 0;
            counts.push_back(n);
        }
        return counts;
    };
    std::vector<int> before(4, 0);
    int total = 0, frames = 0;
    while (total < 4 * 25) {
        pyramid.recentre(300, -200);
        ++frames;
        // Ends the loop with a failure if building stalls, since the loop otherwise waits for all
        // the tiles.
        ASSERT_LT(frames, 100);
        const std::vector<int> now = readyCounts();
        int built = 0;
        for (int level = 0; level < 4; ++level) {
            ASSERT_LE(now[size_t(level)] - before[size_t(level)], 1) << "one queued build per ring";
            built += now[size_t(level)] - before[size_t(level)];
            // A finer ring builds only when every coarser one has work done or none left.
            if (level < 3 && now[size_t(level)] > 0) {
                ASSERT_GT(now[size_t(level) + 1], 0);
            }
        }
        // Here total still holds the count before this frame, so a last frame with a single tile
        // left would be allowed to build just one.
        ASSERT_EQ(built, std::min(2, 100 - total)) << "frame " << frames;
        EXPECT_EQ(pyramid.buildBudget(), 2 - built);
        total += built;
        before = now;
    }
    // 100 tiles at two a frame. With at most one build per ring, this also means that two rings
    // had to be at work in every frame.
    EXPECT_EQ(frames, 50);
}

TEST(HeightPyramid, NoAllocationWhileTilesBuild) {
    const HeightFunction f = fractalHeights(2, 9000, 9000, 32);
    TiledStoreOptions tiled;
    tiled.x0 = tiled.z0 = -700;
    tiled.x1 = tiled.z1 = 700;
    tiled.encoding = TileEncoding::kMixed;
    const LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 20, 3);
    HeightPyramid pyramid(6, 5, 5, kFar, kFar, params, storeFrom(writeTiledStore(f, tiled)));
    std::mt19937 random(1);
    // Counting starts after the pyramid exists, because its construction may allocate. It stops
    // before the expectations, whose own allocations would otherwise count.
    allocations = 0;
    countAllocations = true;
    int x = 0, z = 0;
    float heights = 0;
    for (int frame = 0; frame < 400; ++frame) {
        // Steps of up to 1500 samples scroll the rings again and again. The z range is lopsided,
        // -900 to 1099, so the walk drifts steadily into new ground instead of circling tiles
        // already built.
        x += int(random() % 3000) - 1500;
        z += int(random() % 2000) - 900;
        pyramid.recentre(x, z);
        void* data = nullptr;
        // Asks for one tile's data directly, at a random level and up to 499 samples from the
        // centre, so that this path is counted along with the queued builds of recentre.
        pyramid.dataNowAt(int(random() % 6), x + int(random() % 500), z - int(random() % 500), &data);
        heights += pyramid.heightAt(float(x) * params.sampleSpacing, float(z) * params.sampleSpacing);
    }
    countAllocations = false;
    EXPECT_EQ(allocations, 0);
    // A point with no tile ready has height 0, so a positive sum shows that the loop did real
    // work.
    EXPECT_GT(heights, 0) << "tiles were built";
}

// The plane of the triangle that holds the point, the cell split along
// (0,0)-(1,1) when column + row is even and along (1,0)-(0,1) when odd.
double planeHeight(double h00, double h10, double h01, double h11, double u, double v, bool even) {
    // The split matters: with corners h00 = 0, h10 = 10, h01 = 20, h11 = 40 at u = 0.25, v = 0.5,
    // an even cell gives 20 x 0.25 + 20 x 0.5 = 15, an odd one 10 x 0.25 + 20 x 0.5 = 12.5.
    if (even) {
        if (v >= u) return h00 + (h11 - h01) * u + (h01 - h00) * v;
        return h00 + (h10 - h00) * u + (h11 - h10) * v;
    }
    // On the diagonal itself both formulas give the same height, here as in the even case, so it
    // doesn't matter which side of the comparison the equality falls on.
    if (u + v >= 1) return h01 + (h11 - h01) * u + (h11 - h10) * (v - 1);
    return h00 + (h10 - h00) * u + (h01 - h00) * v;
}

TEST(TerrainHeightAt, InterpolatesOnTheMeshSplitAndIsContinuous) {
    // A hash gives neighbouring samples unrelated heights, so a wrong corner or the wrong split
    // shows at once. The products are unsigned so that they wrap instead of overflowing.
    const HeightFunction f = [](int x, int z) {
        return int(((uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u)) % 3000u);
    };
    const int gridW = 97, gridH = 61;
    const float spacing = 10;
    const LandscapeParams params = landscapeParamsFor(spacing, kDefaultHeightScale, 0, 0);
    // terrainHeightAt is given no pyramid and answers from the one that exists, so this check has
    // to come before the constructor and the next one before any tile is built.
    EXPECT_EQ(terrainHeightAt(5, 5), 0) << "no pyramid";
    HeightPyramid pyramid(2, 3, 3, kFar, kFar, params,
                          storeFrom(writeWholeGridStore(f, gridW, gridH, spacing, kDefaultHeightScale)));
    EXPECT_EQ(terrainHeightAt(5, 5), 0) << "no tile ready";
    const auto corner = [&](int i, int k) {
        return double(f(mirrorIndex(i, gridW), mirrorIndex(k, gridH))) * double(kDefaultHeightScale);
    };
    std::mt19937 random(9);
    // The second centre lies far out on the negative side, where cells need rounding down, the
    // mirrored grid repeats many times and floats are coarse.
    for (const auto& centre : {std::array<int, 2>{40, 50}, {-70000, -3}}) {
        pyramid.recentre(centre[0], centre[1]);
        buildEverything(pyramid);
        // Inside the finest ring, which spans three tiles.
        const double x0 = pyramid.ring(0).originX() * double(spacing), z0 = pyramid.ring(0).originZ() * double(spacing);
        const double extent = 3 * 128 * double(spacing) - 1;  // clear of float rounding at the far edge
        for (int n = 0; n < 20000; ++n) {
            const float x = float(x0 + std::uniform_real_distribution<double>(0, extent)(random));
            const float z = float(z0 + std::uniform_real_distribution<double>(0, extent)(random));
            // Floor, not a cast: x = -15 m lies in cell -2 with u = 0.5, while truncation would
            // give cell -1 and a negative u.
            const int i = int(std::floor(x / spacing)), k = int(std::floor(z / spacing));
            // The fractions come from the float that is passed on, not from the double it was
            // drawn as. Some 700 km out a float moves in steps of 0.0625 m, and on slopes this
            // steep that rounding alone would exceed the tolerance.
            const double u = (double(x) - i * double(spacing)) / spacing,
                         v = (double(z) - k * double(spacing)) / spacing;
            const double want = planeHeight(corner(i, k), corner(i + 1, k), corner(i, k + 1), corner(i + 1, k + 1), u,
                                            v, ((i + k) & 1) == 0);
            ASSERT_NEAR(terrainHeightAt(x, z), want, 0.05) << x << "," << z;
        }
        // Along a line over many cells, a tile border and the diagonals.
        const float z = float(z0 + 140.37 * spacing);
        // No plane of these heights is steeper than 100 m per metre.
        float lastX = float(x0);
        float last = terrainHeightAt(lastX, z);
        for (double x = x0; x < x0 + extent; x += 0.01) {
            const float h = terrainHeightAt(float(x), z);
            // The bound uses the distance the float really moved. Far from the origin several
            // steps of 0.01 m round to the same x, and then only the fixed 0.01 m is allowed.
            ASSERT_LE(std::fabs(h - last), 100 * (float(x) - lastX) + 0.01f) << x;
            last = h;
            lastX = float(x);
        }
    }
    // On a corner the corner, and within 0.01 m of the corner a ray starts from.
    pyramid.recentre(40, 50);
    buildEverything(pyramid);
    const int i = pyramid.ring(0).originX() + 101, k = pyramid.ring(0).originZ() + 51;  // an even cell
    const float x = float(i * spacing), zz = float(k * spacing);
    EXPECT_FLOAT_EQ(terrainHeightAt(x, zz), float(corner(i, k)));
    EXPECT_FLOAT_EQ(terrainHeightAt(x + 0.004f, zz + 0.006f), float(corner(i, k)));
    // If the two ends of the diagonal were equally high, the check just above would say little
    // about the snapping to the corner.
    EXPECT_NE(corner(i, k), corner(i + 1, k + 1));
}

TEST(HeightClassification, ThresholdsAndWaterWords) {
    LandscapeParams p = landscapeParamsFor(10, kDefaultHeightScale, 100, 0);
    // The default scale has 6 units to the metre, so 100 m of sea is 600 units. The beach limits
    // then lie 30 and 90 units above the sea and the lowland limit 3000 above the second beach.
    EXPECT_EQ(p.seaLevelUnits, 600);
    EXPECT_EQ(p.snowLineUnits, 12000);
    const HeightThresholds t = heightThresholds(p);
    EXPECT_EQ(t.beach1, 630);
    EXPECT_EQ(t.beach2, 690);
    EXPECT_EQ(t.lowland, 3690);
    EXPECT_EQ(t.snowLine, 12000);
    EXPECT_EQ(t.depthShift, 2);
    EXPECT_EQ(t.noiseAmplitude, 6);

    // Sea levels that do not fit 16 bits stay out of the depth and flag bits.
    EXPECT_EQ(landscapeParamsFor(10, 0.01f, 9999, 0).seaLevelUnits, 65535);
    // A sea below the lowest height becomes 0 instead of wrapping to a large unsigned value.
    EXPECT_EQ(landscapeParamsFor(10, 0.1f, -50, 0).seaLevelUnits, 0);
    // A negative shift means the depth is multiplied: a sea of 60 m at 2 m per unit is 30 units,
    // and ground at 10 gives a depth of 20, stored as 40.
    EXPECT_EQ(heightThresholds(landscapeParamsFor(10, 2.0f, 0, 0)).depthShift, -1);
}

TEST(HeightClassification, SampleWords) {
    // 160 is the neutral noise value, which adds nothing to the height, so the expected materials
    // follow from height and slope alone.
    const std::vector<uint8_t> flatNoise(size_t(kGroundNoiseBytes), 160);
    struct Case {
        const char* what;
        float heightScale;
        int sea;                                // metres
        int level;                              // of the tile
        int ground;                             // the whole tile
        std::vector<std::array<int, 3>> bumps;  // (column, row, height)
        int column, row;
        uint32_t word;
    };
    // A word holds the height in its low 16 bits and the water depth from bit 16, capped at 255.
    // At the default scale the depth is divided by 4: ground 580 under a sea of 600 gives 20 / 4 =
    // 5.
    const uint32_t land = kSampleLandBit, water = kSampleWaterBit;
    const auto material = [](uint32_t m) { return m << kSampleMaterialShift; };
    // With the sea at 0 the limits are 30, 90 and 3090. Ground 20 is first beach; 61 and 62 lie on
    // the second, where odd and even heights alternate materials. In the lowland bit 9 decides:
    // 1100 is 1024 + 76, so it is clear, and 1600 is 1024 + 576, so it is set.
    const Case cases[] = {
        {"water with its depth", kDefaultHeightScale, 100, 0, 580, {}, 3, 3, 600u | 5u << 16 | water},
        {"at the sea level: water, depth 0", kDefaultHeightScale, 100, 0, 600, {}, 3, 3, 600u | water},
        {"deep water stops at 255", kDefaultHeightScale, 2000, 0, 0, {}, 3, 3, 12000u | 255u << 16 | water},
        {"depth doubled for coarse units", 2.0f, 60, 0, 10, {}, 1, 1, 30u | 40u << 16 | water},
        {"beach", kDefaultHeightScale, 0, 0, 20, {}, 9, 9, 20u | land | material(1)},
        {"second beach, odd", kDefaultHeightScale, 0, 0, 61, {}, 9, 9, 61u | land | material(2)},
        {"second beach, even", kDefaultHeightScale, 0, 0, 62, {}, 9, 9, 62u | land | material(1)},
        {"lowland, bit 9 clear", kDefaultHeightScale, 0, 0, 1100, {}, 9, 9, 1100u | land | material(6)},
        {"lowland, bit 9 set", kDefaultHeightScale, 0, 0, 1600, {}, 9, 9, 1600u | land | material(4)},
        {"snow", kDefaultHeightScale, 0, 0, 12500, {}, 9, 9, 12500u | land | material(7)},
        {"highland", kDefaultHeightScale, 0, 0, 11800, {}, 50, 64, 11800u | land | material(5)},
        // The slope term with F = 100 (1000 / 10 m per sample).
        {"falling towards +x",
         kDefaultHeightScale,
         0,
         0,
         11800,
         {{51, 64, 11803}},
         51,
         64,
         11803u | land | material(4)},
        {"last column looks back",
         kDefaultHeightScale,
         0,
         0,
         11800,
         {{127, 64, 11850}},
         128,
         64,
         11800u | land | material(4)},
        {"last row looks back",
         kDefaultHeightScale,
         0,
         0,
         11800,
         {{40, 127, 11850}},
         40,
         128,
         11800u | land | material(4)},
        {"rising ahead on z", kDefaultHeightScale, 0, 0, 11800, {{20, 31, 11801}}, 20, 30, 11800u | land | material(4)},
        {"slope unit of a coarser tile (F = 25)",
         kDefaultHeightScale,
         0,
         2,
         11800,
         {{51, 64, 11803}},
         51,
         64,
         11803u | land | material(5)},
    };
    for (const Case& c : cases) {
        // The spacing of 10 m fixes the slope factor F at 1000 / (10 x 2^level): 100 at level 0
        // and 25 at level 2. The same step of 3 units thus counts 300 on the fine tile and gives
        // material 4, but only 75 on the coarse one, which stays at 5.
        const LandscapeParams p = landscapeParamsFor(10, c.heightScale, c.sea, 0);
        std::vector<uint16_t> raw(size_t(kTileSampleCount), uint16_t(c.ground));
        for (const auto& b : c.bumps) raw[size_t(b[1] * kTileSamples + b[0])] = uint16_t(b[2]);
        // Kept to show that classifying leaves the raw heights as they were.
        const std::vector<uint16_t> copy = raw;
        std::vector<uint32_t> words(size_t(kTileSampleCount), 0);
        classifyTile(raw.data(), words.data(), c.level, 0, 0, p, flatNoise.data());
        EXPECT_EQ(words[size_t(c.row * kTileSamples + c.column)], c.word) << c.what;
        EXPECT_EQ(raw, copy) << c.what;
    }
}

TEST(HeightClassification, NoiseComesFromThePixelUnderTheSample) {
    std::vector<uint8_t> noise(size_t(kGroundNoiseBytes), 160);
    // The pixel under sample (3, 2) of a level-1 tile at origin (1024, -512).
    const int x = 1024 + (3 << 1), z = -512 + (2 << 1);
    // The noise repeats every 512 samples, and the mask also wraps negative coordinates: x = 1030
    // gives column 6 and z = -508 gives row 4. A pixel has three bytes, of which only the first is
    // changed here.
    noise[size_t(((z & 511) * kGroundNoiseSide + (x & 511)) * 3)] = 255;  // J += 95 x 6
    const LandscapeParams p = landscapeParamsFor(10, kDefaultHeightScale, 0, 0);
    std::vector<uint16_t> raw(size_t(kTileSampleCount), 100);
    std::vector<uint32_t> words(kTileSampleCount, 0);
    classifyTile(raw.data(), words.data(), 1, 1024, -512, p, noise.data());
    EXPECT_EQ(words[size_t(2 * kTileSamples + 3)] >> kSampleMaterialShift, 4u) << "J = 670: bit 9 set";
    // The samples on either side keep J = 100, above the beaches and with bit 9 clear, which shows
    // that the bright pixel reaches just its own sample.
    EXPECT_EQ(words[size_t(2 * kTileSamples + 4)] >> kSampleMaterialShift, 6u);
    EXPECT_EQ(words[size_t(2 * kTileSamples + 2)] >> kSampleMaterialShift, 6u);
    // Noise below 160 lowers J, here to -20. It has to stay signed to count as below the first
    // beach limit and give material 1; wrapped to unsigned it would land far above the snow line.
    noise[size_t(((z & 511) * kGroundNoiseSide + (x & 511)) * 3)] = 140;  // J = 100 - 120
    classifyTile(raw.data(), words.data(), 1, 1024, -512, p, noise.data());
    EXPECT_EQ(words[size_t(2 * kTileSamples + 3)] >> kSampleMaterialShift, 1u);
}

}  // namespace
