/*
 * Flies groups of units along random waypoint paths and keeps them in formation. An update of a
 * top-level squadron copies the leader's position and target, starts a new path when the last one
 * has ended, matches the throttles, and then moves the aim point if the leader has come near a
 * waypoint or its target, or is drifting away from it. Each new aim point goes to the layout,
 * which sets the units' targets. The style and wander flag are one global state, so all squadrons
 * that lay out advance them together.
 */
#include "traffic/squadron.h"

#include <algorithm>
#include <cmath>

#include "coms/shared.h"
#include "drawing/mathlib.h"
#include "traffic/aircraft.h"
#include "traffic/unitworld.h"

FormationState formationState;

namespace {

constexpr float kRandomMax = 32767.0f;

float limitToMap(float v) { return std::clamp(v, 0.0f, kWaypointLimit); }

float horizontalDistance(const Vector3& a, float x, float z) { return std::hypot(a.x - x, a.z - z); }

// Advances the style cycle by one layout.
void stepStyleCycle(FormationState& s) {
    // A style lasts ten layouts, counts 1 to 10; the eleventh puts the count back to 1 and moves
    // to the next style. Starting from a clear flag, the wander is on for counts 5 to 9. The sixth
    // return to style 0 clears the flag and the cycle count.
    uint32_t& count = s.layoutCallCount;
    ++count;
    if (count < 2) return;
    if (count == 5 || count == 10 || count == 15) s.spreadFlag ^= 1;
    if (count <= 10) return;
    count = 1;
    if (++s.formationStyle < uint32_t(kFormationStyles)) return;
    s.formationStyle = 0;
    if (++s.styleCycleCount <= 5) return;
    s.styleCycleCount = 0;
    s.spreadFlag = 0;
}

}  // namespace

FormationOffset formationOffset(uint32_t style, int i, int n) {
    FormationOffset o;
    const float s = kFormationSpacing;
    switch (style) {
        case 0: {  // line, ahead of and behind the aim point
            const int h2 = n / 2;
            // For n = 5, h2 is 2: units 0 to 2 stand at 100, 150 and 200, units 3 and 4 at -150
            // and -200.
            o.forward = i <= h2 ? s * float(i) + 100 : s * float(h2 - i) - 100;
            break;
        }
        case 1: {  // triangle, the units left over behind it
            // Three edges of q3 units each; 0.866 is the height of an equilateral triangle of side
            // 1. For n = 10 the corners are units 0, 3 and 6 at (0, 0), (150, 0) and (75, 129.9),
            // forward first, and unit 9 is left over at -50.
            const int q3 = n / 3;
            const float side = s * 0.866f;
            if (i < q3) {
                o.forward = s * float(i);
            } else if (i < 2 * q3) {
                o.forward = s * float(q3) - s / 2 * float(i - q3);
                o.across = side * float(i - q3);
            } else if (i < 3 * q3) {
                o.forward = s * float(q3) - s / 2 * float(i - q3);
                o.across = side * float(3 * q3 - i);
            } else {
                o.forward = s * float(3 * q3 - 1 - i);
                o.up = s * float(i - 3 * q3);
            }
            break;
        }
        case 2: {  // circle
            const float a = kTwoPi - float(i) * kTwoPi / float(n);
            const float r = s * float(n + 2) / kTwoPi;
            o.forward = r * std::sin(a);
            o.across = r * std::cos(a);
            break;
        }
        default: {  // rings of five, the first around the aim point
            const int rings = (n + 4) / 5;
            const float small = s * 13 / kTwoPi;
            const float big = (float(rings + 2) * 0.6f + 15) * small;
            // For n = 12 there are 3 rings: one at the aim point and two on opposite sides, about
            // 1862 from it. With a single ring the divisor would be zero.
            const float step = rings > 1 ? kTwoPi / float(rings - 1) : kTwoPi;
            const float b = kTwoPi - float(i / 5) * step;
            const float c = kTwoPi - float(i % 5) * kPi / 6;
            if (i >= 5) {
                o.forward = big * std::sin(b);
                o.across = big * std::cos(b);
            }
            o.forward += small * std::sin(c);
            o.across += small * std::cos(c);
            break;
        }
    }
    return o;
}

Squadron::Squadron() = default;

Squadron::~Squadron() = default;

int Squadron::addWaypoint(float x, float z) {
    // The count goes up before the write, so 199 is the highest index used, the last one in the
    // array.
    if (waypointCount > kSquadronMaxWaypoints - 2) return 0;
    if (waypointCount == 0 && !units.empty()) {
        waypoints[0] = {limitToMap(units[0]->position.x), limitToMap(units[0]->position.z)};
    }
    waypoints[size_t(++waypointCount)] = {limitToMap(x), limitToMap(z)};
    return 1;
}

void Squadron::matchThrottle(bool first, float reference, float dt) {
    if (first) reference = length(leaderPosition - leaderTarget);
    for (int i = 0; i < memberCount; ++i) {
        auto* aircraft = dynamic_cast<Aircraft*>(members[size_t(i)]);
        if (!aircraft || aircraft->isUserControlled()) continue;
        // A positive d means the aircraft has farther to go than the leader and speeds up; within
        // 1 either way the throttle holds. At d = 3 a throttle of 0.95 ends at 1.0, not 1.05,
        // because of the clamp.
        const float d = length(aircraft->position - aircraft->targetA) - reference;
        float throttle = aircraft->throttle;
        if (d > 1)
            throttle += 0.1f;
        else if (d < -1)
            throttle -= 0.1f;
        throttle = std::clamp(throttle, 0.7f, 1.0f);
        if (aircraft->maxSpeed * 0.5f > aircraft->speed) throttle = 1.0f;
        aircraft->throttle = throttle;
    }
    for (int i = 0; i < subCount; ++i) subs[size_t(i)]->matchThrottle(false, reference, dt);
}

int Squadron::collectUnits(std::vector<Unit*>* out) const {
    int n = 0;
    for (int i = 0; i < memberCount; ++i) {
        if (!members[size_t(i)]) continue;
        if (out) out->push_back(members[size_t(i)]);
        ++n;
    }
    for (int i = 0; i < subCount; ++i) n += subs[size_t(i)]->collectUnits(out);
    return n;
}

void Squadron::layoutFormation(float x, float y, float z, Unit* const* list, int n, UnitWorld& world) {
    if (n <= 0 || !list) return;
    FormationState& state = formationState;
    stepStyleCycle(state);

    // The heading: from the leader toward the aim point, level; the last
    // one while the two are too close to tell.
    const Vector3 toward(x - list[0]->position.x, 0, z - list[0]->position.z);
    const float towardLength = length(toward);
    if (towardLength > 1 && std::isfinite(towardLength)) formationHeading = toward / towardLength;

    // Wander: the centre moves, and rises up to the wander ceiling, while
    // the spread is on.
    float k = 0, hmax = 0;
    if (state.spreadFlag) {
        k = (list[0]->speed * 18 + 2000) / kRandomMax;
        hmax = world.wanderCeiling() / kRandomMax;
    }
    RandomSource& random = world.random();
    float centreY = float(random.next()) * hmax;
    // With draws from 0 to 32767, taking off 16364 * k centres the shift near zero: at speed 100
    // it runs from about -1898 to 1902.
    x += float(random.next()) * k - 16364 * k;
    z += float(random.next()) * k - 16364 * k;
    centreY = std::max(centreY, world.groundHeight(x, z) + 10);

    const Vector3 forward = formationHeading;
    const Vector3 up(0, 1, 0);
    const Vector3 across = cross(forward, up);
    const Vector3 centre(x, centreY, z);
    for (int i = 0; i < n; ++i) {
        if (!list[i]) continue;
        const FormationOffset o = formationOffset(state.formationStyle, i, n);
        list[i]->targetA = centre + forward * o.forward + across * o.across + up * o.up;
    }
}

void Squadron::update(float dt, UnitWorld& world) {
    if (!isTopLevel || units.empty() || !units[0]) return;
    Unit& leader = *units[0];
    legTimer += dt;
    leaderPosition = leader.position;
    leaderTarget = leader.targetA;

    // A finished path leaves waypointIndex at waypointCount + 1; clearing both here is what lets a
    // new path start.
    if (waypointCount > kSquadronMaxWaypoints || waypointCount < waypointIndex || waypointIndex < 0)
        waypointCount = waypointIndex = 0;
    if (waypointCount == 0) {
        // A new path: one point up to about 10 km away.
        RandomSource& random = world.random();
        const float px = limitToMap(leader.position.x + float(random.next() - 16383) * 0.6103702f);
        const float pz = limitToMap(leader.position.z + float(random.next() - 16383) * 0.6103702f);
        addWaypoint(px, pz);
    }
    matchThrottle(true, 0, dt);

    const float r5 = 5 * speed, r10 = 10 * speed;
    // On a fresh path this is point 0, the leader's own place, so it normally counts as reached at
    // once and the leg to point 1 begins.
    int k = waypointIndex;
    const Waypoint& next = waypoints[size_t(k)];
    const float dk = horizontalDistance(leader.position, next.x, next.z);
    float tx = 0, tz = 0;
    if (dk < r5) {
        // Reached: aim along the next leg, or end the path.
        legTimer = 0;
        waypointIndex = ++k;
        // Past the last point there is no leg to read. The units keep their old targets until the
        // next update.
        if (k > waypointCount) return;
        const Waypoint& from = waypoints[size_t(k - 1)];
        const Waypoint& to = waypoints[size_t(k)];
        const float lx = to.x - from.x, lz = to.z - from.z;
        // The 0.01 keeps a leg of zero length from dividing by zero. At speed 60 a leg of 5000
        // gives f = 0.12, an aim 600 along it; a leg of 700 gives 0.86 and the aim is its end.
        const float f = r10 / (std::hypot(lx, lz) + 0.01f);
        tx = f >= 0.8f ? to.x : from.x + f * lx;
        tz = f >= 0.8f ? to.z : from.z + f * lz;
    } else {
        const float e = horizontalDistance(leader.position, leader.targetA.x, leader.targetA.z);
        // The leader's targetA is its own place from the last layout, not the waypoint. After 60
        // seconds without a new aim, a growing distance also counts.
        const bool reAim = e < r5 || (legTimer > 60 && e > lastLeaderDistance);
        lastLeaderDistance = e;
        if (!reAim) return;
        legTimer = 0;
        const float f = r10 / (horizontalDistance(leaderPosition, next.x, next.z) + 0.01f);
        if (dk <= 2 * r10 || f >= 0.5f) {
            tx = next.x;
            tz = next.z;
        } else {
            tx = leaderPosition.x + f * (next.x - leaderPosition.x);
            tz = leaderPosition.z + f * (next.z - leaderPosition.z);
        }
    }
    const float ty = world.groundHeight(tx, tz) + 20;
    leader.targetA = {tx, ty, tz};
    layoutFormation(tx, ty, tz, units.data(), int(units.size()), world);
}
