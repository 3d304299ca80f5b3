/*
 * Builds tiles of ground samples and answers height queries from them. A tile's raw heights come
 * from the store or, failing that, from its coarser parent through cubic patches; classification
 * then packs them into sample words, which a registered stamp may alter last. Recentring gives all
 * rings one shared budget of queued builds. The builds also share the pyramid's scratch buffers,
 * so they must run one at a time, with a parent finished before its child fills them.
 */
#include "landscape/heightpyramid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HeightPyramid* activeHeightPyramid = nullptr;

namespace {

constexpr int kMaxNoiseLevel = 8;

int unitsOf(double metres, double heightScale) { return int(std::floor(metres / heightScale)); }

}  // namespace

HeightThresholds heightThresholds(const LandscapeParams& p) {
    const double hs = p.heightScale;
    HeightThresholds t;
    t.beach1 = p.seaLevelUnits + unitsOf(5, hs);
    t.beach2 = t.beach1 + unitsOf(10, hs);
    t.lowland = t.beach2 + unitsOf(300, hs) + 2 * unitsOf(100, hs);
    t.snowLine = p.snowLineUnits;
    t.noiseAmplitude = unitsOf(1.01, hs);
    // depthShift is the whole part of log2(v): 5 units in 1.1 m halve to 2, then 1, giving shift
    // 2. Units coarser than 1.1 m give v = 0 and the doubling case.
    int v = unitsOf(1.1, hs);
    if (v <= 0) {
        t.depthShift = -1;
    } else {
        t.depthShift = 0;
        while (v > 1) {
            v >>= 1;
            ++t.depthShift;
        }
    }
    return t;
}

void classifyTile(const uint16_t* raw, uint32_t* words, int level, int originX, int originZ,
                  const LandscapeParams& params, const uint8_t* noise) {
    const HeightThresholds t = heightThresholds(params);
    const int noiseShift = std::min(level, kMaxNoiseLevel);
    // The same height difference is a gentler slope between samples further apart. With 50 m
    // spacing this is 20 at level 0 and 5 at level 2; at level 5 it truncates to 0 and slope no
    // longer counts.
    const int64_t slopeUnit = int64_t(1000.0 / double(params.sampleSpacing) / double(1 << noiseShift));
    const int64_t sea = params.seaLevelUnits;
    const int64_t snow = t.snowLine;
    const auto at = [raw](int c, int r) { return int64_t(raw[r * kTileSamples + c]); };
    for (int r = 0; r < kTileSamples; ++r) {
        const int z = originZ + (r << noiseShift);
        for (int c = 0; c < kTileSamples; ++c) {
            const int x = originX + (c << noiseShift);
            const int64_t d = at(c, r);
            const int64_t n = noise[size_t(((z & 511) * kGroundNoiseSide + (x & 511)) * 3)];
            // j is the height used only to choose the material. A noise byte of 160 leaves it at
            // d; with amplitude 2, byte 0 lowers it by 320 units and byte 255 raises it by 190.
            int64_t j = d + (n - 160) * t.noiseAmplitude;
            const int64_t f = d > snow - 300 || snow == 0 ? slopeUnit : (d - sea) * slopeUnit / snow;
            int64_t here = d;
            int64_t right = c + 1 < kTileSamples ? at(c + 1, r) : 0;
            // The zeros are placeholders that the edge cases below replace, so no read leaves the
            // tile.
            int64_t up = r + 1 < kTileSamples ? at(c, r + 1) : 0;
            // The last column and row look at their other side.
            if (c == kTileSamples - 1) {
                right = d;
                here = at(c - 1, r);
            }
            if (r == kTileSamples - 1) {
                up = here;
                here = at(c, r - 1);
            }
            // On land both branches can only lower j, pushing steep ground towards the materials
            // of lower altitudes. With f = 10, a rise of 10 units upwards takes off 100; failing a
            // rise, a fall of 10 to the right takes off 10.
            if (up > here)
                j += (here - up) * f;
            else if (here > right)
                j -= ((here - right) * f) / 10;

            uint32_t word;
            // Water is decided by d, not j, so noise never moves the shoreline. The word stores
            // the sea surface as its height and the bed only as a depth, capped at 255 to stay
            // below the land bit.
            if (d <= sea) {
                const int64_t below = sea - d;
                int64_t depth = t.depthShift >= 0 ? below >> t.depthShift : below << 1;
                depth = std::min<int64_t>(depth, 255);
                word = uint32_t(sea) | uint32_t(depth) << kSampleDepthShift | kSampleWaterBit;
            } else {
                uint32_t material;
                // The thresholds must be tested in ascending order. Single bits mix two materials
                // within a band: bit 0x200 of j alternates 6 and 4 every 512 units, bit 0x20
                // alternates 5 and 4 every 32.
                if (j < t.beach1)
                    material = 1;
                else if (j < t.beach2)
                    material = 1 + uint32_t(d & 1);
                else if (j < t.lowland)
                    material = (j & 0x200) ? 4 : 6;
                else if (j < snow)
                    material = (j & 0x20) ? 4 : 5;
                else
                    material = 7;
                word = uint32_t(d) | kSampleLandBit | material << kSampleMaterialShift;
            }
            words[r * kTileSamples + c] = word;
        }
    }
}

HeightTile::HeightTile(int level, HeightPyramid& pyramid, int patchLevel)
    : StreamTile(level), words_(size_t(kTileSampleCount), 0), pyramid_(pyramid) {
    if (patchLevel >= 0) patches_ = std::make_unique<CubicPatchSet>(patchLevel);
    // data_ points into words_, which must therefore never be resized.
    data_ = words_.data();
}

HeightTile::~HeightTile() = default;

void HeightTile::placeAt(int x, int z) {
    StreamTile::placeAt(x, z);
    // The cubic set still describes the old place; hiding it keeps children from fitting to it
    // until upsample refills it.
    hasPatches_ = false;
}

// Without force, x and z are ignored and a ready tile is left alone. The flags are cleared before
// fetch because upsample sets one of them there; the ready flag is set only after the words are
// complete.
int HeightTile::build(int x, int z, int force) {
    if (force)
        placeAt(x, z);
    else if (ready())
        return kBuildNothing;
    uint16_t* raw = pyramid_.rawHeights_.data();
    ++pyramid_.tilesBuilt_;
    flags_ = 0;
    fetch(raw);
    const uint32_t upsampled = flags_ & kTileUpsampledFlag;
    classifyTile(raw, words_.data(), level_, originX_, originZ_, pyramid_.params(), pyramid_.groundNoise());
    // The stamp has to follow the classification, which overwrites every word.
    if (pyramid_.tileStamp_) pyramid_.tileStamp_->stampTile(level_, originX_, originZ_, words_.data());
    flags_ = kTileReadyFlag | upsampled;
    return kBuildReady;
}

void HeightTile::fetch(uint16_t* destination) {
    const LandscapeParams& p = pyramid_.params();
    const int coarsest = pyramid_.levelCount() - 1;
    // d is the level within the store. With an offset of 3, level 4 reads store level 1, while
    // level 2 gives -1 and goes straight to up-sampling. A read that fails falls back the same
    // way, except on the coarsest level, which has no parent and becomes zeros.
    const int d = level_ - p.storeLevelOffset;
    if (d >= 0) {
        const int answer = pyramid_.store().readTile(originX_ >> p.storeLevelOffset, originZ_ >> p.storeLevelOffset, d,
                                                     destination, level_ == coarsest);
        if (answer == kTileOk) return;
    }
    if (level_ < coarsest)
        upsample(originX_, originZ_, destination);
    else
        std::memset(destination, 0, size_t(kTileBytes));
}

void HeightTile::blockFromParent(const HeightTile& parent, int hx, int hz, uint16_t* block) const {
    // The parent's samples under this tile and one beyond on each side, the
    // parent's edge repeated where it ends.
    const uint32_t* words = parent.words();
    for (int r = 0; r < kPatchBlockSide; ++r) {
        // Each half of the parent is 64 cells wide and the block starts one sample before it: hz =
        // 1 starts at row 63, hz = 0 at -1, clamped to 0.
        const int pr = std::clamp(hz * 64 - 1 + r, 0, kTileSpan);
        for (int c = 0; c < kPatchBlockSide; ++c) {
            const int pc = std::clamp(hx * 64 - 1 + c, 0, kTileSpan);
            // The mask drops material and depth, so water contributes its surface, not its bed.
            block[r * kPatchBlockSide + c] = uint16_t(words[pr * kTileSamples + pc] & kSampleHeightMask);
        }
    }
}

void HeightTile::upsample(int x, int z, uint16_t* destination) {
    const LandscapeParams& p = pyramid_.params();
    HeightTile* parent = pyramid_.heightTileAt(level_ + 1, x, z);
    if (!parent) {
        std::memset(destination, 0, size_t(kTileBytes));
        return;
    }
    // Unforced, so the zeros are ignored and the parent stays in place. This can recurse up the
    // levels, and each build uses the shared buffers, so it must come before this tile writes to
    // them.
    if (!parent->ready()) parent->build(0, 0, 0);
    // The bit just above the tile's own span tells which half of the parent it covers.
    const int hx = (x >> (level_ + kTileShift)) & 1;
    const int hz = (z >> (level_ + kTileShift)) & 1;
    flags_ |= kTileUpsampledFlag;

    // Refining the parent's cubics directly avoids fitting anew to rounded samples.
    if (parent->patches() && patches_) {
        patches_->fitFromParent(*parent->patches(), hx, hz, p.slopeLimitFactor);
        hasPatches_ = true;
        patches_->evaluate(destination);
        return;
    }
    uint16_t* block = pyramid_.block_.data();
    const bool parentFromStore = (parent->flags() & kTileUpsampledFlag) == 0;
    // Just below the store's finest level the store is read again, because its heights still hold
    // the sea bed that the parent's words have replaced with the surface.
    if (level_ == p.storeLevelOffset - 1 && parentFromStore) {
        const int sx = x >> p.storeLevelOffset, sz = z >> p.storeLevelOffset;
        pyramid_.store().readRect(sx - 1, sz - 1, sx + 66, sz + 66, block);
    } else {
        // A tile the store lacks follows the parent's own samples, not a
        // corner of the store's finest level.
        blockFromParent(*parent, hx, hz, block);
    }
    // A tile without its own set borrows the shared one, which the next such tile overwrites;
    // hence hasPatches_ stays false for it.
    CubicPatchSet& set = patches_ ? *patches_ : pyramid_.sharedPatches_;
    set.fitFromBlock(block, p.slopeLimitFactor);
    hasPatches_ = patches_ != nullptr;
    set.evaluate(destination);
}

HeightTileRing::HeightTileRing(int level, int width, int height, int centreX, int centreZ, HeightPyramid& pyramid,
                               int patchLevel)
    : TileRing(level, width, height, centreX, centreZ), pyramid_(pyramid) {
    for (auto& tile : tiles()) tile = std::make_unique<HeightTile>(level, pyramid, patchLevel);
}

void HeightTileRing::recentre(int x, int z) {
    TileRing::recentre(x, z);
    // Only a successful queue step costs budget, so a ring with nothing to build leaves its share
    // to the finer rings after it.
    if (queueCount() > 0 && pyramid_.buildBudget_ > 0 && processQueue()) --pyramid_.buildBudget_;
}

int HeightTileRing::heightAt(int i, int k, float fx, float fz, float* out) {
    StreamTile* tile = tileAt(i, k);
    if (!tile || !tile->ready()) return 0;
    const uint32_t* words = static_cast<HeightTile*>(tile)->words();
    const int l = level();
    const int span = kTileSpan << l;
    // Masking wraps the position into the tile, for negative samples too, and keeps c and r below
    // kTileSpan, so c + 1 and r + 1 stay inside the tile.
    const int c = (i & (span - 1)) >> l;
    const int r = (k & (span - 1)) >> l;
    const float hs = pyramid_.params().heightScale;
    const float spacing = pyramid_.params().sampleSpacing;
    const auto h = [&](int col, int row) { return float(words[row * kTileSamples + col] & kSampleHeightMask) * hs; };
    const float h00 = h(c, r), h10 = h(c + 1, r), h01 = h(c, r + 1), h11 = h(c + 1, r + 1);
    const int cellMask = (1 << l) - 1;
    const float px = float(i & cellMask) * spacing + fx;
    const float pz = float(k & cellMask) * spacing + fz;
    const float size = float(1 << l) * spacing;
    float answer;
    // Each cell is two flat triangles, and the diagonal alternates like a chessboard: h00 to h11
    // where c + r is even, h01 to h10 where odd. With size 10, px 2, pz 4, h00 0, h01 10 and h11
    // 20, the result is (10 + 0.5 x 10) x 4 / 10 = 6. Within 0.01 of the pivot corner its height
    // is returned, which avoids dividing by zero.
    if (((c + r) & 1) == 0) {
        if (pz >= px) {
            answer = pz < 0.01f ? h00 : h00 + (h01 + (px / pz) * (h11 - h01) - h00) * pz / size;
        } else {
            answer = px < 0.01f ? h00 : h00 + (h10 + (pz / px) * (h11 - h10) - h00) * px / size;
        }
    } else if (size - px <= pz) {
        answer = px < 0.01f ? h01 : h01 + (h11 + ((size - pz) / px) * (h10 - h11) - h01) * px / size;
    } else {
        const float rest = size - pz;
        answer = rest < 0.01f ? h01 : h01 + (h00 + (px / rest) * (h10 - h00) - h01) * rest / size;
    }
    *out = answer;
    return 1;
}

HeightPyramid::HeightPyramid(int count, int width, int height, int centreX, int centreZ, const LandscapeParams& params,
                             std::unique_ptr<TerrainMapFile> store)
    : LevelSet(count),
      params_(params),
      store_(store ? std::move(store) : std::make_unique<TerrainMapFile>()),
      rawHeights_(size_t(kTileSampleCount), 0),
      block_(size_t(kPatchBlockSide) * kPatchBlockSide, 0),
      sharedPatches_(0) {
    // Tiles below the store's finest level keep their cubic sets for their
    // children; patch level 0 is the first level below the store (or below
    // the coarsest ring, should that lie below the store).
    const int firstUpsampled = std::min(params.storeLevelOffset, levelCount() - 1) - 1;
    for (int level = 0; level < levelCount(); ++level) {
        const int patchLevel = level <= firstUpsampled ? firstUpsampled - level : -1;
        levels()[size_t(level)] =
            std::make_unique<HeightTileRing>(level, width, height, centreX, centreZ, *this, patchLevel);
    }
    activeHeightPyramid = this;
}

HeightPyramid::~HeightPyramid() {
    // A pyramid created later may already have taken the global, and it must keep it.
    if (activeHeightPyramid == this) activeHeightPyramid = nullptr;
}

void HeightPyramid::recentre(int x, int z) {
    buildBudget_ = kHeightBuildsPerFrame;
    // Coarse rings move first, so a finer tile that needs its parent finds that ring already at
    // the new place.
    for (int level = levelCount() - 1; level >= 0; --level) heightRing(level).recentre(x, z);
}

float HeightPyramid::heightAt(float x, float z) {
    const double spacing = params_.sampleSpacing;
    if (!std::isfinite(x) || !std::isfinite(z) || !(spacing > 0)) return 0;
    const double qi = std::floor(double(x) / spacing);
    const double qk = std::floor(double(z) / spacing);
    // Far beyond any ring: nothing is ready there.
    if (std::fabs(qi) > 1e9 || std::fabs(qk) > 1e9) return 0;
    const int i = int(qi), k = int(qk);
    // The remainder is taken in double, since a float loses it far from the origin. It is not
    // negative: x = -30 with spacing 50 gives cell -1 and 20 m.
    const float fx = float(double(x) - qi * spacing);
    const float fz = float(double(z) - qk * spacing);
    // The finest ready level wins, so the answer at a point can change as finer tiles are built.
    for (int level = 0; level < levelCount(); ++level) {
        float h = 0;
        if (heightRing(level).heightAt(i, k, fx, fz, &h)) return h;
    }
    return 0;
}

float terrainHeightAt(float x, float z) { return activeHeightPyramid ? activeHeightPyramid->heightAt(x, z) : 0; }
