// The chase, the follow views and the automatic view change.
#include "tests/source/camera_test_fixture.h"

namespace {

float angleBetween(const Vector3& a, const Vector3& b) {
    return std::acos(std::min(1.0f, dot(vectorNormalize(a), vectorNormalize(b))));
}

TEST_F(CameraTest, ChaseBlendWeightAndCatchUp) {
    // dt 0.1: w = 1 - (1 - 0.21) = 0.21; catch-up speed 100 x 0.1 = 10,
    // step = min(10 x 0.1, 0.21 x 100) = 1.
    Matrix current = matrixTranslation(0, 0, 0);
    const Matrix target = matrixTranslation(100, 0, 0);
    camera_.chase(current, target, 0.1f);
    EXPECT_NEAR(current.position().x, 100 / 100.01f, 1e-4f);
    EXPECT_NEAR(chaseCatchUpSpeed, 10, 1e-4f);

    // The step is capped by w x dist once the catch-up speed has grown.
    chaseCatchUpSpeed = 5000;
    current = matrixTranslation(0, 0, 0);
    camera_.chase(current, matrixTranslation(0, 0, 50), 0.1f);
    EXPECT_NEAR(current.position().z, 0.21f * 50 * 50 / 50.01f, 1e-3f);
}

TEST_F(CameraTest, ChaseSnapsAndLeapsFarTargets) {
    Matrix current = matrixTranslation(5, 5, 5);
    chaseCatchUpSpeed = 77;
    camera_.chase(current, matrixTranslation(5.0005f, 5, 5), 0.02f);
    EXPECT_EQ(current.position().x, 5.0005f);
    EXPECT_EQ(chaseCatchUpSpeed, 0);

    // 10 km away: 10000 / 11000 of the way in one frame.
    current = matrixTranslation(0, 0, 0);
    camera_.chase(current, matrixTranslation(0, 0, 10000), 0.02f);
    EXPECT_NEAR(current.position().z, 10000 * 10000 / 11000.0f, 0.5f);
    EXPECT_EQ(chaseCatchUpSpeed, 1000);

    // The chase leads with the followed velocity.
    followVelocity = {0, 50, 0};
    chaseCatchUpSpeed = 0;
    current = matrixTranslation(0, 0, 0);
    camera_.chase(current, matrixTranslation(0, 0, 0), 0.1f);
    EXPECT_NEAR(current.position().y, 5 - std::min(0.21f * 5, 5 * 0.1f * 0.1f) * 5 / 5.01f, 1e-3f);
}

TEST_F(CameraTest, ChaseTurnsTowardTheTargetAxes) {
    // A quarter turn apart: delta length sqrt 2, turned by w x sqrt 2.
    Matrix current = matrixIdentity();
    const Matrix target = matrixRotationY(kPi / 2);
    camera_.chase(current, target, 0.1f);
    EXPECT_NEAR(angleBetween(current.forward(), Vector3(0, 0, 1)), 0.21f * std::sqrt(2.0f), 1e-3f);
    EXPECT_GT(current.forward().x, 0);
    expectOrthonormal(current);

    // Close axes blend linearly.
    current = matrixIdentity();
    camera_.chase(current, matrixRotationY(0.05f), 0.1f);
    EXPECT_NEAR(current.forward().x, 0.21f * std::sin(0.05f), 1e-4f);

    // Repeated frames converge.
    current = matrixIdentity();
    for (int i = 0; i < 200; ++i) camera_.chase(current, target, 0.02f);
    expectVectorNear(current.forward(), target.forward(), 1e-3f);
    expectVectorNear(current.right(), target.right(), 1e-3f);
}

TEST_F(CameraTest, AntiParallelChaseKeepsThePreviousAxis) {
    // First a turn about the world's vertical, then a target straight behind:
    // the turn goes on about the vertical, so the nose stays level.
    Matrix current = matrixIdentity();
    camera_.chase(current, matrixRotationY(0.5f), 0.1f);
    const Vector3 behind = -current.forward();
    Matrix target = matrixIdentity();
    target.setRow(2, behind);
    target.setRow(0, cross(target.up(), behind));
    const Vector3 before = current.forward();
    camera_.chase(current, target, 0.1f);
    expectOrthonormal(current);
    EXPECT_NEAR(current.forward().y, 0, 1e-4f);
    EXPECT_NEAR(angleBetween(current.forward(), before), 0.21f * 2, 1e-3f);

    // With no history some axis across the nose serves.
    Camera fresh;
    Matrix c2 = matrixIdentity();
    fresh.chase(c2, matrixRotationY(kPi), 0.1f);
    EXPECT_TRUE(isFinite(c2));
    expectOrthonormal(c2);
    EXPECT_NEAR(angleBetween(c2.forward(), Vector3(0, 0, 1)), 0.21f * 2, 1e-3f);
}

TEST_F(CameraTest, ZeroFrameTimeSkipsTheChase) {
    Matrix current = matrixTranslation(1, 2, 3);
    followVelocity = {100, 0, 0};
    camera_.chase(current, matrixRotationY(1) * matrixTranslation(500, 0, 0), 0);
    expectVectorNear(current.position(), {1, 2, 3}, 0);
    expectVectorNear(current.forward(), {0, 0, 1}, 0);

    camera_.selectView(1);
    camera_.followView(matrixTranslation(9000, 300, 9000), 4, nullptr);
    const Vector3 eye = camera_.eyePosition();
    camera_.update(0);
    expectVectorNear(camera_.eyePosition(), eye, 0);
    EXPECT_TRUE(isFinite(camera_.velocityEstimate));
}

Matrix unitAt(const Vector3& position, float headingTurn, float noseUp) {
    return matrixRotationZ(noseUp) * matrixRotationY(headingTurn) *
           matrixTranslation(position.x, position.y, position.z);
}

TEST_F(CameraTest, FollowViewTargets) {
    // Units face along their own x axis. This one heads along +z (a quarter
    // turn to the left), nose 0.3 rad up.
    const Vector3 at(1000, 500, 2000);
    const Matrix unit = unitAt(at, -kPi / 2, 0.3f);
    const Vector3 nose = unit.row(0);
    ASSERT_NEAR(nose.z, std::cos(0.3f), 1e-5f);
    const Vector3 velocity(1, 2, 3);

    struct Case {
        int view;
        Vector3 forward;  // of the target, with an identity view orientation
    };
    const Case cases[] = {
        {1, {0, 0, 1}},      {2, {0, 0, 1}}, {3, {0, 0, 1}},  // nose flattened
        {4, nose},                                            // heading and pitch
        {5, unit.forward()},                                  // the unit's own frame
        {6, unit.forward()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        camera_.selectView(c.view);
        camera_.viewOrientation = matrixIdentity();
        camera_.followView(unit, 4, &velocity);
        expectVectorNear(camera_.chaseTarget.forward(), c.forward, 1e-4f);
        expectVectorNear(camera_.chaseTarget.position(), at - c.forward * 90, 1e-2f);
        expectVectorNear(followVelocity, velocity, 0);
    }

    // View 3 follows heading only, view 4 keeps the wings level.
    camera_.selectView(3);
    camera_.viewOrientation = matrixIdentity();
    camera_.followView(unit, 4, &velocity);
    expectVectorNear(camera_.chaseTarget.up(), {0, 1, 0}, 1e-5f);
    camera_.selectView(4);
    camera_.viewOrientation = matrixIdentity();
    camera_.followView(matrixRotationAxis({1, 0, 0}, 0.7f) * unitAt(at, 0, 0), 4, &velocity);
    expectVectorNear(camera_.chaseTarget.up(), {0, 1, 0}, 1e-5f);
}

TEST_F(CameraTest, FollowOffsetIsTheViewOrientation) {
    // View 1: a fixed world orientation looking down at 45 degrees.
    camera_.selectView(1);
    camera_.viewOrientation = matrixRotationX(kPi / 4);
    camera_.followView(matrixTranslation(0, 1000, 0), 4, nullptr);
    const float d = 90 / std::sqrt(2.0f);
    expectVectorNear(camera_.chaseTarget.position(), {0, 1000 + d, -d}, 1e-2f);
}

TEST_F(CameraTest, TrackingViewLooksFromAFixedPoint) {
    camera_.selectView(7);
    camera_.viewOrientation = matrixTranslation(0, 100, 0);
    const Vector3 velocity(500, 0, 0);
    camera_.followView(matrixTranslation(100, 100, 0), 4, &velocity);
    expectVectorNear(camera_.chaseTarget.position(), {0, 100, 0}, 1e-4f);
    expectVectorNear(camera_.chaseTarget.forward(), {1, 0, 0}, 1e-5f);
    expectVectorNear(camera_.viewOrientation.forward(), {1, 0, 0}, 1e-5f);
    expectOrthonormal(camera_.chaseTarget);
    expectVectorNear(followVelocity, camera_.velocityEstimate, 0);  // not the unit's

    // The unit passes through the eye, then straight overhead: the last axes stay.
    camera_.followView(matrixTranslation(0, 100, 0), 4, &velocity);
    expectVectorNear(camera_.chaseTarget.forward(), {1, 0, 0}, 1e-5f);
    camera_.followView(matrixTranslation(0, 900, 0), 4, &velocity);
    expectVectorNear(camera_.chaseTarget.forward(), {0, 1, 0}, 1e-5f);
    EXPECT_TRUE(isFinite(camera_.chaseTarget));
    expectOrthonormal(camera_.chaseTarget);
}

TEST_F(CameraTest, FreeViewIgnoresTheFollowedUnit) {
    const Matrix before = camera_.chaseTarget;
    const Vector3 velocity(9, 9, 9);
    camera_.followView(matrixTranslation(1, 2, 3), 4, &velocity);
    expectVectorNear(camera_.chaseTarget.position(), before.position(), 0);
    expectVectorNear(followVelocity, camera_.velocityEstimate, 0);
}

TEST_F(CameraTest, FollowViewsKeepAboveGroundWithoutCeiling) {
    world_.ground = 300;
    camera_.selectView(1);
    for (int i = 0; i < 500; ++i) {
        camera_.followView(matrixTranslation(0, 0, 0), 4, nullptr);
        camera_.update(0.02f);
        ASSERT_GE(camera_.eyePosition().y, 301.5f);
    }
    EXPECT_FLOAT_EQ(camera_.eyePosition().y, 301.5f);

    for (int i = 0; i < 500; ++i) {
        camera_.followView(matrixTranslation(0, 50000, 0), 4, nullptr);
        camera_.update(0.02f);
    }
    EXPECT_GT(camera_.eyePosition().y, 40000);
}

TEST_F(CameraTest, AutomaticChangeTimeline) {
    camera_.setParameter(kCameraAutoChange, 1);
    // Half-second frames. Idle passes 60 at 60.5 s; the timer then has to
    // exceed 15: the first change at 75.5 s, view 0 + 75 mod 4 = 3,
    // distance 2 x (75 mod 16)^2 + 15.
    struct Change {
        float at;
        int view;
        float distance;
    };
    const Change changes[] = {
        {75.5f, 3, 2 * 11 * 11 + 15},
        {91.0f, 6, 2 * 11 * 11 + 15},
        {106.5f, 1, 2 * 10 * 10 + 15},  // 6 + 106 mod 4 = 8 -> 0 -> 1
    };
    int seen = 0;
    for (int frame = 1; frame <= 214; ++frame) {
        camera_.update(0.5f);
        const float idle = frame * 0.5f;
        ASSERT_FLOAT_EQ(inputIdleSeconds, idle);
        if (seen < 3 && idle == changes[seen].at) {
            EXPECT_EQ(world_.nextUnitCalls, seen + 1) << idle;
            EXPECT_EQ(camera_.viewIndex, changes[seen].view) << idle;
            EXPECT_FLOAT_EQ(camera_.followDistance, changes[seen].distance) << idle;
            ++seen;
        } else {
            ASSERT_EQ(world_.nextUnitCalls, seen) << idle;
        }
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(autoChangeIdle, 0);
    EXPECT_EQ(viewBeforeAutoChange, 0);

    // Input (the application resets the idle time) brings back the view that
    // was current when the idle period began.
    inputIdleSeconds = 0;
    camera_.update(0.5f);
    EXPECT_EQ(camera_.viewIndex, 0);
    EXPECT_EQ(autoChangeIdle, 1);
}

TEST_F(CameraTest, AutomaticChangeTimerSurvivesInput) {
    camera_.setParameter(kCameraAutoChange, 1);
    camera_.selectView(2);
    for (int i = 0; i < 70; ++i)  // idle 70 s: timer 10
        camera_.update(1);
    EXPECT_EQ(world_.nextUnitCalls, 0);
    inputIdleSeconds = 0;
    camera_.update(1);
    EXPECT_EQ(camera_.viewIndex, 2);
    // The next idle period changes once the timer passes 15: 6 s after 60.
    int changedAt = 0;
    for (int i = 2; i <= 80 && !changedAt; ++i) {
        camera_.update(1);
        if (world_.nextUnitCalls) changedAt = i;
    }
    EXPECT_EQ(changedAt, 66);
}

TEST_F(CameraTest, AutomaticChangeToTheTrackingViewStartsAtTheEye) {
    camera_.setParameter(kCameraAutoChange, 1);
    camera_.selectView(4);
    camera_.worldMatrix = camera_.chaseTarget = matrixTranslation(123, 456, 789);
    // The change comes 15.5 s later at idle 79: view 4 + 79 mod 4 = 7.
    inputIdleSeconds = 63.5f;
    for (int i = 0; i < 31; ++i) camera_.update(0.5f);
    ASSERT_EQ(world_.nextUnitCalls, 1);
    ASSERT_EQ(camera_.viewIndex, 7);
    expectVectorNear(camera_.viewOrientation.position(), {123, 456, 789}, 1e-3f);
}

TEST_F(CameraTest, NoAutomaticChangeWhenSwitchedOff) {
    for (int i = 0; i < 200; ++i) camera_.update(1);
    EXPECT_EQ(world_.nextUnitCalls, 0);
    EXPECT_EQ(inputIdleSeconds, 0);
}

}  // namespace
