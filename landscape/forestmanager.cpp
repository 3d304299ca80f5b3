#include "landscape/forestmanager.h"

#include <algorithm>
#include <cmath>

#include "coms/viewfrustum.h"
#include "landscape/heightpyramid.h"
#include "landscape/objecthaze.h"
#include "landscape/tilegeometry.h"
#include "landscape/treepainting.h"

ForestManager* activeForest = nullptr;
TreeGeometry treeGeometry;

const TreeSprite kTreeSprites[5] = {{0, 0, 0, 0, 0, 0},
                                    {1.7f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f},
                                    {1.2f, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f},
                                    {0.8f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f},
                                    {0.4f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f}};

namespace {

constexpr int kMaterialForest = 4;
constexpr int kMaterialTown = 6;

int materialOf(uint32_t word) { return int(word >> kSampleMaterialShift); }
int heightOf(uint32_t word) { return int(word & kSampleHeightMask); }

int significantBits(int v) {
    int n = 0;
    while (v > 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

uint32_t scaled(uint32_t colour, int shift, uint32_t keep) { return (((colour >> shift) & 0xff) * keep >> 8) << shift; }

}  // namespace

int treeKindOf(int levelOffset, int material) {
    if (material == kMaterialForest) {
        static constexpr int kinds[4] = {0, 3, 2, 1};
        return levelOffset >= 0 && levelOffset < 4 ? kinds[levelOffset] : 0;
    }
    if (material == kMaterialTown) return levelOffset == 0 ? 4 : 0;
    return 0;
}

int forestBaseShift(float sampleSpacing, int amount) {
    amount = std::clamp(amount, kForestMinAmount, kForestMaxAmount);
    const double t = amount < 100 ? 4.0 * (100 / amount) : 4.0;
    const double ratio = sampleSpacing > 0 ? t / sampleSpacing : 0;
    return std::max(1, significantBits(int(std::clamp(ratio, 0.0, 1e9))));
}

void buildTreeGeometry(int side, int quadsSide) {
    TreeGeometry& g = treeGeometry;
    side = std::max(side, 2);
    g.side = side;
    g.facing.assign(size_t(side) * size_t(side), FacingEntry{});
    const int h = side / 2;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double di = i - h, dj = j - h;
            const double r = std::sqrt(di * di + dj * dj + 0.001);
            FacingEntry& e = g.facing[size_t(i) * size_t(side) + size_t(j)];
            e.x = float(-di / r);
            e.z = float(dj / r);
            const int alpha = std::clamp(int((1.0 - r / h) * 455.5), 0, 255);
            e.alpha = uint32_t(alpha) << 24;
            if (r < kFacingExact) e.x = kFacingExact;
        }
    }
    const size_t quads = size_t(quadsSide) * size_t(quadsSide);
    g.vertices.assign(quads * 4, TreeVertex{});
    g.indices.resize(quads * 6);
    for (size_t q = 0; q < quads; ++q) {
        const uint16_t v = uint16_t(4 * q);
        const uint16_t pattern[6] = {
            v, uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)};
        std::copy(pattern, pattern + 6, g.indices.begin() + ptrdiff_t(q * 6));
    }
    g.vertexCount = g.indexCount = 0;
    buildTintRamps(tintRamps);
}

ForestLevel::ForestLevel(ForestManager& forest, int shift, int width, int centreX, int centreZ)
    : CellRing(shift, width, width, centreX, centreZ),
      forest_(forest),
      cells_(size_t(this->width()) * size_t(this->width())) {}

void ForestLevel::fillRect(int c0, int c1, int r0, int r1) {
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) fillCell(c, r);
    if (coarser_)
        coarser_->markRect(originX() + (c0 << shift()), originX() + (c1 << shift()), originZ() + (r0 << shift()),
                           originZ() + (r1 << shift()));
}

int ForestLevel::fillCell(int c, int r) {
    ForestCell& cell = cells_[size_t(cellIndex(c, r))];
    cell = ForestCell{};
    const int a = forest_.baseShift();
    const int half = 1 << (shift() - 1);
    const int cx = originX() + (c << shift()) + half;
    const int cz = originZ() + (r << shift()) + half;
    HeightPyramid& pyramid = forest_.pyramid();
    int level = shift() - std::min(a - 1, 2) - 1;
    void* data = nullptr;
    pyramid.firstDataNowFrom(&level, cx, cz, &data);
    const StreamTile* tile = data ? pyramid.tileAt(level, cx, cz) : nullptr;
    // A tile too coarse for samples half a cell apart leaves the cell empty.
    if (!tile || level > shift() - 1) return 0;
    const int step = 1 << (shift() - level - 1);
    const int col = (cx - tile->originX()) >> level;
    const int row = (cz - tile->originZ()) >> level;
    if (col - step < 0 || row - step < 0 || col + step > kTileSpan || row + step > kTileSpan) return 0;
    const uint32_t* words = static_cast<const uint32_t*>(data);
    uint32_t s[3][3];  // [j + 1][i + 1]
    int lo = 65535, hi = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const uint32_t w = words[(row + j * step) * kTileSamples + col + i * step];
            s[j + 1][i + 1] = w;
            lo = std::min(lo, heightOf(w));
            hi = std::max(hi, heightOf(w));
        }
    const LandscapeParams& p = pyramid.params();
    cell.midHeight = uint16_t((lo + hi) / 2);
    const double radius = (double(hi - lo) * p.heightScale + kTreeSize) * 0.5 + double(half) * p.sampleSpacing * 1.4;
    cell.radius = uint16_t(std::clamp(radius, 0.0, 65535.0));
    const int offset = shift() - a;
    if (offset > 3) return 0;
    const uint8_t* noise = pyramid.groundNoise();
    for (int k = 0; k < 4; ++k) {
        const int xh = k & 1, zh = k >> 1;
        // The quarter's corner sample at (i, j), with i, j in {-1, 0}.
        const int i = xh - 1, j = zh - 1;
        const int kind = treeKindOf(offset, materialOf(s[j + 1][i + 1]));
        if (kind == 0) continue;
        const int nz = (originZ() + (r << shift()) + zh) & 511;
        const int nx = (originX() + (c << shift()) + xh) & 511;
        const uint8_t* q = noise + size_t(512 * nz + nx);
        const int jx = (q[0] * q[0]) & 255, jz = (q[0] * q[1]) & 255;
        cell.kinds[k] = uint8_t(kind);
        cell.jitterX[k] = uint8_t(jx);
        cell.jitterZ[k] = uint8_t(jz);
        cell.sizes[k] = q[2];
        cell.tints[k] = uint8_t((jx + jz) & 255);
        cell.flags |= uint16_t(1u << k);
        const int64_t h00 = heightOf(s[j + 1][i + 1]), h10 = heightOf(s[j + 1][i + 2]);
        const int64_t h01 = heightOf(s[j + 2][i + 1]), h11 = heightOf(s[j + 2][i + 2]);
        cell.treeHeights[k] =
            uint16_t(((h00 * (256 - jx) + h10 * jx) * (256 - jz) + (h01 * (256 - jx) + h11 * jx) * jz) >> 16);
    }
    return 1;
}

void ForestLevel::markRect(int x0, int x1, int z0, int z1) {
    const int cStart = std::max(0, (x0 - originX()) >> shift()),
              cEnd = std::min(width() - 1, (x1 - originX()) >> shift());
    const int rStart = std::max(0, (z0 - originZ()) >> shift()),
              rEnd = std::min(width() - 1, (z1 - originZ()) >> shift());
    if (finer_)
        for (int r = rStart; r <= rEnd; ++r)
            for (int c = cStart; c <= cEnd; ++c)
                cells_[size_t(cellIndex(c, r))].flags |=
                    finer_->childFlags(originX() + (c << shift()), originZ() + (r << shift()));
    if (coarser_) coarser_->markRect(x0, x1, z0, z1);
}

uint16_t ForestLevel::childFlags(int x, int z) const {
    const int c = (x - originX()) >> shift(), r = (z - originZ()) >> shift();
    uint16_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int cc = c + (k & 1), rr = r + (k >> 1);
        if (cc < 0 || rr < 0 || cc >= width() || rr >= width()) continue;
        if (cells_[size_t(cellIndex(cc, rr))].flags & 0xff) out |= uint16_t(16u << k);
    }
    return out;
}

bool ForestLevel::contains(int x0, int x1, int z0, int z1) const {
    const int size = width() << shift();
    return x0 < originX() + size && x1 > originX() && z0 < originZ() + size && z1 > originZ();
}

const ForestCell* ForestLevel::cellAt(int x, int z) const {
    const int c = (x - originX()) >> shift(), r = (z - originZ()) >> shift();
    if (x < originX() || z < originZ() || c >= width() || r >= width()) return nullptr;
    return &cells_[size_t(cellIndex(c, r))];
}

ForestCell* ForestLevel::cellAt(int x, int z, int* column, int* row) {
    const int c = (x - originX()) >> shift(), r = (z - originZ()) >> shift();
    if (x < originX() || z < originZ() || c >= width() || r >= width()) return nullptr;
    *column = c;
    *row = r;
    return &cells_[size_t(cellIndex(c, r))];
}

void ForestLevel::drawAll(RenderDevice& device) {
    device.setSamplerState(0, kSamplerAddressU, kAddressClamp);
    device.setSamplerState(0, kSamplerAddressV, kAddressClamp);
    const int e = width() - 1;
    const auto visitRow = [&](int r) {
        for (int j = 0; j < e - j; ++j) {
            drawCell(device, originX() + (j << shift()), originZ() + (r << shift()), kSphereIntersecting);
            drawCell(device, originX() + ((e - j) << shift()), originZ() + (r << shift()), kSphereIntersecting);
        }
        if (width() % 2)
            drawCell(device, originX() + ((e / 2) << shift()), originZ() + (r << shift()), kSphereIntersecting);
    };
    for (int i = 0; i < e - i; ++i) {
        visitRow(i);
        visitRow(e - i);
    }
    if (width() % 2) visitRow(e / 2);
    device.setSamplerState(0, kSamplerAddressU, kAddressWrap);
    device.setSamplerState(0, kSamplerAddressV, kAddressWrap);
}

int ForestLevel::cullCode(const ForestCell& cell, int x0, int z0, int code) {
    if (code != kSphereIntersecting || !forest_.frustum_) return code;
    const LandscapeParams& p = forest_.pyramid().params();
    const float half = float(1 << (shift() - 1));
    const Vector3 centre{(float(x0) + half) * p.sampleSpacing, float(cell.midHeight) * p.heightScale,
                         (float(z0) + half) * p.sampleSpacing};
    ++forest_.stats_.sphereTests;
    return forest_.frustum_->testSphere(centre, float(cell.radius));
}

int ForestLevel::quarterOrigin(int x0, int z0) const {
    const float spacing = forest_.pyramid_.params().sampleSpacing;
    const float half = float(1 << (shift() - 1));
    const float cx = (float(x0) + half) * spacing, cz = (float(z0) + half) * spacing;
    return (forest_.eye_.x > cx ? 1 : 0) + (forest_.eye_.z > cz ? 2 : 0);
}

void ForestLevel::drawCell(RenderDevice& device, int x, int z, int code) {
    const int offset = shift() - forest_.baseShift();
    if (offset >= 6) {
        ForestLevel* finer = forest_.levelAtPosition(offset + 1 - 5);
        if (finer && finer->contains(x, x + (1 << shift()), z, z + (1 << shift()))) {
            drawChildren(device, x, z, code);
            return;
        }
    }
    treeGeometry.vertexCount = treeGeometry.indexCount = 0;
    emitCellQuads(device, x, z, code);
    forest_.flush(device);
}

void ForestLevel::drawChildren(RenderDevice& device, int x, int z, int code) {
    int c = 0, r = 0;
    const ForestCell* cell = cellAt(x, z, &c, &r);
    if (!cell || !(cell->flags & 0xff)) return;
    const int x0 = originX() + (c << shift()), z0 = originZ() + (r << shift());
    code = cullCode(*cell, x0, z0, code);
    if (code == kSphereOutside || !finer_) return;
    const int first = quarterOrigin(x0, z0);
    const int half = 1 << (shift() - 1);
    for (int n = 3; n >= 0; --n) {
        const int k = first ^ n;
        if (cell->flags & (16u << k)) finer_->drawCell(device, x0 + (k & 1) * half, z0 + (k >> 1) * half, code);
    }
}

void ForestLevel::emitCellQuads(RenderDevice& device, int x, int z, int code) {
    int c = 0, r = 0;
    const ForestCell* cell = cellAt(x, z, &c, &r);
    if (!cell || !(cell->flags & 0xff)) return;
    const int x0 = originX() + (c << shift()), z0 = originZ() + (r << shift());
    code = cullCode(*cell, x0, z0, code);
    if (code == kSphereOutside) return;
    const int first = quarterOrigin(x0, z0);
    const int half = 1 << (shift() - 1);
    if (finer_)
        for (int n = 3; n >= 0; --n) {
            const int k = first ^ n;
            if (cell->flags & (16u << k))
                finer_->emitCellQuads(device, x0 + (k & 1) * half, z0 + (k >> 1) * half, code);
        }
    if (shift() - forest_.baseShift() <= 3 && (cell->flags & 15)) emitTrees(device, *cell, x0, z0, c, r);
}

void ForestLevel::emitTrees(RenderDevice& device, const ForestCell& cell, int x0, int z0, int column, int row) {
    const LandscapeParams& p = forest_.pyramid().params();
    const Vector3& eye = forest_.eye_;
    const float half = float(1 << (shift() - 1));
    const float cx = (float(x0) + half) * p.sampleSpacing, cz = (float(z0) + half) * p.sampleSpacing;
    const float y = float(cell.midHeight) * p.heightScale;
    if (y - eye.y < forest_.heightLimit_) return;
    const ObjectHazeAt haze = objectHazeAt(objectHaze, cx, y, cz, eye, 0.9f);
    const uint32_t hz = haze.amount, keep = 255 - hz;
    const uint32_t specular = scaled(haze.colour, 16, hz) | scaled(haze.colour, 8, hz) | scaled(haze.colour, 0, hz);
    const float unit = half * p.sampleSpacing / 256;
    const int n = treeGeometry.side, w = width();
    const int offset = shift() - forest_.baseShift();
    const int first = quarterOrigin(x0, z0);
    for (int q = 3; q >= 0; --q) {
        const int k = first ^ q;
        if (!(cell.flags & (1u << k)) || cell.kinds[k] < 1 || cell.kinds[k] > 4) continue;
        const int xh = k & 1, zh = k >> 1;
        const float x = cx + float(cell.jitterX[k] + 256 * xh - 256) * unit;
        const float z = cz + float(cell.jitterZ[k] + 256 * zh - 256) * unit;
        const int fr = std::clamp(((zh + 2 * row) * n) / (2 * w), 0, n - 1);
        const int fc = std::clamp(((xh + 2 * column) * n) / (2 * w), 0, n - 1);
        const FacingEntry& f = treeGeometry.at(fr, fc);
        if (f.alpha == 0) continue;
        const TreeSprite& sprite = kTreeSprites[cell.kinds[k]];
        const float s = float(cell.sizes[k] + 256) * kTreeSize / 1024 * sprite.width;
        const float height = 3 * s * sprite.height;
        float ex = s * f.x, ez = s * f.z;
        if (f.x > 2) {
            const float dx = x - eye.x, dz = z - eye.z;
            const float l = std::sqrt(dx * dx + dz * dz + 0.0001f);
            ex = s * -dz / l;
            ez = s * dx / l;
        }
        const uint32_t tint = (tintRamps[size_t(offset)][cell.tints[k]] & 0xffffff) | f.alpha;
        const uint32_t top =
            scaled(tint, 24, keep) | scaled(tint, 16, keep) | scaled(tint, 8, keep) | scaled(tint, 0, keep);
        const uint32_t bottom = (top & 0xff000000) | 0x203020;
        const float y0 = float(cell.treeHeights[k]) * p.heightScale;
        if (treeGeometry.vertexCount + 4 > int(treeGeometry.vertices.size())) forest_.flush(device);
        TreeVertex* v = treeGeometry.vertices.data() + treeGeometry.vertexCount;
        v[0] = {x + ex, y0, z + ez, bottom, specular, sprite.leftU, sprite.baseV};
        v[1] = {x - ex, y0, z - ez, bottom, specular, sprite.rightU, sprite.baseV};
        v[2] = {x + ex, y0 + height, z + ez, top, specular, sprite.leftU, sprite.topV};
        v[3] = {x - ex, y0 + height, z - ez, top, specular, sprite.rightU, sprite.topV};
        treeGeometry.vertexCount += 4;
        treeGeometry.indexCount += 6;
        ++forest_.stats_.quads;
    }
}

ForestManager::ForestManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ)
    : baseShift_(std::clamp(baseShift, 1, 16)),
      amount_(std::clamp(amount, kForestMinAmount, kForestMaxAmount)),
      heightLimit_(0),
      pyramid_(pyramid) {
    activeForest = this;
    heightLimit_ = -float(1 << (baseShift_ - 1)) * float(amount_) * pyramid.params().sampleSpacing * kTreeSize;
    int widths[kForestLevelCount];
    widths[kForestLevelCount - 1] = std::min(amount_, 11);
    for (int p = kForestLevelCount - 2; p >= 0; --p) widths[p] = std::min(amount_, 2 * widths[p + 1] - 3);
    for (int p = 0; p < kForestLevelCount; ++p)
        levels_.push_back(std::make_unique<ForestLevel>(*this, baseShift_ + p, widths[p], centreX, centreZ));
    for (int p = 0; p < kForestLevelCount; ++p)
        levels_[size_t(p)]->link(p > 0 ? levels_[size_t(p - 1)].get() : nullptr,
                                 p + 1 < kForestLevelCount ? levels_[size_t(p + 1)].get() : nullptr);
    buildTreeGeometry(2 * amount_, kForestBatchSide);
}

ForestManager::~ForestManager() {
    if (activeForest == this) activeForest = nullptr;
}

ForestLevel* ForestManager::levelAtPosition(int position) {
    if (position < 1 || position > kForestLevelCount) return nullptr;
    return levels_[size_t(position - 1)].get();
}

void ForestManager::recentre(int x, int z) {
    for (int p = kForestLevelCount; p >= 1; --p) level(p).recentre(x, z);
}

void ForestManager::flush(RenderDevice& device) {
    TreeGeometry& g = treeGeometry;
    if (g.vertexCount > 0) {
        TriangleList list;
        list.vertices = g.vertices.data();
        list.vertexCount = g.vertexCount;
        list.stride = int(sizeof(TreeVertex));
        list.format = kTreeVertexFormat;
        list.indices = g.indices.data();
        list.triangleCount = g.indexCount / 3;
        device.drawTriangles(list);
        ++stats_.drawCalls;
    }
    g.vertexCount = g.indexCount = 0;
}

void ForestManager::render(RenderDevice& device, const ViewFrustum* frustum) {
    stats_ = ForestFrameStats{};
    if (!frustum) return;
    frustum_ = frustum;
    eye_ = frustum->eye;
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    device.setStageState(0, kStageAlphaOp, kOpModulate);
    device.setTexture(0, texture_);
    level(kForestLevelCount).drawAll(device);
    frustum_ = nullptr;
}
