/*
 * Checks how terrain heights are read from elevation files, raw grids and images, and how a map's
 * name selects the reader. The importer tests feed bytes from memory through a MemoryByteSource
 * into an ImportedGrid, while the MapChoice tests write files to a scratch folder and load them by
 * name through TerrainMapFile. Many expected heights are worked out with the importer's own
 * conversion functions, so the fixed numbers in ConversionTables are what ties those functions
 * down.
 */
#include "landscape/terrainimport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "coms/images.h"
#include "landscape/terrainmapfile.h"
#include "landscape/terrainmapwriter.h"
#include "tests/rig/scratchdir.h"

namespace {

constexpr float kScale = kDefaultHeightScale;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TerrainImport, HgtVoidsFilledPerRow) {
    struct Case {
        std::vector<uint16_t> row, filled;
    };
    // Voids before the first sample take its value, and voids after the last sample take that
    // one's. The two voids between 30 and 48 rise by 18 / 2 = 9, the first repeating 30 and the
    // second giving 39. Over three voids from 5 to 1 the step is -4 / 3, cut to -1. A row of
    // nothing but voids stays 0.
    const Case cases[] = {
        {{0, 0, 30, 0, 0, 48, 0}, {30, 30, 30, 30, 39, 48, 48}},
        {{0, 0, 0}, {0, 0, 0}},
        {{5, 0, 0, 0, 1}, {5, 5, 4, 3, 1}},  // integer steps towards a lower neighbour
        {{7}, {7}},
        {{0, 9}, {9, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> row = c.row;
        fillHgtVoids(row.data(), int(row.size()));
        EXPECT_EQ(row, c.filled);
    }
}

TEST(TerrainImport, ConversionTables) {
    // hgt: metres clamped to 0..9000, x 1.0001 / heightScale, truncated.
    const int hgt[][2] = {{-5, 0}, {0, 0}, {1, 6}, {100, 600}, {9000, 54005}, {9001, 54005}, {32767, 54005}};
    for (const auto& c : hgt) EXPECT_EQ(hgtUnits(c[0], kScale), c[1]) << c[0] << " m";
    // dem tokens: each character its code minus 48 as a byte.
    struct Token {
        const char* text;
        int value;
    };
    // The minus sign has code 45, so 45 - 48 = -3 becomes 253 as a byte, and "-5" reads as 253 x
    // 10 + 5 = 2535. A newline, code 10, becomes 218, so a newline and 1 give 2181. The token of
    // five characters reads as 0.
    const Token tokens[] = {{"12", 12},     {"-5", 2535},  {"12345", 0}, {"0", 0},
                            {"9999", 9999}, {"\n1", 2181}, {"", 0},      {"0007", 7}};
    for (const Token& t : tokens) EXPECT_EQ(demTokenValue(t.text, std::strlen(t.text)), t.value) << t.text;
    // 9999 m is held to 9000 m, which is 54000 units. No factor of 1.0001 enters here: 2535 x 6 =
    // 15210.
    const int dem[][2] = {{12, 72}, {2535, 15210}, {9999, 54000}, {-3, 0}};
    for (const auto& c : dem) EXPECT_EQ(demUnits(c[0], kScale), c[1]) << c[0] << " m";
    // Images: A = sin(r 0.1 + c 0.045) 0.511 + 1.1, B from the three bytes.
    const uint8_t red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
    // At pixel (0, 0) A is 1.1 and full red gives B = 1, so the height before scaling is 1.1 x 1 x
    // 500 + 1 = 551.
    EXPECT_EQ(imagePixelUnits(0, 0, red, kScale), uint16_t(551 / double(kScale)));
    // White has B = 1.4, so 771 / 0.01 = 77100 units would pass the limit.
    EXPECT_EQ(imagePixelUnits(0, 0, white, 0.01f), kImageMapMaxUnits) << "at most 60000 units";
    // The bytes are divided by 255 and weighted 1, 0.3 and 0.1: 0.2 x 1 + 0.4 x 0.3 + 0.8 x 0.1 =
    // 0.4.
    const uint8_t mixed[3] = {51, 102, 204};  // B = 0.2 + 0.12 + 0.08
    const double a = std::sin(3 * 0.1 + 7 * 0.045) * 0.511 + 1.1;
    EXPECT_NEAR(imagePixelUnits(3, 7, mixed, kScale), (a * 0.4 * 500 + 1) / kScale, 1.0);
}

TEST(TerrainImport, MapNames) {
    // Two dots inside a longer name are accepted; an empty name, the names "." and "..", path
    // separators and a drive colon are not.
    const char* plain[] = {"a.tem", "bmp", "x..y.dem", "N"};
    for (const char* n : plain) EXPECT_TRUE(isPlainMapName(n)) << n;
    const char* notPlain[] = {"", "..", ".", "a\\b.tem", "../a.tem", "c:map.tem", "tem/x.tem"};
    for (const char* n : notPlain) EXPECT_FALSE(isPlainMapName(n)) << n;
    EXPECT_FALSE(isPlainMapName(nullptr));
    EXPECT_EQ(mapExtension("a.b.TEM"), "tem");
    EXPECT_EQ(mapExtension("bmp"), "");
    EXPECT_EQ(mapExtension("x."), "");
}

TEST(TerrainImport, ElevationFilesRoundTripThroughTheWriter) {
    // Heights from -100 to 9399 take in negatives, zero and values above the 9000 m clamp.
    const HeightFunction metres = [](int x, int z) { return (x * 7 + z * 13) % 9500 - 100; };
    const std::vector<uint8_t> hgt = writeHgt(metres);
    ASSERT_EQ(hgt.size(), size_t(kHgtSide) * kHgtSide * 2);
    ImportedGrid g;
    MemoryByteSource hgtIn(hgt);
    ASSERT_TRUE(importHgtFrom(hgtIn, g, kScale));
    EXPECT_EQ(g.width, kHgtSide);
    EXPECT_EQ(g.spacing, kHgtSpacing);
    // Voids (0 m and below) are filled from the row; check the rows' other samples.
    for (int r = 0; r < kHgtSide; r += 97) {
        for (int c = 0; c < kHgtSide; ++c) {
            if (metres(c, r) > 0) {
                ASSERT_EQ(g.samples[size_t(r) * kHgtSide + size_t(c)], hgtUnits(metres(c, r), kScale)) << c << "," << r;
            }
        }
    }

    const std::vector<uint8_t> dem = writeDem(metres);
    ASSERT_EQ(dem.size(), size_t(kDemFirstByte) + size_t(kDemSide) * kDemBlockBytes);
    MemoryByteSource demIn(dem);
    ASSERT_TRUE(importDemFrom(demIn, g, kScale));
    EXPECT_EQ(g.width, kDemSide);
    EXPECT_EQ(g.spacing, kDemSpacing);
    for (int r = 0; r < kDemSide; ++r) {
        for (int c = 0; c < kDemSide; ++c) {
            const int m = metres(c, r);
            // Negatives are written as they are and read by the token rule.
            const std::string token = std::to_string(m);
            // The expected value passes through the token rule as well, because a written -5 comes
            // back as 2535 and not as -5.
            const uint16_t want = demUnits(demTokenValue(token.c_str(), token.size()), kScale);
            ASSERT_EQ(g.samples[size_t(r) * kDemSide + size_t(c)], want) << c << "," << r;
        }
    }
}

TEST(TerrainImport, FilesThatEndEarlyEndTheImport) {
    // Heights from 100 to 149 are no voids, so a 0 in the grid means a sample that was not read.
    const HeightFunction metres = [](int x, int z) { return 100 + (x + z) % 50; };
    // hgt: two whole rows and three samples of the third.
    std::vector<uint8_t> hgt = writeHgt(metres);
    // Two rows at 2 bytes a sample are 4 x kHgtSide bytes, three more samples take 6, and the last
    // byte is half a sample.
    hgt.resize(size_t(kHgtSide) * 4 + 6 + 1);
    ImportedGrid g;
    MemoryByteSource hgtIn(hgt);
    ASSERT_TRUE(importHgtFrom(hgtIn, g, kScale));
    EXPECT_EQ(g.samples[size_t(kHgtSide) + 5], hgtUnits(metres(5, 1), kScale));
    EXPECT_EQ(g.samples[size_t(kHgtSide) * 2 + 2], hgtUnits(metres(2, 2), kScale));
    EXPECT_EQ(g.samples[size_t(kHgtSide) * 2 + 3], 0) << "not read, not filled";
    EXPECT_EQ(g.samples.back(), 0);

    // dem: cut in the middle of profile 2's tokens.
    std::vector<uint8_t> dem = writeDem(metres);
    // Two whole blocks leave profiles 0 and 1 complete. A profile fills one column from the last
    // row upwards, so the 40 bytes of profile 2 reach just the lowest rows of column 2.
    dem.resize(size_t(kDemFirstByte) + size_t(kDemBlockBytes) * 2 + 40);
    MemoryByteSource demIn(dem);
    ASSERT_TRUE(importDemFrom(demIn, g, kScale));
    EXPECT_EQ(g.samples[size_t(kDemSide - 1) * kDemSide + 1], demUnits(metres(1, kDemSide - 1), kScale));
    EXPECT_EQ(g.samples[size_t(kDemSide - 1) * kDemSide + 2], demUnits(metres(2, kDemSide - 1), kScale));
    EXPECT_EQ(g.samples[size_t(kDemSide - 20) * kDemSide + 2], 0) << "past the cut";
    EXPECT_EQ(g.samples[size_t(kDemSide - 1) * kDemSide + 3], 0);

    // Nothing at all after the head, and a file shorter than the head.
    for (const size_t size : {size_t(kDemFirstByte), size_t(10), size_t(0)}) {
        std::vector<uint8_t> shortDem(size, ' ');
        MemoryByteSource in(shortDem);
        ASSERT_TRUE(importDemFrom(in, g, kScale));
        // g still held heights from the import before, so the zeros also show that old samples do
        // not linger.
        EXPECT_EQ(g.samples, std::vector<uint16_t>(size_t(kDemSide) * kDemSide, 0));
    }
}

TEST(TerrainImport, RawGridIsBigEndianAndZeroPastTheFile) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0xff, 0x01, 0x00, 0x80, 0x07};
    MemoryByteSource in(bytes);
    ImportedGrid g;
    ASSERT_TRUE(importRawGridFrom(in, g));
    EXPECT_EQ(g.width, kRawGridWidth);
    EXPECT_EQ(g.height, kRawGridHeight);
    EXPECT_EQ(g.spacing, kRawGridSpacing);
    EXPECT_EQ(g.samples[0], 0x1234);
    EXPECT_EQ(g.samples[1], 0xff01);
    EXPECT_EQ(g.samples[2], 0x0080);
    EXPECT_EQ(g.samples[3], 0x0700) << "a lone last byte is a high byte";
    EXPECT_EQ(g.samples.back(), 0);
}

TEST(TerrainImport, ImagesBeyondAWholeGridAreRefused) {
    const uint8_t pixel[3] = {1, 2, 3};
    ImportedGrid g;
    g.width = 77;
    // The buffer holds a single pixel, so a size beyond the limit must be turned down before the
    // pixels are read.
    EXPECT_FALSE(gridFromImage(pixel, unsigned(kMaxWholeGridSide) + 1, 1, kScale, g));
    EXPECT_FALSE(gridFromImage(pixel, 0, 1, kScale, g));
    EXPECT_FALSE(gridFromImage(nullptr, 1, 1, kScale, g));
    EXPECT_EQ(g.width, 77) << "a failed import leaves the grid";
    ASSERT_TRUE(gridFromImage(pixel, 1, 1, kScale, g));
    EXPECT_EQ(g.spacing, kImageMapSpacing);
}

class MapChoice : public ScratchDir {};

TEST_F(MapChoice, TheNameChoosesTheSource) {
    const HeightFunction ramp = rampHeights(500, 1, 1);
    TiledStoreOptions tiled;
    writeFile("tem/tiled.tem", writeTiledStore(ramp, tiled));
    writeFile("tem/grid.tem", writeWholeGridStore(ramp, 10, 10, 30, kScale));
    // Nine bytes cannot be read as a store, yet the file exists, so the result is an empty store
    // and not the flat grid of a missing file.
    writeFile("tem/short.tem", bytesOf("too short"));
    writeFile("here.tem", writeTiledStore(ramp, tiled));
    writeFile("tem/m.hgt", std::vector<uint8_t>{0x00, 0x64});
    writeFile("tem/M.DEM", bytesOf(std::string(1174, ' ') + "12 13"));
    writeFile("tem/other.dat", std::vector<uint8_t>{0x01, 0x02});
    writeFile("tem/plain", std::vector<uint8_t>{0x01, 0x02});
    writeFile("pack/img.jpg", writeImageMap(constantHeights(128), 8, 4));
    // The bare name "bmp" selects this file: image maps lie in pack, and a name without .jpg finds
    // its picture there with .jpg added.
    writeFile("pack/bmp.jpg", writeImageMap(constantHeights(200), 6, 5));
    // These two exist but are folders, so their names must end in flat ground like those of
    // missing files.
    std::filesystem::create_directories("tem/folder.tem");
    std::filesystem::create_directories("tem/dir");
    struct Case {
        const char* name;
        int result;
        int width;  // of the whole grid, 0 for the tiled kinds
        float spacing;
    };
    // Flat ground is itself a whole grid, 100 wide with spacing 100, so hasWholeGrid holds for it.
    // An unknown or absent extension reads as a raw grid, and a name with a backslash ends flat
    // although tem/tiled.tem is there.
    const Case cases[] = {
        {"tiled.tem", kMapTiledStore, 0, kDefaultStoreSpacing},
        {"grid.tem", kMapWholeGridStore, 10, 30},
        {"short.tem", kMapEmptyStore, 0, kDefaultStoreSpacing},
        {"here.tem", kMapTiledStore, 0, kDefaultStoreSpacing},  // the name itself in the data folder
        {"missing.tem", kMapFlat, 100, 100},
        {"folder.tem", kMapFlat, 100, 100},
        {"m.hgt", kMapElevation, kHgtSide, kHgtSpacing},
        {"M.DEM", kMapElevation, kDemSide, kDemSpacing},
        {"other.dat", kMapRawGrid, kRawGridWidth, kRawGridSpacing},
        {"plain", kMapRawGrid, kRawGridWidth, kRawGridSpacing},
        {"missing.hgt", kMapFlat, 100, 100},
        {"img.jpg", kMapImage, 8, kImageMapSpacing},
        {"bmp", kMapImage, 6, kImageMapSpacing},
        {"none.bmp", kMapFlat, 100, 100},
        {"dir", kMapFlat, 100, 100},
        {"..", kMapFlat, 100, 100},
        {"", kMapFlat, 100, 100},
        {"tem\\tiled.tem", kMapFlat, 100, 100},
        {"..\\tem\\tiled.tem", kMapFlat, 100, 100},
    };
    for (const Case& c : cases) {
        TerrainMapFile store;
        EXPECT_EQ(store.load(c.name), c.result) << c.name;
        EXPECT_EQ(store.gridWidth(), c.width) << c.name;
        EXPECT_EQ(store.spacing(), c.spacing) << c.name;
        EXPECT_EQ(store.hasWholeGrid(), c.width > 0) << c.name;
    }
    TerrainMapFile store;
    ASSERT_EQ(store.load("m.hgt"), kMapElevation);
    EXPECT_EQ(store.wholeGrid()[0], hgtUnits(100, kScale));
    EXPECT_EQ(store.wholeGrid()[1], 0) << "past the file";
    // The same store loads a second map, which replaces the first. The first token lands in the
    // last row and the second in the row above it.
    ASSERT_EQ(store.load("M.DEM"), kMapElevation);
    EXPECT_EQ(store.wholeGrid()[size_t(kDemSide - 1) * kDemSide], demUnits(12, kScale));
    EXPECT_EQ(store.wholeGrid()[size_t(kDemSide - 2) * kDemSide], demUnits(13, kScale));
}

TEST_F(MapChoice, ImageMapHeightsFollowTheDecodedPixels) {
    const HeightFunction grey = [](int x, int z) { return (x * 9 + z * 23) % 256; };
    const std::vector<uint8_t> jpeg = writeImageMap(grey, 40, 24);
    writeFile("pack/bmp.jpg", jpeg);
    MemoryFileRecord record{jpeg.data(), 0, unsigned(jpeg.size()), kMemoryFileTag};
    LoadedImage image;
    // JPEG is lossy, so the expected heights are worked out from the decoded pixels and not from
    // grey.
    ASSERT_EQ(decodeJpeg(&record, image), 0);
    const unsigned w = image.width, h = image.height;
    const unsigned char* pixels = image.pixels.get();
    TerrainMapFile store;
    ASSERT_EQ(store.load("bmp"), kMapImage);
    ASSERT_EQ(store.gridWidth(), 40);
    ASSERT_EQ(store.gridHeight(), 24);
    // Grid and image share their row order, and a pixel takes three bytes, so sample r * w + c
    // belongs to the bytes from 3 * (r * w + c).
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c)
            ASSERT_EQ(store.wholeGrid()[r * w + c], imagePixelUnits(int(r), int(c), pixels + 3 * (r * w + c), kScale));
}

}  // namespace
