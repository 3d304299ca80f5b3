// The viewer that follows one unit of the traffic: the camera. The unit
// world hands it the followed unit every frame and its size on a change.
#pragma once

#include "drawing/mathlib.h"

class UnitFollower {
public:
    virtual ~UnitFollower() = default;
    // unit: the unit's world matrix (nose, up and wing rows, then the
    // position); kind: passed through; velocity: metres per second, or null.
    virtual void followView(const Matrix& unit, int kind, const Vector3* velocity) = 0;
    // The closest the viewer should come to the unit, metres.
    virtual void setMinFollowDistance(float distance) = 0;
};
