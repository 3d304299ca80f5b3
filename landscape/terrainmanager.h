// The owner of the landscape: turns the settings and the terrain map into
// the landscape's scale values and its streamed parts (the sky, the map, the
// height pyramid, the stack of terrain levels and the haze ramp), runs their
// per-frame update and draws the sky and the terrain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coms/textureloader.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"
#include "landscape/forestmanager.h"
#include "landscape/heightpyramid.h"
#include "landscape/housemanager.h"
#include "landscape/landscapeparams.h"
#include "landscape/landtextures.h"
#include "landscape/skydome.h"
#include "landscape/terrainlevel.h"

class FrameClock;
class RandomSource;

// What the manager reads from the general settings.
struct TerrainSettings {
    float quality = 1;                 // the terrain quality; -1 in preview
    std::string mapName;               // a plain base name under "tem\"
    int seaLevel = 0;                  // metres
    uint32_t fogColour1 = 0xff10208f;  // "Fog1": blended into the haze ramp
    SkySettings sky;
    const FrameClock* clock = nullptr;  // the date for the sun; null: the first of January
    RandomSource* random = nullptr;     // null: the process's C generator
    // "Tree Color1", "Tree Color2", "Grass Color1", "Grass Color2".
    uint32_t treeColour1 = 0xff306001;
    uint32_t treeColour2 = 0xffc0ff00;
    uint32_t grassColour1 = 0xffff6000;
    uint32_t grassColour2 = 0xffff9016;
    // "Tree" and "Building": a forest from 7, houses from 40; none unless asked.
    int treeAmount = 0;
    int buildingAmount = 0;
};

// Used instead when the map's spacing or height scale is unusable.
constexpr float kFallbackSpacing = 10.0f;
constexpr float kFallbackHeightScale = 0.3f;

// The haze ramp's keys before the blend with "Fog1": index and ARGB.
struct HazeKey {
    int index;
    uint32_t colour;
};
constexpr HazeKey kHazeKeys[9] = {{0, 0xdf9fcfff},   {74, 0xbf5f7fff},  {137, 0xbf3f6fbf},
                                  {174, 0xcf2f5faf}, {324, 0xaf2f4f9f}, {474, 0xbf2f4f9f},
                                  {524, 0x8f2f5faf}, {699, 0x8f9fcfef}, {2248, 0x1f9fdfff}};
// The 2248 entries between the keys blended with the fog colour.
std::array<uint32_t, kHazeRampEntries> buildHazeRamp(uint32_t fogColour1);

// Where the last update's time went (seconds): the height rings with their
// queued builds, the land rings with their quarters, the terrain levels',
// the houses' and the forest's scrolls, and the fills a jump left.
struct TerrainUpdateTimes {
    double heights = 0, land = 0, levels = 0, houses = 0, forest = 0, fills = 0;
};

class TerrainManager {
public:
    // x, z: the start position in metres. Loads the settings' map, or takes
    // the given store.
    TerrainManager(float x, float z, const TerrainSettings& settings);
    TerrainManager(float x, float z, const TerrainSettings& settings, std::unique_ptr<TerrainMapFile> store);
    virtual ~TerrainManager();
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // All terrain drawing, through the view frustum, from where the last
    // update left the rings and levels.
    void render(RenderDevice& device);
    // The per-frame update (haze, fog end, ring and level scrolling and the
    // builds a jump left), at the view frustum's eye or the given one.
    void update();
    void update(const Vector3& eye);
    void drawHorizonAndSky(RenderDevice& device);
    // Device resources: the textures of the forest, the houses, the detail
    // and the land tiles, through factory (which must outlive the next
    // invalidate).
    void restoreDevice(TextureFactory& factory);
    void invalidateDevice();
    // The land tiles' share of the two above, on any texture factory (which
    // must outlive the next invalidate).
    void restoreLandTextures(TextureFactory* factory);
    void invalidateLandTextures();
    // The camera's two projections for the sky.
    void setProjections(const Matrix& nearProjection, const Matrix& farProjection);

    const LandscapeParams& params() const { return params_; }
    HeightPyramid& heightPyramid() { return *pyramid_; }
    LandTexturePyramid& landPyramid() { return *land_; }
    SkyDome& sky() { return *sky_; }
    // Null when the settings ask for none.
    ForestManager* forest() { return forest_.get(); }
    HouseManager* houses() { return houses_.get(); }
    int loadResult() const { return loadResult_; }
    int qualityLevel() const { return qualityLevel_; }
    int ringSize() const { return ringSize_; }
    int levelCount() const { return levelCount_; }
    int coarsestCells() const { return kCoarsestCells; }
    int heightLevelCount() const { return heightLevelCount_; }
    int landLevelCount() const { return landLevelCount_; }
    int heightRingSize() const { return heightRingSize_; }
    float viewDistance() const { return viewDistance_; }
    int cameraSampleX() const { return cameraSampleX_; }
    int cameraSampleZ() const { return cameraSampleZ_; }
    float fogEnd() const { return fogEnd_; }
    float hazeDensity() const { return hazeDensity_; }
    float hazeDistanceOffset() const { return context_.hazeDistanceOffset; }
    float hazeReferenceDistance() const { return hazeReference_; }
    int detailPeriod() const { return context_.detailPeriod; }
    float errorPerMetre() const { return context_.errorPerMetre; }
    int minCellError() const { return context_.minCellError; }
    const uint32_t* hazeRamp() const { return hazeRamp_.data(); }
    // Index 0 is the finest level.
    TerrainLevel& level(int i) { return *levels_[size_t(i)]; }
    TerrainLevel& coarsestLevel() { return *levels_.back(); }
    const TerrainFrameStats& frameStats() const { return context_.stats; }
    const TerrainUpdateTimes& updateTimes() const { return updateTimes_; }
    // Cells a jump left to later frames: the terrain levels', the houses' and the forest's.
    int pendingCells() const;
    TerrainContext& context() { return context_; }

private:
    void refreshBorder();
    // The frame's haze values for the trees and the houses, in their context.
    void setObjectHaze();

    LandscapeParams params_;
    int loadResult_ = 0;
    int qualityLevel_ = 1;
    int ringSize_ = 5;
    int levelCount_ = 0;
    int heightLevelCount_ = 1;
    int landLevelCount_ = 1;
    int heightRingSize_ = 5;
    float viewDistance_ = 0;
    float hazeDensity_ = 0;
    float hazeReference_ = 3500;
    float fogEnd_ = 0;
    int cameraSampleX_ = 0;
    int cameraSampleZ_ = 0;
    std::array<uint32_t, kHazeRampEntries> hazeRamp_{};
    std::unique_ptr<SkyDome> sky_;
    // The factory of the last restore and what was loaded through it.
    TextureFactory* factory_ = nullptr;
    BoundTexture forestTexture_;
    BoundTexture houseTexture_;
    BoundTexture detailTexture_;
    std::unique_ptr<HeightPyramid> pyramid_;
    std::unique_ptr<LandTexturePyramid> land_;
    ObjectContext objects_;  // outlives the houses and the forest
    std::unique_ptr<HouseManager> houses_;
    std::unique_ptr<ForestManager> forest_;
    TerrainContext context_;
    TerrainUpdateTimes updateTimes_;
    double updateSeconds_ = 0;  // the last update's, for the next frame's stats
    std::vector<std::unique_ptr<TerrainLevel>> levels_;
    // The horizon ring's border: sample positions and heights, fetched again
    // when the coarsest level has moved.
    int borderOriginX_ = 0;
    int borderOriginZ_ = 0;
    bool borderFetched_ = false;
    int borderSamples_[kHorizonBorderPoints][2] = {};
    float borderHeights_[kHorizonBorderPoints] = {};
};

// Published globals: written by the terrain manager: the one manager, set by
// its constructor and cleared by its destructor; the highest random
// formation height of the squadrons (metres), read by the unit world's line-up.
extern TerrainManager* activeTerrainManager;
extern float terrainWanderCeiling;
