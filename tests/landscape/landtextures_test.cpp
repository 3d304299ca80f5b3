/*
 * Checks how land textures are painted from height tiles, how the work is spread over frames and
 * what survives a device reset. LandScene joins both pyramids to a texture factory in memory; a
 * test can write sample words straight into a height tile, build the land tile over it and read
 * the texels back. A lookup that misses makes a tile pending, and recentre then spends a budget of
 * build steps on it, but only between restoreDevice and invalidateDevice. The remaining tests take
 * the texel formula, mip chains, texture slots and ground noise on their own, against values
 * worked out by hand.
 */
#include "landscape/landtextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "landscape/groundnoise.h"
#include "landscape/heightpyramid.h"
#include "landscape/terrainmapwriter.h"
#include "tests/landscape/mapfixtures.h"
#include "tests/rig/faultplan.h"

namespace {

// Serves both as the place where the pyramids start and as a point that no ring covers once they
// are centred on the origin.
constexpr int kFar = kFarAwaySamples;
// The shift binds tighter than the bitwise or, so this is the land flag joined with material 1. It
// leaves the height bits at 0 for the tests to fill in.
constexpr uint32_t kLand1 = kSampleLandBit | 1u << kSampleMaterialShift;

// A flat map under a height pyramid and a land pyramid on a memory factory,
// both centred on the origin, the sun straight overhead.
struct LandScene {
    // Members are built in this order and destroyed in reverse: the heights need the parameters,
    // the land pyramid needs the heights, and the land goes first while the factory behind its
    // textures still exists.
    LandscapeParams params = landscapeParamsFor(10, kDefaultHeightScale, 0, 0);
    HeightPyramid heights;
    LightRecord sun;
    MemoryTextureFactory factory;
    LandTexturePyramid land;

    // The memory size decides the pixel format. The default of 256 MB is ample for 32 bits; tests
    // that want 16 bits pass about 2 MB.
    LandScene(int heightLevels, int landLevels, int ring = 3, uint32_t memory = 256u << 20)
        : heights(heightLevels, 5, 5, kFar, kFar, params,
                  storeFrom(writeWholeGridStore(constantHeights(600), 256, 256, 10, kDefaultHeightScale))),
          factory(memory),
          land(landLevels, ring, ring, kFar, kFar, heights) {
        sun.type = kLightDirectional;
        // The direction is the way the light travels, so straight down means an overhead sun, and
        // flat ground gets the full shade of 255.
        sun.direction = {0, -1, 0};
        for (float& d : sun.diffuse) d = 1;
        land.configure(1, 10.0f);
        land.configure(2, sun, kTerrainBaseColour);
        // The heights move first, because land tiles are painted from the height tiles at the same
        // place.
        heights.recentre(0, 0);
        land.recentre(0, 0);
    }
    // The result is dereferenced unchecked, so the level and the point must lie inside the land
    // ring.
    LandTextureTile& tileAt(int level, int x, int z) { return *land.landRing(level).landTileAt(x, z); }
    // Builds the height tile at once if need be and returns its live words, not a copy: what a
    // test writes here before building the land tile is what that build reads. The check makes
    // sure that both tiles start at the same column.
    uint32_t* wordsOf(const LandTextureTile& tile) {
        void* data = nullptr;
        heights.dataNowAt(tile.level(), tile.originX(), tile.originZ(), &data);
        EXPECT_EQ(heights.tileAt(tile.level(), tile.originX(), tile.originZ())->originX(), tile.originX());
        return static_cast<uint32_t*>(data);
    }
    const MemoryTextureFactory::Texture* contents(const LandTextureTile& tile) {
        void* data = nullptr;
        const_cast<LandTextureTile&>(tile).dataIfReady(&data);
        return factory.textureOf(static_cast<RenderTexture*>(data));
    }
};

// Reads from the top level only. Copying 2 or 4 bytes into a zeroed word avoids a misaligned read
// and leaves the upper half 0 for 16-bit texels. Row 1, column 2 of a 128 wide 32-bit image is at
// byte (128 + 2) x 4 = 520.
uint32_t texelAt(const MemoryTextureFactory::Texture& t, int row, int column) {
    const int bytes = t.format == kFormatR5G6B5 ? 2 : 4;
    uint32_t v = 0;
    std::memcpy(&v, t.levels[0].data() + (size_t(row) * size_t(t.width) + size_t(column)) * size_t(bytes),
                size_t(bytes));
    return v;
}

TEST(LandBudget, MissesToSteps) {
    // The rows fit one step per 20 misses, at least the quality level and at most 9: at quality 2,
    // 59 misses give 59 / 20 = 2 and 60 give 3, while 19 misses at quality 3 still give 3.
    struct Case {
        int misses, quality, steps;
    } cases[] = {{0, 1, 1},  {19, 1, 1},  {19, 3, 3},  {20, 1, 1},  {40, 1, 2},     {59, 2, 2},
                 {60, 2, 3}, {100, 3, 5}, {179, 1, 8}, {180, 1, 9}, {100000, 3, 9}, {40, 3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(landBuildBudget(c.misses, c.quality), c.steps) << c.misses << " " << c.quality;
}

TEST(LandPyramid, FirstMissPendsEveryFurtherMissCountsAndTheBudgetNeedsARestore) {
    LandScene s(2, 2);
    LandTextureRing& ring = s.land.landRing(0);
    // Starts as a non-null value, so that the null found below must have been written by the
    // failed lookup.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ring.dataIfReadyAt(0, 0, &out), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ring.pending(), ring.landTileAt(0, 0));
    // The first miss takes the free pending place and is not counted; the misses below find it
    // taken and are.
    EXPECT_EQ(s.land.misses(), 0);
    for (int i = 0; i < 45; ++i) ring.dataIfReadyAt(128, 0, &out);
    EXPECT_EQ(s.land.misses(), 45);
    ring.dataIfReadyAt(kFar, kFar, &out);  // outside the ring
    EXPECT_EQ(s.land.misses(), 45);
    // Recentring uses up the miss count and sets the budget from it, but with no factory to make
    // textures the budget stays 0 whatever the misses were.
    s.land.recentre(0, 0);
    EXPECT_EQ(s.land.misses(), 0);
    EXPECT_EQ(s.land.budget(), 0);  // never restored: nothing builds
    EXPECT_EQ(s.land.quartersBuilt(), 0);

    s.land.restoreDevice(&s.factory);
    // The earlier recentre cleared the count, so the misses have to be made again for the budget
    // to see them.
    for (int i = 0; i < 45; ++i) ring.dataIfReadyAt(128, 0, &out);
    s.land.recentre(0, 0);
    // 45 misses give 2 steps; the pending tile takes both (queue empty: at most 1 + queue / width... and 2).
    EXPECT_GE(s.land.quartersBuilt(), 1);
    EXPECT_LE(s.land.quartersBuilt(), 2);
}

TEST(LandPyramid, RecentreOrderCoarsestFirstThenUpwardFromThreeThenTwoOneZero) {
    EXPECT_EQ(LandTexturePyramid::recentreOrder(1), (std::vector<int>{0}));
    EXPECT_EQ(LandTexturePyramid::recentreOrder(2), (std::vector<int>{1, 0}));
    EXPECT_EQ(LandTexturePyramid::recentreOrder(3), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(LandTexturePyramid::recentreOrder(4), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(LandTexturePyramid::recentreOrder(5), (std::vector<int>{4, 3, 2, 1, 0}));
    // The first list long enough to show the climb: after 7 come 3, 4, 5 and 6, and then the
    // finest three. With five levels the climb is just 3, as 4 has had its turn, so the shorter
    // lists read as plain countdowns.
    EXPECT_EQ(LandTexturePyramid::recentreOrder(8), (std::vector<int>{7, 3, 4, 5, 6, 2, 1, 0}));
}

TEST(LandTile, ReadyExactlyAfterTheFourthQuarterAndAForcedBuildAtOnce) {
    LandScene s(2, 2);
    s.land.restoreDevice(&s.factory);
    LandTextureTile& tile = s.tileAt(0, 0, 0);
    // A braced list is evaluated from left to right, so the results are in call order. With 0 as
    // the last argument each call paints one quarter, and only the fourth can report the tile
    // ready.
    const int results[4] = {tile.build(0, 0, 0), tile.build(0, 0, 0), tile.build(0, 0, 0), tile.build(0, 0, 0)};
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(results[3], kBuildReady);
    EXPECT_TRUE(tile.ready());
    EXPECT_EQ(tile.build(0, 0, 0), kBuildNothing);
    EXPECT_EQ(s.factory.updates(), 1);  // one copy per finished tile
    // Flat grey land under an overhead sun: shade 255, v = 48 + 207 = 255,
    // out = 255 x 128 >> 8 = 127, stored as 127 x 255 >> 8 = 126.
    const auto* t = s.contents(tile);
    ASSERT_NE(t, nullptr);
    // Rows 31 and 32 lie on either side of a quarter of the height and the others at the ends, so
    // a part left unpainted or shaded differently would show.
    for (int r : {0, 31, 32, 127})
        for (int c : {0, 77, 127}) EXPECT_EQ(texelAt(*t, r, c), 0xff7e7e7eu) << r << "," << c;

    LandTextureTile& other = s.tileAt(0, 128, 0);
    EXPECT_FALSE(other.ready());
    // A last argument of 1 paints all four quarters in the one call, and still makes a single copy
    // to the texture.
    EXPECT_EQ(other.build(other.originX(), other.originZ(), 1), kBuildReady);
    EXPECT_TRUE(other.ready());
    EXPECT_EQ(s.factory.updates(), 2);
}

TEST(LandTile, PendingTilesBuildAQuarterPerStepUnderTheBudget) {
    LandScene s(2, 2);
    s.land.setQualityLevel(1);
    s.land.restoreDevice(&s.factory);
    void* out = nullptr;
    int frames = 0;
    // A failed search also writes the level, so it is set back to 0 before each new try. The
    // search itself is what makes a tile pending; recentre then paints a quarter of it. The limit
    // of 20 ends the loop if no tile ever becomes ready.
    for (int level = 0; !s.land.firstReadyFrom(&level, 0, 0, &out) && frames < 20; level = 0) {
        s.land.recentre(0, 0);
        ++frames;
    }
    // Quality 1 without misses: one step a frame, four quarters.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(s.land.quartersBuilt(), 4);
}

TEST(LandTile, SteepGroundBecomesRockOnLandOnlyAndStaysInTheHeightTile) {
    LandScene s(2, 2);
    s.land.restoreDevice(&s.factory);
    LandTextureTile& tile = s.tileAt(0, 0, 0);
    uint32_t* words = s.wordsOf(tile);
    ASSERT_NE(words, nullptr);
    // Rows alternate by 120 units (20 m over 10 m): flatness 255 x 100 / 223.6 = 114.
    // Columns below 64 are water, the rest land of material 1.
    for (int r = 0; r < kTileSamples; ++r)
        for (int c = 0; c < kTileSamples; ++c) {
            const uint32_t h = (r & 1) ? 720u : 600u;
            words[r * kTileSamples + c] = c < 64 ? (h | 40u << kSampleDepthShift | kSampleWaterBit) : (h | kLand1);
        }
    ASSERT_EQ(tile.build(tile.originX(), tile.originZ(), 1), kBuildReady);
    // The 128 texel rows lie over tile rows 128 down to 1 and the texel columns over 0 to 127, so
    // only those samples can have been turned to rock.
    for (int r = 1; r < kTileSamples; ++r)
        for (int c = 0; c < kTileSpan; ++c) {
            const uint32_t w = words[r * kTileSamples + c];
            // The material is the topmost field of a word, so a plain shift reads it without a
            // mask. Water must keep material 0 although its ground is just as steep.
            if (c < 64)
                ASSERT_EQ(w >> kSampleMaterialShift, 0u) << r << "," << c;
            else
                ASSERT_EQ(w >> kSampleMaterialShift, kSteepMaterial) << r << "," << c;
        }
    // Row 0 and column 128 lie under no texel: untouched.
    EXPECT_EQ(words[0 * kTileSamples + 100] >> kSampleMaterialShift, 1u);
    EXPECT_EQ(words[5 * kTileSamples + 128] >> kSampleMaterialShift, 1u);

    // Flat land keeps its material.
    LandTextureTile& flat = s.tileAt(0, 128, 0);
    uint32_t* flatWords = s.wordsOf(flat);
    for (int i = 0; i < kTileSampleCount; ++i) flatWords[i] = 600u | kLand1;
    ASSERT_EQ(flat.build(flat.originX(), flat.originZ(), 1), kBuildReady);
    // The whole word is compared, so the height and the land flag must come through the build
    // unchanged as well as the material.
    for (int i = 0; i < kTileSampleCount; ++i) ASSERT_EQ(flatWords[i], 600u | kLand1);
}

TEST(LandTile, WithoutAHeightTileItIsReadyAndNeutral) {
    LandScene s(1, 3);  // land levels 1 and 2 have no height ring
    s.land.restoreDevice(&s.factory);
    LandTextureTile& tile = s.tileAt(2, 0, 0);
    // A single unforced step finishes this tile: with no heights to shade, the neutral fill is not
    // spread over quarters.
    EXPECT_EQ(tile.build(0, 0, 0), kBuildReady);
    EXPECT_TRUE(tile.ready());
    const auto* t = s.contents(tile);
    // A 32-bit texel lies in memory as blue, green, red and alpha, so each fourth byte is the
    // opaque 0xff and the other three are the neutral grey.
    ASSERT_NE(t, nullptr);
    // Every level written (the memory factory starts from 0xcd bytes).
    for (const auto& level : t->levels)
        for (size_t i = 0; i < level.size(); ++i) ASSERT_EQ(level[i], i % 4 == 3 ? 0xff : kNeutralLand) << i;
}

TEST(LandPyramid, FormatByMemoryFallbackAndDeviceResets) {
    {
        // 3 x 3 tiles x 2 levels x 111411.2 bytes = 2005401: one byte less gives 16 bits.
        LandScene s(2, 2, 3, 2005400);
        // The 111411.2 bytes charged for a tile are 128 x 128 x 4 x 1.7, more than the 4/3 that a
        // full mip chain takes. The total is 2005401.6, and the two scenes here sit just below and
        // just above it.
        s.land.restoreDevice(&s.factory);
        EXPECT_EQ(s.land.format(), kFormatR5G6B5);
        LandScene t(2, 2, 3, 2005402);
        t.land.restoreDevice(&t.factory);
        EXPECT_EQ(t.land.format(), kFormatA8R8G8B8);
    }
    LandScene s(2, 2);
    s.factory.refuseFormat(kFormatA8R8G8B8);
    s.land.restoreDevice(&s.factory);
    // The pyramid's format follows from memory alone, so it stays at 32 bits. The refusal is met
    // by each tile, which falls back by itself; code that reads texels must therefore ask the tile
    // or the texture for the format.
    EXPECT_EQ(s.land.format(), kFormatA8R8G8B8);
    LandTextureTile& tile = s.tileAt(0, 0, 0);
    EXPECT_EQ(tile.format(), kFormatR5G6B5);
    ASSERT_EQ(tile.build(0, 0, 1), kBuildReady);
    const auto* t = s.contents(tile);
    ASSERT_NE(t, nullptr);
    // 127 in 16 bits: (127 x 31 >> 8) = 15, (127 x 63 >> 8) = 31.
    EXPECT_EQ(texelAt(*t, 64, 64), uint32_t(15 << 11 | 31 << 5 | 15));

    // Runs twice, because a second loss starts from a tile that was itself rebuilt after the
    // first.
    for (int reset = 0; reset < 2; ++reset) {
        s.land.invalidateDevice();
        EXPECT_FALSE(tile.ready());
        EXPECT_EQ(s.factory.liveTextures(), 0);
        s.land.recentre(0, 0);
        EXPECT_EQ(s.land.budget(), 0);
        s.land.restoreDevice(&s.factory);
        int level = 0, frames = 0;
        void* out = nullptr;
        // The lookup makes the tile pending again and each recentre adds to it, so the image comes
        // back by the ordinary budgeted path, not by a forced build. The limit of 20 keeps a
        // failure from looping for ever.
        for (; !s.land.landRing(0).dataIfReadyAt(0, 0, &out) && frames < 20; ++frames) s.land.recentre(0, 0);
        EXPECT_NE(out, nullptr) << reset;
        EXPECT_TRUE(tile.ready());
        EXPECT_EQ(s.land.firstReadyFrom(&level, 0, 0, &out), int(kTileReadyFlag));
        EXPECT_EQ(level, 0);
    }
}

// Restoring the device with every texture creation, lock and copy failing
// in turn: a tile whose texture could not be had stays unready, every tile
// that is ready shows its whole image, and an invalidate leaves no texture.
TEST(LandPyramid, RestoreUnderTextureFaultsShowsWholeTilesOrNone) {
    runFaultPlan("scene restore", {FaultKind::kTexture}, [] {
        // The scene is made inside the function, so each run of the plan starts with untouched
        // tiles and an empty factory.
        LandScene s(2, 2);
        s.land.restoreDevice(&s.factory);
        int ready = 0;
        for (int level = 1; level >= 0; --level) {
            LandTextureRing& ring = s.land.landRing(level);
            for (int r = 0; r < ring.height(); ++r) {
                for (int c = 0; c < ring.width(); ++c) {
                    auto& tile = static_cast<LandTextureTile&>(*ring.tileAtWindow(c, r));
                    // The result is not checked, since an injected fault may make the build fail.
                    // What counts is whether the tile then calls itself ready.
                    tile.build(tile.originX(), tile.originZ(), 1);
                    if (!tile.ready()) continue;
                    ++ready;
                    const auto* t = s.contents(tile);
                    ASSERT_NE(t, nullptr) << "a ready tile without its texture";
                    // Flat grey under an overhead sun, in either format.
                    const uint32_t grey = t->format == kFormatR5G6B5 ? uint32_t(15 << 11 | 31 << 5 | 15) : 0xff7e7e7eu;
                    for (int row : {0, 64, 127})
                        for (int column : {0, 64, 127}) ASSERT_EQ(texelAt(*t, row, column), grey) << "a half-made tile";
                }
            }
        }
        // Without a fault all 2 levels of 3 x 3 tiles must be ready, 18 in all. With one, fewer
        // are allowed, and the checks above cover those that remain.
        if (!faultInjected()) {
            EXPECT_EQ(ready, 18);
        }
        s.land.invalidateDevice();
        EXPECT_EQ(s.factory.liveTextures(), 0);
    });
}

TEST(LandPyramid, FirstReadyFallsToCoarserLevels) {
    LandScene s(3, 3);
    s.land.restoreDevice(&s.factory);
    LandTextureTile& coarse = s.tileAt(2, 0, 0);
    // Only the coarsest tile is built, so the search from level 0 has to pass two levels that are
    // not ready.
    ASSERT_EQ(coarse.build(0, 0, 1), kBuildReady);
    int level = 0;
    void* out = nullptr;
    EXPECT_NE(s.land.firstReadyFrom(&level, 0, 0, &out), 0);
    EXPECT_EQ(level, 2);
    EXPECT_NE(out, nullptr);
    // A start past the last level, which is 2, finds nothing and must clear the pointer left by
    // the successful search.
    level = 3;
    EXPECT_EQ(s.land.firstReadyFrom(&level, 0, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    level = 0;
    EXPECT_EQ(s.land.firstReadyFrom(&level, kFar, kFar, &out), 0);
    // A search that fails everywhere leaves the level at the last one it tried.
    EXPECT_EQ(level, 2);
}

TEST(LandTexel, HandComputedColours) {
    // Three different channel values, so that swapped colours would show: the first one, 100, ends
    // up in the red byte.
    const uint8_t t[3] = {100, 200, 40};
    // The light is 48 + 207 x shade / 255 where neither snow nor water changes it. As 207 is 255 -
    // 48, full shade gives exactly 255 and cannot overflow a channel.
    LandLighting l;  // base 48, diffuse 1
    struct Case {
        int material, shade;
        bool shore;
        int depth, level;
        PixelFormat format;
        uint32_t expected;
    } cases[] = {
        // v = 48 + 207 x 255 / 255 = 255; out = 255 t >> 8 = 99, 199, 39; x 255 >> 8 = 98, 198, 38.
        {1, 255, false, 0, 0, kFormatA8R8G8B8, 0xff62c626u},
        // shade 0: v = 48; out = 18, 37, 7; stored 17, 36, 6.
        {2, 0, false, 0, 0, kFormatA8R8G8B8, 0xff112406u},
        // shade 100: v = int(48 + 81.176) = 129; out = 50, 100, 20; stored 49, 99, 19.
        {5, 100, false, 0, 3, kFormatA8R8G8B8, 0xff316313u},
        // R5G6B5 of the first: 99 x 31 >> 8 = 11, 199 x 63 >> 8 = 48, 39 x 31 >> 8 = 4.
        {1, 255, false, 0, 0, kFormatR5G6B5, uint32_t(11 << 11 | 48 << 5 | 4)},
        // Snow in 32 bits: f = (100 + 5.55) x 1.1 = 116.1; v = int(48 + 94.25) = 142; out = 55, 110, 22.
        {7, 100, false, 0, 0, kFormatA8R8G8B8, 0xff366d15u},
        // Snow in 16 bits: f = 100.025 x 1.5 = 150.04; v = int(48 + 121.8) = 169; out 66, 132, 26.
        {7, 100, false, 0, 0, kFormatR5G6B5, uint32_t((66 * 31 >> 8) << 11 | (132 * 63 >> 8) << 5 | (26 * 31 >> 8))},
        // Water, depth 0, shade 100: F = 80, 150, 70; v = 112, 169, 104; out = 43, 132, 16.
        {0, 100, false, 0, 0, kFormatA8R8G8B8,
         uint32_t(0xff000000u | (43 * 255 >> 8) << 16 | (132 * 255 >> 8) << 8 | (16 * 255 >> 8))},
        // Water, depth 255 (dd = 0.9): F = 35, 51, 47.5; v = 76, 89, 86; out = 29, 69, 13.
        {0, 100, false, 255, 0, kFormatA8R8G8B8,
         uint32_t(0xff000000u | (29 * 255 >> 8) << 16 | (69 * 255 >> 8) << 8 | (13 * 255 >> 8))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(landTexel(t, c.material, c.shade, c.shore, c.depth, c.level, c.format, l), c.expected)
            << c.material << " " << c.shade << " " << c.format;
}

TEST(LandTexel, ShoreBrighteningByLevel) {
    // Base 0 and full shade: out = 255 x t' >> 8, t' the brightened texel.
    LandLighting l;
    // With no base light and full shade the light factor is a plain 255, so what varies between
    // the cases is the brightening alone.
    l.base[0] = l.base[1] = l.base[2] = 0;
    const uint8_t t[3] = {0, 100, 255};
    struct Case {
        // The weight is 255 halved once per two levels, 255 >> (level / 2): 127 at levels 2 and 3,
        // and 255 >> 5 = 7 at 10 and 11. Coarse texels cover more ground, and the shore line fades
        // there.
        int level, w;
    } cases[] = {{0, 255}, {1, 255}, {2, 127}, {3, 127}, {10, 7}, {11, 7}};
    for (const Case& c : cases) {
        // Level 2 and texel 100: (100 x 128 + 255 x 127) >> 8 = 176, lit 255 x 176 >> 8 = 175,
        // stored 175 x 255 >> 8 = 174. Each shift drops its fraction, so the steps cannot be
        // merged into one.
        uint32_t expected = 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            const int brightened = (t[i] * (255 - c.w) + 255 * c.w) >> 8;
            expected |= uint32_t(((255 * brightened) >> 8) * 255 >> 8) << (16 - 8 * i);
        }
        EXPECT_EQ(landTexel(t, 1, 255, true, 0, c.level, kFormatA8R8G8B8, l), expected) << c.level;
    }
    // Levels 0 and 1 make every channel 254 before lighting: 253, then 252 stored.
    EXPECT_EQ(landTexel(t, 1, 255, true, 0, 1, kFormatA8R8G8B8, l), 0xfffcfcfcu);
    // Without the shore flag the same texel is only lit: 255 x 100 >> 8 = 99, stored as 98. The
    // mask picks out green, the channel that holds 100.
    EXPECT_EQ(landTexel(t, 1, 255, false, 0, 1, kFormatA8R8G8B8, l) & 0xff00u, uint32_t((99 * 255 >> 8) << 8));
}

TEST(LandTile, ShoreTexelsBrightenWhereTheRightOrLowerNeighbourDiffers) {
    LandScene s(2, 2);
    s.land.restoreDevice(&s.factory);
    LandTextureTile& tile = s.tileAt(0, 0, 0);
    uint32_t* words = s.wordsOf(tile);
    // Water where column < 64 and tile row < 64, land elsewhere. Texel row r
    // lies over tile row 128 - r; its lower neighbour is tile row 127 - r.
    for (int r = 0; r < kTileSamples; ++r)
        for (int c = 0; c < kTileSamples; ++c)
            words[r * kTileSamples + c] = c < 64 && r < 64 ? (600u | kSampleWaterBit) : (600u | kLand1);
    ASSERT_EQ(tile.build(0, 0, 1), kBuildReady);
    const auto* t = s.contents(tile);
    ASSERT_NE(t, nullptr);
    // Grey 128 brightened at level 0 is 254.
    const uint8_t grey[3] = {kNeutralLand, kNeutralLand, kNeutralLand}, shore[3] = {254, 254, 254};
    // The shore colours are handed over already brightened, so the shore argument stays false
    // below; true would brighten them a second time.
    LandLighting l;
    // Texel row 88 lies over tile row 40, in the water. Column 62 has water on its right, while
    // column 63 touches the land that starts at 64.
    EXPECT_EQ(texelAt(*t, 88, 62), landTexel(grey, 0, 255, false, 0, 0, kFormatA8R8G8B8, l));   // water inside
    EXPECT_EQ(texelAt(*t, 88, 63), landTexel(shore, 0, 255, false, 0, 0, kFormatA8R8G8B8, l));  // land to the right
    // Texel row 64 lies over tile row 64, the first land row, with water in row 63 below it. Texel
    // row 63 is tile row 65, whose lower neighbour is land, so only the first brightens.
    EXPECT_EQ(texelAt(*t, 64, 10), landTexel(shore, 1, 255, false, 0, 0, kFormatA8R8G8B8, l));  // water below
    EXPECT_EQ(texelAt(*t, 63, 10), landTexel(grey, 1, 255, false, 0, 0, kFormatA8R8G8B8, l));   // land inside
}

TEST(LandTile, TexelsOfEveryLandMaterialInBothFormatsFollowTheTexelFormula) {
    // Flat ground under the sun: shade 255 everywhere; bands of 16 columns
    // of materials 1 to 7, snow among them.
    const uint32_t memories[] = {256u << 20, 2005400};  // 32 bits, 16 bits
    for (const uint32_t memory : memories) {
        LandScene s(2, 2, 3, memory);
        s.land.restoreDevice(&s.factory);
        LandTextureTile& tile = s.tileAt(0, 0, 0);
        uint32_t* words = s.wordsOf(tile);
        // Columns 0 to 15 get material 1, 16 to 31 get 2 and so on. The cap at 6 gives all columns
        // from 96 on material 7, the extra edge column 128 included.
        const auto materialOfColumn = [](int c) { return uint32_t(std::min(c / 16, 6) + 1); };
        for (int r = 0; r < kTileSamples; ++r)
            for (int c = 0; c < kTileSamples; ++c)
                words[r * kTileSamples + c] = 600u | kSampleLandBit | materialOfColumn(c) << kSampleMaterialShift;
        ASSERT_EQ(tile.build(0, 0, 1), kBuildReady);
        const auto* t = s.contents(tile);
        ASSERT_NE(t, nullptr);
        const uint8_t grey[3] = {kNeutralLand, kNeutralLand, kNeutralLand};
        const LandLighting l;
        // Samples the middle of each band, away from the columns where the material changes.
        for (int c = 8; c < kLandTileSide; c += 16) {
            const int m = int(materialOfColumn(c));
            uint32_t expected = landTexel(grey, m, 255, false, 0, 0, t->format, l);
            if (t->format == kFormatR5G6B5) expected &= 0xffffu;
            EXPECT_EQ(texelAt(*t, 64, c), expected) << "material " << m << " memory " << memory;
        }
    }
}

TEST(LandMipChain, RepeatsTheImageHalvesAndRepeatsTheLastLevel) {
    // 3 x 2: the square is 4 x 4, the image repeated.
    std::unique_ptr<unsigned char[]> px(new unsigned char[18]);
    // The first channel of pixel (x, y) is (3y + x) x 30, and the largest byte is 170, so nothing
    // wraps and each expected value below can be traced to one pixel.
    for (int i = 0; i < 18; ++i) px[size_t(i)] = uint8_t(i * 10);
    LandMipChain chain;
    ASSERT_TRUE(buildLandMipChain(std::move(px), 3, 2, chain, false));
    EXPECT_EQ(chain.side, 4);
    // Sides 4, 2 and 1.
    EXPECT_EQ(chain.levelCount, 3);
    const auto p0 = [&](int k, int j) { return chain.levels[0][(j * 4 + k) * 3]; };
    EXPECT_EQ(p0(3, 0), 0);    // column 3 = column 0
    EXPECT_EQ(p0(1, 2), 30);   // row 2 = row 0
    EXPECT_EQ(p0(2, 3), 150);  // row 3 = row 1, column 2
    // Level 1 pixel (1, 0): mean of columns 2, 3 of rows 0, 1: (60 + 0 + 150 + 90) / 4 = 75.
    EXPECT_EQ(chain.levels[1][3], 75);
    // The entries past the last real level point to it again, so a lookup at a deeper level still
    // finds a valid image.
    for (int l = 3; l < kLandMipEntries; ++l) EXPECT_EQ(chain.levels[size_t(l)], chain.levels[2]);

    // The first call took ownership of its pixels, so the second needs a new block with the same
    // contents.
    std::unique_ptr<unsigned char[]> pp(new unsigned char[18]);
    for (int i = 0; i < 18; ++i) pp[size_t(i)] = uint8_t(i * 10);
    ASSERT_TRUE(buildLandMipChain(std::move(pp), 3, 2, chain, true));
    EXPECT_EQ(chain.levels[1][3], 60);  // point sampling: pixel (2, 0)

    LandMipChain none;
    EXPECT_FALSE(buildLandMipChain(nullptr, 4, 4, none, false));
    // One pixel wider than allowed and one high: the side alone makes the chain refuse it.
    std::unique_ptr<unsigned char[]> wide(new unsigned char[size_t(kMaxLandChainSide + 1) * 3]());
    EXPECT_FALSE(buildLandMipChain(std::move(wide), kMaxLandChainSide + 1, 1, none, false));
}

TEST(LandTextureSet, ShiftFromThePaddedWidthAndGreyForMissingImages) {
    LandTextureSet set;
    LoadedImage image;
    image.width = 300;  // padded to 512: shift 9 at level 0
    image.height = 4;
    image.pixels.reset(new unsigned char[size_t(300) * 4 * 3]());
    set.setSlot(1, std::move(image), false, 10);
    EXPECT_TRUE(set.loaded(1));
    EXPECT_EQ(set.shift(1, 0), 9);
    // Each level halves the width and takes one from the shift, which stops at 0: level 3 has 512
    // >> 3 = 64 columns, and level 12 lies past the 1 x 1 image at level 9.
    EXPECT_EQ(set.shift(1, 3), 6);
    EXPECT_EQ(set.shift(1, 12), 0);
    const uint8_t* last = set.chain(1).levels[9];
    EXPECT_EQ(set.texel(1, 11, -5, 77), last);  // past the chain: the 1 x 1 level
    // The corner of level 0 lies inside the block.
    const uint8_t* corner = set.texel(1, 0, -1, -1);
    // A coordinate of -1 wraps to 511, the last row and column of the 512 x 512 square. In bytes
    // that is (511 x 512 + 511) x 3 = 786429, the last pixel.
    EXPECT_EQ(corner, set.chain(1).levels[0] + (size_t(511) * 512 + 511) * 3);

    // Slots that were never filled still return a texel for any level and position, so painting
    // needs no test for a missing image.
    for (int n : {0, 5, 7, 15}) {
        EXPECT_FALSE(set.loaded(n));
        const uint8_t* g = set.texel(n, 4, -1234, 99);
        EXPECT_EQ(g[0], kNeutralLand);
        EXPECT_EQ(g[2], kNeutralLand);
    }
    LoadedImage broken;  // a failed load
    // A failed load does not leave the old picture in place: the slot counts as empty again and
    // gives grey.
    set.setSlot(1, std::move(broken), false, 10);
    EXPECT_FALSE(set.loaded(1));
    EXPECT_EQ(set.texel(1, 0, 3, 3)[1], kNeutralLand);
}

TEST(GroundNoise, WrapsALargeEnoughLevelElseKeepsTheFixedPattern) {
    // The noise buffer is shared by the whole program, so the test sets it to the fixed pattern
    // first and does not rely on what ran before.
    useProceduralGroundNoise();
    // Copied, since publishing overwrites the same buffer in place.
    const std::vector<uint8_t> fixed(groundNoise(), groundNoise() + kGroundNoiseBytes);
    std::vector<uint8_t> small(size_t(256) * 256 * 3, 7);
    EXPECT_FALSE(publishGroundNoise(small.data(), 256));
    EXPECT_EQ(std::vector<uint8_t>(groundNoise(), groundNoise() + kGroundNoiseBytes), fixed);

    std::vector<uint8_t> big(size_t(1024) * 1024 * 3);
    // Dividing by 3 and then by 1024 gives the row, cut to a byte: row 300 is stored as 44.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i / 3 / 1024);  // the row number
    const uint8_t* before = groundNoise();
    EXPECT_TRUE(publishGroundNoise(big.data(), 1024));
    EXPECT_EQ(groundNoise(), before);  // one buffer, never moved
    // The buffer keeps rows of 512 pixels, so row 300, column 17 must hold the value of the
    // source's row 300. Reading the source with the wrong row length would give another number.
    EXPECT_EQ(groundNoise()[(size_t(300) * 512 + 17) * 3], 300 & 255);
    EXPECT_EQ(groundNoise()[kGroundNoiseBytes - 1], 511 & 255);
    // Puts the fixed pattern back for whatever uses the buffer next, and shows that it is made the
    // same each time.
    useProceduralGroundNoise();
    EXPECT_EQ(std::vector<uint8_t>(groundNoise(), groundNoise() + kGroundNoiseBytes), fixed);
}

}  // namespace
