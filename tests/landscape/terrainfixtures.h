// The terrain's test scenery: a clock on a chosen day, fractal maps written as stores, a camera pose
// with its frustum, and the checks of a recorded terrain mesh.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coms/frameclock.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/terrainlevel.h"
#include "landscape/terrainmanager.h"
#include "landscape/terrainmapwriter.h"
#include "tests/rig/scratchdir.h"

// A clock standing still on a chosen day.
class DateClock final : public ClockSource {
public:
    LocalDate date;
    int64_t counterFrequency() const override { return 0; }
    int64_t counter() const override { return 0; }
    uint32_t milliseconds() const override { return 0; }
    LocalDate localDate() const override { return date; }
};

// A mirrored whole grid of fractal ground: real heights wherever the camera goes.
inline std::vector<uint8_t> fractalStore(uint32_t seed, int side = 512, float spacing = 10,
                                         float heightScale = kDefaultHeightScale, int amplitude = 9000,
                                         int wavelength = 160) {
    return writeWholeGridStore(fractalHeights(seed, 12000, amplitude, wavelength), side, side, spacing, heightScale);
}

// The camera at eye looking along forward (not vertical), its frustum updated.
inline void placeCamera(ViewFrustum& frustum, const Vector3& eye, const Vector3& forward) {
    const Vector3 f = vectorNormalize(forward);
    const Vector3 right = vectorNormalize(cross(Vector3{0, 1, 0}, f));
    const Vector3 up = cross(f, right);
    cameraWorldMatrix = matrixFromAxes(right, up, f, eye);
    cameraForwardAxis = f;
    cameraUpAxis = up;
    frustum.update();
}

// Makes the frustum take every sphere as inside: nothing is culled.
inline void seeEverything(ViewFrustum& frustum) {
    for (auto& plane : frustum.planes) {
        plane.normal = {0, 0, 0};
        plane.distance = -1e30f;
    }
}

struct MeshReport {
    long long triangles = 0;
    long long offSample = 0;       // vertices not on a whole sample
    long long wrongWinding = 0;    // triangles not clockwise seen from above, or degenerate
    long long doubledEdges = 0;    // a directed edge drawn twice: overlapping triangles
    long long unmatchedEdges = 0;  // an inner edge without its opposite
    long long tJunctions = 0;      // a vertex inside another triangle's edge
    long long heightMismatches = 0;
    int minX = 0, maxX = 0, minZ = 0, maxZ = 0;  // the outer border, when given
};

inline uint64_t vertexKey(int x, int z) {
    return uint64_t(uint32_t(x) ^ 0x80000000u) << 32 | (uint32_t(z) ^ 0x80000000u);
}

// Checks every terrain triangle of the recording. Edges on the rectangle
// [minX, maxX] x [minZ, maxZ] may be drawn once (pass an empty rectangle
// when holes are allowed: then only the other checks hold).
inline MeshReport checkTerrainMesh(const RecordingDevice& device, bool outerBorderOnly, int minX, int maxX, int minZ,
                                   int maxZ) {
    MeshReport report;
    report.minX = minX;
    report.maxX = maxX;
    report.minZ = minZ;
    report.maxZ = maxZ;
    struct Edge {
        uint64_t from, to;
        bool operator<(const Edge& o) const { return from != o.from ? from < o.from : to < o.to; }
        bool operator==(const Edge& o) const { return from == o.from && to == o.to; }
    };
    struct Point {
        uint64_t key;
        float y;
        bool operator<(const Point& o) const { return key < o.key; }
    };
    std::vector<Edge> edges;
    std::vector<Point> points;
    // Lines through the vertices: along x, along z, and the two diagonals.
    std::vector<std::pair<int64_t, int>> lines[4];
    struct Segment {
        int kind;
        int64_t line;
        int a, b;
    };
    std::vector<Segment> segments;
    const auto lineOf = [](int kind, int x, int z) -> std::pair<int64_t, int> {
        switch (kind) {
            case 0:
                return {z, x};  // along x at this z
            case 1:
                return {x, z};
            case 2:
                return {int64_t(x) - z, x};
            default:
                return {int64_t(x) + z, x};
        }
    };
    for (const RecordedTriangle& t : device.triangles()) {
        if (device.draws()[size_t(t.draw)].format != kTerrainVertexFormat) continue;
        ++report.triangles;
        for (const RecordedVertex& v : t.v) {
            if (!v.onSample) ++report.offSample;
            points.push_back({vertexKey(v.sampleX, v.sampleZ), v.position.y});
            for (int k = 0; k < 4; ++k) lines[k].push_back(lineOf(k, v.sampleX, v.sampleZ));
        }
        const int64_t ax = t.v[1].sampleX - t.v[0].sampleX, az = t.v[1].sampleZ - t.v[0].sampleZ;
        const int64_t bx = t.v[2].sampleX - t.v[0].sampleX, bz = t.v[2].sampleZ - t.v[0].sampleZ;
        if (az * bx - ax * bz <= 0) ++report.wrongWinding;
        for (int k = 0; k < 3; ++k) {
            const RecordedVertex& p = t.v[k];
            const RecordedVertex& q = t.v[(k + 1) % 3];
            edges.push_back({vertexKey(p.sampleX, p.sampleZ), vertexKey(q.sampleX, q.sampleZ)});
            const int dx = q.sampleX - p.sampleX, dz = q.sampleZ - p.sampleZ;
            const int kind = dz == 0 ? 0 : dx == 0 ? 1 : dx == dz ? 2 : dx == -dz ? 3 : -1;
            if (kind < 0) continue;  // no such edge in a cell's triangles
            const auto [line, a] = lineOf(kind, p.sampleX, p.sampleZ);
            const int b = lineOf(kind, q.sampleX, q.sampleZ).second;
            segments.push_back({kind, line, std::min(a, b), std::max(a, b)});
        }
    }
    std::sort(edges.begin(), edges.end());
    const auto onBorder = [&](const Edge& e) {
        const int fx = int(uint32_t(e.from >> 32) ^ 0x80000000u), fz = int(uint32_t(e.from) ^ 0x80000000u);
        const int tx = int(uint32_t(e.to >> 32) ^ 0x80000000u), tz = int(uint32_t(e.to) ^ 0x80000000u);
        return (fx == tx && (fx == minX || fx == maxX)) || (fz == tz && (fz == minZ || fz == maxZ));
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        if (i > 0 && edges[i] == edges[i - 1]) {
            ++report.doubledEdges;
            continue;
        }
        if (!outerBorderOnly) continue;
        const Edge reverse{edges[i].to, edges[i].from};
        if (!std::binary_search(edges.begin(), edges.end(), reverse) && !onBorder(edges[i])) ++report.unmatchedEdges;
    }
    for (auto& l : lines) {
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    for (const Segment& s : segments) {
        const auto& l = lines[s.kind];
        auto it = std::upper_bound(l.begin(), l.end(), std::make_pair(s.line, s.a));
        if (it != l.end() && it->first == s.line && it->second < s.b) ++report.tJunctions;
    }
    std::sort(points.begin(), points.end());
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].key == points[i - 1].key && points[i].y != points[i - 1].y) ++report.heightMismatches;
    return report;
}

inline std::ostream& operator<<(std::ostream& out, const MeshReport& r) {
    return out << r.triangles << " triangles: " << r.offSample << " off-sample vertices, " << r.wrongWinding
               << " wrong windings, " << r.doubledEdges << " doubled edges, " << r.unmatchedEdges
               << " unmatched edges, " << r.tJunctions << " T-junctions, " << r.heightMismatches
               << " height mismatches";
}
