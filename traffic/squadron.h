// A live group of units built from a group of the catalog. Only top-level
// squadrons steer: the leader flies a wandering path of waypoints, every
// unit's target is its place in a formation around the leader's next aim
// point, and the throttles are matched so that the places are kept.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drawing/mathlib.h"

class Unit;
class UnitWorld;

constexpr int kSquadronMaxMembers = 50;
constexpr int kSquadronMaxSubs = 15;
constexpr int kSquadronMaxWaypoints = 200;
// Waypoints stay within 0 to this on both horizontal axes (metres).
constexpr float kWaypointLimit = 100000.0f;
constexpr float kFormationSpacing = 50.0f;
constexpr int kFormationStyles = 4;

// The layout's style cycle, shared by every squadron.
struct FormationState {
    uint32_t formationStyle = 3;  // 0 line, 1 triangle, 2 circle, 3 rings of five
    uint32_t layoutCallCount = 0;
    uint32_t spreadFlag = 0;  // the formation wanders while set
    uint32_t styleCycleCount = 0;
};

// Published globals: the formation state shared by all squadrons, written
// and read by their layout.
extern FormationState formationState;

// Unit i's place in a formation of n: along the heading, across it
// (level), and up. The styles' second offset lies across: stood upright,
// circles and rings would reach far below an aim point (some 2 km for twelve
// units) that may be only 10 m above the ground.
struct FormationOffset {
    float forward = 0;
    float across = 0;
    float up = 0;
};

FormationOffset formationOffset(uint32_t style, int i, int n);

struct Waypoint {
    float x = 0;
    float z = 0;
};

class Squadron {
public:
    Squadron();
    virtual ~Squadron();
    Squadron(const Squadron&) = delete;
    Squadron& operator=(const Squadron&) = delete;

    // Waypoints, throttles and formation of a top-level squadron with units;
    // nothing for the others.
    void update(float dt, UnitWorld& world);
    // Appends a waypoint (point 0 being the leader's place when the path is
    // empty), limited to the map; 0 when the path is full.
    int addWaypoint(float x, float z);
    // The direct members' throttles against their targets, then the nested
    // squadrons' with the same reference distance (first: take it from the
    // leader).
    void matchThrottle(bool first, float reference, float dt);
    // With out: appends the members, then the nested squadrons' units depth
    // first, and returns how many; without: their number.
    int collectUnits(std::vector<Unit*>* out) const;
    // Sets targetA of the n units to their places around (x, z).
    void layoutFormation(float x, float y, float z, Unit* const* units, int n, UnitWorld& world);

    int32_t isTopLevel = 0;
    std::array<Waypoint, kSquadronMaxWaypoints> waypoints{};  // point 0: where the path started
    int32_t waypointCount = 0;                                // points after point 0
    int32_t waypointIndex = 0;                                // the point flown to
    int32_t memberCount = 0;
    int32_t totalUnits = 0;  // of this squadron and all nested ones
    int32_t flatCount = 0;
    int32_t subCount = 0;
    Vector3 leaderPosition;
    float lastLeaderDistance = 0;
    Vector3 leaderTarget;
    float legTimer = 0;        // seconds
    float speed = 0;           // the first unit's top speed, or the first nested squadron's
    std::vector<Unit*> units;  // top-level squadrons: every unit, the leader first
    std::array<Unit*, kSquadronMaxMembers> members{};
    std::array<Squadron*, kSquadronMaxSubs> subs{};
    Vector3 formationHeading{1, 0, 0};  // level, along the last aim
};
