/*
 * Places box houses on flat town ground from the height pyramid's samples and its ground noise,
 * and draws them as textured quads. HouseManager stores up to four houses per ring cell and later
 * turns those bytes into vertices without reading the ground again. HouseAreaMap repeats the noise
 * lookup and flatness test at half the finest cell width, so its sites fall under the finest
 * houses, and stamps level pads into height tiles as the pyramid builds them. Noise, offsets and
 * flat limit must stay the same in both, or houses leave their pads.
 */
#include "landscape/housemanager.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "landscape/objecthaze.h"
#include "landscape/tilegeometry.h"

HouseManager* activeHouses = nullptr;

namespace {

constexpr int kMaterialTown = 6;

struct NoiseBytes {
    int offsetX, offsetZ, size;
};

// Masking with 511 repeats the noise every 512 blocks and folds negative block numbers in, so -1
// reads entry 511. For one noise table the result depends on the block's coordinates alone, which
// lets the site map and the house cells find the same house separately. Bytes 20 and 3 give the
// offsets 400 & 255 = 144 and 60.
NoiseBytes noiseAt(const uint8_t* noise, int row, int column) {
    const uint8_t* q = noise + size_t(512 * (row & 511) + (column & 511));
    return {(q[0] * q[0]) & 255, (q[0] * q[1]) & 255, q[2]};
}

// fx and fz are 256ths, so the four weights add up to 65536, which the shift takes out again and
// which keeps the result between the four heights. Heights 100 and 200 with fx 128 and fz 0 give
// 150. The weighted sum of 16-bit heights would overflow a 32-bit int, hence the 64-bit inputs.
uint16_t bilinear(int64_t h00, int64_t h10, int64_t h01, int64_t h11, int fx, int fz) {
    return uint16_t(((h00 * (256 - fx) + h10 * fx) * (256 - fz) + (h01 * (256 - fx) + h11 * fx) * fz) >> 16);
}

// Reads the next column and row too, so col and row must both stay below kTileSpan.
int spanOf(const uint32_t* words, int col, int row) {
    const int h[4] = {sampleHeight(words[row * kTileSamples + col]), sampleHeight(words[row * kTileSamples + col + 1]),
                      sampleHeight(words[(row + 1) * kTileSamples + col]),
                      sampleHeight(words[(row + 1) * kTileSamples + col + 1])};
    return *std::max_element(h, h + 4) - *std::min_element(h, h + 4);
}

// Works back from 11 cells at the last level, nearly doubling until the cap is reached: 90, 90,
// 67, 35, 19, 11.
std::vector<int> houseWidths() {
    std::vector<int> widths(kHouseLevelCount);
    widths[kHouseLevelCount - 1] = 11;
    for (int p = kHouseLevelCount - 2; p >= 0; --p)
        widths[size_t(p)] = std::min(kHouseMaxWidth, 2 * widths[size_t(p + 1)] - 3);
    return widths;
}

}  // namespace

// For spacings up to 128 metres a cell of 2^shift samples comes out more than 128 and at most 256
// metres wide: spacing 1 gives 8, spacing 4 gives 6. Larger spacings, and those that are not
// positive, end at 1. The upper clamp keeps the conversion to unsigned in range for tiny spacings.
int houseBaseShift(float sampleSpacing) {
    const double ratio = sampleSpacing > 0 ? 128.0 / sampleSpacing : 0;
    return std::max(1, int(std::bit_width(unsigned(std::clamp(ratio, 0.0, 1e9)))));
}

// Size 192 gives r = 20: half sizes 30 and 10, walls 20 metres high at level offset 0 and 40 at
// offset 1, and repeats of 4, 12 and 6. The level offset changes the height but not the footprint.
// Repeats are cut to whole numbers so that the image ends on its edge at a wall's end.
HouseShape houseShape(int size, int levelOffset) {
    HouseShape s;
    const float r = float(size + 64) * kHouseSize / 256;
    s.halfX = r * 30 / 20;
    s.halfZ = r * 7.5f / 20 + 2.5f;
    s.wallHeight = r * float(1 << std::clamp(levelOffset, 0, 30));
    s.uZ = std::trunc(0.4f * s.halfZ);
    s.uX = std::trunc(0.4f * s.halfX);
    s.vT = std::trunc(0.3f * s.wallHeight);
    return s;
}

// Must stay larger than the footprint from houseShape. Size 192 at spacing 1 gives 90 by 40
// samples under a house of 60 by 20 metres, a level margin of 15 metres along x and 10 along z.
HousePad housePad(int size, float sampleSpacing) {
    const double r = double(size + 64) / 256;
    return {int((80 * r + 10) / sampleSpacing), int((7.5 * r + 32.5) / sampleSpacing)};
}

const std::array<std::array<uint32_t, 5>, 4>& houseFaceColours() {
    static const auto colours = [] {
        static constexpr uint32_t bases[4] = {0xC0F0F0, 0xFF8020, 0xFFFFFF, 0xF0F090};
        static constexpr float normals[5][3] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, 0.1f, 0}};
        std::array<std::array<uint32_t, 5>, 4> table{};
        for (int b = 0; b < 4; ++b)
            for (int f = 0; f < 5; ++f) {
                const float nx = normals[f][0], ny = normals[f][1], nz = normals[f][2];
                // The light direction is fixed in this formula and does not follow the sun. In
                // table order the faces get 0.4, 0.4, 0.707, 1 and about 0.48, so the white base
                // becomes 102 a channel on the minus-x wall.
                const float light = std::min(
                    1.0f, std::max(0.0f, 0.307f * nx + 0.707f * ny - 0.75f * nz) + std::max(0.0f, 0.07f * ny) + 0.4f);
                uint32_t c = 0xff000000;
                for (int shift = 0; shift <= 16; shift += 8)
                    c |= uint32_t(float((bases[b] >> shift) & 0xff) * light) << shift;
                table[size_t(b)][size_t(f)] = c;
            }
        return table;
    }();
    return colours;
}

HouseAreaMap::HouseAreaMap(HeightPyramid& pyramid, int shift, int centreX, int centreZ)
    : CellRing(shift, kHouseSiteMapSide, kHouseSiteMapSide, centreX, centreZ),
      pyramid_(pyramid),
      sites_(size_t(kHouseSiteMapSide) * kHouseSiteMapSide) {}

void HouseAreaMap::fillRect(int c0, int c1, int r0, int r1) {
    const int s = shift();
    const LandscapeParams& p = pyramid_.params();
    // A block is flat while its corner heights differ by less than a fifth of its side, 25.6
    // metres for s = 7 and spacing 1.
    const double flatLimit = 0.2 * double(1 << s) * p.sampleSpacing;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            HouseSite& site = sites_[size_t(cellIndex(c, r))];
            // Reset first, so that the skips below leave the cell without a site instead of with
            // the one from ground it covered earlier.
            site = HouseSite{};
            const int x = originX() + (c << s), z = originZ() + (r << s);
            int level = s;
            void* data = nullptr;
            pyramid_.firstDataNowFrom(&level, x, z, &data);
            const StreamTile* tile = data ? pyramid_.tileAt(level, x, z) : nullptr;
            // Only samples one site apart give the site's block.
            if (!tile || level != s) continue;
            const int col = (x - tile->originX()) >> s, row = (z - tile->originZ()) >> s;
            if (col < 0 || row < 0 || col + 1 > kTileSpan || row + 1 > kTileSpan) continue;
            const uint32_t* words = static_cast<const uint32_t*>(data);
            const uint32_t p00 = words[row * kTileSamples + col];
            if (sampleMaterial(p00) != kMaterialTown) continue;
            const NoiseBytes n = noiseAt(pyramid_.groundNoise(), z >> s, x >> s);
            if (!(double(spanOf(words, col, row)) * p.heightScale < flatLimit)) continue;
            site.kind = kHouseSiteKind;
            site.offsetX = uint8_t(n.offsetX);
            site.offsetZ = uint8_t(n.offsetZ);
            site.size = uint8_t(n.size);
            site.height = bilinear(sampleHeight(p00), sampleHeight(words[row * kTileSamples + col + 1]),
                                   sampleHeight(words[(row + 1) * kTileSamples + col]),
                                   sampleHeight(words[(row + 1) * kTileSamples + col + 1]), n.offsetX, n.offsetZ);
        }
}

void HouseAreaMap::stampIntoTile(int level, int tileX, int tileZ, uint32_t* data) const {
    const int s = shift();
    if (level >= s || level < 0 || !data) return;
    tileX &= -1 << level;
    tileZ &= -1 << level;
    // n is the number of sites along the tile's side; one more is taken at both ends because a pad
    // can reach over the border. With a span of 128, s = 7 and level 3, that makes 8 sites and 10
    // looked at.
    const int n = kTileSpan >> (s - level);
    const int c0 = ((tileX - originX()) >> s) - 1, c1 = c0 + n + 2;
    const int r0 = ((tileZ - originZ()) >> s) - 1, r1 = r0 + n + 2;
    if (c0 < 0 || r0 < 0 || c1 >= kHouseSiteMapSide || r1 >= kHouseSiteMapSide) return;
    const float spacing = pyramid_.params().sampleSpacing;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const HouseSite& site = sites_[size_t(cellIndex(c, r))];
            if (site.kind != kHouseSiteKind) continue;
            const HousePad pad = housePad(site.size, spacing);
            const int x = originX() + (c << s) + ((site.offsetX << s) >> 8);
            const int z = originZ() + (r << s) + ((site.offsetZ << s) >> 8);
            const int i0 = (x - pad.width / 2 - tileX) >> level, j0 = (z - pad.depth / 2 - tileZ) >> level;
            const int iStart = std::max(i0, 0), iEnd = std::min(i0 + (pad.width >> level), kTileSamples);
            const int jStart = std::max(j0, 0), jEnd = std::min(j0 + (pad.depth >> level), kTileSamples);
            // The whole word is replaced, so water or depth bits the sample had are gone under the
            // pad. Where pads overlap, the site later in row order wins.
            const uint32_t word = uint32_t(site.height) | kHousePadMaterial;
            for (int j = jStart; j < jEnd; ++j)
                for (int i = iStart; i < iEnd; ++i) data[j * kTileSamples + i] = word;
        }
}

void HouseManager::fillCell(const HouseLevel& cells, int c, int r, HouseCell& cell) {
    const int a = baseShift();
    const int shift = cells.shift(), originX = cells.originX(), originZ = cells.originZ();
    const int half = 1 << (shift - 1);
    const int cx = originX + (c << shift) + half, cz = originZ + (r << shift) + half;
    HeightPyramid& pyramid = this->pyramid();
    int m = a - 1;
    void* data = nullptr;
    pyramid.firstDataNowFrom(&m, cx, cz, &data);
    const StreamTile* tile = data ? pyramid.tileAt(m, cx, cz) : nullptr;
    const int f = shift - m - 1;  // a quarter spans 2^f samples of level m
    // A tile coarser than the quarter has no samples at the quarter's corners, and an f above 8
    // would make the shifts by 8 - f negative. The cell then stays as it was handed in.
    if (!tile || f < 0 || f > 8) return;
    const int t = 1 << f;
    const int col = (cx - tile->originX()) >> m, row = (cz - tile->originZ()) >> m;
    if (col - t < 0 || row - t < 0 || col + t > kTileSpan || row + t > kTileSpan) return;
    const uint32_t* words = static_cast<const uint32_t*>(data);
    int lo = 65535, hi = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int h = sampleHeight(words[(row + j * t) * kTileSamples + col + i * t]);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    const LandscapeParams& p = pyramid.params();
    cell.midHeight = uint16_t((lo + hi) / 2);
    // Half of the height range plus one house size, and 1.4 times the half width for roughly the
    // half diagonal. A range of 40 metres, half = 128 and spacing 1 give 30 + 179.2, stored as
    // 209.
    const double radius = (double(hi - lo) * p.heightScale + kHouseSize) * 0.5 + double(half) * p.sampleSpacing * 1.4;
    cell.radius = uint16_t(std::clamp(radius, 0.0, 65535.0));
    const double flatLimit = 0.2 * double(1 << (a - 1)) * p.sampleSpacing;
    for (int k = 0; k < 4; ++k) {
        const int xh = k & 1, zh = k >> 1;
        const int kc = col + (xh - 1) * t, kr = row + (zh - 1) * t;
        if (sampleMaterial(words[kr * kTileSamples + kc]) != kMaterialTown) continue;
        const NoiseBytes n = noiseAt(pyramid.groundNoise(), (((r << shift) + originZ) >> (shift - 1)) + zh,
                                     (((c << shift) + originX) >> (shift - 1)) + xh);
        // The offset splits into whole samples here and 256ths of a sample in fx and fz. With f =
        // 2, offset 200 is 200 >> 6 = 3 samples and 800 & 255 = 32, together 3.125 of the
        // quarter's 4.
        const int hc = kc + (n.offsetX >> (8 - f)), hr = kr + (n.offsetZ >> (8 - f));
        if (hc + 1 > kTileSpan || hr + 1 > kTileSpan) continue;
        const uint32_t h = words[hr * kTileSamples + hc];
        if ((h & kSampleWaterBit) || sampleMaterial(h) == 0) continue;
        if (!(double(spanOf(words, hc, hr)) * p.heightScale < flatLimit)) continue;
        const int fx = (n.offsetX << f) & 255, fz = (n.offsetZ << f) & 255;
        cell.flags |= uint16_t(1u << k);
        cell.offsetX[k] = uint8_t(n.offsetX);
        cell.offsetZ[k] = uint8_t(n.offsetZ);
        cell.sizes[k] = uint8_t(n.size);
        cell.colours[k] = uint8_t(n.size & 3);
        cell.heights[k] = bilinear(sampleHeight(h), sampleHeight(words[hr * kTileSamples + hc + 1]),
                                   sampleHeight(words[(hr + 1) * kTileSamples + hc]),
                                   sampleHeight(words[(hr + 1) * kTileSamples + hc + 1]), fx, fz);
    }
}

void HouseManager::emitObjects(RenderDevice& device, const HouseLevel& level, const HouseCell& cell, int x0, int z0,
                               int, int) {
    const LandscapeParams& p = pyramid().params();
    const Vector3& eye = this->eye();
    const int half = 1 << (level.shift() - 1);
    const float cx = float(x0 + half) * p.sampleSpacing, cz = float(z0 + half) * p.sampleSpacing;
    const float unit = float(half) * p.sampleSpacing / 256;
    const int first = level.quarterOrigin(x0, z0);
    for (int q = 3; q >= 0; --q) {
        // Visits the four quarters once and ends with the one quarterOrigin names: first = 1 gives
        // 2, 3, 0, 1. The quads are blended, so their order affects the picture.
        const int k = first ^ q;
        if (!(cell.flags & (1u << k))) continue;
        const int xh = k & 1, zh = k >> 1;
        const float hx = cx + float(cell.offsetX[k] + 256 * xh - 256) * unit;
        const float hz = cz + float(cell.offsetZ[k] + 256 * zh - 256) * unit;
        const HouseShape s = houseShape(cell.sizes[k], level.offset());
        const float y0 = float(cell.heights[k]) * p.heightScale - 0.01f, y1 = y0 + s.wallHeight;
        const float X = s.halfX, Z = s.halfZ;
        struct Shade {
            uint32_t keep, haze;
        };
        // Haze is taken on the house's axis at foot and top, and the corners share these two
        // values. The face colour is dimmed by what the haze leaves over, while the haze colour
        // has its own vertex field. An amount above 255 would wrap keep.
        const auto shadeAt = [&](float y) {
            const ObjectHazeAt h = objectHazeAt(haze(), hx, y, hz, eye, 1.0f);
            const uint32_t g8 = h.amount;
            return Shade{255 - g8, scaledRgb(h.colour, g8)};
        };
        const Shade low = shadeAt(y0), high = shadeAt(y1);
        const auto& faces = houseFaceColours()[cell.colours[k] & 3];
        const auto lit = [](uint32_t face, uint32_t keep) { return 0xff000000u | scaledRgb(face, keep); };
        struct Corner {
            float x, y, z, u, v;
        };
        const auto quad = [&](int face, const Corner(&c)[4]) {
            ObjectVertex* v = appendQuad(device);
            for (int i = 0; i < 4; ++i) {
                const Shade& sh = c[i].y > y0 ? high : low;
                v[i] = {c[i].x, c[i].y, c[i].z, lit(faces[size_t(face)], sh.keep), sh.haze, c[i].u, c[i].v};
            }
        };
        const float uZ = s.uZ, uX = s.uX, vT = s.vT;
        if (eye.y > y1)
            quad(kFaceRoof, {{hx - X, y1, hz - Z, 0, vT},
                             {hx - X, y1, hz + Z, 0, vT},
                             {hx + X, y1, hz + Z, 0, vT},
                             {hx + X, y1, hz - Z, 0, vT}});
        // Opposite walls cannot both face the eye, so its side of the house's centre picks one. u
        // runs on around the corners: with uZ = 4 and uX = 12 the minus-x wall takes 0 to 4,
        // plus-z 4 to 16 and plus-x 16 to 20.
        if (eye.x < hx)
            quad(kFaceMinusX, {{hx - X, y0, hz - Z, 0, vT},
                               {hx - X, y0, hz + Z, uZ, vT},
                               {hx - X, y1, hz + Z, uZ, 0},
                               {hx - X, y1, hz - Z, 0, 0}});
        else
            quad(kFacePlusX, {{hx + X, y0, hz + Z, uX + uZ, vT},
                              {hx + X, y0, hz - Z, uX + 2 * uZ, vT},
                              {hx + X, y1, hz - Z, uX + 2 * uZ, 0},
                              {hx + X, y1, hz + Z, uX + uZ, 0}});
        if (eye.z > hz)
            quad(kFacePlusZ, {{hx - X, y0, hz + Z, uZ, vT},
                              {hx + X, y0, hz + Z, uX + uZ, vT},
                              {hx + X, y1, hz + Z, uX + uZ, 0},
                              {hx - X, y1, hz + Z, uZ, 0}});
        else
            quad(kFaceMinusZ, {{hx + X, y0, hz - Z, uX + 2 * uZ, vT},
                               {hx - X, y0, hz - Z, 0, vT},
                               {hx - X, y1, hz - Z, 0, 0},
                               {hx + X, y1, hz - Z, uX + 2 * uZ, 0}});
    }
}

HouseManager::HouseManager(int baseShift, int amount, HeightPyramid& pyramid, int centreX, int centreZ)
    : ObjectRings(baseShift, pyramid, houseWidths(), centreX, centreZ, kAddressWrap, kHouseQuadPattern,
                  kHouseBatchSide) {
    (void)amount;  // only whether houses exist depends on it
    activeHouses = this;
    siteMap_ = std::make_unique<HouseAreaMap>(pyramid, this->baseShift() - 1, centreX, centreZ);
    // Every height tile built from now on gets the pads.
    pyramid.setTileStamp(siteMap_.get());
}

HouseManager::~HouseManager() {
    // The pyramid holds a plain pointer to the map, so it is taken back before siteMap_ frees it.
    // The comparison leaves a stamp registered by another manager in place.
    if (pyramid().tileStamp() == siteMap_.get()) pyramid().setTileStamp(nullptr);
    if (activeHouses == this) activeHouses = nullptr;
}

void HouseManager::render(RenderDevice& device, const ViewFrustum* frustum) {
    setBlendedUnlitStates(device, true, true);
    ObjectRings::render(device, frustum);
}

void HouseManager::recentre(int x, int z) {
    ObjectRings::recentre(x, z);
    siteMap_->recentre(x, z);
}
