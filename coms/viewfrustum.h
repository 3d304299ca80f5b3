// Five-plane view volume for rejecting what the camera cannot see, and the
// camera frame the camera publishes each frame for it and the sound listener.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"

// The settings dialog offers 60 to 120 degrees; a damaged settings file must
// not make the projection or the planes degenerate. Radians in and out.
float clampFieldOfView(float radians);

constexpr uint16_t kSphereOutside = 512;
constexpr uint16_t kSphereInside = 1024;
constexpr uint16_t kSphereIntersecting = 2048;

class ViewFrustum {
public:
    static constexpr int kPlaneCount = 5;

    struct Plane {
        Vector3 normal;  // unit, pointing out of the visible volume
        float distance = 0;
    };

    ViewFrustum(int viewportWidth, int viewportHeight, float fieldOfView);
    virtual ~ViewFrustum();

    ViewFrustum(const ViewFrustum&) = delete;
    ViewFrustum& operator=(const ViewFrustum&) = delete;

    // Rebuilds the world planes from cameraWorldMatrix. An eye position that is
    // not finite or beyond 1e11 keeps the previous planes and eye.
    void update();

    uint16_t testSphere(const Vector3& centre, float radius) const;

    int viewportWidth;
    int viewportHeight;
    float fieldOfView;
    Plane planes[kPlaneCount];
    Vector3 cameraNormals[kPlaneCount];
    Vector3 eye;  // eye of the last successful update, read by the landscape and the traffic

private:
    void buildCameraNormals();
};

// Published globals: the camera frame, written by Camera::update every frame
// and read by the frustum, the sky, the terrain, the aircraft and the sound
// listener; the one frustum, set by its constructor (the Scene's restore) and
// cleared by its destructor, read by the terrain, the aircraft, the smoke
// trails and the ribbons.
extern Matrix cameraWorldMatrix;
extern Vector3 cameraUpAxis;
extern Vector3 cameraForwardAxis;
extern ViewFrustum* activeFrustum;
