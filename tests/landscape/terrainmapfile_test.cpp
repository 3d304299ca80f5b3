/*
 * Checks the terrain map reader: unpacking run-length tiles, reading tiles and rectangles from
 * tiled and whole-grid stores, and loading short or damaged files. Stores are built by the map
 * writer or byte by byte, handed over from memory or through a scratch directory, and the samples
 * read back are compared with the height function they were made from. A store is loaded before it
 * is read, and each tile answer tells apart a tile that is there, one that is absent and one that
 * failed. Many buffers start with a marker value, so samples the reader leaves untouched show up
 * as mismatches.
 */
#include "landscape/terrainmapfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "coms/bytestream.h"
#include "landscape/terrainmapwriter.h"
#include "tests/rig/scratchdir.h"
#include "tests/landscape/mapfixtures.h"

namespace {

using Tile = std::vector<uint16_t>;

// An unpacked tile is two byte planes, first the low bytes of the samples, then the high bytes.
// With 129 by 129 = 16641 samples, byte 16641 is therefore the high byte of sample 0.
uint8_t planeByte(const Tile& t, int k) {
    return k < kTileSampleCount ? uint8_t(t[size_t(k)]) : uint8_t(t[size_t(k - kTileSampleCount)] >> 8);
}

Tile decoded(const std::vector<uint8_t>& stream) {
    // The marker proves that the decoder clears what a short stream does not reach: those samples
    // have to come back as 0, not as 0xabcd.
    Tile t(kTileSampleCount, 0xabcd);
    decodeTileRle(stream.data(), t.data(), stream.size());
    return t;
}

// The store's tile of level L at (x, z) as the function says it should be.
Tile expectedTile(const HeightFunction& f, int x, int z, int level) {
    Tile t(kTileSampleCount, 0);
    // A step at level L is 1 << L, so level 3 takes every 8th height. The 129 samples of a side
    // span 128 steps, so a tile's last row and column repeat the first ones of its neighbours.
    for (int j = 0; j < kTileSamples; ++j)
        for (int i = 0; i < kTileSamples; ++i)
            t[size_t(j * kTileSamples + i)] = uint16_t(std::clamp(f(x + (i << level), z + (j << level)), 0, 65535));
    return t;
}

// A tiled store by hand: one group at level 0 holding the given entries
// (offset, length) for the tiles of its first row, and bytes after it.
std::vector<uint8_t> storeWithEntries(const std::vector<std::pair<int32_t, int32_t>>& entries,
                                      const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> file;
    ByteWriter out(file);
    // The fields before the directory take 20 + 4 + 4 + 4 + 8 + 16 = 56 bytes, with the spacing at
    // byte 20 and the height scale at byte 24.
    out.writeZeros(20);
    out.writeF32(10);
    out.writeF32(kDefaultHeightScale);
    out.writeI32(256);
    out.writeZeros(8);
    for (int v : {128, 128, 8, 8}) out.writeI32(v);
    out.writeZeros(size_t(kStoreDirectoryEntries) * 4);
    // Group (64, 64) of level 0 holds the origin.
    out.patchI32(size_t(kStoreHeaderSize) + size_t(64 * 128 + 64) * 4, int32_t(file.size()));
    const size_t table = file.size();
    out.writeZeros(size_t(kStoreGroupTableBytes));
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry is eight bytes, the offset and then the length. Entries not given here keep the
        // value 0, 0, which reads as an absent tile.
        out.patchI32(table + i * 8, entries[i].first);
        out.patchI32(table + i * 8 + 4, entries[i].second);
    }
    out.writeBytes(tail.data(), tail.size());
    return file;
}

TEST(TileRle, PacketsAndTheirBounds) {
    std::vector<uint8_t> longRuns;
    // 300 runs of 127 bytes make 38100, more than the 33282 of a tile. The first 262 runs fill
    // 33274 bytes, so the decoder has to stop after 8 bytes of the next one.
    for (int i = 0; i < 300; ++i) longRuns.insert(longRuns.end(), {127, uint8_t(i)});
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::vector<int> prefix;  // the first output bytes
        int produced;             // output bytes written before the rest stays 0
    };
    // A positive count repeats the byte after it, a negative one copies that many bytes, and 0
    // does nothing. So 3, 7 gives 7 7 7 and 0xfe, which is -2, copies 1 2. A copy cut off by the
    // end of the stream delivers the bytes it has, and a repeat without its byte writes nothing.
    const Case cases[] = {
        {"repeat, copy and empty packets", {3, 7, 0xfe, 1, 2, 0}, {7, 7, 7, 1, 2}, 5},
        {"a copy longer than the stream", {0xfc, 9, 8}, {9, 8}, 2},
        {"a repeat without its byte", {5, 1, 4}, {1, 1, 1, 1, 1}, 5},
        {"empty packets only", {0, 0, 0}, {}, 0},
        {"more than a tile", longRuns, {0, 0, 0}, kTileBytes},
    };
    for (const Case& c : cases) {
        const Tile t = decoded(c.stream);
        for (size_t k = 0; k < c.prefix.size(); ++k) EXPECT_EQ(planeByte(t, int(k)), c.prefix[k]) << c.what << " " << k;
        for (int k = c.produced; k < kTileBytes; ++k) ASSERT_EQ(planeByte(t, k), 0) << c.what << " byte " << k;
    }
    // The runs of 127 fill the high plane too: byte 33281 is run 262's.
    EXPECT_EQ(planeByte(decoded(longRuns), kTileBytes - 1), uint8_t((kTileBytes - 1) / 127));
}

TEST(TileRle, WriterStreamsDecodeToTheirTile) {
    std::mt19937 random(7);
    const HeightFunction kinds[] = {constantHeights(0), constantHeights(0x1234), rampHeights(100, 3, 5),
                                    fractalHeights(3, 20000, 20000, 16)};
    for (const HeightFunction& f : kinds) {
        Tile t = expectedTile(f, 0, 0, 0);
        // Scattered random samples break up the long runs, so the encoder has to mix repeats with
        // copies. The fixed seed keeps the tiles the same from run to run.
        for (int k = 0; k < 50; ++k) t[random() % t.size()] = uint16_t(random());
        const std::vector<uint8_t> stream = encodeTileRle(t.data());
        // The reader refuses a stream longer than its scratch buffer, so the writer must stay
        // within that size even for a noisy tile.
        EXPECT_LE(stream.size(), size_t(kStoreScratchBytes));
        EXPECT_EQ(decoded(stream), t);
    }
}

TEST(TerrainMapStore, TileEntriesByLength) {
    Tile ramp = expectedTile(rampHeights(0, 1, 129), 0, 0, 0);
    std::vector<uint8_t> raw;
    ByteWriter w(raw);
    for (uint16_t v : ramp) w.writeU16(v);
    const std::vector<uint8_t> rle = encodeTileRle(ramp.data());
    // The tail of storeWithEntries begins right after the directory and the one group table, which
    // makes this the offset of the tile data.
    const int32_t at = kStoreDirectoryEnd + kStoreGroupTableBytes;
    struct Case {
        const char* what;
        std::pair<int32_t, int32_t> entry;
        std::vector<uint8_t> tail;
        int answer;
    };
    std::vector<uint8_t> padded = rle;
    // Zero bytes are empty packets, so the padding brings the stream to exactly the largest length
    // accepted without changing the tile it decodes to.
    padded.resize(size_t(kStoreScratchBytes), 0);
    // Length 0 with an offset means raw samples, a positive length means a run-length stream, and
    // 0 for both means that the tile is absent. A raw tile has no length of its own to check, so
    // one missing byte at the end of the file has to be noticed while reading.
    const Case cases[] = {
        {"raw tile", {at, 0}, raw, kTileOk},
        {"raw tile cut short", {at, 0}, {raw.begin(), raw.end() - 1}, kTileError},
        {"run-length tile", {at, int32_t(rle.size())}, rle, kTileOk},
        {"the longest run-length stream", {at, kStoreScratchBytes}, padded, kTileOk},
        {"longer than the scratch buffer", {at, kStoreScratchBytes + 1}, padded, kTileError},
        {"negative length", {at, -4}, rle, kTileError},
        {"stream shorter on disk", {at, int32_t(rle.size()) + 1}, rle, kTileError},
        {"offset beyond the file", {at + 100000, int32_t(rle.size())}, rle, kTileError},
        {"negative offset", {-8, int32_t(rle.size())}, rle, kTileError},
        {"absent tile", {0, 0}, rle, kTileAbsent},
    };
    for (const Case& c : cases) {
        TerrainMapFile store;
        ASSERT_EQ(store.loadStore(memory(storeWithEntries({c.entry}, c.tail))), kMapTiledStore) << c.what;
        Tile t(kTileSampleCount, 0);
        EXPECT_EQ(store.readTile(0, 0, 0, t.data(), false), c.answer) << c.what;
        if (c.answer == kTileOk) {
            EXPECT_EQ(t, ramp) << c.what;
        }
        // The last argument makes the tile required: an absent tile then counts as an error, while
        // a good tile still reads as before.
        EXPECT_EQ(store.readTile(0, 0, 0, t.data(), true), c.answer == kTileOk ? kTileOk : kTileError) << c.what;
    }
}

TEST(TerrainMapStore, GroupTableThatCannotBeReachedFailsOnceThenIsAbsent) {
    std::vector<uint8_t> file = storeWithEntries({}, {});
    const int32_t beyond = int32_t(file.size() + 4096);
    // Overwrites the directory entry that leads to the origin's group table, so the failure comes
    // before any tile entry can be looked up.
    std::memcpy(&file[size_t(kStoreHeaderSize) + size_t(64 * 128 + 64) * 4], &beyond, 4);
    TerrainMapFile store;
    ASSERT_EQ(store.loadStore(memory(file)), kMapTiledStore);
    Tile t(kTileSampleCount, 0);
    // The first read reports the broken table and a repeat finds the tile merely absent, so a
    // caller that keeps asking sees the error once.
    EXPECT_EQ(store.readTile(0, 0, 0, t.data(), false), kTileError);
    EXPECT_EQ(store.readTile(0, 0, 0, t.data(), false), kTileAbsent);
}

struct TiledFixture {
    HeightFunction f = fractalHeights(11, 30000, 30000, 64);
    TiledStoreOptions options;
    std::vector<uint8_t> bytes;
    TerrainMapFile store;

    TiledFixture() {
        options.x0 = -300;
        options.z0 = -200;
        options.x1 = 256;
        options.z1 = 300;
        options.encoding = TileEncoding::kMixed;
        bytes = writeTiledStore(f, options);
        // EXPECT is needed here because the ASSERT macros return from the enclosing function with
        // an expression, which a constructor does not allow.
        EXPECT_EQ(store.loadStore(memory(bytes)), kMapTiledStore);
    }
    // Whether the writer put the level's tile at (x, z) in the file.
    bool written(int x, int z, int level) const {
        const int span = 128 << level;
        const auto holds = [span](int origin, int v0, int v1) {
            // A tile is written if it overlaps the area by more than its edge. At level 0 the x
            // range -300 to 256 gives the origins -384 to 128: the tile at -512 ends at -384, and
            // the one at 256 starts where the range ends.
            return origin + span > std::max(v0, -kStoreHalfExtent) && origin < v1;
        };
        return holds(x, options.x0, options.x1) && holds(z, options.z0, options.z1);
    }
};

TEST(TerrainMapStore, RoundTripThroughTheWriterAtEveryLevel) {
    TiledFixture s;
    // Tiles in an order that scrolls every level's cache back and forth.
    std::vector<std::array<int, 3>> requests;
    for (int level = 0; level < kStoreLevels; ++level) {
        const int span = 128 << level;
        for (int tz = -4; tz <= 4; ++tz)
            for (int tx = -4; tx <= 4; ++tx) requests.push_back({tx * span, tz * span, level});
        requests.push_back({-kStoreHalfExtent, -kStoreHalfExtent, level});
        requests.push_back({kStoreHalfExtent - span, kStoreHalfExtent - span, level});
    }
    std::shuffle(requests.begin(), requests.end(), std::mt19937(5));
    int present = 0;
    for (const auto& [x, z, level] : requests) {
        Tile t(kTileSampleCount, 7);
        const int answer = s.store.readTile(x, z, level, t.data(), false);
        // The tile's origin alone decides whether it lies outside, and that comes before the
        // question of whether it was written: outside is a flat tile, not an absent one.
        if (x < -kStoreHalfExtent || x >= kStoreHalfExtent || z < -kStoreHalfExtent || z >= kStoreHalfExtent) {
            ASSERT_EQ(answer, kTileOk);
            ASSERT_EQ(t, Tile(kTileSampleCount, 0));
        } else if (s.written(x, z, level)) {
            ++present;
            ASSERT_EQ(answer, kTileOk) << x << "," << z << " level " << level;
            ASSERT_EQ(t, expectedTile(s.f, x, z, level)) << x << "," << z << " level " << level;
        } else {
            ASSERT_EQ(answer, kTileAbsent) << x << "," << z << " level " << level;
        }
    }
    // Guards against a test that passes because nearly everything is absent. Level 0 has 5 by 5
    // written tiles among the requests, level 1 has 3 by 3 and each of the seven coarser levels 2
    // by 2, which makes 25 + 9 + 28 = 62.
    EXPECT_GT(present, 60);
}

TEST(TerrainMapStore, OutsideTheExtentIsAFlatZeroTile) {
    TiledFixture s;
    Tile t(kTileSampleCount, 9);
    EXPECT_EQ(s.store.readTile(kStoreHalfExtent, 0, 0, t.data(), false), kTileOk);
    EXPECT_EQ(t, Tile(size_t(kTileSampleCount), 0));
    // At level 3 a tile spans 1024, so this one reaches into the extent, yet its origin is outside
    // and it is answered as present even though it is required.
    EXPECT_EQ(s.store.readTile(0, -kStoreHalfExtent - 128, 3, t.data(), true), kTileOk);
    // The last column inside is read from the store: absent there.
    EXPECT_EQ(s.store.readTile(kStoreHalfExtent - 128, 0, 0, t.data(), false), kTileAbsent);
}

TEST(TerrainMapStore, LevelsAboveTheCoarsestTakeEverySampleOfIt) {
    TiledFixture s;
    constexpr int top = kStoreLevels - 1;
    // The coarsest level's sample at (x, z) where its tile is written, the
    // extent's far edge belonging to the last tile; 0 elsewhere.
    const auto sample = [&s](int64_t x, int64_t z) {
        // The extent is four coarsest tiles wide, each spanning 32768. A coordinate on a shared
        // edge belongs to the tile that starts there, so 32768 falls in the unwritten tile at
        // 32768 and gives 0. The extent's edge 65536 would be index 4 and is capped to 3.
        const auto origin = [](int64_t v) {
            return std::min<int64_t>((v + kStoreHalfExtent) >> (top + 7), 3) * (128 << top) - kStoreHalfExtent;
        };
        const auto inside = [](int64_t v) { return v >= -kStoreHalfExtent && v <= kStoreHalfExtent; };
        if (!inside(x) || !inside(z) || !s.written(int(origin(x)), int(origin(z)), top)) return uint16_t(0);
        return uint16_t(s.f(int(x), int(z)));
    };
    struct Case {
        int x, z, level, answer;
    };
    // A level 9 tile spans 65536 and takes every second sample of the coarsest level, a level 10
    // tile every fourth. The tile at -262144 on level 12 covers the whole extent with a flat
    // margin around it.
    const Case cases[] = {
        {0, 0, 9, kTileOk},         {-65536, -65536, 9, kTileOk},
        {-65536, 0, 9, kTileOk},    {-65536, -65536, 10, kTileOk},
        {-131072, 0, 10, kTileOk},  {-262144, -262144, 12, kTileOk},
        {0, -1 << 24, 17, kTileOk}, {131072, 0, 9, kTileOk},  // beyond the extent: flat
        {65536, 0, 9, kTileAbsent},                           // only the edge of the last tile, which is not written
    };
    for (const Case& c : cases) {
        Tile t(kTileSampleCount, 7);
        ASSERT_EQ(s.store.readTile(c.x, c.z, c.level, t.data(), false), c.answer) << c.x << "," << c.z;
        if (c.answer != kTileOk) continue;
        for (int j = 0; j < kTileSamples; ++j)
            for (int i = 0; i < kTileSamples; ++i)
                ASSERT_EQ(t[size_t(j * kTileSamples + i)],
                          sample(c.x + (int64_t(i) << c.level), c.z + (int64_t(j) << c.level)))
                    << c.x << "," << c.z << " level " << c.level << " sample " << i << "," << j;
    }
    // Without the coarsest level a tile inside the extent is absent, as a
    // missing tile of any level; asked as the coarsest, an error.
    TiledStoreOptions finer = s.options;
    finer.lastLevel = top - 1;
    TerrainMapFile store;
    ASSERT_EQ(store.loadStore(memory(writeTiledStore(s.f, finer))), kMapTiledStore);
    Tile t(kTileSampleCount, 0);
    EXPECT_EQ(store.readTile(0, 0, 9, t.data(), false), kTileAbsent);
    EXPECT_EQ(store.readTile(-65536, -65536, 11, t.data(), true), kTileError);
    // Beyond the extent no stored level is needed, so the tile is flat and present even when it is
    // required and the coarsest level is missing.
    EXPECT_EQ(store.readTile(65536 + 65536, 0, 9, t.data(), true), kTileOk);
    EXPECT_EQ(store.readTile(0, 0, kMaxCoarseLevel + 1, t.data(), false), kTileAbsent);
}

TEST(TerrainMapStore, ReadRectMatchesTheSamplesOfThePresentTiles) {
    TiledFixture s;
    // Brute force: the level-0 sample where some written tile holds it, else 0.
    const auto sample = [&s](int x, int z) {
        // The search starts two tiles back because division rounds negative values towards zero
        // and because a coordinate on an edge is also held by the tile before it. At x = 256 the
        // tile at 256 is not written, but the one at 128 still holds the sample in its last
        // column.
        for (int oz = (z / 128 - 2) * 128; oz <= z; oz += 128)
            for (int ox = (x / 128 - 2) * 128; ox <= x; ox += 128)
                if (x <= ox + 128 && z <= oz + 128 && s.written(ox, oz, 0)) return uint16_t(s.f(x, z));
        return uint16_t(0);
    };
    // The rectangles exclude their far sides and cross tile borders, the origin and the end of the
    // written area. In the one from 255 to 258, columns 255 and 256 hold heights and column 257 is
    // 0.
    const int rects[][4] = {
        {0, 0, 67, 67},           {-67, -67, 0, 0},     {127, 127, 130, 129}, {-1, -1, 66, 66}, {190, 250, 257, 317},
        {-310, -210, -243, -143}, {255, 299, 258, 302},  // the written area's last edge samples and beyond
        {-128, 128, -61, 195},    {5, 5, 6, 6},
    };
    for (const auto& r : rects) {
        const int w = r[2] - r[0], h = r[3] - r[1];
        std::vector<uint16_t> out(size_t(w * h), 0xffff);
        ASSERT_EQ(s.store.readRect(r[0], r[1], r[2], r[3], out.data()), kTileOk);
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(z * w + x)], sample(r[0] + x, r[1] + z))
                    << "rect " << r[0] << "," << r[1] << " at " << r[0] + x << "," << r[1] + z;
    }
    // The buffer has room for one sample, so both an empty and an oversized rectangle must be
    // refused before anything is stored.
    uint16_t none = 5;
    EXPECT_EQ(s.store.readRect(0, 0, 0, 10, &none), kTileError);
    EXPECT_EQ(s.store.readRect(0, 0, kMaxRectSide + 1, 1, &none), kTileError);
    EXPECT_EQ(none, 5);
}

// Tests that load from disk need this fixture and so a suite name of their own, since GoogleTest
// does not let TEST and TEST_F share one.
class TerrainMapLoad : public ScratchDir {};

TEST(TerrainMapStore, MirroredRepeatOfTheWholeGrid) {
    // Past the end the grid runs backwards with its last sample repeated: in 5 samples, 5 gives 4,
    // 9 gives 0 and 10 gives 0 again. Negative indices go by their absolute value, so -1 gives 1
    // and sample 0 is not doubled. -2147483647 is the lowest int whose absolute value still fits.
    const int cases[][3] = {{-1, 5, 1}, {0, 5, 0},  {4, 5, 4},           {5, 5, 4}, {9, 5, 0},
                            {10, 5, 0}, {-6, 5, 3}, {-2147483647, 3, 1}, {7, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(mirrorIndex(c[0], c[1]), c[2]) << c[0] << " in " << c[1];

    const HeightFunction f = fractalHeights(4, 3000, 3000, 8);
    // A height of 97 is less than a tile's 129 samples, so even the tile at the origin has
    // mirrored rows.
    const int width = 150, height = 97;
    TerrainMapFile store;
    ASSERT_EQ(store.loadStore(memory(writeWholeGridStore(f, width, height, 25, kDefaultHeightScale))),
              kMapWholeGridStore);
    float scale = 0, spacing = 0;
    int w = 0, h = 0;
    store.params(&scale, &spacing, nullptr, &w, &h);
    EXPECT_EQ(spacing, 25.0f);
    EXPECT_EQ(scale, kDefaultHeightScale);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    const auto mirrored = [&](int x, int z) { return uint16_t(f(mirrorIndex(x, width), mirrorIndex(z, height))); };
    for (const auto& o : {std::array<int, 3>{0, 0, 0}, {-128, -256, 0}, {1024, -512, 3}, {-4096, 4096, 5}}) {
        Tile t(kTileSampleCount, 0);
        ASSERT_EQ(store.readTile(o[0], o[1], o[2], t.data(), true), kTileOk);
        for (int j = 0; j < kTileSamples; ++j)
            for (int i = 0; i < kTileSamples; ++i)
                ASSERT_EQ(t[size_t(j * kTileSamples + i)], mirrored(o[0] + (i << o[2]), o[1] + (j << o[2])));
    }
    std::vector<uint16_t> rect(size_t(67 * 67));
    // The rows lie wholly past the grid's height of 97: z = 140 maps to row 53, the rows fall to 0
    // at 193, and from 194 they rise again to row 12.
    ASSERT_EQ(store.readRect(-33, 140, 34, 207, rect.data()), kTileOk);
    for (int z = 0; z < 67; ++z)
        for (int x = 0; x < 67; ++x) ASSERT_EQ(rect[size_t(z * 67 + x)], mirrored(x - 33, z + 140));
}

TEST_F(TerrainMapLoad, WholeGridHeightScaleAboveHalfIsConverted) {
    for (const float scale : {1.0f, 0.5f, 3.0f}) {
        const HeightFunction f = rampHeights(0, 997, 13);
        const int width = 70, height = 3;
        ScratchDir::writeFile("g.tem", writeWholeGridStore(f, width, height, 10, scale));
        TerrainMapFile store;
        ASSERT_EQ(store.load("g.tem"), kMapWholeGridStore);
        // Exactly 0.5 is kept as it is; only a larger scale has its heights rewritten and its
        // scale replaced.
        const bool converted = scale > 0.5f;
        EXPECT_EQ(store.heightScale(), converted ? kConvertedHeightScale : scale);
        for (int z = 0; z < height; ++z) {
            for (int x = 0; x < width; ++x) {
                const double v = f(x, z);
                // At scale 3 a height of 997 becomes 17945.96 and is cut to 17945. From 3641
                // upwards the product no longer fits in 16 bits and stays at 65535.
                const double want = converted ? std::min(std::floor(v * scale * 5.999988), 65535.0) : v;
                ASSERT_EQ(store.wholeGrid()[size_t(z * width + x)], want) << scale << " at " << x;
            }
        }
    }
}

TEST_F(TerrainMapLoad, ShortStoreFileIsAnEmptyStoreAndStaysUntouched) {
    // 55 is one byte short of the fields that come before the directory.
    for (const size_t size : {size_t(0), size_t(1), size_t(40), size_t(55)}) {
        const std::vector<uint8_t> bytes(size, 0x5a);
        // The file is saved under tem but loaded by its bare name, while the height scale test
        // loads one from the working directory itself, so both places are covered.
        writeFile("tem/s.tem", bytes);
        TerrainMapFile store;
        EXPECT_EQ(store.load("s.tem"), kMapEmptyStore) << size;
        Tile t(kTileSampleCount, 0);
        for (int level = 0; level < kStoreLevels; ++level)
            EXPECT_EQ(store.readTile(0, 0, level, t.data(), false), kTileAbsent) << size;
        EXPECT_EQ(std::filesystem::file_size("tem/s.tem"), size) << "the map is never written";
    }
}

TEST_F(TerrainMapLoad, DamagedHeadersFallBackSafely) {
    // The value w fills both group counts and picks the kind of store: 0 makes a whole grid, and
    // any other value, even -7, a tiled store. The 3200 bytes at the end are exactly the samples
    // of a 40 by 40 grid.
    const auto header = [](float spacing, float scale, int32_t w, int32_t gridW, int32_t gridH) {
        std::vector<uint8_t> file;
        ByteWriter out(file);
        out.writeZeros(20);
        out.writeF32(spacing);
        out.writeF32(scale);
        out.writeI32(256);
        out.writeZeros(8);
        for (int32_t v : {w, w, gridW, gridH}) out.writeI32(v);
        out.writeZeros(size_t(kStoreDirectoryEntries) * 4);
        out.writeZeros(size_t(40 * 40 * 2));
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int result;
        float spacing, scale;
    };
    const float nan = std::nanf("");
    // A bad spacing or scale is replaced by its default on its own, but a bad grid makes the map
    // flat and drops the header's good values too. Each side needs its own check: -40 times -40 is
    // the fitting 1600, and INT32_MIN times itself wraps to 0 in 32 bits.
    const Case cases[] = {
        {"good whole grid", header(30, 0.1f, 0, 40, 40), kMapWholeGridStore, 30, 0.1f},
        {"spacing not a number", header(nan, 0.1f, 0, 40, 40), kMapWholeGridStore, kDefaultStoreSpacing, 0.1f},
        {"negative spacing", header(-3, 0.1f, 128, 8, 8), kMapTiledStore, kDefaultStoreSpacing, 0.1f},
        {"infinite scale", header(30, INFINITY, 0, 40, 40), kMapWholeGridStore, 30, kDefaultHeightScale},
        {"zero scale", header(30, 0, 128, 8, 8), kMapTiledStore, 30, kDefaultHeightScale},
        {"grid wider than the file", header(30, 0.1f, 0, 41, 40), kMapFlat, 100, kDefaultHeightScale},
        {"grid of no width", header(30, 0.1f, 0, 0, 40), kMapFlat, 100, kDefaultHeightScale},
        {"grid too large", header(30, 0.1f, 0, kMaxWholeGridSide + 1, 1), kMapFlat, 100, kDefaultHeightScale},
        {"negative grid", header(30, 0.1f, 0, -40, -40), kMapFlat, 100, kDefaultHeightScale},
        {"grid sides whose product overflows", header(30, 0.1f, 0, INT32_MIN, INT32_MIN), kMapFlat, 100,
         kDefaultHeightScale},
        {"odd group counts", header(30, 0.1f, -7, 8, 8), kMapTiledStore, 30, 0.1f},
    };
    for (const Case& c : cases) {
        writeFile("tem/h.tem", c.file);
        TerrainMapFile store;
        EXPECT_EQ(store.load("h.tem"), c.result) << c.what;
        float spacing = 0, scale = 0;
        store.params(&scale, &spacing, nullptr, nullptr, nullptr);
        EXPECT_EQ(spacing, c.spacing) << c.what;
        EXPECT_EQ(scale, c.scale) << c.what;
        Tile t(kTileSampleCount, 0);
        // Whatever the header held, a tile read afterwards may be present or absent but must not
        // fail.
        EXPECT_NE(store.readTile(0, 0, 0, t.data(), false), kTileError) << c.what;
    }
}

}  // namespace
