// The units drawn through a RenderDevice: bodies and spinners from the
// model library, the fire through the trail system.
#pragma once

#include "drawing/renderdevice.h"
#include "traffic/unit.h"

class ModelLibrary;
class TrailSystem;

class DeviceUnitRenderer final : public UnitRenderer {
public:
    DeviceUnitRenderer(RenderDevice& device, const ModelLibrary& library, TrailSystem& trails)
        : render_(device), library_(library), trails_(trails) {}

    void drawUnit(const Unit& unit, int level) override;
    void drawSpinner(int libraryMesh, const Matrix& transform) override;
    void drawFire(const Matrix& transform, float length) override;

private:
    RenderDevice& render_;
    const ModelLibrary& library_;
    TrailSystem& trails_;
};
