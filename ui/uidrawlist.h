// What the on-screen interface draws in a frame, as data: the widgets fill
// a draw list (world transforms, textures, and indexed triangles, lines and
// spectrum bars, their vertices copied), and submitDrawList hands it to the
// drawing interface in one pass with the states it needs.
#pragma once

#include <cstdint>
#include <vector>

#include "coms/glyphatlasfont.h"
#include "drawing/mathlib.h"
#include "drawing/renderdevice.h"

// The vertex of the spectrum bars (XYZ | DIFFUSE | SPECULAR, 20 bytes).
struct SpectrumBarVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
};
static_assert(sizeof(SpectrumBarVertex) == 20, "SpectrumBarVertex is the XYZ|DIFFUSE|SPECULAR layout");

enum class UiTexture {
    kNone,
    kFont,  // the scene's glyph atlas
    kIcon,  // the icon atlas, none while it could not be loaded
};

enum class UiPrimitive {
    kTriangles,  // WidgetVertex
    kLines,      // WidgetVertex, two per line
    kBars,       // SpectrumBarVertex, untextured with the scene's depth test
};

// One draw: its vertices from firstVertex in vertices() (barVertices() for
// bars), its indices (3 per triangle, none for lines) from firstIndex in
// indices(), below vertexCount.
struct UiDrawCommand {
    UiPrimitive primitive = UiPrimitive::kTriangles;
    UiTexture texture = UiTexture::kNone;
    Matrix world;
    int firstVertex = 0;
    int vertexCount = 0;
    int firstIndex = 0;
    int indexCount = 0;
};

class UiDrawList {
public:
    void clear();
    // Taken by the draws that follow.
    void setWorld(const Matrix& world) { world_ = world; }
    void setTexture(UiTexture texture) { texture_ = texture; }
    // Empty calls, and calls with an index at or beyond vertexCount, add nothing.
    void addTriangles(const WidgetVertex* vertices, int vertexCount, const uint16_t* indices, int triangleCount);
    void addLines(const WidgetVertex* vertices, int lineCount);
    void addBars(const SpectrumBarVertex* vertices, int vertexCount, const uint16_t* indices, int triangleCount);

    const std::vector<UiDrawCommand>& commands() const { return commands_; }
    const std::vector<WidgetVertex>& vertices() const { return vertices_; }
    const std::vector<SpectrumBarVertex>& barVertices() const { return barVertices_; }
    const std::vector<uint16_t>& indices() const { return indices_; }

private:
    bool addIndices(const uint16_t* indices, int vertexCount, int triangleCount, UiDrawCommand& command);

    Matrix world_ = matrixIdentity();
    UiTexture texture_ = UiTexture::kNone;
    std::vector<UiDrawCommand> commands_;
    std::vector<WidgetVertex> vertices_;
    std::vector<SpectrumBarVertex> barVertices_;
    std::vector<uint16_t> indices_;
};

// The textures the list's names stand for; null draws the vertex colour alone.
struct UiTextures {
    RenderTexture* font = nullptr;
    RenderTexture* icon = nullptr;
};

// Sets every state the pass draws with (alpha blending with source alpha,
// no depth test, no lighting, fog or culling), whatever the scene left,
// draws the commands in order and puts back the scene's values of just
// those states.
void submitDrawList(RenderDevice& device, const UiDrawList& list, const UiTextures& textures);
