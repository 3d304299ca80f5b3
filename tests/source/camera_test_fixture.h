// A camera over a fake world whose ground height and calls the tests control.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "coms/viewfrustum.h"
#include "input/keystate.h"
#include "source/camera.h"
#include "tests/rig/savedglobal.h"

class FakeCameraWorld : public CameraWorld {
public:
    float terrainHeightAt(float, float) override { return ground; }
    void updateListener(float x, float y, float z, float dt) override {
        ++listenerCalls;
        listener = {x, y, z};
        listenerDt = dt;
    }
    void selectNextUnit() override { ++nextUnitCalls; }

    float ground = 0;
    int listenerCalls = 0;
    Vector3 listener;
    float listenerDt = -1;
    int nextUnitCalls = 0;
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyState.clearAll();
        camera_.setWorld(&world_);
    }
    void TearDown() override { keyState.clearAll(); }

    // Runs the camera for seconds of frames of dt each.
    void fly(float seconds, float dt = 0.01f) {
        const int frames = int(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) camera_.update(dt);
    }

    // Puts the free camera at an orientation and position.
    void place(const Matrix& m) {
        camera_.viewOrientation = camera_.worldMatrix = camera_.previousWorldMatrix = camera_.chaseTarget = m;
    }

    // Drawing reads the fill mode and the frustum the published frame;
    // neither is the camera's own to reset.
    SavedGlobal<int> fillMode_{fillModeCounter};
    SavedGlobal<Matrix> published_{cameraWorldMatrix};
    FakeCameraWorld world_;
    Camera camera_;
};

inline void expectVectorNear(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void expectOrthonormal(const Matrix& m) {
    EXPECT_NEAR(length(m.right()), 1, 1e-4f);
    EXPECT_NEAR(length(m.up()), 1, 1e-4f);
    EXPECT_NEAR(length(m.forward()), 1, 1e-4f);
    EXPECT_NEAR(dot(m.right(), m.up()), 0, 1e-4f);
    EXPECT_NEAR(dot(m.right(), m.forward()), 0, 1e-4f);
    EXPECT_NEAR(dot(m.up(), m.forward()), 0, 1e-4f);
}
