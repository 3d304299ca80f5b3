// The houses: simple boxes with textured walls and flat roofs on flat town
// ground around the camera, in six nested object rings
// (landscape/objectrings.h) of up to four houses a cell, coarser levels
// placing fewer but taller buildings. Beside them a site map one level
// finer than the finest houses marks the finest houses' sites and stamps
// their pads into the finer height tiles while those are built, so that the
// ground under each of them is level.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "landscape/objectrings.h"

constexpr int kHouseLevelCount = 6;
constexpr int kHouseMinAmount = 40;
constexpr int kHouseMaxAmount = 90;
constexpr int kHouseMaxWidth = 90;
constexpr int kHouseSiteMapSide = 512;
constexpr int kHouseBatchSide = 128;
static_assert(kHouseBatchSide <= kObjectBatchMaxSide);
constexpr int kHouseBatchQuads = kHouseBatchSide * kHouseBatchSide;
constexpr float kHouseSize = 20.0f;
constexpr const char* kHouseTextureName = "pack\\building.jpg";
// Pads are stamped into tiles of at most this level.
constexpr int kHouseStampLevelLimit = 8;
constexpr uint32_t kHousePadMaterial = 1u << 28;
constexpr uint16_t kHouseSiteKind = 2;

struct HouseCell {
    uint16_t heights[4] = {};
    uint8_t offsetX[4] = {};
    uint8_t offsetZ[4] = {};
    uint8_t sizes[4] = {};
    uint8_t colours[4] = {};
    uint16_t midHeight = 0;
    uint16_t radius = 0;
    uint16_t flags = 0;  // bits 0-3 houses, 4-7 finer quarters with content
};

struct HouseSite {
    uint16_t kind = 0;  // 0 none, kHouseSiteKind a house site
    uint16_t height = 0;
    uint8_t offsetX = 0;
    uint8_t offsetZ = 0;
    uint8_t size = 0;
};

// Faces in table order.
enum HouseFace {
    kFaceMinusX = 0,
    kFacePlusZ = 1,
    kFacePlusX = 2,
    kFaceMinusZ = 3,
    kFaceRoof = 4
};
// The lit colour of each face of the four base colours.
const std::array<std::array<uint32_t, 5>, 4>& houseFaceColours();

// The sizes of one house, metres: half width along x, half depth along z,
// wall height, and the texture repeats.
struct HouseShape {
    float halfX, halfZ, wallHeight;
    float uZ, uX, vT;
};
HouseShape houseShape(int size, int levelOffset);
// The pad a site stamps, in finest samples.
struct HousePad {
    int width, depth;
};
HousePad housePad(int size, float sampleSpacing);

// Each house quad's indices, of quad 0.
constexpr uint16_t kHouseQuadPattern[6] = {0, 1, 2, 0, 2, 3};

using HouseLevel = ObjectLevel<HouseCell>;
using HouseFrameStats = ObjectFrameStats;

class HouseAreaMap : public CellRing, public HeightTileStamp {
public:
    HouseAreaMap(HeightPyramid& pyramid, int shift, int centreX, int centreZ);

    void fillRect(int c0, int c1, int r0, int r1) override;
    // Flattens the pads of the sites over a tile of that level (finer than
    // the map only) and origin, whose 129 x 129 words are data.
    void stampIntoTile(int level, int tileX, int tileZ, uint32_t* data) const;
    // As the pyramid builds a tile: its level counts as at most kHouseStampLevelLimit.
    void stampTile(int level, int tileX, int tileZ, uint32_t* words) const override {
        stampIntoTile(std::min(level, kHouseStampLevelLimit), tileX, tileZ, words);
    }

    const HouseSite& siteAtWindow(int column, int row) const { return sites_[size_t(cellIndex(column, row))]; }

private:
    HeightPyramid& pyramid_;
    std::vector<HouseSite> sites_;
};

class HouseManager : public ObjectRings<HouseCell> {
public:
    // baseShift: the finest level's shift; amount: the "Building" setting
    // (40 or more; only whether houses exist depends on it). The pyramid
    // must outlive the houses. Publishes the manager and registers the site
    // map as the pyramid's tile stamp.
    HouseManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ);
    ~HouseManager() override;

    // Every level from the coarsest down, then the site map.
    void recentre(int x, int z) override;
    // Unlit, blended, with depth writes, in the terrain's fog.
    void render(RenderDevice& device, const ViewFrustum* frustum) override;

    HouseAreaMap& siteMap() { return *siteMap_; }

private:
    void fillCell(const HouseLevel& level, int column, int row, HouseCell& cell) override;
    void emitObjects(RenderDevice& device, const HouseLevel& level, const HouseCell& cell, int x0, int z0, int column,
                     int row) override;

    std::unique_ptr<HouseAreaMap> siteMap_;
};

// Published globals: the one house manager, set by its constructor and cleared
// by its destructor; read by nothing but tests: the Scene draws the houses
// through its terrain manager.
extern HouseManager* activeHouses;

// The houses' base shift for a sample spacing.
int houseBaseShift(float sampleSpacing);
