// A drawing device that draws nothing: it counts the frames and clears, keeps
// the states it is given and, for every triangle or line list, what was
// bound and every triangle or line with its vertices in world metres and in
// whole samples of the landscape. The tests read it back; the benchmarks let
// it only count.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/renderdevice.h"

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
    bool lines = false;  // a line list: lineCount lines from firstLine in lines()
    int lineCount = 0;
    int firstLine = 0;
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
    MaterialRecord material;
};

struct RecordedLine {
    RecordedVertex v[2];
    int draw = 0;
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
    void drawLines(const LineList& list) override;
    bool viewportSize(int& width, int& height) override;
    void saveStates(std::span<const KeptState> states) override;
    void restoreStates() override;
    void setMaterial(const MaterialRecord& material) override { states_.material = material; }
    const MaterialRecord& material() const { return states_.material; }

    // What viewportSize gives; a negative width makes it fail.
    void setViewportSize(int width, int height);
    // Kept states not yet put back.
    int keptStates() const { return int(kept_.size()); }
    void enableLight(int index, bool on) override;
    bool beginFrame() override;
    void clear(bool colour) override;
    void endFrame() override;
    int framesBegun() const { return framesBegun_; }
    int framesEnded() const { return framesEnded_; }
    // Clears asked for, and those of them that cleared the colour too.
    int clears() const { return clears_; }
    int colourClears() const { return colourClears_; }

    // Forgets the lists and the counts, keeps the states.
    void clearLists();

    const std::vector<RecordedDraw>& draws() const { return draws_; }
    const std::vector<RecordedTriangle>& triangles() const { return triangles_; }
    const std::vector<RecordedLine>& lines() const { return lines_; }
    int drawCount() const { return drawCount_; }
    long long triangleCount() const { return triangleCount_; }
    long long vertexCount() const { return vertexCount_; }
    // Lists refused because they broke the contract of drawTriangles or drawLines.
    int refusedCount() const { return refusedCount_; }

    uint32_t renderState(uint32_t state) const;
    uint32_t stageState(int stage, uint32_t state) const;
    uint32_t samplerState(int stage, uint32_t state) const;
    RenderTexture* texture(int stage) const;
    const Matrix& transform(TransformKind kind) const;
    const LightRecord& light() const { return states_.light; }
    int lightIndex() const { return states_.lightIndex; }
    bool lightEnabled(int index) const { return index >= 0 && index < kRecordedLights && states_.lightsOn[index]; }

private:
    static constexpr int kRecordedLights = 8;  // the switches kept
    struct States {
        uint32_t render[kRenderStateCount] = {};
        uint32_t stage[kRenderStages][kStageStateCount] = {};
        uint32_t sampler[kRenderStages][kSamplerStateCount] = {};
        RenderTexture* textures[kRenderStages] = {};
        Matrix world = matrixIdentity();
        Matrix view = matrixIdentity();
        Matrix projection = matrixIdentity();
        LightRecord light;
        int lightIndex = -1;
        bool lightsOn[kRecordedLights] = {};
        MaterialRecord material;
    };

    RecordedVertex vertexOf(const void* vertices, int stride, uint32_t format, int index) const;
    RecordedDraw drawOf(uint32_t format, int stride) const;

    float sampleSpacing_;
    bool keepLists_;
    // A kept state as its save found it.
    struct Earlier {
        KeptState what;
        uint32_t value = 0;
        RenderTexture* texture = nullptr;
        Matrix world;
    };

    States states_;
    std::vector<std::vector<Earlier>> kept_;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    std::vector<RecordedDraw> draws_;
    std::vector<RecordedTriangle> triangles_;
    std::vector<RecordedLine> lines_;
    int drawCount_ = 0;
    long long triangleCount_ = 0;
    long long vertexCount_ = 0;
    int refusedCount_ = 0;
    int framesBegun_ = 0;
    int framesEnded_ = 0;
    int clears_ = 0;
    int colourClears_ = 0;
};
