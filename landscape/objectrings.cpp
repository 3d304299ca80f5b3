/*
 * Keeps the quads of one draw call in buffers sized by resize, which also writes every index.
 * Filling the batch therefore only writes vertices and raises the counts, and drawing resets the
 * counts for reuse.
 */
#include "landscape/objectrings.h"

ObjectBatch::ObjectBatch(int quadsSide, const uint16_t (&quadPattern)[6]) {
    // Must come before resize, which builds the indices from the pattern.
    std::copy(quadPattern, quadPattern + 6, pattern);
    resize(std::min(quadsSide, kObjectBatchMaxSide));
}

bool ObjectBatch::resize(int quadsSide) {
    if (quadsSide > kObjectBatchMaxSide) return false;
    // Never empty: a quad must always fit after a flush.
    quadsSide = std::max(quadsSide, 1);
    const size_t quads = size_t(quadsSide) * size_t(quadsSide);
    vertices.assign(quads * 4, ObjectVertex{});
    indices.resize(quads * 6);
    // Quad q owns vertices 4q to 4q + 3: for q = 2 a pattern entry of 3 becomes index 11.
    for (size_t q = 0; q < quads; ++q)
        for (int i = 0; i < 6; ++i) indices[q * 6 + size_t(i)] = uint16_t(4 * q + pattern[i]);
    clear();
    return true;
}

bool ObjectBatch::drawAndClear(RenderDevice& device) {
    const bool drawn = vertexCount > 0;
    if (drawn) {
        TriangleList list;
        list.vertices = vertices.data();
        list.vertexCount = vertexCount;
        list.stride = int(sizeof(ObjectVertex));
        list.format = kObjectVertexFormat;
        list.indices = indices.data();
        list.triangleCount = indexCount / 3;
        device.drawTriangles(list);
    }
    clear();
    return drawn;
}

void beginObjectDraw(RenderDevice& device, RenderTexture* texture) {
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    device.setStageState(0, kStageAlphaOp, kOpModulate);
    device.setTexture(0, texture);
}
