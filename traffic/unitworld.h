// Every simulated object of the scene: the table of units, moved and drawn
// each frame, the battle manager, the unit quadtree, the followed unit handed
// to the viewer, and the typed keys that change the followed unit, its
// throttle, who flies it and whether the engine sound plays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "coms/crtrandom.h"
#include "traffic/battlemanager.h"
#include "traffic/unit.h"
#include "traffic/unitfollower.h"
#include "traffic/unitquadtree.h"

class TrafficContext;
class TrailSystem;

constexpr int kMaxUnits = 100000;
constexpr float kMaxUnitFrameTime = 1.0f;
// The view kind passed to the viewer with the followed unit.
constexpr int kFollowViewKind = 4;

// Published globals: the engine-sound switch, toggled by the unit world's
// "S" key and read by the aircraft.
extern int engineSoundEnabled;

// What the world reads around it. The scene's: the landscape's ground and
// wander ceiling, the process's random generator and the camera.
struct TrafficSurroundings {
    float (*groundHeight)(float x, float z) = nullptr;  // null: terrainHeightAt
    const float* wanderCeiling = nullptr;               // null: terrainWanderCeiling
    RandomSource* random = nullptr;                     // null: the process's generator
    UnitFollower* follower = nullptr;                   // null: nothing follows
    int trailLength = 50;                               // the "Length" setting
    bool trailsOn = true;                               // the "Trail" setting: off, no aircraft feeds a trail
};

class UnitWorld {
public:
    // Publishes the world; builds its trail system for the trail length.
    explicit UnitWorld(const TrafficSurroundings& surroundings = {},
                       int nodeCapacity = UnitQuadtree::kDefaultNodeCapacity);
    virtual ~UnitWorld();
    UnitWorld(const UnitWorld&) = delete;
    UnitWorld& operator=(const UnitWorld&) = delete;

    // Moves every unit (dt limited to 1 s), then the squadrons, then hands
    // the followed unit to the viewer.
    virtual void update(float dt);
    // Every unit in table order.
    virtual void render(UnitRenderer& renderer);

    // A unit of the named type at the integer point (x, z), appended to the
    // table; null for a null name, a type that makes no unit or a full table.
    Unit* spawn(int32_t x, int32_t z, const char* typeName);
    // Follows the next unit (control passes on with it); null with fewer
    // than two units.
    Unit* nextUnit();
    // Typed characters (WM_CHAR): Tab, "+" "=", "-" "_", "A" "a", "S" "s".
    void onKey(unsigned message, uintptr_t character);
    // The followed aircraft's throttle; 0 without one.
    float currentThrottle() const;

    int count() const { return int(units_.size()); }
    Unit& unit(int index) const { return *units_[size_t(index)]; }
    int current() const { return current_; }
    BattleManager& battleManager() { return *battleManager_; }
    UnitQuadtree& tree() { return tree_; }
    TrailSystem& trails() { return *trails_; }
    bool feedsTrails() const { return surroundings_.trailsOn; }

    float groundHeight(float x, float z) const;
    float wanderCeiling() const;
    RandomSource& random() const { return *random_; }
    UnitFollower* follower() const { return surroundings_.follower; }

private:
    TrafficSurroundings surroundings_;
    RandomSource* random_;
    // Outlives the units, whose trails it holds.
    std::unique_ptr<TrailSystem> trails_;
    std::vector<std::unique_ptr<Unit>> units_;
    int current_ = 0;
    std::unique_ptr<BattleManager> battleManager_;
    UnitQuadtree tree_;
};

// The published world; null while there is none.
UnitWorld* unitWorld();
// The next unit of the published world (the camera's automatic view change).
void selectNextUnit();

// The scene's content at its start point (x, z): the traffic data of the
// packs in packList (a double-NUL list) through context, then the first
// group built as a top-level squadron from the unit names in unitNames (a
// double-NUL list, one per unit), lined up above the local ground and
// flying. programPath: the file an embedded pack may be appended to. A
// context already loaded is kept as it is, for the units it serves.
void loadSceneContent(float x, float z, TrafficContext& context, UnitWorld& world, const char* programPath,
                      const char* packList, const char* unitNames);
