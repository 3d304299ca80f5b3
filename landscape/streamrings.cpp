/*
 * Keeps windows of tiles and cells around a moving centre without moving their storage. A window
 * position becomes an array position by adding a ring offset and wrapping, so a scroll turns the
 * offset, shifts the origin and refreshes just the strips that come in. Tile rings place those
 * tiles, which makes them unready, and queue them for processQueue to build step by step; cell
 * rings pass the strips to fillRect. A level set asks its rings in turn, from a given level
 * towards the coarser ones, until one answers with data.
 */
#include "landscape/streamrings.h"

#include <algorithm>

#include "landscape/tilegeometry.h"

namespace {

// The strip of a window axis that a scroll by d brings in, and the part that
// stays; a scroll of the whole size or more brings everything in.
struct Strip {
    int newFirst, newEnd, stayFirst, stayEnd;
};

// Positions are those of the window after the scroll. With size 5, d = 2 brings in 3 and 4 and
// keeps 0 to 2; d = -2 brings in 0 and 1 and keeps 2 to 4.
Strip stripOf(int d, int size) {
    if (d >= size || d <= -size) return {0, size, 0, 0};
    if (d > 0) return {size - d, size, 0, size - d};
    if (d < 0) return {0, -d, -d, size};
    return {0, 0, 0, size};
}

}  // namespace

uint32_t StreamTile::dataIfReady(void** out) {
    if (ready()) {
        *out = data_;
        return flags_;
    }
    *out = nullptr;
    return 0;
}

uint32_t StreamTile::dataNow(void** out) {
    if (!ready()) build(0, 0, 0);
    *out = data_;
    return flags_;
}

void StreamTile::placeAt(int x, int z) {
    originX_ = x;
    originZ_ = z;
    flags_ = 0;
}

int StreamTile::build(int, int, int) { return 0; }

TileRing::TileRing(int level, int width, int height, int centreX, int centreZ)
    : level_(level),
      shift_(level + kTileShift),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      halfWidth_((width_ / 2) << shift_),
      halfHeight_((height_ / 2) << shift_),
      tileSize_(1 << shift_),
      mask_(-1 << shift_),
      // The centre is kept on its tile's corner, so that a scroll always
      // moves the origin by whole tiles.
      centreX_(centreX & mask_),
      centreZ_(centreZ & mask_),
      tiles_(size_t(width_) * size_t(height_)),
      queue_(size_t(3) * size_t(width_) * size_t(height_), nullptr) {
    // Set here because the origins are declared ahead of the mask and the centre they are computed
    // from, and members are initialized in order of declaration.
    originX_ = (centreX_ - halfWidth_) & mask_;
    originZ_ = (centreZ_ - halfHeight_) & mask_;
}

TileRing::~TileRing() = default;

StreamTile* TileRing::tileAtWindow(int column, int row) {
    int c = column + ringColumn_;
    if (c >= width_) c -= width_;
    int r = row + ringRow_;
    if (r >= height_) r -= height_;
    return tiles_[size_t(r) * size_t(width_) + size_t(c)].get();
}

void TileRing::recentre(int x, int z) {
    const int cx = x & mask_, cz = z & mask_;
    const int dx = (cx - centreX_) >> shift_;
    const int dz = (cz - centreZ_) >> shift_;
    if (dx == 0 && dz == 0) return;
    centreX_ = cx;
    centreZ_ = cz;
    const Strip rows = stripOf(dz, height_);
    const Strip columns = stripOf(dx, width_);
    if (dz != 0) {
        originZ_ = centreZ_ - halfHeight_;
        // With 5 rows, an offset of 4 and dz = 2, the offset becomes wrap(6, 5) = 1, the array row
        // that was window row 2 before. When no row stays, all are placed anew and the offset can
        // start at 0.
        ringRow_ = rows.stayEnd == rows.stayFirst ? 0 : wrap(ringRow_ + dz, height_);
    }
    if (dx != 0) {
        originX_ = centreX_ - halfWidth_;
        ringColumn_ = columns.stayEnd == columns.stayFirst ? 0 : wrap(ringColumn_ + dx, width_);
    }
    // Placing comes after the origins and ring offsets are renewed, since placeRect works from
    // both. Rows come in over the full width, so the columns take just the rows that stayed and no
    // corner tile is queued twice.
    if (dz != 0) placeRect(0, width_, rows.newFirst, rows.newEnd);
    if (dx != 0) placeRect(columns.newFirst, columns.newEnd, rows.stayFirst, rows.stayEnd);

    const int capacity = width_ * height_;
    // A scroll adds at most one window of entries, so cutting back at two windows keeps the queue
    // within its three. The rebuilt queue names each unready tile once, without the repeats of
    // tiles that scrolled in again before they were built.
    if (queueCount_ >= 2 * capacity) {
        queueCount_ = 0;
        for (auto& tile : tiles_) {
            void* data = nullptr;
            if (tile->dataIfReady(&data) == 0) queue_[size_t(queueCount_++)] = tile.get();
        }
    }
}

void TileRing::placeRect(int c0, int c1, int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            StreamTile* tile = tileAtWindow(c, r);
            tile->placeAt((c << shift_) + originX_, (r << shift_) + originZ_);
            if (queueCount_ < int(queue_.size())) queue_[size_t(queueCount_++)] = tile;
        }
    }
}

int TileRing::processQueue() {
    if (queueCount_ == 0) return 0;
    int passed = 0;
    bool worked = false;
    int answer = 0;
    while (passed < queueCount_) {
        answer = queue_[size_t(passed)]->build(0, 0, 0);
        if (answer == kBuildNothing) {
            ++passed;
            continue;
        }
        worked = true;
        if (answer == kBuildReady) ++passed;
        break;
    }
    // With A ready already, B finished now and C waiting, passed is 2 and C moves to the head. A
    // tile still in progress is not counted, so it stays first and goes on at the next call.
    std::copy(queue_.begin() + passed, queue_.begin() + queueCount_, queue_.begin());
    queueCount_ -= passed;
    lastBuildResult_ = answer;
    return worked ? 1 : 0;
}

StreamTile* TileRing::tileAt(int x, int z) {
    // The shift rounds down where a division would round towards 0, so a point just left of the
    // origin gives column -1 and is refused.
    const int c = (x - originX_) >> shift_;
    const int r = (z - originZ_) >> shift_;
    if (c < 0 || c >= width_ || r < 0 || r >= height_) return nullptr;
    return tileAtWindow(c, r);
}

uint32_t TileRing::dataIfReadyAt(int x, int z, void** out) {
    StreamTile* tile = tileAt(x, z);
    if (!tile) {
        *out = nullptr;
        return 0;
    }
    return tile->dataIfReady(out);
}

uint32_t TileRing::dataNowAt(int x, int z, void** out) {
    StreamTile* tile = tileAt(x, z);
    if (!tile) {
        *out = nullptr;
        return 0;
    }
    return tile->dataNow(out);
}

int TileRing::coversPoint(int x, int z) {
    const int c = (x - originX_) >> shift_;
    const int r = (z - originZ_) >> shift_;
    const auto inside = [this](int col, int row) { return col >= 0 && col < width_ && row >= 0 && row < height_; };
    int count = inside(c, r) ? 1 : 0;
    if (r >= 0 && r < height_)
        count += inside(c + 1, r + 1) ? 1 : 0;
    else
        count += inside(c, r + 1) ? 1 : 0;
    return count;
}

// The constructor neither places nor queues tiles and recentre handles just what scrolls in, so a
// new ring needs this once its slots are filled.
void TileRing::placeAll() {
    ringColumn_ = ringRow_ = 0;
    queueCount_ = 0;
    placeRect(0, width_, 0, height_);
}

void TileRing::buildAll() {
    for (auto& tile : tiles_) tile->build(0, 0, 0);
}

LevelSet::LevelSet(int count) : levels_(size_t(std::max(count, 1))) {}

LevelSet::~LevelSet() = default;

// There is at least one level, so the range is never empty; with 4 levels, 9 becomes 3 and -1
// becomes 0.
int LevelSet::clampLevel(int level) const { return std::clamp(level, 0, levelCount() - 1); }

void LevelSet::recentre(int x, int z) {
    for (int level = levelCount() - 1; level >= 0; --level) levels_[size_t(level)]->recentre(x, z);
}

int LevelSet::covers(int level, int x, int z) {
    if (level < 0 || level >= levelCount()) return 0;
    return levels_[size_t(level)]->coversPoint(x, z);
}

int LevelSet::firstReadyFrom(int* level, int x, int z, void** out) {
    return firstFrom(&TileRing::dataIfReadyAt, level, x, z, out);
}

uint32_t LevelSet::readyDataAt(int level, int x, int z, void** out) {
    return levels_[size_t(clampLevel(level))]->dataIfReadyAt(x, z, out);
}

uint32_t LevelSet::dataNowAt(int level, int x, int z, void** out) {
    return levels_[size_t(clampLevel(level))]->dataNowAt(x, z, out);
}

int LevelSet::firstDataNowFrom(int* level, int x, int z, void** out) {
    return firstFrom(&TileRing::dataNowAt, level, x, z, out);
}

// The answer is 0 with or without data, so callers have to look at *out and *level.
int LevelSet::firstFrom(uint32_t (TileRing::*ask)(int, int, void**), int* level, int x, int z, void** out) {
    *level = clampLevel(*level);
    *out = nullptr;
    for (; *level < levelCount(); ++*level) {
        (levels_[size_t(*level)].get()->*ask)(x, z, out);
        if (*out) return 0;
        // Leaving before the increment keeps *level on an existing level when no ring had data.
        if (*level == levelCount() - 1) break;
    }
    return 0;
}

StreamTile* LevelSet::tileAt(int level, int x, int z) {
    if (level < 0 || level >= levelCount()) return nullptr;
    return levels_[size_t(level)]->tileAt(x, z);
}

CellRing::CellRing(int shift, int width, int height, int centreX, int centreZ)
    : shift_(shift),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      cellWidth_(1 << shift),
      cellHeight_(1 << shift),
      mask_(-1 << shift),
      halfWidth_((width_ / 2) << shift),
      halfHeight_((height_ / 2) << shift) {
    originX_ = (centreX & mask_) - halfWidth_;
    originZ_ = (centreZ & mask_) - halfHeight_;
}

void CellRing::moveOrigin(int x, int z, bool reset) {
    if (reset) {
        ringColumn_ = ringRow_ = 0;
    } else {
        // The scroll is measured from the old origin, so the offsets turn before the origin is
        // replaced.
        ringColumn_ = wrap(ringColumn_ + ((x - originX_) >> shift_), width_);
        ringRow_ = wrap(ringRow_ + ((z - originZ_) >> shift_), height_);
    }
    originX_ = x;
    originZ_ = z;
}

void CellRing::recentre(int x, int z) {
    const int newX = originForX(x), newZ = originForZ(z);
    const int dx = (newX - originX_) >> shift_;
    const int dz = (newZ - originZ_) >> shift_;
    if (dx == 0 && dz == 0) return;
    // Part of the old window survives only if both axes moved by less than their size. With 16 by
    // 16 cells, dx = 3 fills columns 13 to 15, while dx = 16 refills the whole window from offset
    // 0.
    if (dx < width_ && dx > -width_ && dz < height_ && dz > -height_) {
        moveOrigin(newX, newZ, false);
        const Strip rows = stripOf(dz, height_);
        if (dz != 0) fillRect(0, width_, rows.newFirst, rows.newEnd);
        if (dx != 0) {
            const Strip columns = stripOf(dx, width_);
            fillRect(columns.newFirst, columns.newEnd, rows.stayFirst, rows.stayEnd);
        }
        return;
    }
    moveOrigin(newX, newZ, true);
    fillRect(0, width_, 0, height_);
}

void CellRing::fillRect(int, int, int, int) {}
