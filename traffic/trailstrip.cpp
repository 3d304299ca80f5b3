/*
 * Collects one camera-facing strip at a time in a single set of buffers and hands it to the device
 * as an indexed triangle list. A caller runs begin(), then addPair() for each point along the
 * strip, then draw(). The buffers are shared by the whole program, so a strip must be drawn before
 * the next begin(). draw() leaves the counts alone, and the accessors still describe the last
 * strip afterwards.
 */
#include "traffic/trailstrip.h"

namespace {

struct SharedBuffers {
    // The v coordinates never change: they are set once, before any strip
    // (a ribbon drawn before the first smoke trail included) uses them.
    SharedBuffers() {
        for (int i = 0; i < kTrailVertexCapacity; i += 2) {
            vertices[i] = {0, 0, 0, 0, 0.1f, 1.0f};
            vertices[i + 1] = {0, 0, 0, 0, 0.1f, 0.0f};
        }
    }
    TrailVertex vertices[kTrailVertexCapacity];
    uint16_t indices[kTrailIndexCapacity] = {};
    int vertexCount = 0;
    int indexCount = 0;
};

SharedBuffers& shared() {
    // Built on the first call from anywhere, so the v coordinates are in place before a pair is
    // added.
    static SharedBuffers buffers;
    return buffers;
}

}  // namespace

// Old vertices and indices stay in memory but no longer count; addPair() overwrites them, except
// for v, which it relies on.
void TrailStrip::begin() {
    SharedBuffers& b = shared();
    b.vertexCount = 0;
    b.indexCount = 0;
}

void TrailStrip::addPair(const Vector3& centre, const Vector3& side, float halfWidth, float u, uint32_t colour,
                         bool join) {
    SharedBuffers& b = shared();
    if (b.vertexCount + 2 > kTrailVertexCapacity) return;
    const Vector3 a = centre - side * halfWidth;
    const Vector3 c = centre + side * halfWidth;
    TrailVertex& v0 = b.vertices[b.vertexCount];
    TrailVertex& v1 = b.vertices[b.vertexCount + 1];
    v0.x = a.x;
    v0.y = a.y;
    v0.z = a.z;
    v0.diffuse = colour;
    v0.u = u;
    v1.x = c.x;
    v1.y = c.y;
    v1.z = c.z;
    v1.diffuse = colour;
    v1.u = u;
    b.vertexCount += 2;
    if (join && b.vertexCount >= 4 && b.indexCount + 6 <= kTrailIndexCapacity) {
        // n is the first vertex of the previous pair. For the third pair the count is 6, so n = 2
        // and the triangles are 2, 4, 3 and 4, 5, 3.
        const auto n = static_cast<uint16_t>(b.vertexCount - 4);
        const uint16_t tri[6] = {n,
                                 static_cast<uint16_t>(n + 2),
                                 static_cast<uint16_t>(n + 1),
                                 static_cast<uint16_t>(n + 2),
                                 static_cast<uint16_t>(n + 3),
                                 static_cast<uint16_t>(n + 1)};
        for (uint16_t i : tri) b.indices[b.indexCount++] = i;
    }
}

void TrailStrip::setLastColour(uint32_t colour) {
    SharedBuffers& b = shared();
    // If addPair() dropped a pair for lack of room, this recolours the last one that was kept.
    if (b.vertexCount < 2) return;
    b.vertices[b.vertexCount - 1].diffuse = colour;
    b.vertices[b.vertexCount - 2].diffuse = colour;
}

void TrailStrip::draw(RenderDevice& device) {
    SharedBuffers& b = shared();
    if (b.vertexCount < 4 || b.indexCount < 3) return;
    TriangleList list;
    list.vertices = b.vertices;
    list.vertexCount = b.vertexCount;
    list.stride = sizeof(TrailVertex);
    list.format = kTrailVertexFormat;
    list.indices = b.indices;
    list.triangleCount = b.indexCount / 3;
    device.drawTriangles(list);
}

int TrailStrip::vertexCount() { return shared().vertexCount; }
int TrailStrip::indexCount() { return shared().indexCount; }
const TrailVertex* TrailStrip::vertices() { return shared().vertices; }
const uint16_t* TrailStrip::indices() { return shared().indices; }
