// Squadrons built from the built-in groups and their formations, waypoints
// and throttles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/traffic/worldfixtures.h"
#include "traffic/groupcatalog.h"

namespace {

using fixtures::flyingType;

// Builds squadrons in a world of four unit types over hilly ground. The speeds 300, 100 and 30
// differ enough that a squadron's speed shows which type it was taken from, and the last two types
// differ in kind: one makes a plain unit, the other none.
class Squadrons : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        UnitTypeSource ground = flyingType("ground.cu", 30, kUnitPlain);
        UnitTypeSource odd = flyingType("odd.cu", 30, 9);
        make({flyingType("fast.cu", 300), flyingType("slow.cu", 100), ground, odd}, fixtures::hills);
    }

    // n names, cycling through the given ones.
    static std::string names(int n, const std::vector<std::string>& cycle) {
        // The given names repeat by index modulo the cycle's length, so n = 5 over two names gives
        // a, b, a, b, a. The cycle must not be empty when n is above 0, since the modulus would
        // then divide by zero.
        std::vector<std::string> all;
        for (int i = 0; i < n; ++i) all.push_back(cycle[size_t(i) % cycle.size()]);
        return fixtures::nameList(all);
    }

    // Returns what buildSquadron answers: 1 in the tests where units were made, 0 for an empty
    // list or a full manager. The cursor into the list is local, so a test that checks how many
    // names were used calls buildSquadron itself.
    int build(int row, const std::string& list, float x = 40000, float z = 40000, float heading = kPi) {
        const char* cursor = list.c_str();
        return world_->battleManager().buildSquadron(*context_->groups(), true, row, x, z, heading, cursor);
    }

    const GroupCatalog& catalog() const { return *context_->groups(); }

    // Units and nested squadrons of a row, counted straight from the table.
    int unitsOf(int row) const {
        // Nested groups are counted by recursion on id minus kGroupIdBase, which is the row. There
        // is no depth limit here, so a group that holds itself, like the one the nesting test
        // adds, must not be passed in.
        int n = 0;
        for (int i = 0; i < catalog().memberCount(row); ++i) {
            const int m = catalog().groupMembers[size_t(row)][size_t(i)];
            n += GroupCatalog::isGroupId(m) ? unitsOf(m - kGroupIdBase) : 1;
        }
        return n;
    }
};

// Builds each catalog row in one growing world, so all counts are taken as differences from the
// values before the build. The expected unit count comes from walking the table, independently of
// the builder.
TEST_F(Squadrons, EveryBuiltInGroupWithNamesToSpare) {
    struct Telling {
        int id, units, subs, members;
    };
    // Rows the catalog gives in full.
    const Telling telling[] = {
        {50100, 225, 15, 0}, {50074, 15, 0, 15}, {50001, 10, 3, 1},  {50002, 31, 3, 1},
        {50048, 15, 0, 15},  {50091, 16, 0, 16}, {50098, 10, 0, 10},
    };
    // 300 names outlast even the 225 units of group 50100. Alternating fast and slow from a fast
    // start separates the leader's speed, 300, from the slowest unit's, 100.
    const std::string list = names(300, {"fast.cu", "slow.cu"});
    for (int row = 0; row < kGroupCount; ++row) {
        SCOPED_TRACE(kGroupIdBase + row);
        // The count before the build is the index of the top squadron, because a parent takes its
        // slot before its nested squadrons take theirs.
        const int first = world_->battleManager().squadronCount();
        const int unitsBefore = world_->count();
        EXPECT_EQ(build(row, list), 1);
        const Squadron& s = world_->battleManager().squadron(first);
        EXPECT_EQ(s.isTopLevel, 1);
        EXPECT_EQ(s.totalUnits, unitsOf(row));
        EXPECT_EQ(s.flatCount, s.totalUnits);
        EXPECT_EQ(int(s.units.size()), s.totalUnits);
        EXPECT_EQ(world_->count() - unitsBefore, s.totalUnits);
        // The leader is the squadron's first unit in the flattened order,
        // and the first name of the list; its top speed is the squadron's.
        ASSERT_FALSE(s.units.empty());
        // unitsBefore is the slot of the first unit this build made, so the flattened order must
        // begin with the unit created first.
        EXPECT_EQ(s.units[0], &world_->unit(unitsBefore));
        EXPECT_STREQ(s.units[0]->type->name, "fast.cu");
        EXPECT_EQ(s.speed, 300);
        for (int i = 0; i < s.subCount; ++i) EXPECT_EQ(s.subs[size_t(i)]->isTopLevel, 0);
        // Fixed numbers back up the recursive count, which would agree with the builder if both
        // misread the table. memberCount holds direct units only: group 50001 has 10 units, 1 of
        // its own and 9 spread over its 3 nested squadrons.
        for (const Telling& t : telling) {
            if (t.id != kGroupIdBase + row) continue;
            EXPECT_EQ(s.totalUnits, t.units);
            EXPECT_EQ(s.subCount, t.subs);
            EXPECT_EQ(s.memberCount, t.members);
        }
    }
}

TEST_F(Squadrons, MembersStandAtTheirOffsetsTurnedByTheHeading) {
    // Group 50000: "59.x" at (0, 0), (-30, 0) and (30, 0).
    struct Case {
        float heading;
        Vector3 second;  // offset (-30, 0) turned
    };
    // The offset (-30, 0) lands at x = -30 sin(heading), z = 30 cos(heading): heading 0 gives (0,
    // 30), a quarter turn (-30, 0) and a half turn (0, -30).
    const Case cases[] = {{kPi, {0, 0, -30}}, {kPi / 2, {-30, 0, 0}}, {0, {0, 0, 30}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const int first = world_->count();
        ASSERT_EQ(build(0, names(3, {"slow.cu"}), 5000, 7000, c.heading), 1);
        const Unit& lead = world_->unit(first);
        const Unit& second = world_->unit(first + 1);
        EXPECT_NEAR(lead.position.x, 5000, 1e-2f);
        EXPECT_NEAR(lead.position.z, 7000, 1e-2f);
        EXPECT_NEAR(second.position.x - lead.position.x, c.second.x, 1e-2f);
        EXPECT_NEAR(second.position.z - lead.position.z, c.second.z, 1e-2f);
        for (int i = first; i < first + 3; ++i) {
            const Unit& u = world_->unit(i);
            // The ground is sampled under the unit itself, not under the leader, so members 30 m
            // apart on a slope stand at different heights. The first target lies 50 m above that
            // same spot.
            const float ground = fixtures::hills(u.position.x, u.position.z);
            EXPECT_FLOAT_EQ(u.position.y, ground);
            EXPECT_FLOAT_EQ(u.targetA.y, ground + 50);
            EXPECT_EQ(u.heading, c.heading);
            EXPECT_EQ(u.maxSpeed, 100);
            // A new unit starts at its type's top speed rather than at rest.
            EXPECT_EQ(u.speed, 100);
            EXPECT_EQ(u.treeCell[0], int32_t(u.position.x));
        }
    }
}

// With three names the first nested squadron takes all of them and the rest of the table is passed
// over without creating empty squadrons. That leaves two in the manager: the top one and its
// single nested one.
TEST_F(Squadrons, NamesRunningOutSkipTheRestOfEveryOpenGroup) {
    const int first = world_->battleManager().squadronCount();
    EXPECT_EQ(build(kFirstGroup - kGroupIdBase, names(3, {"slow.cu"})), 1);
    const Squadron& top = world_->battleManager().squadron(first);
    EXPECT_EQ(top.totalUnits, 3);
    EXPECT_EQ(top.memberCount, 0);
    ASSERT_EQ(top.subCount, 1) << "all three in the first nested squadron";
    EXPECT_EQ(top.subs[0]->memberCount, 3);
    EXPECT_EQ(top.speed, 100) << "from the first nested squadron";
    EXPECT_EQ(world_->battleManager().squadronCount() - first, 2);

    // No name at all: a squadron without units, which no update moves.
    EXPECT_EQ(build(kFirstGroup - kGroupIdBase, fixtures::nameList({})), 0);
    // Still the three units of the first build: the empty list added none.
    EXPECT_EQ(world_->count(), 3);
}

TEST_F(Squadrons, NamesOfTypesThatMakeNoUnitAreUsedUp) {
    // Group 50000 has three places: the first name's type makes no unit.
    std::string list = fixtures::nameList({"odd.cu", "ground.cu", "fast.cu", "slow.cu"});
    // The cursor points into list's buffer, so list has to stay alive and unchanged until the last
    // check on the cursor.
    const char* cursor = list.c_str();
    const int first = world_->battleManager().squadronCount();
    EXPECT_EQ(world_->battleManager().buildSquadron(*context_->groups(), true, 0, 100, 100, 0, cursor), 1);
    const Squadron& s = world_->battleManager().squadron(first);
    // Three places and three names, but odd.cu yields nothing, so two members remain. A failed
    // name costs its place too; the builder does not try slow.cu in its stead.
    ASSERT_EQ(s.memberCount, 2);
    EXPECT_STREQ(s.members[0]->type->name, "ground.cu");
    EXPECT_EQ(dynamic_cast<Aircraft*>(s.members[0]), nullptr) << "kind 1 makes a plain unit";
    EXPECT_STREQ(s.members[1]->type->name, "fast.cu");
    EXPECT_STREQ(cursor, "slow.cu") << "three names used for three places";
    // The speed is that of ground.cu, the first unit really made, and not the 300 of fast.cu
    // behind it.
    EXPECT_EQ(s.speed, 30);
}

TEST_F(Squadrons, NestingIsBoundedByDepthAndTheManagersCapacity) {
    // A chain of groups each holding one unit and the next group, deeper
    // than the builder goes, the last one holding itself.
    GroupCatalog& groups = *context_->groups();
    const int firstId = groups.nextGroupId;
    const float offsets[] = {0, 0, 10, 10};
    for (int k = 0; k < 30; ++k) {
        // Before the call nextGroupId is the id this group is about to get, so adding 1 names the
        // group of the next pass, which does not exist yet. On the last pass the group names
        // itself, and only the depth limit can end that recursion.
        const int next = k == 29 ? groups.nextGroupId : groups.nextGroupId + 1;
        const int members[] = {0, next, kGroupEnd};
        ASSERT_GE(groups.addGroup2D(offsets, members, kGroupKindAir), 0);
    }
    const int first = world_->battleManager().squadronCount();
    EXPECT_EQ(build(firstId - kGroupIdBase, names(100, {"slow.cu"})), 1);
    // The top squadron is depth 0, so depths 0 to kSquadronMaxDepth give one more than the
    // constant. With one unit per level the unit count is the same, and 100 names keep the list
    // from being the limit.
    EXPECT_EQ(world_->battleManager().squadronCount() - first, kSquadronMaxDepth + 1);
    EXPECT_EQ(world_->battleManager().squadron(first).totalUnits, kSquadronMaxDepth + 1);

    // The first group builds 16 squadrons at a time: the manager fills up
    // and then builds nothing more.
    const std::string list = names(225, {"slow.cu"});
    int built = 0;
    // 80 builds would need 80 x 16 = 1280 squadrons. Those refused answer 0, so built stays below
    // 80 while the count stops exactly at the capacity.
    for (int i = 0; i < 80; ++i) built += build(kFirstGroup - kGroupIdBase, list);
    EXPECT_EQ(world_->battleManager().squadronCount(), kBattleCapacity);
    EXPECT_LT(built, 80);
    // Even the smallest request, three units in one squadron, is refused once the manager is full.
    EXPECT_EQ(build(0, list), 0);
}

TEST(Formation, OffsetsOfTheStyles) {
    // Line of five: ahead of the aim point, then behind it.
    const float line[] = {100, 150, 200, -150, -200};
    // Units 0 to 2 go ahead at 100 + 50 x i; units 3 and 4 start again behind at -150 and go on to
    // -200. Nobody stands within 100 m of the aim point itself.
    for (int i = 0; i < 5; ++i) {
        const FormationOffset o = formationOffset(0, i, 5);
        EXPECT_FLOAT_EQ(o.forward, line[i]);
        EXPECT_EQ(o.across, 0);
        EXPECT_EQ(o.up, 0);
    }
    // Rings of five with seven units: five around the aim point, two on a
    // ring centred straight across from it.
    const float small = 50 * 13 / (2 * kPi);
    // small is 650 / (2 pi), about 103.5 m, and big is 17.4 times that, about 1800 m, so the
    // second ring lies far clear of the first.
    const float big = (4 * 0.6f + 15) * small;
    for (int i = 0; i < 7; ++i) {
        const FormationOffset o = formationOffset(3, i, 7);
        const float across = i < 5 ? 0 : big;
        // Only the distance from the ring's own centre is checked, which leaves the angle free.
        // Units 5 and 6 are measured from a centre shifted across by big.
        EXPECT_NEAR(std::hypot(o.forward, o.across - across), small, 1e-2f) << i;
    }
    // Circle: every unit on one radius.
    for (int i = 0; i < 9; ++i) {
        const FormationOffset o = formationOffset(2, i, 9);
        // Nine units lie on a circumference of 50 x 11 = 550 m, a radius of about 87.5 m.
        EXPECT_NEAR(std::hypot(o.forward, o.across), 50 * 11 / (2 * kPi), 1e-2f);
    }
    // Triangle of seven: two units per side, the seventh left over behind.
    EXPECT_FLOAT_EQ(formationOffset(1, 6, 7).forward, -50);
    EXPECT_FLOAT_EQ(formationOffset(1, 3, 7).across, 43.3f);
}

TEST(Formation, NoTwoUnitsShareAPlace) {
    for (uint32_t style = 0; style < uint32_t(kFormationStyles); ++style) {
        for (int n = 1; n <= 40; ++n) {
            for (int i = 0; i < n; ++i) {
                const FormationOffset a = formationOffset(style, i, n);
                // Starting at i + 1 takes a pair once and never compares a unit with itself, whose
                // distance would be 0. For n = 1 there is no pair. Both places are worked out for
                // the same n, as the layout depends on the number of units too.
                for (int j = i + 1; j < n; ++j) {
                    const FormationOffset b = formationOffset(style, j, n);
                    const float d =
                        std::sqrt((a.forward - b.forward) * (a.forward - b.forward) +
                                  (a.across - b.across) * (a.across - b.across) + (a.up - b.up) * (a.up - b.up));
                    ASSERT_GT(d, 10) << "style " << style << " n " << n << " units " << i << " " << j;
                }
            }
        }
    }
}

TEST_F(Squadrons, StylesCycleAndTheSpreadComesInTheFifthToNinthLayouts) {
    ASSERT_EQ(build(0, names(3, {"fast.cu"})), 1);
    Squadron& s = world_->battleManager().squadron(0);
    std::vector<Unit*> units = s.units;
    for (int layout = 1; layout <= 60; ++layout) {
        s.layoutFormation(20000, 0, 20000, units.data(), int(units.size()), *world_);
        const int ten = (layout - 1) / 10;
        // Layouts 1 to 10 use style 3, then each ten moves on through 0, 1, 2, 3 and back to 0:
        // layout 11 gives 0, layout 45 gives 3 and layout 60 gives 0.
        const uint32_t style = ten == 0 ? 3 : uint32_t((ten - 1) % 4);
        EXPECT_EQ(formationState.formationStyle, style) << layout;
        // The place within the ten runs from 1 to 10, so layout 20 is place 10, not 0, and has no
        // spread, while layout 25 is place 5 and has it.
        const int place = (layout - 1) % 10 + 1;
        EXPECT_EQ(formationState.spreadFlag, place >= 5 && place <= 9 ? 1u : 0u) << layout;
        // Without the spread the centre is 10 m above the ground at the aim point.
        if (!formationState.spreadFlag && style == 0) {
            EXPECT_FLOAT_EQ(units[0]->targetA.y, fixtures::hills(20000, 20000) + 10);
        }
    }
}

TEST_F(Squadrons, TheLineLiesAlongTheWayToTheAimPoint) {
    ASSERT_EQ(build(0, names(3, {"fast.cu"}), 10000, 10000, 0), 1);
    Squadron& s = world_->battleManager().squadron(0);
    formationState.formationStyle = 0;
    // A count of 2 makes the coming layout the third of its ten: style 0 is kept, and the spread,
    // which starts at the fifth, stays off.
    formationState.layoutCallCount = 2;
    const Vector3 leader = s.units[0]->position;
    s.layoutFormation(13000, 0, 14000, s.units.data(), 3, *world_);  // aim 3-4-5 away
    const Vector3 heading = vectorNormalize(Vector3(3, 0, 4));
    const Vector3 centre(13000, fixtures::hills(13000, 14000) + 10, 14000);
    const float along[] = {100, 150, -150};
    for (int i = 0; i < 3; ++i) {
        // The offset is split into a part along the way and a remainder. From (10000, 10000) to
        // the aim is (3000, 4000), so the direction is (0.6, 0, 0.8); the parts along it must be
        // 100, 150 and -150 and the remainder zero.
        const Vector3 d = s.units[size_t(i)]->targetA - centre;
        EXPECT_NEAR(dot(d, heading), along[i], 1e-2f) << i;
        EXPECT_NEAR(length(d - heading * dot(d, heading)), 0, 1e-2f) << "on the line";
    }
    EXPECT_GT(dot(s.units[0]->targetA - leader, heading), 0);
}

TEST_F(Squadrons, ThrottlesFollowTheDistanceToTheirPlaces) {
    ASSERT_EQ(build(0, names(3, {"fast.cu"})), 1);
    Squadron& s = world_->battleManager().squadron(0);
    // A follower, not the leader at index 0. The reference cast throws if the unit is not an
    // Aircraft, which fails the test before any field is touched.
    auto& a = dynamic_cast<Aircraft&>(*s.members[1]);
    struct Case {
        float throttle;
        float d;  // own distance to target less the leader's
        float speed;
        bool user;
        float expected;
    };
    // Against the leader's distance of 100, being 3 nearer takes off 0.05 and being 3 farther adds
    // 0.1; half a metre changes nothing. Results stay between 0.7 and 1, so 0.95 + 0.1 ends at 1
    // and 0.2 rises to 0.7. At speed 149 full throttle wins over being too near, and a user's
    // throttle is left alone even below 0.7.
    const Case cases[] = {
        {0.75f, -3, 300, false, 0.7f}, {0.75f, 3, 300, false, 0.85f}, {0.75f, 0.5f, 300, false, 0.75f},
        {0.95f, 5, 300, false, 1.0f},  {0.9f, -5, 149, false, 1.0f},  {0.2f, 0, 300, false, 0.7f},
        {0.3f, 50, 300, true, 0.3f},
    };
    for (const Case& c : cases) {
        s.leaderPosition = {0, 0, 0};
        s.leaderTarget = {0, 0, 100};  // the reference distance: 100
        a.position = {0, 0, 0};
        a.targetA = {0, 100 + c.d, 0};
        a.throttle = c.throttle;
        a.speed = c.speed;
        // The same aircraft serves all cases, so the flags are written each time, clearing as well
        // as setting.
        a.controlFlags = c.user ? kUnitUserControlled : 0;
        s.matchThrottle(true, 0, 0.016f);
        EXPECT_NEAR(a.throttle, c.expected, 1e-5f) << c.throttle << " " << c.d << " " << c.speed;
    }
}

TEST_F(Squadrons, PathsStartAtTheLeaderStayOnTheMapAndRenewWhenDone) {
    ASSERT_EQ(build(0, names(3, {"fast.cu"}), 99500, 300, 0), 1);
    Squadron& s = world_->battleManager().squadron(0);
    s.update(0.016f, *world_);
    ASSERT_EQ(s.waypointCount, 1);
    EXPECT_FLOAT_EQ(s.waypoints[0].x, 99500);
    // waypointCount leaves out point 0, so a count of 1 means that points 0 and 1 are both valid.
    for (int k = 0; k <= 1; ++k) {
        EXPECT_TRUE(s.waypoints[size_t(k)].x >= 0 && s.waypoints[size_t(k)].x <= kWaypointLimit);
        EXPECT_TRUE(s.waypoints[size_t(k)].z >= 0 && s.waypoints[size_t(k)].z <= kWaypointLimit);
    }
    // The leader left the map: the next path's first point is kept on it.
    Unit& leader = *s.units[0];
    leader.position = {104000, 900, -2000};
    // An index one past the last point marks the path as done, and the update then draws a new
    // path.
    s.waypointIndex = s.waypointCount + 1;
    s.update(0.016f, *world_);
    EXPECT_EQ(s.waypointCount, 1);
    EXPECT_FLOAT_EQ(s.waypoints[0].x, kWaypointLimit);
    EXPECT_FLOAT_EQ(s.waypoints[0].z, 0);

    // Within 5 x speed of the last point: the path ends, and the next update
    // draws a new one from where the leader is.
    const Waypoint last = s.waypoints[1];
    // At speed 300 the reach is 1500 m; the leader is put 750 m from the point, well inside it.
    // last is a copy, since the renewal overwrites the waypoint.
    leader.position = {last.x + 0.5f * 5 * s.speed, 900, last.z};
    s.waypointIndex = 1;
    s.update(0.016f, *world_);
    EXPECT_EQ(s.waypointIndex, 2);
    s.update(0.016f, *world_);
    EXPECT_EQ(s.waypointCount, 1);
    EXPECT_EQ(s.waypointIndex, 1) << "point 0 is where the leader is: on to the new point";
    // last.x + 750 can lie beyond the map's edge, where point 0 is held at the limit.
    EXPECT_FLOAT_EQ(s.waypoints[0].x, std::min(leader.position.x, kWaypointLimit));
    EXPECT_TRUE(s.waypoints[1].x != last.x || s.waypoints[1].z != last.z);

    // A path holds at most 199 points after point 0.
    int added = 0;
    // The path already has one point after point 0, so one fewer is accepted than the path can
    // hold: 198 of the 300 calls answer 1, and the others change nothing.
    for (int i = 0; i < 300; ++i) added += s.addWaypoint(float(i), float(i));
    EXPECT_EQ(s.waypointCount, kSquadronMaxWaypoints - 1);
    EXPECT_EQ(added, kSquadronMaxWaypoints - 2);
}

}  // namespace
