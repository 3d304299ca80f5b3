// The levels of detail of the terrain mesh: nested square windows of cells
// centred on the viewer, each level's cells half the size of the next
// coarser one's. Every frame a restricted-quadtree selection runs from the
// coarsest level down, refining where the ground's error is larger than the
// viewer's distance tolerates and splitting edges so that neighbours agree;
// the emission then turns the marked cells, far to near, into indexed
// triangle lists: fans of up to eight triangles near the viewer, batches of
// shared vertices elsewhere. Positions are level-0 samples of the height
// pyramid.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/renderdevice.h"
#include "landscape/heightpyramid.h"
#include "landscape/streamrings.h"

class ViewFrustum;
class LandTexturePyramid;

// Cell flags.
constexpr uint16_t kCellRefine0 = 0x1;  // quadrant (x-, z-) is drawn by the finer level
constexpr uint16_t kCellRefine1 = 0x2;  // (x+, z-)
constexpr uint16_t kCellRefine2 = 0x4;  // (x-, z+)
constexpr uint16_t kCellRefine3 = 0x8;  // (x+, z+)
constexpr uint16_t kCellRefineAll = 0xf;
constexpr uint16_t kCellSplitZMinus = 0x10;
constexpr uint16_t kCellSplitXMinus = 0x20;
constexpr uint16_t kCellSplitZPlus = 0x40;
constexpr uint16_t kCellSplitXPlus = 0x80;
constexpr uint16_t kCellSplitAll = 0xf0;
constexpr uint16_t kCellVisited = 0x100;
constexpr uint16_t kCellCulled = 0x200;
// A refined quadrant with its two edges.
constexpr uint16_t kQuadrantBits[4] = {0x31, 0x92, 0x64, 0xc8};

constexpr int kCoarsestCells = 7;
constexpr int kMaxLevelCells = 127;
constexpr int kMaxLevelCellsWide = 89;  // when the sample spacing exceeds 200 m
// Cells whose shift exceeds this are drawn as fans where the height ring
// eight levels finer covers them.
constexpr int kBatchShift = 7;

struct TerrainCell {
    uint16_t childError[4] = {};  // own errors of the four children; 0 outside the finer level
    uint16_t edgeErrorZMinus = 0;
    uint16_t edgeErrorXPlus = 0;
    uint16_t ownError = 0;   // the largest of baseError and the childErrors
    uint16_t baseError = 0;  // the cell's own errors and the floor
    uint16_t midHeight = 0;  // height units
    uint16_t radius8 = 0;    // bounding-sphere radius in units of 8 m, plus one
    uint16_t flags = 0;
};

// The terrain vertex: 36 bytes.
struct TerrainVertex {
    float x = 0, y = 0, z = 0;
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float landU = 0, landV = 0;
    float detailU = 0, detailV = 0;
};
static_assert(sizeof(TerrainVertex) == 36);

constexpr uint32_t kTerrainVertexFormat = kFormatPosition | kFormatDiffuse | kFormatSpecular | kFormatTwoTextures;

// The shared emission buffers: one batch covers a top cell of 128 samples of
// its grid level, so at most 129 x 129 vertices and 32768 triangles.
constexpr int kBatchGridSide = 129;
constexpr int kBatchMaxVertices = kBatchGridSide * kBatchGridSide;  // 16641
constexpr int kBatchMaxIndices = 98304;
constexpr int kBatchGridAllocated = 16896;
// Below this depth under a batch's top cell the vertices leave its grid.
constexpr int kBatchMaxDepth = 6;

constexpr int kHazeRampEntries = 2248;
constexpr float kHazeRampMetres = 4.0f;
constexpr float kHazeTop = 9021.0f;

// A plain colour per sample class (0 water, 1 to 7 the land materials),
// used while the land is drawn without its textures.
constexpr uint32_t kMaterialColours[8] = {0xff2a5a96, 0xffd8c890, 0xffb8a878, 0xff7a7068,
                                          0xff3f6a2a, 0xff6f9a3c, 0xff8c8464, 0xfff4f4f8};

// Per-frame counts of the emission.
struct TerrainFrameStats {
    int batches = 0;
    int fans = 0;
    int draws = 0;
    long long triangles = 0;
    long long vertices = 0;
    // Draws whose height tile came from a coarser level than their own:
    // pending where their own ring holds the tile but has not built it yet,
    // borrowed where their own ring does not reach. Skipped: fans or batches
    // left out for the frame because no level had a ready tile.
    int pendingDraws = 0;
    int borrowedDraws = 0;
    int skippedDraws = 0;
    int nestedBatches = 0;  // cells drawn apart from their batch, seven levels under its top
    // Where the frame's time went (seconds): the last update, the sky with
    // the selection, the emission.
    double updateSeconds = 0;
    double selectSeconds = 0;
    double emitSeconds = 0;
};

// The batch being filled: its top cell, grid and tiles.
struct TerrainBatch {
    int topShift = 0;
    int gridShift = 0;
    const uint32_t* words = nullptr;  // the height tile's samples; null: none ready
    int tileLevel = 0;
    int tileX = 0;
    int tileZ = 0;
    RenderTexture* land = nullptr;
    int landSpan = 128;  // samples covered by the land tile
};

// What the manager sets and every level reads and writes.
struct TerrainContext {
    HeightPyramid* pyramid = nullptr;
    LandTexturePyramid* land = nullptr;    // null: no land tiles
    const ViewFrustum* frustum = nullptr;  // the frame's view, for culling and the eye
    float heightScale = 0.3f;
    float sampleSpacing = 10.0f;
    float errorPerMetre = 0;
    uint16_t minCellError = 1;
    int cameraX = 0;  // camera sample position
    int cameraZ = 0;

    // Haze and detail.
    const uint32_t* hazeRamp = nullptr;  // kHazeRampEntries
    float hazeDensity = 0;
    float hazeDistanceOffset = 0;
    int detailPeriod = 1;
    RenderTexture* detailTexture = nullptr;
    // Until the land textures exist, vertices carry their class's colour.
    bool plainColours = true;

    // The emission's buffers and the frame's batch number.
    std::vector<TerrainVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> grid;
    int vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t batchNumber = 0;
    RenderDevice* device = nullptr;  // during the emission
    TerrainBatch batch;
    TerrainFrameStats stats;

    TerrainContext();
};

class TerrainLevel : public CellRing {
public:
    // cells per side N; centre in samples.
    TerrainLevel(int shift, int cells, float sampleSpacing, int centreX, int centreZ, TerrainContext& context);
    virtual ~TerrainLevel();
    TerrainLevel(const TerrainLevel&) = delete;
    TerrainLevel& operator=(const TerrainLevel&) = delete;

    // Recomputes window columns [c0, c1) and rows [r0, r1), then carries the
    // errors to the coarser levels.
    virtual void computeCells(int c0, int c1, int r0, int r1);
    // Adds the cell at (x, z) and its refined descendants to the current
    // batch, whose top cell's corner is (x0, z0); 1 when there is no cell.
    virtual int emitCellMesh(int x0, int z0, int x, int z, int hidden);

    void link(TerrainLevel* finer, TerrainLevel* coarser);

    // On this level and every coarser one: the cells over the sample bounds
    // (both ends included) take their children's errors.
    void propagateErrors(int x0, int x1, int z0, int z1);
    // The own errors of this level's four cells at (x, z) and one cell
    // beyond on each axis; 0 outside the window.
    void childErrors(int x, int z, TerrainCell& cell) const;

    // Fills the cells a jump left for later, window row by row, while the
    // pyramid's fill budget lasts; the manager calls it from the coarsest
    // level down.
    void fillPending();
    int pendingCells() const { return pendingCount_; }

    void selectAll();
    void select(int x, int z, uint16_t code);
    void forceSplit(int x, int z);
    void recentre(int x, int z) override;

    void emitAll(RenderDevice& device);
    int emitCell(RenderDevice& device, int x, int z, int hidden);
    void drawCellBatch(RenderDevice& device, int x, int z, int hidden);

    // The cell holding a point, null outside the window.
    TerrainCell* cellAt(int x, int z);
    TerrainCell& cellAtWindow(int column, int row) { return cells_[size_t(cellIndex(column, row))]; }
    const TerrainCell& cellAtWindow(int column, int row) const { return cells_[size_t(cellIndex(column, row))]; }

    int cellsPerSide() const { return width(); }
    int cellSize() const { return cellWidth(); }
    TerrainLevel* finer() const { return finer_; }
    TerrainLevel* coarser() const { return coarser_; }

private:
    // Recomputes the range now, or leaves it cleared for fillPending when it
    // is a jump's thick strip or a deferred fill is still under way here or
    // above (so that coarser cells always fill first).
    void fillCells(int c0, int c1, int r0, int r1);
    bool defers(int columns, int rows) const;
    void computeCell(int column, int row);
    void takeChildErrors(int column, int row);
    // The origin in metres, after every move.
    void setOriginMetres();
    // Neighbour agreement for one edge bit held by the cell at (column, row);
    // (x, z) lies in the cell. Answers whether the bit stays.
    bool agreeEdge(int column, int row, int x, int z, uint16_t edge);
    // The far-to-near order of a cell's quadrants.
    const int* quadrantOrder(int x, int z) const;
    void emitQuadrants(int x0, int z0, int x, int z, int hidden, TerrainCell& cell, uint16_t& f);
    int emitNested(int x, int z, int hidden);
    void appendCellTriangles(int x0, int z0, int x, int z, uint16_t f);
    void drawFan(int x, int z, uint16_t f);
    void flushBatch();

    TerrainLevel* finer_ = nullptr;
    TerrainLevel* coarser_ = nullptr;
    std::vector<TerrainCell> cells_;
    // Per cell: left for fillPending. Such a cell stays cleared, so the
    // coarser level draws its ground meanwhile.
    std::vector<uint8_t> pending_;
    int pendingCount_ = 0;
    int halfCell_;
    float cellSizeMetres_;
    float halfCellMetres_;
    float originXMetres_ = 0;
    float originZMetres_ = 0;
    TerrainContext& context_;
};

// The finest level (shift 1); it behaves as the base.
class TerrainFineLevel final : public TerrainLevel {
public:
    using TerrainLevel::TerrainLevel;
};

// Float to integer only within range: NaN and values below lo give lo,
// values above hi give hi; others are rounded to the nearest.
inline int64_t roundedWithin(double v, int64_t lo, int64_t hi) {
    if (!(v >= double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int64_t(v >= 0 ? v + 0.5 : v - 0.5);
}

// Likewise, truncated towards zero.
inline int64_t truncatedWithin(double v, int64_t lo, int64_t hi) {
    if (!(v >= double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return int64_t(v);
}

// Camera sample positions stay within this, far from where the sample
// arithmetic of the rings would overflow.
constexpr int64_t kMaxCameraSample = 1000000000;

struct HazeSample {
    int amount = 0;       // H, 0 to 255
    uint32_t colour = 0;  // the ramp's entry for the height
};

// The haze of a vertex at height h metres, (dx, dy, dz) from the eye: the
// emission's per-vertex haze, on its own for the tests.
HazeSample hazeAt(float height, float dx, float dy, float dz, const TerrainContext& context);
