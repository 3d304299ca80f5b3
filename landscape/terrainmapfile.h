// The terrain map store: the one source of ground heights. It serves
// 129 x 129 tiles at nine levels and level-0 rectangles, either from a tiled
// "tem" file (group tables cached per level in a window that follows the
// requests) or from one whole grid held in memory and repeated mirrored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "landscape/mapbytesource.h"
#include "landscape/tilegeometry.h"

// Tile read answers, shared with the height tiles.
constexpr int kTileAbsent = 1000;
constexpr int kTileOk = 1001;
constexpr int kTileError = 1002;

constexpr int kStoreLevels = 9;
// The coarsest level readTile serves: its tiles already dwarf the extent.
constexpr int kMaxCoarseLevel = 24;
constexpr int kStoreHeaderSize = 56;
constexpr int kStoreDirectoryEntries = 21846;
constexpr int kStoreDirectoryEnd = kStoreHeaderSize + kStoreDirectoryEntries * 4;  // 87440
constexpr int kStoreGroupsAcross = 128;
constexpr int kStoreGroupTiles = 8;
constexpr int kStoreGroupTableBytes = kStoreGroupTiles * kStoreGroupTiles * 8;  // 512
constexpr int kStoreHalfExtent = 65536;
// The scratch buffer that receives a compressed tile.
constexpr int kStoreScratchBytes = 34830;
constexpr int kMaxWholeGridSide = 16384;
// readRect serves the height tiles' 67 x 67 blocks; larger requests are refused.
constexpr int kMaxRectSide = 1024;

constexpr float kDefaultStoreSpacing = 10.0f;
constexpr float kDefaultHeightScale = 0.166666f;    // bits 0x3e2aaa7e
constexpr float kConvertedHeightScale = 0.166667f;  // bits 0x3e2aaac1
constexpr float kGridConversionFactor = 5.999988f;
// Header values outside these bounds (or not finite) are damage.
constexpr float kMaxStoreSpacing = 100000.0f;
constexpr float kMaxStoreHeightScale = 1000.0f;

// What TerrainMapFile::load made of the map.
enum MapLoadResult : int {
    kMapFlat = 0,
    kMapWholeGridStore = 1,
    kMapImage = 2,
    kMapElevation = 3,
    kMapRawGrid = 4,
    kMapTiledStore = 9,
    kMapEmptyStore = 10,
};

// Decodes a run-length stream of the two byte planes (low bytes of all
// samples, then high bytes) into 16641 samples. Packets never read past the
// stream's length nor write past the tile; what the stream leaves out is 0.
void decodeTileRle(const uint8_t* stream, uint16_t* destination, size_t length);

// The index that the mirrored repeat of a grid of size n reads for index v.
int mirrorIndex(int v, int n);

// One store level of the tiled kind: its slice of the directory and the
// cache of group tables around the latest requests.
class TerrainMapLevel {
public:
    TerrainMapLevel(int level, const int32_t* directory, uint8_t* scratch);

    void setSource(MapByteSource* source) { source_ = source; }
    // x, z: tile origin in level-0 samples. kTileOk, kTileAbsent or kTileError.
    int readTile(int x, int z, uint16_t* destination);
    // Scrolls the cache window so that the group lies inside it.
    void recentre(int column, int row);
    // Window columns c0 <= c < c1 and rows r0 <= r < r1 must be reloaded.
    void markForLoad(int c0, int c1, int r0, int r1);

    int level() const { return level_; }
    int cacheWidth() const { return cacheWidth_; }
    int cacheHeight() const { return cacheHeight_; }
    int ringColumn() const { return ringColumn_; }
    int ringRow() const { return ringRow_; }

private:
    enum SlotState : int {
        kSlotAbsent = 0,
        kSlotLoaded = 1,
        kSlotStale = 2,
    };
    struct CacheSlot {
        int state = kSlotStale;
        int32_t offset[kStoreGroupTiles * kStoreGroupTiles] = {};
        int32_t length[kStoreGroupTiles * kStoreGroupTiles] = {};
    };

    CacheSlot& slotFor(int column, int row);
    bool loadTable(CacheSlot& slot, int column, int row);

    int level_;
    int directoryWidth_;
    int directoryHeight_;
    int cacheWidth_;
    int cacheHeight_;
    int originColumn_ = 0;
    int originRow_ = 0;
    int ringColumn_ = 0;
    int ringRow_ = 0;
    std::vector<CacheSlot> slots_;
    const int32_t* directory_;
    MapByteSource* source_ = nullptr;
    uint8_t* scratch_;
};

class TerrainMapFile {
public:
    TerrainMapFile();
    ~TerrainMapFile();
    TerrainMapFile(const TerrainMapFile&) = delete;
    TerrainMapFile& operator=(const TerrainMapFile&) = delete;

    // Chooses the map's source by its name (a plain base name under "tem\");
    // returns a MapLoadResult. Never writes to any file.
    int load(const char* name);
    // The store-file steps on an opened store; returns kMapTiledStore,
    // kMapWholeGridStore, kMapEmptyStore, or kMapFlat for a damaged whole grid.
    int loadStore(std::unique_ptr<MapByteSource> source);
    // Takes a whole grid of width x height samples (an importer's result).
    void setWholeGrid(std::vector<uint16_t> grid, int width, int height, float spacing);
    void makeFlat();

    // Height scale, spacing, spacing again, group or grid width and height;
    // null pointers are skipped.
    void params(float* heightScale, float* spacing, float* spacingAgain, int* width, int* height) const;

    // x, z: tile origin in level-0 samples. A level above the store's
    // coarsest (up to kMaxCoarseLevel) takes every 2^k-th sample of that
    // level. With allowCoarser an answer other than kTileOk becomes kTileError.
    int readTile(int x, int z, int level, uint16_t* destination, bool allowCoarser);
    // Level-0 samples x0 <= x < x1, z0 <= z < z1, row-major along z. Samples of
    // absent tiles are 0. kTileOk, or kTileError (nothing written) for an empty
    // rectangle or one wider than kMaxRectSide.
    int readRect(int x0, int z0, int x1, int z1, uint16_t* destination);

    bool hasWholeGrid() const { return !grid_.empty(); }
    int gridWidth() const { return gridWidth_; }
    int gridHeight() const { return gridHeight_; }
    const std::vector<uint16_t>& wholeGrid() const { return grid_; }
    float heightScale() const { return heightScale_; }
    float spacing() const { return spacing_; }

private:
    void resetToDefaults();
    void convertGridScale();
    int readAboveCoarsest(int x, int z, int level, uint16_t* destination);

    // In the order of the header.
    float spacing_ = kDefaultStoreSpacing;
    float heightScale_ = kDefaultHeightScale;
    int32_t reserved256_ = 256;
    int32_t groupsAcross_ = kStoreGroupsAcross;
    int32_t groupsDown_ = kStoreGroupsAcross;
    int32_t groupWidth_ = kStoreGroupTiles;  // grid width for the whole-grid kind
    int32_t groupHeight_ = kStoreGroupTiles;
    std::vector<int32_t> directory_;
    std::vector<uint8_t> scratch_;
    std::vector<TerrainMapLevel> levels_;
    std::vector<uint16_t> grid_;
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    std::vector<uint16_t> rectTile_;
    std::unique_ptr<MapByteSource> source_;
};
