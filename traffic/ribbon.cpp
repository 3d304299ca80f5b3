/*
 * Draws a band along a chain of points with detail that depends on the distance to the eye, and
 * keeps an editable spline that supplies those points. Each spline edit changes record positions
 * and then rebuilds tangents, cubic coefficients, samples and the ribbon, whose error bounds are
 * refreshed with its points. Rendering walks these bounds from the coarsest level down and emits
 * pairs in rising point order into TrailStrip. The eye, the last side vector and the gap flag
 * carry over from pair to pair, so render must set them up before refining.
 */
#include "traffic/ribbon.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "coms/viewfrustum.h"
#include "traffic/trailstrip.h"

namespace {

constexpr uint32_t kRibbonFirstColour = 0x80FFFFFFu;
constexpr uint32_t kRibbonColour = 0x90FFFFFFu;
constexpr float kSplineHalfWidth = 1.05f;
constexpr int kSplineSamples = 700;
// The last record closes the loop when it lies this close to the first.
constexpr float kSplineClosingDistance = 0.01f;

}  // namespace

Ribbon::Ribbon(int count, const Vector3* points, float halfWidth)
    : count_(std::clamp(count, 0, kRibbonMaxPoints)),
      halfWidth_(halfWidth),
      points_(new RibbonPoint[count_ > 0 ? count_ : 1]) {
    // The levels must exist before setPoints, which writes into levels_[0].
    levelCount_ = buildTrailBoundsChain(levels_, kRibbonMaxLevels, count_, 1);
    if (points) setPoints(count_, 0, points);
}

Ribbon::~Ribbon() = default;

int Ribbon::setPoints(int count, int first, const Vector3* points) {
    if (!points || count < 0 || first < 0 || first + count > count_) return 0;
    for (int i = 0; i < count; ++i) {
        RibbonPoint& p = points_[first + i];
        p.position = points[i];
        // u grows by 1 every ten points and depends on the absolute index, so a partial update
        // keeps the texture in place.
        p.u = static_cast<float>(first + i) * 0.1f;
        p.halfWidth = halfWidth_;
    }
    const int n = count_;
    // Runs over the whole ribbon even for a partial update, since the point after the changed
    // range also gets a new direction.
    for (int i = 1; i < n; ++i)
        points_[i].direction = safeNormalize(points_[i].position - points_[i - 1].position,
                                             i > 1 ? points_[i - 1].direction : Vector3{0, 1, 0});
    if (n >= 2)
        points_[0].direction = points_[1].direction;
    else if (n == 1)
        points_[0].direction = {0, 1, 0};
    // Each step takes three points and shares the last with the next step: five points give (0, 1,
    // 2) and (2, 3, 4).
    for (int i = 0; i < (n - 1) / 2; ++i) {
        const RibbonPoint& p0 = points_[2 * i];
        const RibbonPoint& p1 = points_[2 * i + 1];
        const RibbonPoint& p2 = points_[2 * i + 2];
        const float a = length(p1.position - p0.position);
        const float b = length(p2.position - p1.position);
        // The error grows with the bend and the length. Equal directions give the floor of 0.1;
        // directions at a right angle with segments of length 1 give 1.414 * 2 + 0.1 = 2.93.
        const float g = length(p0.direction - p1.direction) * (a + b) + 0.1f;
        levels_[0]->set(2 * i + 1, g, g, std::max(a, b));
    }
    return count;
}

bool Ribbon::pointAt(int index, RibbonPoint& out) const {
    if (count_ <= 0 || index < 0) return false;
    // Indexes past the end wrap around: with 672 points, 700 gives point 28.
    out = points_[index % count_];
    return true;
}

void Ribbon::addPointPair(const RibbonPoint& p, bool join) {
    // Square to both the line of sight and the ribbon's direction, which turns the band's flat
    // side to the eye.
    side_ = safeNormalize(cross(eye_ - p.position, p.direction), side_);
    TrailStrip::addPair(p.position, side_, p.halfWidth, p.u, kRibbonColour, join);
}

void Ribbon::emit(int index, int halfStart) {
    // After a culled span the strip starts again, unjoined, at the point where this half begins;
    // otherwise a band would be drawn straight across the gap.
    if (broken_) {
        broken_ = false;
        addPointPair(points_[halfStart], false);
    }
    addPointPair(points_[index], true);
}

void Ribbon::render(RenderDevice& device) {
    if (!activeFrustum || count_ < 2) return;
    eye_ = activeFrustum->eye;
    broken_ = false;
    TrailStrip::begin();
    const RibbonPoint& p0 = points_[0];
    side_ = safeNormalize(cross(eye_ - p0.position, points_[1].position - p0.position), side_);
    TrailStrip::addPair(p0.position, side_, p0.halfWidth, p0.u, kRibbonFirstColour, false);
    const TrailBoundsLevel& coarsest = *levels_[levelCount_ - 1];
    // An entry of level L covers 2^L segments: at level 3, entry 2 starts at point 16.
    const int span = 1 << coarsest.level();
    for (int k = 0; k < coarsest.entryCount(); ++k) refine(k * span, coarsest.level(), kSphereIntersecting);
    TrailStrip::draw(device);
}

void Ribbon::refine(int start, int level, uint16_t visibility) {
    const int span = 1 << level;
    // No segment starts at or after the last point. Past this check start + 1 is a valid point, so
    // at level 1 the middle can be emitted without testing it.
    if (start >= count_ - 1) return;
    const TrailBoundsEntry* e = levels_[level - 1]->getAbsolute(start);
    if (!e) return;
    const int middle = start + span / 2;
    const int end = start + span;
    const Vector3 centre = points_[std::min(middle, count_ - 1)].position;
    // Only spans that end inside the ribbon can be culled, and only while the state is still
    // kSphereIntersecting; with another state the test is skipped for the spans below as well.
    if (visibility == kSphereIntersecting && end < count_ && !trailSpanInView(centre, e->radius, visibility)) {
        broken_ = true;
        return;
    }
    // The tolerated error grows with distance: 1.5 at 1000 units, while an error of 0.1 is
    // accepted from about 67 units on.
    const float limit = 0.0015f * length(eye_ - centre);

    // The halves are decided separately, the first one first, to keep the points in order. From
    // start 8 at level 3 the middle is 12 and the end 16; a half that is too coarse goes down as
    // refine(8, 2) or refine(12, 2).
    if (e->error0 <= limit && middle < count_)
        emit(middle, start);
    else if (level > 1)
        refine(start, level - 1, visibility);
    else
        emit(middle, start);

    if (e->error1 <= limit && end < count_)
        emit(end, middle);
    else if (level > 1)
        refine(middle, level - 1, visibility);
    else if (end < count_)
        emit(end, middle);
}

SplineLoop::SplineLoop() {
    constexpr double pi = std::numbers::pi;
    // 48 steps make one turn, so record 96 completes the second. The radius and height waves have
    // by then run through 5 and 7 full periods, so it falls on record 0 and the loop is closed.
    count_ = 97;
    for (int i = 0; i < count_; ++i) {
        const double a = i * pi / 24;
        const double r = 1500 + 300 * std::sin(5 * pi * i / 48);
        records_[i].position = {static_cast<float>(r * std::cos(a)),
                                static_cast<float>(1800 + 200 * std::sin((i + 0.5) * 7 * pi / 48)),
                                static_cast<float>(r * std::sin(a))};
    }
    rebuild();
}

SplineLoop::SplineLoop(int count, const Vector3* positions) {
    count_ = positions ? std::clamp(count, 0, kSplineMaxRecords) : 0;
    for (int i = 0; i < count_; ++i) records_[i].position = positions[i];
    rebuild();
}

SplineLoop::~SplineLoop() = default;

void SplineLoop::rebuild() {
    // A loop needs a segment.
    if (count_ < 2) return;
    const int last = count_ - 1;
    SplineRecord* r = records_;
    // Record 0 takes the last segment as its incoming one, and the last record takes the first as
    // its outgoing one. Both ends thus get the same tangent and a closed loop has no kink at the
    // seam.
    Vector3 incoming = safeNormalize(r[last].position - r[last - 1].position, {1, 0, 0});
    for (int i = 0; i <= last; ++i) {
        const Vector3 outgoing = i < last ? r[i + 1].position - r[i].position : r[1].position - r[0].position;
        r[i].chord = length(outgoing);
        const Vector3 out = safeNormalize(outgoing, incoming);
        r[i].tangent = safeNormalize(incoming + out, out);
        incoming = out;
    }
    for (int i = 0; i < last; ++i) {
        const Vector3 d = safeNormalize(r[i + 1].position - r[i].position, r[i].tangent);
        // Distance between two unit tangents: 0 when they agree, 2 when they are opposed. The
        // sharper the turn, the longer the parameter range v: 0.5 gives 1.025, 1.2 gives 1.12.
        const float u = length(r[i + 1].tangent - r[i].tangent);
        float v;
        if (u < 0.765f)
            v = 1 + 0.05f * u;
        else if (u < 1)
            v = 1.04f + 0.15f * (u - 0.765f);
        else if (u < 1.414f)
            v = 1.07f + 0.25f * (u - 1);
        else
            v = 1.168f + 0.5f * (u - 1.414f);
        r[i].parameterLength = v;
        // Solves b*t + c*t^2 + d*t^3 for one axis so that it starts at 0 with slope t0 and reaches
        // dd at t = v with slope t1. With v = 1, slopes 0 and dd = 1 this gives c = 3 and d = -2.
        const auto axis = [v](float t0, float t1, float dd, float& b, float& c, float& dc) {
            b = t0;
            const float h = (dd - t0 * v) / (v * v * v);
            c = (t1 - t0 - 3 * v * v * h) / (2 * v - 3 * v);
            dc = h - c / v;
        };
        axis(r[i].tangent.x, r[i + 1].tangent.x, d.x, r[i].bx, r[i].cx, r[i].dx);
        axis(r[i].tangent.y, r[i + 1].tangent.y, d.y, r[i].by, r[i].cy, r[i].dy);
        axis(r[i].tangent.z, r[i + 1].tangent.z, d.z, r[i].bz, r[i].cz, r[i].dz);
    }
    // Integer division: the 96 segments of the default loop get 7 samples each, 672 in all.
    const int s = kSplineSamples / last;
    std::vector<Vector3> samples;
    samples.reserve(static_cast<size_t>(last) * s);
    for (int i = 0; i < last; ++i) {
        const SplineRecord& k = r[i];
        for (int j = 0; j < s; ++j) {
            // t stops short of parameterLength, because the next segment's first sample is that
            // shared record.
            const float t = static_cast<float>(j) * k.parameterLength / static_cast<float>(s);
            const Vector3 f{k.bx * t + k.cx * t * t + k.dx * t * t * t, k.by * t + k.cy * t * t + k.dy * t * t * t,
                            k.bz * t + k.cz * t * t + k.dz * t * t * t};
            // The cubic was fitted to a chord of length 1, so it is scaled back here.
            samples.push_back(k.position + f * k.chord);
        }
    }
    const int n = static_cast<int>(samples.size());
    // An edit that keeps the sample count, such as moving a record, reuses the ribbon and its
    // levels.
    if (!ribbon_ || ribbon_->count() != n)
        ribbon_ = std::make_unique<Ribbon>(n, samples.data(), kSplineHalfWidth);
    else
        ribbon_->setPoints(n, 0, samples.data());
}

void SplineLoop::render(RenderDevice& device) {
    if (ribbon_) ribbon_->render(device);
}

bool SplineLoop::pointAt(int index, RibbonPoint& out) const { return ribbon_ && ribbon_->pointAt(index, out); }

bool SplineLoop::closed() const {
    return count_ >= 3 && length(records_[count_ - 1].position - records_[0].position) <= kSplineClosingDistance;
}

int SplineLoop::insertNear(const Vector3& point) {
    if (count_ >= kSplineMaxRecords || !isFinite(point)) return 0;
    int at = count_;  // with fewer than two records the point is appended
    if (count_ >= 2) {
        const int last = count_ - 1;
        const bool loop = closed();
        // The closing record stands for the first one.
        const int candidates = loop ? last : count_;
        int nearest = 0;
        float best = length(records_[0].position - point);
        for (int i = 1; i < candidates; ++i) {
            const float d = length(records_[i].position - point);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        const Vector3 toNearest = safeNormalize(records_[nearest].position - point, {});
        // A neighbour lying opposite the nearest record, seen from the point,
        // has the point between them. A chain's missing neighbour counts as
        // lying square to it.
        const auto opposition = [&](int neighbour) {
            return neighbour < 0 ? 0.0f : dot(safeNormalize(records_[neighbour].position - point, {}), toNearest);
        };
        // In a loop the last record repeats record 0, so the one before record 0 is last - 1. A
        // point on that side goes in at last, ahead of the closing record, and the loop stays
        // closed.
        const int before = nearest > 0 ? nearest - 1 : loop ? last - 1 : -1;
        const int after = nearest < last ? nearest + 1 : -1;
        // The smaller dot product marks the neighbour across the point. With records at x = 0, 10
        // and 20 and a point at 12, the nearest is 10; 20 gives -1 and 0 gives 1, so the point
        // goes in between 10 and 20.
        if (opposition(after) <= opposition(before))
            at = nearest + 1;
        else
            at = nearest == 0 && loop ? last : nearest;
    }
    // Copies from the back because the ranges overlap; the capacity check above guarantees the
    // extra slot.
    std::move_backward(records_ + at, records_ + count_, records_ + count_ + 1);
    records_[at] = SplineRecord{};
    records_[at].position = point;
    ++count_;
    rebuild();
    return at;
}

int SplineLoop::movePoint(int index, const Vector3& offset) {
    // The sum is tested as well, since two finite values can overflow; a refused move changes
    // nothing.
    if (index < 0 || index >= count_ || !isFinite(offset) || !isFinite(records_[index].position + offset)) return 0;
    const int last = count_ - 1;
    // Both ends of a loop are one point and move together; copying the position keeps them exactly
    // equal.
    if (closed() && (index == 0 || index == last)) {
        records_[0].position += offset;
        records_[last].position = records_[0].position;
    } else {
        records_[index].position += offset;
    }
    rebuild();
    return 1;
}
