// The ground around the viewer at several levels of detail: one ring of
// 129 x 129 height tiles per level, read from the terrain map store where
// it is fine enough and up-sampled with cubic patches below it, each
// sample classified into water (with its depth) or land (with a material).
// It also answers terrainHeightAt for the camera and the air traffic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "landscape/cubicpatchset.h"
#include "landscape/groundnoise.h"
#include "landscape/landscapeparams.h"
#include "landscape/streamrings.h"
#include "landscape/terrainmapfile.h"

// The sample word.
constexpr uint32_t kSampleHeightMask = 0xffff;
constexpr int kSampleDepthShift = 16;
constexpr uint32_t kSampleLandBit = 1u << 24;
constexpr uint32_t kSampleWaterBit = 1u << 25;
constexpr int kSampleMaterialShift = 28;

// Set beside the ready flag when the tile's heights were up-sampled from the
// coarser tile rather than read from the store.
constexpr uint32_t kTileUpsampledFlag = 0x800;

constexpr int kHeightBuildsPerFrame = 2;
// A jump leaves the cells it brings in to later frames, which fill at most
// this many cells and build at most this many height tiles each: counts, so
// that every machine draws the same frames.
constexpr int kDeferredCellsPerFrame = 8192;
constexpr int kDeferredBuildsPerFrame = 6;
// Strips at most this many cells thick fill at once, as in ordinary flight.
constexpr int kImmediateStripCells = 8;
// Where the rings start, so that the first recentre places every tile.
constexpr int kFarAwaySamples = -10000000;

// The classification's thresholds for one landscape (height units).
struct HeightThresholds {
    int beach1 = 0;
    int beach2 = 0;
    int lowland = 0;
    int snowLine = 0;
    int noiseAmplitude = 0;
    int depthShift = 0;  // -1: depths are doubled
};
HeightThresholds heightThresholds(const LandscapeParams& params);

// Sample words of one tile from its raw heights (never the other way round:
// raw and words are different buffers). noise: kGroundNoiseBytes bytes.
void classifyTile(const uint16_t* raw, uint32_t* words, int level, int originX, int originZ,
                  const LandscapeParams& params, const uint8_t* noise);

class HeightPyramid;

class HeightTile : public StreamTile {
public:
    // patchLevel: the patch level of the tile's own cubic set, -1 for none
    // (tiles at or above the store's finest level keep none).
    HeightTile(int level, HeightPyramid& pyramid, int patchLevel);
    ~HeightTile() override;

    void placeAt(int x, int z) override;
    int build(int x, int z, int force) override;

    // The tile's raw heights from the store, or up-sampled.
    void fetch(uint16_t* destination);
    void upsample(int x, int z, uint16_t* destination);

    const uint32_t* words() const { return words_.data(); }
    // The land textures write steep ground back into the words.
    uint32_t* words() { return words_.data(); }
    // The tile's own cubic set, null until the tile is up-sampled.
    const CubicPatchSet* patches() const { return hasPatches_ ? patches_.get() : nullptr; }

private:
    void blockFromParent(const HeightTile& parent, int hx, int hz, uint16_t* block) const;

    std::vector<uint32_t> words_;
    std::unique_ptr<CubicPatchSet> patches_;
    bool hasPatches_ = false;
    HeightPyramid& pyramid_;
};

class HeightTileRing : public TileRing {
public:
    HeightTileRing(int level, int width, int height, int centreX, int centreZ, HeightPyramid& pyramid, int patchLevel);
    // The base's scroll, then one queued build while the frame's budget lasts.
    void recentre(int x, int z) override;
    // (i, k): level-0 sample; (fx, fz): metres beyond it. 0 when the point's
    // tile is missing or not ready (nothing is built), else 1 and *out.
    int heightAt(int i, int k, float fx, float fz, float* out);

    HeightTile* heightTileAt(int x, int z) { return static_cast<HeightTile*>(tileAt(x, z)); }

private:
    HeightPyramid& pyramid_;
};

// What changes the samples of every height tile as it is built, registered
// with the pyramid by its owner (the houses flatten their pads).
class HeightTileStamp {
public:
    virtual ~HeightTileStamp() = default;
    // The tile's level and origin, and its 129 x 129 words.
    virtual void stampTile(int level, int tileX, int tileZ, uint32_t* words) const = 0;
};

class HeightPyramid : public LevelSet {
public:
    // Takes the store; the parameters must outlive the pyramid.
    HeightPyramid(int count, int width, int height, int centreX, int centreZ, const LandscapeParams& params,
                  std::unique_ptr<TerrainMapFile> store);
    ~HeightPyramid() override;

    // Allows kHeightBuildsPerFrame queued builds, then recentres the rings
    // from the coarsest to level 0.
    void recentre(int x, int z) override;
    // Ground height in metres at a world position; 0 without a ready tile.
    float heightAt(float x, float z);

    HeightTileRing& heightRing(int level) { return static_cast<HeightTileRing&>(ring(level)); }
    HeightTile* heightTileAt(int level, int x, int z) { return static_cast<HeightTile*>(tileAt(level, x, z)); }
    TerrainMapFile& store() { return *store_; }
    const LandscapeParams& params() const { return params_; }
    const uint8_t* groundNoise() const { return ::groundNoise(); }
    int buildBudget() const { return buildBudget_; }
    // Tiles built so far, queued or asked for at once.
    long long tilesBuilt() const { return tilesBuilt_; }
    // Once on, the cell rings over the pyramid leave thick strips (a jump)
    // to their deferred fills; off, everything fills at once.
    void setDeferredFills(bool on) { deferredFills_ = on; }
    bool deferredFills() const { return deferredFills_; }
    // The deferred fills' budget for this frame: started, asked, and a cell taken.
    void startFillBudget() {
        fillCellsLeft_ = kDeferredCellsPerFrame;
        fillBuildsEnd_ = tilesBuilt_ + kDeferredBuildsPerFrame;
    }
    bool fillBudgetLeft() const { return fillCellsLeft_ > 0 && tilesBuilt_ < fillBuildsEnd_; }
    void takeFillCell() { --fillCellsLeft_; }
    // Null: tiles keep their classified samples. The stamp stays registered
    // until it is replaced or cleared, so its owner clears it first.
    void setTileStamp(const HeightTileStamp* stamp) { tileStamp_ = stamp; }
    const HeightTileStamp* tileStamp() const { return tileStamp_; }

private:
    friend class HeightTile;
    friend class HeightTileRing;

    const LandscapeParams& params_;
    std::unique_ptr<TerrainMapFile> store_;
    int buildBudget_ = 0;
    long long tilesBuilt_ = 0;
    bool deferredFills_ = false;
    int fillCellsLeft_ = 0;
    long long fillBuildsEnd_ = 0;
    const HeightTileStamp* tileStamp_ = nullptr;
    // Shared by the tile builds (one at a time; a parent is built before its
    // child touches them).
    std::vector<uint16_t> rawHeights_;
    std::vector<uint16_t> block_;
    CubicPatchSet sharedPatches_;
};

// Published globals: the one pyramid, set by its constructor and cleared by
// its destructor, read by terrainHeightAt.
extern HeightPyramid* activeHeightPyramid;

// Ground height in metres under a world position: 0 while no pyramid exists
// and where no height tile is ready yet.
float terrainHeightAt(float x, float z);
