// The aircraft's smoke: one trail per smoke part, taken from the world's
// trail system on the first frame and fed behind the aircraft after it.
#include <gtest/gtest.h>

#include "tests/traffic/worldfixtures.h"
#include "traffic/smoketrail.h"
#include "traffic/trailsystem.h"

namespace {

using fixtures::flyingType;

// Four types that differ in smoke parts and speed are built here, and the tests then step the
// aircraft by hand. Trails belong to the world's shared pool and are only pointed to by the
// aircraft, so their counts add up over the aircraft spawned in one test.
class AircraftSmoke : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        // The type starts with one smoke part of its own; the part added here makes two, and the
        // six added to the next type make seven.
        UnitTypeSource two = flyingType("twin.cu", 200);
        two.parts.push_back({{-2, 0, 3}, {0, 0, 0}, {1, 1, 1}, kPartSmoke | kPartFire});
        UnitTypeSource seven = flyingType("seven.cu", 200);
        for (int i = 0; i < 6; ++i) seven.parts.push_back({{-1, 0, float(i)}, {}, {1, 1, 1}, kPartSmoke});
        UnitTypeSource fast = flyingType("fast.cu", 1200);
        UnitTypeSource none = flyingType("clean.cu", 200);
        none.parts.clear();
        types_ = {two, seven, fast, none};
        make(types_);
    }

    // The trail clock moves 20 ms before each step of 0.02 s, so trails and aircraft agree on the
    // time. Only the given aircraft flies; the others stand still.
    void fly(Aircraft& a, int frames) {
        for (int i = 0; i < frames; ++i) {
            clock_ += 20;
            world_->trails().setClock(clock_, 0.02f);
            a.fly(0.02f, *world_);
        }
    }

    // Kept so that a test can build a second world from the same types.
    std::vector<UnitTypeSource> types_;
    uint32_t clock_ = 1000;
    SavedGlobal<uint32_t> trailClock_{trailClock};
    SavedGlobal<float> trailFrameTime_{trailFrameTime};
    SavedGlobal<int> capacity_{smokeTrailCapacity};
};

TEST_F(AircraftSmoke, OneTrailPerSmokePartUpToFive) {
    struct Case {
        const char* type;
        int trails;
    };
    const Case cases[] = {{"twin.cu", 2}, {"seven.cu", 5}, {"clean.cu", 0}};
    // Earlier aircraft keep their trails, so the total runs 2, 7, 7: seven smoke parts take five
    // trails and no parts take none.
    int taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Aircraft& a = spawnAircraft(c.type, {0, 1000, 0});
        fly(a, 1);
        for (int k = 0; k < kAircraftTrails; ++k) EXPECT_EQ(a.trails[k] != nullptr, k < c.trails) << k;
        taken += c.trails;
        EXPECT_EQ(world_->trails().trailCount(), taken);
        // Trails are taken once, so fifty more frames must not raise the total.
        fly(a, 50);
        EXPECT_EQ(world_->trails().trailCount(), taken);
    }
}

TEST_F(AircraftSmoke, TrailsOffFeedsNoTrail) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // Set before make, so that the new world is built with it.
        trailsOn_ = on;
        world_.reset();
        make(types_);
        Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
        for (int i = 0; i < 20; ++i) world_->update(0.02f);
        EXPECT_EQ(world_->trails().trailCount(), on ? 2 : 0);
        EXPECT_EQ(a.trails[0] != nullptr, on);
        if (on) {
            // The sum counts points still in the head as well as those already passed to the ring.
            EXPECT_GT(a.trails[0]->headCount() + a.trails[0]->sequence(), 0);
        }
        EXPECT_TRUE(isFinite(a.position));
    }
}

TEST_F(AircraftSmoke, SmokeStreamsBehind) {
    Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
    fly(a, 300);
    ASSERT_NE(a.trails[1], nullptr);
    const SmokeTrail& t = *a.trails[1];
    // The newest ring point is at sequence() - 1, which exists only if the ring holds something.
    ASSERT_GT(t.sequence(), t.firstValid());
    // The newest ring points lie near the path just flown, behind the nose.
    const Vector3 newest = t.ringPoint(t.sequence() - 1).position;
    const Vector3 part = transformCoord(Vector3{-2, 0, 3}, a.world);
    // The bound is the way flown in thirty frames: at 200 m/s, 3 * 200 * 0.02 * 10 = 120 m.
    EXPECT_LT(length(newest - part), 3 * length(a.velocity) * 0.02f * 10);
    EXPECT_LT(dot(newest - part, a.nose()), 0);
    EXPECT_TRUE(isFinite(newest));
}

TEST_F(AircraftSmoke, FastTypesEmitSlowPuffs) {
    // Above 900 m/s the emission velocity is a hundredth.
    Aircraft& slow = spawnAircraft("twin.cu", {0, 1000, 0});
    Aircraft& fast = spawnAircraft("fast.cu", {0, 1000, 500});
    // The first frame takes the trails and the second feeds them.
    fly(slow, 2);
    fly(fast, 2);
    ASSERT_NE(slow.trails[0], nullptr);
    ASSERT_NE(fast.trails[0], nullptr);
    const float e = std::max(1.01f * length(fast.velocity), fast.maxSpeed);
    // The newest head point keeps the velocity it was given.
    const Vector3 v = fast.trails[0]->headPoint(fast.trails[0]->headCount() - 1).vector;
    // At 1200 m/s e is 1212, so the bound is about 26.5 m/s, far below an undiminished emission
    // velocity.
    EXPECT_LT(length(v), 0.011f * (e + length(fast.velocity)));
    const Vector3 w = slow.trails[0]->headPoint(slow.trails[0]->headCount() - 1).vector;
    EXPECT_GT(length(w), 100);
}

TEST_F(AircraftSmoke, AFullPoolLeavesTheSlotsEmpty) {
    // Takes trails until none is left; they are not given back, so the aircraft finds the pool
    // empty.
    while (world_->trails().allocTrail()) {}
    Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
    fly(a, 3);
    EXPECT_EQ(a.trails[0], nullptr);
    EXPECT_EQ(a.trails[1], nullptr);
    EXPECT_TRUE(isFinite(a.position));
}

}  // namespace
