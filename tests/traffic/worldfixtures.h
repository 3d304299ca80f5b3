// Worlds for the simulation tests: a generated landscape, a viewer that
// records what it is handed, and unit types written through our own writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "input/keystate.h"
#include "tests/rig/savedglobal.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/aircraft.h"
#include "traffic/squadron.h"
#include "traffic/trafficcontext.h"
#include "traffic/unittypelibrary.h"
#include "traffic/unitworld.h"

namespace fixtures {

// Rolling hills with steep ridges between sea level and about 1500 m.
inline float hills(float x, float z) {
    const float h = 700 + 450 * std::sin(x * 0.00023f) * std::cos(z * 0.00031f) +
                    250 * std::sin(x * 0.0011f + z * 0.0007f) + 120 * std::sin(z * 0.0043f - x * 0.0021f);
    return std::max(h, 0.0f);
}

inline float flatGround(float, float) { return 0; }

class RecordingFollower : public UnitFollower {
public:
    void followView(const Matrix& unit, int kind, const Vector3* velocity) override {
        ++views;
        lastUnit = unit;
        lastKind = kind;
        lastVelocity = velocity ? *velocity : Vector3();
    }
    void setMinFollowDistance(float distance) override {
        ++distanceCalls;
        minDistance = distance;
    }

    int views = 0;
    Matrix lastUnit;
    int lastKind = 0;
    Vector3 lastVelocity;
    int distanceCalls = 0;
    float minDistance = 0;
};

// A type whose one mesh is a quad, with the given top speed.
inline UnitTypeSource flyingType(const std::string& name, float maxSpeed, int kind = kUnitAircraftFirst) {
    UnitTypeSource t = aircraft(name, {name.substr(0, std::min<size_t>(name.size(), 12)) + ".x"});
    t.kind = kind;
    t.parameters.maxSpeed = maxSpeed;
    t.parameters.ceiling = 6000;
    t.parameters.agility = 1.0f;
    t.parameters.side = 1;
    return t;
}

// A published traffic context holding the given types (loaded from memory)
// and a world over ground, with its own generator and a recording viewer.
class World : public ::testing::Test {
protected:
    void SetUp() override {
        keyState.clearAll();
        aircraftControl = AircraftControl{};
        formationState = FormationState{};
        engineSoundEnabled = 1;
    }
    void TearDown() override { keyState.clearAll(); }

    void make(const std::vector<UnitTypeSource>& types, float (*ground)(float, float) = flatGround,
              int nodeCapacity = UnitQuadtree::kDefaultNodeCapacity) {
        context_ = std::make_unique<TrafficContext>(std::string());
        context_->loadContent(nullptr, "\0", random_);
        context_->unitTypes()->loadPack("fixture.cu", unitPack(types));
        TrafficSurroundings s;
        s.groundHeight = ground;
        s.wanderCeiling = &wanderCeiling_;
        s.random = &random_;
        s.follower = &follower_;
        s.trailsOn = trailsOn_;
        world_ = std::make_unique<UnitWorld>(s, nodeCapacity);
    }

    Aircraft& spawnAircraft(const char* name, const Vector3& at) {
        Unit* u = world_->spawn(int32_t(at.x), int32_t(at.z), name);
        EXPECT_NE(u, nullptr) << name;
        auto* a = dynamic_cast<Aircraft*>(u);
        EXPECT_NE(a, nullptr) << name;
        a->applyTypeParameters();
        a->position = at;
        a->world.setRow(Unit::kRowPosition, at);
        return *a;
    }

    // The flight's controls, the formations' cycle and the engine-sound
    // switch are shared by every world.
    SavedGlobal<AircraftControl> control_{aircraftControl};
    SavedGlobal<FormationState> formations_{formationState};
    SavedGlobal<int> engineSound_{engineSoundEnabled};
    CrtRandom random_{7};
    float wanderCeiling_ = 8000;
    bool trailsOn_ = true;
    RecordingFollower follower_;
    std::unique_ptr<TrafficContext> context_;
    std::unique_ptr<UnitWorld> world_;
};

inline void expectOrthonormalAxes(const Unit& u, float tolerance = 1e-4f) {
    const Vector3 n = u.nose(), up = u.up(), w = u.wing();
    EXPECT_NEAR(length(n), 1, tolerance);
    EXPECT_NEAR(length(up), 1, tolerance);
    EXPECT_NEAR(length(w), 1, tolerance);
    EXPECT_NEAR(dot(n, up), 0, tolerance);
    EXPECT_NEAR(dot(n, w), 0, tolerance);
    EXPECT_NEAR(dot(up, w), 0, tolerance);
}

}  // namespace fixtures
