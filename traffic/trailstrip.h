// The drawing buffers that every smoke trail and ribbon fills in turn: pairs
// of vertices across a camera-facing strip, joined by two triangles each.
#pragma once

#include <cstdint>

#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"

struct TrailVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(TrailVertex) == 24);

constexpr uint32_t kTrailVertexFormat = kFormatPosition | kFormatDiffuse | kFormatOneTexture;
// One pair per point of the largest trail (4096 ring and 8 head points).
constexpr int kTrailPairCapacity = 4104;
constexpr int kTrailVertexCapacity = 2 * kTrailPairCapacity;
// Every pair but the first may join the one before it.
constexpr int kTrailIndexCapacity = 6 * (kTrailPairCapacity - 1);

// Unit vector of v, or fallback where v is too short to give a direction
// (the eye on a segment's line, coinciding points).
inline Vector3 safeNormalize(const Vector3& v, const Vector3& fallback) {
    const float len = length(v);
    if (!(len > 1e-12f) || !std::isfinite(len)) return fallback;
    return v / len;
}

class TrailStrip {
public:
    // Restarts the counts; the buffers stay.
    static void begin();
    // Adds the pair centre -/+ halfWidth x side; with join, the six indices
    // that tie it to the pair before. Past the capacity pairs are dropped.
    static void addPair(const Vector3& centre, const Vector3& side, float halfWidth, float u, uint32_t colour,
                        bool join);
    // Colour of both vertices of the newest pair.
    static void setLastColour(uint32_t colour);
    // Draws what was added when it makes at least one quad.
    static void draw(RenderDevice& device);

    static int vertexCount();
    static int indexCount();
    static const TrailVertex* vertices();
    static const uint16_t* indices();
};
