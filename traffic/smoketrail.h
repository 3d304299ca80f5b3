// The smoke an aircraft leaves behind: a few drifting head points and a ring
// of older timed points, drawn as a camera-facing strip that widens with age
// and fades at its ends. Nearly straight spans far from the eye are merged
// and spans outside the view are skipped through the bounds levels.
#pragma once

#include <cstdint>
#include <memory>

#include "drawing/mathlib.h"
#include "traffic/trailboundslevel.h"

class RenderDevice;

// Published globals: the trail clock and frame time, written by WinMain (the
// clock's start) and TrailSystem::setClock, read by the smoke trails; the
// ring size of trails made without an explicit capacity, set from "Length"
// by the trail system.
extern uint32_t trailClock;
extern float trailFrameTime;
// Ring size of trails made without an explicit capacity.
extern int smokeTrailCapacity;

constexpr int kSmokeTrailMaxRing = 4096;
constexpr int kSmokeTrailHead = 8;
constexpr int kSmokeTrailMaxLevels = 8;

struct TrailPoint {
    Vector3 position;
    Vector3 vector;  // velocity of a head point, unit direction of a ring point
    float u = 0;
    uint32_t time = 0;
};
static_assert(sizeof(TrailPoint) == 32);

class SmokeTrail {
public:
    // capacity <= 0 takes smokeTrailCapacity.
    explicit SmokeTrail(int capacity);
    virtual ~SmokeTrail();
    SmokeTrail(const SmokeTrail&) = delete;
    SmokeTrail& operator=(const SmokeTrail&) = delete;

    // Both arguments are scratch: they come back as the oldest head point.
    virtual void addPoint(Vector3& position, Vector3& velocity);
    virtual void render(RenderDevice& device);

    int ringSize() const { return ring_; }
    int headCount() const { return head_; }
    int levelCount() const { return levelCount_; }
    const TrailBoundsLevel& boundsLevel(int i) const { return *levels_[i]; }
    int sequence() const { return sequence_; }
    int firstValid() const { return firstValid_; }
    int oldestKept() const { return oldestKept_; }
    // Ring point of a sequence number, head point k (0 the oldest).
    const TrailPoint& ringPoint(int sequence) const { return points_[sequence & mask_]; }
    const TrailPoint& headPoint(int k) const { return *headOrder_[k]; }
    float textureAccumulator() const { return texture_; }
    // Half-width and colour a point of the given time gets in the current drawing.
    float halfWidthAt(uint32_t time) const;
    uint32_t colourAt(uint32_t time) const;

protected:
    virtual void renderRange(int start, int level, uint16_t visibility);

private:
    const TrailPoint& relPoint(int rel) const { return points_[(oldestKept_ + rel) & mask_]; }
    void emit(int rel, int halfStartRel);
    void addRingPair(const TrailPoint& p, bool join);

    int ring_ = 0;
    int mask_ = 0;
    int head_ = 0;
    std::unique_ptr<TrailPoint[]> points_;
    std::unique_ptr<TrailPoint*[]> headOrder_;
    int write_ = 0;
    int sequence_ = 0;
    int oldestKept_ = 0;
    int firstValid_ = 0;
    std::unique_ptr<TrailBoundsLevel> levels_[kSmokeTrailMaxLevels];
    int levelCount_ = 0;
    Vector3 lastDirection_{0, 1, 0};
    float lastLength_ = 10.0f;
    float texture_ = 0;
    float textureScale_ = 0;
    int startCountdown_ = 1;
    bool broken_ = false;
    Vector3 eye_;
    float widthSlope_ = 0;
    float widthOffset_ = 0.75f;
    uint32_t referenceTime_ = 0;
    uint32_t alphaStep_ = 1;
    Vector3 side_;
};
