/*
 * Builds aircraft meshes from simple solids whose dimensions are fractions of the aircraft's
 * length. buildAircraftMesh turns the level into a Detail, sizes the mesh's subsets and passes one
 * MeshBuilder for the painted body and, on finer levels, one for the glass to the function of the
 * chosen shape. That function combines lathed hulls with slabs for wings, fins and struts, letting
 * the solids overlap instead of joining their surfaces. The builders append straight into the
 * mesh, so the bounds are computed last.
 */
#include "aircraftshapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Appends vertices and outward-wound triangles (front faces clockwise as
// the fixed-function pipeline culls by default) to one subset.
class MeshBuilder {
public:
    explicit MeshBuilder(MeshSubsetSource& subset) : s_(subset) {}

    // Indices are 16 bits wide, so a subset must stay within 65536 vertices. The finest jet body
    // has 377: 257 for the hull and 24 for each of its five slabs.
    uint16_t vertex(const Vector3& p, const Vector3& n, float u, float v) {
        Vector3 unit = vectorNormalize(n);
        // The reader replaces normals whose x is not strictly inside (-1, 1):
        // a normal along x is tilted by a hair instead.
        if (std::fabs(unit.x) > 0.9999f) unit = {unit.x > 0 ? 0.9999f : -0.9999f, 0.0141386f, 0};
        s_.vertices.push_back({p.x, p.y, p.z, unit.x, unit.y, unit.z, u, v});
        return uint16_t(s_.vertices.size() - 1);
    }

    // Callers may pass the corners in either order. If the cross product of the edges points
    // against outward, b and c are swapped, which lets mirrored parts share the same code.
    void triangle(uint16_t a, uint16_t b, uint16_t c, const Vector3& outward) {
        const Vector3 pa = at(a), pb = at(b), pc = at(c);
        if (dot(cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
        s_.indices.insert(s_.indices.end(), {a, b, c});
    }

    // A body of revolution along x from x0 to x1, radius radius(t) around
    // the centre line (x, lift(t), 0), t from 0 (x0) to 1 (x1). Ends whose
    // radius is 0 close in a point.
    template <typename Radius, typename Lift>
    void lathe(float x0, float x1, int rings, int segments, Radius radius, Lift lift) {
        // Each ring keeps its own vertex indices, either one for a point or segments + 1 for a
        // circle. The triangle loop tells the two apart by size.
        std::vector<std::vector<uint16_t>> ring(size_t(rings) + 1);
        std::vector<float> xs(size_t(rings) + 1), rs(size_t(rings) + 1), ys(size_t(rings) + 1);
        for (int i = 0; i <= rings; ++i) {
            const float t = float(i) / float(rings);
            xs[size_t(i)] = x0 + (x1 - x0) * t;
            rs[size_t(i)] = radius(t);
            ys[size_t(i)] = lift(t);
        }
        // The slope needs the radii of both neighbours, so this pass runs after all the radii are
        // known. At the two ends the ring itself stands in for the missing neighbour, giving a
        // one-sided difference.
        for (int i = 0; i <= rings; ++i) {
            const float t = float(i) / float(rings);
            const int prev = std::max(i - 1, 0), next = std::min(i + 1, rings);
            const float slope = (rs[size_t(next)] - rs[size_t(prev)]) / (xs[size_t(next)] - xs[size_t(prev)]);
            // A threshold rather than a test for 0 also catches rounding, such as sin(kPi * t) at
            // t = 1. The tip's normal points along x, away from the body.
            if (rs[size_t(i)] < 1e-4f) {
                const float tip = i == 0 ? -1.0f : 1.0f;
                ring[size_t(i)].push_back(vertex({xs[size_t(i)], ys[size_t(i)], 0}, {tip, 0, 0}, t, 0.5f));
                continue;
            }
            // The circle's first point is repeated at j == segments because the seam needs two
            // texture coordinates, 0 and 1, at one position.
            for (int j = 0; j <= segments; ++j) {
                const float a = 2 * kPi * float(j) / float(segments);
                const float c = std::cos(a), s = std::sin(a);
                // The normal is perpendicular to the profile: where the radius grows with x, it
                // leans back towards -x.
                ring[size_t(i)].push_back(vertex({xs[size_t(i)], ys[size_t(i)] + rs[size_t(i)] * c, rs[size_t(i)] * s},
                                                 {-slope, c, s}, t, float(j) / float(segments)));
            }
        }
        for (int i = 0; i < rings; ++i) {
            const auto& a = ring[size_t(i)];
            const auto& b = ring[size_t(i) + 1];
            for (int j = 0; j < segments; ++j) {
                // The radial direction at the middle of the segment is enough to orient both
                // triangles of the quad, as the slope only adds an x component.
                const float mid = 2 * kPi * (float(j) + 0.5f) / float(segments);
                const Vector3 out{0, std::cos(mid), std::sin(mid)};
                const uint16_t a0 = a[a.size() == 1 ? 0 : size_t(j)], a1 = a[a.size() == 1 ? 0 : size_t(j) + 1];
                const uint16_t b0 = b[b.size() == 1 ? 0 : size_t(j)], b1 = b[b.size() == 1 ? 0 : size_t(j) + 1];
                // Beside a pointed ring the quad shrinks to one triangle, and the other would have
                // no area. With 3 rings, 4 segments and both ends pointed, this gives 4 + 8 + 4 =
                // 16 triangles. An end with a radius above the threshold gets no cap and stays
                // open.
                if (a.size() > 1) triangle(a0, a1, b0, out);
                if (b.size() > 1) triangle(a1, b1, b0, out);
            }
        }
    }

    // A closed slab from four bottom corners and the four top corners above
    // them, each face flat.
    void slab(const Vector3 (&c)[8], float length) {
        // The average of the corners lies inside the slab, so the direction from it to the middle
        // of a face tells which side is outward. This holds for whichever way the corners run
        // round.
        Vector3 centre;
        for (const Vector3& p : c) centre += p * 0.125f;
        // Each row walks round the edge of its face. The split into triangles 0-1-2 and 0-2-3
        // below depends on that order.
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                         {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& f : kFaces) {
            Vector3 mid;
            for (int k : f) mid += c[k] * 0.25f;
            const Vector3 out = mid - centre;
            Vector3 n = cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]);
            if (dot(n, out) < 0) n = -n;
            // Faces share no vertices, since each corner needs the flat normal of its own face. A
            // slab therefore has 24 vertices and 12 triangles.
            uint16_t v[4];
            for (int k = 0; k < 4; ++k) {
                const Vector3& p = c[f[k]];
                // The texture is projected straight down along y, with the model's origin at the
                // image's centre. With length 10, a corner at x = -2 gets u = 0.3.
                v[k] = vertex(p, n, 0.5f + p.x / length, 0.5f + p.z / length);
            }
            triangle(v[0], v[1], v[2], n);
            triangle(v[0], v[2], v[3], n);
        }
    }

    // A tapered wing or tailplane: root chord at z0 from leading edge xl0 to
    // trailing edge xt0, tip chord at z1, at height y, thickness at the root
    // and the tip. Mirrored to -z when both is set.
    void wing(float z0, float z1, float xl0, float xt0, float xl1, float xt1, float y, float t0, float t1, float length,
              bool both = true) {
        // t0 and t1 are measured from the middle plane to each surface, so the root is 2 * t0
        // thick. Negating z reverses the corner order, which slab corrects.
        for (float side : {1.0f, -1.0f}) {
            if (side < 0 && !both) break;
            const Vector3 c[8] = {{xl0, y - t0, z0 * side}, {xt0, y - t0, z0 * side}, {xt1, y - t1, z1 * side},
                                  {xl1, y - t1, z1 * side}, {xl0, y + t0, z0 * side}, {xt0, y + t0, z0 * side},
                                  {xt1, y + t1, z1 * side}, {xl1, y + t1, z1 * side}};
            slab(c, length);
        }
    }

    // A vertical fin: root along y0 from xl0 to xt0, tip at y1, thickness t.
    void fin(float y0, float y1, float xl0, float xt0, float xl1, float xt1, float t, float length) {
        // Here the -z side takes the place of the slab's bottom and the +z side that of its top.
        // The full thickness is 2 * t.
        const Vector3 c[8] = {{xl0, y0, -t}, {xt0, y0, -t}, {xt1, y1, -t}, {xl1, y1, -t},
                              {xl0, y0, t},  {xt0, y0, t},  {xt1, y1, t},  {xl1, y1, t}};
        slab(c, length);
    }

    // An axis-aligned box.
    void box(const Vector3& lo, const Vector3& hi, float length) {
        const Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                              {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        slab(c, length);
    }

private:
    Vector3 at(uint16_t i) const { return {s_.vertices[i].x, s_.vertices[i].y, s_.vertices[i].z}; }
    // The builder holds a reference, so the subset must neither move nor be destroyed while the
    // builder is in use.
    MeshSubsetSource& s_;
};

// A profile through (t, value) points, linear between them.
struct Profile {
    // Must not be empty, and t must rise from point to point, because the first point at or beyond
    // t ends the search. Past the last point the last value holds.
    std::vector<std::pair<float, float>> points;
    float operator()(float t) const {
        for (size_t k = 1; k < points.size(); ++k) {
            if (t <= points[k].first) {
                const auto& [t0, v0] = points[k - 1];
                const auto& [t1, v1] = points[k];
                // For the jet's hull at t = 1/3, between (0.15, 0.8) and (0.5, 1), this gives 0.8
                // + 0.2 * 0.183 / 0.35, about 0.905.
                return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
            }
        }
        return points.back().second;
    }
};

// White diffuse and ambient leave the texture's own colours untinted.
MeshMaterial paint() {
    MeshMaterial m;
    for (float* c : {m.diffuse, m.ambient}) std::fill(c, c + 4, 1.0f);
    std::fill(m.specular, m.specular + 3, 0.3f);
    m.specular[3] = 1;
    m.emissive[3] = 1;
    m.power = 20;
    return m;
}

// Dark blue with strong specular, so the glass shows mainly by its highlights. The higher power
// makes them tighter than those on the paint.
MeshMaterial glass() {
    MeshMaterial m;
    m.diffuse[0] = 0.08f, m.diffuse[1] = 0.12f, m.diffuse[2] = 0.18f, m.diffuse[3] = 1;
    m.ambient[0] = 0.05f, m.ambient[1] = 0.08f, m.ambient[2] = 0.12f, m.ambient[3] = 1;
    std::fill(m.specular, m.specular + 4, 0.9f);
    m.emissive[3] = 1;
    m.power = 60;
    return m;
}

struct Detail {
    int rings, segments;
    bool canopy, small;  // the glass subset; struts, skids and tailplanes
};

// Levels outside the table are clamped, so a description that names more than four meshes gets the
// coarsest shape again for the extra ones.
Detail detailOf(int level) {
    static const Detail kLevels[kShapeLevels] = {
        {16, 16, true, true}, {10, 10, true, true}, {6, 6, false, true}, {3, 4, false, false}};
    return kLevels[std::clamp(level, 0, kShapeLevels - 1)];
}

// The height is captured by value because the lambda outlives this call's parameter.
auto flat(float y) {
    return [y](float) { return y; };
}

// t runs from the tail at -0.5 * L to the nose at 0.5 * L, so the hull profile reads from back to
// front. The wing's root starts at 0.5 * R, inside the hull, which hides the joint.
void jet(MeshBuilder& body, MeshBuilder* canopy, float L, const Detail& d) {
    const float R = 0.065f * L;
    const Profile hull{{{0, 0}, {0.02f, 0.55f}, {0.15f, 0.8f}, {0.5f, 1}, {0.75f, 0.95f}, {0.9f, 0.6f}, {1, 0}}};
    body.lathe(
        -0.5f * L, 0.5f * L, d.rings, d.segments, [&](float t) { return R * hull(t); }, flat(0));
    body.wing(0.5f * R, 0.42f * L, 0.1f * L, -0.2f * L, -0.12f * L, -0.24f * L, -0.2f * R, 0.008f * L, 0.004f * L, L);
    body.fin(0.5f * R, 0.2f * L, -0.3f * L, -0.48f * L, -0.44f * L, -0.5f * L, 0.004f * L, L);
    if (d.small)
        body.wing(0.3f * R, 0.15f * L, -0.35f * L, -0.47f * L, -0.43f * L, -0.49f * L, 0, 0.004f * L, 0.002f * L, L);
    if (canopy) {
        const Profile bubble{{{0, 0}, {0.3f, 0.9f}, {0.6f, 1}, {1, 0}}};
        canopy->lathe(
            0.12f * L, 0.36f * L, d.rings / 2 + 2, d.segments, [&](float t) { return 0.5f * R * bubble(t); },
            flat(0.75f * R));
    }
}

// Root and tip share the trailing edge at -0.42 * L, so only the leading edge is swept. There is
// no tailplane, hence no use of d.small.
void delta(MeshBuilder& body, MeshBuilder* canopy, float L, const Detail& d) {
    const float R = 0.045f * L;
    const Profile hull{{{0, 0}, {0.02f, 0.7f}, {0.3f, 1}, {0.7f, 0.9f}, {0.92f, 0.4f}, {1, 0}}};
    body.lathe(
        -0.5f * L, 0.5f * L, d.rings, d.segments, [&](float t) { return R * hull(t); }, flat(0));
    body.wing(0.5f * R, 0.28f * L, 0.08f * L, -0.42f * L, -0.36f * L, -0.42f * L, -0.1f * R, 0.007f * L, 0.002f * L, L);
    body.fin(0.6f * R, 0.17f * L, -0.22f * L, -0.46f * L, -0.4f * L, -0.48f * L, 0.003f * L, L);
    if (canopy) {
        const Profile bubble{{{0, 0}, {0.3f, 0.9f}, {0.6f, 1}, {1, 0}}};
        canopy->lathe(
            0.18f * L, 0.36f * L, d.rings / 2 + 2, d.segments, [&](float t) { return 0.55f * R * bubble(t); },
            flat(0.7f * R));
    }
}

void biplane(MeshBuilder& body, MeshBuilder* canopy, float L, const Detail& d) {
    const float R = 0.09f * L;
    const Profile hull{{{0, 0}, {0.03f, 0.4f}, {0.2f, 0.6f}, {0.6f, 1}, {0.9f, 1}, {0.97f, 0.8f}, {1, 0}}};
    body.lathe(
        -0.5f * L, 0.5f * L, d.rings, d.segments, [&](float t) { return R * hull(t); }, flat(0));
    const float chord = 0.2f * L, front = 0.32f * L, span = 0.5f * L;
    // The upper wing starts at z = 0, so its two halves meet in the middle. At 0.22 * L it stands
    // clear of the hull, whose radius is 0.09 * L.
    body.wing(0, span, front, front - chord, front - 0.02f * L, front - chord + 0.02f * L, 0.22f * L, 0.012f * L,
              0.01f * L, L, true);
    // The root touches the round hull exactly: at height -0.6 * R a circle of radius R is 0.8 * R
    // wide on each side.
    body.wing(0.8f * R, span * 0.95f, front - 0.03f * L, front - chord, front - 0.05f * L, front - chord + 0.02f * L,
              -0.6f * R, 0.01f * L, 0.008f * L, L);
    body.fin(0.5f * R, 0.16f * L, -0.36f * L, -0.49f * L, -0.45f * L, -0.5f * L, 0.006f * L, L);
    body.wing(0.3f * R, 0.18f * L, -0.38f * L, -0.49f * L, -0.45f * L, -0.5f * L, 0, 0.005f * L, 0.004f * L, L);
    if (d.small) {
        // The struts run between the middle planes of the two wings, so their ends are buried in
        // the slabs.
        for (float z : {-0.35f * L, 0.35f * L}) {
            body.box({front - 0.12f * L, -0.6f * R, z - 0.006f * L}, {front - 0.1f * L, 0.22f * L, z + 0.006f * L}, L);
        }
    }
    if (canopy) {
        // The centre line lies at the hull's top, which is 0.9 * R at x = 0, so roughly the upper
        // half of the glass shows.
        canopy->lathe(
            -0.05f * L, 0.05f * L, 4, d.segments, [&](float t) { return 0.4f * R * std::sin(kPi * t); },
            flat(0.9f * R));
    }
}

// Only the cabin, boom, tail surfaces and skids are built here, without rotor blades. The fin's
// tip reaches -0.52 * L, slightly behind the boom.
void helicopter(MeshBuilder& body, MeshBuilder* canopy, float L, const Detail& d) {
    const float R = 0.12f * L;
    const Profile cabin{{{0, 0}, {0.05f, 0.5f}, {0.3f, 0.95f}, {0.6f, 1}, {0.85f, 0.85f}, {1, 0}}};
    body.lathe(
        -0.1f * L, 0.5f * L, d.rings, d.segments, [&](float t) { return R * cabin(t); }, flat(0));
    const Profile boom{{{0, 0}, {0.05f, 0.12f}, {1, 0.3f}}};
    // The boom starts as a point at the tail and rises towards the cabin, overlapping it from -0.1
    // * L to -0.05 * L. The minimums matter at the coarsest level, where halving would leave 1
    // ring and 2 segments, a flat sliver.
    body.lathe(
        -0.5f * L, -0.05f * L, std::max(2, d.rings / 2), std::max(4, d.segments / 2),
        [&](float t) { return R * boom(t); }, [&](float t) { return 0.3f * R * t; });
    body.fin(0.05f * R, 0.12f * L, -0.44f * L, -0.5f * L, -0.47f * L, -0.52f * L, 0.005f * L, L);
    if (d.small) {
        body.wing(0.05f * R, 0.08f * L, -0.38f * L, -0.43f * L, -0.39f * L, -0.43f * L, 0.05f * R, 0.004f * L,
                  0.003f * L, L);
        for (float z : {-0.7f * R, 0.7f * R}) {
            body.box({-0.12f * L, -1.35f * R, z - 0.01f * L}, {0.38f * L, -1.25f * R, z + 0.01f * L}, L);
            for (float x : {0.0f, 0.25f * L}) {
                // The legs reach down to -1.27 * R, just below the runner's top at -1.25 * R, so
                // no gap shows.
                body.box({x - 0.01f * L, -1.27f * R, z - 0.008f * L}, {x + 0.01f * L, -0.6f * R, z + 0.008f * L}, L);
            }
        }
    }
    if (canopy) {
        const Profile bubble{{{0, 0}, {0.4f, 0.9f}, {0.7f, 1}, {1, 0}}};
        canopy->lathe(
            0.2f * L, 0.5f * L, d.rings / 2 + 2, d.segments, [&](float t) { return 0.7f * R * bubble(t); },
            flat(0.25f * R));
    }
}

}  // namespace

// The match is exact and case-sensitive. On false, shape is left as it was.
bool shapeFromName(const std::string& name, AircraftShape& shape) {
    static const std::pair<const char*, AircraftShape> kNames[] = {{"jet", AircraftShape::kJet},
                                                                   {"delta", AircraftShape::kDelta},
                                                                   {"biplane", AircraftShape::kBiplane},
                                                                   {"helicopter", AircraftShape::kHelicopter}};
    for (const auto& [n, s] : kNames) {
        if (name == n) {
            shape = s;
            return true;
        }
    }
    return false;
}

// length must be greater than 0, since the texture coordinates are divided by it.
MeshSource buildAircraftMesh(AircraftShape shape, float length, int level, const std::string& meshName,
                             const std::string& texture) {
    const Detail d = detailOf(level);
    MeshSource mesh;
    mesh.name = meshName;
    // The subsets get their final number before the builders take references to them, as a later
    // resize could move them.
    mesh.subsets.resize(d.canopy ? 2 : 1);
    mesh.subsets[0].texture = texture;
    mesh.subsets[0].material = paint();
    MeshBuilder body(mesh.subsets[0]);
    // Without a canopy, back() is the body's own subset. The shape functions then receive a null
    // glassPart, so nothing is added through this builder.
    MeshBuilder canopy(mesh.subsets.back());
    MeshBuilder* glassPart = nullptr;
    if (d.canopy) {
        mesh.subsets[1].material = glass();
        glassPart = &canopy;
    }
    switch (shape) {
        case AircraftShape::kJet:
            jet(body, glassPart, length, d);
            break;
        case AircraftShape::kDelta:
            delta(body, glassPart, length, d);
            break;
        case AircraftShape::kBiplane:
            biplane(body, glassPart, length, d);
            break;
        case AircraftShape::kHelicopter:
            helicopter(body, glassPart, length, d);
            break;
    }
    computeBounds(mesh);
    return mesh;
}
