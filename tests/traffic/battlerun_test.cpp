// The whole demo battle flown for 20 simulated minutes at 60 frames per
// second over generated hills, its frame times taken from the 32-bit
// millisecond clock across its wrap, with frames of no time and frame-time
// spikes mixed in: everything stays finite, level-headed and in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coms/frameclock.h"
#include "tests/rig/savedglobal.h"
#include "tests/traffic/worldfixtures.h"
#include "traffic/groupcatalog.h"

namespace {

std::string demoFolder() { return std::string(CORVANEL_BUILD_DIR) + "/demo"; }

// The list serves twice: as the packs to load and, repeated, as the types chosen for the units.
const std::vector<std::string> kPacks = {"kestrel.cu", "lancer.cu", "wren.cu", "heron.cu"};

// The millisecond clock alone, as on systems without a counter.
class MillisecondClock : public ClockSource {
public:
    // A frequency of 0 says that there is no counter, which leaves milliseconds() as the only
    // source of time.
    int64_t counterFrequency() const override { return 0; }
    int64_t counter() const override { return 0; }
    uint32_t milliseconds() const override { return now; }
    LocalDate localDate() const override { return {}; }
    uint32_t now = 0;
};

// Checked after every frame, because a single NaN would spread from one of these values into the
// others on later frames.
bool finite(const Unit& u) {
    return isFinite(u.position) && isFinite(u.velocity) && isFinite(u.world) && isFinite(u.targetA) &&
           isFinite(u.targetB) && std::isfinite(u.speed) && std::isfinite(u.steerTimer) && std::isfinite(u.fireTimer);
}

// Three unit lengths and three right angles. The handedness of the axes is not tested, so a
// mirrored set would pass.
bool orthonormal(const Unit& u) {
    const Vector3 n = u.nose(), up = u.up(), w = u.wing();
    const float e = 1e-4f;
    return std::fabs(length(n) - 1) < e && std::fabs(length(up) - 1) < e && std::fabs(length(w) - 1) < e &&
           std::fabs(dot(n, up)) < e && std::fabs(dot(n, w)) < e && std::fabs(dot(up, w)) < e;
}

// The node the unit names holds it, under its cell.
bool inItsNode(const Unit& u) {
    const UnitQuadtreeNode* node = u.treeNode;
    if (!node) return false;
    const uint32_t x = uint32_t(u.treeCell[0]), z = uint32_t(u.treeCell[1]);
    if (!nodeContains(*node, x, z)) return false;
    if (std::find(node->list.begin(), node->list.end(), &u) != node->list.end()) return true;
    // A unit not in the node's list must sit alone in the slot of its quadrant. Bits 4 and up of
    // childMask mark slots that hold a unit: for quadrant 2 the bit is 16 << 2 = 64.
    const int q = quadrantOf(*node, x, z);
    return (node->childMask & (16u << q)) && node->units[size_t(q)] == &u;
}

TEST(BattleRun, TwentyMinutesOverHillsKeepEveryInvariant) {
    TrafficContext context(demoFolder());
    // The fixed seed makes each run take the same course, so a failing frame number can be reached
    // again.
    CrtRandom random(20);
    fixtures::RecordingFollower follower;
    // The surroundings hold only pointers to this and to the generator and follower, so all three
    // are declared before the world and outlive it.
    float wanderCeiling = 8000;
    TrafficSurroundings surroundings;
    surroundings.groundHeight = fixtures::hills;
    surroundings.wanderCeiling = &wanderCeiling;
    surroundings.random = &random;
    surroundings.follower = &follower;
    UnitWorld world(surroundings);
    // The formation state is global to the process; it is saved and then reset, so that layouts of
    // earlier tests don't influence this run.
    const SavedGlobal<FormationState> formations(formationState);
    formationState = FormationState{};

    std::vector<std::string> chosen;
    // Four packs three times over give the twelve units expected below.
    for (int i = 0; i < 3; ++i) chosen.insert(chosen.end(), kPacks.begin(), kPacks.end());
    const float startX = 30000, startZ = 42000;
    loadSceneContent(startX, startZ, context, world, nullptr, fixtures::nameList(kPacks).c_str(),
                     fixtures::nameList(chosen).c_str());
    ASSERT_EQ(world.count(), 12);
    BattleManager& battle = world.battleManager();
    ASSERT_EQ(battle.topLevelCount(), 1);
    const Squadron& squadron = battle.topLevel(0);
    ASSERT_EQ(squadron.units.size(), 12u);

    MillisecondClock source;
    // The clock starts 600000 ms before its largest value, so the wrap falls in the middle of the
    // run.
    source.now = 0xFFFFFFFFu - 10 * 60 * 1000;  // ten minutes before the wrap
    const uint32_t started = source.now;
    FrameClock clock(&source);
    const uint32_t total = 20 * 60 * 1000;
    uint64_t frame = 0;
    int zeroFrames = 0, spikes = 0, layoutsChecked = 0;
    bool wrapped = false;
    // Read after loading, so only layouts made during the flight are checked.
    uint32_t lastLayoutCount = formationState.layoutCallCount;
    float farthest = 0;
    // Unsigned subtraction gives the true elapsed time across the wrap: when now has wrapped round
    // to 5, the difference is 600006.
    while (uint32_t(source.now - started) < total) {
        ++frame;
        // Steps of 17, 17 and 16 ms average 60 frames per second. The tests below replace the step
        // in turn, so the last one that matches wins.
        uint32_t step = frame % 3 == 0 ? 16 : 17;
        if (frame % 997 == 0) step = 0;
        if (frame % 1499 == 0) step = 2500;
        if (frame % 2003 == 0) step = 400;
        const uint32_t before = source.now;
        source.now += step;
        wrapped = wrapped || source.now < before;
        const float dt = float(clock.tick());
        zeroFrames += dt == 0;
        // Only the 2500 ms steps count as spikes; those of 400 ms stay below one second.
        spikes += dt > 1;
        world.update(dt);

        for (int i = 0; i < world.count(); ++i) {
            const Unit& u = world.unit(i);
            SCOPED_TRACE(testing::Message() << "frame " << frame << " unit " << i << " " << u.type->name);
            ASSERT_TRUE(finite(u));
            ASSERT_TRUE(orthonormal(u));
            // The model's offset raises the lowest height allowed for the unit's origin above the
            // hills.
            const float ground = fixtures::hills(u.position.x, u.position.z) + u.modelOffset.y;
            ASSERT_GE(u.position.y, ground - 1e-3f);
            ASSERT_LT(u.position.y, u.ceiling);
            ASSERT_TRUE(inItsNode(u));
            farthest = std::max(farthest, length(u.position - squadron.units[0]->position));
        }
        // The bound is inclusive: the waypoint at index waypointCount is checked too.
        for (int k = 0; k <= squadron.waypointCount; ++k) {
            const Waypoint& w = squadron.waypoints[size_t(k)];
            ASSERT_TRUE(w.x >= 0 && w.x <= kWaypointLimit && w.z >= 0 && w.z <= kWaypointLimit) << frame;
        }
        // Right after a layout the targets keep the style's shape: the same
        // distances between every two members as its offsets have.
        if (formationState.layoutCallCount != lastLayoutCount) {
            lastLayoutCount = formationState.layoutCallCount;
            ++layoutsChecked;
            const int n = int(squadron.units.size());
            for (int i = 0; i < n; ++i) {
                for (int j = i + 1; j < n; ++j) {
                    const FormationOffset a = formationOffset(formationState.formationStyle, i, n);
                    const FormationOffset b = formationOffset(formationState.formationStyle, j, n);
                    // Distances are compared rather than positions, because they stay the same
                    // however the formation is turned or moved.
                    const float expected = length(Vector3(a.forward - b.forward, a.across - b.across, a.up - b.up));
                    const float got = length(squadron.units[size_t(i)]->targetA - squadron.units[size_t(j)]->targetA);
                    ASSERT_GT(got, 1.0f) << "units " << i << " and " << j << " share a target";
                    ASSERT_NEAR(got, expected, 0.05f) << "style " << formationState.formationStyle;
                }
            }
        }
    }
    EXPECT_TRUE(wrapped);
    // With the long steps the average is about 18.5 ms, so the run has some 65000 frames: about 65
    // of no time and 43 spikes. These limits prove that the special cases really occurred.
    EXPECT_GT(zeroFrames, 50);
    EXPECT_GT(spikes, 30);
    // Without this the shape check could pass by never having run.
    EXPECT_GT(layoutsChecked, 20);
    EXPECT_GT(follower.views, 60000);
    // The squadron stays together (its slowest types lag behind its
    // fastest), and the tree gives its nodes back as the units move on.
    EXPECT_LT(farthest, 30000);
    // Allows each of the twelve units a path of its own, kQuadtreeRootShift nodes long; nodes left
    // behind by moving units would soon exceed that.
    EXPECT_LE(world.tree().nodesInUse(), 12 * kQuadtreeRootShift);
}

}  // namespace
