// Cubic up-sampling of height tiles below the store's finest level: Hermite
// segments with a slope limiter, fitted once from 67 x 67 store samples and
// then halved level by level from the parent's segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// value(t) = a + t x (c1 + t x (c2 + t x c3)) for t in [0, 1].
struct CubicSegment {
    float a = 0, c3 = 0, c2 = 0, c1 = 0;
    float at(float t) const { return a + t * (c1 + t * (c2 + t * c3)); }
};

// The block that fitFromBlock reads: store samples -1 to 65 on both axes.
constexpr int kPatchBlockSide = 67;

// From p1 (t = 0) to p2 (t = 1), with tangents pulled towards the chord
// where the slope changes sharply.
CubicSegment fitCubicSegment(float p0, float p1, float p2, float p3, float slopeLimitFactor);

class CubicPatchSet {
public:
    // Room for patch levels from `level` on (the deepest a set gets reused at).
    explicit CubicPatchSet(int level);

    // Patch level 0 from a 67 x 67 block, block (0, 0) being store sample
    // (-1, -1) of the tile.
    void fitFromBlock(const uint16_t* block, float slopeLimitFactor);
    // Patch level parent + 1 from the half (hx, hz) of the parent that the
    // tile covers.
    void fitFromParent(const CubicPatchSet& parent, int hx, int hz, float slopeLimitFactor);
    // 129 x 129 heights, truncated, negatives as 0.
    void evaluate(uint16_t* destination) const;

    int level() const { return level_; }
    int segmentsPerRow() const { return segments_; }
    int columnOffset() const { return columnOffset_; }
    int rowOffset() const { return rowOffset_; }
    const CubicSegment& horizontal(int row, int segment) const {
        return horizontal_[size_t(row) * size_t(segments_) + size_t(segment)];
    }
    const CubicSegment& vertical(int row, int column) const {
        return vertical_[size_t(row) * size_t(segments_ + 3) + size_t(column)];
    }

private:
    void setLevel(int level);
    CubicSegment& horizontalAt(int row, int segment) {
        return horizontal_[size_t(row) * size_t(segments_) + size_t(segment)];
    }
    CubicSegment& verticalAt(int row, int column) {
        return vertical_[size_t(row) * size_t(segments_ + 3) + size_t(column)];
    }

    int columnOffset_ = 0;
    int rowOffset_ = 0;
    int level_ = 0;
    int segments_ = 64;
    std::vector<CubicSegment> horizontal_;  // 129 rows of segments_
    std::vector<CubicSegment> vertical_;    // segments_ rows of segments_ + 3
    std::vector<float> scratch_;            // midpoints or evaluated columns
};
