// The houses: simple boxes with textured walls and flat roofs on flat town
// ground around the camera, in six nested rings of cells (each cell up to
// four houses, a bounding sphere and flags for the quarters with content one
// level finer), coarser levels placing fewer but taller buildings. Beside
// them a site map one level finer than the finest houses marks the finest
// houses' sites and stamps their pads into the finer height tiles while
// those are built, so that the ground under each of them is level.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "coms/renderdevice.h"
#include "landscape/streamrings.h"

class HeightPyramid;
struct IDirect3DDevice9;
class ViewFrustum;

constexpr int kHouseLevelCount = 6;
constexpr int kHouseMinAmount = 40;
constexpr int kHouseMaxAmount = 90;
constexpr int kHouseMaxWidth = 90;
constexpr int kHouseSiteMapSide = 512;
constexpr int kHouseBatchSide = 128;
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

struct HouseVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(HouseVertex) == 28);
constexpr uint32_t kHouseVertexFormat = kFormatPosition | kFormatDiffuse | kFormatSpecular | kFormatOneTexture;

// Faces in table order.
enum HouseFace {
    kFaceMinusX = 0,
    kFacePlusZ = 1,
    kFacePlusX = 2,
    kFaceMinusZ = 3,
    kFaceRoof = 4
};
// The lit colour of each face of the four base colours.
extern std::array<std::array<uint32_t, 5>, 4> houseFaceColours;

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

struct HouseGeometry {
    std::vector<HouseVertex> vertices;
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    int indexCount = 0;
};
extern HouseGeometry houseGeometry;
// Also builds the face colours.
void buildHouseGeometry(int quadsSide);

struct HouseFrameStats {
    long long quads = 0;
    int drawCalls = 0;
    int sphereTests = 0;
};

class HouseManager;

class HouseLevel : public CellRing {
public:
    HouseLevel(HouseManager& houses, int shift, int width, int centreX, int centreZ);

    void link(HouseLevel* finer, HouseLevel* coarser) {
        finer_ = finer;
        coarser_ = coarser;
    }
    void fillRect(int c0, int c1, int r0, int r1) override;
    void markRect(int x0, int x1, int z0, int z1);
    uint16_t childFlags(int x, int z) const;
    void drawAll(RenderDevice& device);
    void drawCell(RenderDevice& device, int x, int z, int code);
    void emitCellQuads(RenderDevice& device, int x, int z, int code);

    const HouseCell* cellAt(int x, int z) const;
    const HouseCell& cellAtWindow(int column, int row) const { return cells_[size_t(cellIndex(column, row))]; }

private:
    void fillCell(int c, int r);
    void emitHouses(RenderDevice& device, const HouseCell& cell, int x0, int z0);

    HouseManager& houses_;
    std::vector<HouseCell> cells_;
    HouseLevel* finer_ = nullptr;
    HouseLevel* coarser_ = nullptr;
};

class HouseAreaMap : public CellRing {
public:
    HouseAreaMap(HeightPyramid& pyramid, int shift, int centreX, int centreZ);

    void fillRect(int c0, int c1, int r0, int r1) override;
    // Flattens the pads of the sites over a tile of that level (finer than
    // the map only) and origin, whose 129 x 129 words are data.
    void stampIntoTile(int level, int tileX, int tileZ, uint32_t* data) const;

    const HouseSite& siteAtWindow(int column, int row) const { return sites_[size_t(cellIndex(column, row))]; }

private:
    HeightPyramid& pyramid_;
    std::vector<HouseSite> sites_;
};

class HouseManager {
public:
    // baseShift: the finest level's shift; amount: the "Building" setting
    // (40 or more; only whether houses exist depends on it). The pyramid
    // must outlive the houses. Publishes the manager and the site map.
    HouseManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ);
    virtual ~HouseManager();
    HouseManager(const HouseManager&) = delete;
    HouseManager& operator=(const HouseManager&) = delete;

    // Every level from the coarsest down, then the site map.
    virtual void recentre(int x, int z);
    virtual void render(RenderDevice& device, const ViewFrustum* frustum);

    // Windows build: loads or releases the texture.
    void restoreDevice(IDirect3DDevice9* device);
    void invalidateDevice();
    void setTexture(RenderTexture* texture) { texture_ = texture; }
    RenderTexture* texture() const { return texture_; }

    int baseShift() const { return baseShift_; }
    HouseLevel& level(int position) { return *levels_[size_t(position - 1)]; }
    HouseAreaMap& siteMap() { return *siteMap_; }
    HeightPyramid& pyramid() { return pyramid_; }
    const HouseFrameStats& frameStats() const { return stats_; }

private:
    friend class HouseLevel;
    void flush(RenderDevice& device);
    int cullCode(const HouseCell& cell, int x0, int z0, int shift, int code);

    int baseShift_;
    HeightPyramid& pyramid_;
    std::vector<std::unique_ptr<HouseLevel>> levels_;
    std::unique_ptr<HouseAreaMap> siteMap_;
    RenderTexture* texture_ = nullptr;
    const ViewFrustum* frustum_ = nullptr;
    Vector3 eye_{};
    HouseFrameStats stats_;
};

extern HouseManager* activeHouses;
// Set while a site map exists: every height tile built then gets its pads.
extern HouseAreaMap* activeHouseSiteMap;

// The houses' base shift for a sample spacing.
int houseBaseShift(float sampleSpacing);
