/*
 * Owns the units of a scene, steps them frame by frame and lets typed keys act on the one being
 * followed. Units are appended to a table and keep their position in it as index; a current index
 * picks the followed one, whose matrix and velocity go to the viewer after all have moved. The
 * newest world is published through a file-level pointer for callers that hold none. Scene loading
 * fills the context once, builds a squadron in the world and then lifts it above the nearby
 * ground.
 */
#include "traffic/unitworld.h"

#include <algorithm>
#include <cmath>

#include "input/windowmessages.h"
#include "landscape/heightpyramid.h"
#include "landscape/terrainmanager.h"
#include "traffic/aircraft.h"
#include "traffic/groupcatalog.h"
#include "traffic/trafficcontext.h"
#include "traffic/trailsystem.h"
#include "traffic/unittypelibrary.h"

int engineSoundEnabled = 1;

namespace {

UnitWorld* published = nullptr;

// The line-up: units look ahead this far for the highest ground, and fly
// toward a point ahead at least this high (and this far above that ground).
constexpr float kLineUpLookAhead = 1500.0f;
constexpr float kLineUpTargetAhead = 1600.0f;
constexpr float kLineUpTargetHeight = 3000.0f;
constexpr float kLineUpTargetClearance = 300.0f;

}  // namespace

UnitWorld::UnitWorld(const TrafficSurroundings& surroundings, int nodeCapacity)
    : surroundings_(surroundings),
      random_(surroundings.random ? surroundings.random : &processRandom()),
      trails_(std::make_unique<TrailSystem>()),
      battleManager_(std::make_unique<BattleManager>(*this)),
      tree_(nodeCapacity) {
    trails_->setup(surroundings.trailLength);
    // The newest world replaces the one published before. The members are built in declared order,
    // so the battle manager receives this world before its tree exists.
    published = this;
}

UnitWorld::~UnitWorld() {
    // An older world destroyed after a newer one was made must not withdraw the newer one.
    if (published == this) published = nullptr;
}

float UnitWorld::groundHeight(float x, float z) const {
    return surroundings_.groundHeight ? surroundings_.groundHeight(x, z) : terrainHeightAt(x, z);
}

float UnitWorld::wanderCeiling() const {
    return surroundings_.wanderCeiling ? *surroundings_.wanderCeiling : terrainWanderCeiling;
}

void UnitWorld::update(float dt) {
    // The negated test also turns NaN into 0, which "dt < 0" would miss. A stall of 3 seconds then
    // moves the units by 1.
    if (!(dt >= 0)) dt = 0;
    dt = std::min(dt, kMaxUnitFrameTime);
    // The loop runs over the table itself, so a unit's update must not spawn: growing the table
    // would invalidate the iteration.
    for (const auto& u : units_) u->update(dt, *this);
    battleManager_->update(dt);
    if (!units_.empty() && surroundings_.follower) {
        const Unit& followed = *units_[size_t(current_)];
        surroundings_.follower->followView(followed.world, kFollowViewKind, &followed.velocity);
    }
}

void UnitWorld::render(UnitRenderer& renderer) {
    for (const auto& u : units_) u->render(renderer);
}

Unit* UnitWorld::spawn(int32_t x, int32_t z, const char* typeName) {
    const UnitTypeLibrary* types = unitTypeLibrary();
    if (!typeName || !types || count() >= kMaxUnits) return nullptr;
    std::unique_ptr<Unit> made;
    // The result is ignored on purpose of the lookup's rule: an unknown name still gives a unit of
    // type 0, and null means the type makes none.
    types->createUnit(made, typeName);
    if (!made) return nullptr;
    // Taken before the append, so the index equals the unit's place in the table.
    made->index = count();
    made->treeNode = tree_.root();
    made->treeCell[0] = made->newTreeCell[0] = x;
    made->treeCell[1] = made->newTreeCell[1] = z;
    units_.push_back(std::move(made));
    // The pointer stays good as the table grows, since the table moves its owning pointers and not
    // the units.
    return units_.back().get();
}

Unit* UnitWorld::nextUnit() {
    if (count() < 2) return nullptr;
    Unit& previous = *units_[size_t(current_)];
    // Wraps round: with three units, 2 is followed by 0.
    current_ = current_ + 1 >= count() ? 0 : current_ + 1;
    Unit& next = *units_[size_t(current_)];
    // User control moves on only if the previous unit had it; otherwise the next unit keeps its
    // own flag.
    if (previous.isUserControlled()) {
        previous.controlFlags &= ~kUnitUserControlled;
        next.controlFlags |= kUnitUserControlled;
    }
    if (surroundings_.follower) surroundings_.follower->setMinFollowDistance(1.5f * next.radius);
    return &next;
}

void UnitWorld::onKey(unsigned message, uintptr_t character) {
    if (message != kMsgChar || units_.empty()) return;
    Unit& followed = *units_[size_t(current_)];
    // Null for a plain unit, for which the throttle keys then do nothing.
    auto* aircraft = dynamic_cast<Aircraft*>(&followed);
    switch (character) {
        case '\t':
            nextUnit();
            break;
        case '+':
        case '=':
            // Limited to full throttle: 0.95 goes to 1, not 1.05.
            if (aircraft) aircraft->throttle = std::min(aircraft->throttle + 0.1f, 1.0f);
            break;
        case '-':
        case '_':
            if (aircraft) aircraft->throttle = std::max(aircraft->throttle - 0.1f, 0.0f);
            break;
        case 'A':
        case 'a':
            followed.controlFlags ^= kUnitUserControlled;
            break;
        case 'S':
        case 's':
            // One switch for the whole process, so it acts on the aircraft of every world.
            engineSoundEnabled ^= 1;
            break;
        default:
            break;
    }
}

float UnitWorld::currentThrottle() const {
    if (units_.empty()) return 0;
    const auto* aircraft = dynamic_cast<const Aircraft*>(units_[size_t(current_)].get());
    return aircraft ? aircraft->throttle : 0;
}

UnitWorld* unitWorld() { return published; }

void selectNextUnit() {
    if (published) published->nextUnit();
}

void loadSceneContent(float x, float z, TrafficContext& context, UnitWorld& world, const char* programPath,
                      const char* packList, const char* unitNames) {
    // Every Scene (one per monitor) shares the context: loading it again
    // would free the types the units of the Scenes before still point to.
    if (!context.unitTypes()) context.loadContent(programPath, packList, world.random());
    const GroupCatalog* catalog = context.groups();
    if (!catalog) return;

    BattleManager& battle = world.battleManager();
    // The count before building is the index the new squadron takes; an unchanged count afterwards
    // means that none was built.
    const int first = battle.squadronCount();
    const char* cursor = unitNames ? unitNames : "";
    battle.buildSquadron(*catalog, true, kFirstGroup - kGroupIdBase, x, z, kFlightPi, cursor);
    if (battle.squadronCount() == first) return;
    const std::vector<Unit*>& units = battle.squadron(first).units;
    if (units.empty()) return;

    // Line up above the highest ground around the start point and ahead of
    // it, flying on toward a point ahead.
    float h = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        units[i]->velocity = {units[i]->speed, 0, 0};
        // Looks 1500 ahead along x, in lanes 100 apart: z + 100 for the first unit, z + 200 for
        // the second. As h starts at 0, ground below zero never lowers the line.
        h = std::max(h, world.groundHeight(x + kLineUpLookAhead, z + 100 * float(i + 1)));
    }
    for (const Unit* u : units) {
        h = std::max(h, world.groundHeight(u->position.x + 1000, u->position.z));
        // The ground under a unit counts with its model offset added, so that the lowest corner
        // clears it. All units are measured before one is moved, as they share the final height.
        h = std::max(h, world.groundHeight(u->position.x, u->position.z) + u->modelOffset.y);
    }
    // At h = 2000 the target stays at 3000; at h = 2900 it rises to 3200.
    const float targetHeight = std::max(kLineUpTargetHeight, h + kLineUpTargetClearance);
    for (Unit* u : units) {
        u->targetA = {x + kLineUpTargetAhead, targetHeight, z};
        u->position.y = h;
        // Drawing uses the matrix, not the position, so without this copy the unit would still
        // stand at its old height there.
        u->world.setRow(Unit::kRowPosition, u->position);
    }
    if (UnitFollower* follower = world.follower()) follower->setMinFollowDistance(1.5f * units[0]->radius);
}
