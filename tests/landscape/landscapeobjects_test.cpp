// The forest and the houses as the terrain manager builds them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "landscape/forestmanager.h"
#include "landscape/housemanager.h"
#include "landscape/objecthaze.h"
#include "landscape/objectrings.h"
#include "landscape/terrainmanager.h"
#include "tests/landscape/objectfixtures.h"

namespace {

// Sea below store sample 128, gentle lowland beyond: the houses' sites are
// flat at 80 m, the ground under a house is not.
int slopeHeights(int x, int z) { return x < 128 ? 0 : 1500 + 5 * (x - 128) + 3 * (z % 7); }

std::unique_ptr<TerrainMapFile> slopeStore() {
    return storeFrom(writeWholeGridStore(slopeHeights, kObjectStoreSide, kObjectStoreSide, kObjectStoreSpacing,
                                         kDefaultHeightScale));
}

// The words are worked out exactly, not asked of the C library: one Windows
// library's llround turns 0.49999999999999994 into 1.
TEST(ObjectHaze, RoundsHalfAwayFromZeroAndWrapsToThirtyTwoBits) {
    const struct {
        double value;
        uint32_t word;
    } cases[] = {
        {0.0, 0x0u},
        {0.49999999999999994, 0x0u},
        {0.5, 0x1u},
        {1.5, 0x2u},
        {2.5, 0x3u},
        {-0.5, 0xffffffffu},
        {-1.5, 0xfffffffeu},
        {-2.4999, 0xfffffffeu},
        {7.5e8, 0x2cb41780u},
        {-3.5, 0xfffffffcu},
        {4294967295.5, 0x0u},
        {4.3e9, 0x4ccb00u},
        {-4.3e9, 0xffb33500u},
        {1.0e17, 0x5d8a0000u},
        {3.0e18, 0xf62c0000u},
        {4503599627370497.0, 0x1u},
        // Beyond the 64-bit range the value is held at plus or minus 9e18.
        {1e30, 0xe2840000u},
        {-1e30, 0x1d7c0000u},
        {NAN, 0x0u},
    };
    for (const auto& c : cases) EXPECT_EQ(roundedUnsigned(c.value), c.word) << c.value;
}

TEST(ObjectShading, AllFourChannelsScaleAsEachAlone) {
    const uint32_t colours[] = {0xffffffff, 0x00000000, 0xff203020, 0x80ff01fe, 0x01fffe00, 0x7f7f7f7f};
    const uint32_t keeps[] = {0, 1, 26, 128, 255, 256};
    for (const uint32_t c : colours)
        for (const uint32_t keep : keeps) {
            const uint32_t each = scaledChannel(c, 24, keep) | scaledChannel(c, 16, keep) | scaledChannel(c, 8, keep) |
                                  scaledChannel(c, 0, keep);
            EXPECT_EQ(scaledArgb(c, keep), each) << std::hex << c << " " << std::dec << keep;
        }
}

// Every quad's indices name its own four vertices: none wraps round to the
// batch's first quads.
void expectBatchOfSide(const ObjectBatch& batch, int side) {
    const size_t quads = size_t(side) * size_t(side);
    ASSERT_EQ(batch.vertices.size(), quads * 4);
    ASSERT_EQ(batch.indices.size(), quads * 6);
    for (size_t q = 0; q < quads; ++q)
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(size_t(batch.indices[q * 6 + size_t(i)]), 4 * q + kTreeQuadPattern[i]) << "quad " << q;
}

TEST(ObjectBatch, ASideWhoseIndicesWouldWrapIsRefused) {
    const struct {
        int side;
        bool taken;
        int held;  // the side of the batch afterwards, from a batch of side 3
    } resizes[] = {
        {-5, true, 1},
        {0, true, 1},
        {1, true, 1},
        {4, true, 4},
        {kObjectBatchMaxSide, true, kObjectBatchMaxSide},
        {kObjectBatchMaxSide + 1, false, 3},
        {1000, false, 3},
        {INT32_MAX, false, 3},
    };
    for (const auto& c : resizes) {
        SCOPED_TRACE(c.side);
        ObjectBatch batch(3, kTreeQuadPattern);
        EXPECT_EQ(batch.resize(c.side), c.taken);
        expectBatchOfSide(batch, c.held);
    }
    // A batch made too large is the largest that fits.
    const struct {
        int side, held;
    } made[] = {{0, 1}, {kObjectBatchMaxSide, kObjectBatchMaxSide}, {kObjectBatchMaxSide + 1, kObjectBatchMaxSide}};
    for (const auto& c : made) {
        SCOPED_TRACE(c.side);
        expectBatchOfSide(ObjectBatch(c.side, kTreeQuadPattern), c.held);
    }
}

TEST(LandscapeObjects, SettingsDecideWhatExistsAndAreClamped) {
    struct Case {
        int trees, buildings, sea;
        bool forest, houses;
        int amount;
        int seaUnits;
    };
    const Case cases[] = {
        {6, 39, 10, false, false, 0, 60},
        {7, 40, -50, true, true, 7, 0},
        {500, 90, 20000, true, true, kForestMaxAmount, int(std::floor(9999.0 / double(kDefaultHeightScale)))},
    };
    for (const Case& c : cases) {
        TerrainSettings settings;
        settings.quality = 2;
        settings.treeAmount = c.trees;
        settings.buildingAmount = c.buildings;
        settings.seaLevel = c.sea;
        TerrainManager manager(2000, 2000, settings, slopeStore());
        EXPECT_EQ(manager.forest() != nullptr, c.forest) << c.trees;
        EXPECT_EQ(manager.houses() != nullptr, c.houses) << c.buildings;
        EXPECT_EQ(activeForest, manager.forest());
        EXPECT_EQ(activeHouses, manager.houses());
        EXPECT_EQ(manager.heightPyramid().tileStamp() != nullptr, c.houses);
        if (manager.forest()) {
            EXPECT_EQ(manager.forest()->amount(), c.amount);
        }
        EXPECT_EQ(manager.params().seaLevelUnits, c.seaUnits) << c.sea;
    }
    EXPECT_EQ(activeForest, nullptr);
    EXPECT_EQ(activeHouses, nullptr);
}

TEST(LandscapeObjects, HousesNearTheStartStandOnFlatPadsInTheFinestTiles) {
    TerrainSettings settings;
    settings.quality = 2;  // 1.25 m samples
    settings.treeAmount = 70;
    settings.buildingAmount = 90;
    settings.seaLevel = 10;
    // The start a little inland of the shore.
    TerrainManager manager(1700, 900, settings, slopeStore());
    ASSERT_TRUE(manager.houses() && manager.forest());
    HouseManager& houses = *manager.houses();
    HeightPyramid& pyramid = manager.heightPyramid();
    const float spacing = manager.params().sampleSpacing;
    HouseLevel& finest = houses.level(1);
    const int half = 1 << (finest.shift() - 1);
    // A site's 2 x 2 block spans less than a fifth of its side.
    const int flatUnits = int(0.2 * 64 * spacing / manager.params().heightScale);
    long checked = 0, bumpy = 0;
    for (int r = 0; r < finest.width(); ++r)
        for (int c = 0; c < finest.width(); ++c) {
            const HouseCell& cell = finest.cellAtWindow(c, r);
            for (int k = 0; k < 4; ++k) {
                if (!(cell.flags & (1u << k))) continue;
                const float hx = float(finest.originX() + (c << finest.shift()) + (k & 1) * half) +
                                 float(cell.offsetX[k] * half) / 256;
                const float hz = float(finest.originZ() + (r << finest.shift()) + (k >> 1) * half) +
                                 float(cell.offsetZ[k] * half) / 256;
                const HouseShape shape = houseShape(cell.sizes[k], 0);
                const int x0 = int(std::ceil(hx - shape.halfX / spacing)),
                          x1 = int(std::floor(hx + shape.halfX / spacing));
                const int z0 = int(std::ceil(hz - shape.halfZ / spacing)),
                          z1 = int(std::floor(hz + shape.halfZ / spacing));
                // Only tiles the construction built already: the pads must be in them.
                bool ready = true;
                // A footprint spans at most two tiles each way: its corners tell.
                for (const int z : {z0, z1})
                    for (const int x : {x0, x1}) {
                        void* data = nullptr;
                        pyramid.readyDataAt(0, x, z, &data);
                        ready = ready && data;
                    }
                if (!ready) continue;
                ++checked;
                for (int z = z0; z <= z1; ++z)
                    for (int x = x0; x <= x1; ++x) {
                        void* data = nullptr;
                        pyramid.readyDataAt(0, x, z, &data);
                        const StreamTile* tile = pyramid.tileAt(0, x, z);
                        if (!data || !tile) {
                            ++bumpy;
                            continue;
                        }
                        const uint32_t w = static_cast<const uint32_t*>(
                            data)[(z - tile->originZ()) * kTileSamples + (x - tile->originX())];
                        // Pads overlap, the later one winning: a house may stand
                        // partly on its neighbour's, which is flat as well.
                        const int dh = int(w & kSampleHeightMask) - int(cell.heights[k]);
                        if ((w & ~kSampleHeightMask) != kHousePadMaterial || std::abs(dh) > flatUnits) ++bumpy;
                    }
            }
        }
    EXPECT_GT(checked, 5);
    EXPECT_EQ(bumpy, 0);
}

}  // namespace
