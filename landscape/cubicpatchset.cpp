/*
 * Refines terrain heights by fitting cubics along one axis and then the other. A set keeps
 * vertical segments between store rows and one row of horizontal segments per output row.
 * fitFromBlock starts the chain at level 0, fitFromParent derives each deeper level from half of
 * its parent, and evaluate turns the horizontal segments into heights. A child copies every second
 * row from its parent, so points that both levels share keep their height.
 */
#include "landscape/cubicpatchset.h"

#include <algorithm>
#include <cmath>

#include "landscape/tilegeometry.h"

namespace {

constexpr int kOutputRows = kTileSamples;
constexpr int kDeepLevel = 7;  // from here on a set covers part of one store interval
// Added to each sample because evaluate truncates: a sample of 100 is fitted as 100.2, so a small
// rounding error cannot turn it into 99.
constexpr float kSampleLift = 0.2f;

// Halves from 64 at level 0 to 1 at level 6 and stays 1 below that. The clamp keeps the shift
// count valid.
int segmentsAt(int level) { return std::max(64 >> std::clamp(level, 0, 30), 1); }

}  // namespace

CubicSegment fitCubicSegment(float p0, float p1, float p2, float p3, float slopeLimitFactor) {
    const float d = p2 - p1, s0 = p1 - p0, s2 = p3 - p2;
    // The weight of the chord runs from 0.5, the plain average of both slopes, to 1. For 0, 0, 10,
    // 10 and a factor of 0.05 both weights reach 1, both tangents become 10 and the segment is a
    // straight line.
    const float w0 = std::min(std::fabs((d - s0) * slopeLimitFactor) + 0.5f, 1.0f);
    const float w1 = std::min(std::fabs((d - s2) * slopeLimitFactor) + 0.5f, 1.0f);
    const float t0 = (1 - w0) * s0 + w0 * d;
    const float t1 = (1 - w1) * s2 + w1 * d;
    CubicSegment s;
    const float u = d - t0;
    s.c2 = t0 + 3 * u - t1;
    s.c3 = u - s.c2;
    s.c1 = t0;
    s.a = p1;
    return s;
}

CubicPatchSet::CubicPatchSet(int level) {
    const int n = segmentsAt(level);
    horizontal_.resize(size_t(kOutputRows) * size_t(n));
    vertical_.resize(size_t(n) * size_t(n + 3));
    scratch_.resize(size_t(std::max(n * (n + 3), n + 3)));
    setLevel(level);
}

// The accessors use segments_ as their stride, so a change of level makes the old contents
// meaningless until a fit refills them.
void CubicPatchSet::setLevel(int level) {
    level_ = level;
    segments_ = segmentsAt(level);
    // Sets are sized for their deepest use; a shallower one would not fit.
    const size_t n = size_t(segments_);
    if (horizontal_.size() < kOutputRows * n) horizontal_.resize(kOutputRows * n);
    if (vertical_.size() < n * (n + 3)) vertical_.resize(n * (n + 3));
    if (scratch_.size() < n * (n + 3)) scratch_.resize(n * (n + 3));
}

void CubicPatchSet::fitFromBlock(const uint16_t* block, float slopeLimitFactor) {
    setLevel(0);
    columnOffset_ = rowOffset_ = 0;
    const int n = segments_;  // 64
    const auto b = [block](int row, int column) { return float(block[row * kPatchBlockSide + column]) + kSampleLift; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < kPatchBlockSide; ++j) {
            verticalAt(i, j) = fitCubicSegment(b(i, j), b(i + 1, j), b(i + 2, j), b(i + 3, j), slopeLimitFactor);
            // The midpoint at t = 0.5 is the height on the odd output row between two store rows.
            scratch_[size_t(i * kPatchBlockSide + j)] = verticalAt(i, j).at(0.5f);
        }
    }
    // Even output rows lie on store samples; the + 1 skips the block's border row. There are n + 1
    // of them, so row 128 is included.
    for (int m = 0; m <= n; ++m) {
        for (int j = 0; j < n; ++j)
            horizontalAt(2 * m, j) =
                fitCubicSegment(b(m + 1, j), b(m + 1, j + 1), b(m + 1, j + 2), b(m + 1, j + 3), slopeLimitFactor);
    }
    for (int m = 0; m < n; ++m) {
        const float* mid = &scratch_[size_t(m * kPatchBlockSide)];
        for (int j = 0; j < n; ++j)
            horizontalAt(2 * m + 1, j) = fitCubicSegment(mid[j], mid[j + 1], mid[j + 2], mid[j + 3], slopeLimitFactor);
    }
}

// The parent must be another set, since setLevel changes this one before the parent's segments are
// read.
void CubicPatchSet::fitFromParent(const CubicPatchSet& parent, int hx, int hz, float slopeLimitFactor) {
    setLevel(parent.level() + 1);
    const int n = segments_;
    const int p = level_;
    const float steps = float(1 << (p + 1));
    const int perSegment = std::min(1 << (p + 1), kTileSpan);
    if (p < kDeepLevel) {
        columnOffset_ = rowOffset_ = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n + 3; ++j) verticalAt(i, j) = parent.vertical(hz * n + i, hx * n + j);
    } else {
        // Offsets count this level's steps from the start of the store interval. At level 7 the
        // half hx = 1 gives 128 of 256 steps, so t starts at 0.5.
        columnOffset_ = (hx * 64 + parent.columnOffset()) * 2;
        rowOffset_ = (hz * 64 + parent.rowOffset()) * 2;
        for (int j = 0; j < 4; ++j) verticalAt(0, j) = parent.vertical(0, j);
    }
    const int firstParentSegment = p < kDeepLevel ? hx * n : 0;
    for (int r = 0; r < kOutputRows; ++r) {
        if ((r & 1) == 0) {
            const int parentRow = hz * 64 + r / 2;
            // The coefficients are copied unchanged, as the segment still spans the same store
            // interval; only evaluate's steps get finer.
            for (int s = 0; s < n; ++s) horizontalAt(r, s) = parent.horizontal(parentRow, firstParentSegment + s);
            continue;
        }
        const int blockStart = (r / perSegment) * perSegment;
        const int storeRow = r / perSegment;
        // At level 1 a segment spans 4 rows, so row 5 reads vertical row 1 at t = 0.25. Row 128 is
        // even and never gets here, so storeRow stays below n.
        const float t = float(rowOffset_ + r - blockStart) / steps;
        float* v = scratch_.data();
        for (int j = 0; j < n + 3; ++j) v[j] = vertical(storeRow, j).at(t);
        for (int s = 0; s < n; ++s)
            horizontalAt(r, s) = fitCubicSegment(v[s], v[s + 1], v[s + 2], v[s + 3], slopeLimitFactor);
    }
}

void CubicPatchSet::evaluate(uint16_t* destination) const {
    const int p = level_;
    const float steps = float(1 << (p + 1));
    const int perSegment = std::min(1 << (p + 1), kTileSpan);
    const auto store = [](float v) -> uint16_t { return v <= 0 ? 0 : v >= 65535.0f ? 65535 : uint16_t(v); };
    for (int r = 0; r < kOutputRows; ++r) {
        uint16_t* out = destination + r * kOutputRows;
        for (int c = 0; c < kOutputRows - 1; ++c) {
            const float t = float((c % perSegment) + columnOffset_) / steps;
            out[c] = store(horizontal(r, c / perSegment).at(t));
        }
        // The last column is the end of the last segment; dividing by perSegment as above would
        // index one segment too far.
        out[kOutputRows - 1] = store(horizontal(r, segments_ - 1).at(float(perSegment + columnOffset_) / steps));
    }
}
