// Everything the air traffic draws as smoke and flame: the pool of smoke
// trails, the fire cone behind an engine, their two textures, and the fixed
// ribbons built at start-up.
#pragma once

#include <cstdint>
#include <memory>

#include "drawing/mathlib.h"
#include "traffic/smoketrail.h"

class RenderDevice;
struct TextureEntry;

constexpr int kTrailPoolSize = 510;
constexpr int kFireRingVertices = 16;
constexpr int kFireVertices = kFireRingVertices + 2;
constexpr int kFireIndices = 6 * kFireRingVertices;
constexpr char kFireTextureName[] = "pack\\r_fire02.bmp";
constexpr char kSmokeTextureName[] = "pack\\trailfog.bmp";

struct FireVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(FireVertex) == 24);

class TrailSystem {
public:
    // Publishes the instance in trailSystem.
    TrailSystem();
    virtual ~TrailSystem();
    TrailSystem(const TrailSystem&) = delete;
    TrailSystem& operator=(const TrailSystem&) = delete;

    // length: the "Length" setting, 0 to 10 (trails of 4 << length points);
    // any other value keeps the default capacity.
    void setup(int length);
    // Null when the pool is full.
    SmokeTrail* allocTrail();
    void setClock(uint32_t now, float frameTime);
    void render(RenderDevice& device);
    // Tip at x = -length in the current world transform.
    void drawFire(RenderDevice& device, float length);

    int trailCount() const { return count_; }
    SmokeTrail* trail(int i) const { return trails_[i].get(); }
    const FireVertex* fireVertices() const { return fire_; }
    const uint16_t* fireIndices() const { return fireIndices_; }
    TextureEntry* fireTexture() const { return fireTexture_; }
    TextureEntry* smokeTexture() const { return smokeTexture_; }

private:
    FireVertex fire_[kFireVertices] = {};
    uint16_t fireIndices_[kFireIndices] = {};
    TextureEntry* fireTexture_ = nullptr;
    TextureEntry* smokeTexture_ = nullptr;
    std::unique_ptr<std::unique_ptr<SmokeTrail>[]> trails_;
    int count_ = 0;
    int capacity_ = 0;
};

// Published globals: the one trail system, set by its constructor and cleared
// by its destructor; nothing reads it (the Scene reaches the trails through
// the unit world).
extern TrailSystem* trailSystem;
