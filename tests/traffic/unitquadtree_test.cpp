// The unit quadtree against a plain list of where every unit is: inserts and
// moves, crowded cells, an empty node pool, far jumps across the plane.
#include "traffic/unitquadtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "coms/crtrandom.h"
#include "traffic/unit.h"

namespace {

// What walk saw of one unit: the node that held it last and how often it was met. A map entry made
// by held[u] starts with count 0, so a unit held once ends at exactly 1.
struct Holding {
    const UnitQuadtreeNode* node;
    int count;
};

// Walks the tree and checks its own shape; fills where each unit is held.
void walk(const UnitQuadtreeNode& node, std::map<const Unit*, Holding>& held, int& nodes) {
    for (const Unit* u : node.list) {
        Holding& h = held[u];
        h.node = &node;
        ++h.count;
    }
    if (node.shift == 0) {
        EXPECT_EQ(node.childMask, 0u) << "a level-0 node keeps its units in its list";
    }
    for (int q = 0; q < 4; ++q) {
        // The low four bits of childMask flag child nodes and the next four flag single units, one
        // of each per quadrant. For q = 2 the tests are against 4 and 64.
        const bool child = node.childMask & (1u << q), single = node.childMask & (16u << q);
        EXPECT_FALSE(child && single);
        if (single) {
            // A fatal check leaves only this call of walk; the callers go on, and runModel's
            // ASSERT_NO_FATAL_FAILURE picks the failure up.
            ASSERT_NE(node.units[q], nullptr);
            const Unit* u = node.units[q];
            EXPECT_EQ(quadrantOf(node, uint32_t(u->treeCell[0]), uint32_t(u->treeCell[1])), q);
            Holding& h = held[u];
            h.node = &node;
            ++h.count;
        } else {
            EXPECT_EQ(node.units[q], nullptr);
        }
        if (child) {
            const UnitQuadtreeNode& c = *node.children[q];
            // Counted at the parent, so the root stays out of the total, as it does in nodesInUse.
            ++nodes;
            EXPECT_EQ(c.parent, &node);
            EXPECT_EQ(c.shift, node.shift - 1);
            EXPECT_TRUE(nodeContains(node, c.originX, c.originZ));
            EXPECT_EQ(quadrantOf(node, c.originX, c.originZ), q);
            // Checked from the parent too, which lets the root be empty while a child may not be.
            EXPECT_TRUE(c.childMask != 0 || !c.list.empty()) << "an empty node was kept";
            walk(c, held, nodes);
        } else {
            EXPECT_EQ(node.children[q], nullptr);
        }
    }
}

struct Placed {
    int32_t x, z;
};

// Compares three records of the same state: what the walk finds, what each unit stores in treeNode
// and treeCell, and the reference list. Units and reference must run in the same order, since
// index i ties them together.
void expectMatches(const UnitQuadtree& tree, const std::vector<std::unique_ptr<Unit>>& units,
                   const std::vector<Placed>& reference) {
    std::map<const Unit*, Holding> held;
    int nodes = 0;
    walk(*tree.root(), held, nodes);
    EXPECT_EQ(nodes, tree.nodesInUse()) << "every node taken is in the tree";
    EXPECT_EQ(held.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& u = *units[i];
        SCOPED_TRACE(testing::Message() << "unit " << i);
        const auto it = held.find(&u);
        ASSERT_NE(it, held.end()) << "not in the tree";
        EXPECT_EQ(it->second.count, 1) << "held twice";
        EXPECT_EQ(it->second.node, u.treeNode);
        EXPECT_EQ(u.treeCell[0], reference[i].x);
        EXPECT_EQ(u.treeCell[1], reference[i].z);
        // The level is left open: when the pool is dry a unit may stay in a higher node, as long
        // as that node covers its cell.
        EXPECT_TRUE(nodeContains(*u.treeNode, uint32_t(reference[i].x), uint32_t(reference[i].z)));
    }
}

// Units moved at random, many of them within one level-0 cell, with nodes
// to spare or with a pool that runs dry.
void runModel(int nodeCapacity, uint32_t seed) {
    UnitQuadtree tree(nodeCapacity);
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<Placed> reference;
    CrtRandom random(seed);
    // Gives one new coordinate: unchanged, up to 2 cells away, far off, or in the crowded cell.
    const auto pick = [&random](int32_t around, int kind) -> int32_t {
        switch (kind) {
            case 0:
                return around;
            case 1:
                return around + (random.next() % 5) - 2;
            case 2:
                // The shifts bind tighter than the xor and work on unsigned values, so bits may
                // reach the sign bit. The two lowest bits stay 0.
                return int32_t(uint32_t(random.next()) << 17 ^ uint32_t(random.next()) << 2);  // anywhere, both signs
            default:
                return 100 + random.next() % 2;  // the crowded cell
        }
    };
    for (int i = 0; i < 9; ++i) {
        auto u = std::make_unique<Unit>();
        // Six in one level-0 cell, three elsewhere; first moves insert them.
        u->treeNode = tree.root();
        // Units 0 to 5 get x 100 or 101 at z 101; unit 6 gets (30000, -42000) and unit 8 gets
        // (40000, -56000).
        u->newTreeCell[0] = i < 6 ? 100 + i % 2 : 5000 * i;
        u->newTreeCell[1] = i < 6 ? 101 : -7000 * i;
        u->treeNode = tree.move(u->treeNode, *u);
        reference.push_back({u->newTreeCell[0], u->newTreeCell[1]});
        units.push_back(std::move(u));
        expectMatches(tree, units, reference);
    }
    for (int step = 0; step < 4000; ++step) {
        const size_t i = size_t(random.next()) % units.size();
        Unit& u = *units[i];
        const int kind = random.next() % 4;
        u.newTreeCell[0] = pick(u.treeCell[0], kind);
        // Kinds 2 and 3 apply to both axes. For 0 and 1 the z axis draws again, so a unit may move
        // along one axis, or be moved to the cell it is already in.
        u.newTreeCell[1] = pick(u.treeCell[1], kind == 2 ? 2 : kind == 3 ? 3 : random.next() % 2);
        u.treeNode = tree.move(u.treeNode, u);
        reference[i] = {u.newTreeCell[0], u.newTreeCell[1]};
        ASSERT_NO_FATAL_FAILURE(expectMatches(tree, units, reference)) << "step " << step;
        // The assertion above reacts to fatal failures only; this stops after a failed EXPECT,
        // before thousands of later steps repeat it.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(UnitQuadtree, MovesMatchTheReferenceList) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        runModel(UnitQuadtree::kDefaultNodeCapacity, seed);
    }
}

TEST(UnitQuadtree, AnEmptyPoolKeepsUnitsInTheNodesThereAre) {
    // With capacity 0 there is just the root to hold all nine units; the larger pools run dry at
    // different depths.
    for (int capacity : {0, 1, 3, 12}) {
        SCOPED_TRACE(capacity);
        runModel(capacity, 11);
    }
}

TEST(UnitQuadtree, CrowdedCellKeepsEveryUnitInOneLevelZeroNode) {
    UnitQuadtree tree;
    std::vector<std::unique_ptr<Unit>> units;
    for (int i = 0; i < 7; ++i) {
        auto u = std::make_unique<Unit>();
        // The seven units take four cells, x -40 or -39 and z 60 or 61. Both pairs begin on an
        // even number, so they fall in one level-0 node of two by two cells.
        u->newTreeCell[0] = -40 + (i & 1);
        u->newTreeCell[1] = 60 + ((i >> 1) & 1);
        // Inserts with no starting node, where runModel starts from the root.
        u->treeNode = tree.move(nullptr, *u);
        units.push_back(std::move(u));
    }
    const UnitQuadtreeNode* node = units[0]->treeNode;
    EXPECT_EQ(node->shift, 0);
    EXPECT_EQ(node->list.size(), 7u);
    for (const auto& u : units) EXPECT_EQ(u->treeNode, node);
    // Every unit leaves the cell: the whole branch goes back to the pool.
    for (auto& u : units) {
        u->newTreeCell[0] = 1 << 30;
        u->newTreeCell[1] = -(1 << 30);
        u->treeNode = tree.move(u->treeNode, *u);
    }
    const UnitQuadtreeNode* shared = units[6]->treeNode;
    ASSERT_EQ(shared->shift, 0);
    EXPECT_EQ(shared->list.size(), 7u);
    int path = 0;
    // The root has no parent and ends the loop uncounted, so path is comparable with nodesInUse.
    for (const UnitQuadtreeNode* n = shared; n->parent; n = n->parent) ++path;
    EXPECT_EQ(tree.nodesInUse(), path) << "only the branch down to the node the seven now share";
}

TEST(UnitQuadtree, CellsOfWorldCoordinates) {
    struct Case {
        float value;
        int32_t cell;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Fractions are cut toward zero, so -0.5 gives 0. Values too large are held to the int32
    // range; 2147483520 is the largest float below 2^31. Infinity and NaN give the fallback, here
    // -77.
    const Case cases[] = {
        {2.9f, 2},           {-2.9f, -2},
        {-0.5f, 0},          {99999.5f, 99999},
        {1e20f, 2147483520}, {-1e20f, std::numeric_limits<int32_t>::min()},
        {inf, -77},          {std::numeric_limits<float>::quiet_NaN(), -77},
    };
    for (const Case& c : cases) EXPECT_EQ(quadtreeCell(c.value, -77), c.cell) << c.value;
}

}  // namespace
