// The thin drawing interface of the scene's parts: the frame's begin, clear
// and end, textures, transforms, render, stage and sampler states, lights and
// the material, indexed triangle lists and line lists from user memory, the
// viewport, and kept states put back. Every device answers every call: the
// Direct3D 9 device on Windows, the recording device that keeps what is
// drawn for the tests and the benchmarks.
// State names and values are Direct3D 9's own numbers, so the device passes
// them through unchanged.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "drawing/mathlib.h"

// A device texture; the platform side knows what it is.
struct RenderTexture;

enum class TransformKind : uint32_t {
    kView = 2,
    kProjection = 3,
    kWorld = 256,
};

// Render states.
constexpr uint32_t kStateDepthTest = 7;
constexpr uint32_t kStateDepthWrite = 14;
constexpr uint32_t kStateSourceBlend = 19;
constexpr uint32_t kStateDestinationBlend = 20;
constexpr uint32_t kStateAlphaBlend = 27;
constexpr uint32_t kStateFog = 28;
constexpr uint32_t kStateSpecular = 29;
constexpr uint32_t kStateFogColour = 34;
constexpr uint32_t kStateFogStart = 36;  // a float's bits
constexpr uint32_t kStateFogEnd = 37;    // a float's bits
constexpr uint32_t kStateRangeFog = 48;
constexpr uint32_t kStateLighting = 137;
constexpr uint32_t kStateAmbient = 139;
constexpr uint32_t kStateShadeMode = 9;
constexpr uint32_t kStateAlphaTest = 15;
constexpr uint32_t kStateCullMode = 22;
constexpr uint32_t kStateStencil = 52;
constexpr uint32_t kStateColourVertex = 141;
constexpr uint32_t kStateDiffuseSource = 145;
constexpr uint32_t kStateColourWrite = 168;
constexpr uint32_t kStateBlendOp = 171;
constexpr int kRenderStateCount = 256;

// Values of those states.
constexpr uint32_t kShadeGouraud = 2;
constexpr uint32_t kCullNone = 1;
constexpr uint32_t kBlendOpAdd = 1;
constexpr uint32_t kDiffuseFromColour1 = 1;
constexpr uint32_t kColourWriteAll = 0xF;

// Blend factors.
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendSourceColour = 3;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;

// Texture stage states, their operations and arguments.
constexpr uint32_t kStageColourOp = 1;
constexpr uint32_t kStageColourArg1 = 2;
constexpr uint32_t kStageColourArg2 = 3;
constexpr uint32_t kStageAlphaOp = 4;
constexpr uint32_t kStageAlphaArg1 = 5;
constexpr uint32_t kStageAlphaArg2 = 6;
constexpr uint32_t kStageCoordinateIndex = 11;
constexpr uint32_t kStageCoordinateTransform = 24;
constexpr int kStageStateCount = 33;
constexpr uint32_t kOpDisable = 1;
constexpr uint32_t kOpSelectArg1 = 2;
constexpr uint32_t kOpSelectArg2 = 3;
constexpr uint32_t kOpModulate = 4;
constexpr uint32_t kArgDiffuse = 0;
constexpr uint32_t kArgCurrent = 1;
constexpr uint32_t kArgTexture = 2;
constexpr uint32_t kCoordinateTransformOff = 0;

// Sampler states and addressing.
constexpr uint32_t kSamplerAddressU = 1;
constexpr uint32_t kSamplerAddressV = 2;
constexpr uint32_t kSamplerMagFilter = 5;
constexpr uint32_t kSamplerMinFilter = 6;
constexpr uint32_t kSamplerMipFilter = 7;
constexpr uint32_t kFilterNone = 0;
constexpr uint32_t kFilterLinear = 2;
constexpr int kSamplerStateCount = 14;
constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressClamp = 3;

constexpr int kRenderStages = 2;

// Vertex format bits.
constexpr uint32_t kFormatPosition = 0x2;
constexpr uint32_t kFormatTransformed = 0x4;  // x, y in pixels, z, then 1 / w
constexpr uint32_t kFormatNormal = 0x10;
constexpr uint32_t kFormatDiffuse = 0x40;
constexpr uint32_t kFormatSpecular = 0x80;
constexpr uint32_t kFormatOneTexture = 0x100;
constexpr uint32_t kFormatTwoTextures = 0x200;

// The application's initial states: render states and their values.
constexpr uint32_t kStateFillMode = 8;
constexpr uint32_t kStateDepthFunction = 23;
constexpr uint32_t kStateFogTableMode = 35;
constexpr uint32_t kStateFogVertexMode = 140;
constexpr uint32_t kFillWireframe = 2;
constexpr uint32_t kFillSolid = 3;
constexpr uint32_t kCullCounterClockwise = 3;
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kFogNone = 0;
constexpr uint32_t kFogLinear = 3;
constexpr uint32_t kSamplerMaxAnisotropy = 10;
constexpr uint32_t kFilterAnisotropic = 3;

inline uint32_t floatBits(float v) { return std::bit_cast<uint32_t>(v); }
inline float bitsFloat(uint32_t v) { return std::bit_cast<float>(v); }

// A light as the fixed-function pipeline takes it; type 3 is directional.
constexpr uint32_t kLightDirectional = 3;
struct LightRecord {
    uint32_t type = 0;
    float diffuse[4] = {};
    float specular[4] = {};
    float ambient[4] = {};
    Vector3 position;
    Vector3 direction;
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
};

// A material as the fixed-function pipeline takes it: r, g, b, a each.
struct MaterialRecord {
    float diffuse[4] = {};
    float ambient[4] = {};
    float specular[4] = {};
    float emissive[4] = {};
    float power = 0;
};

// One indexed triangle list in user memory: vertexCount vertices of stride
// bytes in the given format, 3 x triangleCount 16-bit indices below
// vertexCount.
struct TriangleList {
    const void* vertices = nullptr;
    int vertexCount = 0;
    int stride = 0;
    uint32_t format = 0;
    const uint16_t* indices = nullptr;
    int triangleCount = 0;
};

// lineCount lines of two vertices each in user memory, stride bytes apart.
struct LineList {
    const void* vertices = nullptr;
    int lineCount = 0;
    int stride = 0;
    uint32_t format = 0;
};

// One state a pass sets, for saveStates to keep: a render state, a stage's
// state or its sampler's, a stage's texture, or the world transform.
enum class KeptKind : uint8_t {
    kRender,
    kStage,
    kSampler,
    kTexture,
    kWorld,
};
struct KeptState {
    KeptKind kind = KeptKind::kRender;
    int stage = 0;       // stage and sampler states, textures
    uint32_t state = 0;  // render, stage and sampler states
    bool operator==(const KeptState&) const = default;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // stage 0 or 1; null unbinds.
    virtual void setTexture(int stage, RenderTexture* texture) = 0;
    virtual void setTransform(TransformKind kind, const Matrix& matrix) = 0;
    virtual void setRenderState(uint32_t state, uint32_t value) = 0;
    virtual void setStageState(int stage, uint32_t state, uint32_t value) = 0;
    virtual void setSamplerState(int stage, uint32_t state, uint32_t value) = 0;
    virtual void setLight(int index, const LightRecord& light) = 0;
    // Without a vertex shader; lists that break the contract are not drawn.
    virtual void drawTriangles(const TriangleList& list) = 0;

    // Line lists, without a vertex shader; lists that break the contract are not drawn.
    virtual void drawLines(const LineList& list) = 0;
    // The viewport in pixels; false when it cannot be read.
    virtual bool viewportSize(int& width, int& height) = 0;
    // Keeps the given states as they are; restoreStates puts back those of
    // the last save and no others. Pairs nest; a restore without a save does
    // nothing. A device that can neither keep nor read a state sets its
    // Direct3D default back instead.
    virtual void saveStates(std::span<const KeptState> states) = 0;
    virtual void restoreStates() = 0;
    virtual void setMaterial(const MaterialRecord& material) = 0;
    // Switches a light set with setLight on or off.
    virtual void enableLight(int index, bool on) = 0;

    // A frame's drawing lies between beginFrame and endFrame. False when the
    // device cannot draw now: then nothing is drawn and the frame not ended.
    virtual bool beginFrame() = 0;
    // Clears the depth to the far plane and, with colour, the picture to black.
    virtual void clear(bool colour) = 0;
    virtual void endFrame() = 0;
};

// The counts drawTriangles accepts: some triangles of at most 65536
// vertices, with both arrays present.
bool isDrawable(const TriangleList& list);
// Some lines of at most 65536 vertices of a position each, the array present.
bool isDrawable(const LineList& list);
// Stage `stage` draws the texture modulated by the vertex colour, colour
// and alpha alike.
void modulateTextureByDiffuse(RenderDevice& device, int stage);

// The states of an unlit part blended over what is behind it (forest, houses,
// clouds, trails): alpha over the picture with the depth test on; fog and
// depth writes as the part asks.
void setBlendedUnlitStates(RenderDevice& device, bool fog, bool depthWrite);
// Whether every index lies below the vertex count.
bool indicesInside(const TriangleList& list);
