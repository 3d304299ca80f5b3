// The land tiles: 128 x 128 textures streamed around the camera at several
// levels, each shaded from the height tile of the same level and origin and
// painted per sample with one of the eight land images. Built a quarter per
// step under a per-frame budget; the mesh draws the finest ready tile.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "coms/images.h"
#include "coms/texturefactory.h"
#include "drawing/pixelformat.h"
#include "drawing/renderdevice.h"
#include "landscape/streamrings.h"
#include "landscape/tilegeometry.h"

class HeightPyramid;

constexpr int kLandSlots = 16;
constexpr int kLandImages = 8;
constexpr const char* kLandImageName = "pack\\land20%d.jpg";
constexpr int kLandMipEntries = 16;
// Longer sides are refused as damaged: their chains would not fit a 32-bit process.
constexpr int kMaxLandChainSide = 2048;
constexpr int kLandTileSide = 128;
constexpr int kLandTileShift = 7;
constexpr int kLandTileLevels = 4;
constexpr int kLandQuarterRows = 32;
constexpr uint32_t kLandQuarterStep = 256;
constexpr uint32_t kLandQuarterBits = 0x300;
constexpr int kMaxLandLevels = 16;
// Flatness below this (ground steeper than about 57 degrees) turns land to rock.
constexpr int kFlatnessLimit = 140;
constexpr uint32_t kSteepMaterial = 3;
constexpr int kWaterMaterial = 0;
constexpr int kSnowMaterial = 7;
constexpr int kMaxLandBudget = 9;
constexpr int kMissesPerStep = 20;
constexpr int kMaxLandStepsPerRing = 2;
// Memory per tile and level in tenths: 17 x 65536 x 4 / 4, kept in integers.
constexpr uint64_t kLandMemoryPerTile = 1114112;
constexpr uint32_t kTerrainBaseColour = 0x303030;
// A tile without a height tile, and a slot without an image.
constexpr uint8_t kNeutralLand = 128;

// A land image's mip chain: level 0 is the image repeated over the smallest
// power-of-two square not narrower than it, each next level half the side.
// Entries past the last level repeat the last (1 x 1) level.
struct LandMipChain {
    std::vector<uint8_t> block;
    std::array<const uint8_t*, kLandMipEntries> levels{};
    int side = 0;
    int levelCount = 0;
};

// Takes the pixels (3 bytes each); false and an empty chain for sizes that
// cannot be used.
bool buildLandMipChain(std::unique_ptr<unsigned char[]> pixels, int width, int height, LandMipChain& out,
                       bool pointSample);

// The land images by material code, with each level's side shift and mask.
class LandTextureSet {
public:
    LandTextureSet();
    // An image for slot n (painted first for slots 4 to 6 when paint is
    // set); an image that cannot be used gives the slot a mid-grey chain.
    void setSlot(int n, LoadedImage image, bool paint, float spacing);
    void setGrey(int n);
    // Loads slots 0 to 7 from the pack; slot 2 becomes the ground noise.
    void load(float spacing);

    // The texel at column u, row v of level L (wrapped).
    const uint8_t* texel(int slot, int level, int u, int v) const {
        const Slot& s = slots_[size_t(slot & (kLandSlots - 1))];
        const int l = level < 0 ? 0 : level > kLandMipEntries - 1 ? kLandMipEntries - 1 : level;
        const int mask = s.mask[size_t(l)];
        return s.chain.levels[size_t(l)] + ((size_t(v & mask) << s.shift[size_t(l)]) + size_t(u & mask)) * 3;
    }
    bool loaded(int slot) const { return slots_[size_t(slot)].loaded; }
    const LandMipChain& chain(int slot) const { return slots_[size_t(slot)].chain; }
    int shift(int slot, int level) const { return slots_[size_t(slot)].shift[size_t(level)]; }

private:
    struct Slot {
        LandMipChain chain;
        std::array<int, kLandMipEntries> shift{};
        std::array<int, kLandMipEntries> mask{};
        bool loaded = false;
    };
    void addressing(Slot& slot);
    std::array<Slot, kLandSlots> slots_;
};

// What the lighting of one texel needs.
struct LandLighting {
    uint8_t base[3] = {48, 48, 48};
    float diffuse[3] = {1, 1, 1};
};

// One texel as stored: R5G6B5 in the low 16 bits, or A8R8G8B8. t: the land
// image's texel (red first); shade 0 to 255; depth: the water depth byte.
uint32_t landTexel(const uint8_t* t, int material, int shade, bool shore, int depth, int level, PixelFormat format,
                   const LandLighting& lighting);

// The lit level of each channel of land (any material but water and snow)
// and of snow for every shade, as landTexel computes them.
struct LandLightTable {
    std::array<std::array<int, 3>, 256> land{};
    std::array<std::array<int, 3>, 256> snow{};
};

// Build steps for a frame after `misses` counted misses: one per 20, at
// least the quality level, at most 9.
int landBuildBudget(int misses, int quality);

// State shared by every ring and tile of one pyramid.
struct LandBuildState {
    HeightPyramid* heights = nullptr;
    TextureFactory* factory = nullptr;
    PixelFormat format = kFormatA8R8G8B8;
    std::array<FactoryTexture*, kMaxLandLevels> staging{};
    std::array<PixelFormat, kMaxLandLevels> stagingFormat{};
    std::vector<float> heightRows;  // 129 x 129
    std::vector<uint8_t> shade;     // 128 x 128
    std::vector<uint8_t> flatness;  // 128 x 128
    int budget = 0;
    int misses = 0;
    int quality = 1;
    float spacing = 1;
    const LightRecord* sun = nullptr;
    LandLighting lighting;
    LandTextureSet textures;
    long long quartersBuilt = 0;
    // Filled on first use for a tile format; cleared when the lighting changes.
    LandLightTable lightTableEntries;
    PixelFormat lightTableFormat = kFormatA8R8G8B8;
    bool lightTableValid = false;

    void releaseStaging(int level);
    const LandLightTable& lightTable(PixelFormat tileFormat);
};

class LandTextureTile : public StreamTile {
public:
    LandTextureTile(int level, LandBuildState& state);
    ~LandTextureTile() override;

    void placeAt(int x, int z) override;
    int build(int x, int z, int force) override;

    void restoreDevice();
    void invalidateDevice();
    PixelFormat format() const { return format_; }
    FactoryTexture* texture() const { return texture_; }

private:
    bool stagingReady();
    // Each is false when its texels did not reach the device texture (a
    // lock or the copy failed): the tile then starts over.
    bool fillRows(uint32_t* words, int first, int last, int x, int z);
    bool fillNeutral();
    bool finish();

    LandBuildState& state_;
    FactoryTexture* texture_ = nullptr;
    PixelFormat format_ = kFormatA8R8G8B8;
};

class LandTextureRing : public TileRing {
public:
    LandTextureRing(int level, int width, int height, int centreX, int centreZ, LandBuildState& state);

    void recentre(int x, int z) override;
    // The tile's flags when ready, else 0; the first tile found not ready
    // becomes pending, and each one after it while one is pending is a miss.
    uint32_t dataIfReadyAt(int x, int z, void** out) override;

    void restoreDevice();
    void invalidateDevice();
    LandTextureTile* pending() const { return pending_; }
    LandTextureTile* landTileAt(int x, int z) { return static_cast<LandTextureTile*>(tileAt(x, z)); }

private:
    LandBuildState& state_;
    LandTextureTile* pending_ = nullptr;
};

class LandTexturePyramid : public LevelSet {
public:
    // The heights must outlive the pyramid.
    LandTexturePyramid(int count, int width, int height, int centreX, int centreZ, HeightPyramid& heights);
    ~LandTexturePyramid() override;

    // The terrain quality level 1, 2 or 3: the smallest budget.
    void setQualityLevel(int quality) { state_->quality = quality; }
    // Kind 1: the sample spacing in metres. Kind 2: the sun light and the
    // base colour (0xRRGGBB), then the land images are loaded. 0 on
    // success, -1 for the wrong kind.
    int configure(int kind, float spacing);
    int configure(int kind, const LightRecord& sun, uint32_t baseColour);
    // The factory must outlive the pyramid or the next invalidate.
    void restoreDevice(TextureFactory* factory);
    void invalidateDevice();

    void recentre(int x, int z) override;
    int firstReadyFrom(int* level, int x, int z, void** out) override;

    LandTextureRing& landRing(int level) { return static_cast<LandTextureRing&>(ring(level)); }
    bool restored() const { return restored_; }
    PixelFormat format() const { return state_->format; }
    int budget() const { return state_->budget; }
    int misses() const { return state_->misses; }
    LandTextureSet& textures() { return state_->textures; }
    // Quarters (or whole forced tiles) built so far, and the time spent in
    // the recentres that built them.
    long long quartersBuilt() const { return state_->quartersBuilt; }
    double buildSeconds() const { return buildSeconds_; }
    // The rings' recentre order: the coarsest, 3 up to count - 2, then 2, 1, 0.
    static std::vector<int> recentreOrder(int count);

private:
    std::unique_ptr<LandBuildState> state_;
    std::vector<int> order_;
    bool restored_ = false;
    double buildSeconds_ = 0;
};

// Published globals: the one pyramid, set by its constructor and cleared by
// its destructor; nothing reads it (its owner is the terrain manager).
extern LandTexturePyramid* activeLandPyramid;
