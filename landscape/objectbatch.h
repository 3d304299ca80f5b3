#pragma once

#include <cstdint>

#include "coms/mathlib.h"
#include "coms/renderdevice.h"

// The forest and the houses each gather their quads into one batch, drawn
// whenever it is full and once more at the end.
template <class Geometry>
bool drawObjectBatch(RenderDevice& device, Geometry& g, uint32_t format) {
    const bool drawn = g.vertexCount > 0;
    if (drawn) {
        TriangleList list;
        list.vertices = g.vertices.data();
        list.vertexCount = g.vertexCount;
        list.stride = int(sizeof(g.vertices[0]));
        list.format = format;
        list.indices = g.indices.data();
        list.triangleCount = g.indexCount / 3;
        device.drawTriangles(list);
    }
    g.vertexCount = g.indexCount = 0;
    return drawn;
}

// Their quads are placed in world space and modulated by their texture.
inline void beginObjectDraw(RenderDevice& device, RenderTexture* texture) {
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    device.setStageState(0, kStageAlphaOp, kOpModulate);
    device.setTexture(0, texture);
}
