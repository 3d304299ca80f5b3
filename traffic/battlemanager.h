// Every squadron of the scene: builds them from the group catalog, with the
// units of the names it is given, and updates them once per frame in the
// order they were built.
#pragma once

#include <memory>
#include <vector>

#include "traffic/squadron.h"

class GroupCatalog;
class UnitWorld;

constexpr int kBattleCapacity = 1000;
// Nested groups deeper than this are not built.
constexpr int kSquadronMaxDepth = 16;

class BattleManager {
public:
    explicit BattleManager(UnitWorld& world);
    virtual ~BattleManager();
    BattleManager(const BattleManager&) = delete;
    BattleManager& operator=(const BattleManager&) = delete;

    // Builds catalog row row (and, recursively, its nested groups) at (x, z)
    // with heading in radians, one unit per name taken from cursor, a
    // double-NUL list that it advances past every name it uses. Returns 1,
    // or 0 when the group yielded no unit or no squadron could be made.
    int buildSquadron(const GroupCatalog& catalog, bool topLevel, int row, float x, float z, float heading,
                      const char*& cursor);
    // Every squadron's update while enabled.
    void update(float dt);

    int squadronCount() const { return int(squadrons_.size()); }
    Squadron& squadron(int index) const { return *squadrons_[size_t(index)]; }
    int topLevelCount() const { return int(topLevel_.size()); }
    Squadron& topLevel(int index) const { return *topLevel_[size_t(index)]; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

private:
    Squadron* build(const GroupCatalog& catalog, bool topLevel, int row, float x, float z, float heading,
                    const char*& cursor, int depth);

    UnitWorld& world_;
    std::vector<std::unique_ptr<Squadron>> squadrons_;
    std::vector<Squadron*> topLevel_;
    bool enabled_ = true;
};
