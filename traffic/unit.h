// The base of every simulated object of the air traffic: its type, side,
// motion parameters, place in the world and in the unit quadtree, and its
// world matrix. A plain unit stands still and draws nothing.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"

class Unit;
class UnitType;
class UnitWorld;
struct UnitQuadtreeNode;

// Bit 0 of Unit::controlFlags: the user flies this unit.
constexpr uint32_t kUnitUserControlled = 1;

// What the units draw through.
class UnitRenderer {
public:
    virtual ~UnitRenderer() = default;
    // One unit's body: its type's model at a level of detail (0 to 3) at
    // its world matrix.
    virtual void drawUnit(const Unit& unit, int level) = 0;
    // A spinning disc, model library mesh 1 ("pull.x") or 2
    // ("Propeller2.x"), at transform without depth writes.
    virtual void drawSpinner(int libraryMesh, const Matrix& transform) = 0;
    // The fire cone at transform, its tip length behind along -x.
    virtual void drawFire(const Matrix& transform, float length) = 0;
};

constexpr int kPropellerMesh = 1;
constexpr int kRotorMesh = 2;

class Unit {
public:
    // Rows of the world matrix (the models point along their +x axis).
    enum WorldRow : int {
        kRowNose = 0,
        kRowUp = 1,
        kRowWing = 2,
        kRowPosition = 3,
    };

    Unit();
    virtual ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // One frame of dt seconds in world; a plain unit does nothing.
    virtual void update(float dt, UnitWorld& world);
    // A plain unit draws nothing.
    virtual void render(UnitRenderer& renderer);

    // The type's agility, sides, top speed (also the speed), ceiling and range.
    void applyTypeParameters();

    bool isUserControlled() const { return (controlFlags & kUnitUserControlled) != 0; }
    Vector3 nose() const { return world.row(kRowNose); }
    Vector3 up() const { return world.row(kRowUp); }
    Vector3 wing() const { return world.row(kRowWing); }

    int32_t index = 0;  // place in the world's table
    const UnitType* type = nullptr;
    int32_t side = 0;
    int32_t sideCopy = 0;  // 0 restarts the fire timer early
    uint32_t controlFlags = 0;
    int32_t hitPoints = 1000;
    float range = 1000.0f;   // metres
    float fireTimer = 0;     // seconds
    float ceiling = 0;       // metres
    float maxSpeed = 10.0f;  // metres per second
    float propellerAngle = -1000.0f;
    Vector3 modelOffset;   // the first model's lowest corner, negated
    float steerTimer = 0;  // seconds; below 0 the flight model steers toward targetB
    Vector3 position;
    float heading = 0;  // radians, the heading its squadron was built with
    float radius = 0;
    Vector3 targetA;  // the primary target point
    Vector3 targetB;  // the avoidance point
    float speed = 10.0f;
    Vector3 velocity;
    float agility = 0.5f;
    UnitQuadtreeNode* treeNode = nullptr;  // the node that holds it
    int32_t treeCell[2] = {0, 0};          // integer x and z it is stored under
    int32_t newTreeCell[2] = {0, 0};       // integer x and z of its current position
    Matrix world;
};
