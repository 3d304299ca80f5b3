/*
 * New samples enter a short queue of drifting head points. addPoint passes the oldest of them to a
 * ring, where a nearly straight step stretches the newest ring point and a bend opens the next
 * slot and reports its error to the bounds levels. Drawing fixes the frame's width and alpha
 * factors first, then walks the levels from coarse to fine, oldest span first, and ends with the
 * head points. The trail clock and frame time must be set before a point is added, and drawing
 * needs an active view frustum.
 */
#include "traffic/smoketrail.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "coms/viewfrustum.h"
#include "traffic/trailstrip.h"

uint32_t trailClock = 0;
float trailFrameTime = 0.1f;
int smokeTrailCapacity = 128;

namespace {

constexpr float kTextureWrap = 1000.0f;
// cos 2 degrees: straighter steps extend the newest ring point.
constexpr float kStraight = 0.999391f;

// One subtraction is enough while a step stays below the wrap: 999.5 plus 1 becomes 0.5.
void advanceTexture(float& accumulator, float step) {
    accumulator += step;
    if (accumulator > kTextureWrap) accumulator -= kTextureWrap;
}

}  // namespace

// A capacity of 100 gives a ring of 64 and 8 head points, 5000 gives a ring of 4096, and 5 gives 5
// head points without a ring.
SmokeTrail::SmokeTrail(int capacity) {
    int c = capacity;
    if (c > kSmokeTrailMaxRing) {
        ring_ = kSmokeTrailMaxRing;
        head_ = kSmokeTrailHead;
    } else {
        if (c <= 0) c = smokeTrailCapacity;
        if (c <= 0) c = 1;
        if (c > kSmokeTrailMaxRing) c = kSmokeTrailMaxRing;
        if (c <= kSmokeTrailHead) {
            ring_ = 0;
            head_ = c;
        } else {
            // The ring index arithmetic masks: keep the size a power of two.
            ring_ = static_cast<int>(std::bit_floor(static_cast<unsigned>(c)));
            head_ = kSmokeTrailHead;
        }
    }
    mask_ = ring_ > 0 ? ring_ - 1 : 0;
    // Ring slots come first and head points behind them. The head is rotated through headOrder_,
    // so its points stay where they are in memory.
    points_.reset(new TrailPoint[ring_ + head_]);
    headOrder_.reset(new TrailPoint*[head_]);
    for (int k = 0; k < head_; ++k) headOrder_[k] = &points_[ring_ + k];
    // Starting at ring_ keeps sequence_ & mask_ equal to write_. With a ring of 64 the first real
    // point is number 64 in slot 0, and the seeded slots count as older than firstValid_.
    sequence_ = ring_;
    firstValid_ = ring_;
    oldestKept_ = 0;
    textureScale_ = 20.6f / static_cast<float>(ring_ + 2000);
    side_ = {0, 1, 0};
    if (ring_ > 0) levelCount_ = buildTrailBoundsChain(levels_, kSmokeTrailMaxLevels, ring_, 3);
}

SmokeTrail::~SmokeTrail() = default;

void SmokeTrail::addPoint(Vector3& position, Vector3& velocity) {
    if (startCountdown_ > 1) {
        --startCountdown_;
        return;
    }
    const uint32_t now = trailClock;
    const float dt = trailFrameTime;
    const auto h = static_cast<float>(head_);
    if (startCountdown_ == 1) {
        startCountdown_ = 0;
        // With 8 head points the times run from now - 80 to now - 10. Below a clock of 80 they
        // wrap, but later unsigned differences still come out right.
        for (int k = 0; k < head_; ++k) {
            TrailPoint& p = *headOrder_[k];
            p.vector = {};
            p.position = position + velocity * ((static_cast<float>(head_ - k) / h) * 0.01f);
            p.time = now - 10u * static_cast<uint32_t>(head_) + 10u * static_cast<uint32_t>(k);
        }
        if (ring_ > 0) {
            for (int i = 0; i < ring_; ++i) {
                points_[i].position = position;
                points_[i].vector = {0, 1, 0};
                points_[i].time = now - 10u * static_cast<uint32_t>(head_);
            }
            // While write_ is 0 this last slot counts as the newest point, so the first merge or
            // error measure reads its direction.
            points_[(write_ + ring_ - 1) & mask_].vector = safeNormalize(-velocity, {0, 1, 0});
        }
    }

    // A frame of 0.01 s keeps 0.8 of the drift velocity; from 0.035 s on the floor of 0.3 holds,
    // so a slow frame cannot reverse the drift.
    const float damping = std::max(1.0f - 20.0f * dt, 0.3f);
    const float spread = 0.2f * std::sqrt(std::max(dt, 0.0f));
    for (int k = 1; k < head_; ++k) {
        TrailPoint& p = *headOrder_[k];
        p.position += p.vector * (0.5f * spread);
        p.vector *= damping;
    }

    // The oldest head point comes back as the newest.
    TrailPoint* reused = headOrder_[0];
    for (int k = 1; k < head_; ++k) headOrder_[k - 1] = headOrder_[k];
    headOrder_[head_ - 1] = reused;
    reused->time = now;
    reused->vector = velocity;
    reused->position = position;
    // After the rotation this is the next oldest head point, already drifted, and it is what the
    // ring receives.
    const TrailPoint& p = *headOrder_[0];
    position = p.position;
    velocity = p.vector;

    if (ring_ <= 1) {
        advanceTexture(texture_, 0.10103f);
        return;
    }
    TrailPoint& last = points_[(write_ + ring_ - 1) & mask_];
    const Vector3 d = p.position - last.position;
    const float len = length(d);
    const Vector3 dir = safeNormalize(d, lastDirection_);
    float straightness;
    // lastLength_ grows with merging, so even a straight run is split: 48 plus a step of 3 exceeds
    // 50 and opens a new point. Tiny steps merge whatever their direction.
    if (len + lastLength_ < 1.0f)
        straightness = 1.0f;
    else if (len + lastLength_ > 50.0f)
        straightness = 0.0f;
    else
        straightness = dot(dir, lastDirection_);
    advanceTexture(texture_, len * textureScale_);

    // lastDirection_ is left alone here, so a slow turn adds up: after two steps of 1.5 degrees
    // the second is 3 degrees off and opens a new point.
    if (straightness > kStraight) {
        last.position = p.position;
        last.vector = safeNormalize(last.vector + dir, dir);
        last.u = texture_;
        last.time = p.time;
        lastLength_ += len;
        return;
    }

    lastDirection_ = dir;
    TrailPoint& next = points_[write_];
    next.position = p.position;
    next.vector = dir;
    next.u = texture_;
    next.time = p.time;
    write_ = (write_ + 1) & mask_;
    const int q = sequence_;
    sequence_ = q + 1;
    oldestKept_ = q - ring_ + 1;
    firstValid_ = std::max(firstValid_, oldestKept_);
    // An even number completes a span of two steps: point 66 reports the span starting at 64, with
    // 65 in its middle. This must precede the update of lastLength_, which still holds the
    // previous step.
    if (q % 2 == 0 && levelCount_ > 0) {
        const float g = length(dir - last.vector) * (len + lastLength_) + 0.1f;
        levels_[0]->push(q - 2, g, g, std::max(len, lastLength_));
    }
    lastLength_ = len;
}

float SmokeTrail::halfWidthAt(uint32_t time) const {
    return widthOffset_ + widthSlope_ * static_cast<float>(trailClock - time);
}

uint32_t SmokeTrail::colourAt(uint32_t time) const {
    // Alpha is 0 at the reference time and rises towards younger points. The products may wrap,
    // but their difference holds while 100 times the age fits in 32 bits.
    const uint32_t alpha = std::min<uint32_t>(255u, (100u * time - 100u * referenceTime_) / alphaStep_);
    return alpha << 24 | 0xFFFFFFu;
}

void SmokeTrail::addRingPair(const TrailPoint& p, bool join) {
    side_ = safeNormalize(cross(eye_ - p.position, p.vector), side_);
    TrailStrip::addPair(p.position, side_, halfWidthAt(p.time), p.u, colourAt(p.time), join);
}

// After a culled span the strip restarts, unjoined, at the start of this half; otherwise a quad
// would bridge the gap.
void SmokeTrail::emit(int rel, int halfStartRel) {
    if (broken_) {
        broken_ = false;
        addRingPair(relPoint(halfStartRel), false);
    }
    addRingPair(relPoint(rel), true);
}

void SmokeTrail::render(RenderDevice& device) {
    if (!activeFrustum || head_ < 1) return;
    eye_ = activeFrustum->eye;
    TrailStrip::begin();
    const uint32_t now = trailClock;

    const TrailPoint* q;
    const TrailPoint* n;
    uint32_t t0;
    if (ring_ >= 4) {
        q = &ringPoint(firstValid_);
        n = &ringPoint(firstValid_ + 1);
        t0 = q->time;
    } else {
        q = headOrder_[0];
        n = headOrder_[std::min(1, head_ - 1)];
        t0 = headOrder_[head_ - 1]->time;
    }
    const float x = static_cast<float>(now - t0 + 100u) * 0.01f;
    const float age = std::max(1.0f, static_cast<float>(now - q->time + 1u));
    // For a ring whose oldest point is 1500 old, x is 16 and its fourth root 2, so the half-width
    // there is about 0.75 + 5.1.
    widthSlope_ = (std::pow(x, 0.25f) - 1.0f) * 5.1f / age;
    widthOffset_ = 0.75f;
    referenceTime_ = q->time;
    // 136 points give 256, a fade over the whole age; 4104 points give 5376, full alpha after
    // about a twentieth of it.
    const uint32_t denominator = 256u * (static_cast<uint32_t>(ring_ + head_) / 200u + 1u);
    alphaStep_ = std::max(1u, (100u * now - 100u * referenceTime_) / denominator);

    side_ = safeNormalize(cross(eye_ - q->position, n->position - q->position), side_);
    TrailStrip::addPair(q->position, side_, halfWidthAt(q->time), texture_ + 0.2f, colourAt(q->time), false);

    if (ring_ >= 4 && levelCount_ > 0) {
        const TrailBoundsLevel& coarsest = *levels_[levelCount_ - 1];
        const int span = 1 << coarsest.level();
        for (int k = 0; k < coarsest.entryCount(); ++k)
            renderRange(coarsest.firstIndex() + k * span, coarsest.level(), kSphereIntersecting);
    }

    // If the last ring span was culled, the head must start a new strip at the newest ring point,
    // and the flag must not reach the next frame.
    if (broken_ && ring_ > 0) {
        broken_ = false;
        addRingPair(points_[(write_ + ring_ - 1) & mask_], false);
    }
    const TrailPoint& first = *headOrder_[0];
    // Head point 0 gets no pair: its position is that of the newest ring point, or of the first
    // pair when there is no ring.
    for (int b = 1; b < head_; ++b) {
        const TrailPoint& pb = *headOrder_[b];
        const TrailPoint& pa = *headOrder_[b - 1];
        side_ = safeNormalize(cross(eye_ - pb.position, pb.position - pa.position), side_);
        TrailStrip::addPair(pb.position, side_, halfWidthAt(pb.time),
                            texture_ + 0.002f * static_cast<float>(pb.time - first.time), colourAt(pb.time), true);
    }
    if (TrailStrip::vertexCount() >= 4) {
        TrailStrip::setLastColour(0x00FFFFFFu);
        TrailStrip::draw(device);
    }
}

// Draws a span as two halves, older first to keep the strip in order. At level 3 from 64, a half
// within the error limit becomes one step from 64 to 68; otherwise level 2 handles it.
void SmokeTrail::renderRange(int start, int level, uint16_t visibility) {
    const int span = 1 << level;
    if (start >= sequence_ - 1 || start + span <= firstValid_) return;
    const TrailBoundsEntry* e = levels_[level - 1]->get(start);
    if (!e) return;
    const int rel = start - oldestKept_;
    const int firstRel = firstValid_ - oldestKept_;
    const int middle = rel + span / 2;
    const int end = rel + span;
    const Vector3 centre = relPoint(middle).position;
    if (visibility == kSphereIntersecting && rel >= firstRel && end < ring_ &&
        !trailSpanInView(centre, e->radius, visibility)) {
        broken_ = true;
        return;
    }
    const float limit = 0.0015f * length(eye_ - centre);

    if (e->error0 <= limit && rel >= firstRel)
        emit(middle, rel);
    else if (level > 1)
        renderRange(start, level - 1, visibility);
    else if (rel >= firstRel)
        emit(middle, rel);

    // Relative index ring_ - 1 is the newest point, so an end at ring_ or beyond has no point yet
    // and the half is refined instead.
    if (e->error1 <= limit && end < ring_)
        emit(end, middle);
    else if (level > 1)
        renderRange(start + span / 2, level - 1, visibility);
    else if (end < ring_)
        emit(end, middle);
}
