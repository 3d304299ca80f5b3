// The forest: single trees on the forest and town ground around the camera,
// drawn as camera-facing quads cut from the tree sheet. Nine nested rings of
// cells (each cell up to four trees, a bounding sphere and flags for the
// quarters with content one level finer) are culled against the view
// frustum from the coarsest down, drawn far to near, and batched a subtree
// per draw call.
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

constexpr int kForestLevelCount = 9;
constexpr int kForestMinAmount = 7;
constexpr int kForestMaxAmount = 200;
constexpr int kForestBatchSide = 128;
constexpr int kForestBatchQuads = kForestBatchSide * kForestBatchSide;
constexpr const char* kForestSheetName = "pack\\tree2x2.tga";
// A facing-table entry within this many units of the centre faces the camera.
constexpr float kFacingExact = 20.0f;

struct ForestCell {
    uint16_t treeHeights[4] = {};
    uint8_t kinds[4] = {};
    uint8_t jitterX[4] = {};
    uint8_t jitterZ[4] = {};
    uint8_t sizes[4] = {};
    uint8_t tints[4] = {};
    uint16_t midHeight = 0;
    uint16_t radius = 0;
    uint16_t flags = 0;  // bits 0-3 trees, 4-7 finer quarters with content
};

struct TreeSprite {
    float width, height, leftU, rightU, baseV, topV;
};
extern const TreeSprite kTreeSprites[5];  // by kind, 0 unused
// Tree kind by level offset (0 to 3) and material (0 to 7).
int treeKindOf(int levelOffset, int material);

struct TreeVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(TreeVertex) == 28);
constexpr uint32_t kTreeVertexFormat = kFormatPosition | kFormatDiffuse | kFormatSpecular | kFormatOneTexture;

struct FacingEntry {
    float x = 0, z = 0;
    uint32_t alpha = 0;  // in bits 24-31
};

// The shared geometry of every forest: the facing table of side x side
// entries and the batch arrays of quads x quads quads.
struct TreeGeometry {
    int side = 0;
    std::vector<FacingEntry> facing;
    std::vector<TreeVertex> vertices;
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    int indexCount = 0;
    const FacingEntry& at(int row, int column) const { return facing[size_t(row) * size_t(side) + size_t(column)]; }
};
extern TreeGeometry treeGeometry;
// Also rebuilds the tint ramps.
void buildTreeGeometry(int side, int quadsSide);

// What one forest frame drew.
struct ForestFrameStats {
    long long quads = 0;
    int drawCalls = 0;
    int sphereTests = 0;
};

class ForestManager;

class ForestLevel : public CellRing {
public:
    ForestLevel(ForestManager& forest, int shift, int width, int centreX, int centreZ);

    void link(ForestLevel* finer, ForestLevel* coarser) {
        finer_ = finer;
        coarser_ = coarser;
    }
    void fillRect(int c0, int c1, int r0, int r1) override;
    void markRect(int x0, int x1, int z0, int z1);
    uint16_t childFlags(int x, int z) const;
    bool contains(int x0, int x1, int z0, int z1) const;
    void drawAll(RenderDevice& device);
    void drawCell(RenderDevice& device, int x, int z, int code);
    void drawChildren(RenderDevice& device, int x, int z, int code);
    void emitCellQuads(RenderDevice& device, int x, int z, int code);

    // The cell holding a point in finest samples, null outside the window.
    const ForestCell* cellAt(int x, int z) const;
    const ForestCell& cellAtWindow(int column, int row) const { return cells_[size_t(cellIndex(column, row))]; }

private:
    ForestCell* cellAt(int x, int z, int* column, int* row);
    int fillCell(int c, int r);
    // The sphere's frustum code, or code itself when it is not "intersecting".
    int cullCode(const ForestCell& cell, int x0, int z0, int code);
    int quarterOrigin(int x0, int z0) const;
    void emitTrees(RenderDevice& device, const ForestCell& cell, int x0, int z0, int column, int row);

    ForestManager& forest_;
    std::vector<ForestCell> cells_;
    ForestLevel* finer_ = nullptr;
    ForestLevel* coarser_ = nullptr;
};

class ForestManager {
public:
    // baseShift: the finest level's shift; amount: the "Tree" setting
    // (clamped to 7 .. 200). The pyramid must outlive the forest.
    ForestManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ);
    virtual ~ForestManager();
    ForestManager(const ForestManager&) = delete;
    ForestManager& operator=(const ForestManager&) = delete;

    // Every level from the coarsest down, in finest samples.
    virtual void recentre(int x, int z);
    // Draws with the frustum's culling and eye (none: nothing is drawn).
    virtual void render(RenderDevice& device, const ViewFrustum* frustum);

    // The tree sheet (null draws untextured); the platform side loads it.
    // Windows build: loads or releases the texture.
    void restoreDevice(IDirect3DDevice9* device);
    void invalidateDevice();
    void setTexture(RenderTexture* texture) { texture_ = texture; }
    RenderTexture* texture() const { return texture_; }

    int baseShift() const { return baseShift_; }
    int amount() const { return amount_; }
    // Metres, negative: a camera higher than this above a cell draws none of its own trees.
    float heightLimit() const { return heightLimit_; }
    // Position 1 (finest) to 9.
    ForestLevel& level(int position) { return *levels_[size_t(position - 1)]; }
    ForestLevel* levelAtPosition(int position);
    HeightPyramid& pyramid() { return pyramid_; }
    const ForestFrameStats& frameStats() const { return stats_; }

private:
    friend class ForestLevel;
    void flush(RenderDevice& device);

    int baseShift_;
    int amount_;
    float heightLimit_;
    HeightPyramid& pyramid_;
    std::vector<std::unique_ptr<ForestLevel>> levels_;
    RenderTexture* texture_ = nullptr;
    // The frame's view, set by render.
    const ViewFrustum* frustum_ = nullptr;
    Vector3 eye_{};
    ForestFrameStats stats_;
};

// The one forest, set by its constructor and cleared by its destructor.
extern ForestManager* activeForest;

// The forest's base shift for a sample spacing and a tree amount.
int forestBaseShift(float sampleSpacing, int amount);
