/*
 * Works out the camera's pose each frame from the keys, the terrain and a followed unit. update()
 * turns the keys into motion of viewOrientation: in view 0 that matrix becomes the camera itself,
 * while in views 1 to 6 followView() combines it with the unit's pose into chaseTarget, which
 * chase() moves worldMatrix toward. The view matrix, speed, attitude and listener position are
 * then taken from worldMatrix. File-level globals carry follow velocity, catch-up speed and idle
 * state between calls, so the code serves one camera at a time.
 */
#include "source/camera.h"

#include <algorithm>
#include <cmath>

#include "coms/bytestream.h"
#include "coms/shared.h"
#include "coms/viewfrustum.h"
#include "input/keystate.h"
#include "landscape/heightpyramid.h"
#include "traffic/soundsystem.h"
#include "traffic/unitworld.h"

Camera* activeCamera = nullptr;
float cameraSpeedFactor = 100;
int lastFollowView = 1;
// Set by followView() and used by chase() to carry the camera along before it closes the remaining
// gap.
Vector3 followVelocity;
float chaseCatchUpSpeed = 0;
// 1 while input is recent, 0 while the automatic view change is running; the switch between them
// marks when to remember and when to restore the view.
int autoChangeIdle = 1;
int viewBeforeAutoChange = 0;
float inputIdleSeconds = 0;
int fillModeCounter = 3;

float CameraWorld::terrainHeightAt(float x, float z) { return ::terrainHeightAt(x, z); }
void CameraWorld::updateListener(float x, float y, float z, float dt) { soundSystem.updateListener(x, y, z, dt); }
void CameraWorld::selectNextUnit() { ::selectNextUnit(); }

namespace {

constexpr float kEyeClearance = 1.5f;
constexpr float kCeiling = 30000;
constexpr float kMaxFrameTime = 10;
constexpr float kMaxSpeed = 9999;
constexpr float kDefaultFollowDistance = 90;
// What a saved image may carry; anything else is damage.
constexpr float kMaxSavedFollowDistance = 100000;
constexpr float kMinSavedHoldAltitude = -100000;
constexpr float kParallelEpsilon = 1e-6f;

CameraWorld defaultWorld;

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Rounding can push the sine of a unit vector slightly past 1, where asin would return NaN.
float safeAsin(float v) { return std::asin(clampf(v, -1, 1)); }

float keyValue(int code) { return keyState.isDown(unsigned(code)) ? 1.0f : 0.0f; }

// Any unit vector at right angles to v (v need not be unit).
Vector3 perpendicularTo(const Vector3& v) {
    // The world axis with the smallest component of v is the furthest from parallel, so the cross
    // product cannot vanish for a nonzero v. For (0, 0, 1) the x axis is picked and the result is
    // (0, 1, 0).
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    const Vector3 pick = ax <= ay && ax <= az ? Vector3(1, 0, 0) : ay <= az ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
    return vectorNormalize(cross(v, pick));
}

Vector3 normalizedOr(const Vector3& v, const Vector3& fallback) {
    const float len = length(v);
    // A NaN length fails the first comparison and an infinite one the second test, so both give
    // the fallback.
    return len > kParallelEpsilon && std::isfinite(len) ? v / len : fallback;
}

// The saved-image mending of an orientation matrix. Done in double so that
// huge finite entries cannot overflow into infinities on the way.
struct Axis {
    double x, y, z;
};

Axis crossOf(const Axis& a, const Axis& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Axis unitOr(const Axis& a, const Axis& fallback) {
    const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return len < 0.01 ? fallback : Axis{a.x / len, a.y / len, a.z / len};
}

Vector3 toVector(const Axis& a) { return {float(a.x), float(a.y), float(a.z)}; }

// Only the directions of the up and forward rows count; right is rebuilt from them, then up, then
// forward. Up (0, 2, 0) and forward (0, 0, 3) give right (6, 0, 0), which becomes (1, 0, 0), and
// then the plain unit axes.
Matrix reorthonormalised(const Matrix& in) {
    const auto axisOf = [&in](int row) { return Axis{in.m[row][0], in.m[row][1], in.m[row][2]}; };
    const Axis forward = axisOf(2);
    const Axis right = unitOr(crossOf(axisOf(1), forward), {1, 0, 0});
    const Axis up = unitOr(crossOf(forward, right), {0, 1, 0});
    const Axis p = axisOf(3);
    const double pl = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A position at the origin or absurdly far away is replaced by a point 100 above the origin.
    const Vector3 position = pl >= 1e-7 && pl <= 1e10 ? toVector(p) : Vector3(0, 100, 0);
    return matrixFromAxes(toVector(right), toVector(up), toVector(crossOf(right, up)), position);
}

Matrix readMatrix(ByteReader& in) {
    Matrix m;
    for (auto& row : m.m)
        for (float& v : row) v = in.f32();
    return m;
}

void writeMatrix(ByteWriter& out, const Matrix& m) {
    for (const auto& row : m.m)
        for (float v : row) out.writeF32(v);
}

void writeVector(ByteWriter& out, const Vector3& v) {
    out.writeF32(v.x);
    out.writeF32(v.y);
    out.writeF32(v.z);
}

}  // namespace

Camera::Camera() : world_(&defaultWorld) {
    // The order is that of the Binding slots. Home and End each stand twice, so one press can
    // drive two movements.
    static constexpr int kDefaultKeys[kKeyBindingCount] = {
        vk::kUp,     vk::kDown,     vk::kInsert, vk::kDelete, vk::kEnd, vk::kHome, vk::kLeft,    vk::kRight,
        vk::kPageUp, vk::kPageDown, vk::kHome,   vk::kEnd,    'R',      'L',       vk::kControl, vk::kShift,
    };
    std::copy(std::begin(kDefaultKeys), std::end(kDefaultKeys), keyBindings);
    worldMatrix = matrixTranslation(50000, 5000, 50000);
    previousWorldMatrix = chaseTarget = viewOrientation = worldMatrix;
    if (!matrixInverse(worldMatrix, viewMatrix)) viewMatrix = matrixIdentity();
    projection1 = projection2 = matrixIdentity();

    // The camera is built once per run; its globals start from here.
    activeCamera = this;
    cameraWorldMatrix = worldMatrix;
    cameraUpAxis = cameraForwardAxis = Vector3();
    cameraSpeedFactor = 100;
    lastFollowView = 1;
    followVelocity = Vector3();
    chaseCatchUpSpeed = 0;
    autoChangeIdle = 1;
    viewBeforeAutoChange = 0;
    inputIdleSeconds = 0;
}

Camera::~Camera() {
    // Another camera may have become the active one since; it must stay registered.
    if (activeCamera == this) activeCamera = nullptr;
}

// Null selects the default world, so world_ can be used without a check.
void Camera::setWorld(CameraWorld* w) { world_ = w ? w : &defaultWorld; }

void Camera::loadView() {
    if (viewIndex < 0 || viewIndex >= kViewCount) viewIndex = 0;
    viewOrientation = savedViews[viewIndex].orientation;
    followDistance = savedViews[viewIndex].followDistance;
    // The free view starts, and view 7 tracks from, where the camera is.
    if (viewIndex == 0 || viewIndex == 7) viewOrientation = worldMatrix;
}

void Camera::storeView() {
    if (viewIndex < 0 || viewIndex >= kViewCount) return;
    savedViews[viewIndex].orientation = viewOrientation;
    savedViews[viewIndex].followDistance = followDistance;
}

// Loads the view without storing the one being left; a caller that wants to keep its changes calls
// storeView() first. Index -1 gives (-1 + 8) % 8 = 7.
void Camera::selectView(int index) {
    // Indices 8 to 15 mean 0 to 7; wrap anything else the same way.
    viewIndex = ((index % kViewCount) + kViewCount) % kViewCount;
    loadView();
}

void Camera::setParameter(int type, const float* value) {
    if (type != kCameraMinFollowDistance || !value || !std::isfinite(*value)) return;
    minFollowDistance = *value;
    // Raising the minimum pushes the current distance out at once; the distances in savedViews are
    // not touched.
    if (followDistance < minFollowDistance) followDistance = minFollowDistance;
}

void Camera::setParameter(int type, int value) {
    // Only bit 0 is replaced; the other flags keep their values.
    if (type == kCameraAutoChange) autoChangeFlags = (autoChangeFlags & ~1) | (value & 1);
}

// The field of view is the horizontal angle, in radians, and the height follows from the aspect.
// With 90 degrees, nearZ 1 and aspect 2, w is 1 and h is 0.5. A `which` other than 1 or 2 changes
// nothing.
void Camera::buildProjection(int which, float nearZ, float farZ) {
    const float fov = clampFieldOfView(fieldOfView);
    const float a = std::isfinite(aspect) && aspect > 0 ? aspect : 1.3333f;
    const float w = std::tan(fov / 2) * nearZ;
    const float h = w / a;
    const Matrix p = matrixPerspectiveOffCenterLH(-w, w, -h, h, nearZ, farZ);
    if (which == 1)
        projection1 = p;
    else if (which == 2)
        projection2 = p;
}

// Called before update() caps the frame time, so idle time counts long frames in full. After 60
// idle seconds it picks another unit, view and distance whenever more than 15 seconds have
// gathered on the timer.
void Camera::autoChange(float dt) {
    inputIdleSeconds += dt;
    if (inputIdleSeconds <= 60) {
        // Runs only on the first call after input returns, since the next line sets the flag
        // again.
        if (autoChangeIdle == 0) selectView(viewBeforeAutoChange);
        autoChangeIdle = 1;
        return;
    }
    // Must come before the flag is cleared, so that the view is remembered once and not
    // overwritten by an automatic one.
    if (autoChangeIdle == 1) viewBeforeAutoChange = viewIndex;
    autoChangeIdle = 0;
    autoChangeTimer += dt;
    if (autoChangeTimer <= 15) return;
    autoChangeTimer = 0;
    world_->selectNextUnit();
    const long long idle = static_cast<long long>(inputIdleSeconds);
    // The idle time serves as a cheap source of variety. At 78 seconds in view 6 the step is 78 %
    // 4 = 2, which wraps to 0 and is moved to 1 because the free view is left out. Below, k is 78
    // % 16 = 14 and the distance 2 * 196 + 15 = 407; the range is 15 to 465.
    int next = viewIndex + int(idle % 4);
    if (next >= kViewCount) next -= kViewCount;
    if (next <= 0) next = 1;
    viewIndex = next;
    viewOrientation = savedViews[viewIndex].orientation;
    const float k = float(idle % 16);
    followDistance = 2 * k * k + 15;
    if (viewIndex == 7) viewOrientation = worldMatrix;
}

void Camera::update(float dt) {
    // Written as a negation so that NaN also becomes 0.
    if (!(dt >= 0)) dt = 0;
    if (autoChangeFlags & 1) autoChange(dt);
    dt = std::min(dt, kMaxFrameTime);

    if (keyState.takeDown('M')) ++fillModeCounter;
    if (keyState.takeDown('C')) {
        // The view must be stored before viewIndex changes and loaded after, since both calls work
        // on the current index. The same holds for F below.
        storeView();
        viewIndex = viewIndex + 1 >= kViewCount ? 1 : viewIndex + 1;
        loadView();
    }
    if (keyState.takeDown('F')) {
        storeView();
        // F toggles between the free view and the last follow view: from view 4 it goes to 0, and
        // the next press returns to 4. C cycles through the follow views only.
        if (viewIndex == 0) {
            viewIndex = lastFollowView;
        } else {
            lastFollowView = viewIndex;
            viewIndex = 0;
        }
        loadView();
    }

    const bool freeView = viewIndex == 0;
    const bool shift = keyState.isDown(vk::kShift);
    const bool control = keyState.isDown(vk::kControl);

    // Outside the free view the arrows belong to the aircraft unless Shift or
    // Ctrl is held.
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    bool sinkDown = false, riseDown = false;
    if (freeView || shift || control) {
        const auto key = [this](Binding slot) { return keyValue(keyBindings[slot]); };
        // Each value is -1, 0 or 1, and opposite keys held together cancel. The first three push
        // sideways, up and forward; the others pitch, turn and roll.
        a = key(kBindRight) - key(kBindLeft);
        b = key(kBindRise) - key(kBindSink);
        c = key(kBindForward) - key(kBindBack);
        d = key(kBindPitchUp) - key(kBindPitchDown);
        e = key(kBindTurnRight) - key(kBindTurnLeft);
        f = key(kBindRollLeft) - key(kBindRollRight);
        sinkDown = key(kBindSink) != 0;
        riseDown = key(kBindRise) != 0;
        if (!freeView) {
            if (riseDown) followDistance += 30 * dt;
            if (sinkDown) followDistance = std::max(followDistance - 30 * dt, minFollowDistance);
        } else if (keyState.takeTyped('=')) {
            cameraSpeedFactor = std::min(cameraSpeedFactor + 1, 200.0f);
        } else if (keyState.takeTyped('-')) {
            cameraSpeedFactor = std::max(cameraSpeedFactor - 1, 5.0f);
        }
    }

    // h scales the pushes along the axes and g the rotations. Control is tested first and wins
    // over Shift.
    float h = 1, g = 1;
    if (control) {
        h = g = 0.03f;
    } else if (shift) {
        h = 50;
        g = 2;
    }

    // A downward pull for the free view while neither vertical key is held. It equals the height
    // above the higher of the ground clearance and holdAltitude, up to 9.8: 5 above gives 5, 20
    // above gives 9.8.
    float k = 0;
    if (freeView) {
        const float eyeHeight = viewOrientation.m[3][1];
        if (!sinkDown && !riseDown) {
            k = clampf(eyeHeight - std::max(lowestEyeHeight, holdAltitude), 0, 9.8f);
        } else {
            if (riseDown) {
                // Rising cancels any fall at once, and the hold altitude follows the eye so that
                // the camera stays there on release.
                moveVelocity.y = std::max(moveVelocity.y, 0.0f);
                holdAltitude = eyeHeight;
            }
            // The hold altitude has to sink with the camera, because the eye is later raised to at
            // least that height.
            if (sinkDown) holdAltitude += dt * moveVelocity.y;
            if (holdAltitude > kCeiling) {
                holdAltitude = kCeiling;
                moveVelocity.y = 0;
            }
        }
    }

    // Each velocity settles where push and drag balance. At s = 100 a held forward key tends to
    // 100 units per second, to 5000 with Shift and to 3 with Control; a rotation rate tends to 10
    // * g.
    const float s = cameraSpeedFactor;
    moveVelocity.x += (h * a - moveVelocity.x / s) * 50 * dt;
    moveVelocity.y += ((h * b - moveVelocity.y / s) * 5 - k) * dt;
    moveVelocity.z += (h * c - moveVelocity.z / s) * 50 * dt;
    rotationRates.x += (g * d - 0.1f * rotationRates.x) * 10 * dt;
    rotationRates.y += (g * e - 0.1f * rotationRates.y) * 10 * dt;
    rotationRates.z += (g * f - 0.1f * rotationRates.z) * 10 * dt;

    // Yaw about the world's vertical, horizontal moves and roll and pitch in
    // the camera's own frame, the vertical move along the world's vertical.
    Matrix m = viewOrientation;
    const Vector3 position = m.position();
    // The position is taken out during the yaw, so that the camera turns on the spot and does not
    // circle the world's origin.
    m.setPosition({});
    m = m * matrixRotationY(0.15f * rotationRates.y * dt);
    m.setPosition(position);
    m = m * matrixTranslation(0, dt * moveVelocity.y, 0);
    // A factor on the left acts in the camera's own frame, one on the right in the world's.
    m = matrixTranslation(dt * moveVelocity.x, 0, dt * moveVelocity.z) * m;
    m = matrixRotationZ(0.15f * rotationRates.z * dt) * matrixRotationX(0.15f * rotationRates.x * dt) * m;

    if (freeView) {
        Vector3 eye = m.position();
        // Read again at the moved x and z; the old value belongs to the previous place.
        lowestEyeHeight = world_->terrainHeightAt(eye.x, eye.z) + kEyeClearance;
        eye.y = std::max({eye.y, holdAltitude, lowestEyeHeight});
        // Ground that rises above the held altitude during a climb stops the climb speed and
        // becomes the new hold.
        if (riseDown && holdAltitude < lowestEyeHeight) {
            moveVelocity.y = 0;
            holdAltitude = lowestEyeHeight;
        }
        // Applied last, so the ceiling wins over the hold altitude and the terrain.
        eye.y = std::min(eye.y, kCeiling);
        m.setPosition(eye);
        // Keeping all three equal lets a follow view start its chase from here without a jump.
        viewOrientation = chaseTarget = worldMatrix = m;
    } else {
        // In views 1 to 6 followView() replaces the position, so only the rotation has a lasting
        // effect; in view 7 the moved position is the eye.
        viewOrientation = m;
        chase(worldMatrix, chaseTarget, dt);
        Vector3 eye = worldMatrix.position();
        lowestEyeHeight = world_->terrainHeightAt(eye.x, eye.z) + kEyeClearance;
        if (eye.y < lowestEyeHeight) {
            eye.y = lowestEyeHeight;
            worldMatrix.setPosition(eye);
        }
    }

    Matrix inverse;
    // A matrix that cannot be inverted leaves the previous view matrix in use.
    if (matrixInverse(worldMatrix, inverse)) viewMatrix = inverse;
    cameraWorldMatrix = worldMatrix;
    cameraForwardAxis = worldMatrix.forward();
    cameraUpAxis = worldMatrix.up();

    // A running average that takes a tenth of each new velocity; a zero dt is skipped because of
    // the division. From rest, 2 units in 0.02 seconds is 100 per second and adds 10. Only speed
    // is capped, not the estimate.
    if (dt > 0) {
        velocityEstimate =
            velocityEstimate * 0.9f + (worldMatrix.position() - previousWorldMatrix.position()) * (0.1f / dt);
        speed = std::min(length(velocityEstimate), kMaxSpeed);
    }
    previousWorldMatrix = worldMatrix;

    computeAttitude();

    const Vector3 eye = worldMatrix.position();
    world_->updateListener(eye.x, eye.y, eye.z, dt);
}

void Camera::computeAttitude() {
    const Vector3 fwd = worldMatrix.forward();
    const Vector3 up = worldMatrix.up();

    // Heading is 0 along +z and grows toward +x. East (1, 0, 0) gives a quarter turn, (0, 0, -1) a
    // half and (-1, 0, 0) three quarters. The small addend prevents 0 / 0 for a vertical nose.
    float hd = safeAsin(fwd.x / (std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z) + 1e-10f));
    if (fwd.z < 0)
        hd = kPi - hd;
    else if (fwd.x < 0)
        hd += kTwoPi;
    heading = hd;

    pitch = safeAsin(fwd.y);

    // A vertical nose has no horizontal direction; keep the last one.
    lastHorizontal_ = normalizedOr(Vector3(fwd.z, 0, -fwd.x), lastHorizontal_);
    float r = safeAsin(dot(lastHorizontal_, up));
    // asin covers only the upright half, so an inverted camera is mirrored past a quarter turn: a
    // sine of 0.5 means 30 degrees upright but 150 inverted.
    if (up.y < 0) r = r > 0 ? kPi - r : -kPi - r;
    roll = r;
}

// The level direction to the right of the nose. A vertical nose has none, so the last result is
// reused and the view does not spin.
Vector3 Camera::flatRightOf(const Vector3& nose) {
    lastFlatRight_ = normalizedOr(Vector3(nose.z, 0, -nose.x), lastFlatRight_);
    return lastFlatRight_;
}

void Camera::followView(const Matrix& unit, int, const Vector3* velocity) {
    // Without a unit velocity, and in views 0 and 7, the camera's own averaged velocity stands in.
    followVelocity = velocity && viewIndex != 0 && viewIndex != 7 ? *velocity : velocityEstimate;

    const Vector3 worldUp(0, 1, 0);
    const Vector3 unitPosition = unit.position();
    const Matrix& v = viewOrientation;
    Matrix target;
    // Views 1 and 2 keep their direction in the world, 3 turns with the unit's heading, 4 also
    // with its pitch, and 5 and 6 with its full attitude. Row 0 of the unit is taken as its nose
    // in views 3 and 4.
    switch (viewIndex) {
        case 1:
        case 2:
            target = v;
            break;
        case 3: {
            const Vector3 right = flatRightOf(unit.row(0));
            target = v * matrixFromAxes(right, worldUp, cross(right, worldUp), unitPosition);
            break;
        }
        case 4: {
            const Vector3 right = flatRightOf(unit.row(0));
            const Vector3 forward = normalizedOr(unit.row(0), cross(right, worldUp));
            target = v * matrixFromAxes(right, cross(forward, right), forward, unitPosition);
            break;
        }
        case 5:
        case 6:
            target = v * unit;
            break;
        case 7: {
            // Look at the unit from a fixed point; when the unit passes through
            // the eye or the line of sight is vertical keep the last axes.
            const Vector3 eye = v.position();
            const Vector3 forward = normalizedOr(unitPosition - eye, v.forward());
            const Vector3 right = normalizedOr(cross(worldUp, forward), v.right());
            // v refers to viewOrientation, so eye, forward and right must be computed before this
            // assignment overwrites it.
            viewOrientation = chaseTarget = matrixFromAxes(right, cross(forward, right), forward, eye);
            return;
        }
        default:
            return;
    }
    // Places the eye behind the unit along the line of sight, which keeps the unit centred: a unit
    // at z 1000 seen along +z from 90 away puts the eye at z 910. Positions multiplied in above
    // are discarded here.
    target.setPosition(unitPosition - target.forward() * followDistance);
    chaseTarget = target;
}

// Turns a unit vector part of the way to another. The chord between them stands in for the angle:
// for a right angle it is 1.414, so weight 0.5 turns by 0.707 radians, about 40 degrees.
Vector3 Camera::turnToward(const Vector3& from, const Vector3& to, float weight, Vector3& axisMemory) const {
    const Vector3 delta = to - from;
    const float l = length(delta);
    // Short gaps are blended in a straight line; the result is not exactly unit length, which
    // chase() corrects.
    if (l < 0.1f) return from + delta * weight;
    Vector3 axis = cross(from, to);
    const float al = length(axis);
    if (al > kParallelEpsilon) {
        axis = axis / al;
    } else {
        // Opposite directions: keep turning about the last axis while it is
        // still across the row.
        const float across = length(axisMemory) > 0.5f ? std::fabs(dot(axisMemory, vectorNormalize(from))) : 1.0f;
        axis = across < 0.9f ? axisMemory : perpendicularTo(from);
    }
    axisMemory = axis;
    return transformNormal(from, matrixRotationAxis(axis, weight * l));
}

void Camera::chase(Matrix& current, const Matrix& target, float dt) {
    if (!(dt > 0)) return;
    // The share of the gap closed in this frame, held between 0.05 and 0.7. A dt of 0.02 gives
    // 0.05, 0.1 gives 0.21, and from about 0.33 on it stays at 0.7.
    const float w = 1 - std::min(std::max(1 - 2.1f * dt, 0.3f), 0.95f);

    Vector3 position = current.position() + followVelocity * dt;
    const Vector3 goal = target.position();
    const Vector3 d = goal - position;
    const float dist = length(d);
    if (dist < 0.001f) {
        position = goal;
        chaseCatchUpSpeed = 0;
    } else if (dist < 9000) {
        // The catch-up speed builds up while a gap remains, for a soft start. The step is also
        // limited to the share w of the distance, so the camera cannot overshoot the goal.
        chaseCatchUpSpeed += std::min(dist, 200.0f) * dt;
        const float step = std::min(chaseCatchUpSpeed * dt, w * dist);
        position += d / (dist + 0.01f) * step;
    } else {
        // Very far away the camera leaps most of the way: at distance 9000 t is 0.9 and 900
        // remain. The gap left is always under 1000.
        const float t = dist / (dist + 1000);
        position = position * (1 - t) + goal * t;
        chaseCatchUpSpeed = 1000;
    }

    const Vector3 forward = turnToward(current.forward(), target.forward(), w, lastChaseForwardAxis_);
    const Vector3 up = turnToward(current.up(), target.up(), w, lastChaseUpAxis_);
    // The two rows were turned separately and may no longer be square or unit length, so the axes
    // are rebuilt around forward.
    const Vector3 right = normalizedOr(cross(up, forward), current.right());
    const Vector3 unitForward = normalizedOr(forward, current.forward());
    current = matrixFromAxes(right, cross(unitForward, right), unitForward, position);
}

// Writes exactly kImageSize bytes. restorePayload() finds its fields by fixed skips, so a change
// of order or size here must be matched there.
bool Camera::writePayload(ByteWriter& out) const {
    const size_t start = out.written();
    out.writeU32(0);
    out.writeI32(kImageSize);
    out.writeU32(0);
    for (int code : keyBindings) out.writeI32(code);
    out.writeF32(holdAltitude);
    out.writeF32(lowestEyeHeight);
    out.writeZeros(12);
    out.writeF32(followDistance);
    out.writeF32(minFollowDistance);
    out.writeF32(heading);
    out.writeF32(pitch);
    out.writeF32(roll);
    writeVector(out, velocityEstimate);
    writeMatrix(out, worldMatrix);
    writeMatrix(out, previousWorldMatrix);
    writeMatrix(out, chaseTarget);
    writeMatrix(out, viewOrientation);
    out.writeZeros(16);
    out.writeI32(viewIndex);
    for (const SavedView& view : savedViews) {
        out.writeF32(view.followDistance);
        writeMatrix(out, view.orientation);
    }
    out.writeF32(fieldOfView);
    out.writeF32(aspect);
    writeMatrix(out, viewMatrix);
    writeMatrix(out, projection1);
    writeMatrix(out, projection2);
    writeVector(out, moveVelocity);
    writeVector(out, rotationRates);
    out.writeF32(speed);
    out.writeF32(autoChangeTimer);
    out.writeI32(autoChangeFlags);
    const size_t used = out.written() - start;
    // Pads the unused tail with zeros; an image that outgrew the fixed size makes the final
    // comparison fail.
    if (out.ok() && used < size_t(kImageSize)) out.writeZeros(kImageSize - used);
    return out.ok() && out.written() - start == size_t(kImageSize);
}

int Camera::restorePayload(ByteReader& in) {
    if (in.remaining() < size_t(kImageSize)) return -1;
    // A reader of its own confines parsing to this image, while the outer one moves past the whole
    // block. With too few bytes nothing is consumed.
    ByteReader image(in.current(), kImageSize);
    in.skip(kImageSize);

    const auto distanceOr = [](float v, float fallback) {
        return std::isfinite(v) && v >= 1 && v <= kMaxSavedFollowDistance ? v : fallback;
    };
    const auto orientationOr = [](const Matrix& m, const Matrix& fallback) {
        return isFinite(m) ? reorthonormalised(m) : fallback;
    };

    // Passes three leading words and 16 key codes, 12 + 64 bytes. The bindings are not restored.
    image.skip(76);
    const float hold = image.f32();
    image.skip(16);
    const float follow = image.f32();
    // Passes the minimum distance and attitude (16 bytes), the velocity (12) and three matrices
    // (192).
    image.skip(220);
    const Matrix orientation = readMatrix(image);
    image.skip(16);
    const int32_t view = image.i32();
    SavedView views[kViewCount];
    for (SavedView& saved : views) {
        saved.followDistance = image.f32();
        saved.orientation = readMatrix(image);
    }
    // Everything is read into locals up to here, so a failed read leaves the camera unchanged.
    if (!image.ok()) return -1;

    // Damaged values are replaced one by one and the restore still succeeds: a bad hold altitude
    // becomes 0, a bad distance 90 and a bad view index 0.
    holdAltitude = std::isfinite(hold) && hold >= kMinSavedHoldAltitude && hold <= kCeiling ? hold : 0;
    followDistance = distanceOr(follow, kDefaultFollowDistance);
    // The current orientation falls back to the camera's present pose, the saved ones below to
    // identity.
    viewOrientation = orientationOr(orientation, worldMatrix);
    viewIndex = view >= 0 && view < kViewCount ? view : 0;
    for (int i = 0; i < kViewCount; ++i) {
        savedViews[i].followDistance = distanceOr(views[i].followDistance, kDefaultFollowDistance);
        savedViews[i].orientation = orientationOr(views[i].orientation, matrixIdentity());
    }
    return 0;
}
