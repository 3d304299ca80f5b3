// The forest: single trees on the forest and town ground around the camera,
// drawn as camera-facing quads cut from the tree sheet, in nine nested
// object rings (landscape/objectrings.h) of up to four trees a cell.
#pragma once

#include <array>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "landscape/objectrings.h"
#include "landscape/treepainting.h"

constexpr int kForestLevelCount = 9;
constexpr int kForestMinAmount = 7;
constexpr int kForestMaxAmount = 200;
constexpr int kForestBatchSide = 128;
static_assert(kForestBatchSide <= kObjectBatchMaxSide);
constexpr int kForestBatchQuads = kForestBatchSide * kForestBatchSide;
constexpr const char* kForestSheetName = "pack\\tree2x2.tga";
// A facing-table entry within this many units of the centre faces the camera.
constexpr float kFacingExact = 20.0f;

// 32 bytes on a 32-byte boundary: drawing reads every visible cell once a
// frame, and a cell that never straddles two cache lines costs one miss.
struct alignas(32) ForestCell {
    uint16_t treeHeights[4] = {};
    uint8_t kinds[4] = {};
    uint8_t jitterX[4] = {};
    uint8_t jitterZ[4] = {};
    uint8_t sizes[4] = {};
    uint16_t midHeight = 0;
    uint16_t radius = 0;
    uint16_t flags = 0;  // bits 0-3 trees, 4-7 finer quarters with content
    // A tree's entry in its level's tint ramp.
    uint8_t tint(int k) const { return uint8_t((jitterX[k] + jitterZ[k]) & 255); }
};
static_assert(sizeof(ForestCell) == 32);

struct TreeSprite {
    float width, height, leftU, rightU, baseV, topV;
};
extern const TreeSprite kTreeSprites[5];  // by kind, 0 unused
// Tree kind by level offset (0 to 3) and material (0 to 7).
int treeKindOf(int levelOffset, int material);

struct FacingEntry {
    float x = 0, z = 0;
    uint32_t alpha = 0;  // in bits 24-31
};

// The facing table of side x side entries: which way a tree at that place
// of the ring faces, and how much of it the ring's edge fades.
// The fades sit apart from the directions: a tree's fade is read before
// anything else of it, and most reads stop there or need one direction.
// The table is symmetric about its centre row and column up to the signs of
// the direction, so it holds one quadrant (rows and columns from the centre
// on): a quarter of the memory that drawing reads every frame.
struct TreeFacing {
    int side = 0;
    int centre = 0;  // side / 2
    std::vector<uint8_t> alphas;
    std::vector<float> directions;  // x, z of each quadrant entry
    size_t index(int row, int column) const {
        return size_t(std::abs(row - centre)) * size_t(centre + 1) + size_t(std::abs(column - centre));
    }
    FacingEntry at(int row, int column) const {
        const size_t i = index(row, column);
        const float x = directions[2 * i], z = directions[2 * i + 1];
        return {x == kFacingExact || row >= centre ? x : -x, column >= centre ? z : -z, uint32_t(alphas[i]) << 24};
    }
};
TreeFacing buildTreeFacing(int side);

// Each tree quad's indices, of quad 0.
constexpr uint16_t kTreeQuadPattern[6] = {0, 2, 1, 1, 2, 3};

using ForestLevel = ObjectLevel<ForestCell>;
using ForestFrameStats = ObjectFrameStats;

class ForestManager : public ObjectRings<ForestCell> {
public:
    // baseShift: the finest level's shift; amount: the "Tree" setting
    // (clamped to 7 .. 200). The pyramid must outlive the forest.
    ForestManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ);
    ~ForestManager() override;

    int amount() const { return amount_; }
    // Metres, negative: a camera higher than this above a cell draws none of its own trees.
    float heightLimit() const { return heightLimit_; }
    const TreeFacing& facing() const { return facing_; }

    // Unlit and unfogged (the trees carry their own haze), blended, without
    // depth writes (on again after).
    void render(RenderDevice& device, const ViewFrustum* frustum) override;

private:
    void fillCell(const ForestLevel& level, int column, int row, ForestCell& cell) override;
    void emitObjects(RenderDevice& device, const ForestLevel& level, const ForestCell& cell, int x0, int z0, int column,
                     int row) override;

    int amount_;
    float heightLimit_;
    TreeFacing facing_;
    // By level offset with trees: the facing row (or column) of each
    // window half cell, 2 x row + high z (2 x column + high x).
    std::array<std::vector<uint16_t>, kTintRampCount> facingSteps_;
    TintRamps tints_{};  // from the vegetation colours at construction
};

// Published globals: the one forest, set by its constructor and cleared by
// its destructor; read by nothing but tests: the Scene draws the forest
// through its terrain manager.
extern ForestManager* activeForest;

// The forest's base shift for a sample spacing and a tree amount.
int forestBaseShift(float sampleSpacing, int amount);
