/*
 * Puts the world matrix on the render device before handing the drawing to the unit's type, a
 * library mesh or the trail system, since those calls draw with whatever transform is set.
 */
#include "traffic/unitrenderer.h"

#include "traffic/meshmodel.h"
#include "traffic/modellibrary.h"
#include "traffic/trailsystem.h"
#include "traffic/unittype.h"

void DeviceUnitRenderer::drawUnit(const Unit& unit, int level) {
    if (!unit.type) return;
    render_.setTransform(TransformKind::kWorld, unit.world);
    unit.type->drawModel(render_, level, library_);
}

void DeviceUnitRenderer::drawSpinner(int libraryMesh, const Matrix& transform) {
    if (libraryMesh < 0 || libraryMesh >= library_.count()) return;
    render_.setTransform(TransformKind::kWorld, transform);
    // Spinners draw with depth writes off, so they do not hide what is drawn behind them later;
    // the state goes back on for the next mesh.
    render_.setRenderState(kStateDepthWrite, 0);
    library_.model(libraryMesh)->drawColoured(render_);
    render_.setRenderState(kStateDepthWrite, 1);
}

void DeviceUnitRenderer::drawFire(const Matrix& transform, float length) {
    render_.setTransform(TransformKind::kWorld, transform);
    trails_.drawFire(render_, length);
}
