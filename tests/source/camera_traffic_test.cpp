// The camera as the traffic's viewer: F follows the current unit, Tab moves
// the camera on to the next one, A and the arrow keys fly the followed
// aircraft with the camera behind it, and the automatic view change picks
// the next unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coms/crtrandom.h"
#include "coms/keystate.h"
#include "source/camera.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/aircraft.h"
#include "traffic/trafficcontext.h"
#include "traffic/unittypelibrary.h"
#include "traffic/unitworld.h"

namespace {

class CameraTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        keyState.clearAll();
        aircraftControl = AircraftControl{};
        context.loadContent(nullptr, "\0", random);
        UnitTypeSource jet = fixtures::aircraft("jet.cu", {"jet.x"});
        jet.meshes[0].radius = 12;
        jet.parameters.maxSpeed = 200;
        jet.parameters.ceiling = 9000;
        context.unitTypes()->loadPack("jets.cu", fixtures::unitPack({jet}));
        TrafficSurroundings s;
        s.random = &random;
        s.follower = &camera;
        world = std::make_unique<UnitWorld>(s);
        // Three aircraft 3 km apart, flying on along +x.
        for (int i = 0; i < 3; ++i) {
            auto* a = dynamic_cast<Aircraft*>(world->spawn(0, 3000 * i, "jet.cu"));
            ASSERT_NE(a, nullptr);
            a->applyTypeParameters();
            a->position = {0, 2000, 3000.0f * float(i)};
            a->velocity = {200, 0, 0};
            a->targetA = {100000, 2000, 3000.0f * float(i)};
        }
    }
    void TearDown() override { keyState.clearAll(); }

    // Frames as the scene runs them: the units, then the camera.
    void run(float seconds) {
        for (int i = 0; i < int(seconds * 50); ++i) {
            world->update(0.02f);
            camera.update(0.02f);
        }
    }
    float eyeTo(int unit) const { return length(camera.eyePosition() - world->unit(unit).position); }

    CrtRandom random{3};
    TrafficContext context{std::string()};
    Camera camera;
    std::unique_ptr<UnitWorld> world;
};

TEST_F(CameraTraffic, FollowTabAndControlMoveTheFollowedUnit) {
    keyState.press('F');
    run(8);
    ASSERT_NE(camera.viewIndex, 0);
    EXPECT_LT(eyeTo(0), 3 * camera.followDistance) << "behind the first unit";

    world->onKey(keymsg::kChar, '\t');
    EXPECT_FLOAT_EQ(camera.minFollowDistance, 1.5f * 12);
    run(8);
    EXPECT_LT(eyeTo(1), 3 * camera.followDistance) << "on to the second unit";
    EXPECT_GT(eyeTo(0), 2000);

    // The user takes the second aircraft and pulls it up: the camera rises
    // with it, while the others fly on level.
    world->onKey(keymsg::kChar, 'a');
    ASSERT_TRUE(world->unit(1).isUserControlled());
    const float eyeBefore = camera.eyePosition().y;
    keyState.press(vk::kDown);
    run(6);
    keyState.release(vk::kDown);
    EXPECT_GT(world->unit(1).position.y, world->unit(2).position.y + 200);
    EXPECT_GT(camera.eyePosition().y, eyeBefore + 200);
    EXPECT_LT(eyeTo(1), 3 * camera.followDistance);

    // Tab hands control on with the camera.
    world->onKey(keymsg::kChar, '\t');
    EXPECT_TRUE(world->unit(2).isUserControlled());
    EXPECT_FALSE(world->unit(1).isUserControlled());
}

TEST_F(CameraTraffic, TheAutomaticViewChangePicksTheNextUnit) {
    camera.setParameter(kCameraAutoChange, 1);
    inputIdleSeconds = 70;
    camera.autoChangeTimer = 14.99f;
    run(0.1f);
    EXPECT_EQ(world->current(), 1);
    EXPECT_NE(camera.viewIndex, 0);
}

}  // namespace
