// The units drawn on a Direct3D 9 device: bodies and spinners from the model
// library, the fire through the trail system.
#pragma once

#include <d3d9.h>

#include "coms/renderdevice_d3d9.h"
#include "traffic/unit.h"

class ModelLibrary;
class TrailSystem;

class D3d9UnitRenderer final : public UnitRenderer {
public:
    D3d9UnitRenderer(IDirect3DDevice9* device, const ModelLibrary& library, TrailSystem& trails)
        : render_(device), library_(library), trails_(trails) {}

    void drawUnit(const Unit& unit, int level) override;
    void drawSpinner(int libraryMesh, const Matrix& transform) override;
    void drawFire(const Matrix& transform, float length) override;

private:
    D3d9RenderDevice render_;
    const ModelLibrary& library_;
    TrailSystem& trails_;
};
