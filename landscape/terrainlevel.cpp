/*
 * Builds the cells of a terrain level from the height pyramid and marks which of them are drawn,
 * refined or split. Heights become errors in computeCell, and propagateErrors carries those errors
 * from finer levels to coarser ones, so a coarse cell knows the largest error recorded beneath it.
 * Selection runs the other way: select descends through finer_ while errors exceed the tolerance,
 * and agreeEdge and forceSplit climb back through coarser_ to keep neighbours consistent. Moves of
 * the window go through recentre, which computes new cells at once or leaves them to fillPending.
 * The levels share one TerrainContext, which must outlive them.
 */
#include "landscape/terrainlevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "coms/viewfrustum.h"

namespace {

// Cells at or past this many metres from the viewer tolerate no more error
// than 16 bits hold.
constexpr double kMaxTolerance = 65535;

// Clamps instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464 and make a
// large error look small.
uint16_t saturated16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

}  // namespace

// The buffers take their full size here: 32768 triangles need 98304 indices, which 16-bit index
// values can serve because a batch has at most 16641 vertices.
TerrainContext::TerrainContext()
    : vertices(size_t(kBatchMaxVertices)),
      indices(size_t(kBatchMaxIndices)),
      grid(size_t(kBatchGridAllocated), 0xffffffffu) {}

// A shift of at least 1 keeps the half-cell shift from going negative. The cells start cleared;
// nothing is read from the pyramid until computeCells, recentre or fillPending runs.
TerrainLevel::TerrainLevel(int shift, int cells, float sampleSpacing, int centreX, int centreZ, TerrainContext& context)
    : CellRing(std::max(shift, 1), std::max(cells, 1), std::max(cells, 1), centreX, centreZ),
      cells_(size_t(width()) * size_t(width())),
      pending_(cells_.size(), 0),
      halfCell_(1 << (this->shift() - 1)),
      cellSizeMetres_(float(std::ldexp(double(sampleSpacing), this->shift()))),
      halfCellMetres_(float(std::ldexp(double(sampleSpacing), this->shift() - 1))),
      context_(context) {
    setOriginMetres();
}

TerrainLevel::~TerrainLevel() = default;

// The links are plain pointers that the level does not own. A null coarser level ends the upward
// walks, and a null finer level ends the descent.
void TerrainLevel::link(TerrainLevel* finer, TerrainLevel* coarser) {
    finer_ = finer;
    coarser_ = coarser;
}

// Must follow each moveOrigin, because select places the bounding spheres from these values. The
// product is formed in double so that a far origin is rounded just once, on the way to float.
void TerrainLevel::setOriginMetres() {
    originXMetres_ = float(double(originX()) * context_.sampleSpacing);
    originZMetres_ = float(double(originZ()) * context_.sampleSpacing);
}

// The right shift rounds down, so a point one sample before the origin gives index -1 and is
// rejected; a division would round it to cell 0.
TerrainCell* TerrainLevel::cellAt(int x, int z) {
    const int c = (x - originX()) >> shift();
    const int r = (z - originZ()) >> shift();
    if (c < 0 || c >= width() || r < 0 || r >= width()) return nullptr;
    return &cells_[size_t(cellIndex(c, r))];
}

// Starts from a cleared cell, so the flags and child errors are lost too; the child errors come
// back when propagateErrors next passes over the cell. Without a tile the nine heights stay 0 and
// the base error is just the floor.
void TerrainLevel::computeCell(int column, int row) {
    TerrainCell& cell = cells_[size_t(cellIndex(column, row))];
    cell = TerrainCell{};
    const int s = shift();
    const int cx = originX() + (column << s) + halfCell_;
    const int cz = originZ() + (row << s) + halfCell_;

    // The nine samples half a cell apart, from the finest ring that covers
    // the centre (built now if it must be).
    int h[9] = {};
    if (HeightPyramid* pyramid = context_.pyramid) {
        int level = s - 1;
        void* data = nullptr;
        pyramid->firstDataNowFrom(&level, cx, cz, &data);
        const StreamTile* tile = data ? pyramid->tileAt(level, cx, cz) : nullptr;
        if (tile) {
            const auto* words = static_cast<const uint32_t*>(data);
            // The step is half a cell counted in the tile's own samples: for shift 5 and a level 2
            // tile it is 4 samples of 4, or 16. A tile coarser than half a cell gives step 0, so
            // the nine heights are equal and the measured errors are 0.
            const int step = level > s - 1 ? 0 : 1 << (s - level - 1);
            const int ci = (cx - tile->originX()) >> level;
            const int ri = (cz - tile->originZ()) >> level;
            for (int k = 0; k < 9; ++k) {
                // Positions past the tile's border repeat its border sample, which keeps the read
                // inside the tile.
                const int i = std::clamp(ci + (k % 3 - 1) * step, 0, kTileSpan);
                const int j = std::clamp(ri + (k / 3 - 1) * step, 0, kTileSpan);
                h[k] = int(words[j * kTileSamples + i] & kSampleHeightMask);
            }
        }
    }
    // TL TC TR / ML C MR / BL BC BR, rows from z- to z+.
    const int tl = h[0], tc = h[1], tr = h[2], mr = h[5], c = h[4], bl = h[6], br = h[8];
    // An edge's error is how far its middle sample lies from the straight line between its
    // corners: corners 100 and 120 with a middle of 130 give 20. Two edges are enough, since the
    // z+ and x- edges are measured by the neighbours that share them.
    cell.edgeErrorZMinus = uint16_t(std::abs(((tl + tr) >> 1) - tc));
    cell.edgeErrorXPlus = uint16_t(std::abs(((tr + br) >> 1) - mr));
    const int diagonal = std::max(std::abs(((tl + br) >> 1) - c), std::abs(((tr + bl) >> 1) - c));
    // The floor grows with the cell: a minCellError of 1 gives 8 at shift 7 and 0 at shift 3.
    const int64_t floor = (int64_t(context_.minCellError) << s) >> 4;
    const int own = std::max({int(cell.edgeErrorZMinus), int(cell.edgeErrorXPlus), diagonal});
    cell.baseError = saturated16(std::max<int64_t>(own, floor));
    cell.ownError = cell.baseError;

    // The sphere is centred halfway between the lowest and highest of the nine samples; its radius
    // joins half the cell's diagonal with half that height range. A flat 1280 m cell has a radius
    // of 905 m, stored as 1 + 113 = 114, or 912 m; the added one makes up for the truncation.
    const auto [lo, hi] = std::minmax_element(h, h + 9);
    cell.midHeight = uint16_t((*lo + *hi) >> 1);
    const double spread = double((*hi - *lo) >> 1) * context_.heightScale;
    const double size = cellSizeMetres_;
    const double radius = std::sqrt(size * size / 2 + spread * spread);
    cell.radius8 = saturated16(1 + int64_t(std::min(radius / 8, 1e9)));
}

void TerrainLevel::computeCells(int c0, int c1, int r0, int r1) {
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, width());
    r1 = std::min(r1, width());
    if (c0 >= c1 || r0 >= r1) return;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) computeCell(c, r);
    if (coarser_)
        coarser_->propagateErrors(originX() + (c0 << shift()), originX() + (c1 << shift()) - 1,
                                  originZ() + (r0 << shift()), originZ() + (r1 << shift()) - 1);
}

// The smaller side is the strip's thickness, so a one-column scroll counts as 1 however long the
// column is. Work still pending here or on a coarser level defers even thin strips, which keeps
// the coarse-to-fine order.
bool TerrainLevel::defers(int columns, int rows) const {
    if (!context_.pyramid || !context_.pyramid->deferredFills()) return false;
    if (std::min(columns, rows) > kImmediateStripCells) return true;
    for (const TerrainLevel* level = this; level; level = level->coarser_)
        if (level->pendingCount_ > 0) return true;
    return false;
}

void TerrainLevel::fillCells(int c0, int c1, int r0, int r1) {
    if (!defers(c1 - c0, r1 - r0)) {
        computeCells(c0, c1, r0, r1);
        return;
    }
    // The coarser levels are updated even though nothing is computed yet: they must drop the
    // errors of the cells that stood here before, or they would refine into cleared ones.
    markPendingRect(*this, cells_, pending_, pendingCount_, c0, c1, r0, r1);
    if (coarser_)
        coarser_->propagateErrors(originX() + (c0 << shift()), originX() + (c1 << shift()) - 1,
                                  originZ() + (r0 << shift()), originZ() + (r1 << shift()) - 1);
}

// May stop in the middle of a row when the budget runs out; the remaining marks let the next call
// carry on from there.
void TerrainLevel::fillPending() {
    HeightPyramid* pyramid = context_.pyramid;
    if (!pyramid) return;
    const int n = width(), s = shift();
    for (int r = 0; r < n && pendingCount_ > 0 && pyramid->fillBudgetLeft(); ++r) {
        int first = n, last = -1;
        for (int c = 0; c < n && pyramid->fillBudgetLeft(); ++c) {
            uint8_t& mark = pending_[size_t(cellIndex(c, r))];
            if (!mark) continue;
            mark = 0;
            --pendingCount_;
            computeCell(c, r);
            pyramid->takeFillCell();
            first = std::min(first, c);
            last = c;
        }
        // The new cells take their children's errors and hand theirs up.
        if (last >= 0)
            propagateErrors(originX() + (first << s), originX() + ((last + 1) << s) - 1, originZ() + (r << s),
                            originZ() + ((r + 1) << s) - 1);
    }
}

// Bit 0 of q steps along x and bit 1 along z, the same numbering as the quadrant flags.
void TerrainLevel::childErrors(int x, int z, TerrainCell& cell) const {
    const int at[4][2] = {{x, z}, {x + cellWidth(), z}, {x, z + cellWidth()}, {x + cellWidth(), z + cellWidth()}};
    for (int q = 0; q < 4; ++q) {
        const int c = (at[q][0] - originX()) >> shift();
        const int r = (at[q][1] - originZ()) >> shift();
        cell.childError[q] =
            c < 0 || c >= width() || r < 0 || r >= width() ? 0 : cells_[size_t(cellIndex(c, r))].ownError;
    }
}

// Starts again from baseError, so ownError can fall as well as rise: a base of 8 with children 3,
// 12, 0 and 5 gives 12, and 8 once the 12 has scrolled away.
void TerrainLevel::takeChildErrors(int column, int row) {
    const size_t i = size_t(cellIndex(column, row));
    if (pending_[i]) return;  // stays cleared until it is filled
    TerrainCell& cell = cells_[i];
    if (finer_) finer_->childErrors(originX() + (column << shift()), originZ() + (row << shift()), cell);
    uint16_t e = cell.baseError;
    for (uint16_t child : cell.childError) e = std::max(e, child);
    cell.ownError = e;
}

// Runs from fine to coarse because a level reads the ownError values that the step before has just
// settled. Bounds outside a window clamp to an empty range.
void TerrainLevel::propagateErrors(int x0, int x1, int z0, int z1) {
    for (TerrainLevel* level = this; level; level = level->coarser_) {
        const int s = level->shift();
        const int c0 = std::max((x0 - level->originX()) >> s, 0);
        const int c1 = std::min((x1 - level->originX()) >> s, level->width() - 1);
        const int r0 = std::max((z0 - level->originZ()) >> s, 0);
        const int r1 = std::min((z1 - level->originZ()) >> s, level->width() - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) level->takeChildErrors(c, r);
    }
}

// Surviving cells are not copied; the strips that came into view are refilled, in coordinates of
// the new window. That is why the origin moves first and the old one is kept for the coarser
// levels.
void TerrainLevel::recentre(int x, int z) {
    const int newX = originForX(x), newZ = originForZ(z);
    const int s = shift(), n = width();
    const int dx = (newX - originX()) >> s;
    const int dz = (newZ - originZ()) >> s;
    if (dx == 0 && dz == 0) return;
    const int oldX = originX(), oldZ = originZ();
    const int extent = n << s;

    if (std::abs(dx) + std::abs(dz) > n) {
        moveOrigin(newX, newZ, true);
        setOriginMetres();
        fillCells(0, n, 0, n);
        if (coarser_) coarser_->propagateErrors(oldX, oldX + extent - 1, oldZ, oldZ + extent - 1);
        return;
    }
    moveOrigin(newX, newZ, false);
    setOriginMetres();
    if (dx > 0) fillCells(n - dx, n, 0, n);
    if (dx < 0) fillCells(0, -dx, 0, n);
    if (dz > 0) fillCells(0, n, n - dz, n);
    if (dz < 0) fillCells(0, n, 0, -dz);
    // The coarser cells over what scrolled out lose those children, so that
    // a scrolled stack refines exactly as one built where it now stands.
    if (!coarser_) return;
    // With dx = 2 at shift 4, the 32 samples from oldX to oldX + 31 have left the window. A
    // negative dx frees the same width at the far side.
    if (dx > 0) coarser_->propagateErrors(oldX, oldX + (dx << s) - 1, oldZ, oldZ + extent - 1);
    if (dx < 0) coarser_->propagateErrors(oldX + extent + (dx << s), oldX + extent - 1, oldZ, oldZ + extent - 1);
    if (dz > 0) coarser_->propagateErrors(oldX, oldX + extent - 1, oldZ, oldZ + (dz << s) - 1);
    if (dz < 0) coarser_->propagateErrors(oldX, oldX + extent - 1, oldZ + extent + (dz << s), oldZ + extent - 1);
}

void TerrainLevel::selectAll() {
    for (int r = 0; r < width(); ++r)
        for (int c = 0; c < width(); ++c)
            select(originX() + (c << shift()), originZ() + (r << shift()), kSphereIntersecting);
}

// Sets the matching bit on the neighbour, so both sides split their common edge. At the window's
// rim there is no neighbour, and the caller drops the bit.
bool TerrainLevel::agreeEdge(int column, int row, int x, int z, uint16_t edge) {
    int c = column, r = row, nx = x, nz = z;
    uint16_t match = 0;
    bool inside = false;
    switch (edge) {
        case kCellSplitZMinus:
            inside = row > 0;
            r = row - 1;
            nz = z - cellWidth();
            match = kCellSplitZPlus;
            break;
        case kCellSplitXMinus:
            inside = column > 0;
            c = column - 1;
            nx = x - cellWidth();
            match = kCellSplitXPlus;
            break;
        case kCellSplitZPlus:
            inside = row < width() - 1;
            r = row + 1;
            nz = z + cellWidth();
            match = kCellSplitZMinus;
            break;
        default:
            inside = column < width() - 1;
            c = column + 1;
            nx = x + cellWidth();
            match = kCellSplitXMinus;
            break;
    }
    if (!inside) return false;
    TerrainCell& neighbour = cells_[size_t(cellIndex(c, r))];
    neighbour.flags |= match;
    // A neighbour the selection did not reach must still be drawn at this
    // level: its parent hands it down.
    if (!(neighbour.flags & kCellVisited) && coarser_) {
        // Marked before the call so that the parent is asked just once. The recursion ends because
        // each forceSplit works one level coarser.
        neighbour.flags |= kCellVisited;
        coarser_->forceSplit(nx, nz);
    }
    return true;
}

// The flags gather bits and are not cleared here, so bits left from an earlier selection would
// still count.
void TerrainLevel::select(int x, int z, uint16_t code) {
    const int c = (x - originX()) >> shift();
    const int r = (z - originZ()) >> shift();
    if (c < 0 || c >= width() || r < 0 || r >= width()) return;
    TerrainCell& cell = cells_[size_t(cellIndex(c, r))];
    cell.flags |= kCellVisited;
    const Vector3 centre{float(c) * cellSizeMetres_ + originXMetres_ + halfCellMetres_,
                         float(cell.midHeight) * context_.heightScale,
                         float(r) * cellSizeMetres_ + originZMetres_ + halfCellMetres_};
    // A result other than intersecting is handed down to the children, which then skip their own
    // sphere test.
    if (code == kSphereIntersecting && context_.frustum)
        code = context_.frustum->testSphere(centre, float(cell.radius8) * 8);
    if (code == kSphereOutside) {
        cell.flags |= kCellCulled;
        return;
    }
    uint16_t flags = cell.flags | code;

    const Vector3 eye = context_.frustum ? context_.frustum->eye : Vector3{};
    // The distance is shortened by about one cell diagonal, so close cells tolerate nothing. With
    // 0.01 units per metre, a 1000 m cell 5000 m away gets 3596 m and a tolerance of 36: a child
    // error of 37 refines, 36 does not.
    const double distance = std::max(0.0, double(length(eye - centre)) - 1.404 * cellSizeMetres_);
    const uint16_t tolerance =
        uint16_t(roundedWithin(double(context_.errorPerMetre) * distance, 0, int64_t(kMaxTolerance)));
    uint16_t measure = tolerance;
    // Near the viewer every quadrant with any error is refined, so that the
    // mesh is at least as fine as the height rings there.
    if (shift() > kBatchShift && context_.pyramid && context_.pyramid->covers(shift() - 8, x, z)) measure = 0;

    for (int q = 0; q < 4; ++q) {
        // A child outside the finer window, or still pending, has error 0 and fails this test even
        // at measure 0, so this level draws its ground.
        if (cell.childError[q] <= measure) continue;
        flags |= kQuadrantBits[q];
        if (finer_) finer_->select(x + ((q & 1) ? halfCell_ : 0), z + ((q & 2) ? halfCell_ : 0), code);
    }
    if (tolerance < cell.edgeErrorZMinus) flags |= kCellSplitZMinus;
    if (tolerance < cell.edgeErrorXPlus) flags |= kCellSplitXPlus;

    for (uint16_t edge : {kCellSplitZMinus, kCellSplitXMinus, kCellSplitZPlus, kCellSplitXPlus}) {
        if ((flags & edge) && !agreeEdge(c, r, x, z, edge)) flags &= uint16_t(~edge);
    }
    // Merged rather than assigned: a finer level's forceSplit may have added bits to this cell
    // since the flags were copied.
    cell.flags |= flags;
}

// Called from the finer level with a point in one of its cells; makes this level hand that
// quadrant down, and its own parent hand this cell down if it was not yet visited.
void TerrainLevel::forceSplit(int x, int z) {
    const int c = (x - originX()) >> shift();
    const int r = (z - originZ()) >> shift();
    if (c < 0 || c >= width() || r < 0 || r >= width()) return;
    TerrainCell& cell = cells_[size_t(cellIndex(c, r))];
    // At shift 4 with origin 0, the point (24, 40) lies in column 1, row 2; the half-cell bits are
    // 1 and 1, giving quadrant 3.
    const int q = 2 * (((z - originZ()) >> (shift() - 1)) & 1) + (((x - originX()) >> (shift() - 1)) & 1);
    uint16_t bits = uint16_t(1u << q);
    if (coarser_ && !(cell.flags & kCellVisited)) {
        bits |= kCellVisited;
        coarser_->forceSplit(x, z);
    }
    // Edges the cell already holds are left out, so the neighbours are asked about new ones alone.
    const uint16_t added = uint16_t(kQuadrantBits[q] & kCellSplitAll & ~cell.flags);
    for (uint16_t edge : {kCellSplitZMinus, kCellSplitXMinus, kCellSplitZPlus, kCellSplitXPlus}) {
        if ((added & edge) && agreeEdge(c, r, x, z, edge)) bits |= edge;
    }
    cell.flags |= bits;
}
