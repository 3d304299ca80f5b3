#include "coms/viewfrustum.h"

#include <cmath>

#include <gtest/gtest.h>

#include "coms/shared.h"
#include "tests/rig/savedglobal.h"

namespace {

// A camera turned and lifted off the origin, so the planes have to follow
// the matrix; spheres are placed in its own frame and carried into the world.
class ViewFrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera_ = matrixRotationX(-0.2f) * matrixRotationY(0.6f) * matrixTranslation(100, 50, -30);
        cameraWorldMatrix = camera_;
        frustum_.update();
    }

    uint16_t test(float x, float y, float z, float radius) const {
        return frustum_.testSphere(transformCoord(Vector3(x, y, z), camera_), radius);
    }

    SavedGlobal<Matrix> published_{cameraWorldMatrix};
    Matrix camera_;
    ViewFrustum frustum_{640, 480, 90 * kRadiansPerDegree};
};

TEST_F(ViewFrustumTest, ThreeAnswersAroundEachSidePlane) {
    // At depth 1000 with 90 degrees on 640 x 480 the side planes stand at
    // x = -1000 and 1000 and the top and bottom planes at y = 750 and -750.
    // Moving 50 across a plane changes the distance to it by at least 35.
    struct Case {
        const char* plane;
        float x, y;    // on the plane
        float ox, oy;  // outward step
    };
    const Case cases[] = {
        {"left", -1000, 0, -50, 0},
        {"top", 0, 750, 0, 50},
        {"right", 1000, 0, 50, 0},
        {"bottom", 0, -750, 0, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        EXPECT_EQ(test(c.x - c.ox, c.y - c.oy, 1000, 10), kSphereInside);
        EXPECT_EQ(test(c.x, c.y, 1000, 10), kSphereIntersecting);
        EXPECT_EQ(test(c.x + c.ox, c.y + c.oy, 1000, 10), kSphereOutside);
    }
}

TEST_F(ViewFrustumTest, BehindPlaneAndTheEye) {
    EXPECT_EQ(test(0, 0, 100, 10), kSphereInside);
    EXPECT_EQ(test(0, 0, 5, 10), kSphereIntersecting);  // reaches behind the eye
    EXPECT_EQ(test(0, 0, -20, 10), kSphereOutside);
    EXPECT_EQ(test(0, 0, -1e6f, 10), kSphereOutside);
}

TEST_F(ViewFrustumTest, TopPlaneRisesWithTheViewportProportions) {
    for (float z : {10.0f, 500.0f, 20000.0f}) {
        EXPECT_EQ(test(0, 0.7f * z, z, 0), kSphereInside) << z;
        EXPECT_EQ(test(0, 0.8f * z, z, 0), kSphereOutside) << z;
    }
}

TEST(ViewFrustum, ZeroRadiusOnAPlaneIsIntersecting) {
    const SavedGlobal<Matrix> restore(cameraWorldMatrix);
    cameraWorldMatrix = matrixIdentity();
    ViewFrustum frustum(640, 480, 90 * kRadiansPerDegree);
    frustum.update();
    EXPECT_EQ(frustum.testSphere(Vector3(0, 0, 0), 0), kSphereIntersecting);
    EXPECT_EQ(frustum.testSphere(Vector3(0, 0, 50), 0), kSphereInside);
}

TEST(ViewFrustum, WildEyeKeepsThePreviousPlanes) {
    const SavedGlobal<Matrix> restore(cameraWorldMatrix);
    cameraWorldMatrix = matrixTranslation(10, 20, 30);
    ViewFrustum frustum(800, 600, 90 * kRadiansPerDegree);
    frustum.update();
    const Vector3 ahead(10, 20, 500), behind(10, 20, -500);
    ASSERT_EQ(frustum.testSphere(ahead, 1), kSphereInside);

    for (float bad : {2e11f, -2e11f, std::nanf(""), INFINITY}) {
        cameraWorldMatrix = matrixRotationY(3.14159f) * matrixTranslation(0, 0, 0);
        cameraWorldMatrix.m[3][1] = bad;
        frustum.update();
        EXPECT_EQ(frustum.eye.x, 10);
        EXPECT_EQ(frustum.eye.y, 20);
        EXPECT_EQ(frustum.eye.z, 30);
        EXPECT_EQ(frustum.testSphere(ahead, 1), kSphereInside) << bad;
        EXPECT_EQ(frustum.testSphere(behind, 1), kSphereOutside) << bad;
    }
}

TEST(ViewFrustum, FieldOfViewIsClampedWhereUsed) {
    const SavedGlobal<Matrix> restore(cameraWorldMatrix);
    EXPECT_FLOAT_EQ(clampFieldOfView(90 * kRadiansPerDegree), 90 * kRadiansPerDegree);
    EXPECT_FLOAT_EQ(clampFieldOfView(0), 60 * kRadiansPerDegree);
    EXPECT_FLOAT_EQ(clampFieldOfView(179 * kRadiansPerDegree), 120 * kRadiansPerDegree);
    EXPECT_FLOAT_EQ(clampFieldOfView(std::nanf("")), 90 * kRadiansPerDegree);

    // A zero or straight-angle field of view and an empty viewport still give
    // finite planes that accept what is straight ahead.
    cameraWorldMatrix = matrixIdentity();
    for (float fov : {0.0f, 3.14159265f, std::nanf("")}) {
        ViewFrustum frustum(0, 0, fov);
        frustum.update();
        for (const auto& p : frustum.planes) {
            EXPECT_TRUE(isFinite(p.normal)) << fov;
            EXPECT_TRUE(std::isfinite(p.distance)) << fov;
        }
        EXPECT_EQ(frustum.testSphere(Vector3(0, 0, 100), 1), kSphereInside) << fov;
    }
}

TEST(ViewFrustum, PublishesItselfWhileAlive) {
    {
        ViewFrustum frustum(640, 480, 1.57f);
        EXPECT_EQ(activeFrustum, &frustum);
    }
    EXPECT_EQ(activeFrustum, nullptr);
}

}  // namespace
