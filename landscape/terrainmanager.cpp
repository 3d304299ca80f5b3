#include "landscape/terrainmanager.h"

#include <algorithm>
#include <cmath>

#include "coms/viewfrustum.h"

TerrainManager* activeTerrainManager = nullptr;
float terrainWanderCeiling = 0;

namespace {

struct Quality {
    int level;
    int ringSize;
    float stepDivisor;
};

Quality qualityOf(float q) {
    if (!(q >= 1.5f)) return {1, 5, 2.0002f};  // also preview's -1 and damage
    if (q < 2.5f) return {2, 7, 1.0001f};
    return {3, 11, 1.0001f};
}

// How often v halves before it reaches 1 (0 for 1 or less).
int halvings(int v) {
    int n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The sample column of a position, with the hysteresis that keeps a camera
// near a boundary from switching back and forth.
int sampleOf(float position, float spacing, int previous, float backRatio) {
    int p = int(position / spacing);
    if (position < 0) --p;
    const float f = position - float(p) * spacing;
    if (p > previous && f < 0.2f * spacing)
        --p;
    else if (p < previous && f > backRatio * spacing)
        ++p;
    return p;
}

}  // namespace

TerrainManager::TerrainManager(float x, float z, const TerrainSettings& settings) {
    activeTerrainManager = this;

    auto store = std::make_unique<TerrainMapFile>();
    loadResult_ = store->load(settings.mapName.c_str());
    float heightScale = 0, spacing = 0;
    store->params(&heightScale, &spacing, nullptr, nullptr, nullptr);
    if (!(spacing >= 0.1f) || !(heightScale >= 0.01f)) {
        heightScale = kFallbackHeightScale;
        spacing = kFallbackSpacing;
    }

    const Quality quality = qualityOf(settings.quality);
    qualityLevel_ = quality.level;
    ringSize_ = quality.ringSize;
    const int offset = std::clamp(halvings(int((spacing + 0.001f) / quality.stepDivisor)), 0, 12);
    params_ = landscapeParamsFor(spacing, heightScale, settings.seaLevel, offset);
    const float sampleSpacing = params_.sampleSpacing;

    levelCount_ = std::max(18, offset + 7);
    const double farLimit = double(1 << offset) * sampleSpacing > 300 ? 1000000.0 : 500000.0;
    while (levelCount_ > 1 && std::ldexp(double(sampleSpacing), levelCount_ - 1) * 9.8 > farLimit) --levelCount_;
    levelCount_ = std::max(levelCount_, offset + 6);

    viewDistance_ = float(std::ldexp(double(sampleSpacing), levelCount_) * 3);
    terrainWanderCeiling = std::min(0.1f * viewDistance_, 8000.0f);

    cameraSampleX_ = int(x / sampleSpacing);
    cameraSampleZ_ = int(z / sampleSpacing);

    heightRingSize_ = std::max(2 * (128 >> 7) + 3, ringSize_);
    if (levelCount_ >= 7 && levelCount_ <= 21) {
        heightLevelCount_ = levelCount_ - 6;
        landLevelCount_ = std::min(levelCount_ - 6, 12);
    } else {
        heightLevelCount_ = landLevelCount_ = 1;
    }
    if (std::ldexp(4.0, levelCount_) > std::ldexp(double(heightRingSize_ / 2), 6 + heightLevelCount_))
        ++heightLevelCount_;
    // The coarsest ring must read the store; below it every tile would be flat.
    heightLevelCount_ = std::max(heightLevelCount_, offset + 1);

    pyramid_ = std::make_unique<HeightPyramid>(heightLevelCount_, heightRingSize_, heightRingSize_, kFarAwaySamples,
                                               kFarAwaySamples, params_, std::move(store));
    pyramid_->recentre(cameraSampleX_, cameraSampleZ_);
}

TerrainManager::~TerrainManager() {
    pyramid_.reset();  // terrainHeightAt answers 0 from here on
    if (activeTerrainManager == this) activeTerrainManager = nullptr;
}

void TerrainManager::update() {
    if (activeFrustum) update(activeFrustum->eye);
}

void TerrainManager::update(const Vector3& eye) {
    const float spacing = params_.sampleSpacing;
    if (!std::isfinite(eye.x) || !std::isfinite(eye.z) || std::fabs(eye.x / spacing) > 1e9f ||
        std::fabs(eye.z / spacing) > 1e9f)
        return;
    const int px = sampleOf(eye.x, spacing, cameraSampleX_, 0.8f);
    const int pz = sampleOf(eye.z, spacing, cameraSampleZ_, 0.2f);
    pyramid_->recentre(px, pz);
    if (px != cameraSampleX_ || pz != cameraSampleZ_) {
        cameraSampleX_ = px;
        cameraSampleZ_ = pz;
        // The terrain levels, the houses and the forest follow here.
    }
}
