/*
 * Turns catalog rows into squadrons of spawned units and steps them. build() recurses through
 * nested groups, and all levels draw names from one shared cursor, so catalog order decides which
 * name goes to which place. The manager owns the squadrons; parents, topLevel_ and callers hold
 * plain pointers to them.
 */
#include "traffic/battlemanager.h"

#include <cmath>
#include <cstring>

#include "traffic/groupcatalog.h"
#include "traffic/unit.h"
#include "traffic/unitquadtree.h"
#include "traffic/unitworld.h"

BattleManager::BattleManager(UnitWorld& world) : world_(world) {}

BattleManager::~BattleManager() = default;

int BattleManager::buildSquadron(const GroupCatalog& catalog, bool topLevel, int row, float x, float z, float heading,
                                 const char*& cursor) {
    const Squadron* s = build(catalog, topLevel, row, x, z, heading, cursor, 0);
    return s && s->totalUnits > 0 ? 1 : 0;
}

Squadron* BattleManager::build(const GroupCatalog& catalog, bool topLevel, int row, float x, float z, float heading,
                               const char*& cursor, int depth) {
    if (int(squadrons_.size()) >= kBattleCapacity || depth > kSquadronMaxDepth) return nullptr;
    if (row < 0 || row >= kGroupRows) return nullptr;
    // Held by unique_ptr so that s stays valid while nested builds grow the vector. The parent
    // enters before its nested groups and is therefore updated before them.
    squadrons_.push_back(std::make_unique<Squadron>());
    Squadron& s = *squadrons_.back();
    if (topLevel) topLevel_.push_back(&s);
    s.isTopLevel = topLevel ? 1 : 0;
    s.leaderPosition = {x, world_.groundHeight(x, z), z};
    s.leaderTarget = {x, 0, z};
    s.formationHeading = {std::sin(heading), 0, std::cos(heading)};

    // With heading pi/2 the offsets apply unturned; with heading 0 an offset of (30, 0) lands at
    // (x, z - 30).
    const float t = heading - 1.5707963f;
    const float c = std::cos(t), sn = std::sin(t);
    int nestedUnits = 0;
    for (int i = 0; i < kGroupMaxMembers; ++i) {
        const int member = catalog.groupMembers[size_t(row)][size_t(i)];
        if (member < 0) break;
        // Without a name left the group's remaining members are skipped.
        if (!cursor || !*cursor) break;
        const float ox = catalog.offsetX[size_t(row)][size_t(i)];
        const float oy = catalog.offsetY[size_t(row)][size_t(i)];
        const float oz = catalog.offsetZ[size_t(row)][size_t(i)];
        const float px = x + ox * c - oz * sn;
        const float pz = z + oz * c + ox * sn;
        if (!GroupCatalog::isGroupId(member)) {
            // A full squadron skips the member without using up a name.
            if (s.memberCount >= kSquadronMaxMembers) continue;
            Unit* unit = world_.spawn(quadtreeCell(px, 0), quadtreeCell(pz, 0), cursor);
            // The name is used up even when its type makes no unit.
            cursor += std::strlen(cursor) + 1;
            if (!unit) continue;
            const float ground = world_.groundHeight(px, pz);
            unit->position = {px, ground, pz};
            unit->world.setRow(Unit::kRowPosition, unit->position);
            // The catalog's height offset goes only into the target; the unit itself starts on the
            // ground.
            unit->targetA = {px, ground + oy + 50, pz};
            unit->applyTypeParameters();
            unit->fireTimer = 0;
            unit->heading = heading;
            s.members[size_t(s.memberCount++)] = unit;
        } else {
            if (s.subCount >= kSquadronMaxSubs) continue;
            // The nested group moves the same cursor on, so the next member here continues after
            // its names.
            Squadron* sub = build(catalog, false, member - kGroupIdBase, px, pz, heading, cursor, depth + 1);
            if (!sub) continue;
            s.subs[size_t(s.subCount++)] = sub;
            nestedUnits += sub->totalUnits;
        }
    }

    s.totalUnits = s.flatCount = s.memberCount + nestedUnits;
    // Kept in the list though empty; buildSquadron() reports it as 0.
    if (s.totalUnits == 0) return &s;
    if (s.memberCount > 0) {
        s.speed = s.members[0]->maxSpeed;
    } else {
        // Without units of its own the squadron takes its speed from the first nested group that
        // has any.
        for (int i = 0; i < s.subCount; ++i) {
            if (s.subs[size_t(i)]->totalUnits > 0) {
                s.speed = s.subs[size_t(i)]->speed;
                break;
            }
        }
    }
    if (topLevel) s.collectUnits(&s.units);
    return &s;
}

void BattleManager::update(float dt) {
    if (!enabled_) return;
    for (const auto& s : squadrons_) s->update(dt, world_);
}
