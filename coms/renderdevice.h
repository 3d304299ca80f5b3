// The thin drawing interface of the scene's parts: textures, transforms,
// render, stage and sampler states, one light, indexed triangle lists and
// line lists from user memory, the viewport, and kept states put back. The Direct3D 9 device implements it on Windows; the
// recording device keeps what is drawn for the tests and the benchmarks.
// State names and values are Direct3D 9's own numbers, so the device passes
// them through unchanged.
#pragma once

#include <bit>
#include <cstdint>

#include "coms/mathlib.h"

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

    // The interface pass's needs (pre-transformed vertices are drawn by
    // drawTriangles with kFormatTransformed). A device that only draws the landscape
    // may leave them: it draws no lines, has no viewport and keeps nothing.
    // Without a vertex shader; lists that break the contract are not drawn.
    virtual void drawLines(const LineList&) {}
    // The viewport in pixels; false when it cannot be read.
    virtual bool viewportSize(int&, int&) { return false; }
    // Keeps every state, texture and transform; restoreStates puts back the
    // last kept. Pairs nest; a restore without a save does nothing. A device
    // that could not keep them sets what was changed since to its defaults.
    virtual void saveStates() {}
    virtual void restoreStates() {}
    // The mesh models' needs; likewise left by a landscape-only device.
    virtual void setMaterial(const MaterialRecord&) {}
    // Switches a light set with setLight on or off; a device that keeps no
    // switches (a pure recorder of draws) may ignore it.
    virtual void enableLight(int index, bool on) {}
};

// The counts drawTriangles accepts: some triangles of at most 65536
// vertices, with both arrays present.
bool isDrawable(const TriangleList& list);
// Some lines of at most 65536 vertices of a position each, the array present.
bool isDrawable(const LineList& list);
// Stage `stage` draws the texture modulated by the vertex colour, colour
// and alpha alike.
void modulateTextureByDiffuse(RenderDevice& device, int stage);
// Whether every index lies below the vertex count.
bool indicesInside(const TriangleList& list);
