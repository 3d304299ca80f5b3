/*
 * Sets up the terrain from the map and the settings, moves it along with the camera and draws it
 * each frame. The constructor works out the spacing and the number of levels, then builds the
 * height tiles, land tiles, cell levels, houses and forest around the start. A call of update
 * recentres these on the eye and works off pending fills; render then draws sky, selected cells
 * and emitted triangles. They share context_, through which the levels get the camera sample,
 * haze, textures and tile sets. Textures come and go with restoreDevice and invalidateDevice,
 * apart from the rest.
 */
#include "landscape/terrainmanager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "coms/crtrandom.h"
#include "coms/viewfrustum.h"
#include "landscape/objecthaze.h"
#include "landscape/treepainting.h"

// Set by the constructor and cleared by the destructor if it still names that manager, so
// destroying an older manager leaves a newer one active.
TerrainManager* activeTerrainManager = nullptr;
float terrainWanderCeiling = 0;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kDetailTextureName = "pack\\landtex_s6.jpg";

// stepDivisor divides the map's spacing before its halvings are counted. For a spacing of 16,
// 2.0002 leaves 7 and so 2 halvings, while 1.0001 leaves 15 and so 3: the higher qualities go one
// step finer.
struct Quality {
    int level;
    int ringSize;
    float stepDivisor;
};

// Rounds q to 1, 2 or 3, with 1.5 and 2.5 already going up. The first test is negated so that NaN
// takes the lowest quality too.
Quality qualityOf(float q) {
    if (!(q >= 1.5f)) return {1, 5, 2.0002f};  // also preview's -1 and damage
    if (q < 2.5f) return {2, 7, 1.0001f};
    return {3, 11, 1.0001f};
}

// How often v halves before it reaches 1 (0 for 1 or less).
int halvings(int v) {
    // This is the whole part of the base 2 logarithm: 7 goes to 3, then 1, and gives 2, while 8
    // gives 3.
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// How often v halves before it reaches 0.
int halvingsToZero(int v) {
    // One shifted left by this count is the smallest power of two above v: 3 goes to 1, then 0,
    // and gives 2, hence 4. For 0 it is 1.
    int n = 0;
    while (v > 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The sample column of a position, with the hysteresis that keeps a camera
// near a boundary from switching back and forth.
int sampleOf(float position, float spacing, int previous, float backRatio) {
    int p = int(truncatedWithin(double(position) / spacing, -kMaxCameraSample, kMaxCameraSample));
    // Truncation goes towards zero, so a negative position is moved one down: -0.3 spacings gives
    // column -1 with f at 0.7 of a spacing.
    if (position < 0) --p;
    const float f = position - float(p) * spacing;
    // A step up counts once the camera is a fifth into the new column: from 4, position 5.1 still
    // answers 4. A step down is held while f lies above backRatio: with 0.8, coming from 5,
    // position 4.9 still answers 5 and 4.7 answers 4.
    if (p > previous && f < 0.2f * spacing)
        --p;
    else if (p < previous && f > backRatio * spacing)
        ++p;
    return p;
}

int channelOf(uint32_t argb, int shift) { return int((argb >> shift) & 0xff); }

}  // namespace

// Spreads the nine keys over the ramp that hazeOf indexes by height. Alpha comes from the key
// alone; the colours are mixed with the fog colour, 112 to 144 parts of 256, so a key channel of
// 200 and a fog channel of 100 give 143.
std::array<uint32_t, kHazeRampEntries> buildHazeRamp(uint32_t fogColour1) {
    int keys[9][4];  // a, r, g, b
    for (int k = 0; k < 9; ++k) {
        const uint32_t c = kHazeKeys[k].colour;
        // The factor just below one makes every alpha but 0 one smaller after truncation: 255
        // becomes 254.
        keys[k][0] = std::min(255, int(float(channelOf(c, 24)) * 0.9999f));
        for (int i = 1; i < 4; ++i) {
            const int shift = 24 - 8 * i;
            keys[k][i] = (channelOf(c, shift) * 112 + channelOf(fogColour1, shift) * 144) >> 8;
        }
    }
    std::array<uint32_t, kHazeRampEntries> ramp{};
    for (int k = 0; k < 8; ++k) {
        const int start = kHazeKeys[k].index, end = kHazeKeys[k + 1].index, span = end - start;
        // Each key's index is the start of its own stretch and the exclusive end of the one
        // before. Two keys with the same index give an empty stretch, so the division by span is
        // not reached with 0. Entries outside the keys' range stay 0.
        for (int i = start; i < end; ++i) {
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c) {
                // Integer interpolation: from 100 to 50 over a span of 10, the third step gives
                // 100 + 3 * -50 / 10 = 85.
                const int channel = keys[k][c] + (i - start) * (keys[k + 1][c] - keys[k][c]) / span;
                v |= uint32_t(channel & 0xff) << (24 - 8 * c);
            }
            ramp[size_t(i)] = v;
        }
    }
    return ramp;
}

TerrainManager::TerrainManager(float x, float z, const TerrainSettings& settings)
    : TerrainManager(x, z, settings, nullptr) {}

// Takes ownership of the store. One that is passed in is used as it stands, without a load and
// without setting loadResult_; for null, the map named in the settings is loaded.
TerrainManager::TerrainManager(float x, float z, const TerrainSettings& settings,
                               std::unique_ptr<TerrainMapFile> store) {
    activeTerrainManager = this;
    setVegetationColours(settings.treeColour1, settings.treeColour2, settings.grassColour1, settings.grassColour2);
    RandomSource& random = settings.random ? *settings.random : processRandom();
    sky_ = std::make_unique<SkyDome>(settings.sky, settings.clock, random);

    if (!store) {
        store = std::make_unique<TerrainMapFile>();
        loadResult_ = store->load(settings.mapName.c_str());
    }
    float heightScale = 0, spacing = 0;
    store->params(&heightScale, &spacing, nullptr, nullptr, nullptr);
    // Both values are replaced even if one alone is unusable, and the negated tests catch NaN as
    // well. The divisions by the spacing further down rely on this.
    if (!(spacing >= 0.1f) || !(heightScale >= 0.01f)) {
        heightScale = kFallbackHeightScale;
        spacing = kFallbackSpacing;
    }
    // The factor is 1/70, so the two branches meet at a spacing of 70; from there the reference
    // grows with the square root, and 280 gives 7000.
    hazeReference_ = spacing > 70 ? 3500.0f * std::sqrt(spacing * 0.014285714f) : 3500.0f;

    const Quality quality = qualityOf(settings.quality);
    qualityLevel_ = quality.level;
    ringSize_ = quality.ringSize;
    const int offset = std::clamp(halvings(int((spacing + 0.001f) / quality.stepDivisor)), 0, 12);
    params_ = landscapeParamsFor(spacing, heightScale, settings.seaLevel, offset);
    const float sampleSpacing = params_.sampleSpacing;

    levelCount_ = std::max(18, offset + 7);
    // Coarse levels are dropped until the reach fits the limit. With a sample spacing of 2 and an
    // offset of 3 the limit is 500000, and the count falls from 18 to 15, as 2 * 2^14 * 9.8 is
    // about 321000. The offset then sets a lower bound.
    const double farLimit = double(1 << offset) * sampleSpacing > 300 ? 1000000.0 : 500000.0;
    while (levelCount_ > 1 && std::ldexp(double(sampleSpacing), levelCount_ - 1) * 9.8 > farLimit) --levelCount_;
    levelCount_ = std::max(levelCount_, offset + 6);

    // Three cells of the coarsest level, whose cells are 2^levelCount_ samples wide: for 15 levels
    // at a spacing of 2 this is 196608.
    viewDistance_ = float(std::ldexp(double(sampleSpacing), levelCount_) * 3);
    terrainWanderCeiling = std::min(0.1f * viewDistance_, 8000.0f);

    cameraSampleX_ = int(truncatedWithin(double(x) / sampleSpacing, -kMaxCameraSample, kMaxCameraSample));
    cameraSampleZ_ = int(truncatedWithin(double(z) / sampleSpacing, -kMaxCameraSample, kMaxCameraSample));

    heightRingSize_ = std::max(2 * (128 >> 7) + 3, ringSize_);
    if (levelCount_ >= 7 && levelCount_ <= 21) {
        heightLevelCount_ = levelCount_ - 6;
        landLevelCount_ = std::min(levelCount_ - 6, 12);
    } else {
        heightLevelCount_ = landLevelCount_ = 1;
    }
    // Compares the reach of four coarsest cells with half the coarsest height ring. Where there
    // are six fewer height levels than cell levels, this is 4 against half the ring size: rings of
    // 5 and 7 give 2 and 3 and get one more level, a ring of 11 gives 5 and does not.
    if (std::ldexp(4.0, levelCount_) > std::ldexp(double(heightRingSize_ / 2), 6 + heightLevelCount_))
        ++heightLevelCount_;
    // The coarsest ring must read the store; below it every tile would be flat.
    heightLevelCount_ = std::max(heightLevelCount_, offset + 1);

    // The store moves into the pyramid here, so the local pointer is empty afterwards. The land
    // tiles, houses and forest take a reference to the pyramid, which must therefore exist before
    // them.
    pyramid_ = std::make_unique<HeightPyramid>(heightLevelCount_, heightRingSize_, heightRingSize_, kFarAwaySamples,
                                               kFarAwaySamples, params_, std::move(store));
    // The land images load here, slot 2 becoming the ground noise before
    // the first height tile is classified.
    land_ = std::make_unique<LandTexturePyramid>(landLevelCount_, ringSize_, ringSize_, kFarAwaySamples,
                                                 kFarAwaySamples, *pyramid_);
    land_->setQualityLevel(qualityLevel_);
    land_->configure(1, sampleSpacing);
    land_->configure(2, sunLight, kTerrainBaseColour);

    // The context holds plain pointers to objects that this manager owns, and each level is given
    // the same context.
    context_.pyramid = pyramid_.get();
    context_.land = land_.get();
    context_.heightScale = params_.heightScale;
    context_.sampleSpacing = sampleSpacing;
    context_.cameraX = cameraSampleX_;
    context_.cameraZ = cameraSampleZ_;
    // Must be a power of two, since shadingOf rounds the camera sample down to the period with a
    // mask. A sample spacing of 1 gives 4, 2 gives 2, and anything above 3 gives 1.
    context_.detailPeriod = 1 << halvingsToZero(int(3 / sampleSpacing));
    context_.errorPerMetre = 0.999f / (133.33f * params_.heightScale);
    // The bounds keep the value within 16 bits and above zero. With a height scale of 0.1 and a
    // spacing of 2, 0.0749 * 80 is 5.99 and gives 5.
    context_.minCellError = uint16_t(truncatedWithin(double(context_.errorPerMetre) * sampleSpacing * 40, 1, 65535));

    const int cap = sampleSpacing > 200 ? kMaxLevelCellsWide : kMaxLevelCells;
    levels_.resize(size_t(levelCount_));
    int cells = kCoarsestCells;
    // Runs from the coarsest level to the finest but stores them the other way round: levels_[n]
    // has shift n + 1. Each finer level has twice the cells less 3, up to the cap, so 8 would be
    // followed by 13 and 23.
    for (int i = 0; i < levelCount_; ++i) {
        cells = std::min(cells, cap);
        const int shift = levelCount_ - i;
        auto& slot = levels_[size_t(levelCount_ - 1 - i)];
        if (shift == 1)
            slot = std::make_unique<TerrainFineLevel>(shift, cells, sampleSpacing, cameraSampleX_, cameraSampleZ_,
                                                      context_);
        else
            slot =
                std::make_unique<TerrainLevel>(shift, cells, sampleSpacing, cameraSampleX_, cameraSampleZ_, context_);
        cells = 2 * cells - 3;
    }
    // A second pass, because a level's finer and coarser neighbours must both exist before it is
    // linked. The finest gets no finer one, which the emission takes as the sign not to refine.
    for (int i = 0; i < levelCount_; ++i)
        levels_[size_t(i)]->link(i > 0 ? levels_[size_t(i - 1)].get() : nullptr,
                                 i + 1 < levelCount_ ? levels_[size_t(i + 1)].get() : nullptr);
    hazeRamp_ = buildHazeRamp(settings.fogColour1);
    context_.hazeRamp = hazeRamp_.data();
    fogEnd_ = 0.65f * viewDistance_;

    // The houses' site map is filled before anything else builds a height
    // tile, so that every finer tile around the start gets its pads: the
    // rings are placed first with no build allowed, then the sites read the
    // tiles of their own level, which get no pads.
    const int treeAmount = std::min(settings.treeAmount, kForestMaxAmount);
    if (settings.buildingAmount >= kHouseMinAmount) {
        // The qualified name calls the base class's recentre directly instead of the pyramid's
        // own, which is called further down once the houses have their sites.
        pyramid_->LevelSet::recentre(cameraSampleX_, cameraSampleZ_);
        houses_ = std::make_unique<HouseManager>(houseBaseShift(sampleSpacing), settings.buildingAmount, *pyramid_,
                                                 -999999, 999999);
        houses_->setContext(&objects_);
        houses_->recentre(cameraSampleX_, cameraSampleZ_);
    }
    if (treeAmount >= kForestMinAmount) {
        forest_ = std::make_unique<ForestManager>(forestBaseShift(sampleSpacing, treeAmount), treeAmount, *pyramid_,
                                                  -999999, 999999);
        forest_->setContext(&objects_);
    }

    // The rings and the cells below build height tiles, some at once.
    pyramid_->recentre(cameraSampleX_, cameraSampleZ_);
    land_->recentre(cameraSampleX_, cameraSampleZ_);
    for (int i = levelCount_ - 1; i >= 0; --i) {
        TerrainLevel& l = *levels_[size_t(i)];
        l.computeCells(0, l.cellsPerSide(), 0, l.cellsPerSide());
    }
    if (forest_) forest_->recentre(cameraSampleX_, cameraSampleZ_);
    setObjectHaze();
    // From here on a jump's work is spread over the frames after it.
    pyramid_->setDeferredFills(true);
}

TerrainManager::~TerrainManager() {
    // Comes first because it still calls into the land tiles, houses and forest to take their
    // textures away.
    invalidateDevice();
    houses_.reset();  // height tiles built from here on get no pads
    forest_.reset();
    levels_.clear();
    context_.pyramid = nullptr;
    pyramid_.reset();  // terrainHeightAt answers 0 from here on
    context_.land = nullptr;
    land_.reset();
    sky_.reset();
    if (activeTerrainManager == this) activeTerrainManager = nullptr;
}

void TerrainManager::setProjections(const Matrix& nearProjection, const Matrix& farProjection) {
    sky_->setProjections(nearProjection, farProjection);
}

void TerrainManager::update() {
    if (activeFrustum) update(activeFrustum->eye);
}

void TerrainManager::update(const Vector3& eye) {
    const float spacing = params_.sampleSpacing;
    // A position that is not finite, or more than 1e9 samples out, leaves everything as the last
    // update set it. The limit keeps sample numbers well inside a 32-bit int.
    if (!isFinite(eye) || std::fabs(eye.x / spacing) > 1e9f || std::fabs(eye.z / spacing) > 1e9f) return;
    // Haze thins as the eye rises: the factor is 1 at height 0, 0.5 at 5000 and stays at 0.3 from
    // 7000 up.
    const float s = std::max(10000 - eye.y, 3000.0f) * 0.0001f;
    // With a haze top of 9021, as the objects get it, the 9021 cancels at height 0. At factor 1
    // and a distance of hazeReference_, leaving out the offset, 16320 * 255 = 4161600 remains,
    // which hazeOf shifts down by 14 bits to 254, near full haze.
    hazeDensity_ = s * 16320 / hazeReference_ * 255 / 9021;
    context_.hazeDensity = hazeDensity_;
    fogEnd_ = 0.65f * viewDistance_;
    context_.hazeDistanceOffset = eye.y * 0.01f / spacing;
    setObjectHaze();

    const int px = sampleOf(eye.x, spacing, cameraSampleX_, 0.8f);
    const int pz = sampleOf(eye.z, spacing, cameraSampleZ_, 0.2f);
    // Cleared each time, so that the parts skipped while the camera stays on its sample read 0.
    // Each lap runs from the end of the one before, so no time is counted twice.
    updateTimes_ = TerrainUpdateTimes{};
    const auto start = Clock::now();
    auto mark = start;
    const auto lap = [&mark](double& into) {
        const auto now = Clock::now();
        into = std::chrono::duration<double>(now - mark).count();
        mark = now;
    };
    pyramid_->recentre(px, pz);
    lap(updateTimes_.heights);
    land_->recentre(px, pz);
    lap(updateTimes_.land);
    if (px != cameraSampleX_ || pz != cameraSampleZ_) {
        cameraSampleX_ = px;
        cameraSampleZ_ = pz;
        // The context gets the new sample before the levels recentre. The emission reads it too,
        // for the far to near order and the origin of the detail coordinates.
        context_.cameraX = px;
        context_.cameraZ = pz;
        for (int i = levelCount_ - 1; i >= 0; --i) levels_[size_t(i)]->recentre(px, pz);
        lap(updateTimes_.levels);
        if (houses_) houses_->recentre(px, pz);
        lap(updateTimes_.houses);
        if (forest_) forest_->recentre(px, pz);
        lap(updateTimes_.forest);
    }
    // What a jump left for later, within this frame's budget: the terrain
    // from the coarsest level down, then the houses and the forest.
    pyramid_->startFillBudget();
    for (int i = levelCount_ - 1; i >= 0; --i) levels_[size_t(i)]->fillPending();
    if (houses_) houses_->fillPending();
    if (forest_) forest_->fillPending();
    lap(updateTimes_.fills);
    // Kept outside the frame's statistics because render clears those and then copies this value
    // in.
    updateSeconds_ = std::chrono::duration<double>(mark - start).count();
}

int TerrainManager::pendingCells() const {
    int n = 0;
    for (const auto& level : levels_) n += level->pendingCells();
    if (houses_) n += houses_->pendingCells();
    if (forest_) n += forest_->pendingCells();
    return n;
}

// Gives houses and forest the same density, offset and ramp as the terrain's vertices. The weight
// is the 0.1 that hazeOf puts on the squared height difference, so the two sets of values have to
// change together.
void TerrainManager::setObjectHaze() {
    ObjectHaze& haze = objects_.haze;
    haze.scale = hazeDensity_;
    haze.top = 9021;
    haze.weight = 0.1f;
    haze.offset = context_.hazeDistanceOffset;
    haze.ramp = hazeRamp_.data();
    haze.rampEntries = kHazeRampEntries;
}

// The factory is kept by address for the later release, so it must live until invalidateDevice.
// Whatever an earlier factory gave is released first.
void TerrainManager::restoreDevice(TextureFactory& factory) {
    invalidateDevice();
    factory_ = &factory;
    // A missing image gives none: what uses it draws untextured.
    if (forest_) {
        forestTexture_ = loadBoundTexture(factory, kForestSheetName, 0, kFormatA8R8G8B8);
        forest_->setTexture(forestTexture_.bound);
    }
    if (houses_) {
        houseTexture_ = loadBoundTexture(factory, kHouseTextureName, 0, kFormatA8R8G8B8);
        houses_->setTexture(houseTexture_.bound);
    }
    detailTexture_ = loadBoundTexture(factory, kDetailTextureName, 0, kFormatA8R8G8B8);
    context_.detailTexture = detailTexture_.bound;
    restoreLandTextures(&factory);
}

// Each user loses its pointer before the texture behind it is released. Without a factory the
// releases are skipped, so a call before any restore, or a second one, does no harm.
void TerrainManager::invalidateDevice() {
    context_.detailTexture = nullptr;
    if (factory_) releaseBoundTexture(*factory_, detailTexture_);
    invalidateLandTextures();
    if (houses_) houses_->setTexture(nullptr);
    if (forest_) forest_->setTexture(nullptr);
    if (factory_) {
        releaseBoundTexture(*factory_, houseTexture_);
        releaseBoundTexture(*factory_, forestTexture_);
    }
    factory_ = nullptr;
}

// Until the land tiles report themselves restored, the vertices carry the material colours and
// render takes the vertex colour alone on stage 0.
void TerrainManager::restoreLandTextures(TextureFactory* factory) {
    land_->restoreDevice(factory);
    context_.plainColours = !land_->restored();
}

void TerrainManager::invalidateLandTextures() {
    land_->invalidateDevice();
    context_.plainColours = true;
}

void TerrainManager::refreshBorder() {
    TerrainLevel& top = coarsestLevel();
    const int ox = top.originX(), oz = top.originZ(), cs = top.cellSize(), n = top.cellsPerSide();
    // The border changes when the coarsest level's origin moves, so its heights are fetched once
    // per origin and reused in the frames between.
    if (borderFetched_ && ox == borderOriginX_ && oz == borderOriginZ_) return;
    borderFetched_ = true;
    borderOriginX_ = ox;
    borderOriginZ_ = oz;
    // One point per cell corner around the border, in the ring's order.
    int k = 0;
    const auto put = [&](int c, int r) {
        // Points beyond the arrays are dropped. The four runs below give 4n points, so
        // kHorizonBorderPoints has to match the coarsest level's cell count.
        if (k >= kHorizonBorderPoints) return;
        borderSamples_[k][0] = ox + c * cs;
        borderSamples_[k][1] = oz + r * cs;
        ++k;
    };
    // Goes up the x+ side, back along z+, down x- and out along z-. The second and fourth runs
    // leave out the corners, which the others have placed: for n = 8 that is 9 + 7 + 9 + 7 = 32
    // points.
    for (int r = 0; r <= n; ++r) put(n, r);
    for (int c = n - 1; c >= 1; --c) put(c, n);
    for (int r = n; r >= 0; --r) put(0, r);
    for (int c = 1; c <= n - 1; ++c) put(c, 0);

    const int level = pyramid_->levelCount() - 1;
    for (int i = 0; i < kHorizonBorderPoints; ++i) {
        const int x = borderSamples_[i][0], z = borderSamples_[i][1];
        void* data = nullptr;
        pyramid_->dataNowAt(level, x, z, &data);
        const StreamTile* tile = data ? pyramid_->tileAt(level, x, z) : nullptr;
        float h = 0;
        if (tile) {
            // Turns samples into steps of this level's tile: 1024 samples from the origin at level
            // 9 is column 2. The mask below is needed because the word also holds the water bit
            // and the material. Without a tile the height stays 0.
            const int c = std::clamp((x - tile->originX()) >> level, 0, kTileSpan);
            const int r = std::clamp((z - tile->originZ()) >> level, 0, kTileSpan);
            h = float(static_cast<const uint32_t*>(data)[r * kTileSamples + c] & kSampleHeightMask) *
                params_.heightScale;
        }
        borderHeights_[i] = h;
    }
}

void TerrainManager::drawHorizonAndSky(RenderDevice& device) {
    refreshBorder();
    const Vector3 eye = cameraWorldMatrix.position();
    Vector3 points[kHorizonBorderPoints];
    // In double, so that the eye is subtracted before the result is rounded to float; far from the
    // origin the points would otherwise jitter. Only x and z are relative to the eye, the height
    // stays absolute.
    const double spacing = params_.sampleSpacing;
    for (int i = 0; i < kHorizonBorderPoints; ++i)
        points[i] = {float(borderSamples_[i][0] * spacing - eye.x), borderHeights_[i],
                     float(borderSamples_[i][1] * spacing - eye.z)};
    device.setStageState(0, kStageColourOp, kOpDisable);
    sky_->render(device, points);
}

void TerrainManager::render(RenderDevice& device) {
    const auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    // Goes with emitAll, which empties the grid: entries of the last frame would otherwise match
    // the numbers as they start again.
    context_.batchNumber = 0;
    context_.stats = TerrainFrameStats{};
    context_.stats.updateSeconds = updateSeconds_;
    context_.frustum = activeFrustum;
    if (!activeFrustum) return;
    const auto start = Clock::now();

    // Unlit, with depth writes; the sky sets the rest of its own.
    device.setRenderState(kStateLighting, 0);
    device.setRenderState(kStateDepthWrite, 1);
    // The sky is drawn first and without the depth test, so the terrain drawn afterwards covers
    // it.
    device.setRenderState(kStateDepthTest, 0);
    drawHorizonAndSky(device);
    device.setRenderState(kStateDepthTest, 1);

    // Has to run before every emission, because emitting a cell clears its flags.
    coarsestLevel().selectAll();
    const auto emitting = Clock::now();

    device.setRenderState(kStateFog, 1);
    device.setRenderState(kStateFogStart, floatBits(0.0f));
    device.setRenderState(kStateFogEnd, floatBits(fogEnd_));
    if (context_.plainColours) {
        // No land tile yet: the vertex colour alone on stage 0.
        device.setStageState(0, kStageColourOp, kOpSelectArg2);
        device.setStageState(0, kStageAlphaOp, kOpSelectArg2);
    } else {
        device.setStageState(0, kStageColourOp, kOpModulate);
        device.setStageState(0, kStageAlphaOp, kOpModulate);
    }
    const uint32_t detailOp = context_.detailTexture ? kOpModulate : kOpDisable;
    device.setStageState(1, kStageColourOp, detailOp);
    device.setStageState(1, kStageAlphaOp, detailOp);
    // A land tile's coordinates run from 0 to 1, and clamping keeps filtering at its edge from
    // mixing in the opposite side.
    device.setSamplerState(0, kSamplerAddressU, kAddressClamp);
    device.setSamplerState(0, kSamplerAddressV, kAddressClamp);
    device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
    // The emitted vertices are already in world coordinates.
    device.setTransform(TransformKind::kWorld, matrixIdentity());

    coarsestLevel().emitAll(device);

    // Switched off again so that what is drawn next does not pick up the detail texture.
    device.setStageState(1, kStageColourOp, kOpDisable);
    const auto end = Clock::now();
    // The selection time also includes the horizon and the sky, which are drawn after start is
    // taken.
    context_.stats.selectSeconds = seconds(start, emitting);
    context_.stats.emitSeconds = seconds(emitting, end);
}
