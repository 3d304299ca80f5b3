/*
 * Builds a font's atlas, makes it a texture and turns text into textured quads. restoreDevice
 * drives the build: the painter lays out and fills the image, then uploadAtlas shrinks it if
 * needed and hands it to the factory. Both text paths read only the fractional rectangles in uvs,
 * which is why they survive a shrink. drawText works only between a successful restoreDevice and
 * the next invalidateDevice, and it shares one vertex batch per font.
 */
#include "coms/glyphatlasfont.h"

#include <cstring>

GlyphAtlasFont* activeFont = nullptr;

GlyphAtlasFont::GlyphAtlasFont(const char* faceName, int points, int fontWeight, int fontItalic)
    : pointSize(points), weight(fontWeight), italic(fontItalic) {
    if (faceName) {
        std::strncpy(face, faceName, sizeof face - 1);
        face[sizeof face - 1] = '\0';
    }
    fullAtlasSize = atlasWidth = atlasHeight = atlasSizeFor(points);
    pixels.assign(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
    buildQuadIndices(quadIndices);
    std::memset(batch, 0, sizeof batch);
    // The font built last becomes the active one, even while an older font still exists.
    activeFont = this;
}

// Releases the texture through the recorded factory, so that factory must still exist here.
// activeFont is cleared only if it still points to this font, which leaves a newer one in place.
GlyphAtlasFont::~GlyphAtlasFont() {
    invalidateDevice();
    if (activeFont == this) activeFont = nullptr;
}

int GlyphAtlasFont::atlasSizeFor(int points) { return points <= 40 ? 512 : 1024; }

// Leaves a blank pixel to the right of each glyph and below each row. With glyphs 10 wide in an
// atlas 512 wide, the first row takes 46, the last at x = 495; the next would need 506 + 11 = 517
// and wraps. A negative width counts as 0. When it returns false, out may be partly written.
bool GlyphAtlasFont::packGlyphs(const int* widths, int charHeight, int width, int height, GlyphRect* out) {
    if (charHeight <= 0 || charHeight + 1 > height) return false;
    int x = 0;
    int y = 0;
    for (int i = 0; i < kGlyphCount; ++i) {
        const int w = widths[i] < 0 ? 0 : widths[i];
        if (w + 1 > width) return false;
        if (x + w + 1 > width) {
            x = 0;
            y += charHeight + 1;
            if (y + charHeight + 1 > height) return false;
        }
        out[i] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(x + w),
                  static_cast<uint16_t>(y + charHeight)};
        x += w + 1;
        if (i + kFirstChar == 'i') x += 1;
    }
    return true;
}

// The size that fits is stored in pointSize, so a later layout starts from the lowered size, not
// from the one first asked for. A font that cannot be created ends the search at once; only a
// failed packing tries a smaller size.
bool GlyphAtlasFont::layoutAtlas(GlyphMeasurer& measurer) {
    int widths[kGlyphCount];
    for (int points = pointSize; points > 0; --points) {
        if (!measurer.selectSize(points)) return false;
        int charHeight = 0;
        for (int i = 0; i < kGlyphCount; ++i) {
            int w = 0, h = 0;
            measurer.measure(static_cast<unsigned char>(i + kFirstChar), w, h);
            widths[i] = w;
            // The tallest character sets the height of every row and rectangle.
            if (h > charHeight) charHeight = h;
        }
        if (!packGlyphs(widths, charHeight, atlasWidth, atlasHeight, rects)) continue;
        pointSize = points;
        const float fw = static_cast<float>(atlasWidth);
        const float fh = static_cast<float>(atlasHeight);
        for (int i = 0; i < kGlyphCount; ++i)
            uvs[i] = {rects[i].left / fw, rects[i].top / fh, rects[i].right / fw, rects[i].bottom / fh};
        glyphHeightFraction = static_cast<float>(charHeight) / fh;
        return true;
    }
    return false;
}

void GlyphAtlasFont::convertSection(const uint8_t* bgra, int pitchBytes) {
    for (int y = 0; y < atlasHeight; ++y) {
        const uint8_t* row = bgra + static_cast<size_t>(y) * pitchBytes;
        uint16_t* out = pixels.data() + static_cast<size_t>(y) * atlasWidth;
        for (int x = 0; x < atlasWidth; ++x) {
            // The drawing is white on black, so one colour byte is enough. Its top four bits
            // become alpha: 0x80 gives 8 and the pixel 0x8FFF, while 0 gives 0x0FFF, fully
            // transparent white.
            const unsigned i = (row[x * 4] >> 4) & 0xF;
            out[x] = static_cast<uint16_t>(i == 0 ? 0x0FFF : i * 4096 + 4095);
        }
    }
}

// rects keep their full-size pixel positions after a shrink; only uvs still match the image.
void GlyphAtlasFont::fitToMaxTextureSize(int maxTextureWidth) {
    if (maxTextureWidth <= 0 || maxTextureWidth >= atlasWidth) return;
    // Texture rectangles are fractions of the atlas, so a point-sampled
    // smaller copy keeps every glyph where the rectangles say.
    const int oldSize = atlasWidth;
    const int newSize = maxTextureWidth;
    std::vector<uint16_t> shrunk(static_cast<size_t>(newSize) * newSize);
    for (int y = 0; y < newSize; ++y)
        for (int x = 0; x < newSize; ++x)
            shrunk[static_cast<size_t>(y) * newSize + x] =
                pixels[static_cast<size_t>(y * oldSize / newSize) * oldSize + x * oldSize / newSize];
    pixels.swap(shrunk);
    atlasWidth = atlasHeight = newSize;
    // buildTextQuads divides by this to keep text the same size on screen: from 1024 to 256 the
    // scale is 0.25, and 256 / 0.25 gives 1024 again.
    sizeScale = static_cast<float>(newSize) / static_cast<float>(oldSize);
}

// Quad 1 becomes 4, 5, 7 and 4, 7, 6. Corners 0 and 3 are opposite each other in the vertex order
// of both drawText and layoutText, so the same pattern suits either.
void GlyphAtlasFont::buildQuadIndices(uint16_t* out) {
    for (int k = 0; k < kBatchChars; ++k) {
        const auto b = static_cast<uint16_t>(4 * k);
        uint16_t* q = out + 6 * k;
        q[0] = b;
        q[1] = static_cast<uint16_t>(b + 1);
        q[2] = static_cast<uint16_t>(b + 3);
        q[3] = b;
        q[4] = static_cast<uint16_t>(b + 3);
        q[5] = static_cast<uint16_t>(b + 2);
    }
}

int GlyphAtlasFont::layoutText(float x, float y, float height, WidgetVertex* vertices, const char* text,
                               int& count) const {
    int written = 0;
    if (glyphHeightFraction <= 0 || !vertices || !text) {
        count = 0;
        return 0;
    }
    // Scales atlas fractions so that a glyph comes out height tall: for height 2 and a fraction of
    // 0.04, k is 50, and a glyph 0.02 of the atlas wide becomes 1 unit wide. Proportions hold
    // because the atlas is square.
    const float k = height / glyphHeightFraction;
    float pen = x;
    for (const char* p = text; *p && written < count; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        WidgetVertex* v = vertices + 4 * written;
        if (c < kFirstChar) {
            // No glyph: an empty quad of no width, so that the quads stay in
            // step with the characters (a line break, an alignment byte).
            for (int i = 0; i < 4; ++i) {
                v[i].x = pen;
                v[i].y = (i & 1) ? y - height : y;
                v[i].u = v[i].v = 0;
            }
            ++written;
            continue;
        }
        const GlyphUv& t = uvs[c - kFirstChar];
        const float w = k * (t.uRight - t.uLeft);
        const float h = k * (t.vBottom - t.vTop);
        v[0].x = pen;
        v[0].y = y;
        v[0].u = t.uLeft;
        v[0].v = t.vTop;
        v[1].x = pen;
        v[1].y = y - h;
        v[1].u = t.uLeft;
        v[1].v = t.vBottom;
        v[2].x = pen + w;
        v[2].y = y;
        v[2].u = t.uRight;
        v[2].v = t.vTop;
        v[3].x = pen + w;
        v[3].y = y - h;
        v[3].u = t.uRight;
        v[3].v = t.vBottom;
        pen += w;
        ++written;
    }
    count = written;
    return 0;
}

// The old texture goes first, while the factory that made it is still recorded.
void GlyphAtlasFont::uploadAtlas(RenderDevice& device, TextureFactory& factory) {
    invalidateDevice();
    buildQuadIndices(quadIndices);
    fitToMaxTextureSize(factory.maxTextureWidth());
    if (FactoryTexture* staging = factory.create(atlasWidth, atlasHeight, 1, kFormatA4R4G4B4, true)) {
        const PixelLevel level = factory.lock(staging);
        if (level.bits) {
            // Copied row by row because the texture's pitch may differ from the image's two bytes
            // per pixel.
            for (int y = 0; y < atlasHeight; ++y)
                std::memcpy(level.bits + static_cast<size_t>(y) * level.pitch,
                            pixels.data() + static_cast<size_t>(y) * atlasWidth, static_cast<size_t>(atlasWidth) * 2);
            factory.unlock(staging);
            if (FactoryTexture* made = factory.create(atlasWidth, atlasHeight, 1, kFormatA4R4G4B4, false)) {
                if (factory.update(staging, made))
                    atlas = {made, factory.renderTexture(made)};
                else
                    factory.release(made);
            }
        }
        factory.release(staging);
    }
    int width = 0, height = 0;
    if (device.viewportSize(width, height)) {
        viewportWidth = width;
        viewportHeight = height;
    }
    // Set even when no texture was made, since drawText takes a null factory to mean not restored.
    atlasFactory = &factory;
}

// If painting fails, the old texture is already gone and drawText returns its error until a later
// restore succeeds.
int GlyphAtlasFont::restoreDevice(RenderDevice& device, TextureFactory& factory, GlyphPainter& painter) {
    invalidateDevice();
    if (!painter.paint(*this)) return -1;
    uploadAtlas(device, factory);
    return 0;
}

// The cleared factory makes a repeated call do nothing.
int GlyphAtlasFont::invalidateDevice() {
    if (atlasFactory) releaseBoundTexture(*atlasFactory, atlas);
    atlasFactory = nullptr;
    return 0;
}

int32_t GlyphAtlasFont::drawText(RenderDevice& device, float x, float y, uint32_t colour, const char* text) {
    constexpr auto kNoAtlas = static_cast<int32_t>(0x80004005u);  // E_FAIL, as callers have always seen it
    if (!atlasFactory) return kNoAtlas;
    device.setRenderState(kStateFog, 0);
    // The glyph shape lives in the atlas alpha: take it with the colour's.
    modulateTextureByDiffuse(device, 0);
    device.setTexture(0, atlasTexture());
    // The batch is refilled after each flush, so drawTriangles must be done with the vertices when
    // it returns. 250 printable characters make three calls, of 100, 100 and 50 quads.
    buildTextQuads(x, y, colour, text, [&](const ScreenTextVertex* vertices, int quads) {
        device.drawTriangles({vertices, 4 * quads, static_cast<int>(sizeof(ScreenTextVertex)),
                              kFormatTransformed | kFormatDiffuse | kFormatOneTexture, quadIndices, 2 * quads});
    });
    return 0;
}
