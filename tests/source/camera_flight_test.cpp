// Free flight, the ground and ceiling clamps, the attitude and the camera keys.
#include "tests/source/camera_test_fixture.h"

#include "coms/shared.h"
#include "coms/viewfrustum.h"

namespace {

// A tolerance of 0 makes the position comparison exact. The test changes nothing beforehand, so it
// checks the state left by construction and the fixture's set-up.
TEST_F(CameraTest, StartsAtTheDefaultEye) {
    expectVectorNear(camera_.eyePosition(), {50000, 5000, 50000}, 0);
    EXPECT_EQ(activeCamera, &camera_);
    EXPECT_EQ(camera_.viewIndex, 0);
}

TEST_F(CameraTest, SteadyFreeFlightSpeeds) {
    // Steady speed = gain x speed factor; Shift gives 50 times, Ctrl 0.03 times.
    struct Case {
        const char* name;
        // A modifier of 0 means that no second key is held.
        unsigned key, modifier;
        int axis;  // 0 right, 1 up, 2 forward
        float expected;
    };
    const Case cases[] = {
        {"forward", vk::kUp, 0, 2, 100},
        {"back", vk::kDown, 0, 2, -100},
        {"right", vk::kDelete, 0, 0, 100},
        {"left", vk::kInsert, 0, 0, -100},
        {"rise", vk::kEnd, 0, 1, 100},
        {"forward with Shift", vk::kUp, vk::kShift, 2, 5000},
        {"forward with Ctrl", vk::kUp, vk::kControl, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key state is shared between cameras, so the Shift of one case would otherwise still
        // be down in the Ctrl case after it.
        keyState.clearAll();
        // A new camera starts without the velocity that the previous case built up.
        Camera cam;
        cam.setWorld(&world_);
        // Near the origin for float resolution, level with the hold altitude
        // so that nothing pulls it down.
        cam.viewOrientation = matrixTranslation(0, 5000, 0);
        cam.holdAltitude = 5000;
        keyState.press(c.key);
        if (c.modifier) keyState.press(c.modifier);
        // After ten time constants the gap to the steady speed is about e^-10, far inside the 1 %
        // tolerance. In "rise", even full speed from the first frame ends at 5000 + 201 x 100 =
        // 25100, short of the 30000 ceiling, so the clamp cannot spoil the measurement.
        for (int i = 0; i < 4000; ++i)  // 200 s: ten vertical time constants
            cam.update(0.05f);
        const Vector3 before = cam.eyePosition();
        // Twenty steps of 0.05 s make one second, so the distance moved equals the speed in m/s.
        // Measuring the eye's path checks the position update as well as the velocity.
        for (int i = 0; i < 20; ++i) cam.update(0.05f);
        const Vector3 moved = cam.eyePosition() - before;
        const float along[3] = {moved.x, moved.y, moved.z};
        EXPECT_NEAR(along[c.axis], c.expected, std::fabs(c.expected) * 0.01f);
        // This is a magnitude: "back" expects -100 along its axis but 100 here.
        EXPECT_NEAR(cam.speed, std::fabs(c.expected), std::fabs(c.expected) * 0.01f);
    }
}

TEST_F(CameraTest, SpeedFactorKeysScaleTheSteadySpeed) {
    // One typed key changes the factor by 1, so 150 presses are more than the 100 needed to get
    // from 100 to 200. The surplus shows the upper limit.
    for (int i = 0; i < 150; ++i) {
        keyState.type('=');
        // The factor changes per key press and not per second, so a frame time of 0 is enough
        // here.
        camera_.update(0);
    }
    EXPECT_EQ(cameraSpeedFactor, 200);
    // The update uses up the typed mark, so one press cannot count twice.
    EXPECT_FALSE(keyState.isTyped('='));

    keyState.type('=');
    keyState.type('-');
    camera_.update(0);  // "=" wins; "-" waits for the next frame
    EXPECT_EQ(cameraSpeedFactor, 200);
    EXPECT_TRUE(keyState.isTyped('-'));
    camera_.update(0);
    EXPECT_EQ(cameraSpeedFactor, 199);
    // Going from 199 to 5 takes 194 presses; the others must leave the factor at its lower limit.
    for (int i = 0; i < 300; ++i) {
        keyState.type('-');
        camera_.update(0);
    }
    EXPECT_EQ(cameraSpeedFactor, 5);

    // At factor 5 the forward time constant is 5 / 50 = 0.1 s, so after 10 s the speed has long
    // settled at the factor itself.
    keyState.press(vk::kUp);
    fly(10);
    EXPECT_NEAR(camera_.moveVelocity.z, 5, 0.05f);
}

TEST_F(CameraTest, FreeMotionDecaysWithTheSpeedFactorTimeConstant) {
    // No keys: forward speed falls by e in s / 50 = 2 s.
    camera_.moveVelocity = {0, 0, 80};
    camera_.holdAltitude = 5000;  // level with the eye: no sinking pull
    // Two seconds are one time constant, which leaves 80 / e = 29.4. Millisecond steps keep any
    // stepping error small.
    fly(2, 0.001f);
    EXPECT_NEAR(camera_.moveVelocity.z, 80 / std::exp(1.0f), 0.2f);

    // Half the factor gives half the time constant, 50 / 50 = 1 s. Sideways motion must follow the
    // same rule as forward motion: 40 / e = 14.7.
    cameraSpeedFactor = 50;  // 1 s
    camera_.moveVelocity = {40, 0, 0};
    fly(1, 0.001f);
    EXPECT_NEAR(camera_.moveVelocity.x, 40 / std::exp(1.0f), 0.1f);
}

TEST_F(CameraTest, SinksTowardTheHoldAltitudeWithBoundedPull) {
    camera_.holdAltitude = 4000;  // eye 1000 m above
    camera_.update(0.01f);
    // At 1000 m above the hold altitude the pull is at its limit of 9.8 m/s², so the first 0.01 s
    // frame gives -0.098 m/s.
    EXPECT_NEAR(camera_.moveVelocity.y, -9.8f * 0.01f, 1e-4f);

    float lowest = 1e9f;
    for (int i = 0; i < 12000; ++i) {
        camera_.update(0.01f);
        // The minimum over the whole descent catches an overshoot below 4000 that the final height
        // alone would hide.
        lowest = std::min(lowest, camera_.eyePosition().y);
        EXPECT_LE(camera_.moveVelocity.y, 0.0f);
        // With s = 100 the sink speed tends to 100 x 9.8 / 5 = 196 m/s; the extra 0.1 is room for
        // rounding.
        EXPECT_GE(camera_.moveVelocity.y, -196.1f);  // s x 9.8 / 5
    }
    EXPECT_GE(lowest, 4000);
    EXPECT_NEAR(camera_.eyePosition().y, 4000, 5);
}

TEST_F(CameraTest, TurnRates) {
    // Steady rate = 10 x gain, turned at 0.15 of it: 1.5 rad/s, 3 with Shift.
    struct Case {
        unsigned modifier;
        float radiansPerSecond;
    };
    for (const Case c : {Case{0, 1.5f}, Case{vk::kShift, 3.0f}, Case{vk::kControl, 0.045f}}) {
        keyState.clearAll();
        Camera cam;
        cam.setWorld(&world_);
        keyState.press(vk::kRight);
        if (c.modifier) keyState.press(c.modifier);
        // Ten seconds let the rate settle, so that the single frame measured next turns at the
        // steady rate.
        for (int i = 0; i < 1000; ++i) cam.update(0.01f);
        const float before = cam.heading;
        cam.update(0.01f);
        float turned = cam.heading - before;
        // The heading wraps from 2 pi to 0. A frame going from 6.275 to 0.007 gives -6.268, and
        // adding 6.283 restores the real turn of 0.015.
        if (turned < 0) turned += 2 * kPi;
        EXPECT_NEAR(turned / 0.01f, c.radiansPerSecond, c.radiansPerSecond * 0.01f) << c.modifier;
    }
}

TEST_F(CameraTest, RotationSenses) {
    keyState.press(vk::kPageUp);
    fly(0.2f);
    // Mind the two signs: this key's turn lowers the nose, while the pitch angle checked in
    // AttitudeTable is positive with the nose up.
    EXPECT_LT(camera_.forwardAxis().y, -0.01f) << "positive pitch turns the nose down";
    keyState.clearAll();

    // Roll and yaw each get their own level camera, because the axes checked below would be mixed
    // if one turn were added to another.
    Camera rolled;
    rolled.setWorld(&world_);
    keyState.press('L');
    for (int i = 0; i < 20; ++i) rolled.update(0.01f);
    EXPECT_GT(rolled.rightAxis().y, 0.01f) << "L lifts the right side";
    keyState.clearAll();

    Camera turned;
    turned.setWorld(&world_);
    keyState.press(vk::kRight);
    for (int i = 0; i < 20; ++i) turned.update(0.01f);
    EXPECT_GT(turned.forwardAxis().x, 0.01f);
    EXPECT_NEAR(turned.forwardAxis().y, 0, 1e-5f) << "yaw stays level";
}

TEST_F(CameraTest, GroundAndCeilingClampsInTheFreeView) {
    world_.ground = 200;
    place(matrixTranslation(0, 400, 0));
    keyState.press(vk::kHome);
    keyState.press(vk::kShift);
    for (int i = 0; i < 2000; ++i) {
        camera_.update(0.01f);
        // The limit must hold in every frame, not just at the end. ASSERT stops at the first bad
        // frame instead of reporting thousands.
        ASSERT_GE(camera_.eyePosition().y, 201.5f);
    }
    // The floor lies 1.5 m above the ground height that the world reports: 200 + 1.5.
    EXPECT_FLOAT_EQ(camera_.lowestEyeHeight, 201.5f);
    EXPECT_FLOAT_EQ(camera_.eyePosition().y, 201.5f);

    keyState.clearAll();
    keyState.press(vk::kEnd);
    keyState.press(vk::kShift);
    for (int i = 0; i < 3000; ++i) {
        camera_.update(0.01f);
        ASSERT_LE(camera_.eyePosition().y, 30000);
        // The hold altitude has to stop at the ceiling together with the eye; a higher value would
        // be a target the eye can't reach.
        ASSERT_LE(camera_.holdAltitude, 30000);
    }
    EXPECT_FLOAT_EQ(camera_.eyePosition().y, 30000);
    EXPECT_FLOAT_EQ(camera_.holdAltitude, 30000);
}

TEST_F(CameraTest, EndBelowTheGroundRaisesTheHoldAltitude) {
    world_.ground = 1000;
    place(matrixTranslation(0, 500, 0));
    keyState.press(vk::kEnd);
    // One 0.01 s frame must do the whole correction: the eye goes from 500 to 1000 + 1.5 at once,
    // the hold altitude goes with it, and the upward speed is cleared.
    camera_.update(0.01f);
    EXPECT_FLOAT_EQ(camera_.holdAltitude, 1001.5f);
    EXPECT_EQ(camera_.moveVelocity.y, 0);
    EXPECT_FLOAT_EQ(camera_.eyePosition().y, 1001.5f);
}

TEST_F(CameraTest, FrameTimeIsLimitedToTenSeconds) {
    keyState.press(vk::kUp);
    camera_.update(0.01f);
    Camera other;
    other.setWorld(&world_);
    // Both cameras take the same first frame with the same key held, so the long frame is their
    // one difference: 1000 s must act like 10 s.
    other.update(0.01f);
    camera_.update(1000);
    other.update(10);
    expectVectorNear(camera_.eyePosition(), other.eyePosition(), 1e-2f);
}

TEST_F(CameraTest, PublishesItsFrameAndFeedsTheListener) {
    place(matrixFromAxes({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, 20, 30}));
    // With the hold altitude level with the eye no sinking pull arises, so the height stays at 20
    // during the frame.
    camera_.holdAltitude = 20;
    camera_.update(0.02f);
    expectVectorNear(cameraWorldMatrix.position(), {10, 20, 30}, 1e-4f);
    expectVectorNear(cameraForwardAxis, {1, 0, 0}, 1e-5f);
    expectVectorNear(cameraUpAxis, {0, 1, 0}, 1e-5f);
    // The camera faces +x and its right axis is -z. A point 10 m further along +z is therefore 10
    // m to its left, at (-10, 0, 0) in view space.
    expectVectorNear(transformCoord({10, 20, 40}, camera_.viewMatrix), {-10, 0, 0}, 1e-3f);
    // One update must feed the listener once, with the same position and frame time that the
    // camera used.
    EXPECT_EQ(world_.listenerCalls, 1);
    expectVectorNear(world_.listener, {10, 20, 30}, 1e-4f);
    EXPECT_FLOAT_EQ(world_.listenerDt, 0.02f);
}

TEST_F(CameraTest, ZeroFrameTimeKeepsTheVelocityEstimate) {
    keyState.press(vk::kUp);
    fly(1);
    const Vector3 estimate = camera_.velocityEstimate;
    // With an estimate near zero the comparison at the end would prove nothing, so real motion is
    // required first.
    ASSERT_GT(estimate.z, 1);
    keyState.press('F');  // jump to a follow view and back with no time passing
    camera_.update(0);
    keyState.press('F');
    camera_.update(0);
    EXPECT_TRUE(isFinite(camera_.velocityEstimate));
    expectVectorNear(camera_.velocityEstimate, estimate, 1e-4f);
}

TEST_F(CameraTest, AttitudeTable) {
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // Component of a unit vector at 45 degrees, used for the diagonal headings.
    const float r = 1 / std::sqrt(2.0f);
    struct Case {
        const char* name;
        Matrix m;
        float heading, pitch, roll;
    };
    // Heading runs from 0 to 2 pi, from +z through +x, so west is 3 pi / 2 and not -pi / 2. Roll
    // is positive with the right side down: a Z rotation of +0.4 lifts the right axis and gives
    // -0.4. The 2.5 cases lie beyond a quarter turn, where asin alone would fold the angle back to
    // 0.64.
    const Case cases[] = {
        {"north", matrixIdentity(), 0, 0, 0},
        {"east", matrixRotationY(kPi / 2), kPi / 2, 0, 0},
        {"south", matrixRotationY(kPi), kPi, 0, 0},
        {"west", matrixRotationY(-kPi / 2), 3 * kPi / 2, 0, 0},
        {"north-east", matrixFromAxes({r, 0, -r}, {0, 1, 0}, {r, 0, r}, {}), kPi / 4, 0, 0},
        {"south-east", matrixFromAxes({-r, 0, -r}, {0, 1, 0}, {r, 0, -r}, {}), 3 * kPi / 4, 0, 0},
        {"north-west", matrixFromAxes({r, 0, r}, {0, 1, 0}, {-r, 0, r}, {}), 7 * kPi / 4, 0, 0},
        {"nose up 0.3", matrixFromAxes({1, 0, 0}, {0, c, -s}, {0, s, c}, {}), 0, 0.3f, 0},
        {"rolled 0.4", matrixRotationZ(0.4f), 0, 0, -0.4f},
        {"rolled -0.4", matrixRotationZ(-0.4f), 0, 0, 0.4f},
        {"inverted 2.5", matrixRotationZ(2.5f), 0, 0, -2.5f},
        {"inverted -2.5", matrixRotationZ(-2.5f), 0, 0, 2.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Matrix m = k.m;
        m.setPosition({0, 1000, 0});
        place(m);
        camera_.holdAltitude = 1000;
        // No time passes, so the angles come from exactly the matrix placed above.
        camera_.update(0);
        EXPECT_NEAR(camera_.heading, k.heading, 1e-4f);
        EXPECT_NEAR(camera_.pitch, k.pitch, 1e-4f);
        EXPECT_NEAR(camera_.roll, k.roll, 1e-4f);
    }
}

TEST_F(CameraTest, VerticalNoseKeepsTheLastRollAxis) {
    // Rolled, then pitched straight up: no horizontal forward exists.
    place(matrixRotationZ(0.4f) * matrixTranslation(0, 1000, 0));
    camera_.update(0);
    // This makes sure that the first pose was taken in, since the next one relies on the axis it
    // leaves behind.
    ASSERT_NEAR(camera_.roll, -0.4f, 1e-4f);
    // Straight up with the up row tilted toward -x: roll about the old axis.
    place(matrixFromAxes({0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 1000, 0}));
    camera_.update(0);
    EXPECT_NEAR(camera_.pitch, kPi / 2, 1e-3f);
    EXPECT_TRUE(std::isfinite(camera_.heading));
    // The first pose had +x as its level right axis. The new up row points exactly against it, a
    // component of -1, which gives -pi / 2, just as -sin 0.4 gave -0.4 before.
    EXPECT_NEAR(camera_.roll, -kPi / 2, 1e-3f);

    // Slightly past vertical: asin arguments stay in range.
    place(matrixFromAxes({1, 0, 0}, {0, 0, -1}, {0, 1.0001f, 0}, {0, 1000, 0}));
    camera_.update(0);
    // The forward row's height is 1.0001 here, and asin of a value above 1 is NaN.
    EXPECT_TRUE(std::isfinite(camera_.pitch));
    EXPECT_TRUE(std::isfinite(camera_.roll));
}

TEST_F(CameraTest, MKeyStepsTheFillMode) {
    fillModeCounter = 3;
    keyState.press('M');
    camera_.update(0.01f);
    EXPECT_EQ(fillModeCounter, 4);
    // The update releases the key itself, so holding M for one frame steps once; the second update
    // must leave the counter at 4.
    EXPECT_FALSE(keyState.isDown('M'));
    camera_.update(0.01f);
    EXPECT_EQ(fillModeCounter, 4);
    keyState.press('M');
    camera_.update(0.01f);
    // Only the parity is checked, so the test accepts 5 as well as a counter that wraps to an odd
    // value.
    EXPECT_EQ(fillModeCounter % 2, 1);
}

TEST_F(CameraTest, CKeyCyclesTheFollowViews) {
    // After 7 comes 1 and not 0: C never leads back to the free view.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 1, 2};
    for (int view : expected) {
        keyState.press('C');
        camera_.update(0.01f);
        EXPECT_FALSE(keyState.isDown('C'));
        EXPECT_EQ(camera_.viewIndex, view);
    }
}

TEST_F(CameraTest, CKeyKeepsEachViewsDistance) {
    keyState.press('C');
    camera_.update(0.01f);
    ASSERT_EQ(camera_.viewIndex, 1);
    // Shift+End lengthens the follow distance by 30 m/s.
    keyState.press(vk::kShift);
    keyState.press(vk::kEnd);
    fly(1);
    keyState.clearAll();
    EXPECT_NEAR(camera_.followDistance, 120, 0.01f);
    // Seven presses pass through views 2 to 7 and return to 1. The others must still show 90,
    // because the distance is stored per view.
    for (int i = 0; i < 7; ++i) {
        keyState.press('C');
        camera_.update(0.01f);
        if (camera_.viewIndex != 1) {
            EXPECT_FLOAT_EQ(camera_.followDistance, 90) << camera_.viewIndex;
        }
    }
    ASSERT_EQ(camera_.viewIndex, 1);
    EXPECT_NEAR(camera_.followDistance, 120, 0.01f);
}

TEST_F(CameraTest, FollowDistanceKeysNeedAModifierAndKeepTheMinimum) {
    camera_.selectView(2);
    keyState.press(vk::kHome);
    fly(1);
    EXPECT_FLOAT_EQ(camera_.followDistance, 90);  // without Shift or Ctrl the keys are the aircraft's
    keyState.press(vk::kControl);
    fly(1);
    // One second at 30 m/s takes 90 to 60.
    EXPECT_NEAR(camera_.followDistance, 60, 0.01f);
    // Five more seconds would lead to 60 - 150 = -90, so the minimum of 30 must stop it.
    fly(5);
    EXPECT_FLOAT_EQ(camera_.followDistance, 30);
}

TEST_F(CameraTest, FKeyTogglesWithTheLastFollowView) {
    keyState.press('F');
    camera_.update(0.01f);
    EXPECT_EQ(camera_.viewIndex, 1);
    // The view chosen here, not by F, is the one F has to remember when it goes back to the free
    // view.
    camera_.selectView(4);
    keyState.press('F');
    camera_.update(0.01f);
    EXPECT_EQ(camera_.viewIndex, 0);
    EXPECT_EQ(lastFollowView, 4);
    keyState.press('F');
    camera_.update(0.01f);
    EXPECT_EQ(camera_.viewIndex, 4);
    EXPECT_FALSE(keyState.isDown('F'));
}

TEST_F(CameraTest, FreeViewStartsWhereTheCameraIs) {
    camera_.selectView(2);
    // The world matrix is set apart from the view orientation, so the checks show which of the two
    // the free view starts from.
    camera_.worldMatrix = matrixRotationY(1.0f) * matrixTranslation(7, 800, 9);
    camera_.selectView(0);
    expectVectorNear(camera_.viewOrientation.position(), {7, 800, 9}, 1e-4f);
    expectVectorNear(camera_.viewOrientation.forward(), camera_.worldMatrix.forward(), 1e-6f);
    camera_.selectView(9);  // 8 and above count from 0 again
    EXPECT_EQ(camera_.viewIndex, 1);
}

TEST_F(CameraTest, ArrowsBelongToTheAircraftInFollowViews) {
    camera_.selectView(1);
    const Matrix before = camera_.viewOrientation;
    keyState.press(vk::kUp);
    keyState.press(vk::kLeft);
    fly(1);
    EXPECT_EQ(camera_.moveVelocity.z, 0);
    EXPECT_EQ(camera_.rotationRates.y, 0);
    expectVectorNear(camera_.viewOrientation.forward(), before.forward(), 0);
    // Adding Shift gives the arrows back to the camera, even in a follow view.
    keyState.press(vk::kShift);
    fly(1);
    EXPECT_GT(camera_.moveVelocity.z, 0);
}

TEST_F(CameraTest, ProjectionUsesAClampedFieldOfView) {
    camera_.fieldOfView = 90 * kRadiansPerDegree;
    camera_.aspect = 4.0f / 3;
    camera_.buildProjection(1, 0.5f, 550000);
    // Half-width at the near plane 0.5, half-height 0.375.
    EXPECT_NEAR(camera_.projection1.m[0][0], 1, 1e-5f);
    EXPECT_NEAR(camera_.projection1.m[1][1], 4.0f / 3, 1e-5f);
    EXPECT_NEAR(camera_.projection1.m[2][2], 550000 / 549999.5f, 1e-6f);
    EXPECT_FLOAT_EQ(camera_.projection1.m[2][3], 1);

    // At 0 the tangent of the half angle is 0, at pi it is practically infinite, and -1 would
    // mirror the picture. NaN fails every comparison, so a plain range check could let it through.
    for (float fov : {0.0f, 3.14159265f, -1.0f, std::nanf("")}) {
        camera_.fieldOfView = fov;
        camera_.aspect = std::nanf("");
        camera_.buildProjection(2, 0.5f, 1750000);
        EXPECT_TRUE(isFinite(camera_.projection2)) << fov;
        // m[0][0] is 1 / tan(fov / 2): 0.577 at 120 degrees and 1.732 at 60.
        EXPECT_GT(camera_.projection2.m[0][0], 0.5f) << fov;  // at most 120 degrees
        EXPECT_LT(camera_.projection2.m[0][0], 1.8f) << fov;  // at least 60 degrees
    }
}

TEST_F(CameraTest, SetParameter) {
    // This distance is valid until the minimum rises to 45; the call must then lift it too.
    camera_.followDistance = 30;
    const float minimum = 45;
    camera_.setParameter(kCameraMinFollowDistance, &minimum);
    EXPECT_EQ(camera_.minFollowDistance, 45);
    EXPECT_EQ(camera_.followDistance, 45);
    camera_.setParameter(kCameraAutoChange, 1);
    EXPECT_EQ(camera_.autoChangeFlags & 1, 1);
    camera_.setParameter(kCameraAutoChange, 0);
    EXPECT_EQ(camera_.autoChangeFlags & 1, 0);
    // An unknown parameter number and a null value must both be ignored, leaving the flags and the
    // minimum as they were.
    camera_.setParameter(7, 1);
    camera_.setParameter(kCameraMinFollowDistance, nullptr);
    EXPECT_EQ(camera_.autoChangeFlags, 0);
    EXPECT_EQ(camera_.minFollowDistance, 45);
}

}  // namespace
