/*
 * Steps and draws a flying unit. fly() picks one of two targets, lets a slow nose drop, turns the
 * nose, up and wing axes by the user's keys or by an autopilot that probes the ground ahead, then
 * derives the forces from those axes and integrates them. The axes are worked on as local copies;
 * position is stored only after the ground check. Smoke and engine sound come last because both
 * read the finished matrix. The autopilot carries its plan to the next step in targetB and
 * steerTimer, while the user's rates and key ramps persist in the global aircraftControl.
 */
#include "traffic/aircraft.h"

#include <algorithm>
#include <cmath>

#include "coms/viewfrustum.h"
#include "input/keystate.h"
#include "traffic/smoketrail.h"
#include "traffic/soundsystem.h"
#include "traffic/trailsystem.h"
#include "traffic/unitquadtree.h"
#include "traffic/unittype.h"
#include "traffic/unitworld.h"

AircraftControl aircraftControl;

namespace {

// The small term added under the square roots of lengths.
constexpr float kRootTerm = 1e-13f;
// Below these a direction or an axis is taken as undefined.
constexpr float kShortestDirection = 1e-6f;
// The root term alone makes a length of about 3e-7, so a vertical nose is told by this larger
// bound, not by zero.
constexpr float kShortestLevelAxis = 1e-4f;
constexpr float kTargetReach = 20.1f;
constexpr int kLookSamples = 19;

// Never 0 for finite input, so callers may divide by it: a zero vector gives about 3e-7.
float rootLength(const Vector3& v) { return std::sqrt(dot(v, v) + kRootTerm); }

// Rounding can push the sine of two unit vectors just past 1, where asin gives NaN.
float clampedAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

float signOf(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

void rotateBy(Vector3& v, const Matrix& rotation) { v = transformNormal(v, rotation); }

// Nose, up and wing back to unit length and right angles, the nose's
// direction kept; each falls back to its previous value when it collapses.
void orthonormalise(Vector3& n, Vector3& u, Vector3& w, const Matrix& previous) {
    const float nl = length(n);
    n = nl > kShortestDirection && std::isfinite(nl) ? n / nl : previous.row(Unit::kRowNose);
    // Removing the wing's share along the nose leaves the part at right angles to it. If nothing
    // is left, the wing is rebuilt from the up axis, this frame's first, then the previous one's.
    Vector3 side = w - n * dot(n, w);
    float sl = length(side);
    // Written as a negated "greater than" so that a NaN length takes the fallback too.
    if (!(sl > kShortestDirection) || !std::isfinite(sl)) {
        side = cross(n, u);
        sl = length(side);
    }
    if (!(sl > kShortestDirection) || !std::isfinite(sl)) {
        side = cross(n, previous.row(Unit::kRowUp));
        sl = length(side);
    }
    w = sl > kShortestDirection && std::isfinite(sl) ? side / sl : previous.row(Unit::kRowWing);
    // The order of the factors sets the handedness and must match n = cross(u, w) in fly().
    u = cross(w, n);
}

// The user's keys: the ramps grow while a key is held, the rates follow.
float userYaw(AircraftControl& c, float ratio, float dt, const Vector3& n, const Vector3& w, const Vector3& v) {
    // Control power goes with the square of the speed ratio: at half the top speed the steps and
    // caps are a quarter.
    const float r2 = ratio * ratio;
    const float step = 5 * r2 * dt, cap = 5.5f * r2, rollCap = 19.9f * r2;
    // At top speed with dt 0.02, step is 0.1: the ramp gains 0.02 a frame up to 0.1, then 0.1 a
    // frame up to 5.5. Releasing the key drops it to 0 at once.
    const auto pitchRamp = [&](float& ramp, unsigned key) {
        if (!keyState.isDown(key)) {
            ramp = 0;
            return false;
        }
        ramp = std::min(ramp + (ramp <= 0.1f ? 0.2f * step : step), cap);
        return true;
    };
    // Starts with the full step and takes five times that beyond 0.1, so roll builds up faster
    // than pitch and yaw.
    const auto rollRamp = [&](float& ramp, unsigned key) {
        if (!keyState.isDown(key)) {
            ramp = 0;
            return false;
        }
        ramp = std::min(ramp + (ramp > 0.1f ? 5 * step : step), rollCap);
        return true;
    };
    const float lowest = -0.6f * kPitchYawRateLimit;
    if (pitchRamp(c.rampUp, vk::kUp)) {
        // The bracket shrinks as the rate nears -0.3, so the push fades; at the lowest rate
        // allowed, -0.18, it is still 0.4. The push is half as strong as that of the opposite key.
        c.pitchRate -= (c.pitchRate / kPitchYawRateLimit + 1) * c.rampUp * dt * 0.5f;
        c.pitchRate = std::max(c.pitchRate, lowest);
    }
    if (pitchRamp(c.rampDown, vk::kDown)) {
        c.pitchRate += (1 - c.pitchRate / kPitchYawRateLimit) * c.rampDown * dt;
        c.pitchRate = std::min(c.pitchRate, kPitchYawRateLimit);
    }
    if (pitchRamp(c.rampZ, 'Z')) {
        c.yawRate -= (c.yawRate / kPitchYawRateLimit + 1) * c.rampZ * dt * 0.5f;
        c.yawRate = std::max(c.yawRate, lowest);
    }
    if (pitchRamp(c.rampX, 'X')) {
        c.yawRate += (1 - c.yawRate / kPitchYawRateLimit) * c.rampX * dt;
        c.yawRate = std::min(c.yawRate, kPitchYawRateLimit);
    }
    if (rollRamp(c.rampRight, vk::kRight)) c.rollRate = std::max(c.rollRate - c.rampRight * dt, -kRollRateLimit);
    if (rollRamp(c.rampLeft, vk::kLeft)) c.rollRate = std::min(c.rollRate + c.rampLeft * dt, kRollRateLimit);

    // Yaw the nose back onto the flight path.
    const float s = length(v);
    if (!(s > kShortestDirection)) return 0;
    const Vector3 direction = v / s;
    const float sn = dot(w, direction);
    float a = clampedAsin(sn);
    // asin covers only a quarter turn to each side. With the nose against the flight path the
    // angle is unfolded: a sine of 0.5 means 0.52 rad when flying forward, 2.62 rad when flying
    // backward.
    if (dot(n, direction) < 0) a = sn > 0 ? kFlightPi - a : -kFlightPi - a;
    const float m = std::min(std::fabs(a), 1.0f);
    // At least 0.2 rad/s, so small errors close quickly, but no more than closes the error in one
    // step: 0.01 rad at dt 0.1 gives 0.1 rad/s, just the 0.01 rad needed.
    return -signOf(a) * std::min(std::max(m, 0.2f), m / dt);
}

}  // namespace

// Example: top speed 250, flown at 250 at sea level with throttle 1, gives thrust (5 + 5) * 1 =
// 10, turn 29.9 / 2.3 = 13, which the cap cuts to 7.96, and drag -0.028 * 0.949, about -0.0266.
// maxSpeed and ceiling are divisors and must not be 0.
FlightFigures flightFigures(float maxSpeed, float ceiling, float height, float speed, float throttle) {
    FlightFigures f;
    const float ratio = speed / maxSpeed;
    // Height plays no part for the fast ones: ceiling is not even read.
    if (maxSpeed > kFastTopSpeed) {
        f.altitude = 1;
        f.thrust = (maxSpeed + 5) * throttle;
        f.turn = 29.9f / (maxSpeed * 0.5f - 0.2f) * ratio;
        f.drag = (speed * -700 / (maxSpeed * maxSpeed)) * 0.933f;
        return f;
    }
    // The fade runs from 1 at sea level to 0.03 at the ceiling. Below sea
    // level it stays at 1: growing there, its cube in the drag would make
    // the step diverge.
    const float alt = std::clamp((ceiling - height) / ceiling, 0.03f, 1.0f);
    f.altitude = alt;
    f.thrust = (maxSpeed * 0.02f + 5) * (alt * 0.7f + 0.3f) * throttle;
    f.turn = 29.9f / (maxSpeed * 0.01f - 0.2f) * alt * ratio;
    // Keeps the lift gain s * 0.002 * turn in fly() at 3.98 or less.
    if (f.turn * speed > 1990) f.turn = 1990 / speed;
    f.drag = (speed * -7 / (maxSpeed * maxSpeed)) * (alt * alt * alt * 0.9f + 0.049f);
    return f;
}

// Runs before a caller can set maxSpeed, so the start speed is the default from Unit. The
// direction matches the initial lastDirection.
Aircraft::Aircraft() { velocity = {0, 0, -maxSpeed}; }

// A voice still held goes back, or it would loop on with nobody to stop it.
Aircraft::~Aircraft() {
    if (engineVoice) soundSystem.stopVoice(kSoundEngineKind, engineVoice);
}

void Aircraft::update(float dt, UnitWorld& units) { fly(dt, units); }

// A radius of 10 seen from 150 away gives 0.067 and level 1, from 500 away 0.02 and level 2, from
// 20000 away 0.0005 and -1. The small term keeps the division finite when the eye is at the
// position.
int aircraftDetailLevel(float radius, const Vector3& position, const Vector3& eye) {
    const Vector3 d = position - eye;
    const float a = radius / std::sqrt(dot(d, d) + 1e-5f);
    if (a > 0.1f) return 0;
    if (a > 0.05f) return 1;
    if (a > 0.01f) return 2;
    if (a > 0.001f) return 3;
    return -1;
}

void Aircraft::render(UnitRenderer& renderer) {
    if (hitPoints <= 0) return;
    // Without a frustum (nothing drawn yet) the camera's matrix gives the eye.
    Vector3 eye = cameraWorldMatrix.row(kRowPosition);
    if (activeFrustum) {
        if (activeFrustum->testSphere(position, radius) == kSphereOutside) return;
        eye = activeFrustum->eye;
    }
    const int level = aircraftDetailLevel(radius, position, eye);
    if (level < 0) return;
    renderer.drawUnit(*this, level);
    if (!type) return;

    constexpr float kFullTurn = 6.283f;
    float sign = 1;
    for (const UnitPart& part : type->parts) {
        // The leftmost matrix acts first: the part is placed in the aircraft's own frame, then
        // world carries it into the scene.
        const Matrix t = matrixTranslation(part.position.x, part.position.y, part.position.z) * world;
        const Matrix spin = matrixRotationX(propellerAngle);
        if (part.flags & kPartFire) {
            renderer.drawFire(matrixScaling(part.scale.x, part.scale.x, part.scale.x) * t, std::sin(fireTimer) + 20);
            continue;
        }
        const Matrix scale = matrixScaling(part.scale.x, part.scale.y, part.scale.z);
        if (part.flags & kPartPropeller) {
            renderer.drawSpinner(kPropellerMesh, spin * t);
        } else if (part.flags & kPartMainRotor) {
            // The sign flips after each rotor, so two main rotors in a row with the same angle
            // lean opposite ways.
            renderer.drawSpinner(kRotorMesh, scale * spin * matrixRotationZ(-sign * part.angles.z) * t);
            sign = -sign;
        } else if (part.flags & kPartTailRotor) {
            renderer.drawSpinner(kRotorMesh, scale * spin * matrixRotationY(part.angles.z) * t);
            sign = -sign;
        } else {
            continue;
        }
        // The angle advances per spinning part drawn, not per second: two rotors add 1 radian a
        // frame, and the second is drawn 0.5 ahead of the first.
        propellerAngle += 0.5f;
        if (propellerAngle > kFullTurn) propellerAngle -= kFullTurn;
    }
}

void Aircraft::fly(float dt, UnitWorld& units) {
    // Also turns away a NaN. The step divides by dt further down, so it must be above 0.
    if (!(dt > 0)) return;
    const Matrix before = world;
    Vector3 p = position;

    // Timers; only the fire's look uses the fire timer.
    fireTimer += dt;
    steerTimer += dt;
    if (fireTimer > 5) {
        const float x = p.x;
        // Restarts from the remainder of x, so aircraft at different places flicker out of step.
        // For side copy 0 it is the remainder by 0.4 plus 4.4: x = 100.3 gives 4.7. Otherwise it
        // is the remainder by 2.5: x = 101 gives 1.
        fireTimer = sideCopy == 0 ? x - std::trunc(2.5f * x) * 0.4f + 4.4f : x - std::trunc(0.4f * x) * 2.5f;
    }

    // The target: B while the steer timer runs below 0, else A, jittered
    // once it is reached.
    Vector3 target = steerTimer < 0 ? targetB : targetA;
    float dist = rootLength(target - p);
    if (dist < kTargetReach) {
        if (steerTimer < 0) {
            steerTimer = 0.1f;
        } else {
            // Moves A along one axis and sets its other two coordinates to the aircraft's own.
            // Values 2 and 3 share the default, so z is drawn half the time.
            switch (units.random().next() & 3) {
                case 0:
                    targetA = {targetA.x + 50 * std::sin(heading), p.y, p.z};
                    break;
                case 1:
                    targetA = {p.x, targetA.y + 50 * std::sin(heading), p.z};
                    break;
                default:
                    targetA = {p.x, p.y, targetA.z + 50 * std::cos(heading)};
                    break;
            }
        }
        target = targetA;
        dist = rootLength(target - p);
    }
    const Vector3 toTarget = target - p;
    // Fixed here, before the look-ahead rewrites targetB: the new B steers from the next step on.
    const Vector3 d = toTarget / dist;

    const float s = length(velocity);
    const float ratio = s / maxSpeed;
    const FlightFigures figures = flightFigures(maxSpeed, ceiling, p.y, s, throttle);
    Vector3 n = nose(), u = up(), w = wing();
    if (maxSpeed < kSlowTopSpeed) {
        // Lowers A for good: after losing height, a slow aircraft does not aim back up.
        if (targetA.y > p.y) targetA.y = p.y;
        if (!isUserControlled() && n.y > 0.2f) throttle = 1.1f;
    }

    // Stall: the nose drops about the horizontal axis across it.
    if (s < 0.35f * maxSpeed) {
        const float l = std::sqrt(n.x * n.x + n.z * n.z + kRootTerm);
        if (l > kShortestLevelAxis) lastLevelAxis = Vector3(n.z, 0, -n.x) / l;
        // With a level nose at half the stall speed the drop is 0.5 * 0.22 = 0.11 rad/s. The 0.02
        // keeps some turn when the nose is vertical and l is near 0; the axis is then the last one
        // that was defined.
        const Matrix r = matrixRotationAxis(lastLevelAxis, dt * (1 - s / (0.35f * maxSpeed)) * (0.2f * l + 0.02f));
        rotateBy(n, r);
        rotateBy(u, r);
        rotateBy(w, r);
        orthonormalise(n, u, w, before);
    }

    if (isUserControlled()) {
        AircraftControl& c = aircraftControl;
        float autoYaw = 0;
        // With Shift or Ctrl held the flight keys and the ramps are left alone, but the rates
        // below still die away.
        if (!keyState.isDown(vk::kShift) && !keyState.isDown(vk::kControl))
            autoYaw = userYaw(c, ratio, dt, n, w, velocity);
        // The floor of 0.5 matters on long frames: at dt 0.6 the plain factor would be -0.2 and
        // reverse the rate.
        c.pitchRate *= std::max(1 - 2 * dt, 0.5f);
        c.yawRate *= std::max(1 - 2 * dt, 0.5f);
        c.rollRate *= std::max(1 - 4 * dt, 0.5f);
        // Roll, pitch and yaw each turn about an axis already moved by the ones before, so their
        // order matters. The axis turned about needs no rotation itself.
        const Matrix roll = matrixRotationAxis(n, c.rollRate * dt);
        rotateBy(u, roll);
        rotateBy(w, roll);
        const Matrix pitch = matrixRotationAxis(w, c.pitchRate * dt);
        rotateBy(n, pitch);
        rotateBy(u, pitch);
        const Matrix yaw = matrixRotationAxis(u, (c.yawRate + autoYaw) * dt);
        rotateBy(n, yaw);
        rotateBy(w, yaw);
        n = cross(u, w);
        orthonormalise(n, u, w, before);
    } else {
        // Look ahead along the flight path for the terrain.
        if (s > kShortestDirection) lastDirection = velocity / s;
        const Vector3 v = lastDirection;
        // Scales the horizontal part of the path to length 1, so the probe covers the same ground
        // on a steep path as on a level one.
        const float h = 1 / std::sqrt(v.x * v.x + v.z * v.z + kRootTerm);
        const float y = p.y;
        float clearance = speed * 0.1f + modelOffset.y;
        // The fourth power leaves shallow paths alone: at speed 200 a v.y of 0.1 adds 0.06, a v.y
        // of 0.5 adds 37.5.
        if (v.y != 0) clearance += 3 * v.y * v.y * v.y * v.y * s;
        clearance = std::max(clearance, 28.0f);
        const float look = maxSpeed < 100 ? 300.0f : std::max(maxSpeed, s);
        const Vector3 probeStep = Vector3(h * v.x, v.y, h * v.z) * (look * 0.03f);
        Vector3 q = p, bestQ = p;
        float t = 0.5f, bestT = 0.5f, best = -10000;
        bool hit = false;
        for (int i = 1; i <= kLookSamples; ++i) {
            // The steps widen with i. With look 300 the samples lie 9, 27, 54 and at last 1710 m
            // out, while t runs from 0.53 to 6.2.
            q += probeStep * float(i);
            t += 0.03f * float(i);
            const float g = units.groundHeight(q.x, q.z) - q.y + clearance;
            hit = hit || g > 0;
            // g is how far the sample lies below the wanted clearance. The score is roughly the
            // climb rate it asks for, so the most demanding sample wins, even when none is too
            // low.
            const float score = (2 * g + q.y - y) / t + 2;
            if (score > best) {
                best = score;
                bestQ = q;
                bestT = t;
            }
        }
        float chosenX = bestQ.x, chosenZ = bestQ.z;
        if (hit) {
            // Undoes the division in the score. Level at 500 with g = 20 at t = 2, the score is 22
            // and the height 544: the 520 needed, 20 more and 2 * t.
            targetB.y = bestT * best + y;
            const float ex = targetA.x - bestQ.x, ez = targetA.z - bestQ.z;
            const float el = std::sqrt(ex * ex + ez * ez + kRootTerm);
            targetB.x = bestQ.x + ex / el * bestT * look * 0.1f;
            targetB.z = bestQ.z + ez / el * bestT * look * 0.1f;
            const float h2 = units.groundHeight(targetB.x, targetB.z) + clearance;
            // Aims as far above the needed height as the sample was below it: 530 needed and the
            // sample at 500 give 560.
            if (2 * h2 - bestQ.y > targetB.y) targetB.y = 2 * h2 - bestQ.y;
            chosenX = targetB.x;
            chosenZ = targetB.z;
        } else {
            targetB.y = targetA.y;
            const float ax = targetA.x - p.x, az = targetA.z - p.z;
            // Extends the climb rate the worst sample asks for over the whole way to A. This
            // raises B only if that line ends above A.
            const float c = ((bestT * best + y + bestQ.y) * 0.5f - y) / bestT * std::sqrt(ax * ax + az * az) / look + y;
            if (c > targetA.y) targetB.y = c;
            targetB.x = targetA.x;
            targetB.z = targetA.z;
        }
        // Rewritten in each autopilot step to -0.35 or less, so B stays the target in the next
        // step unless dt is longer than that.
        steerTimer = -0.7f * bestT;

        // Too slow: full throttle, straight on and no higher.
        if (ratio < 0.3f || (maxSpeed > 49 && speed < 35) || speed < 15) {
            steerTimer = -5;
            throttle = 1.0f;
            // Five seconds at top speed along the present path, starting from the point chosen
            // above.
            targetB.x = chosenX + 5 * maxSpeed * h * v.x;
            targetB.z = chosenZ + 5 * maxSpeed * h * v.z;
            targetB.y = std::min(targetB.y, y);
            targetA.y = std::min(targetA.y, y);
        }

        // Turn the nose toward the target.
        const float dl = length(d);
        if (dl > kShortestDirection) {
            const Vector3 want = d / dl;
            const float k = length(want - n);
            if (k > 0.001f) {
                Vector3 axis = cross(want, n);
                const float al = length(axis);
                // The nose is not aligned here, as k is above 0.001, so a vanishing axis means the
                // target is right behind.
                if (al > kShortestDirection) {
                    lastSteerAxis = axis / al;
                } else if (std::fabs(dot(lastSteerAxis, n)) > 0.5f) {
                    lastSteerAxis = u;  // straight behind: turn about a fresh axis across the nose
                }
                // k is about the angle when small, so the turn eases out: k = 0.5 with agility 1
                // and dt 0.02 turns 0.05 rad.
                const float c = std::min({k, 1.0f, agility});
                const Matrix r = matrixRotationAxis(lastSteerAxis, -5 * c * agility * dt);
                rotateBy(n, r);
                rotateBy(u, r);
                rotateBy(w, r);
            }
        }

        // Bank: roll the up axis toward the side the path bends to.
        const Vector3 bend = cross(v, n);
        // The sine of the angle between path and nose; without a bend there is no side to bank to.
        const float bl = length(bend);
        if (bl > 1e-7f) {
            const Vector3 wanted = vectorNormalize(cross(bend, n));
            const Vector3 m = cross(wanted, u);
            const float ml = length(m);
            if (ml > 1e-13f) {
                const float a = clampedAsin(ml);
                float r = std::min(2.0f, (a + 0.1f) * bl * 200) * dt;
                // The rate stays within 2 rad/s. If the step would pass the wanted bank, half the
                // rest is taken: a = 0.02 with a step of 0.04 turns 0.01.
                if (r > a) r = a / 2;
                const Matrix rotation = matrixRotationAxis(m / ml, -r);
                rotateBy(n, rotation);
                rotateBy(u, rotation);
                rotateBy(w, rotation);
            }
        }
        orthonormalise(n, u, w, before);
    }

    // Forces and integration.
    world.setRow(kRowNose, n);
    world.setRow(kRowUp, u);
    world.setRow(kRowWing, w);
    Vector3 v = velocity;
    // Equals the velocity across the nose, reversed, so the forces built on it pull the path
    // toward the nose.
    const Vector3 e = cross(n, cross(n, v));
    // Within one step the lift may at most cancel the velocity across the
    // wings, and the drag the velocity: beyond that the step would overshoot
    // and, frame after long frame, diverge.
    const float liftGain = std::min(s * 0.002f * figures.turn, 1 / (figures.altitude * dt));
    const float drag = std::max(figures.drag, -1 / dt);
    float lift = dot(e, u) * liftGain;
    if (agility < 1.0f) {
        lift = std::min(lift, 90.0f);
        if (lift < 0) lift = std::max(lift * 0.99f, -60.0f);
    }
    // The last term lifts by speed alone: at 200 it gives 6 of the 10 that gravity takes; the rest
    // must come from the angle of the nose.
    const Vector3 liftForce = (u * lift + e * 0.1f + u * (s * 0.03f)) * figures.altitude;
    Vector3 a = n * figures.thrust + v * drag + liftForce;
    if (s > 0) a -= v * (std::fabs(lift) * 0.02f / s);  // induced drag
    a.y -= kGravity;
    acceleration = a;
    // Velocity first, then position with the new velocity.
    v += a * dt;
    speed = length(v);
    p += v * dt;
    const float ground = units.groundHeight(p.x, p.z) + modelOffset.y;
    if (p.y < ground) {
        p.y = ground;
        // A sink of 10 becomes a rise of 2. speed was taken before this and keeps the value from
        // before the bounce.
        if (v.y < 0) v.y *= -0.2f;
    }
    velocity = v;
    position = p;
    world.setRow(kRowPosition, p);

    newTreeCell[0] = quadtreeCell(p.x, treeCell[0]);
    newTreeCell[1] = quadtreeCell(p.z, treeCell[1]);
    // During the move treeCell still holds the old cell and newTreeCell the new one; the old is
    // overwritten only afterwards.
    treeNode = units.tree().move(treeNode, *this);
    treeCell[0] = newTreeCell[0];
    treeCell[1] = newTreeCell[1];
    if (units.feedsTrails()) emitSmoke(units.trails());
    soundEngine();
}

void Aircraft::soundEngine() {
    Vector3 eye = cameraWorldMatrix.row(kRowPosition);
    if (activeFrustum) eye = activeFrustum->eye;
    // Negated so that a NaN distance also silences the engine.
    if (!engineSoundEnabled || !(length(position - eye) < kEngineSoundRange)) {
        if (engineVoice) soundSystem.stopVoice(kSoundEngineKind, engineVoice);
        engineVoice = 0;
        return;
    }
    // The engine sits on the last smoke part's axis (its x and y); a type
    // without smoke parts sounds from its centre.
    Vector3 local;
    if (type) {
        for (const UnitPart& part : type->parts) {
            if (part.flags & kPartSmoke) local = {part.position.x, part.position.y, 0};
        }
    }
    const Vector3 at = transformCoord(local, world);
    if (!engineVoice) engineVoice = soundSystem.allocVoice(this, kSoundEngineKind);
    // No voice was free; the next step asks again.
    if (!engineVoice) return;
    soundSystem.playVoice(kSoundEngineKind, engineVoice, at.x, at.y, at.z, velocity.x, velocity.y, velocity.z);
}

void Aircraft::emitSmoke(TrailSystem& system) {
    if (!type) return;
    const float s = length(velocity);
    // e is at least 1% above the speed, so in straight flight the smoke drifts backward: at 250 of
    // 250 by 2.5, at 200 of 250 by 50.
    const float e = std::max(1.01f * s, maxSpeed);
    const float f = maxSpeed > kFastTopSpeed ? 0.01f : 1.0f;
    // Behind the aircraft at about its own speed.
    const Vector3 emission = (velocity - nose() * e) * f;
    int slot = 0;
    for (const UnitPart& part : type->parts) {
        if (!(part.flags & kPartSmoke)) continue;
        // Five slots: further smoke parts emit nothing.
        if (slot >= kAircraftTrails) break;
        SmokeTrail*& trail = trails[slot++];
        // The step that takes a trail adds no point to it; the first point comes with the next
        // call.
        if (!trail) {
            trail = system.allocTrail();
            continue;
        }
        Vector3 point = transformCoord(part.position, world);
        Vector3 velocityCopy = emission;
        trail->addPoint(point, velocityCopy);
    }
}
