// The camera as the traffic's viewer: F follows the current unit, Tab moves
// the camera on to the next one, A and the arrow keys fly the followed
// aircraft with the camera behind it, and the automatic view change picks
// the next unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coms/crtrandom.h"
#include "coms/viewfrustum.h"
#include "input/keystate.h"
#include "input/windowmessages.h"
#include "source/camera.h"
#include "tests/rig/savedglobal.h"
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
        context_.loadContent(nullptr, "\0", random_);
        UnitTypeSource jet = fixtures::aircraft("jet.cu", {"jet.x"});
        jet.meshes[0].radius = 12;
        jet.parameters.maxSpeed = 200;
        jet.parameters.ceiling = 9000;
        context_.unitTypes()->loadPack("jets.cu", fixtures::unitPack({jet}));
        TrafficSurroundings s;
        s.random = &random_;
        s.follower = &camera_;
        world_ = std::make_unique<UnitWorld>(s);
        // Three aircraft 3 km apart, flying on along +x.
        for (int i = 0; i < 3; ++i) {
            auto* a = dynamic_cast<Aircraft*>(world_->spawn(0, 3000 * i, "jet.cu"));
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
            world_->update(0.02f);
            camera_.update(0.02f);
        }
    }
    float eyeTo(int unit) const { return length(camera_.eyePosition() - world_->unit(unit).position); }

    SavedGlobal<AircraftControl> control_{aircraftControl};
    SavedGlobal<float> idle_{inputIdleSeconds};
    SavedGlobal<Matrix> published_{cameraWorldMatrix};
    CrtRandom random_{3};
    TrafficContext context_{std::string()};
    Camera camera_;
    std::unique_ptr<UnitWorld> world_;
};

TEST_F(CameraTraffic, FollowTabAndControlMoveTheFollowedUnit) {
    keyState.press('F');
    run(8);
    ASSERT_NE(camera_.viewIndex, 0);
    EXPECT_LT(eyeTo(0), 3 * camera_.followDistance) << "behind the first unit";

    world_->onKey(kMsgChar, '\t');
    EXPECT_FLOAT_EQ(camera_.minFollowDistance, 1.5f * 12);
    run(8);
    EXPECT_LT(eyeTo(1), 3 * camera_.followDistance) << "on to the second unit";
    EXPECT_GT(eyeTo(0), 2000);

    // The user takes the second aircraft and pulls it up: the camera rises
    // with it, while the others fly on level.
    world_->onKey(kMsgChar, 'a');
    ASSERT_TRUE(world_->unit(1).isUserControlled());
    const float eyeBefore = camera_.eyePosition().y;
    keyState.press(vk::kDown);
    run(6);
    keyState.release(vk::kDown);
    EXPECT_GT(world_->unit(1).position.y, world_->unit(2).position.y + 200);
    EXPECT_GT(camera_.eyePosition().y, eyeBefore + 200);
    EXPECT_LT(eyeTo(1), 3 * camera_.followDistance);

    // Tab hands control on with the camera.
    world_->onKey(kMsgChar, '\t');
    EXPECT_TRUE(world_->unit(2).isUserControlled());
    EXPECT_FALSE(world_->unit(1).isUserControlled());
}

TEST_F(CameraTraffic, TheAutomaticViewChangePicksTheNextUnit) {
    camera_.setParameter(kCameraAutoChange, 1);
    inputIdleSeconds = 70;
    camera_.autoChangeTimer = 14.99f;
    run(0.1f);
    EXPECT_EQ(world_->current(), 1);
    EXPECT_NE(camera_.viewIndex, 0);
}

}  // namespace
