// The engine under the forest and the houses: nested rings of cells around
// the camera, each cell holding up to four objects (one per quarter), a
// bounding sphere and flags for the quarters with content one level finer.
// A kind (the manager that derives from ObjectRings) says how a cell is
// filled and what its objects emit; the engine keeps the rings and their
// hierarchy flags, culls against the view frustum from the coarsest level
// down, walks far to near and gathers the quads into one batch per subtree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "coms/viewfrustum.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"
#include "landscape/heightpyramid.h"
#include "landscape/objecthaze.h"
#include "landscape/streamrings.h"

// Cell flag bits 0-3: objects in the quarters; 4-7: finer quarters with content.
constexpr uint16_t kObjectQuarterBits = 0x0f;
constexpr uint16_t kObjectCellBits = 0xff;
// Levels this many above the finest draw their quarters apart where the
// level five finer reaches, so that one batch never spans too much ground.
constexpr int kObjectNestedOffset = 6;

struct ObjectVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(ObjectVertex) == 28);
constexpr uint32_t kObjectVertexFormat = kFormatPosition | kFormatDiffuse | kFormatSpecular | kFormatOneTexture;

// What the owner of the object rings sets for every kind, each frame.
struct ObjectContext {
    ObjectHaze haze;
};

// What one frame of a kind drew.
struct ObjectFrameStats {
    long long quads = 0;
    int drawCalls = 0;
    int sphereTests = 0;
};

// The largest batch side: its quads' four vertices each use up the 16-bit
// indices, one more would wrap them onto the batch's first vertices.
constexpr int kObjectBatchMaxSide = 128;
static_assert(4 * kObjectBatchMaxSide * kObjectBatchMaxSide <= 65536);
static_assert(4 * (kObjectBatchMaxSide + 1) * (kObjectBatchMaxSide + 1) > 65536);

// The quads of one draw call; each quad's six indices follow the kind's
// pattern for quad 0 (vertices 0 to 3).
struct ObjectBatch {
    std::vector<ObjectVertex> vertices;
    std::vector<uint16_t> indices;
    int vertexCount = 0;
    int indexCount = 0;
    uint16_t pattern[6] = {};

    // A side beyond kObjectBatchMaxSide gets the largest batch instead.
    ObjectBatch(int quadsSide, const uint16_t (&quadPattern)[6]);
    // Room for quadsSide x quadsSide quads (at least one), empty; false and
    // the batch unchanged for a side beyond kObjectBatchMaxSide.
    bool resize(int quadsSide);
    void clear() { vertexCount = indexCount = 0; }
    // Draws what it holds, if anything, and empties it; whether it drew.
    bool drawAndClear(RenderDevice& device);
};

// The objects' quads are placed in world space and modulated by their texture.
void beginObjectDraw(RenderDevice& device, RenderTexture* texture);

// For the kinds: a height word's material and height.
inline int sampleMaterial(uint32_t word) { return int(word >> kSampleMaterialShift); }
inline int sampleHeight(uint32_t word) { return int(word & kSampleHeightMask); }
// The 8-bit channel of colour at shift, times keep / 256, in place.
inline uint32_t scaledChannel(uint32_t colour, int shift, uint32_t keep) {
    return (((colour >> shift) & 0xff) * keep >> 8) << shift;
}
// Red, green and blue scaled so; alpha 0.
inline uint32_t scaledRgb(uint32_t colour, uint32_t keep) {
    return scaledChannel(colour, 16, keep) | scaledChannel(colour, 8, keep) | scaledChannel(colour, 0, keep);
}
// All four channels scaled so at once, for keep up to 256: two channels a
// multiply, 16 bits apart, so that no product reaches its neighbour.
inline uint32_t scaledArgb(uint32_t colour, uint32_t keep) {
    const uint32_t redBlue = ((colour & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu;
    const uint32_t alphaGreen = ((colour >> 8) & 0x00ff00ffu) * keep & 0xff00ff00u;
    return alphaGreen | redBlue;
}

// A hint that the bytes at p will be read soon; null or not, never faults.
inline void prefetchForRead(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

template <class Cell>
class ObjectRings;

template <class Cell>
class ObjectLevel : public CellRing {
public:
    ObjectLevel(ObjectRings<Cell>& owner, int shift, int width, int centreX, int centreZ)
        : CellRing(shift, width, width, centreX, centreZ),
          owner_(owner),
          cells_(size_t(this->width()) * size_t(this->width())),
          pending_(cells_.size(), 0) {}

    void link(ObjectLevel* finer, ObjectLevel* coarser) {
        finer_ = finer;
        coarser_ = coarser;
    }
    // Fills the rectangle now, or leaves it empty for fillPending when it is
    // a jump's thick strip or a deferred fill is under way here or above.
    void fillRect(int c0, int c1, int r0, int r1) override;
    // Fills the cells left for later, row by row, while the pyramid's fill
    // budget lasts; the rings call it from the coarsest level down.
    void fillPending();
    int pendingCells() const { return pendingCount_; }
    void markRect(int x0, int x1, int z0, int z1);
    uint16_t childFlags(int x, int z) const;
    // Whether the rectangle overlaps the window.
    bool contains(int x0, int x1, int z0, int z1) const;
    void drawAll(RenderDevice& device);
    void drawCell(RenderDevice& device, int x, int z, int code);
    void drawChildren(RenderDevice& device, int x, int z, int code);
    void emitCellQuads(RenderDevice& device, int x, int z, int code);

    // The cell holding a point in finest samples, null outside the window.
    const Cell* cellAt(int x, int z) const;
    const Cell& cellAtWindow(int column, int row) const { return cells_[size_t(cellIndex(column, row))]; }
    // Levels above the finest.
    int offset() const { return shift() - owner_.baseShift(); }
    // The quarter drawn last (nearest the eye) of the cell with that corner;
    // the far-to-near order is first ^ 3, first ^ 2, first ^ 1, first.
    int quarterOrigin(int x0, int z0) const;

private:
    // A cell with content that the frustum does not cull: its corner, window
    // place, code, and its quarter drawn last.
    struct Visit {
        const Cell* cell;
        int x0, z0, column, row, code, first;
    };
    bool visit(int x, int z, int code, Visit* out);
    // Calls step(corner x, corner z) for each finer quarter with content, far to near.
    template <class Step>
    void eachFinerQuarter(const Visit& v, Step step) const;
    bool windowCell(int x, int z, int* column, int* row) const;
    // The sphere's frustum code, or code itself when it is not "intersecting".
    int cullCode(const Cell& cell, int x0, int z0, int code);

    bool defers(int columns, int rows) const;
    ObjectRings<Cell>& owner_;
    std::vector<Cell> cells_;
    // Per cell: left for fillPending; such a cell stays empty meanwhile.
    std::vector<uint8_t> pending_;
    int pendingCount_ = 0;
    ObjectLevel* finer_ = nullptr;
    ObjectLevel* coarser_ = nullptr;
};

template <class Cell>
class ObjectRings {
public:
    virtual ~ObjectRings() = default;
    ObjectRings(const ObjectRings&) = delete;
    ObjectRings& operator=(const ObjectRings&) = delete;

    // Every level from the coarsest down, in finest samples.
    virtual void recentre(int x, int z);
    // The cells a jump left for later, from the coarsest level down.
    void fillPending() {
        for (int p = levelCount(); p >= 1; --p) level(p).fillPending();
    }
    int pendingCells() const {
        int n = 0;
        for (const auto& level : levels_) n += level->pendingCells();
        return n;
    }
    // Draws with the frustum's culling and eye (none: nothing is drawn).
    virtual void render(RenderDevice& device, const ViewFrustum* frustum);

    // Null draws untextured; the platform side loads and releases it.
    void setTexture(RenderTexture* texture) { texture_ = texture; }
    RenderTexture* texture() const { return texture_; }

    int baseShift() const { return baseShift_; }
    int levelCount() const { return int(levels_.size()); }
    // Position 1 (finest) to levelCount().
    ObjectLevel<Cell>& level(int position) { return *levels_[size_t(position - 1)]; }
    ObjectLevel<Cell>* levelAtPosition(int position) {
        return position < 1 || position > levelCount() ? nullptr : levels_[size_t(position - 1)].get();
    }
    HeightPyramid& pyramid() { return pyramid_; }
    const HeightPyramid& pyramid() const { return pyramid_; }
    const ObjectFrameStats& frameStats() const { return stats_; }
    const ObjectBatch& batch() const { return batch_; }
    // A batch of quadsSide x quadsSide quads from the next draw on; false
    // and the old batch kept for a side beyond kObjectBatchMaxSide.
    bool setBatchSide(int quadsSide) { return batch_.resize(quadsSide); }
    // The frame's eye, valid while drawing.
    const Vector3& eye() const { return eye_; }
    // Null: no haze. The context must outlive its registration.
    void setContext(const ObjectContext* context) { context_ = context; }
    const ObjectHaze& haze() const { return context_ ? context_->haze : kNoObjectHaze; }

protected:
    // widths: position 1 first. drawAddress: sampler 0's addressing while drawing.
    ObjectRings(int baseShift, HeightPyramid& pyramid, const std::vector<int>& widths, int centreX, int centreZ,
                uint32_t drawAddress, const uint16_t (&quadPattern)[6], int batchSide);

    // A refilled cell, already cleared, at window (column, row) of level.
    virtual void fillCell(const ObjectLevel<Cell>& level, int column, int row, Cell& cell) = 0;
    // The cell's own objects (some of flag bits 0-3 set), at the corner
    // (x0, z0) and window (column, row).
    virtual void emitObjects(RenderDevice& device, const ObjectLevel<Cell>& level, const Cell& cell, int x0, int z0,
                             int column, int row) = 0;
    // The next quad's four vertices; a full batch is drawn first.
    ObjectVertex* appendQuad(RenderDevice& device);

private:
    friend class ObjectLevel<Cell>;
    void flush(RenderDevice& device) {
        if (batch_.drawAndClear(device)) ++stats_.drawCalls;
    }

    int baseShift_;
    HeightPyramid& pyramid_;
    uint32_t drawAddress_;
    std::vector<std::unique_ptr<ObjectLevel<Cell>>> levels_;
    RenderTexture* texture_ = nullptr;
    const ObjectContext* context_ = nullptr;
    ObjectBatch batch_;
    // The frame's view, set by render.
    const ViewFrustum* frustum_ = nullptr;
    Vector3 eye_{};
    ObjectFrameStats stats_;
};

template <class Cell>
bool ObjectLevel<Cell>::defers(int columns, int rows) const {
    if (!owner_.pyramid().deferredFills()) return false;
    if (std::min(columns, rows) > kImmediateStripCells) return true;
    for (const ObjectLevel* level = this; level; level = level->coarser_)
        if (level->pendingCount_ > 0) return true;
    return false;
}
template <class Cell>
void ObjectLevel<Cell>::fillRect(int c0, int c1, int r0, int r1) {
    if (defers(c1 - c0, r1 - r0)) {
        markPendingRect(*this, cells_, pending_, pendingCount_, c0, c1, r0, r1);
        return;
    }
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            Cell& cell = cells_[size_t(cellIndex(c, r))];
            cell = Cell{};
            owner_.fillCell(*this, c, r, cell);
        }
    if (coarser_)
        coarser_->markRect(originX() + (c0 << shift()), originX() + (c1 << shift()), originZ() + (r0 << shift()),
                           originZ() + (r1 << shift()));
}

template <class Cell>
void ObjectLevel<Cell>::fillPending() {
    HeightPyramid& pyramid = owner_.pyramid();
    const int n = width();
    for (int r = 0; r < n && pendingCount_ > 0 && pyramid.fillBudgetLeft(); ++r) {
        int first = n, last = -1;
        for (int c = 0; c < n && pyramid.fillBudgetLeft(); ++c) {
            const size_t i = size_t(cellIndex(c, r));
            if (!pending_[i]) continue;
            pending_[i] = 0;
            --pendingCount_;
            cells_[i] = Cell{};
            owner_.fillCell(*this, c, r, cells_[i]);
            pyramid.takeFillCell();
            first = std::min(first, c);
            last = c;
        }
        // The new cells learn their finer content and tell the coarser levels theirs.
        if (last >= 0)
            markRect(originX() + (first << shift()), originX() + ((last + 1) << shift()), originZ() + (r << shift()),
                     originZ() + ((r + 1) << shift()));
    }
}
template <class Cell>
void ObjectLevel<Cell>::markRect(int x0, int x1, int z0, int z1) {
    const int cStart = std::max(0, (x0 - originX()) >> shift()),
              cEnd = std::min(width() - 1, (x1 - originX()) >> shift());
    const int rStart = std::max(0, (z0 - originZ()) >> shift()),
              rEnd = std::min(width() - 1, (z1 - originZ()) >> shift());
    if (finer_)
        for (int r = rStart; r <= rEnd; ++r)
            for (int c = cStart; c <= cEnd; ++c) {
                const size_t i = size_t(cellIndex(c, r));
                if (!pending_[i])
                    cells_[i].flags |= finer_->childFlags(originX() + (c << shift()), originZ() + (r << shift()));
            }
    if (coarser_) coarser_->markRect(x0, x1, z0, z1);
}

template <class Cell>
uint16_t ObjectLevel<Cell>::childFlags(int x, int z) const {
    const int c = (x - originX()) >> shift(), r = (z - originZ()) >> shift();
    uint16_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int cc = c + (k & 1), rr = r + (k >> 1);
        if (cc < 0 || rr < 0 || cc >= width() || rr >= width()) continue;
        if (cells_[size_t(cellIndex(cc, rr))].flags & kObjectCellBits) out |= uint16_t(16u << k);
    }
    return out;
}

template <class Cell>
bool ObjectLevel<Cell>::contains(int x0, int x1, int z0, int z1) const {
    const int size = width() << shift();
    return x0 < originX() + size && x1 > originX() && z0 < originZ() + size && z1 > originZ();
}

template <class Cell>
bool ObjectLevel<Cell>::windowCell(int x, int z, int* column, int* row) const {
    const int c = (x - originX()) >> shift(), r = (z - originZ()) >> shift();
    if (x < originX() || z < originZ() || c >= width() || r >= width()) return false;
    *column = c;
    *row = r;
    return true;
}

template <class Cell>
const Cell* ObjectLevel<Cell>::cellAt(int x, int z) const {
    int c = 0, r = 0;
    return windowCell(x, z, &c, &r) ? &cells_[size_t(cellIndex(c, r))] : nullptr;
}

template <class Cell>
void ObjectLevel<Cell>::drawAll(RenderDevice& device) {
    device.setSamplerState(0, kSamplerAddressU, owner_.drawAddress_);
    device.setSamplerState(0, kSamplerAddressV, owner_.drawAddress_);
    const int e = width() - 1;
    const auto visitRow = [&](int r) {
        const int z = originZ() + (r << shift());
        for (int j = 0; j < e - j; ++j) {
            drawCell(device, originX() + (j << shift()), z, kSphereIntersecting);
            drawCell(device, originX() + ((e - j) << shift()), z, kSphereIntersecting);
        }
        if (width() % 2) drawCell(device, originX() + ((e / 2) << shift()), z, kSphereIntersecting);
    };
    for (int i = 0; i < e - i; ++i) {
        visitRow(i);
        visitRow(e - i);
    }
    if (width() % 2) visitRow(e / 2);
    owner_.flush(device);  // under the objects' addressing, as every cell's quads
    device.setSamplerState(0, kSamplerAddressU, kAddressWrap);
    device.setSamplerState(0, kSamplerAddressV, kAddressWrap);
}

template <class Cell>
int ObjectLevel<Cell>::cullCode(const Cell& cell, int x0, int z0, int code) {
    if (code != kSphereIntersecting || !owner_.frustum_) return code;
    const LandscapeParams& p = owner_.pyramid().params();
    const float half = float(1 << (shift() - 1));
    const Vector3 centre{(float(x0) + half) * p.sampleSpacing, float(cell.midHeight) * p.heightScale,
                         (float(z0) + half) * p.sampleSpacing};
    ++owner_.stats_.sphereTests;
    return owner_.frustum_->testSphere(centre, float(cell.radius));
}

template <class Cell>
int ObjectLevel<Cell>::quarterOrigin(int x0, int z0) const {
    const float spacing = owner_.pyramid().params().sampleSpacing;
    const float half = float(1 << (shift() - 1));
    const float cx = (float(x0) + half) * spacing, cz = (float(z0) + half) * spacing;
    return (owner_.eye_.x > cx ? 1 : 0) + (owner_.eye_.z > cz ? 2 : 0);
}

template <class Cell>
void ObjectLevel<Cell>::drawCell(RenderDevice& device, int x, int z, int code) {
    const int o = offset();
    if (o >= kObjectNestedOffset) {
        const ObjectLevel* reach = owner_.levelAtPosition(o + 1 - 5);
        if (reach && reach->contains(x, x + (1 << shift()), z, z + (1 << shift()))) {
            drawChildren(device, x, z, code);
            return;
        }
    }
    // The cells' quads share draws: one texture and the same states for
    // all, drawn in order, a full batch at a time.
    emitCellQuads(device, x, z, code);
}

template <class Cell>
bool ObjectLevel<Cell>::visit(int x, int z, int code, Visit* out) {
    int c = 0, r = 0;
    if (!windowCell(x, z, &c, &r)) return false;
    const Cell& cell = cells_[size_t(cellIndex(c, r))];
    if (!(cell.flags & kObjectCellBits)) return false;
    const int x0 = originX() + (c << shift()), z0 = originZ() + (r << shift());
    code = cullCode(cell, x0, z0, code);
    if (code == kSphereOutside) return false;
    *out = Visit{&cell, x0, z0, c, r, code, quarterOrigin(x0, z0)};
    return true;
}

template <class Cell>
template <class Step>
void ObjectLevel<Cell>::eachFinerQuarter(const Visit& v, Step step) const {
    if (!finer_) return;
    const int half = 1 << (shift() - 1);
    for (int n = 3; n >= 0; --n) {
        const int k = v.first ^ n;
        if (v.cell->flags & (16u << k)) step(v.x0 + (k & 1) * half, v.z0 + (k >> 1) * half);
    }
}

template <class Cell>
void ObjectLevel<Cell>::drawChildren(RenderDevice& device, int x, int z, int code) {
    Visit v{};
    if (!visit(x, z, code, &v)) return;
    eachFinerQuarter(v, [&](int qx, int qz) { finer_->drawCell(device, qx, qz, v.code); });
}

template <class Cell>
void ObjectLevel<Cell>::emitCellQuads(RenderDevice& device, int x, int z, int code) {
    Visit v{};
    if (!visit(x, z, code, &v)) return;
    // The finer cells start loading together instead of each waiting on
    // memory in turn (in a plain loop: the compiler may drop a call that
    // only prefetches).
    if (finer_) {
        const int half = 1 << (shift() - 1);
        for (int k = 0; k < 4; ++k)
            if (v.cell->flags & (16u << k))
                prefetchForRead(finer_->cellAt(v.x0 + (k & 1) * half, v.z0 + (k >> 1) * half));
    }
    eachFinerQuarter(v, [&](int qx, int qz) { finer_->emitCellQuads(device, qx, qz, v.code); });
    if (v.cell->flags & kObjectQuarterBits) owner_.emitObjects(device, *this, *v.cell, v.x0, v.z0, v.column, v.row);
}

template <class Cell>
ObjectRings<Cell>::ObjectRings(int baseShift, HeightPyramid& pyramid, const std::vector<int>& widths, int centreX,
                               int centreZ, uint32_t drawAddress, const uint16_t (&quadPattern)[6], int batchSide)
    : baseShift_(std::clamp(baseShift, 1, 16)),
      pyramid_(pyramid),
      drawAddress_(drawAddress),
      batch_(batchSide, quadPattern) {
    const int count = int(widths.size());
    for (int p = 0; p < count; ++p)
        levels_.push_back(
            std::make_unique<ObjectLevel<Cell>>(*this, baseShift_ + p, widths[size_t(p)], centreX, centreZ));
    for (int p = 0; p < count; ++p)
        levels_[size_t(p)]->link(p > 0 ? levels_[size_t(p - 1)].get() : nullptr,
                                 p + 1 < count ? levels_[size_t(p + 1)].get() : nullptr);
}

template <class Cell>
void ObjectRings<Cell>::recentre(int x, int z) {
    for (int p = levelCount(); p >= 1; --p) level(p).recentre(x, z);
}

template <class Cell>
void ObjectRings<Cell>::render(RenderDevice& device, const ViewFrustum* frustum) {
    stats_ = ObjectFrameStats{};
    if (!frustum || levels_.empty()) return;
    frustum_ = frustum;
    eye_ = frustum->eye;
    beginObjectDraw(device, texture_);
    batch_.clear();
    level(levelCount()).drawAll(device);
    frustum_ = nullptr;
}

template <class Cell>
ObjectVertex* ObjectRings<Cell>::appendQuad(RenderDevice& device) {
    if (batch_.vertexCount + 4 > int(batch_.vertices.size())) flush(device);
    ObjectVertex* v = batch_.vertices.data() + batch_.vertexCount;
    batch_.vertexCount += 4;
    batch_.indexCount += 6;
    ++stats_.quads;
    return v;
}
