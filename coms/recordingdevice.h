// A drawing device that draws nothing: it keeps the states it is given and,
// for every triangle list, what was bound and every triangle with its
// vertices in world metres and in whole samples of the landscape. The tests
// read it back; the benchmarks let it only count.
#pragma once

#include <cstdint>
#include <vector>

#include "coms/renderdevice.h"

struct RecordedVertex {
    Vector3 position;  // after the world transform
    // position.x and .z over the sample spacing, rounded; onSample tells
    // whether both lay within a thousandth of a sample of a whole one.
    int sampleX = 0;
    int sampleZ = 0;
    bool onSample = false;
    uint32_t diffuse = 0;   // 0 when the format has none
    uint32_t specular = 0;  // likewise
};

struct RecordedTriangle {
    RecordedVertex v[3];
    int draw = 0;  // index of its list in draws()
};

struct RecordedDraw {
    uint32_t format = 0;
    int stride = 0;
    int vertexCount = 0;
    int triangleCount = 0;
    int firstTriangle = 0;  // in triangles(), when kept
    RenderTexture* textures[kRenderStages] = {};
    Matrix world;
    Matrix projection;
    uint32_t depthTest = 0;
    uint32_t fog = 0;
    uint32_t alphaBlend = 0;
    uint32_t sourceBlend = 0;
    uint32_t destinationBlend = 0;
    uint32_t fogColour = 0;
    uint32_t stage0ColourOp = 0;
    uint32_t stage1ColourOp = 0;
};

class RecordingDevice final : public RenderDevice {
public:
    // sampleSpacing: metres per sample for the vertices' sample positions
    // (0: none). Without keepLists only the counts are kept.
    explicit RecordingDevice(float sampleSpacing = 0, bool keepLists = true);

    void setTexture(int stage, RenderTexture* texture) override;
    void setTransform(TransformKind kind, const Matrix& matrix) override;
    void setRenderState(uint32_t state, uint32_t value) override;
    void setStageState(int stage, uint32_t state, uint32_t value) override;
    void setSamplerState(int stage, uint32_t state, uint32_t value) override;
    void setLight(int index, const LightRecord& light) override;
    void drawTriangles(const TriangleList& list) override;
    void enableLight(int index, bool on) override;

    // Forgets the lists and the counts, keeps the states.
    void clearLists();

    const std::vector<RecordedDraw>& draws() const { return draws_; }
    const std::vector<RecordedTriangle>& triangles() const { return triangles_; }
    int drawCount() const { return drawCount_; }
    long long triangleCount() const { return triangleCount_; }
    long long vertexCount() const { return vertexCount_; }
    // Lists refused because they broke the contract of drawTriangles.
    int refusedCount() const { return refusedCount_; }

    uint32_t renderState(uint32_t state) const;
    uint32_t stageState(int stage, uint32_t state) const;
    uint32_t samplerState(int stage, uint32_t state) const;
    RenderTexture* texture(int stage) const;
    const Matrix& transform(TransformKind kind) const;
    const LightRecord& light() const { return light_; }
    int lightIndex() const { return lightIndex_; }
    bool lightEnabled(int index) const { return index >= 0 && index < kRecordedLights && lightsOn_[index]; }

private:
    RecordedVertex vertexOf(const TriangleList& list, int index) const;

    float sampleSpacing_;
    bool keepLists_;
    uint32_t renderStates_[kRenderStateCount] = {};
    uint32_t stageStates_[kRenderStages][kStageStateCount] = {};
    uint32_t samplerStates_[kRenderStages][kSamplerStateCount] = {};
    RenderTexture* textures_[kRenderStages] = {};
    Matrix world_ = matrixIdentity();
    Matrix view_ = matrixIdentity();
    Matrix projection_ = matrixIdentity();
    LightRecord light_;
    int lightIndex_ = -1;
    std::vector<RecordedDraw> draws_;
    std::vector<RecordedTriangle> triangles_;
    int drawCount_ = 0;
    long long triangleCount_ = 0;
    long long vertexCount_ = 0;
    int refusedCount_ = 0;
    static constexpr int kRecordedLights = 8;  // the switches kept
    bool lightsOn_[kRecordedLights] = {};
};
