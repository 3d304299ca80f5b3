/*
 * Moves tile rings, level sets and cell rings about a plane and checks that a move places or fills
 * just what came into view. CountingRing fills a TileRing with CountingTile objects, which count
 * their placements and take a chosen number of steps to build; CountingLevels stacks such rings,
 * and RecordingCells notes the position each cell was filled for. A test calls recentre first,
 * which places tiles and queues them, then processQueue or dataNow to build them, and compares the
 * result with a window worked out from the position alone.
 */
#include "landscape/streamrings.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Position = std::pair<int, int>;

// A tile that needs `steps` build calls and counts its placements.
class CountingTile : public StreamTile {
public:
    // data_ points at the tile itself, so the answer of a lookup can be compared with the tile's
    // address.
    explicit CountingTile(int level, int steps = 1) : StreamTile(level), steps_(steps) { data_ = this; }
    void placeAt(int x, int z) override {
        StreamTile::placeAt(x, z);
        ++placements;
        // A moved tile starts its build over, as steps taken for the old position do not count at
        // the new one.
        progress_ = 0;
    }
    int build(int x, int z, int force) override {
        if (force)
            placeAt(x, z);
        else if (ready())
            return kBuildNothing;
        // With three steps, calls one and two set flag 1 and return 2, and the third replaces the
        // flags by the ready flag. A forced call places the tile first, so its steps restart at
        // one.
        if (++progress_ < steps_) {
            flags_ |= 1;
            return 2;
        }
        flags_ = kTileReadyFlag;
        ++builds;
        return kBuildReady;
    }
    int placements = 0;
    int builds = 0;

private:
    int steps_;
    int progress_ = 0;
};

class CountingRing : public TileRing {
public:
    CountingRing(int level, int w, int h, int x, int z, int steps = 1) : TileRing(level, w, h, x, z) {
        for (auto& t : tiles()) t = std::make_unique<CountingTile>(level, steps);
    }
    // c and r count from the window's corner, not by storage slot. The cast holds because the
    // constructor filled the slots with CountingTile objects.
    CountingTile& at(int c, int r) { return *static_cast<CountingTile*>(tileAtWindow(c, r)); }
    std::set<Position> window() {
        std::set<Position> s;
        for (int r = 0; r < height(); ++r)
            for (int c = 0; c < width(); ++c)
                s.insert({originX() + (c << tileShift()), originZ() + (r << tileShift())});
        return s;
    }
    void resetCounts() {
        for (auto& t : tiles()) static_cast<CountingTile&>(*t).placements = 0;
    }
};

// So far from the places the tests visit that the first recentre shares no tile with the starting
// window and places them all.
constexpr int kFar = -10000000;

TEST(TileRing, RandomWalkMatchesAWindowBuiltAtThePosition) {
    std::mt19937 random(12);
    for (const auto& [w, h, level] : {std::array<int, 3>{5, 4, 0}, {7, 7, 2}, {1, 3, 1}}) {
        CountingRing ring(level, w, h, kFar, kFar);
        const int size = ring.tileSize();
        std::set<Position> before;
        int x = -3 * size, z = 2 * size + 17;
        for (int step = 0; step < 400; ++step) {
            switch (random() % 6) {
                case 0:
                    x += (int(random() % 3) - 1) * size;
                    break;  // a tile on x
                case 1:
                    z += (int(random() % 3) - 1) * size;
                    break;  // a tile on z
                case 2:
                    x += (int(random() % 2) * 2 - 1) * size;
                    z -= size;
                    break;  // diagonals
                case 3:
                    x += int(random() % 64) - 32;
                    break;  // within a tile or just over
                case 4:
                    z += (int(random() % 25) - 12) * size;
                    break;  // jumps wider than the window
                default:
                    x -= (int(random() % 20)) * size;
                    z -= int(random() % 5000);
                    break;
            }
            ring.resetCounts();
            ring.recentre(x, z);
            // x & -size rounds down for negative x too: with size 128, -1 gives -128. The window
            // then starts w / 2 tiles earlier, so an even side such as h = 4 has two rows before
            // the centre tile and one after it.
            ASSERT_EQ(ring.originX(), (x & -size) - (w / 2) * size) << step;
            ASSERT_EQ(ring.originZ(), (z & -size) - (h / 2) * size) << step;
            const std::set<Position> now = ring.window();
            for (int r = 0; r < h; ++r) {
                for (int c = 0; c < w; ++c) {
                    CountingTile& t = ring.at(c, r);
                    const Position p{t.originX(), t.originZ()};
                    ASSERT_EQ(p, Position(ring.originX() + c * size, ring.originZ() + r * size)) << step;
                    // Exactly the tiles that came into view are placed, each once.
                    ASSERT_EQ(t.placements, before.count(p) ? 0 : 1) << step << " at " << c << "," << r;
                }
            }
            ASSERT_LT(ring.queueCount(), 3 * w * h) << step;
            // Zero to three calls a step leave a mix of ready and waiting tiles for the next move.
            for (int k = int(random() % 4); k > 0; --k) ring.processQueue();
            before = now;
        }
        // A ring that jumps straight to the last position shows the same window, so the window
        // depends on the position and not on the path.
        CountingRing fresh(level, w, h, kFar, kFar);
        fresh.recentre(x, z);
        EXPECT_EQ(fresh.window(), before);
        // Nothing that needs building was lost from the queue.
        while (ring.processQueue()) {}
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) EXPECT_TRUE(ring.at(c, r).ready()) << c << "," << r;
    }
}

TEST(TileRing, ScrollsPlaceOnlyTheStripsThatComeIn) {
    const int w = 5, h = 4;
    struct Case {
        const char* what;
        int dx, dz;  // tiles
        int placed;
        int ringColumn, ringRow;
    };
    // A diagonal move brings in a column of 4 and a row of 5 that share a corner, 8 tiles. The
    // storage offsets wrap with the scroll, so -1 on z gives row 3, while a jump past the whole
    // window resets them: 7 tiles on x give column 0, not 7 % 5 = 2.
    const Case cases[] = {
        {"within the same tile", 0, 0, 0, 0, 0},       {"one tile +x", 1, 0, h, 1, 0},
        {"diagonal", 1, -1, w + h - 1, 1, h - 1},      {"w + 2 tiles on x", w + 2, 0, w * h, 0, 0},
        {"h + 1 tiles on -z", 0, -h - 1, w * h, 0, 0}, {"two back on x", -2, 0, 2 * h, w - 2, 0},
    };
    for (const Case& c : cases) {
        CountingRing ring(0, w, h, kFar, kFar);
        ring.recentre(1000, 1000);
        // An emptied queue makes the later count stand for the newly placed tiles alone.
        while (ring.processQueue()) {}
        ring.resetCounts();
        // 1020 still lies in the tile from 896 to 1023, so the extra 20 moves the centre without a
        // scroll.
        ring.recentre(1000 + c.dx * 128 + (c.dx == 0 && c.dz == 0 ? 20 : 0), 1000 + c.dz * 128);
        int placed = 0;
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) placed += ring.at(k, r).placements;
        EXPECT_EQ(placed, c.placed) << c.what;
        EXPECT_EQ(ring.queueCount(), c.placed) << c.what;
        EXPECT_EQ(ring.ringColumn(), c.ringColumn) << c.what;
        EXPECT_EQ(ring.ringRow(), c.ringRow) << c.what;
    }
}

TEST(TileRing, QueueKeepsATileInProgressAtItsHead) {
    CountingRing ring(0, 3, 1, kFar, kFar, 3);
    ring.recentre(0, 0);
    ASSERT_EQ(ring.queueCount(), 3);
    void* data = nullptr;
    // dataNow builds outside the queue, so tile 0 becomes ready while its entry is still at the
    // head.
    for (int k = 0; k < 3; ++k) ring.at(0, 0).dataNow(&data);  // one step per call
    ASSERT_TRUE(ring.at(0, 0).ready());
    EXPECT_EQ(ring.processQueue(), 1);
    EXPECT_EQ(ring.queueCount(), 2) << "the ready head is passed over, the next stays in progress";
    EXPECT_EQ(ring.lastBuildResult(), 2);
    EXPECT_EQ(ring.processQueue(), 1);
    EXPECT_EQ(ring.processQueue(), 1);
    EXPECT_EQ(ring.lastBuildResult(), kBuildReady);
    EXPECT_EQ(ring.queueCount(), 1);
    EXPECT_TRUE(ring.at(1, 0).ready());
    EXPECT_FALSE(ring.at(2, 0).ready()) << "one tile completes per call";
    for (int k = 0; k < 3; ++k) ring.at(2, 0).dataNow(&data);
    EXPECT_EQ(ring.processQueue(), 0) << "only ready tiles were left";
    EXPECT_EQ(ring.queueCount(), 0);
    EXPECT_EQ(ring.processQueue(), 0);
}

TEST(TileRing, CoversPointOneTileLeftOrBelow) {
    const int w = 4, h = 3;
    CountingRing ring(0, w, h, kFar, kFar);
    ring.recentre(0, 0);
    const int ox = ring.originX(), oz = ring.originZ();
    // Each entry is a column, a row and the expected answer: 2 at (0, 0) and (2, 1), 1 in the last
    // tile (3, 2) and at (-1, 0) and (0, -1), 0 at the other places. The added 5 keeps the point
    // off the tile's edge.
    const int cases[][3] = {{-1, 0, 1},        {-1, -1, 0}, {w, 0, 0},      {0, 0, 2}, {0, -1, 1},
                            {w - 1, h - 1, 1}, {0, h, 0},   {-1, h - 1, 0}, {2, 1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ring.coversPoint(ox + c[0] * 128 + 5, oz + c[1] * 128 + 5), c[2]) << c[0] << "," << c[1];
    // tileAt is stricter than coversPoint: one unit left of the window it gives null, where
    // coversPoint can still answer 1.
    EXPECT_EQ(ring.tileAt(ox - 1, oz), nullptr);
    EXPECT_EQ(ring.tileAt(ox + w * 128, oz), nullptr);
    EXPECT_EQ(ring.tileAt(ox, oz), &ring.at(0, 0));
}

class CountingLevels : public LevelSet {
public:
    explicit CountingLevels(int count) : LevelSet(count) {
        for (int i = 0; i < count; ++i) levels()[size_t(i)] = std::make_unique<CountingRing>(i, 3, 3, kFar, kFar);
    }
    CountingRing& at(int level) { return static_cast<CountingRing&>(ring(level)); }
};

TEST(LevelSet, QueriesFallBackToCoarserLevels) {
    CountingLevels set(5);
    set.recentre(0, 0);
    // The non-null start value shows that out is cleared when no level is ready.
    void* out = reinterpret_cast<void*>(1);
    int level = 9;
    set.firstReadyFrom(&level, 0, 0, &out);
    EXPECT_EQ(level, 4) << "a level beyond the count starts at the last";
    EXPECT_EQ(out, nullptr);
    // Level 3 ready at the point: asking from level 1 answers level 3.
    set.at(3).tileAt(0, 0)->dataNow(&out);
    level = 1;
    set.firstReadyFrom(&level, 0, 0, &out);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(out, set.at(3).tileAt(0, 0));
    // A point outside level 1's ring but inside level 2's builds there at once.
    const int x = 600;
    // Without this premise the step to level 2 below would prove nothing about falling back.
    ASSERT_EQ(set.at(1).tileAt(x, 0), nullptr);
    level = 1;
    set.firstDataNowFrom(&level, x, 0, &out);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(out, set.at(2).tileAt(x, 0));
    EXPECT_TRUE(set.at(2).tileAt(x, 0)->ready());
    EXPECT_EQ(set.covers(5, 0, 0), 0);
    EXPECT_EQ(set.tileAt(5, 0, 0), nullptr);
    EXPECT_EQ(set.tileAt(-1, 0, 0), nullptr);
}

// A cell ring that remembers the position each cell was filled for.
class RecordingCells : public CellRing {
public:
    RecordingCells(int shift, int w, int x, int z)
        : CellRing(shift, w, w, x, z), cells(size_t(w * w)), fills(size_t(w * w)) {}
    // The position comes from the current origin, so recentre must have moved the origin before it
    // asks for a fill. The ranges leave out c1 and r1, and cellIndex turns window places into
    // storage slots.
    void fillRect(int c0, int c1, int r0, int r1) override {
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                const size_t i = size_t(cellIndex(c, r));
                cells[i] = {originX() + (c << shift()), originZ() + (r << shift())};
                ++fills[i];
            }
        }
    }
    std::vector<Position> cells;
    std::vector<int> fills;
};

TEST(CellRing, RandomWalkFillsExactlyTheCellsThatComeIn) {
    std::mt19937 random(3);
    const int w = 6, shift = 4;
    RecordingCells ring(shift, w, kFar, kFar);
    std::set<Position> before;
    int x = 0, z = 0;
    for (int step = 0; step < 300; ++step) {
        const int kind = int(random() % 4);
        if (kind == 0) {
            x += (int(random() % 3) - 1) << shift;
            z += (int(random() % 3) - 1) << shift;
        } else if (kind == 1) {
            x += int(random() % 40) - 20;
        } else if (kind == 2) {
            z -= (int(random() % 12)) << shift;  // sometimes a jump of the width or more
        } else {
            x -= int(random() % 2000);
        }
        // The counts restart but cells does not, so a cell that stayed in view must still hold
        // what an earlier fill wrote.
        std::fill(ring.fills.begin(), ring.fills.end(), 0);
        ring.recentre(x, z);
        ASSERT_EQ(ring.originX(), (x & (-1 << shift)) - (w / 2 << shift));
        std::set<Position> now;
        for (int r = 0; r < w; ++r) {
            for (int c = 0; c < w; ++c) {
                const Position p{ring.originX() + (c << shift), ring.originZ() + (r << shift)};
                now.insert(p);
                const size_t i = size_t(ring.cellIndex(c, r));
                ASSERT_EQ(ring.cells[i], p) << step;
                ASSERT_EQ(ring.fills[i], before.count(p) ? 0 : 1) << step;
            }
        }
        before = now;
    }
}

TEST(CellRing, DiagonalMoveFillsOneRowAndTheRestOfAColumn) {
    const int w = 6, shift = 3;
    // The ring starts in place at (0, 0), so the move fills a new row of 6 and the other 5 cells
    // of a new column, 11 in sum and not the whole 36.
    RecordingCells ring(shift, w, 0, 0);
    ring.recentre(1 << shift, -(1 << shift));
    int total = 0;
    for (int f : ring.fills) {
        EXPECT_LE(f, 1);
        total += f;
    }
    EXPECT_EQ(total, w + w - 1);
}

}  // namespace
