// All text from one texture holding every character of one font.
//
// The atlas is laid out and filled here from measurements and made a
// texture of the device's texture factory; the Windows build measures and
// draws the characters with GDI (glyphatlasfont_win32.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "coms/textureloader.h"
#include "drawing/renderdevice.h"

// The vertex of all widget geometry (XYZ | DIFFUSE | TEX1, 24 bytes).
struct WidgetVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(WidgetVertex) == 24, "WidgetVertex is the XYZ|DIFFUSE|TEX1 layout");

// A screen-space vertex of drawText (XYZRHW | DIFFUSE | TEX1, 28 bytes).
struct ScreenTextVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenTextVertex) == 28, "ScreenTextVertex is the XYZRHW|DIFFUSE|TEX1 layout");

struct GlyphRect {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct GlyphUv {
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
};

// Measures characters of a font at a point size (GDI in the Windows build).
class GlyphMeasurer {
public:
    virtual ~GlyphMeasurer() = default;
    // Makes the font of that size current; false when it cannot be created.
    virtual bool selectSize(int pointSize) = 0;
    // Extent of one character of the current font.
    virtual void measure(unsigned char c, int& width, int& height) = 0;
};

class GlyphAtlasFont;

// Draws the characters of a font into its atlas image (GDI in the Windows
// build).
class GlyphPainter {
public:
    virtual ~GlyphPainter() = default;
    // Lays out font's atlas and fills its image; false when the font cannot
    // be created.
    virtual bool paint(GlyphAtlasFont& font) = 0;
};

class GlyphAtlasFont {
public:
    static constexpr int kFirstChar = 32;
    static constexpr int kLastChar = 255;
    static constexpr int kGlyphCount = kLastChar - kFirstChar + 1;
    static constexpr int kBatchChars = 100;

    GlyphAtlasFont(const char* face, int pointSize, int weight, int italic);
    virtual ~GlyphAtlasFont();

    GlyphAtlasFont(const GlyphAtlasFont&) = delete;
    GlyphAtlasFont& operator=(const GlyphAtlasFont&) = delete;

    // Paints the atlas with painter and uploads it through factory, which
    // must outlive the next invalidate; 0, or -1 when the font cannot be
    // created (then nothing is uploaded).
    int restoreDevice(RenderDevice& device, TextureFactory& factory, GlyphPainter& painter);
    // Releases the texture and forgets the factory; 0.
    int invalidateDevice();
    // Screen-space text at pixel (x, y), colour ARGB, through device; 0, or
    // E_FAIL without an atlas.
    int32_t drawText(RenderDevice& device, float x, float y, uint32_t colour, const char* text);
    // The atlas texture of the last restore, or null.
    RenderTexture* atlasTexture() const { return atlas.bound; }
    // Four corners per character (top-left, bottom-left, top-right,
    // bottom-right, y up) for at most count characters; count becomes the
    // number written. A code below 32 gets an empty quad of no width. z and
    // colour are left to the caller. Returns 0.
    int layoutText(float x, float y, float height, WidgetVertex* vertices, const char* text, int& count) const;

    // --- portable steps of restoreDevice and drawText -------------------
    // Atlas side for a point size: 512 up to 40 points, else 1024.
    static int atlasSizeFor(int pointSize);
    // Places the characters 32 to 255 row by row; false when they do not fit.
    static bool packGlyphs(const int* widths, int charHeight, int atlasWidth, int atlasHeight, GlyphRect* out);
    // Measures at the point size, lowering it one point at a time until the
    // characters fit; fills the rectangles and texture rectangles. False when
    // the font cannot be created (or nothing fits at 1 point).
    bool layoutAtlas(GlyphMeasurer& measurer);
    // Converts the drawn 32-bit section (white on black) into the 16-bit
    // buffer: intensity becomes alpha over white.
    void convertSection(const uint8_t* bgra, int pitchBytes);
    // Quads of drawText; flush is called every kBatchChars characters and
    // once for the rest. Returns the number of quads built.
    template <class Flush>
    int buildTextQuads(float x, float y, uint32_t colour, const char* text, Flush&& flush);
    // Measures and draws the characters with GDI into the 16-bit buffer at
    // the full atlas size (Windows build); false when the font cannot be
    // created.
    bool buildAtlasImage();
    // Shrinks the atlas to a device's smaller maximum texture size.
    void fitToMaxTextureSize(int maxTextureWidth);
    // The built atlas image, fitted to the factory's widest texture, made an
    // A4R4G4B4 texture of factory (none when a texture step fails: text then
    // draws untextured), with the device's viewport size.
    void uploadAtlas(RenderDevice& device, TextureFactory& factory);

    // The triangle list of kBatchChars quads.
    static void buildQuadIndices(uint16_t* out);

    // --- state ----------------------------------------------------------
    char face[80] = {};
    int pointSize = 0;
    int weight = 0;
    int italic = 0;
    int atlasWidth = 0;
    int atlasHeight = 0;
    int fullAtlasSize = 0;  // chosen by the constructor's point size
    GlyphRect rects[kGlyphCount];
    GlyphUv uvs[kGlyphCount];
    float glyphHeightFraction = 0;
    std::vector<uint16_t> pixels;  // atlasWidth x atlasHeight, A4R4G4B4
    float sizeScale = 1;
    // The atlas of the last restore (empty when it could not be made) and
    // its factory; no factory while not restored.
    BoundTexture atlas;
    TextureFactory* atlasFactory = nullptr;
    ScreenTextVertex batch[kBatchChars * 4];
    uint16_t quadIndices[kBatchChars * 6];
    int viewportWidth = 0;
    int viewportHeight = 0;
};

template <class Flush>
int GlyphAtlasFont::buildTextQuads(float x, float y, uint32_t colour, const char* text, Flush&& flush) {
    int inBatch = 0;
    int built = 0;
    float pen = x;
    for (const char* p = text; p && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < kFirstChar) continue;  // no glyph
        const GlyphUv& t = uvs[c - kFirstChar];
        const float w = (t.uRight - t.uLeft) * static_cast<float>(atlasWidth) / sizeScale;
        const float h = (t.vBottom - t.vTop) * static_cast<float>(atlasHeight) / sizeScale;
        const float left = pen - 0.5f;
        const float top = y - 0.5f;
        ScreenTextVertex* v = batch + inBatch * 4;
        v[0] = {left, top, 0.9f, 1.0f, colour, t.uLeft, t.vTop};
        v[1] = {left + w, top, 0.9f, 1.0f, colour, t.uRight, t.vTop};
        v[2] = {left, top + h, 0.9f, 1.0f, colour, t.uLeft, t.vBottom};
        v[3] = {left + w, top + h, 0.9f, 1.0f, colour, t.uRight, t.vBottom};
        pen += w;
        ++built;
        if (++inBatch == kBatchChars) {
            flush(static_cast<const ScreenTextVertex*>(batch), inBatch);
            inBatch = 0;
        }
    }
    if (inBatch > 0) flush(static_cast<const ScreenTextVertex*>(batch), inBatch);
    return built;
}

// The painter of the Windows build: buildAtlasImage.
GlyphPainter& gdiGlyphPainter();

// Published globals: the font the Scene built, set by its constructor and
// cleared by its destructor, read by the widget manager; null while none exists.
extern GlyphAtlasFont* activeFont;
