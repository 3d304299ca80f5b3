// One level of the error hierarchy over a smoke trail's ring or a ribbon's
// points: an entry per span of 2^level points with the error bound of each
// half and a radius bound. Smoke trails fill it as a ring (push, get),
// ribbons by absolute index (set, getAbsolute).
#pragma once

#include <cstdint>
#include <memory>

#include "drawing/mathlib.h"

// What an entry holds before anything is written: large enough that a span
// without real bounds is always refined down to its points.
constexpr float kTrailBoundsUnwritten = 99999.9f;

struct TrailBoundsEntry {
    float error0 = kTrailBoundsUnwritten;
    float error1 = kTrailBoundsUnwritten;
    float radius = kTrailBoundsUnwritten;
};

class TrailBoundsLevel {
public:
    TrailBoundsLevel(int entryCount, int level);
    virtual ~TrailBoundsLevel();
    TrailBoundsLevel(const TrailBoundsLevel&) = delete;
    TrailBoundsLevel& operator=(const TrailBoundsLevel&) = delete;

    // Ring form: the span beginning at index, the newest one.
    virtual void push(int index, float e0, float e1, float r);
    virtual void pushNoRadius(int index, float e0, float e1);
    // Null when index lies outside the spans the ring keeps.
    virtual const TrailBoundsEntry* get(int index) const;
    // Absolute form: index is any point of the span.
    virtual void set(int index, float e0, float e1, float r);
    virtual const TrailBoundsEntry* getAbsolute(int index) const;

    void link(TrailBoundsLevel* coarser, TrailBoundsLevel* finer) {
        coarser_ = coarser;
        finer_ = finer;
    }
    TrailBoundsLevel* coarser() const { return coarser_; }
    TrailBoundsLevel* finer() const { return finer_; }
    int level() const { return level_; }
    int entryCount() const { return count_; }
    // The index of the oldest span the ring keeps.
    int firstIndex() const { return offset_; }

private:
    void pushValues(int index, float e0, float e1, const float* r);
    int slot(int i) const { return ((i % count_) + count_) % count_; }

    TrailBoundsLevel* coarser_ = nullptr;
    TrailBoundsLevel* finer_ = nullptr;
    int write_ = 0;
    int offset_ = 0;
    int count_;
    int level_;
    std::unique_ptr<TrailBoundsEntry[]> entries_;
};

// Makes the levels of a chain over `points` points, finest first, each with
// half the entries of the one before (plus `carry` before halving), until
// `maxLevels` or fewer than 6 entries; links them and returns how many.
int buildTrailBoundsChain(std::unique_ptr<TrailBoundsLevel>* levels, int maxLevels, int points, int carry);

// A span's sphere (its radius bound and a margin) against the active
// frustum: false when the span lies outside it, else `visibility` takes
// what the test found.
bool trailSpanInView(const Vector3& centre, float radius, uint16_t& visibility);
