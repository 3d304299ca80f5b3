// Every flying unit in a quadtree over the ground plane, keyed by its
// truncated x and z: the root covers the whole 32-bit plane, each node
// splits into four quadrants, and nodes come from one fixed pool.
#pragma once

#include <cstdint>
#include <vector>

#include "coms/blockpool.h"

class Unit;

struct UnitQuadtreeNode {
    uint32_t childMask = 0;  // bit q: quadrant q holds a child; bit q + 4: it holds one unit
    uint32_t originX = 0;
    uint32_t originZ = 0;
    int32_t shift = 0;  // the level: quadrants are 2^shift wide
    UnitQuadtreeNode* parent = nullptr;
    UnitQuadtreeNode* children[4] = {};
    Unit* units[4] = {};
    // At level 0 every unit of the node; above it the units kept here when
    // the pool had no node for a split.
    std::vector<Unit*> list;
};

constexpr uint32_t kQuadtreeRootOrigin = 0x80000000u;
constexpr int kQuadtreeRootShift = 31;

// Whether (x, z) lies in the node (both shifted differences 0 or 1).
inline bool nodeContains(const UnitQuadtreeNode& node, uint32_t x, uint32_t z) {
    return ((x - node.originX) >> node.shift) <= 1 && ((z - node.originZ) >> node.shift) <= 1;
}

// The quadrant of a point inside the node.
inline int quadrantOf(const UnitQuadtreeNode& node, uint32_t x, uint32_t z) {
    return int(((x - node.originX) >> node.shift) + 2 * ((z - node.originZ) >> node.shift));
}

// A world coordinate as the integer the tree keys it by: truncated toward
// zero, limited to the 32-bit range; previous when it is not finite.
int32_t quadtreeCell(float value, int32_t previous);

class UnitQuadtree {
public:
    static constexpr int kDefaultNodeCapacity = 1000;

    explicit UnitQuadtree(int nodeCapacity = kDefaultNodeCapacity);
    virtual ~UnitQuadtree();
    UnitQuadtree(const UnitQuadtree&) = delete;
    UnitQuadtree& operator=(const UnitQuadtree&) = delete;

    UnitQuadtreeNode* root() { return &root_; }
    const UnitQuadtreeNode* root() const { return &root_; }

    // Puts unit at (x, z), searching from start (null: the root). Returns
    // the node that holds it and sets its treeNode and treeCell; with the pool empty the
    // unit stays in the deepest node reached.
    UnitQuadtreeNode* insert(UnitQuadtreeNode* start, uint32_t x, uint32_t z, Unit& unit);
    // Gives back node's child at (x, z) when it holds nothing, and so on
    // upwards while nodes become empty; the root stays.
    void removeChild(UnitQuadtreeNode* node, uint32_t x, uint32_t z);
    // Moves the unit from its treeCell to its newTreeCell, starting at node
    // (its treeNode; null: the root). Returns the node that holds it then;
    // the unit's treeNode and treeCell name it and its new cell.
    UnitQuadtreeNode* move(UnitQuadtreeNode* node, Unit& unit);

    int nodesInUse() const { return nodesInUse_; }
    int nodeCapacity() const { return capacity_; }

private:
    UnitQuadtreeNode* takeNode();
    void giveBack(UnitQuadtreeNode* node);
    void releaseBelow(UnitQuadtreeNode& node);

    int capacity_;
    int nodesInUse_ = 0;
    BlockPool pool_;
    UnitQuadtreeNode root_;
};
