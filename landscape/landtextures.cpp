/*
 * Builds the lit ground textures from height samples and land images. A lookup that meets an
 * unready tile queues it or counts a miss, and the next recentre turns the misses into a budget of
 * build steps that the rings share. A step shades one quarter of a tile's rows into a staging
 * texture shared by its level; after the last quarter the mips are made and copied to the tile's
 * own texture. Set the spacing before the sun, since setting the sun loads the images with it, and
 * restore the device before expecting builds.
 */
#include "landscape/landtextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "landscape/groundnoise.h"
#include "landscape/heightpyramid.h"
#include "landscape/treepainting.h"

LandTexturePyramid* activeLandPyramid = nullptr;

namespace {

int log2Of(int powerOfTwo) {
    int k = 0;
    while ((1 << k) < powerOfTwo) ++k;
    return k;
}

int bytesOf(PixelFormat format) { return format == kFormatR5G6B5 ? 2 : 4; }

void storeTexel(uint8_t* p, uint32_t v, PixelFormat format) {
    if (format == kFormatR5G6B5) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

uint32_t materialOf(uint32_t word) { return word >> kSampleMaterialShift; }

}  // namespace

// The side becomes the next power of two from the width, and the image repeats to fill the square;
// rows beyond that side are dropped. An image of 100 by 60 gives side 128, 8 levels, and row 60
// equal to row 0. The level pointers lead into out.block, so the block must not be resized
// afterwards. On failure out is left empty.
bool buildLandMipChain(std::unique_ptr<unsigned char[]> pixels, int width, int height, LandMipChain& out,
                       bool pointSample) {
    out = LandMipChain{};
    if (!pixels || width <= 0 || height <= 0 || width > kMaxLandChainSide) return false;
    int c = 1;
    while (c < width) c <<= 1;
    const int n = log2Of(c) + 1;
    size_t total = 0;
    for (int l = 0; l < n; ++l) total += size_t(c >> l) * size_t(c >> l) * 3;
    out.block.resize(total);
    out.side = c;
    out.levelCount = n;
    uint8_t* level = out.block.data();
    for (int j = 0; j < c; ++j)
        for (int k = 0; k < c; ++k)
            std::memcpy(level + (size_t(j) * size_t(c) + size_t(k)) * 3,
                        pixels.get() + (size_t(j % height) * size_t(width) + size_t(k % width)) * 3, 3);
    pixels.reset();
    out.levels[0] = level;
    for (int l = 1; l < n; ++l) {
        const int above = c >> (l - 1), side = c >> l;
        const uint8_t* a = out.levels[size_t(l - 1)];
        uint8_t* d = const_cast<uint8_t*>(a) + size_t(above) * size_t(above) * 3;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const auto at = [&](int px, int py) {
                        return int(a[(size_t(py) * size_t(above) + size_t(px)) * 3 + size_t(ch)]);
                    };
                    d[(size_t(y) * size_t(side) + size_t(x)) * 3 + size_t(ch)] =
                        pointSample ? uint8_t(at(2 * x, 2 * y))
                                    : uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                               at(2 * x + 1, 2 * y + 1)) /
                                              4);
                }
        out.levels[size_t(l)] = d;
    }
    // Entries past the 1 x 1 level repeat it, so a coarse tile level can index the chain without a
    // check. The addressing gives them shift 0 and mask 0 to match.
    for (int l = n; l < kLandMipEntries; ++l) out.levels[size_t(l)] = out.levels[size_t(n - 1)];
    return true;
}

// Grey chains from the start give texel lookups valid pixels before images are loaded.
LandTextureSet::LandTextureSet() {
    for (int n = 0; n < kLandSlots; ++n) setGrey(n);
}

void LandTextureSet::addressing(Slot& slot) {
    // From the padded side, so that a level never addresses past its rows.
    const int k = log2Of(slot.chain.side);
    for (int l = 0; l < kLandMipEntries; ++l) {
        // For side 128, level 2 gets shift 5 and mask 31, which wraps coordinates at 32 texels.
        slot.shift[size_t(l)] = std::max(k - l, 0);
        slot.mask[size_t(l)] = (1 << slot.shift[size_t(l)]) - 1;
    }
}

void LandTextureSet::setGrey(int n) {
    Slot& slot = slots_[size_t(n)];
    std::unique_ptr<unsigned char[]> grey(new unsigned char[3]{kNeutralLand, kNeutralLand, kNeutralLand});
    buildLandMipChain(std::move(grey), 1, 1, slot.chain, false);
    slot.loaded = false;
    addressing(slot);
}

void LandTextureSet::setSlot(int n, LoadedImage image, bool paint, float spacing) {
    if (n < 0 || n >= kLandSlots) return;
    const int w = int(image.width), h = int(image.height);
    if (!image.pixels || w <= 0 || h <= 0 || w > kMaxLandChainSide) {
        setGrey(n);
        return;
    }
    // Painting comes before the mip chain is built, so that the coarser levels carry it too. It
    // changes the image's pixels in place.
    if (paint && n >= 4 && n <= 6) paintLandTexture(image.pixels.get(), w, h, n, spacing);
    Slot& slot = slots_[size_t(n)];
    if (!buildLandMipChain(std::move(image.pixels), w, h, slot.chain, false)) {
        setGrey(n);
        return;
    }
    slot.loaded = true;
    addressing(slot);
}

void LandTextureSet::load(float spacing) {
    // Goes back to the procedural noise first, so that a missing image 2 does not leave the noise
    // of an earlier load in use.
    useProceduralGroundNoise();
    for (int n = 0; n < kLandImages; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, kLandImageName, n);
        LoadedImage image;
        int hint = 0;
        if (loadImage(name, image, &hint) != 0) image = LoadedImage{};
        // Land images are three bytes a pixel; a TGA under that name is not one.
        if (hint == kImageHintTga) image = LoadedImage{};
        setSlot(n, std::move(image), true, spacing);
        if (n == 2 && loaded(2)) publishGroundNoise(slots_[2].chain.levels[0], slots_[2].chain.side);
    }
}

namespace {

// Adds sunlight on top of the base colour: base 55, shade 128 and full diffuse give 55 + 200 * 128
// / 255 = 155. Snow is brightened by an amount that depends on the pixel format. Water is tinted
// per channel and darkens as depth goes from 0 to 255. Results can pass 255; litTexel caps them
// after the texel is multiplied in.
void landLight(int material, int shade, int depth, PixelFormat format, const LandLighting& lighting, int out[3]) {
    float f = float(shade);
    if (material == kSnowMaterial) f = format == kFormatR5G6B5 ? (f + 0.025f) * 1.5f : (f + 5.55f) * 1.1f;
    float factor[3] = {f, f, f};
    if (material == kWaterMaterial) {
        const float dd = float(depth) * 0.0035294117f;
        factor[0] = (0.8f - 0.5f * dd) * f;
        factor[1] = (1.5f - 1.1f * dd) * f;
        factor[2] = (0.7f - 0.25f * dd) * f;
    }
    for (int c = 0; c < 3; ++c) {
        const int base = lighting.base[c];
        out[c] = int(float(base) + float(255 - base) * factor[c] * lighting.diffuse[c] / 255.0f);
    }
}

uint32_t litTexel(const uint8_t* t, const int light[3], bool shore, int level, PixelFormat format) {
    int texel[3] = {t[0], t[1], t[2]};
    if (shore) {
        // Shore texels are mixed towards white, less so at coarser levels. At level 0 the texel's
        // own colour drops out; at level 4 the weight is 63, so a channel of 100 becomes (100 *
        // 192 + 255 * 63) >> 8 = 137.
        const int w = 255 >> (level / 2);
        for (int& c : texel) c = (c * (255 - w) + 255 * w) >> 8;
    }
    int out[3];
    for (int c = 0; c < 3; ++c) out[c] = std::min(255, (light[c] * texel[c]) >> 8);
    if (format == kFormatR5G6B5)
        return uint32_t(((out[0] * 31) >> 8) << 11 | ((out[1] * 63) >> 8) << 5 | ((out[2] * 31) >> 8));
    return 0xff000000u | uint32_t((out[0] * 255) >> 8) << 16 | uint32_t((out[1] * 255) >> 8) << 8 |
           uint32_t((out[2] * 255) >> 8);
}

}  // namespace

uint32_t landTexel(const uint8_t* t, int material, int shade, bool shore, int depth, int level, PixelFormat format,
                   const LandLighting& lighting) {
    int light[3];
    landLight(material, shade, depth, format, lighting, light);
    return litTexel(t, light, shore, level, format);
}

// Saves the float arithmetic per texel for land and snow, whose light depends on shade alone.
// Water depends on depth as well and is left out. The format is part of the key because snow is
// lit differently in 16 bits; a change of lighting must clear lightTableValid.
const LandLightTable& LandBuildState::lightTable(PixelFormat tileFormat) {
    if (!lightTableValid || lightTableFormat != tileFormat) {
        for (int shade = 0; shade < 256; ++shade) {
            // Every material but water and snow is lit alike; 1 stands for them.
            landLight(1, shade, 0, tileFormat, lighting, lightTableEntries.land[size_t(shade)].data());
            landLight(kSnowMaterial, shade, 0, tileFormat, lighting, lightTableEntries.snow[size_t(shade)].data());
        }
        lightTableFormat = tileFormat;
        lightTableValid = true;
    }
    return lightTableEntries;
}

// The cap is tested first, so with few misses a quality above kMaxLandBudget is returned as it is.
int landBuildBudget(int misses, int quality) {
    int b = misses / kMissesPerStep;
    if (b > kMaxLandBudget)
        b = kMaxLandBudget;
    else if (b < quality)
        b = quality;
    return b;
}

void LandBuildState::releaseStaging(int level) {
    FactoryTexture*& s = staging[size_t(level)];
    if (s && factory) factory->release(s);
    s = nullptr;
}

LandTextureTile::LandTextureTile(int level, LandBuildState& state) : StreamTile(level), state_(state) {}

LandTextureTile::~LandTextureTile() {
    if (texture_ && state_.factory) state_.factory->release(texture_);
}

void LandTextureTile::placeAt(int x, int z) {
    originX_ = x;
    originZ_ = z;
    flags_ = 0;
}

// Falls back to 16 bits when a 32-bit texture cannot be created, so tiles of one level may differ
// in format. If that fails too, texture_ stays null and build does nothing. The staging texture
// takes the common format here and is matched to the tile by stagingReady.
void LandTextureTile::restoreDevice() {
    TextureFactory* f = state_.factory;
    if (!f || texture_) return;
    format_ = state_.format;
    texture_ = f->create(kLandTileSide, kLandTileSide, kLandTileLevels, format_, false);
    if (!texture_ && format_ == kFormatA8R8G8B8) {
        format_ = kFormatR5G6B5;
        texture_ = f->create(kLandTileSide, kLandTileSide, kLandTileLevels, format_, false);
    }
    data_ = texture_ ? f->renderTexture(texture_) : nullptr;
    FactoryTexture*& staging = state_.staging[size_t(level_)];
    if (!staging) {
        staging = f->create(kLandTileSide, kLandTileSide, kLandTileLevels, state_.format, true);
        state_.stagingFormat[size_t(level_)] = state_.format;
    }
}

void LandTextureTile::invalidateDevice() {
    if (texture_ && state_.factory) state_.factory->release(texture_);
    texture_ = nullptr;
    data_ = nullptr;
    state_.releaseStaging(level_);
    flags_ = 0;
}

bool LandTextureTile::stagingReady() {
    // One tile of a level builds at a time: the staging texture may follow
    // its format (a tile that fell back to 16 bits) before the first row.
    FactoryTexture*& staging = state_.staging[size_t(level_)];
    if (staging && state_.stagingFormat[size_t(level_)] != format_) state_.releaseStaging(level_);
    if (!staging && state_.factory) {
        staging = state_.factory->create(kLandTileSide, kLandTileSide, kLandTileLevels, format_, true);
        state_.stagingFormat[size_t(level_)] = format_;
    }
    return staging != nullptr;
}

bool LandTextureTile::finish() {
    FactoryTexture* staging = state_.staging[size_t(level_)];
    state_.factory->buildMipChain(staging, 0);
    return state_.factory->update(staging, texture_);
}

bool LandTextureTile::fillNeutral() {
    if (!stagingReady()) return false;
    FactoryTexture* staging = state_.staging[size_t(level_)];
    const PixelLevel p = state_.factory->lock(staging);
    if (!p.bits) return false;
    const uint32_t g = kNeutralLand;
    const uint32_t v = format_ == kFormatR5G6B5 ? ((g * 31) >> 8) << 11 | ((g * 63) >> 8) << 5 | ((g * 31) >> 8)
                                                : 0xff000000u | g << 16 | g << 8 | g;
    for (int r = 0; r < kLandTileSide; ++r)
        for (int c = 0; c < kLandTileSide; ++c)
            storeTexel(p.bits + size_t(r) * size_t(p.pitch) + size_t(c) * size_t(bytesOf(format_)), v, format_);
    state_.factory->unlock(staging);
    return finish();
}

// Without force it continues at the tile's own origin with the next quarter and ignores x and z;
// with force it builds all rows for the given origin in one go. A return of 0 means that a quarter
// was done and more remain.
int LandTextureTile::build(int x, int z, int force) {
    if (!texture_) return kBuildNothing;
    if (!force) {
        if (ready()) return kBuildNothing;
        x = originX_;
        z = originZ_;
    }
    HeightPyramid* heights = state_.heights;
    void* data = nullptr;
    if (heights && level_ < heights->levelCount()) heights->dataNowAt(level_, x, z, &data);
    if (!data) {
        if (!fillNeutral()) {
            flags_ = 0;
            return kBuildNothing;
        }
        // With the quarter bits all set, adding one step carries out of the counter into the ready
        // flag. That flag is cleared first, because a carry into a set bit would clear it.
        flags_ = (flags_ & ~kTileReadyFlag) | kLandQuarterBits;
        flags_ += kLandQuarterStep;
        return kBuildReady;
    }
    auto* words = static_cast<uint32_t*>(data);
    int first, last;
    if (force) {
        flags_ = (flags_ & ~kTileReadyFlag) | kLandQuarterBits;
        first = 0;
        last = kLandTileSide - 1;
    } else {
        first = int((flags_ & kLandQuarterBits) >> 8) * kLandQuarterRows;
        last = first + kLandQuarterRows - 1;
    }
    // The staging texture is chosen only before the first row: replacing it later would lose the
    // quarters already written.
    if (first == 0 && !stagingReady()) return kBuildNothing;
    if (!state_.staging[size_t(level_)]) return kBuildNothing;

    const float scale = heights->params().heightScale;
    float* h = state_.heightRows.data();
    // One row more than is shaded, because slopes are taken to the next row. Texture rows run
    // against z, so row 0 comes from the tile's last sample row.
    for (int r = first; r <= last + 1; ++r) {
        const uint32_t* row = words + size_t(kTileSpan - r) * kTileSamples;
        for (int i = 0; i < kTileSamples; ++i) h[r * kTileSamples + i] = float(row[i] & kSampleHeightMask) * scale;
    }
    const float s = std::ldexp(state_.spacing, level_);
    const Vector3 d = state_.sun ? state_.sun->direction : Vector3{0, -1, 0};
    for (int r = first; r <= last; ++r) {
        // Floats first, bytes after: kept apart, the row's arithmetic runs
        // several texels at a time.
        const float* row = h + r * kTileSamples;
        const float* next = row + kTileSamples;
        float lit[kLandTileSide], flat[kLandTileSide];
        for (int c = 0; c < kLandTileSide; ++c) {
            const float h00 = row[c], h10 = next[c], h11 = next[c + 1];
            const float d1 = h11 - h00, d2 = h10 - h00;
            // The normal of the triangle h00, h10, h11, not yet of unit length. With s = 10 and d1
            // = d2 = 10 it is (0, 100, 100), of length 141.4, which makes flat 180; level ground
            // gives 255. The light's dot product is negated because the direction points away from
            // the sun.
            const float nx = s * (d2 - d1), ny = s * s, nz = s * d2;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            lit[c] = 255.0f * -(nx * d.x + ny * d.y + nz * d.z) / length;
            flat[c] = 255.0f * ny / length;
        }
        uint8_t* shade = state_.shade.data() + r * kLandTileSide;
        uint8_t* flatness = state_.flatness.data() + r * kLandTileSide;
        for (int c = 0; c < kLandTileSide; ++c) {
            shade[c] = uint8_t(std::clamp(lit[c], 0.0f, 255.0f));
            flatness[c] = uint8_t(std::min(255.0f, flat[c]));
        }
    }
    if (!fillRows(words, first, last, x, z)) {
        // Rows that never reached the texture: the tile is not shown half
        // made, and its next build starts over.
        flags_ = 0;
        return kBuildNothing;
    }
    ++state_.quartersBuilt;
    flags_ += kLandQuarterStep;
    return (flags_ & kTileReadyFlag) ? kBuildReady : 0;
}

// Also writes to the height tile: a steep sample that is not water has its material replaced in
// words, so later readers of that tile see the steep material. Returns false if the lock fails or,
// after the last row, if the finished tile cannot be copied.
bool LandTextureTile::fillRows(uint32_t* words, int first, int last, int x, int z) {
    FactoryTexture* staging = state_.staging[size_t(level_)];
    const PixelLevel p = state_.factory->lock(staging);
    if (p.bits) {
        const int level = level_, bytes = bytesOf(format_);
        // u is the sample column in the world and v the negated sample row, so the land image runs
        // on across tile borders instead of starting afresh in each tile.
        const int u0 = x >> level, v0 = -kTileSpan - (z >> level);
        const LandTextureSet& set = state_.textures;
        const LandLightTable& lights = state_.lightTable(format_);
        for (int r = first; r <= last; ++r) {
            uint32_t* row = words + size_t(kTileSpan - r) * kTileSamples;
            const uint32_t* below = words + size_t(kTileSpan - 1 - r) * kTileSamples;
            uint8_t* out = p.bits + size_t(r) * size_t(p.pitch);
            for (int c = 0; c < kLandTileSide; ++c) {
                uint32_t& sample = row[c];
                const uint32_t m0 = materialOf(sample);
                // Water stays water for the houses and the forest.
                if (state_.flatness[size_t(r * kLandTileSide + c)] < kFlatnessLimit && m0 != kWaterMaterial &&
                    !(sample & kSampleWaterBit))
                    sample = (sample & ~(0xfu << kSampleMaterialShift)) | kSteepMaterial << kSampleMaterialShift;
                const int m = int(materialOf(sample));
                const bool rw = materialOf(row[c + 1]) == 0, bw = materialOf(below[c]) == 0,
                           brw = materialOf(below[c + 1]) == 0;
                // A texel is shore when one of its three neighbours to the right, below and
                // diagonally lies on the other side of the border between material 0 and the rest.
                const bool shore = m == 0 ? !(rw && bw && brw) : (rw || bw || brw);
                const uint8_t* t = set.texel(m, level, u0 + c, v0 + r);
                const int shade = state_.shade[size_t(r * kLandTileSide + c)];
                uint32_t v;
                if (m == kWaterMaterial) {
                    v = landTexel(t, m, shade, shore, int((sample >> kSampleDepthShift) & 0xff), level, format_,
                                  state_.lighting);
                } else {
                    const auto& light = m == kSnowMaterial ? lights.snow : lights.land;
                    v = litTexel(t, light[size_t(shade)].data(), shore, level, format_);
                }
                storeTexel(out + size_t(c) * size_t(bytes), v, format_);
            }
        }
        state_.factory->unlock(staging);
    }
    return p.bits && (last < kLandTileSide - 1 || finish());
}

LandTextureRing::LandTextureRing(int level, int width, int height, int centreX, int centreZ, LandBuildState& state)
    : TileRing(level, width, height, centreX, centreZ), state_(state) {
    for (auto& tile : tiles()) tile = std::make_unique<LandTextureTile>(level, state);
}

// Keeps one waiting tile per ring: the first unready one asked for becomes pending_, and requests
// made while it waits add to the misses, even for the same tile. Those misses raise the next
// recentre's budget.
uint32_t LandTextureRing::dataIfReadyAt(int x, int z, void** out) {
    *out = nullptr;
    auto* tile = landTileAt(x, z);
    if (!tile) return 0;
    const uint32_t flags = tile->dataIfReady(out);
    if (flags) return flags;
    *out = nullptr;
    if (!pending_)
        pending_ = tile;
    else
        ++state_.misses;
    return 0;
}

void LandTextureRing::recentre(int x, int z) {
    TileRing::recentre(x, z);
    if (queueCount() == 0 && !pending_) return;
    if (state_.budget <= 0) return;
    // Takes more steps the longer the queue: 20 waiting tiles in a ring 8 wide allow 20 / 8 + 1 =
    // 3, within the ring's cap and the budget left by rings handled earlier.
    int steps = std::min({queueCount() / width() + 1, kMaxLandStepsPerRing, state_.budget});
    int used = 0;
    while (pending_ && steps > 0) {
        const int result = pending_->build(0, 0, 0);
        if (result == kBuildNothing) {
            // A tile that cannot build is dropped without using up a step, and a later lookup can
            // queue it again.
            pending_ = nullptr;
            continue;
        }
        if (result == kBuildReady) pending_ = nullptr;
        ++used;
        --steps;
    }
    state_.budget -= used;
}

void LandTextureRing::restoreDevice() {
    for (auto& tile : tiles()) static_cast<LandTextureTile&>(*tile).restoreDevice();
}

void LandTextureRing::invalidateDevice() {
    for (auto& tile : tiles()) static_cast<LandTextureTile&>(*tile).invalidateDevice();
}

LandTexturePyramid::LandTexturePyramid(int count, int width, int height, int centreX, int centreZ,
                                       HeightPyramid& heights)
    : LevelSet(std::clamp(count, 1, kMaxLandLevels)), state_(std::make_unique<LandBuildState>()) {
    state_->heights = &heights;
    // These buffers serve the tiles of all levels in turn, so two tiles must not build at the same
    // time.
    state_->heightRows.assign(size_t(kTileSamples) * kTileSamples, 0.0f);
    state_->shade.assign(size_t(kLandTileSide) * kLandTileSide, 0);
    state_->flatness.assign(size_t(kLandTileSide) * kLandTileSide, 0);
    for (int level = 0; level < levelCount(); ++level)
        levels()[size_t(level)] = std::make_unique<LandTextureRing>(level, width, height, centreX, centreZ, *state_);
    order_ = recentreOrder(levelCount());
    activeLandPyramid = this;
}

LandTexturePyramid::~LandTexturePyramid() {
    invalidateDevice();
    // The tiles refer to state_, which as a member is destroyed before the base class that holds
    // the rings. Clearing them here lets their destructors run while it still exists.
    levels().clear();
    if (activeLandPyramid == this) activeLandPyramid = nullptr;
}

int LandTexturePyramid::configure(int kind, float spacing) {
    if (kind != 1) return -1;
    if (spacing > 0 && std::isfinite(spacing)) state_->spacing = spacing;
    return 0;
}

// Keeps the address of sun, so the record must outlive the pyramid's builds: its direction is read
// at each tile build, while the diffuse colour is copied and clamped here. Tiles that are already
// built keep their old light.
int LandTexturePyramid::configure(int kind, const LightRecord& sun, uint32_t baseColour) {
    if (kind != 2) return -1;
    state_->sun = &sun;
    LandLighting& l = state_->lighting;
    l.base[0] = uint8_t(baseColour >> 16);
    l.base[1] = uint8_t(baseColour >> 8);
    l.base[2] = uint8_t(baseColour);
    for (int c = 0; c < 3; ++c) l.diffuse[c] = std::clamp(sun.diffuse[c], 0.0f, 1.0f);
    state_->lightTableValid = false;
    state_->textures.load(state_->spacing);
    return 0;
}

void LandTexturePyramid::restoreDevice(TextureFactory* factory) {
    if (!factory) return;
    // Textures must go back to the factory that made them, so this comes before the factory is
    // replaced.
    if (restored_) invalidateDevice();
    state_->factory = factory;
    const uint64_t w = uint64_t(ring(0).width());
    // Estimates the tiles as width squared times levels and takes 16-bit textures when the factory
    // reports less than a tenth of their memory. The 64-bit type keeps the product from
    // overflowing.
    const uint64_t threshold = w * w * uint64_t(levelCount()) * kLandMemoryPerTile / 10;
    state_->format = uint64_t(factory->availableTextureMemory()) < threshold ? kFormatR5G6B5 : kFormatA8R8G8B8;
    for (int level = 0; level < levelCount(); ++level) landRing(level).restoreDevice();
    restored_ = true;
}

void LandTexturePyramid::invalidateDevice() {
    restored_ = false;
    if (!state_->factory) return;
    for (int level = 0; level < levelCount(); ++level) landRing(level).invalidateDevice();
    for (int level = 0; level < kMaxLandLevels; ++level) state_->releaseStaging(level);
}

// Coarsest first, then level 3 upwards, then 2, 1 and 0: six levels give 5, 3, 4, 2, 1, 0. Since
// the rings share one budget, earlier ones are served first. Small counts skip levels that do not
// exist or are already listed.
std::vector<int> LandTexturePyramid::recentreOrder(int count) {
    std::vector<int> order;
    std::vector<bool> seen(size_t(std::max(count, 0)), false);
    const auto add = [&](int level) {
        if (level < 0 || level >= count || seen[size_t(level)]) return;
        seen[size_t(level)] = true;
        order.push_back(level);
    };
    add(count - 1);
    for (int level = 3; level <= count - 2; ++level) add(level);
    add(2);
    add(1);
    add(0);
    return order;
}

void LandTexturePyramid::recentre(int x, int z) {
    const auto start = std::chrono::steady_clock::now();
    const long long before = state_->quartersBuilt;
    const int b = landBuildBudget(state_->misses, state_->quality);
    state_->misses = 0;
    // Without a restored device the rings still move but get no build steps.
    state_->budget = restored_ ? b : 0;
    for (int level : order_) landRing(level).recentre(x, z);
    // Time is added when a quarter was shaded; neutral fills do not count as one.
    if (state_->quartersBuilt != before)
        buildSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Climbs to coarser levels until a tile is ready and leaves the level found in *level. Unready
// tiles passed on the way are queued or counted as misses, so a lookup also asks for the finer
// ones to be built. A return of 0 means that nothing up to the coarsest level was ready.
int LandTexturePyramid::firstReadyFrom(int* level, int x, int z, void** out) {
    *out = nullptr;
    if (*level >= levelCount()) return 0;
    if (*level < 0) *level = 0;
    for (;; ++*level) {
        const uint32_t flags = ring(*level).dataIfReadyAt(x, z, out);
        if (flags) return int(flags);
        if (*level == levelCount() - 1) return 0;
    }
}
