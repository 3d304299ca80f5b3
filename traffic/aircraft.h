// The unit kind that flies: thrust, drag, lift and gravity on three axes,
// steered by an automatic pilot (toward its target, over the terrain,
// banking into turns) or by the user's keys.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"
#include "traffic/unit.h"

class SmokeTrail;
class TrailSystem;

// The user's pitch and yaw rates stay within -0.6 and 1 times this limit.
constexpr float kPitchYawRateLimit = 0.3f;
constexpr float kRollRateLimit = 3.0f;
// Above this top speed the fast figures apply; below the slow one the
// aircraft keeps its height and runs full throttle nose up.
constexpr float kFastTopSpeed = 900.0f;
constexpr float kSlowTopSpeed = 150.0f;
constexpr float kGravity = 10.0f;
constexpr int kAircraftTrails = 5;
// Nearer than this to the eye the engine sounds (m).
constexpr float kEngineSoundRange = 9000.0f;
// The flight model steers with this rounding of pi, one float below kPi,
// and the first squadron starts at that heading; the flights it gives stay
// as they are.
constexpr float kFlightPi = 3.1415925f;

// The user's controls, one set for every aircraft: rates in radians per
// second and the ramps of the Up, Down, Z, X, Right and Left keys.
struct AircraftControl {
    float pitchRate = 0;
    float yawRate = 0;
    float rollRate = 0;
    float rampUp = 0;
    float rampDown = 0;
    float rampZ = 0;
    float rampX = 0;
    float rampRight = 0;
    float rampLeft = 0;
};

// Published globals: written and read by the aircraft the user controls.
extern AircraftControl aircraftControl;

// Thrust (an acceleration along the nose), the lift's turn factor, the drag
// factor (times the velocity) and the altitude fade of one frame.
struct FlightFigures {
    float altitude = 0;
    float thrust = 0;
    float turn = 0;
    float drag = 0;
};

// The level of detail by apparent size (radius over distance): 0 to 3, or
// -1 when the unit is too small to draw.
int aircraftDetailLevel(float radius, const Vector3& position, const Vector3& eye);

FlightFigures flightFigures(float maxSpeed, float ceiling, float height, float speed, float throttle);

class Aircraft : public Unit {
public:
    Aircraft();
    ~Aircraft() override;

    // Flies the aircraft for dt seconds.
    void update(float dt, UnitWorld& world) override;
    void render(UnitRenderer& renderer) override;

    // One step of the flight model; nothing for a dt of 0 or less.
    void fly(float dt, UnitWorld& world);
    // One point on the trail of each smoke part (up to five), taking the
    // trails from system as they are first needed.
    void emitSmoke(TrailSystem& system);
    // Keeps the engine voice playing at the engine while the aircraft is
    // near the eye and the engine sound is on; gives it back otherwise.
    void soundEngine();

    float throttle = 0.9f;    // 0 to 1 by the keys, up to 1.1 by the flight model
    int32_t engineVoice = 0;  // 0: no engine sound
    SmokeTrail* trails[kAircraftTrails] = {};
    Vector3 acceleration;  // the last frame's, gravity included

    // The last good directions, for the frames whose geometry gives none.
    Vector3 lastDirection{0, 0, -1};  // of the velocity
    Vector3 lastLevelAxis{0, 0, -1};  // of the stall rotation
    Vector3 lastSteerAxis{0, 0, 1};   // of the autopilot's turn
};
