// What the on-screen interface asks of the graphics device: the view, the
// render states of its pass, one world transform, one texture and indexed
// triangles or lines of WidgetVertex from user memory. The Windows build
// draws with Direct3D 9 (uirenderer_d3d9.h); RecordingUiRenderer keeps every
// call for the native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coms/glyphatlasfont.h"
#include "coms/mathlib.h"

// The vertex of the spectrum bars (XYZ | DIFFUSE | SPECULAR, 20 bytes).
struct SpectrumBarVertex {
    float x, y, z;
    std::uint32_t diffuse;
    std::uint32_t specular;
};
static_assert(sizeof(SpectrumBarVertex) == 20, "SpectrumBarVertex is the XYZ|DIFFUSE|SPECULAR layout");

enum class UiTexture {
    kNone,
    kFont,  // the scene's glyph atlas
    kIcon,  // the icon atlas, none while it could not be loaded
};

class UiRenderer {
public:
    virtual ~UiRenderer() = default;

    // The viewport in pixels; false when it cannot be read.
    virtual bool viewportSize(int& width, int& height) = 0;
    // The view transform the frame is drawn with.
    virtual Matrix viewTransform() = 0;
    // Sets every state the pass draws with (alpha blending with source
    // alpha, no depth test, no lighting, fog or culling, the widget vertex
    // format); nothing is taken from what the scene left behind.
    virtual void beginInterface() = 0;
    // Puts back the states the pass changed.
    virtual void endInterface() = 0;
    virtual void setWorld(const Matrix& world) = 0;
    // Texture stage 0: the texture modulated by the vertex colour, or the
    // vertex colour alone for kNone (and for an icon atlas that is missing).
    virtual void setTexture(UiTexture texture) = 0;
    virtual void drawTriangles(const WidgetVertex* vertices, int vertexCount, const std::uint16_t* indices,
                               int triangleCount) = 0;
    virtual void drawLines(const WidgetVertex* vertices, int lineCount) = 0;
    // Untextured solid bars with the scene's depth test, inside the pass.
    virtual void drawBars(const SpectrumBarVertex* vertices, int vertexCount, const std::uint16_t* indices,
                          int triangleCount) = 0;
    // The icon atlas from the archive: white texels whose alpha is the
    // image's first channel inverted. False when it cannot be loaded.
    virtual bool loadIconAtlas(const char* name) = 0;
    virtual void releaseIconAtlas() = 0;
};

// Keeps the calls as data. The vertices of each draw are copied as they
// were at the call; triangles are expanded through their indices.
class RecordingUiRenderer final : public UiRenderer {
public:
    enum class Primitive {
        kTriangles,
        kLines,
    };
    struct Draw {
        Primitive primitive;
        UiTexture texture;
        Matrix world;
        bool insidePass;                     // between beginInterface and endInterface
        std::vector<WidgetVertex> vertices;  // 3 per triangle or 2 per line, in drawing order
        int vertexCount;                     // the count the call was given
    };

    RecordingUiRenderer(int viewportWidth, int viewportHeight);

    bool viewportSize(int& width, int& height) override;
    Matrix viewTransform() override { return view; }
    void beginInterface() override;
    void endInterface() override;
    void setWorld(const Matrix& m) override { world = m; }
    void setTexture(UiTexture t) override { texture = t; }
    void drawTriangles(const WidgetVertex* vertices, int vertexCount, const std::uint16_t* indices,
                       int triangleCount) override;
    void drawLines(const WidgetVertex* vertices, int lineCount) override;
    void drawBars(const SpectrumBarVertex* vertices, int vertexCount, const std::uint16_t* indices,
                  int triangleCount) override;
    bool loadIconAtlas(const char* name) override;
    void releaseIconAtlas() override { iconLoaded = false; }

    // The scene's side of the device, set by the tests.
    int width;
    int height;
    bool viewportReadable = true;
    Matrix view = matrixIdentity();
    bool iconAvailable = true;
    // What happened.
    std::vector<Draw> draws;
    struct BarDraw {
        Matrix world;
        bool insidePass;
        int vertexCount;
        std::vector<SpectrumBarVertex> vertices;  // 3 per triangle
    };
    std::vector<BarDraw> barDraws;
    int passes = 0;  // completed begin/end pairs
    bool inPass = false;
    bool iconLoaded = false;
    std::string iconName;
    int outOfRangeIndices = 0;  // indices at or beyond the vertex count of their call
    Matrix world = matrixIdentity();
    UiTexture texture = UiTexture::kNone;
};
