/*
 * Rejects spheres outside a view volume of five planes that all pass through the camera's eye. The
 * constructor derives camera-space normals from the viewport and field of view, update() turns
 * them into world planes with cameraWorldMatrix, and testSphere() reads those planes. Its answers
 * therefore follow the camera only after an update().
 */
#include "coms/viewfrustum.h"

#include <cmath>

#include "coms/shared.h"

namespace {

// NaN fails both comparisons, so it is rejected along with the infinities.
bool withinWorld(float v) { return v > -1e11f && v < 1e11f; }

}  // namespace

// The camera's initial eye until it publishes its own.
Matrix cameraWorldMatrix = matrixTranslation(50000, 5000, 50000);
Vector3 cameraUpAxis;
Vector3 cameraForwardAxis;
ViewFrustum* activeFrustum = nullptr;

float clampFieldOfView(float radians) {
    constexpr float kLow = 60 * kRadiansPerDegree, kHigh = 120 * kRadiansPerDegree;
    if (!std::isfinite(radians)) return 90 * kRadiansPerDegree;
    return radians < kLow ? kLow : radians > kHigh ? kHigh : radians;
}

ViewFrustum::ViewFrustum(int width, int height, float fov)
    : viewportWidth(width), viewportHeight(height), fieldOfView(fov) {
    buildCameraNormals();
    activeFrustum = this;
}

ViewFrustum::~ViewFrustum() {
    // A frustum built later may already have taken the global, and it must stay published.
    if (activeFrustum == this) activeFrustum = nullptr;
}

void ViewFrustum::buildCameraNormals() {
    const float a = clampFieldOfView(fieldOfView) / 2;
    // A zero-sized viewport would make the vertical planes undefined.
    const float w = viewportWidth > 0 ? float(viewportWidth) : 1.0f;
    const float h = viewportHeight > 0 ? float(viewportHeight) : 1.0f;
    // The depth at which the half width is w and the half height is h. At 90 degrees and 800 x
    // 600, depth is 800, f is 1000 and normal 2 is (0, 0.8, -0.6).
    const float depth = w / std::tan(a);
    const float f = std::sqrt(h * h + depth * depth);
    cameraNormals[0] = {0, 0, -1};
    cameraNormals[1] = {-std::cos(a), 0, -std::sin(a)};
    cameraNormals[2] = {0, depth / f, -h / f};
    cameraNormals[3] = {std::cos(a), 0, -std::sin(a)};
    cameraNormals[4] = {0, -depth / f, -h / f};
}

void ViewFrustum::update() {
    const Vector3 p = cameraWorldMatrix.position();
    if (!withinWorld(p.x) || !withinWorld(p.y) || !withinWorld(p.z)) return;
    eye = p;
    for (int i = 0; i < kPlaneCount; ++i) {
        planes[i].normal = transformNormal(cameraNormals[i], cameraWorldMatrix);
        planes[i].distance = -dot(planes[i].normal, eye);
    }
}

uint16_t ViewFrustum::testSphere(const Vector3& centre, float radius) const {
    bool crossed = false;
    for (const Plane& plane : planes) {
        const float s = dot(plane.normal, centre) + plane.distance;
        if (s < -radius) continue;
        // One plane with the sphere wholly on its outer side settles it, whatever the earlier
        // planes said.
        if (s > radius) return kSphereOutside;
        crossed = true;
    }
    return crossed ? kSphereIntersecting : kSphereInside;
}
