// The unit world: units made by type name, the frame update and what it
// hands the viewer, the typed keys, drawing, and the scene's first content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "coms/viewfrustum.h"
#include "input/windowmessages.h"
#include "tests/traffic/worldfixtures.h"
#include "traffic/groupcatalog.h"
#include "traffic/modellibrary.h"

namespace {

using fixtures::flyingType;

// Keeps the units in the order they are drawn. Spinners and fire are ignored, so the two vectors
// hold one entry per drawUnit call and share their indices.
class RecordingRenderer : public UnitRenderer {
public:
    void drawUnit(const Unit& unit, int) override {
        drawn.push_back(&unit);
        // Copied at the time of the call, so the test sees the matrix as it was drawn with.
        positions.push_back(unit.world.position());
    }
    void drawSpinner(int, const Matrix&) override {}
    void drawFire(const Matrix&, float) override {}
    std::vector<const Unit*> drawn;
    std::vector<Vector3> positions;
};

// Sets up five types: two ordinary aircraft, a plain unit, a type that yields no unit and one with
// damaged bounds.
class Units : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        UnitTypeSource big = flyingType("big.cu", 250);
        big.meshes[0].radius = 8;
        // Only the minimum corner and radius matter here: the tests expect modelOffset to be this
        // corner negated, (4, 1.5, 3).
        big.meshes[0].boundsMin = {-4, -1.5f, -3};
        UnitTypeSource plain = flyingType("tower.cu", 30, kUnitPlain);
        UnitTypeSource none = flyingType("ghost.cu", 30, 6);
        UnitTypeSource broken = flyingType("broken.cu", 100);
        // One bad value per axis: undefined, far too large and far too small, so each way of
        // limiting the offset is met.
        broken.meshes[0].boundsMin = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
        broken.meshes[0].radius = std::numeric_limits<float>::infinity();
        make({big, flyingType("small.cu", 120), plain, none, broken});
    }
    // Sends a typed character through onKey, the way a window message would arrive.
    void type(unsigned character) { world_->onKey(kMsgChar, character); }
};

TEST_F(Units, TypesMakeTheirKindOfUnit) {
    struct Case {
        const char* name;
        bool made, aircraft;
        int result;
        const char* typeName;
    };
    // The return value and the pointer tell different things. An unknown name returns -1 yet still
    // makes an aircraft of type null.cu, while ghost.cu returns 0 and makes nothing, so a caller
    // has to test the pointer. Names match without regard to case.
    const Case cases[] = {
        {"big.cu", true, true, 0, "big.cu"},       {"BIG.CU", true, true, 0, "big.cu"},
        {"tower.cu", true, false, 0, "tower.cu"},  {"ghost.cu", false, false, 0, nullptr},
        {"nowhere.cu", true, true, -1, "null.cu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Unit> u;
        EXPECT_EQ(context_->unitTypes()->createUnit(u, c.name), c.result);
        ASSERT_EQ(u != nullptr, c.made);
        // Rows that expect no unit end here, before the pointer is used.
        if (!u) continue;
        EXPECT_EQ(dynamic_cast<Aircraft*>(u.get()) != nullptr, c.aircraft);
        EXPECT_STREQ(u->type->name, c.typeName);
    }
    std::unique_ptr<Unit> u;
    context_->unitTypes()->createUnit(u, "big.cu");
    EXPECT_EQ(u->radius, 8);
    EXPECT_EQ(u->modelOffset.x, 4);
    EXPECT_EQ(u->modelOffset.y, 1.5f);
    EXPECT_EQ(u->modelOffset.z, 3);
    // Before the type's parameters are applied: the constructor's values.
    auto& a = dynamic_cast<Aircraft&>(*u);
    EXPECT_EQ(a.maxSpeed, 10);
    EXPECT_EQ(a.velocity.z, -10);
    EXPECT_FLOAT_EQ(a.throttle, 0.9f);
    // Creating a unit does not apply its type's numbers; until this call an aircraft has maxSpeed
    // 10, whatever its type says.
    a.applyTypeParameters();
    EXPECT_EQ(a.maxSpeed, 250);
    EXPECT_EQ(a.speed, 250);
    EXPECT_EQ(a.ceiling, 6000);
    EXPECT_EQ(a.side, 1);
    EXPECT_EQ(a.sideCopy, 1);
    EXPECT_EQ(a.agility, 1);
    EXPECT_EQ(a.range, 3000);
    // The same pointer receives a new unit, so the reference a is not to be used from here on.
    context_->unitTypes()->createUnit(u, "default");
    EXPECT_EQ(u->radius, context_->models()->model(kModelDefaultBody)->radius);
    // A damaged box and radius: the unit stands and is followed within reason.
    context_->unitTypes()->createUnit(u, "broken.cu");
    // An infinite radius becomes 0 and an undefined corner gives offset 0. The corners 1e30 and
    // -1e30 are negated and limited, hence the minus sign on y and none on z.
    EXPECT_EQ(u->radius, 0);
    EXPECT_EQ(u->modelOffset.x, 0);
    EXPECT_EQ(u->modelOffset.y, -kMaximumModelExtent);
    EXPECT_EQ(u->modelOffset.z, kMaximumModelExtent);
}

TEST_F(Units, SpawnAppendsUnitsAtTheirCells) {
    // A null name and a type that makes no unit both return null and add nothing, which the count
    // of 2 below confirms.
    EXPECT_EQ(world_->spawn(1, 2, nullptr), nullptr);
    EXPECT_EQ(world_->spawn(1, 2, "ghost.cu"), nullptr);
    Unit* first = world_->spawn(-70, 80, "small.cu");
    Unit* second = world_->spawn(5, 6, "tower.cu");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(world_->count(), 2);
    EXPECT_EQ(second->index, 1);
    // Spawning records the cell but leaves the unit in the root; an update sorts it into a deeper
    // node.
    EXPECT_EQ(first->treeNode, world_->tree().root());
    EXPECT_EQ(first->treeCell[0], -70);
    EXPECT_EQ(first->treeCell[1], 80);
}

TEST_F(Units, FrameTimesAreLimitedToOneSecond) {
    // Two worlds from one start: 2.5 s moves as 1 s does; no time, a
    // negative or an undefined one moves nothing.
    auto state = [this]() {
        // Positions and velocities in one flat list, so that two states can be compared exactly
        // with a single ==.
        std::vector<float> s;
        for (int i = 0; i < world_->count(); ++i) {
            const Unit& u = world_->unit(i);
            s.insert(s.end(), {u.position.x, u.position.y, u.position.z, u.velocity.x, u.velocity.y, u.velocity.z});
        }
        return s;
    };
    auto start = [this]() {
        make({flyingType("big.cu", 250), flyingType("small.cu", 120)});
        for (int i = 0; i < 3; ++i) {
            Aircraft& a = spawnAircraft(i == 1 ? "small.cu" : "big.cu", {1000.0f * float(i), 700, 50});
            // Gives each aircraft full speed and a distant target, so that an update has something
            // to change.
            a.velocity = {a.maxSpeed, 0, 0};
            a.targetA = {9000, 900, 50};
        }
    };
    start();
    world_->update(2.5f);
    const std::vector<float> long_ = state();
    start();
    world_->update(1.0f);
    // Exact equality, without a tolerance: the limit must act on the time before anything is
    // computed from it.
    EXPECT_EQ(state(), long_);
    // A NaN that reached a position would fail this comparison too, because NaN is not equal to
    // itself.
    for (float dt : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const std::vector<float> before = state();
        world_->update(dt);
        EXPECT_EQ(state(), before) << dt;
    }
}

TEST_F(Units, TheViewerFollowsTheCurrentUnitEveryFrame) {
    // An empty world can be updated, but it hands the follower no view.
    world_->update(0.02f);
    EXPECT_EQ(follower_.views, 0) << "nothing to follow";
    Aircraft& a = spawnAircraft("big.cu", {300, 500, 300});
    spawnAircraft("small.cu", {600, 500, 300});
    a.velocity = {250, 0, 0};
    world_->update(0.02f);
    // One view for one update, although there are two units: only the current one is reported.
    EXPECT_EQ(follower_.views, 1);
    EXPECT_EQ(follower_.lastKind, kFollowViewKind);
    EXPECT_EQ(follower_.lastUnit.position().x, a.position.x);
    EXPECT_EQ(follower_.lastVelocity.x, a.velocity.x);
    type('\t');
    world_->update(0.02f);
    EXPECT_EQ(follower_.lastUnit.position().x, world_->unit(1).position.x);
}

TEST_F(Units, TabCyclesAndHandsControlOn) {
    spawnAircraft("big.cu", {0, 500, 0});
    // With one unit Tab would come back to the same unit, so the follower is not given a new
    // distance either.
    type('\t');
    EXPECT_EQ(world_->current(), 0);
    EXPECT_EQ(follower_.distanceCalls, 0) << "one unit: Tab changes nothing";

    spawnAircraft("small.cu", {100, 500, 0});
    spawnAircraft("big.cu", {200, 500, 0});
    // Starting from unit 0, the selection steps through the table and wraps after the last of the
    // three.
    const int order[] = {1, 2, 0, 1};
    for (int expected : order) {
        type('\t');
        EXPECT_EQ(world_->current(), expected);
        // The closest viewing distance follows the size of the unit: radius 8 for big.cu gives 12.
        EXPECT_FLOAT_EQ(follower_.minDistance, 1.5f * world_->unit(expected).radius);
    }
    EXPECT_EQ(follower_.distanceCalls, 4);

    // The user flies unit 2; Tab passes control to unit 0 (after the last).
    spawnAircraft("small.cu", {300, 500, 0});
    // The loop above left unit 1 current, so this Tab selects unit 2. After 'a' takes control, the
    // next Tab goes to index 3, the aircraft just added.
    type('\t');
    ASSERT_EQ(world_->current(), 2);
    type('a');
    EXPECT_TRUE(world_->unit(2).isUserControlled());
    type('\t');
    EXPECT_EQ(world_->current(), 3);
    EXPECT_TRUE(world_->unit(3).isUserControlled());
    EXPECT_FALSE(world_->unit(2).isUserControlled());
    // The key is a toggle in either case: 'a' took control and 'A' gives it back.
    type('A');
    EXPECT_FALSE(world_->unit(3).isUserControlled());
    type('\t');
    // Tab wraps from 3 to 0. Control is passed on only if the unit being left had it.
    EXPECT_FALSE(world_->unit(0).isUserControlled()) << "nobody flew the one before";
}

TEST_F(Units, ThrottleAndSoundKeys) {
    Aircraft& a = spawnAircraft("big.cu", {0, 500, 0});
    struct Case {
        float from;
        unsigned key;
        int times;
        float expected;
    };
    // Each key press changes the throttle by 0.1, and the result is held between 0 and 1: 0.9 with
    // five '+' stops at 1, 0.05 with one '-' stops at 0, and 1.1 comes back to 1. '=' and '_' act
    // like '+' and '-', so Shift makes no difference.
    const Case cases[] = {
        {0.9f, '+', 5, 1.0f}, {0.5f, '=', 2, 0.7f}, {0.05f, '-', 1, 0.0f},
        {0.3f, '_', 2, 0.1f}, {1.1f, '+', 1, 1.0f}, {0.6f, 'q', 3, 0.6f},
    };
    for (const Case& c : cases) {
        a.throttle = c.from;
        for (int i = 0; i < c.times; ++i) type(c.key);
        // Tenths are not exact in binary and the steps add up, hence the tolerance.
        EXPECT_NEAR(a.throttle, c.expected, 1e-5f) << c.from << " " << char(c.key);
        EXPECT_NEAR(world_->currentThrottle(), c.expected, 1e-5f);
    }
    // Only typed characters count.
    world_->onKey(kMsgKeyDown, '+');
    // Still 0.6 from the last row of the table, whose key 'q' changed nothing.
    EXPECT_NEAR(a.throttle, 0.6f, 1e-5f);

    // The sound flag is a global switch; the second press brings it back to 1.
    type('s');
    EXPECT_EQ(engineSoundEnabled, 0);
    type('S');
    EXPECT_EQ(engineSoundEnabled, 1);
}

TEST_F(Units, KeysOnAPlainUnitOrAnEmptyWorld) {
    type('+');
    type('\t');
    type('s');
    EXPECT_EQ(engineSoundEnabled, 1) << "an empty world ignores every key";
    // The throttle reads 0 when there is no unit, and also for a plain unit, which has none to
    // set.
    EXPECT_EQ(world_->currentThrottle(), 0);
    Unit* tower = world_->spawn(0, 0, "tower.cu");
    type('+');
    EXPECT_EQ(world_->currentThrottle(), 0);
    type('a');
    // User control belongs to Unit itself, so a plain unit can take it as well.
    EXPECT_TRUE(tower->isUserControlled());
}

TEST_F(Units, RenderDrawsTheUnitsInTableOrder) {
    Aircraft& a = spawnAircraft("big.cu", {10, 500, 20});
    world_->spawn(5, 5, "tower.cu");
    Aircraft& b = spawnAircraft("small.cu", {900, 600, -20});
    a.velocity = {250, 0, 0};
    b.velocity = {0, 0, 120};
    // Flying before drawing makes the drawn positions differ from the spawn points.
    world_->update(0.5f);
    // An eye between the two, close enough for both to be drawn.
    SavedGlobal<Matrix> camera(cameraWorldMatrix);
    cameraWorldMatrix = matrixTranslation(450, 550, 0);
    RecordingRenderer renderer;
    world_->render(renderer);
    // The tower sits between the two aircraft in the table, so this also shows that a unit which
    // draws nothing does not disturb the order.
    ASSERT_EQ(renderer.drawn.size(), 2u) << "a plain unit draws nothing";
    EXPECT_EQ(renderer.drawn[0], &a);
    EXPECT_EQ(renderer.drawn[1], &b);
    EXPECT_EQ(renderer.positions[0].x, a.position.x);
    EXPECT_EQ(renderer.positions[1].z, b.position.z);
    // At 120 along z for half a second the aircraft covers about 60; the bound of 10 leaves room
    // for steering.
    EXPECT_GT(length(renderer.positions[1] - Vector3(900, 600, -20)), 10) << "drawn where it flew to";
}

TEST_F(Units, NeighboursOneMetreApartShareALevelZeroNode) {
    Aircraft& a = spawnAircraft("big.cu", {100.2f, 800, 300.5f});
    Aircraft& b = spawnAircraft("big.cu", {101.7f, 800, 300.9f});
    // A tiny speed and a step of a millisecond keep both aircraft in their cells; x 101.7 and z
    // 300.9 are close to a cell's edge.
    for (Aircraft* u : {&a, &b}) u->velocity = {0.001f, 0, 0};
    world_->update(0.001f);
    ASSERT_NE(a.treeNode, world_->tree().root());
    EXPECT_EQ(a.treeNode, b.treeNode);
    // Cells 100 and 101 are an even and odd pair, so they lie in the same two-by-two level-0 node,
    // here with z cell 300 for both.
    EXPECT_EQ(a.treeNode->shift, 0);
    EXPECT_EQ(a.treeCell[0], 100);
    EXPECT_EQ(b.treeCell[0], 101);
}

TEST_F(Units, SelectNextUnitReachesThePublishedWorld) {
    spawnAircraft("big.cu", {0, 500, 0});
    spawnAircraft("small.cu", {100, 500, 0});
    ASSERT_EQ(unitWorld(), world_.get());
    selectNextUnit();
    EXPECT_EQ(world_->current(), 1);
    // Destroying the world must also withdraw the published pointer, or selectNextUnit would reach
    // a dead object.
    world_.reset();
    EXPECT_EQ(unitWorld(), nullptr);
    selectNextUnit();  // no world: nothing to do
}

// The scene's first content from the demo data, at a start point of its own.
class SceneContent : public fixtures::World {
protected:
    // Builds a context and a world, then fills the world. The surroundings take the addresses of
    // the fixture's random source and follower, so those must outlive the world. All four packs
    // are offered each time; names decides which units appear and in what order.
    void load(float x, float z, const std::vector<std::string>& names) {
        context_ = std::make_unique<TrafficContext>(std::string(CORVANEL_BUILD_DIR) + "/demo");
        TrafficSurroundings s;
        s.groundHeight = fixtures::hills;
        s.random = &random_;
        s.follower = &follower_;
        world_ = std::make_unique<UnitWorld>(s);
        const std::string packs = fixtures::nameList({"kestrel.cu", "lancer.cu", "wren.cu", "heron.cu"});
        // The string made from names is a temporary that lives only until this statement ends.
        loadSceneContent(x, z, *context_, *world_, nullptr, packs.c_str(), fixtures::nameList(names).c_str());
    }
};

TEST_F(SceneContent, TheFirstGroupLinesUpAboveTheLocalGround) {
    const float x = 61234, z = 8000;
    load(x, z, {"lancer.cu", "heron.cu", "kestrel.cu", "wren.cu", "kestrel.cu"});
    ASSERT_EQ(world_->count(), 5);
    // Rebuilds the common height from the final places: the ground under each unit plus its model
    // offset, the ground 1000 ahead of it, and points 1500 ahead of the start at z steps of 100.
    // It needs all five units, so the checks wait for a second loop.
    float highest = 0;
    for (int i = 0; i < 5; ++i) {
        const Unit& u = world_->unit(i);
        highest = std::max({highest, fixtures::hills(u.position.x, u.position.z) + u.modelOffset.y,
                            fixtures::hills(u.position.x + 1000, u.position.z),
                            fixtures::hills(x + 1500, z + 100 * float(i + 1))});
    }
    for (int i = 0; i < 5; ++i) {
        const Unit& u = world_->unit(i);
        SCOPED_TRACE(u.type->name);
        // Group 50074's places around the start point, turned by the heading.
        EXPECT_LT(std::hypot(u.position.x - x, u.position.z - z), 100);
        EXPECT_FLOAT_EQ(u.position.y, highest);
        EXPECT_EQ(u.world.position().y, highest);
        // The group heads along positive x, each unit at its own top speed.
        EXPECT_EQ(u.velocity.x, u.maxSpeed);
        EXPECT_EQ(u.velocity.y, 0);
        EXPECT_FLOAT_EQ(u.targetA.x, x + 1600);
        EXPECT_FLOAT_EQ(u.targetA.z, z);
        // The target is 300 above the formation but at least 3000 high: a height of 2000 gives
        // 3000, and 2800 gives 3100.
        EXPECT_FLOAT_EQ(u.targetA.y, std::max(3000.0f, highest + 300));
    }
    EXPECT_STREQ(world_->unit(0).type->name, "lancer.cu");
    EXPECT_FLOAT_EQ(follower_.minDistance, 1.5f * world_->unit(0).radius);
    // Five units, yet one entry at the top level: they were added as a single group.
    EXPECT_EQ(world_->battleManager().topLevelCount(), 1);
}

TEST_F(SceneContent, ASecondSceneSharesTheLoadedTypes) {
    // Two monitors: two worlds on one context, the second loaded while the
    // first one's units fly.
    load(20000, 20000, {"lancer.cu", "heron.cu"});
    ASSERT_EQ(world_->count(), 2);
    const UnitTypeLibrary* types = context_->unitTypes();
    // Units point at their type, so loading the second scene must leave the first scene's types
    // where they are.
    const UnitType* first = world_->unit(0).type;
    TrafficSurroundings s;
    s.groundHeight = fixtures::hills;
    s.random = &random_;
    auto second = std::make_unique<UnitWorld>(s);
    const std::string packs = fixtures::nameList({"kestrel.cu", "lancer.cu", "wren.cu", "heron.cu"});
    loadSceneContent(30000, 30000, *context_, *second, nullptr, packs.c_str(), fixtures::nameList({"wren.cu"}).c_str());
    EXPECT_EQ(context_->unitTypes(), types);
    ASSERT_EQ(second->count(), 1);
    EXPECT_EQ(world_->unit(0).type, first);
    EXPECT_STREQ(world_->unit(0).type->name, "lancer.cu");
    EXPECT_STREQ(second->unit(0).type->name, "wren.cu");
    // Updates alternate, so that state leaking from one world to the other through the shared
    // context could show.
    for (int i = 0; i < 10; ++i) {
        world_->update(0.05f);
        second->update(0.05f);
    }
    EXPECT_STREQ(world_->unit(1).type->name, "heron.cu");
}

TEST_F(SceneContent, WithoutNamesTheWorldStaysEmpty) {
    // With no names no unit is made, and the follower is given neither a distance nor, after an
    // update, a view.
    load(20000, 20000, {});
    EXPECT_EQ(world_->count(), 0);
    EXPECT_EQ(follower_.distanceCalls, 0);
    world_->update(0.02f);
    EXPECT_EQ(follower_.views, 0);
    EXPECT_EQ(world_->currentThrottle(), 0);
}

}  // namespace
