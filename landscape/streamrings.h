// The streaming machinery of the landscape: tiles with a ready flag and a
// build step, toroidal windows of tiles (with a build queue) and of cells
// that follow the camera and refresh only what scrolls in, and the sets of
// rings, one per level of detail. Positions are level-0 samples of the
// height pyramid.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t kTileReadyFlag = 0x400;

// v modulo n in 0 .. n - 1, also for negative v: a ring position after a scroll.
inline int wrap(int v, int n) {
    v %= n;
    return v < 0 ? v + n : v;
}

// build() answers.
constexpr int kBuildNothing = 1;
constexpr int kBuildReady = 1024;

class StreamTile {
public:
    explicit StreamTile(int level) : level_(level) {}
    virtual ~StreamTile() = default;
    StreamTile(const StreamTile&) = delete;
    StreamTile& operator=(const StreamTile&) = delete;

    // The data and the flags when ready; null and 0 otherwise.
    virtual uint32_t dataIfReady(void** out);
    // Builds the tile first when it is not ready.
    virtual uint32_t dataNow(void** out);
    // A new place: every flag is cleared, the tile is no longer ready.
    virtual void placeAt(int x, int z);
    // One build step: kBuildNothing when ready already, kBuildReady when it
    // became ready, anything else while in progress. With force the tile
    // first moves to (x, z). The base does nothing and answers 0.
    virtual int build(int x, int z, int force);

    uint32_t flags() const { return flags_; }
    int level() const { return level_; }
    int originX() const { return originX_; }
    int originZ() const { return originZ_; }
    bool ready() const { return (flags_ & kTileReadyFlag) != 0; }

protected:
    uint32_t flags_ = 0;
    int level_;
    int originX_ = 0;
    int originZ_ = 0;
    void* data_ = nullptr;  // owned by the subclass
};

class TileRing {
public:
    // Tiles of 128 x 2^level samples; the subclass fills every slot of
    // tiles() with an unplaced tile.
    TileRing(int level, int width, int height, int centreX, int centreZ);
    virtual ~TileRing();
    TileRing(const TileRing&) = delete;
    TileRing& operator=(const TileRing&) = delete;

    // Scrolls by whole tiles so that the point's tile is the centre one; the
    // tiles that come in are placed and queued, none twice.
    virtual void recentre(int x, int z);
    virtual uint32_t dataIfReadyAt(int x, int z, void** out);
    virtual uint32_t dataNowAt(int x, int z, void** out);
    // Window columns c0 <= c < c1, rows r0 <= r < r1.
    virtual void placeRect(int c0, int c1, int r0, int r1);
    // Builds until one tile that needed work is done or is still in
    // progress; 1 when some tile needed work, else 0.
    virtual int processQueue();
    virtual int coversPoint(int x, int z);
    virtual void placeAll();
    virtual void buildAll();
    virtual StreamTile* tileAt(int x, int z);

    int level() const { return level_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int tileShift() const { return shift_; }
    int tileSize() const { return tileSize_; }
    int originX() const { return originX_; }
    int originZ() const { return originZ_; }
    int centreX() const { return centreX_; }
    int centreZ() const { return centreZ_; }
    int ringColumn() const { return ringColumn_; }
    int ringRow() const { return ringRow_; }
    int queueCount() const { return queueCount_; }
    int lastBuildResult() const { return lastBuildResult_; }
    // The tile at a window position (0 <= column < width, 0 <= row < height).
    StreamTile* tileAtWindow(int column, int row);

protected:
    std::vector<std::unique_ptr<StreamTile>>& tiles() { return tiles_; }

private:
    int ringColumn_ = 0;
    int ringRow_ = 0;
    int level_;
    int shift_;
    int width_;
    int height_;
    int halfWidth_;
    int halfHeight_;
    int tileSize_;
    int originX_;
    int originZ_;
    int mask_;
    int centreX_;
    int centreZ_;
    std::vector<std::unique_ptr<StreamTile>> tiles_;
    int queueCount_ = 0;
    int lastBuildResult_ = 0;
    std::vector<StreamTile*> queue_;
};

class LevelSet {
public:
    explicit LevelSet(int count);
    virtual ~LevelSet();
    LevelSet(const LevelSet&) = delete;
    LevelSet& operator=(const LevelSet&) = delete;

    // Every level, from the coarsest to the finest.
    virtual void recentre(int x, int z);
    virtual int covers(int level, int x, int z);
    // The first level from *level on whose ring has a ready tile at the
    // point; *level ends at the level that answered (or the last asked).
    virtual int firstReadyFrom(int* level, int x, int z, void** out);
    virtual uint32_t readyDataAt(int level, int x, int z, void** out);
    virtual uint32_t dataNowAt(int level, int x, int z, void** out);
    virtual int firstDataNowFrom(int* level, int x, int z, void** out);
    virtual StreamTile* tileAt(int level, int x, int z);

    int levelCount() const { return int(levels_.size()); }
    TileRing& ring(int level) { return *levels_[size_t(level)]; }

protected:
    // The subclass fills every level, finest first.
    std::vector<std::unique_ptr<TileRing>>& levels() { return levels_; }

private:
    int clampLevel(int level) const;
    // From *level on, the first ring that answers `ask` with data.
    int firstFrom(uint32_t (TileRing::*ask)(int, int, void**), int* level, int x, int z, void** out);
    std::vector<std::unique_ptr<TileRing>> levels_;
};

class CellRing {
public:
    CellRing(int shift, int width, int height, int centreX, int centreZ);
    virtual ~CellRing() = default;

    virtual void recentre(int x, int z);
    // Window cell columns c0 <= c < c1 and rows r0 <= r < r1 came in; the
    // base does nothing.
    virtual void fillRect(int c0, int c1, int r0, int r1);

    int shift() const { return shift_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    int originX() const { return originX_; }
    int originZ() const { return originZ_; }
    int ringColumn() const { return ringColumn_; }
    int ringRow() const { return ringRow_; }
    // The cell array index of a window position.
    int cellIndex(int column, int row) const {
        int c = column + ringColumn_;
        if (c >= width_) c -= width_;
        int r = row + ringRow_;
        if (r >= height_) r -= height_;
        return r * width_ + c;
    }

protected:
    // The origin the window takes for a centre.
    int originForX(int x) const { return (x & mask_) - halfWidth_; }
    int originForZ(int z) const { return (z & mask_) - halfHeight_; }
    // Puts the origin at (x, z), whole cells away: the ring turns by the
    // cells scrolled, or starts at 0 again with reset. Fills nothing.
    void moveOrigin(int x, int z, bool reset);

private:
    int ringColumn_ = 0;
    int ringRow_ = 0;
    int shift_;
    int width_;
    int height_;
    int cellWidth_;
    int cellHeight_;
    int originX_;
    int originZ_;
    int mask_;
    int halfWidth_;
    int halfHeight_;
};

// Clears the cells of window columns c0 <= c < c1 and rows r0 <= r < r1 and
// marks them as left for a later fill; count grows by those not marked yet.
template <class Cell>
void markPendingRect(const CellRing& ring, std::vector<Cell>& cells, std::vector<uint8_t>& pending, int& count, int c0,
                     int c1, int r0, int r1) {
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const size_t i = size_t(ring.cellIndex(c, r));
            cells[i] = Cell{};
            if (!pending[i]) {
                pending[i] = 1;
                ++count;
            }
        }
}
