// The terrain levels on any ground and any view: a small mirrored grid of
// heights, any spacing and height scale, a stack of up to seven levels of
// any width over one level of height tiles, the camera moving anywhere. Every frame's
// lists stay inside their vertices, every vertex is a finite position and
// the emission leaves every cell clean.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "landscape/heightpyramid.h"
#include "landscape/terrainlevel.h"
#include "landscape/terrainmanager.h"
#include "landscape/terrainmapwriter.h"

namespace {

constexpr size_t kHead = 20;
constexpr int kSide = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead + 2 || size > 4096) return 0;
    const auto s16 = [&](size_t i) { return int16_t(uint16_t(data[i] | data[i + 1] << 8)); };
    // 0.05 m to 100 km, and 0.005 to 1000 m per unit, on a log scale.
    const float spacing = 0.05f * std::pow(2.0f, float(data[0]) / 255.0f * 21.0f);
    const float heightScale = 0.005f * std::pow(2.0f, float(data[1]) / 255.0f * 17.6f);
    // Few, narrow levels over one level of height tiles: each tile and cell
    // costs the same at any depth, and fewer keep each input fast.
    const int levels = 1 + data[2] % 7;
    const int cap = 7 + 2 * (data[3] % 8);
    const int offset = data[4] % 13;
    const int heightLevels = 1;  // the coarser levels have their own tests
    const int ring = 3;

    const uint8_t* heights = data + kHead;
    const size_t count = (size - kHead) / 2;
    const auto bytes = writeWholeGridStore(
        [&](int i, int j) {
            const size_t k = size_t((j % kSide) * kSide + (i % kSide)) % count;
            return int(uint16_t(heights[2 * k] | heights[2 * k + 1] << 8));
        },
        kSide, kSide, spacing, heightScale);
    auto store = std::make_unique<TerrainMapFile>();
    store->loadStore(std::make_unique<MemoryByteSource>(bytes.data(), bytes.size()));
    const LandscapeParams params = landscapeParamsFor(spacing, heightScale, data[6] * 40, offset);
    HeightPyramid pyramid(heightLevels, ring, ring, kFarAwaySamples, kFarAwaySamples, params, std::move(store));

    TerrainContext context;
    context.pyramid = &pyramid;
    context.heightScale = params.heightScale;
    context.sampleSpacing = params.sampleSpacing;
    context.errorPerMetre = 0.999f / (133.33f * params.heightScale);
    context.minCellError = uint16_t(std::clamp<int64_t>(
        truncatedWithin(double(context.errorPerMetre) * params.sampleSpacing * 40, 1, 65535), 1, 65535));
    const auto ramp = buildHazeRamp(0xff000000u | uint32_t(data[7]) << 16);
    context.hazeRamp = ramp.data();
    context.hazeDensity = float(data[8]) * 0.01f;
    context.hazeDistanceOffset = float(s16(9));
    context.detailPeriod = 1 << (data[11] % 8);

    const double ss = params.sampleSpacing;
    const int sx = int(truncatedWithin(double(s16(12)) * 911.0 / ss, -kMaxCameraSample, kMaxCameraSample));
    const int sz = int(truncatedWithin(double(s16(14)) * 877.0 / ss, -kMaxCameraSample, kMaxCameraSample));
    std::vector<std::unique_ptr<TerrainLevel>> stack(static_cast<size_t>(levels));
    int cells = kCoarsestCells;
    for (int i = 0; i < levels; ++i) {
        cells = std::min(cells, cap);
        stack[size_t(levels - 1 - i)] =
            std::make_unique<TerrainLevel>(levels - i, cells, params.sampleSpacing, sx, sz, context);
        cells = 2 * cells - 3;
    }
    for (int i = 0; i < levels; ++i)
        stack[size_t(i)]->link(i > 0 ? stack[size_t(i - 1)].get() : nullptr,
                               i + 1 < levels ? stack[size_t(i + 1)].get() : nullptr);
    pyramid.recentre(sx, sz);
    for (int i = levels - 1; i >= 0; --i) {
        TerrainLevel& l = *stack[size_t(i)];
        l.computeCells(0, l.cellsPerSide(), 0, l.cellsPerSide());
    }

    ViewFrustum frustum(640, 480, 1.5708f);
    context.frustum = &frustum;
    RecordingDevice device(params.sampleSpacing, true);
    const float heading = float(data[16]) * 0.0246f, pitch = (float(data[17]) - 128) * 0.0122f;
    const Vector3 forward{std::cos(pitch) * std::cos(heading), std::sin(pitch), std::cos(pitch) * std::sin(heading)};
    const Vector3 right = vectorNormalize(cross(Vector3{0, 1, 0}, forward));
    for (int frame = 0; frame < 3; ++frame) {
        // Moves of a few cells of some level, then a jump.
        const int step = frame == 2 ? (int(data[18]) << 12) : int(data[18] % 64) << (data[19] % 12);
        const int px = sx + step * frame, pz = sz - step * frame / 2;
        pyramid.recentre(px, pz);
        context.cameraX = px;
        context.cameraZ = pz;
        for (int i = levels - 1; i >= 0; --i) stack[size_t(i)]->recentre(px, pz);
        const Vector3 eye{float(px * ss), terrainHeightAt(float(px * ss), float(pz * ss)) + float(s16(7)),
                          float(pz * ss)};
        cameraWorldMatrix = matrixFromAxes(right, cross(forward, right), forward, eye);
        frustum.update();
        device.clearLists();
        context.batchNumber = 0;
        stack.back()->selectAll();
        stack.back()->emitAll(device);
        if (device.refusedCount() != 0) std::abort();
        for (const RecordedTriangle& t : device.triangles())
            for (const RecordedVertex& v : t.v)
                if (!isFinite(v.position)) std::abort();
        for (const auto& l : stack)
            for (int r = 0; r < l->cellsPerSide(); ++r)
                for (int c = 0; c < l->cellsPerSide(); ++c)
                    if (l->cellAtWindow(c, r).flags != 0) std::abort();
    }
    return 0;
}
