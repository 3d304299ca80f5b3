// What lies behind the terrain: a dome shaded from the zenith down to the
// horizon, a ring that closes the gap between the terrain's outer border and
// the dome's horizon, and the sun as a disc with a glow that grows as the
// camera turns towards it. It owns the scene's sun light, whose direction
// follows the calendar date.
#pragma once

#include <cstdint>

#include "coms/frameclock.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"

class RandomSource;

struct SkySettings {
    uint32_t skyColour = 0xff304090;    // "Sky": the dome's colour
    uint32_t fogColour2 = 0xff3070cf;   // "Fog2": both horizon colours
    uint32_t lightColour = 0xffffffff;  // "Lightcolor": the sun light's diffuse colour
};

// 40 bytes; the texture coordinates stay 0 (no texture is bound).
struct DomeVertex {
    Vector3 position;
    Vector3 normal;
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(DomeVertex) == 40);

// 16 bytes.
struct PlainVertex {
    Vector3 position;
    uint32_t diffuse = 0;
};
static_assert(sizeof(PlainVertex) == 16);

constexpr uint32_t kDomeVertexFormat =
    kFormatPosition | kFormatNormal | kFormatDiffuse | kFormatSpecular | kFormatOneTexture;
constexpr uint32_t kPlainVertexFormat = kFormatPosition | kFormatDiffuse;

constexpr int kDomeProfileVertices = 16;
constexpr int kDomeMeridians = 16;
constexpr int kDomeVertices = 241;
constexpr int kDomeTriangles = 464;
constexpr int kHorizonBorderPoints = 28;  // the terrain's outer border
constexpr int kHorizonCirclePoints = 16;
constexpr int kHorizonVertices = kHorizonBorderPoints + kHorizonCirclePoints;
constexpr int kHorizonMaxTriangles = 64;
constexpr int kSunDiscVertices = 33;
constexpr int kSunDiscTriangles = 32;
constexpr int kSunGlowVertices = 65;  // drawn; 64 unscaled copies follow
constexpr int kSunGlowTriangles = 96;

constexpr float kDomeRadius = 700000.0f;
constexpr float kDomeEdgeAngle = 1.1f;  // radians from the zenith to the horizon
constexpr uint32_t kRoseHorizon1 = 0xffe898b6;
constexpr uint32_t kRoseHorizon2 = 0xfffcacc0;
constexpr uint32_t kSkyAmbient = 0x20303030;
constexpr float kSunDiscDistance = 40000.0f;
constexpr float kSunGlowDistance = 200000.0f;
constexpr float kSmallestGlow = 0.051f;

class SkyDome {
public:
    // Publishes itself, then builds. The clock gives the date (null: the
    // first of January); one number is drawn from random.
    SkyDome(const SkySettings& settings, const FrameClock* clock, RandomSource& random);
    virtual ~SkyDome();
    SkyDome(const SkyDome&) = delete;
    SkyDome& operator=(const SkyDome&) = delete;

    // The light, the colours and the four meshes.
    void build(RandomSource& random);
    // Expects depth testing off and leaves it on. border: the terrain's 28
    // border points, x and z relative to the eye, y absolute (metres).
    void render(RenderDevice& device, const Vector3* border);
    void drawDome(RenderDevice& device);
    void drawSunGlow(RenderDevice& device);
    // Sun angle, day fraction and the light's direction from today's date.
    void sunFromDate();

    // The camera's projections: the far one for the dome, the near one for
    // what is drawn after it.
    void setProjections(const Matrix& nearProjection, const Matrix& farProjection);

    uint32_t horizonColour1() const { return colour1_; }
    uint32_t horizonColour2() const { return colour2_; }
    float sunAngle() const { return sunAngle_; }
    float sunYaw() const { return sunYaw_; }
    float sunPitch() const { return sunPitch_; }
    float glowScale() const { return glowScale_; }
    uint32_t glowColour() const { return sunGlow_[0].diffuse; }
    // The sun's elevation above the horizon in radians.
    float sunElevation() const;

    const DomeVertex* domeVertices() const { return dome_; }
    const uint16_t* domeIndices() const { return domeIndices_; }
    const PlainVertex* horizonVertices() const { return horizon_; }
    const uint16_t* horizonIndices() const { return horizonIndices_; }
    int horizonTriangles() const { return horizonIndexCount_ / 3; }
    const PlainVertex* sunDiscVertices() const { return sunDisc_; }
    const uint16_t* sunDiscIndices() const { return sunDiscIndices_; }
    const PlainVertex* sunGlowVertices() const { return sunGlow_; }
    const uint16_t* sunGlowIndices() const { return sunGlowIndices_; }

private:
    void buildDome(const SkySettings& settings);
    void buildHorizon();
    void buildSun(const SkySettings& settings);

    DomeVertex dome_[kDomeVertices];
    uint16_t domeIndices_[3 * kDomeTriangles] = {};
    PlainVertex horizon_[kHorizonVertices];
    uint16_t horizonIndices_[3 * kHorizonMaxTriangles] = {};
    int horizonIndexCount_ = 0;
    PlainVertex sunDisc_[kSunDiscVertices];
    uint16_t sunDiscIndices_[3 * kSunDiscTriangles] = {};
    PlainVertex sunGlow_[kSunGlowVertices + kSunGlowVertices - 1];
    uint16_t sunGlowIndices_[3 * kSunGlowTriangles] = {};
    float sunColour_[3] = {1, 1, 1};
    float dayFraction_ = 0.375f;
    float sunAngle_ = 0;
    float sunYaw_ = 0;
    float sunPitch_ = 0;
    float glowScale_ = kSmallestGlow;
    Vector3 eye_;
    Vector3 forward_;
    uint32_t colour1_ = 0;
    uint32_t colour2_ = 0;
    float horizonRadius_;
    const FrameClock* clock_;
    SkySettings settings_;
    Matrix nearProjection_ = matrixIdentity();
    Matrix farProjection_ = matrixIdentity();
};

// Published globals: the scene's one directional light, written by the sky
// dome (diffuse from "Lightcolor", direction from the date), which also sets
// it as the lit units' light 0, and read by the terrain manager for the land
// textures' shading; the one sky, set by its constructor and cleared by its
// destructor, which nothing reads (its owner is the terrain manager).
extern LightRecord sunLight;
extern SkyDome* activeSkyDome;
