/*
 * Checks a sparse grid of ids against plain models of its contents and counts the blocks it takes
 * from its pool. Grid ties together a BlockPool, a Field that answers where an id lies, and the
 * SparseGrid built on both. Inserts go through Grid::insert, which keeps the Field in step, while
 * removals call the grid directly and leave the Field to the test. The pool's capacity less its
 * free count tells how many nodes the grid holds, so a leak or a missed collapse shows as a wrong
 * count.
 */
#include "landscape/sparsegrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>;

// The owner: where each id lies.
class Field : public CloudFieldBase {
public:
    void cellOf(int* x, int* y, int id) override {
        // at() throws for an id without an entry, so a cell must be recorded before the grid can
        // ask for it.
        const Cell c = cells.at(id);
        *x = c.first;
        *y = c.second;
    }
    std::map<int, Cell> cells;
};

struct Grid {
    Grid(int width, int height, int blocks, int coarse = 8)
        : pool(kGridBlockSize, blocks, kPoolOffsets), grid(width, height, coarse, 1, pool, field) {}
    int insert(int x, int y, int id) {
        // The cell is recorded first so that it can be looked up during the insert; a refusal
        // takes the entry out again. Pass an id that is not already held, or a refusal would drop
        // the stored one's cell.
        field.cells[id] = {x, y};
        const int r = grid.insert(x, y, id);
        if (r != kGridDone) field.cells.erase(id);
        return r;
    }
    std::multiset<int> query(int x0, int y0, int x1, int y1, int capacity = 4096) {
        // The extra slot keeps -1, which is no test id, so a write past the capacity shows.
        std::vector<int> out(size_t(capacity) + 1, -1);
        const int n = grid.query(x0, y0, x1, y1, out.data(), capacity);
        EXPECT_EQ(out[size_t(capacity)], -1) << "written past the capacity";
        return {out.begin(), out.begin() + n};
    }
    // Members are built in this order and destroyed in reverse, so the pool and the field outlive
    // the grid that was given them.
    BlockPool pool;
    Field field;
    SparseGrid grid;
};

// The blocks the grid needs for a set of cells: one for every square, from
// the coarse slots down to single cells, that holds two ids or more.
int blocksFor(const std::vector<Cell>& cells, int coarse) {
    // For cells (8, 8) and (9, 9) with coarse 8, both share a square at sizes 8, 4 and 2 and part
    // at 1, which gives 3 blocks. Two ids in one cell share the square of size 1 as well and need
    // 4.
    int blocks = 0;
    for (int size = coarse; size >= 1; size /= 2) {
        std::map<Cell, int> perSquare;
        for (const Cell& c : cells) ++perSquare[{c.first / size, c.second / size}];
        for (const auto& [square, n] : perSquare) blocks += n >= 2 ? 1 : 0;
    }
    return blocks;
}

TEST(SparseGrid, ModelWalkAgainstAMultimap) {
    const int width = 32, height = 24, capacity = 5000;
    Grid g(width, height, capacity);
    std::multimap<Cell, int> model;
    std::map<int, Cell> where;
    std::mt19937 random(4);
    int nextId = 1;
    for (int step = 0; step < 5000; ++step) {
        const bool add = where.empty() || random() % 100 < 55;
        if (add) {
            // Crowd a corner so that lists fill up.
            const int x = random() % 4 ? int(random() % width) : int(random() % 3);
            const int y = random() % 4 ? int(random() % height) : int(random() % 2);
            const int id = nextId++;
            const bool full = model.count({x, y}) == 3;
            ASSERT_EQ(g.insert(x, y, id), full ? kGridFull : kGridDone) << step;
            if (!full) {
                model.insert({{x, y}, id});
                where[id] = {x, y};
            }
        } else {
            auto it = where.begin();
            std::advance(it, random() % where.size());
            const auto [id, cell] = *it;
            // The wrong id at that cell is not there.
            ASSERT_EQ(g.grid.remove(cell.first, cell.second, nextId + 7), kGridFull);
            ASSERT_EQ(g.grid.remove(cell.first, cell.second, id), kGridDone) << step;
            // Other ids may share the cell, so the pair is sought by id, and the loop ends at once
            // because erase invalidates m.
            for (auto m = model.lower_bound(cell); m != model.upper_bound(cell); ++m) {
                if (m->second == id) {
                    model.erase(m);
                    break;
                }
            }
            g.field.cells.erase(id);
            where.erase(it);
        }
        std::vector<Cell> cells;
        for (const auto& [cell, id] : model) cells.push_back(cell);
        ASSERT_EQ(capacity - g.pool.freeCount(), blocksFor(cells, 8)) << "blocks conserved at step " << step;

        if (step % 7 == 0) {
            // The corner may lie up to two cells outside the grid and the size may be zero, so
            // empty rectangles are tried too.
            const int x0 = int(random() % (width + 4)) - 2, y0 = int(random() % (height + 4)) - 2;
            const int x1 = x0 + int(random() % 12), y1 = y0 + int(random() % 12);
            const std::multiset<int> found = g.query(x0, y0, x1, y1);
            ASSERT_EQ(std::set<int>(found.begin(), found.end()).size(), found.size()) << "no id twice";
            for (const auto& [cell, id] : model) {
                const bool inside = cell.first >= x0 && cell.first < x1 && cell.second >= y0 && cell.second < y1;
                // Every id inside is found; ids found lie in an 8 x 8 square the rectangle meets.
                if (inside) {
                    ASSERT_EQ(found.count(id), 1u) << step;
                }
            }
            for (int id : found) {
                ASSERT_TRUE(where.count(id)) << id;
                const Cell c = where[id];
                // An id at (13, 5) belongs to the square from (8, 0), so a rectangle covering x 8
                // and 9 there may return it although 13 lies outside.
                const int sx = c.first / 8 * 8, sy = c.second / 8 * 8;
                ASSERT_TRUE(sx < x1 && sx + 8 > x0 && sy < y1 && sy + 8 > y0) << id;
            }
        }
    }
    for (const auto& [id, cell] : where) ASSERT_EQ(g.grid.remove(cell.first, cell.second, id), kGridDone);
    EXPECT_EQ(g.pool.freeCount(), capacity);
    EXPECT_TRUE(g.query(0, 0, width, height).empty());
}

TEST(SparseGrid, EdgeCases) {
    Grid g(32, 32, 100);
    // Four items in one cell: the fourth is refused.
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(g.insert(5, 5, id), kGridDone);
    EXPECT_EQ(g.insert(5, 5, 4), kGridFull);
    EXPECT_EQ(g.query(5, 5, 6, 6), (std::multiset<int>{1, 2, 3}));
    // Refused cells and ids.
    EXPECT_EQ(g.insert(32, 0, 9), kGridRefused);
    EXPECT_EQ(g.insert(0, -1, 9), kGridRefused);
    EXPECT_EQ(g.insert(0, 0, 0), kGridRefused);
    EXPECT_EQ(g.grid.remove(-1, 0, 1), kGridRefused);
    EXPECT_EQ(g.grid.remove(9, 9, 1), kGridFull) << "nothing there";
    EXPECT_EQ(g.grid.remove(5, 5, 8), kGridFull) << "another id";

    // Two items in one coarse square divide it down to where their cells part.
    Grid two(16, 16, 100);
    ASSERT_EQ(two.insert(8, 8, 1), kGridDone);
    ASSERT_EQ(two.insert(9, 9, 2), kGridDone);
    EXPECT_EQ(100 - two.pool.freeCount(), 3) << "nodes of 8, 4 and 2 cells";
    EXPECT_EQ(two.grid.remove(9, 9, 2), kGridDone);
    EXPECT_EQ(two.pool.freeCount(), 100) << "collapsed back to one id in the coarse slot";
    // A rectangle over part of the coarse square returns the single id there.
    EXPECT_EQ(two.query(14, 14, 16, 16), (std::multiset<int>{1}));
    EXPECT_TRUE(two.query(0, 0, 8, 8).empty());
}

TEST(SparseGrid, QueryRespectsItsCapacity) {
    Grid g(16, 16, 200);
    // The ids spread over rows 0, 3 and 6, for instance 40 at (8, 6), so no two share a cell.
    for (int id = 1; id <= 40; ++id) ASSERT_EQ(g.insert(id % 16, id / 16 * 3, id), kGridDone);
    EXPECT_EQ(g.query(0, 0, 16, 16).size(), 40u);
    for (const int capacity : {0, 1, 7, 39}) EXPECT_EQ(g.query(0, 0, 16, 16, capacity).size(), size_t(capacity));
}

TEST(SparseGrid, RunningOutOfBlocksPartWayChangesNothing) {
    for (int blocks = 0; blocks < 4; ++blocks) {
        Grid g(16, 16, blocks);
        ASSERT_EQ(g.insert(0, 0, 1), kGridDone);
        // Cells (0, 0) and (1, 1) part only at the smallest nodes: three blocks.
        EXPECT_EQ(g.insert(1, 1, 2), blocks >= 3 ? kGridDone : kGridRefused) << blocks;
        if (blocks < 3) {
            // Blocks taken before the pool ran dry are back, and the first id, which needs no
            // block, is still found and can be removed.
            EXPECT_EQ(g.pool.freeCount(), blocks);
            EXPECT_EQ(g.query(0, 0, 16, 16), (std::multiset<int>{1}));
            EXPECT_EQ(g.grid.remove(0, 0, 1), kGridDone);
            EXPECT_EQ(g.pool.freeCount(), blocks);
        }
    }
}

}  // namespace
