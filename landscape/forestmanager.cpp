/*
 * Plants up to four trees in a grid cell and draws them as upright quads turned to the eye, fading
 * towards the edge of their ring. fillCell reads ground samples around the cell's centre and
 * stores kinds, jitter, sizes and foot heights; emitObjects builds vertices from these without
 * reading the ground again. The constructor prepares the tables emitObjects needs: facing and
 * fade, the steps from a ring's half cells into them, and the tints. In both methods bit 0 of a
 * quarter's number is its x half and bit 1 its z half.
 */
#include "landscape/forestmanager.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "landscape/objecthaze.h"
#include "landscape/tilegeometry.h"
#include "landscape/treepainting.h"

ForestManager* activeForest = nullptr;

// Indexed by the kinds treeKindOf returns. Kind 0 means no tree and emitObjects masks it out, so
// the first entry is never drawn.
const TreeSprite kTreeSprites[5] = {{0, 0, 0, 0, 0, 0},
                                    {1.7f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f},
                                    {1.2f, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f},
                                    {0.8f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f},
                                    {0.4f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f}};

namespace {

constexpr int kMaterialForest = 4;
constexpr int kMaterialTown = 6;

// Worked out from the last entry back, each width being twice the next less 3 unless the amount
// caps it: 11 is preceded by 19, and 19 by 35.
std::vector<int> forestWidths(int amount) {
    amount = std::clamp(amount, kForestMinAmount, kForestMaxAmount);
    std::vector<int> widths(kForestLevelCount);
    widths[kForestLevelCount - 1] = std::min(amount, 11);
    for (int p = kForestLevelCount - 2; p >= 0; --p)
        widths[size_t(p)] = std::min(amount, 2 * widths[size_t(p + 1)] - 3);
    return widths;
}

}  // namespace

// levelOffset is the ring's shift less the base shift. Forest ground has no trees at offset 0 and
// wider sprites as the cells grow; town ground has trees at offset 0 only.
int treeKindOf(int levelOffset, int material) {
    if (material == kMaterialForest) {
        static constexpr int kinds[4] = {0, 3, 2, 1};
        return levelOffset >= 0 && levelOffset < 4 ? kinds[levelOffset] : 0;
    }
    if (material == kMaterialTown) return levelOffset == 0 ? 4 : 0;
    return 0;
}

// Finds the smallest shift, at least 1, whose cell of 1 << shift samples is wider than t. With
// spacing 1.5 and amount 100 the ratio 2.67 is cut to 2, giving shift 2 and cells 6 wide. Half
// cells are computed as 1 << (shift - 1), hence the minimum of 1.
int forestBaseShift(float sampleSpacing, int amount) {
    amount = std::clamp(amount, kForestMinAmount, kForestMaxAmount);
    // The inner division is whole: 50 gives 8, but 51 to 99 give 4, the same as 100.
    const double t = amount < 100 ? 4.0 * (100 / amount) : 4.0;
    const double ratio = sampleSpacing > 0 ? t / sampleSpacing : 0;
    return std::max(1, int(std::bit_width(unsigned(std::clamp(ratio, 0.0, 1e9)))));
}

TreeFacing buildTreeFacing(int side) {
    TreeFacing g;
    side = std::max(side, 2);
    g.side = side;
    const int h = side / 2;
    g.centre = h;
    const size_t count = size_t(h + 1) * size_t(h + 1);
    g.alphas.assign(count, 0);
    g.directions.assign(2 * count, 0.0f);
    // Rows and columns from the centre on; at() gives the others their signs.
    for (int i = h; i <= 2 * h; ++i) {
        for (int j = h; j <= 2 * h; ++j) {
            const double di = i - h, dj = j - h;
            // The 0.001 keeps r above zero at the centre, where both distances are 0.
            const double r = std::sqrt(di * di + dj * dj + 0.001);
            const size_t e = g.index(i, j);
            // Close to the centre one direction per half cell is too coarse, so a marker takes the
            // place of the x component. emitObjects looks for values above 2, which no unit vector
            // has.
            g.directions[2 * e] = r < kFacingExact ? kFacingExact : float(-di / r);
            g.directions[2 * e + 1] = float(dj / r);
            // Opaque up to about 0.44 of the radius, then falling linearly to 0 at the edge; at
            // 0.75 of it the alpha is 113.
            g.alphas[e] = uint8_t(std::clamp(int((1.0 - r / h) * 455.5), 0, 255));
        }
    }
    return g;
}

void ForestManager::fillCell(const ForestLevel& cells, int c, int r, ForestCell& cell) {
    const int a = baseShift();
    const int shift = cells.shift(), originX = cells.originX(), originZ = cells.originZ();
    const int half = 1 << (shift - 1);
    const int cx = originX + (c << shift) + half;
    const int cz = originZ + (r << shift) + half;
    HeightPyramid& pyramid = this->pyramid();
    // The level to ask for first. It comes back through the pointer, so everything below must use
    // the returned value.
    int level = shift - std::min(a - 1, 2) - 1;
    void* data = nullptr;
    pyramid.firstDataNowFrom(&level, cx, cz, &data);
    const StreamTile* tile = data ? pyramid.tileAt(level, cx, cz) : nullptr;
    // A tile too coarse for samples half a cell apart leaves the cell empty.
    if (!tile || level > shift - 1) return;
    // Half a cell, measured in samples of the tile found.
    const int step = 1 << (shift - level - 1);
    const int col = (cx - tile->originX()) >> level;
    const int row = (cz - tile->originZ()) >> level;
    // All nine samples must come from this one tile; index kTileSpan is still valid, as a row
    // holds one sample more than the span.
    if (col - step < 0 || row - step < 0 || col + step > kTileSpan || row + step > kTileSpan) return;
    const uint32_t* words = static_cast<const uint32_t*>(data);
    uint32_t s[3][3];  // [j + 1][i + 1]
    int lo = 65535, hi = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const uint32_t w = words[(row + j * step) * kTileSamples + col + i * step];
            s[j + 1][i + 1] = w;
            lo = std::min(lo, sampleHeight(w));
            hi = std::max(hi, sampleHeight(w));
        }
    const LandscapeParams& p = pyramid.params();
    cell.midHeight = uint16_t((lo + hi) / 2);
    // Half the height range and tree size, plus roughly half the cell's diagonal.
    const double radius = (double(hi - lo) * p.heightScale + kTreeSize) * 0.5 + double(half) * p.sampleSpacing * 1.4;
    cell.radius = uint16_t(std::clamp(radius, 0.0, 65535.0));
    const int offset = shift - a;
    // Coarser cells keep their height and radius but get no trees.
    if (offset > 3) return;
    const uint8_t* noise = pyramid.groundNoise();
    for (int k = 0; k < 4; ++k) {
        const int xh = k & 1, zh = k >> 1;
        // The quarter's corner sample at (i, j), with i, j in {-1, 0}.
        const int i = xh - 1, j = zh - 1;
        const int kind = treeKindOf(offset, sampleMaterial(s[j + 1][i + 1]));
        if (kind == 0) continue;
        // The noise is chosen by position, wrapped at 512, so refilling a cell from the same noise
        // puts its trees back where they were.
        const int nz = (originZ + (r << shift) + zh) & 511;
        const int nx = (originX + (c << shift) + xh) & 511;
        const uint8_t* q = noise + size_t(512 * nz + nx);
        const int jx = (q[0] * q[0]) & 255, jz = (q[0] * q[1]) & 255;
        cell.kinds[k] = uint8_t(kind);
        cell.jitterX[k] = uint8_t(jx);
        cell.jitterZ[k] = uint8_t(jz);
        cell.sizes[k] = q[2];
        cell.flags |= uint16_t(1u << k);
        // Bilinear height at the jittered spot, in 1/256 steps. The weights add up to 65536, which
        // the shift by 16 removes; the largest heights would overflow 32 bits. With jx = 128 and
        // jz = 0, corners 100 and 200 give 150.
        const int64_t h00 = sampleHeight(s[j + 1][i + 1]), h10 = sampleHeight(s[j + 1][i + 2]);
        const int64_t h01 = sampleHeight(s[j + 2][i + 1]), h11 = sampleHeight(s[j + 2][i + 2]);
        cell.treeHeights[k] =
            uint16_t(((h00 * (256 - jx) + h10 * jx) * (256 - jz) + (h01 * (256 - jx) + h11 * jx) * jz) >> 16);
    }
}

void ForestManager::emitObjects(RenderDevice& device, const ForestLevel& level, const ForestCell& cell, int x0, int z0,
                                int column, int row) {
    const LandscapeParams& p = pyramid().params();
    const Vector3& eye = this->eye();
    const float y = float(cell.midHeight) * p.heightScale;
    // The limit is negative, so this drops cells far below the eye.
    if (y - eye.y < heightLimit_) return;
    const int offset = level.offset();
    if (offset < 0 || offset >= int(facingSteps_.size())) return;
    // The quarters' facing entries first: a cell whose trees the ring's
    // edge fades out entirely costs no haze and no per-tree work.
    const std::vector<uint16_t>& steps = facingSteps_[size_t(offset)];
    // Also returns when the ring has no steps at all, because the vector is then empty.
    if (size_t(2 * std::max(column, row) + 1) >= steps.size()) return;
    const int rows[2] = {steps[size_t(2 * row)], steps[size_t(2 * row + 1)]};
    const int columns[2] = {steps[size_t(2 * column)], steps[size_t(2 * column + 1)]};
    // Without branches: which quarters draw is as good as random.
    unsigned drawn = 0;
    for (int k = 0; k < 4; ++k)
        drawn |= unsigned((cell.flags >> k) & 1 & (unsigned(cell.kinds[k] - 1) < 4) &
                          (facing_.alphas[facing_.index(rows[k >> 1], columns[k & 1])] != 0))
                 << k;
    if (!drawn) return;
    const float half = float(1 << (level.shift() - 1));
    const float cx = (float(x0) + half) * p.sampleSpacing, cz = (float(z0) + half) * p.sampleSpacing;
    // One haze value serves the whole cell: the tint is scaled by what the haze leaves, and the
    // haze colour is added as specular.
    const ObjectHazeAt haze = objectHazeAt(this->haze(), cx, y, cz, eye, 0.9f);
    const uint32_t hz = haze.amount, keep = 255 - hz;
    const uint32_t specular = scaledRgb(haze.colour, hz);
    const float unit = half * p.sampleSpacing / 256;
    const int first = level.quarterOrigin(x0, z0);
    // Copies: the vertices' float and 32-bit stores may alias the cell's
    // bytes, the eye and the ramps as far as the compiler knows, and it
    // would read them anew for every quad.
    const ForestCell c = cell;
    const float eyeX = eye.x, eyeZ = eye.z, heightScale = p.heightScale;
    const uint32_t* const tintRamp = tints_[size_t(offset)].data();
    int order[4], count = 0;
    // Goes from the quarter diagonally opposite first to first itself, as the drawing order
    // matters for blended quads; first = 1 gives 2, 3, 0, 1. An undrawn quarter does not advance
    // count, so the next one overwrites it.
    for (int q = 3; q >= 0; --q) {
        order[count] = first ^ q;
        count += int(drawn >> (first ^ q)) & 1;
    }
    for (int n = 0; n < count; ++n) {
        const int k = order[n];
        const int xh = k & 1, zh = k >> 1;
        // The same jitter fractions as in fillCell, so the foot stands at the spot whose height
        // was interpolated.
        const float x = cx + float(c.jitterX[k] + 256 * xh - 256) * unit;
        const float z = cz + float(c.jitterZ[k] + 256 * zh - 256) * unit;
        const FacingEntry f = facing_.at(rows[zh], columns[xh]);
        const TreeSprite& sprite = kTreeSprites[c.kinds[k]];
        // Half the quad's width: the size byte scales it from a quarter to just under half of
        // kTreeSize, times the sprite's width.
        const float s = float(c.sizes[k] + 256) * kTreeSize / 1024 * sprite.width;
        const float height = 3 * s * sprite.height;
        float ex = s * f.x, ez = s * f.z;
        if (f.x > 2) {
            const float dx = x - eyeX, dz = z - eyeZ;
            const float l = std::sqrt(dx * dx + dz * dz + 0.0001f);
            // Perpendicular to the line from the eye: an offset of (3, 4) gives the direction
            // (-0.8, 0.6).
            ex = s * -dz / l;
            ez = s * dx / l;
        }
        const uint32_t tint = (tintRamp[c.tint(k)] & 0xffffff) | f.alpha;
        const uint32_t top = scaledArgb(tint, keep);
        // The foot has a fixed dark colour but shares the top's alpha, so the whole tree fades
        // together.
        const uint32_t bottom = (top & 0xff000000) | 0x203020;
        const float y0 = float(c.treeHeights[k]) * heightScale;
        ObjectVertex* v = appendQuad(device);
        v[0] = {x + ex, y0, z + ez, bottom, specular, sprite.leftU, sprite.baseV};
        v[1] = {x - ex, y0, z - ez, bottom, specular, sprite.rightU, sprite.baseV};
        v[2] = {x + ex, y0 + height, z + ez, top, specular, sprite.leftU, sprite.topV};
        v[3] = {x - ex, y0 + height, z - ez, top, specular, sprite.rightU, sprite.topV};
    }
}

ForestManager::ForestManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ)
    : ObjectRings(baseShift, pyramid, forestWidths(amount), centreX, centreZ, kAddressClamp, kTreeQuadPattern,
                  kForestBatchSide),
      amount_(std::clamp(amount, kForestMinAmount, kForestMaxAmount)),
      heightLimit_(0),
      facing_(buildTreeFacing(2 * amount_)) {
    activeForest = this;
    // this-> is needed because the parameter hides the accessor of the same name.
    heightLimit_ = -float(1 << (this->baseShift() - 1)) * float(amount_) * pyramid.params().sampleSpacing * kTreeSize;
    buildTintRamps(tints_);
    const int n = facing_.side;
    for (int o = 0; o < int(facingSteps_.size()) && o < levelCount(); ++o) {
        const int w = level(o + 1).width();
        std::vector<uint16_t>& steps = facingSteps_[size_t(o)];
        steps.resize(size_t(2 * w));
        // Stretches the ring's 2w half cells over the table's side. With w = 50 and a side of 200,
        // half cell 50 maps to 100, centre to centre.
        for (int i = 0; i < 2 * w; ++i) steps[size_t(i)] = uint16_t(std::clamp((i * n) / (2 * w), 0, n - 1));
    }
}

void ForestManager::render(RenderDevice& device, const ViewFrustum* frustum) {
    setBlendedUnlitStates(device, false, false);
    ObjectRings::render(device, frustum);
    // Leaves depth writing on for whatever is drawn next.
    device.setRenderState(kStateDepthWrite, 1);
}

ForestManager::~ForestManager() {
    // A forest built later may have published itself already, and its pointer must survive.
    if (activeForest == this) activeForest = nullptr;
}
