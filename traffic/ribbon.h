// A fixed polyline drawn as a camera-facing strip of constant width, with the
// merging and culling of the smoke trails; and the closed spline loop that
// is sampled into one.
#pragma once

#include <cstdint>
#include <memory>

#include "drawing/mathlib.h"
#include "traffic/trailboundslevel.h"

class RenderDevice;

constexpr int kRibbonMaxPoints = 4096;
constexpr int kRibbonMaxLevels = 8;

struct RibbonPoint {
    Vector3 position;
    Vector3 direction;  // of the segment ending here
    float unused = 0;
    float halfWidth = 0;
    float u = 0;
};
static_assert(sizeof(RibbonPoint) == 36);

class Ribbon {
public:
    // Keeps at most kRibbonMaxPoints of the points.
    Ribbon(int count, const Vector3* points, float halfWidth);
    virtual ~Ribbon();
    Ribbon(const Ribbon&) = delete;
    Ribbon& operator=(const Ribbon&) = delete;

    virtual void render(RenderDevice& device);
    // index taken modulo the count; false for an empty ribbon.
    virtual bool pointAt(int index, RibbonPoint& out) const;
    // Replaces points first to first + count - 1; 0 (and nothing changed)
    // when they do not all lie inside the ribbon.
    int setPoints(int count, int first, const Vector3* points);

    int count() const { return count_; }
    int levelCount() const { return levelCount_; }
    const TrailBoundsLevel& boundsLevel(int i) const { return *levels_[i]; }

protected:
    virtual void refine(int start, int level, uint16_t visibility);

private:
    void emit(int index, int halfStart);
    void addPointPair(const RibbonPoint& p, bool join);

    int count_ = 0;
    int levelCount_ = 0;
    float halfWidth_;
    std::unique_ptr<RibbonPoint[]> points_;
    std::unique_ptr<TrailBoundsLevel> levels_[kRibbonMaxLevels];
    bool broken_ = false;
    Vector3 eye_;
    Vector3 side_{0, 1, 0};
};

constexpr int kSplineMaxRecords = 100;

struct SplineRecord {
    Vector3 position;
    float bx, cx, dx;
    float by, cy, dy;
    float bz, cz, dz;
    Vector3 tangent;
    float chord = 0;
    float parameterLength = 1;
};
static_assert(sizeof(SplineRecord) == 17 * sizeof(float));

class SplineLoop {
public:
    // The built-in loop, rebuilt.
    SplineLoop();
    // A loop through the given records' positions (at most kSplineMaxRecords), rebuilt.
    SplineLoop(int count, const Vector3* positions);
    virtual ~SplineLoop();
    SplineLoop(const SplineLoop&) = delete;
    SplineLoop& operator=(const SplineLoop&) = delete;

    virtual void rebuild();
    virtual void render(RenderDevice& device);
    virtual bool pointAt(int index, RibbonPoint& out) const;
    // Inserts the point beside its nearest record, on the side of the
    // neighbour it lies towards, and rebuilds; returns the new record's index.
    // 0 and nothing changed for a full loop or a point not finite (0 is also
    // the index of a point put before an open chain's first record). A closed
    // loop (last record on the first) stays closed.
    virtual int insertNear(const Vector3& point);
    // Moves a record by the offset and rebuilds; 1, or 0 and nothing changed
    // for an index outside the loop or an offset not finite. Moving the first
    // or last record of a closed loop moves both.
    virtual int movePoint(int index, const Vector3& offset);

    int recordCount() const { return count_; }
    const SplineRecord& record(int i) const { return records_[i]; }
    // Null until a rebuild had at least two records.
    const Ribbon* ribbon() const { return ribbon_.get(); }

private:
    bool closed() const;

    int count_ = 0;
    SplineRecord records_[kSplineMaxRecords] = {};
    std::unique_ptr<Ribbon> ribbon_;
};
