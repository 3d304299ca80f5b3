// The owner of the landscape: turns the settings and the terrain map into
// the landscape's scale values and its streamed parts, and runs their
// per-frame update. So far it owns the map and the height pyramid.
#pragma once

#include <memory>
#include <string>

#include "coms/mathlib.h"
#include "landscape/heightpyramid.h"
#include "landscape/landscapeparams.h"

struct IDirect3DDevice9;

// What the manager reads from the general settings.
struct TerrainSettings {
    float quality = 1;    // the terrain quality; -1 in preview
    std::string mapName;  // a plain base name under "tem\"
    int seaLevel = 0;     // metres
};

// Used instead when the map's spacing or height scale is unusable.
constexpr float kFallbackSpacing = 10.0f;
constexpr float kFallbackHeightScale = 0.3f;

class TerrainManager {
public:
    // x, z: the start position in metres.
    TerrainManager(float x, float z, const TerrainSettings& settings);
    virtual ~TerrainManager();
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // The per-frame update and all terrain drawing (Windows build).
    void render(IDirect3DDevice9* device);
    // The per-frame update at the view frustum's eye.
    void update();
    void update(const Vector3& eye);

    const LandscapeParams& params() const { return params_; }
    HeightPyramid& heightPyramid() { return *pyramid_; }
    int loadResult() const { return loadResult_; }
    int qualityLevel() const { return qualityLevel_; }
    int ringSize() const { return ringSize_; }
    int levelCount() const { return levelCount_; }
    int heightLevelCount() const { return heightLevelCount_; }
    int landLevelCount() const { return landLevelCount_; }
    int heightRingSize() const { return heightRingSize_; }
    float viewDistance() const { return viewDistance_; }
    int cameraSampleX() const { return cameraSampleX_; }
    int cameraSampleZ() const { return cameraSampleZ_; }

private:
    LandscapeParams params_;
    int loadResult_ = 0;
    int qualityLevel_ = 1;
    int ringSize_ = 5;
    int levelCount_ = 0;
    int heightLevelCount_ = 1;
    int landLevelCount_ = 1;
    int heightRingSize_ = 5;
    float viewDistance_ = 0;
    int cameraSampleX_ = 0;
    int cameraSampleZ_ = 0;
    std::unique_ptr<HeightPyramid> pyramid_;
};

// The one manager, set by its constructor and cleared by its destructor.
extern TerrainManager* activeTerrainManager;
// The highest random formation height of the squadrons (metres).
extern float terrainWanderCeiling;
