// The flight model: its figures per speed branch, stall, the user's keys,
// the ground, the terrain look-ahead and the axes in degenerate geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/traffic/worldfixtures.h"

namespace {

using fixtures::expectOrthonormalAxes;
using fixtures::flyingType;

// Flat until x = 4000, then a 45 degree slope up to a plateau 1000 m high.
float plateau(float x, float) { return std::clamp(x - 4000, 0.0f, 1000.0f); }

// Used with ASSERT inside the frame loops, so a test stops at the first frame that yields a NaN or
// an infinity.
bool finite(const Aircraft& a) {
    return isFinite(a.position) && isFinite(a.velocity) && isFinite(a.world) && isFinite(a.targetA) &&
           isFinite(a.targetB) && std::isfinite(a.throttle) && std::isfinite(a.speed);
}

// Four types from 1000 down to 75 in top speed, picked by name, give the tests the different speed
// branches. A test that needs other types or other ground calls make again.
class Flight : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        make({flyingType("fast.cu", 1000), flyingType("jet.cu", 300), flyingType("slow.cu", 120),
              flyingType("tiny.cu", 75)},
             ground_);
    }
    // Level along +x at the type's top speed.
    Aircraft& level(const char* name, const Vector3& at) {
        // The speed is kept in a field of its own beside the velocity, so both are set to agree
        // from the first frame.
        Aircraft& a = spawnAircraft(name, at);
        a.velocity = {a.maxSpeed, 0, 0};
        a.speed = a.maxSpeed;
        return a;
    }

    // SetUp hands this to make, so a test that changes it afterwards has to build the world again.
    float (*ground_)(float, float) = fixtures::flatGround;
};

TEST(FlightFigures, PerSpeedBranch) {
    struct Case {
        float maxSpeed, ceiling, height, speed, throttle;
        FlightFigures expected;
    };
    // The expected figures follow from three ratios. At 6000 of a 12000 ceiling the altitude fade
    // is 1 - 0.5 = 0.5, and thrust is scaled by 0.3 + 0.7 * 0.5 = 0.65 and by the throttle. At 150
    // of 300 the speed ratio is 0.5, which with the fade quarters the turn factor. Drag has 0.9 *
    // 0.5 cubed = 0.1125 plus a constant 0.049. In the last case 1 - 5000 / 4000 would be
    // negative, so 0.03 takes its place.
    const Case cases[] = {
        // Fast: no altitude fade and no limit on the turn factor.
        {1000, 20000, 15000, 1000, 0.9f, {1, 1005 * 0.9f, 29.9f / 499.8f, -0.7f * 0.933f}},
        {1000, 20000, 0, 100000, 1, {1, 1005, 29.9f / 499.8f * 100, -70.0f * 0.933f}},
        // Normal at sea level: the turn factor is limited to 1990 / speed.
        {300, 12000, 0, 300, 1, {1, 11, 1990.0f / 300, 300 * -7.0f / 90000 * 0.949f}},
        // Half way up: thrust and turn fade.
        {300,
         12000,
         6000,
         150,
         0.5f,
         {0.5f, 11 * 0.65f * 0.5f, 29.9f / 2.8f * 0.5f * 0.5f, 150 * -7.0f / 90000 * (0.1125f + 0.049f)}},
        // Below sea level the fade stays at 1, above the ceiling at 0.03.
        {300, 1, -500, 300, 1, {1, 11, 1990.0f / 300, 300 * -7.0f / 90000 * 0.949f}},
        {120,
         4000,
         5000,
         60,
         1,
         {0.03f, 7.4f * 0.321f, 29.9f / 1.0f * 0.03f * 0.5f, 60 * -7.0f / 14400 * (0.9f * 2.7e-5f + 0.049f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSpeed << " at " << c.height << " doing " << c.speed);
        const FlightFigures f = flightFigures(c.maxSpeed, c.ceiling, c.height, c.speed, c.throttle);
        // The tolerances follow the size of the figures: thrust reaches about 1005, where a float
        // is much coarser than near 1.
        EXPECT_NEAR(f.altitude, c.expected.altitude, 1e-5f);
        EXPECT_NEAR(f.thrust, c.expected.thrust, 1e-3f);
        EXPECT_NEAR(f.turn, c.expected.turn, 1e-4f);
        EXPECT_NEAR(f.drag, c.expected.drag, 1e-5f);
    }
}

TEST_F(Flight, NothingMovesWithoutTime) {
    Aircraft& a = level("jet.cu", {100, 500, 100});
    a.targetA = {5000, 900, 0};
    world_->update(0.1f);  // in the tree, under way
    // NaN compares false with everything, so a test for dt <= 0 alone would let it through.
    for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const Vector3 p = a.position, v = a.velocity, t = a.targetA;
        const Matrix m = a.world;
        const float steer = a.steerTimer, throttle = a.throttle;
        a.fly(dt, *world_);
        // Compared bit by bit, as == would take -0 for 0 and would call an unchanged NaN
        // different.
        EXPECT_EQ(std::memcmp(&p, &a.position, sizeof p), 0) << dt;
        EXPECT_EQ(std::memcmp(&v, &a.velocity, sizeof v), 0);
        EXPECT_EQ(std::memcmp(&t, &a.targetA, sizeof t), 0);
        EXPECT_EQ(std::memcmp(&m, &a.world, sizeof m), 0);
        EXPECT_EQ(a.steerTimer, steer);
        EXPECT_EQ(a.throttle, throttle);
    }
}

TEST_F(Flight, SlowTypesKeepTheirHeightAndRunFullThrottleNoseUp) {
    Aircraft& slow = level("slow.cu", {0, 500, 0});
    // The target lies 1500 above the aircraft; the autopilot has to bring it down to the present
    // height or lower.
    slow.targetA = {3000, 2000, 0};
    slow.fly(0.016f, *world_);
    EXPECT_LE(slow.targetA.y, 500.0f) << "no climb toward the target";

    Aircraft& tiny = level("tiny.cu", {0, 500, 500});
    // Nose and up are perpendicular, as 1 * -0.5 + 0.5 * 1 = 0, and z completes the axes. The nose
    // points about 27 degrees upward.
    tiny.world = matrixFromAxes(vectorNormalize(Vector3(1, 0.5f, 0)), vectorNormalize(Vector3(-0.5f, 1, 0)),
                                Vector3(0, 0, 1), tiny.position);
    tiny.fly(0.016f, *world_);
    EXPECT_FLOAT_EQ(tiny.throttle, 1.1f);
    // Any value other than 1.1 serves here, so that a throttle still set by the autopilot would be
    // noticed.
    tiny.throttle = 0.9f;
    tiny.controlFlags = kUnitUserControlled;
    tiny.fly(0.016f, *world_);
    EXPECT_FLOAT_EQ(tiny.throttle, 0.9f) << "not while the user flies it";

    // Faster types climb toward their targets.
    Aircraft& jet = level("jet.cu", {0, 500, 1000});
    jet.targetA = {3000, 2000, 1000};
    jet.fly(0.016f, *world_);
    EXPECT_EQ(jet.targetA.y, 2000);
}

TEST_F(Flight, StallDropsTheNoseBelowAThirdOfTopSpeed) {
    // Flown by the user without keys, with the velocity along the nose: only
    // the stall turns the axes.
    for (float fraction : {0.35f, 0.2f}) {
        // 0.35 is the limit itself and must give no turn at all, while 0.2, a speed of 60, lies
        // well inside the stall.
        Aircraft& a = spawnAircraft("jet.cu", {0, 3000, 0});
        a.controlFlags = kUnitUserControlled;
        a.velocity = {300 * fraction, 0, 0};
        a.fly(0.02f, *world_);
        if (fraction == 0.35f) {
            EXPECT_EQ(a.nose().y, 0) << "no stall at 0.35 of top speed";
        } else {
            // The turn grows with the distance below the limit: 1 - 0.2 / 0.35 is about 0.43, so
            // the angle is about 0.0019 in this frame. The nose starts level, hence its height is
            // minus the sine of that.
            const float angle = 0.02f * (1 - 0.2f / 0.35f) * 0.22f;
            EXPECT_NEAR(a.nose().y, -std::sin(angle), 1e-6f);
        }
        expectOrthonormalAxes(a);
    }
}

TEST_F(Flight, HeldUpRampsThePitchRateToItsLimit) {
    Aircraft& a = level("jet.cu", {0, 5000, 0});
    a.controlFlags = kUnitUserControlled;
    keyState.press(vk::kUp);
    const float dt = 0.01f;
    float previousRamp = 0;
    bool passed = false;
    // The ramp gains 0.01 a frame up to about 0.1 and 0.05 a frame after that, so it takes some
    // 120 frames to reach 5.5. The rest of the 400 show that it stays there.
    for (int frame = 0; frame < 400; ++frame) {
        a.velocity = a.nose() * a.maxSpeed;  // ratio 1 every frame
        a.fly(dt, *world_);
        const float ramp = aircraftControl.rampUp;
        const float grown = ramp - previousRamp;
        // The step that meets the limit is cut short, so growth is checked below it.
        if (ramp < 5.5f - 1e-4f) {
            EXPECT_NEAR(grown, previousRamp <= 0.1f ? 0.2f * 5 * dt : 5 * dt, 1e-5f) << frame;
        }
        EXPECT_LE(ramp, 5.5f + 1e-5f);
        // The rate is held at -0.18 and then decays by 2 * dt within the same frame, so what can
        // be read after fly is at most 0.18 * 0.98 = 0.1764 in size.
        EXPECT_GE(aircraftControl.pitchRate, -0.18f * (1 - 2 * dt) - 1e-6f) << frame;
        // Records that the faster stage was reached; without it the growth check could have seen
        // the slow stage alone.
        passed = passed || previousRamp > 0.1f;
        previousRamp = ramp;
    }
    EXPECT_TRUE(passed);
    EXPECT_NEAR(aircraftControl.rampUp, 5.5f, 1e-4f);
    EXPECT_NEAR(aircraftControl.pitchRate, -0.18f * (1 - 2 * dt), 1e-3f);
    EXPECT_LT(a.nose().y, -0.3f) << "Up pushes the nose down";

    // Released, the ramp is gone and the rate decays.
    keyState.release(vk::kUp);
    a.fly(dt, *world_);
    EXPECT_EQ(aircraftControl.rampUp, 0);
    // One more frame of decay with no key held: 0.1764 * 0.98 is about 0.1729.
    EXPECT_NEAR(aircraftControl.pitchRate, -0.18f * (1 - 2 * dt) * (1 - 2 * dt), 1e-3f);
}

TEST_F(Flight, KeysTurnTheirWayAndShiftLeavesTheAircraftAlone) {
    struct Case {
        unsigned key;
        // A pointer to member lets one loop read whichever rate the key drives; multiplied by the
        // sign, the right direction comes out positive.
        float AircraftControl::*rate;
        float sign;
    };
    const Case cases[] = {
        {vk::kDown, &AircraftControl::pitchRate, 1}, {vk::kUp, &AircraftControl::pitchRate, -1},
        {'X', &AircraftControl::yawRate, 1},         {'Z', &AircraftControl::yawRate, -1},
        {vk::kLeft, &AircraftControl::rollRate, 1},  {vk::kRight, &AircraftControl::rollRate, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Rates and ramps outlive the aircraft that was flown, so those of the previous key are
        // cleared first.
        aircraftControl = AircraftControl{};
        Aircraft& a = level("jet.cu", {0, 5000, 0});
        a.controlFlags = kUnitUserControlled;
        keyState.press(c.key);
        for (int i = 0; i < 30; ++i) a.fly(0.02f, *world_);
        EXPECT_GT(aircraftControl.*c.rate * c.sign, 0.01f);
        if (c.key == vk::kDown) {
            EXPECT_GT(a.nose().y, 0.02f) << "Down lifts the nose";
        }

        // Shift held: the keys do nothing, the ramps stay, the rates decay.
        keyState.press(vk::kShift);
        const AircraftControl before = aircraftControl;
        a.fly(0.02f, *world_);
        EXPECT_EQ(aircraftControl.rampUp, before.rampUp);
        EXPECT_EQ(aircraftControl.rampLeft, before.rampLeft);
        // In a frame of 0.02 roll loses 4 * 0.02 = 0.08 of its rate, pitch and yaw 2 * 0.02 =
        // 0.04.
        EXPECT_NEAR(aircraftControl.*c.rate, before.*c.rate * (c.rate == &AircraftControl::rollRate ? 0.92f : 0.96f),
                    1e-6f);
        // Releases the steering key and Shift together; a Shift left down would block the next
        // case's key.
        keyState.clearAll();
        expectOrthonormalAxes(a);
    }
}

TEST_F(Flight, SinkingBelowTheGroundBounces) {
    Aircraft& a = level("jet.cu", {0, 1, 0});
    a.modelOffset = {0, 2.5f, 0};
    a.controlFlags = kUnitUserControlled;
    // Sinking at 60 for 0.05 takes the aircraft 3 down from a height of 1, clearly below its
    // resting height of 2.5.
    a.velocity = {300, -60, 0};
    const float dt = 0.05f;
    a.fly(dt, *world_);
    EXPECT_EQ(a.position.y, 2.5f);
    // A fifth of the sinking speed comes back upward, about 12 here. The gravity and lift of the
    // same frame count first, which is why the acceleration is read after fly.
    EXPECT_NEAR(a.velocity.y, -0.2f * (-60 + a.acceleration.y * dt), 1e-4f);
    EXPECT_GT(a.velocity.y, 0);
}

TEST_F(Flight, FireTimerRestartsFromThePosition) {
    Aircraft& a = level("jet.cu", {1234.5f, 5000, 0});
    struct Case {
        int side;
        float expected;
    };
    // The new timer is what is left of x after whole steps: 1234.5 holds 493 steps of 2.5, leaving
    // 2.0, or 3086 steps of 0.4, leaving 0.1, to which 4.4 is added.
    for (const Case c : {Case{1, 1234.5f - 493 * 2.5f}, Case{0, 1234.5f - 3086 * 0.4f + 4.4f}}) {
        // The frame moves the aircraft, so x is put back for the second case. The expected values
        // use x as it was before the move.
        a.position = {1234.5f, 5000, 0};
        a.sideCopy = c.side;
        // 4.99 + 0.02 passes 5, so the restart falls in this one frame.
        a.fireTimer = 4.99f;
        a.fly(0.02f, *world_);
        EXPECT_NEAR(a.fireTimer, c.expected, 1e-3f) << c.side;
    }
}

TEST_F(Flight, AReachedTargetMovesOnByTheHeading) {
    Aircraft& a = level("jet.cu", {100, 800, 100});
    a.controlFlags = kUnitUserControlled;
    a.heading = 1.0f;
    for (int round = 0; round < 12; ++round) {
        a.position = {100, 800, 100};
        a.velocity = {300, 0, 0};
        a.world = matrixIdentity();
        // About 11 from the aircraft, near enough to count as reached.
        a.targetA = {110, 805, 100};
        a.steerTimer = 0;
        // A copy of the generator foretells the draw that fly makes without using it up. It has to
        // be taken before the call.
        CrtRandom copy = random_;
        const int r = copy.next() & 3;
        a.fly(0.001f, *world_);
        const Vector3 p = {100, 800, 100};
        // One axis moves on from the old target and the other two take the aircraft's position.
        // With heading 1, r = 0 gives x = 110 + 50 * 0.841, about 152.1. Draws 2 and 3 both pick
        // z.
        const Vector3 expected = r == 0   ? Vector3(110 + 50 * std::sin(1.0f), p.y, p.z)
                                 : r == 1 ? Vector3(p.x, 805 + 50 * std::sin(1.0f), p.z)
                                          : Vector3(p.x, p.y, 100 + 50 * std::cos(1.0f));
        EXPECT_NEAR(length(a.targetA - expected), 0, 1e-3f) << "r " << r;
    }
    // Reaching the avoidance point returns to target A.
    a.position = {100, 800, 100};
    a.targetB = {105, 800, 100};
    // A negative timer means the aircraft is heading for target B; the change to 0.1 shows that it
    // has gone back to target A.
    a.steerTimer = -1;
    a.fly(0.001f, *world_);
    EXPECT_FLOAT_EQ(a.steerTimer, 0.1f);
}

TEST_F(Flight, TheAutopilotClimbsOverRisingGround) {
    // Set before make, which is given the ground function.
    ground_ = plateau;
    make({flyingType("jet.cu", 300), flyingType("tiny.cu", 75)}, ground_);
    for (const char* name : {"jet.cu", "tiny.cu"}) {
        SCOPED_TRACE(name);
        Aircraft& a = level(name, {0, 150, 0});
        a.targetA = {40000, 1300, 0};  // above the plateau: no reason to come down to it
        int touches = 0;
        // Three minutes at 60 frames a second: even at a speed of 75 that is 13500, enough to
        // cross the slope and pass x = 8000.
        for (int frame = 0; frame < 60 * 180; ++frame) {
            a.fly(1 / 60.0f, *world_);
            ASSERT_TRUE(finite(a));
            // A bounce puts the aircraft exactly at ground height plus offset, so equality has to
            // count as a touch.
            touches += a.position.y <= plateau(a.position.x, a.position.z) + a.modelOffset.y;
        }
        EXPECT_GT(a.position.x, 8000) << "it went on";
        EXPECT_GT(a.position.y, 1000 + 20) << "above the plateau";
        EXPECT_EQ(touches, 0);
    }
}

TEST_F(Flight, TooSlowTheAutopilotEscapesAtFullThrottle) {
    Aircraft& a = spawnAircraft("jet.cu", {0, 3000, 0});
    a.velocity = {10, 0, 0};
    a.speed = 10;
    a.throttle = 0.7f;
    // Far above and off to the side, so both the cap on the height and the new course straight
    // ahead can be told from the old target.
    a.targetA = {0, 6000, 9000};
    a.fly(0.02f, *world_);
    EXPECT_FLOAT_EQ(a.steerTimer, -5);
    // Raised from 0.7 in the same frame that starts the escape.
    EXPECT_FLOAT_EQ(a.throttle, 1.0f);
    EXPECT_LE(a.targetA.y, 3000.0f);
    EXPECT_LE(a.targetB.y, 3000.0f);
    EXPECT_GT(a.targetB.x, 0) << "straight on along the flight path";
}

TEST_F(Flight, OneFramePerSecondStaysInBounds) {
    // The longest frame the world passes on, again and again: every branch,
    // an agile one, one at the lowest top speed, flown and autopiloted.
    ground_ = fixtures::hills;
    UnitTypeSource agile = flyingType("agile.cu", 300);
    agile.parameters.agility = 4;
    UnitTypeSource crawler = flyingType("crawler.cu", kMinimumTopSpeed);
    make({flyingType("fast.cu", 1000), flyingType("jet.cu", 300), flyingType("slow.cu", 120), flyingType("tiny.cu", 75),
          agile, crawler},
         ground_);
    for (const char* name : {"fast.cu", "jet.cu", "slow.cu", "tiny.cu", "agile.cu", "crawler.cu"}) {
        for (bool user : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (user ? " flown" : " autopiloted"));
            Aircraft& a = level(name, {5000, 2500, 5000});
            a.targetA = {30000, 3000, 20000};
            a.controlFlags = user ? kUnitUserControlled : 0;
            // Ten minutes of flight in steps of one second, so an error that builds up from frame
            // to frame has time to show.
            for (int frame = 0; frame < 600; ++frame) {
                keyState.clearAll();
                // A cycle of 80 frames: Down for 20, nothing for 20, Left for 20, nothing for 20.
                // That covers held, released and changed keys.
                if (user && frame % 40 < 20) keyState.press(frame % 80 < 40 ? vk::kDown : vk::kLeft);
                a.fly(1.0f, *world_);
                ASSERT_TRUE(finite(a)) << frame;
                // Some overshoot is accepted at such long steps, but not growth without end: the
                // limit is 1000 for a top speed of 300.
                ASSERT_LT(a.speed, 3 * a.maxSpeed + 100) << frame;
                expectOrthonormalAxes(a);
            }
        }
    }
}

TEST_F(Flight, DegenerateGeometryKeepsTheAxes) {
    struct Case {
        const char* what;
        Vector3 nose, up;
        Vector3 velocity;
        Vector3 target;  // relative to the aircraft
        bool user;
    };
    // Each case takes away a direction the steering might rely on. A vertical nose is parallel to
    // the world's up, so their cross product is zero; a zero velocity or a target at no distance
    // cannot be normalized.
    const Case cases[] = {
        {"nose straight up, stalled", {0, 1, 0}, {-1, 0, 0}, {0, 5, 0}, {3000, 0, 0}, false},
        {"nose straight down, stalled, user", {0, -1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 3000}, true},
        {"target straight behind", {1, 0, 0}, {0, 1, 0}, {300, 0, 0}, {-3000, 0, 0}, false},
        {"target on the aircraft", {1, 0, 0}, {0, 1, 0}, {300, 0, 0}, {0, 0, 0}, false},
        {"no velocity", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {3000, 0, 0}, false},
        {"no velocity, user", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {3000, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aircraft& a = spawnAircraft("jet.cu", {0, 4000, 0});
        // The third axis is computed from the other two, so the start is a proper set of axes for
        // the vertical noses as well.
        a.world = matrixFromAxes(c.nose, c.up, cross(c.nose, c.up), a.position);
        a.velocity = c.velocity;
        a.speed = length(c.velocity);
        a.controlFlags = c.user ? kUnitUserControlled : 0;
        // Both targets are set, so the case holds whichever of them the aircraft is steering for.
        a.targetA = a.targetB = a.position + c.target;
        for (int frame = 0; frame < 600; ++frame) {
            // The aircraft flies away from a fixed point, so the targets are moved along with it
            // to keep the distance at zero.
            if (std::string(c.what) == "target on the aircraft") a.targetA = a.targetB = a.position;
            a.fly(1 / 60.0f, *world_);
            ASSERT_TRUE(finite(a)) << frame;
            expectOrthonormalAxes(a);
            // The axis check does not end the test by itself; leaving here avoids repeating the
            // same failure for hundreds of frames.
            if (testing::Test::HasFailure()) return;
        }
        if (std::string(c.what) == "target straight behind") {
            // Straight behind, left and right are equally good, so steering could stay undecided.
            // After ten seconds the nose must point to the other half.
            EXPECT_LT(dot(a.nose(), Vector3(1, 0, 0)), 0) << "it turned round";
        }
    }
}

}  // namespace
