/*
 * Stores moving units by ground cell, so that a small movement costs little more than a check of
 * the node that holds the unit. A quadrant has either a child node or a single unit; a second unit
 * splits it, down to level 0, where units share a list. insert() climbs from its start node until
 * the cell fits and then descends, and move() uses it to search from the unit's old place. A
 * unit's treeCell must stay the cell it was stored under until the tree changes it, because splits
 * and moves find the unit by it.
 */
#include "traffic/unitquadtree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "traffic/unit.h"

namespace {

// The list has no bit in childMask, so both must be checked before a node is given back.
bool isEmpty(const UnitQuadtreeNode& node) { return node.childMask == 0 && node.list.empty(); }

bool takeFromList(UnitQuadtreeNode& node, const Unit& unit) {
    const auto it = std::find(node.list.begin(), node.list.end(), &unit);
    if (it == node.list.end()) return false;
    node.list.erase(it);  // the others keep their order
    return true;
}

// The unit is stored under (x, z) in node (in its list when listed).
UnitQuadtreeNode* keep(UnitQuadtreeNode& node, uint32_t x, uint32_t z, Unit& unit, bool listed = true) {
    if (listed) node.list.push_back(&unit);
    unit.treeNode = &node;
    unit.treeCell[0] = int32_t(x);
    unit.treeCell[1] = int32_t(z);
    return &node;
}

uint32_t cellX(const Unit& unit) { return uint32_t(unit.treeCell[0]); }
uint32_t cellZ(const Unit& unit) { return uint32_t(unit.treeCell[1]); }
uint32_t newCellX(const Unit& unit) { return uint32_t(unit.newTreeCell[0]); }
uint32_t newCellZ(const Unit& unit) { return uint32_t(unit.newTreeCell[1]); }

}  // namespace

int32_t quadtreeCell(float value, int32_t previous) {
    // This test comes first because clamp would let a NaN through, and converting that to an
    // integer is undefined.
    if (!std::isfinite(value)) return previous;
    // 2147483520 is the largest float below 2^31.
    const float limited = std::clamp(value, -2147483648.0f, 2147483520.0f);
    return int32_t(limited);
}

UnitQuadtree::UnitQuadtree(int nodeCapacity)
    : capacity_(std::max(nodeCapacity, 0)), pool_(sizeof(UnitQuadtreeNode), capacity_, kPoolArea) {
    root_.originX = root_.originZ = kQuadtreeRootOrigin;
    root_.shift = kQuadtreeRootShift;
}

UnitQuadtree::~UnitQuadtree() { releaseBelow(root_); }

// Children go before their parent. Masks and pointers are left stale, so this suits only the
// destructor.
void UnitQuadtree::releaseBelow(UnitQuadtreeNode& node) {
    for (int q = 0; q < 4; ++q) {
        if (node.childMask & (1u << q)) {
            releaseBelow(*node.children[q]);
            giveBack(node.children[q]);
        }
    }
}

UnitQuadtreeNode* UnitQuadtree::takeNode() {
    if (nodesInUse_ >= capacity_) return nullptr;
    void* block = pool_.take();
    if (!block) return nullptr;
    ++nodesInUse_;
    return new (block) UnitQuadtreeNode;
}

void UnitQuadtree::giveBack(UnitQuadtreeNode* node) {
    // The pool deals in raw blocks, so the destructor is called by hand to free the list's memory.
    node->~UnitQuadtreeNode();
    pool_.giveBack(node);
    --nodesInUse_;
}

UnitQuadtreeNode* UnitQuadtree::insert(UnitQuadtreeNode* start, uint32_t x, uint32_t z, Unit& unit) {
    UnitQuadtreeNode* node = start ? start : &root_;
    for (;;) {
        while (!nodeContains(*node, x, z) && node->parent) node = node->parent;
        // Quadrants here are one cell wide and cannot be split, so units in the same cell end up
        // together in the list.
        if (node->shift == 0) return keep(*node, x, z, unit);
        const int q = quadrantOf(*node, x, z);
        if (node->childMask & (1u << q)) {
            node = node->children[q];
            continue;
        }
        if (!(node->childMask & (16u << q))) {
            node->childMask |= 16u << q;
            node->units[q] = &unit;
            return keep(*node, x, z, unit, false);
        }
        // The quadrant holds another unit: split it, or keep the unit here
        // when there is no node to split with.
        UnitQuadtreeNode* child = takeNode();
        if (!child) return keep(*node, x, z, unit);
        child->shift = node->shift - 1;
        // Unsigned wrap-around is intended: from the root, quadrant 3 starts at 0x80000000 +
        // 0x80000000 = 0, the corner of the non-negative cells.
        child->originX = node->originX + (uint32_t(q & 1) << node->shift);
        child->originZ = node->originZ + (uint32_t(q >> 1) << node->shift);
        child->parent = node;
        Unit* other = node->units[q];
        node->units[q] = nullptr;
        node->childMask = (node->childMask & ~(16u << q)) | (1u << q);
        node->children[q] = child;
        // The child is still empty, so the displaced unit settles there at once. The loop then
        // continues with the new unit and splits again while both share a quadrant: cells (5, 5)
        // and (6, 5) part only at level 1.
        insert(child, cellX(*other), cellZ(*other), *other);
        node = child;
    }
}

void UnitQuadtree::removeChild(UnitQuadtreeNode* node, uint32_t x, uint32_t z) {
    while (node && nodeContains(*node, x, z)) {
        const int q = quadrantOf(*node, x, z);
        if (!(node->childMask & (1u << q)) || !isEmpty(*node->children[q])) return;
        giveBack(node->children[q]);
        node->children[q] = nullptr;
        node->childMask &= ~(1u << q);
        if (!isEmpty(*node) || !node->parent) return;
        // A node's own origin lies inside it, so it picks out this node's quadrant in the parent
        // for the next round.
        x = node->originX;
        z = node->originZ;
        node = node->parent;
    }
}

// start must be the node that holds the unit; from another node the old entry is not found and the
// unit is inserted a second time.
UnitQuadtreeNode* UnitQuadtree::move(UnitQuadtreeNode* start, Unit& unit) {
    UnitQuadtreeNode* node = start ? start : &root_;
    const uint32_t nx = newCellX(unit), nz = newCellZ(unit);
    const bool stays = nodeContains(*node, nx, nz);

    bool held = false;
    if (std::find(node->list.begin(), node->list.end(), &unit) != node->list.end()) {
        if (node->shift == 0 && stays) return keep(*node, nx, nz, unit, false);
        // A unit listed above level 0 is always inserted again, which lets it sink deeper once the
        // pool has nodes.
        held = takeFromList(*node, unit);
    } else if (node->shift > 0 && nodeContains(*node, cellX(unit), cellZ(unit))) {
        // Only the unit's own slot is cleared, never another unit's.
        const int q = quadrantOf(*node, cellX(unit), cellZ(unit));
        if ((node->childMask & (16u << q)) && node->units[q] == &unit) {
            // In a level 3 node with origin 16, moving x from 17 to 22 stays in the quadrant and
            // only updates the cell; 26 changes quadrant, and 40 leaves the node.
            if (stays && quadrantOf(*node, nx, nz) == q) return keep(*node, nx, nz, unit, false);
            node->units[q] = nullptr;
            node->childMask &= ~(16u << q);
            held = true;
        }
    }
    if (!held) return insert(node, nx, nz, unit);  // never inserted

    UnitQuadtreeNode* from = stays || !node->parent ? node : node->parent;
    // Inserting comes before the clean-up, since removeChild() may give back the parent that this
    // search starts from.
    UnitQuadtreeNode* holder = insert(from, nx, nz, unit);
    if (holder != node && node->parent && isEmpty(*node)) removeChild(node->parent, node->originX, node->originZ);
    return holder;
}
