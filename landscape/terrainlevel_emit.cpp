// The emission of the terrain levels: the marked cells become fans and
// batches of triangles, far to near.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "coms/viewfrustum.h"
#include "landscape/terrainlevel.h"
#include "landscape/landtextures.h"

namespace {

// Triangles over the nine positions of a cell (0 to 8 row by row from the
// z- side), per edge: unsplit, then the two halves of a split edge with the
// quadrant that leaves each half out when refined.
struct EdgeTriangles {
    uint16_t split;
    uint8_t whole[3];
    uint8_t firstHalf[3];
    int firstQuadrant;
    uint8_t secondHalf[3];
    int secondQuadrant;
};

constexpr EdgeTriangles kEdges[4] = {
    {kCellSplitZMinus, {0, 4, 2}, {0, 4, 1}, 0, {4, 2, 1}, 1},
    {kCellSplitXMinus, {6, 4, 0}, {3, 4, 0}, 0, {6, 4, 3}, 2},
    {kCellSplitZPlus, {6, 8, 4}, {6, 7, 4}, 2, {7, 8, 4}, 3},
    {kCellSplitXPlus, {4, 8, 2}, {4, 8, 5}, 3, {4, 5, 2}, 1},
};

// Far to near: the quadrant farthest from the camera first.
constexpr int kQuadrantOrders[4][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}, {3, 2, 1, 0}};

// A refined quadrant always has both its edges split; made sure of here so
// that no triangle can name a vertex that was left out.
uint16_t withRefinedEdges(uint16_t f) {
    for (int q = 0; q < 4; ++q)
        if (f & (1u << q)) f |= kQuadrantBits[q];
    return f;
}

// Which of the nine positions the cell's triangles use.
unsigned neededPositions(uint16_t f) {
    unsigned need = 1u << 4;
    const int corners[4] = {0, 2, 6, 8};
    for (int q = 0; q < 4; ++q)
        if (!(f & (1u << q))) need |= 1u << corners[q];
    if (f & kCellSplitZMinus) need |= 1u << 1;
    if (f & kCellSplitXMinus) need |= 1u << 3;
    if (f & kCellSplitXPlus) need |= 1u << 5;
    if (f & kCellSplitZPlus) need |= 1u << 7;
    return need;
}

// Appends the triangles of the table; answers how many indices it wrote.
int cellTriangles(uint16_t f, const uint16_t* position, uint16_t* out) {
    int n = 0;
    const auto put = [&](const uint8_t* t) {
        out[n++] = position[t[0]];
        out[n++] = position[t[1]];
        out[n++] = position[t[2]];
    };
    for (const EdgeTriangles& e : kEdges) {
        if (!(f & e.split)) {
            put(e.whole);
            continue;
        }
        if (!(f & (1u << e.firstQuadrant))) put(e.firstHalf);
        if (!(f & (1u << e.secondQuadrant))) put(e.secondHalf);
    }
    return n;
}

constexpr int kMaxCellIndices = 24;
constexpr int kColumnOf[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
constexpr int kRowOf[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};

}  // namespace

namespace {

inline HazeSample hazeOf(float height, float dx, float dy, float dz, float density, float offset,
                         const uint32_t* ramp) {
    HazeSample haze;
    // The ramp entry of the height rounded, within the ramp (NaN at its start).
    const int entry = !(height >= 0)                                        ? 0
                      : height >= kHazeRampEntries * kHazeRampMetres - 0.5f ? kHazeRampEntries - 1
                                                                            : int(height + 0.5f) >> 2;
    if (ramp) haze.colour = ramp[entry];
    const float reach = std::sqrt(dx * dx + dz * dz + 0.1f * dy * dy) + offset;
    const float p = (kHazeTop - height) * reach * density;
    // Above the haze's top P is negative: taken as unsigned that is very
    // large, so such vertices take the ramp's alpha (as do values past 32
    // bits and NaN).
    const uint32_t unsignedP = !(p > -0.5f) || !(p < 4294967040.0f) ? 0xffffffffu : uint32_t(p + 0.5f);
    haze.amount = int(std::min<uint32_t>(unsignedP >> 14, haze.colour >> 24));
    return haze;
}

// The class colours darkened by 255 - H, for every class and amount.
const uint32_t* plainColourTable() {
    static const auto table = [] {
        std::array<uint32_t, 8 * 256> t{};
        for (int m = 0; m < 8; ++m) {
            const uint32_t c = kMaterialColours[m];
            for (int light = 0; light < 256; ++light) {
                uint32_t v = 0xff000000u;
                for (int shift : {16, 8, 0}) v |= uint32_t(((int(c >> shift) & 0xff) * light) / 255) << shift;
                t[size_t(m * 256 + light)] = v;
            }
        }
        return t;
    }();
    return table.data();
}

// The frame's constants of the vertex shading, copied out of the context so
// that the vertex writes cannot be taken to change them.
struct Shading {
    double spacing;
    float heightScale;
    Vector3 eye;
    float density;
    float offset;
    const uint32_t* ramp;
    bool plain;
    int detailX;
    int detailZ;
    float detailScale;
};

Shading shadingOf(const TerrainContext& k) {
    const int w = std::max(k.detailPeriod, 1);
    return {k.sampleSpacing, k.heightScale,        k.frustum ? k.frustum->eye : Vector3{},
            k.hazeDensity,   k.hazeDistanceOffset, k.hazeRamp,
            k.plainColours,  k.cameraX & -w,       k.cameraZ & -w,
            1.0f / float(w)};
}

// What a cell's vertices take from their column or their row alone, for
// the columns and rows 0 to 2 of its nine positions.
struct CellAxes {
    float x[3], z[3];
    float landU[3], landV[3];
    float detailU[3], detailV[3];
};

// (x, z): the cell's corner; (landX, landZ): its centre's position within the
// land tile's span, one over which is landScale.
CellAxes cellAxes(const Shading& k, int x, int z, int half, int landX, int landZ, float landScale) {
    CellAxes a;
    for (int d = 0; d < 3; ++d) {
        const int px = x + d * half, pz = z + d * half;
        a.x[d] = float(double(px) * k.spacing);
        a.z[d] = float(double(pz) * k.spacing);
        a.landU[d] = float(landX + (d - 1) * half) * landScale;
        a.landV[d] = 1.0f - float(landZ + (d - 1) * half) * landScale;
        a.detailU[d] = float(px - k.detailX) * k.detailScale;
        a.detailV[d] = float(pz - k.detailZ) * k.detailScale;
    }
    return a;
}

// The vertex at column di and row dj of a cell.
inline TerrainVertex shadeVertex(const Shading& k, const CellAxes& a, int di, int dj, uint32_t word) {
    TerrainVertex v;
    v.x = a.x[di];
    v.z = a.z[dj];
    v.y = float(word & kSampleHeightMask) * k.heightScale;

    const HazeSample sample = hazeOf(v.y, v.x - k.eye.x, v.y - k.eye.y, v.z - k.eye.z, k.density, k.offset, k.ramp);
    const int h = sample.amount;
    const uint32_t haze = sample.colour;
    const uint32_t light = uint32_t(255 - h);
    if (k.plain) {
        const uint32_t material = (word & kSampleWaterBit) ? 0 : (word >> kSampleMaterialShift) & 7;
        v.diffuse = plainColourTable()[material * 256 + light];
    } else {
        v.diffuse = 0xff000000u | light * 0x010101u;
    }
    // Each channel times H over 256: red and blue share one product, as no
    // channel's product reaches the next one's bits.
    const uint32_t rb = (((haze & 0xff00ffu) * uint32_t(h)) >> 8) & 0xff00ffu;
    const uint32_t g = (((haze & 0xff00u) * uint32_t(h)) >> 8) & 0xff00u;
    v.specular = rb | g;
    v.landU = a.landU[di];
    v.landV = a.landV[dj];
    v.detailU = a.detailU[di];
    v.detailV = a.detailV[dj];
    return v;
}

}  // namespace

HazeSample hazeAt(float height, float dx, float dy, float dz, const TerrainContext& context) {
    return hazeOf(height, dx, dy, dz, context.hazeDensity, context.hazeDistanceOffset, context.hazeRamp);
}

const int* TerrainLevel::quadrantOrder(int x, int z) const {
    const int cx = x + halfCell_, cz = z + halfCell_;
    const int px = context_.cameraX, pz = context_.cameraZ;
    if (cx < px) return kQuadrantOrders[cz < pz ? 0 : 1];
    return kQuadrantOrders[cz < pz ? 2 : 3];
}

void TerrainLevel::emitAll(RenderDevice& device) {
    context_.device = &device;
    std::fill(context_.grid.begin(), context_.grid.end(), 0xffffffffu);
    const int h = (width() - 1) / 2;
    const auto row = [&](int r) {
        for (int i = 0; i < h; ++i) {
            emitCell(device, originX() + (i << shift()), originZ() + (r << shift()), 0);
            emitCell(device, originX() + ((width() - 1 - i) << shift()), originZ() + (r << shift()), 0);
        }
        emitCell(device, originX() + (h << shift()), originZ() + (r << shift()), 0);
        // An even count leaves one column between the halves.
        if (width() % 2 == 0) emitCell(device, originX() + ((h + 1) << shift()), originZ() + (r << shift()), 0);
    };
    for (int i = 0; i < h; ++i) {
        row(i);
        row(width() - 1 - i);
    }
    row(h);
    if (width() % 2 == 0) row(h + 1);
    context_.device = nullptr;
}

int TerrainLevel::emitCell(RenderDevice& device, int x, int z, int hidden) {
    TerrainCell* cell = cellAt(x, z);
    if (!cell) return 1;
    context_.device = &device;
    if (cell->flags & kCellCulled) hidden = 1;
    uint16_t f = cell->flags;
    if (!finer_) f &= uint16_t(~kCellRefineAll);
    if (hidden && !(f & kCellRefineAll)) {
        cell->flags = 0;
        return 0;
    }
    HeightPyramid* pyramid = context_.pyramid;
    const bool fan = shift() > kBatchShift && finer_ && pyramid && pyramid->covers(shift() - 8, x, z);
    if (fan) {
        f |= kCellRefineAll | kCellSplitAll;
    } else if (f & kCellRefineAll) {
        const TerrainBatch saved = context_.batch;
        TerrainBatch& b = context_.batch;
        b.topShift = shift();
        b.gridShift = std::max(shift() - kBatchShift, 0);
        int level = b.gridShift;
        void* data = nullptr;
        if (pyramid) pyramid->firstReadyFrom(&level, x, z, &data);
        const StreamTile* tile = data ? pyramid->tileAt(level, x, z) : nullptr;
        b.words = tile ? static_cast<const uint32_t*>(data) : nullptr;
        b.tileLevel = level;
        b.tileX = tile ? tile->originX() : 0;
        b.tileZ = tile ? tile->originZ() : 0;
        if (hidden) {
            // Nothing of it is drawn: no counts.
        } else if (!b.words) {
            ++context_.stats.skippedDraws;
        } else if (level > b.gridShift) {
            ++(pyramid->tileAt(b.gridShift, x, z) ? context_.stats.pendingDraws : context_.stats.borrowedDraws);
        }
        int landLevel = b.gridShift;
        void* land = nullptr;
        if (context_.land) context_.land->firstReadyFrom(&landLevel, x, z, &land);
        b.land = static_cast<RenderTexture*>(land);
        b.landSpan = kTileSpan << (land ? landLevel : b.gridShift);
        drawCellBatch(device, x, z, hidden);
        context_.batch = saved;
        return 0;
    }

    cell->flags = 0;
    if (finer_ && (f & kCellRefineAll)) {
        for (int i = 0; i < 4; ++i) {
            const int q = quadrantOrder(x, z)[i];
            if (!(f & (1u << q))) continue;
            const int qx = x + ((q & 1) ? halfCell_ : 0);
            const int qz = z + ((q & 2) ? halfCell_ : 0);
            if (finer_->emitCell(device, qx, qz, hidden) == 1) {
                cell->childError[q] = 0;
                f &= uint16_t(~(1u << q));
            }
        }
        if ((f & kCellRefineAll) == kCellRefineAll) return 0;
    }
    if (hidden) return 0;
    drawFan(x, z, f);
    return 0;
}

void TerrainLevel::drawFan(int x, int z, uint16_t f) {
    TerrainContext& k = context_;
    HeightPyramid* pyramid = k.pyramid;
    const int level0 = std::max(shift() - kBatchShift, 0);
    const int cx = x + halfCell_, cz = z + halfCell_;
    int level = level0;
    void* data = nullptr;
    if (pyramid) pyramid->firstReadyFrom(&level, cx, cz, &data);
    const StreamTile* tile = data ? pyramid->tileAt(level, cx, cz) : nullptr;
    if (!tile) {
        // Not ready at any level for this frame: left out, never read.
        ++k.stats.skippedDraws;
        return;
    }
    if (level > level0) ++(pyramid->tileAt(level0, cx, cz) ? k.stats.pendingDraws : k.stats.borrowedDraws);
    const auto* words = static_cast<const uint32_t*>(data);
    int landLevel = level0;
    void* landData = nullptr;
    if (k.land) k.land->firstReadyFrom(&landLevel, x, z, &landData);
    RenderTexture* land = static_cast<RenderTexture*>(landData);
    const int landSpan = kTileSpan << (land ? landLevel : level0);

    const Shading shading = shadingOf(k);
    const CellAxes axes =
        cellAxes(shading, x, z, halfCell_, cx & (landSpan - 1), cz & (landSpan - 1), 1.0f / float(landSpan));
    TerrainVertex vertices[9];
    uint16_t position[9];
    for (int i = 0; i < 9; ++i) {
        const int di = kColumnOf[i], dj = kRowOf[i];
        const int ci = std::clamp((x + di * halfCell_ - tile->originX()) >> level, 0, kTileSpan);
        const int ri = std::clamp((z + dj * halfCell_ - tile->originZ()) >> level, 0, kTileSpan);
        vertices[i] = shadeVertex(shading, axes, di, dj, words[ri * kTileSamples + ci]);
        position[i] = uint16_t(i);
    }
    uint16_t indices[kMaxCellIndices];
    const int count = cellTriangles(withRefinedEdges(f), position, indices);
    if (count == 0) return;
    RenderDevice& device = *k.device;
    device.setTexture(0, land);
    device.setTexture(1, k.detailTexture);
    device.drawTriangles({vertices, 9, int(sizeof(TerrainVertex)), kTerrainVertexFormat, indices, count / 3});
    ++k.stats.fans;
    ++k.stats.draws;
    k.stats.triangles += count / 3;
    k.stats.vertices += 9;
}

void TerrainLevel::flushBatch() {
    TerrainContext& k = context_;
    if (k.vertexCount > 0 && k.indexCount > 0 && k.device) {
        k.device->setTexture(0, k.batch.land);
        k.device->setTexture(1, k.detailTexture);
        k.device->drawTriangles({k.vertices.data(), k.vertexCount, int(sizeof(TerrainVertex)), kTerrainVertexFormat,
                                 k.indices.data(), int(k.indexCount / 3)});
        ++k.stats.draws;
        k.stats.triangles += k.indexCount / 3;
        k.stats.vertices += k.vertexCount;
    }
    k.vertexCount = 0;
    k.indexCount = 0;
    // Entries of the grid carry the batch number in 16 bits: start the
    // numbers again before they run out.
    if (++k.batchNumber >= 0xffff) {
        std::fill(k.grid.begin(), k.grid.end(), 0xffffffffu);
        k.batchNumber = 0;
    }
}

void TerrainLevel::drawCellBatch(RenderDevice& device, int x, int z, int hidden) {
    context_.vertexCount = 0;
    context_.indexCount = 0;
    emitCellMesh(x, z, x, z, hidden);
    if (!hidden) ++context_.stats.batches;
    flushBatch();
}

int TerrainLevel::emitNested(int x, int z, int hidden) {
    // Seven levels under the top cell the vertices leave the batch's grid:
    // what the batch holds is drawn, and the cell goes on as a top of its own.
    flushBatch();
    ++context_.stats.nestedBatches;
    const TerrainBatch saved = context_.batch;
    const int answer = emitCell(*context_.device, x, z, hidden);
    context_.batch = saved;
    return answer;
}

void TerrainLevel::emitQuadrants(int x0, int z0, int x, int z, int hidden, TerrainCell& cell, uint16_t& f) {
    const bool nest = context_.batch.topShift - shift() >= kBatchMaxDepth;
    for (int i = 0; i < 4; ++i) {
        const int q = quadrantOrder(x, z)[i];
        if (!(f & (1u << q))) continue;
        const int qx = x + ((q & 1) ? halfCell_ : 0);
        const int qz = z + ((q & 2) ? halfCell_ : 0);
        const int answer = nest ? finer_->emitNested(qx, qz, hidden) : finer_->emitCellMesh(x0, z0, qx, qz, hidden);
        if (answer == 1) {
            cell.childError[q] = 0;
            f &= uint16_t(~(1u << q));
        }
    }
}

int TerrainLevel::emitCellMesh(int x0, int z0, int x, int z, int hidden) {
    TerrainCell* cell = cellAt(x, z);
    if (!cell) return 1;
    uint16_t f = cell->flags;
    cell->flags = 0;
    if (f & kCellCulled) hidden = 1;
    if (!finer_) f &= uint16_t(~kCellRefineAll);
    if (f & kCellRefineAll) {
        emitQuadrants(x0, z0, x, z, hidden, *cell, f);
        if ((f & kCellRefineAll) == kCellRefineAll) return 0;
    }
    if (hidden) return 0;
    if (!context_.batch.words) return 0;  // no height tile ready: left out this frame
    appendCellTriangles(x0, z0, x, z, withRefinedEdges(f));
    return 0;
}

void TerrainLevel::appendCellTriangles(int x0, int z0, int x, int z, uint16_t f) {
    TerrainContext& k = context_;
    const TerrainBatch& b = k.batch;
    // Never past the arrays: a full batch is drawn and goes on afresh.
    if (k.vertexCount + 9 > kBatchMaxVertices || k.indexCount + kMaxCellIndices > uint32_t(kBatchMaxIndices))
        flushBatch();
    const int g = b.gridShift, level = b.tileLevel, half = halfCell_;
    // The cell lies on the batch's grid and inside its height tile (six
    // levels at most under the top cell); one that did not would be left
    // out rather than read or written out of bounds.
    const int column0 = (x - x0) >> g, row0 = (z - z0) >> g, step = half >> g;
    const int tx = x - b.tileX, tz = z - b.tileZ;
    if (step <= 0 || column0 < 0 || row0 < 0 || column0 + 2 * step >= kBatchGridSide ||
        row0 + 2 * step >= kBatchGridSide || tx < 0 || tz < 0 || ((tx + 2 * half) >> level) > kTileSpan ||
        ((tz + 2 * half) >> level) > kTileSpan)
        return;

    // Land coordinates from the cell's centre, by masks rather than
    // remainders, so that they are right west and south of the origin too.
    const int cx = x + half, cz = z + half;
    const int landX = cx & (b.landSpan - 1), landZ = cz & (b.landSpan - 1);
    const float landScale = 1.0f / float(b.landSpan);
    const Shading shading = shadingOf(k);
    const uint32_t* words = b.words;
    TerrainVertex* vertices = k.vertices.data();
    uint32_t* grid = k.grid.data();
    const uint32_t batch = k.batchNumber;  // below 0xffff: never matches an empty entry
    int count = k.vertexCount;
    const unsigned need = neededPositions(f);
    // Every position's grid entry and height word is read, needed or not
    // (all lie inside the grid and the tile): no branch to mispredict, and
    // the words' cache misses overlap.
    uint32_t entry[9], word[9];
    unsigned shared = 0;
    for (int i = 0; i < 9; ++i) {
        const int di = kColumnOf[i], dj = kRowOf[i];
        entry[i] = grid[(row0 + dj * step) * kBatchGridSide + column0 + di * step];
        word[i] = words[((tz + dj * half) >> level) * kTileSamples + ((tx + di * half) >> level)];
        shared |= unsigned((entry[i] >> 16) == batch) << i;
    }
    uint16_t position[9];
    for (int i = 0; i < 9; ++i) position[i] = uint16_t(entry[i] & 0xffff);
    const CellAxes axes = cellAxes(shading, x, z, half, landX, landZ, landScale);
    for (unsigned fresh = need & ~shared; fresh; fresh &= fresh - 1) {
        const int i = std::countr_zero(fresh);
        const int di = kColumnOf[i], dj = kRowOf[i];
        const uint16_t at = uint16_t(count++);
        vertices[at] = shadeVertex(shading, axes, di, dj, word[i]);
        grid[(row0 + dj * step) * kBatchGridSide + column0 + di * step] = batch << 16 | at;
        position[i] = at;
    }
    k.vertexCount = count;
    k.indexCount += uint32_t(cellTriangles(f, position, k.indices.data() + k.indexCount));
}
