// The atlas drawn with GDI.
#include "coms/glyphatlasfont.h"

#include <windows.h>

#include <cstring>

#include "coms/faultpoint.h"

namespace {

// Keeps at most one font selected into the device context, and puts the earlier one back when it
// is destroyed. The context must therefore outlive it.
class GdiMeasurer final : public GlyphMeasurer {
public:
    GdiMeasurer(HDC dc, const GlyphAtlasFont& font) : dc_(dc), font_(font) {}
    ~GdiMeasurer() override { dropFont(); }

    bool selectSize(int points) override {
        // Restoring the context first means that previous_ again receives its original font, not
        // one about to be deleted.
        dropFont();
        // A point is 1/72 inch: 12 points at 96 pixels per inch give -16. The minus sign asks GDI
        // for character height rather than cell height.
        const int height = -(points * GetDeviceCaps(dc_, LOGPIXELSY) / 72);
        if (faultAt(FaultKind::kFont)) return false;
        handle_ = CreateFontA(height, 0, 0, 0, font_.weight, font_.italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, font_.face);
        if (!handle_) return false;
        previous_ = SelectObject(dc_, handle_);
        return true;
    }

    void measure(unsigned char c, int& width, int& height) override {
        SIZE size = {0, 0};
        const char ch = static_cast<char>(c);
        GetTextExtentPoint32A(dc_, &ch, 1, &size);
        width = size.cx;
        height = size.cy;
    }

private:
    // The font is deselected before it is deleted, as GDI requires.
    void dropFont() {
        if (!handle_) return;
        SelectObject(dc_, previous_);
        DeleteObject(handle_);
        handle_ = nullptr;
    }

    HDC dc_;
    const GlyphAtlasFont& font_;
    HFONT handle_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

class GdiPainter final : public GlyphPainter {
public:
    bool paint(GlyphAtlasFont& font) override { return font.buildAtlasImage(); }
};

}  // namespace

// Layout must come before drawing, which needs the rectangles, and conversion comes last. Each
// early return frees the GDI objects made so far.
bool GlyphAtlasFont::buildAtlasImage() {
    GlyphAtlasFont& font = *this;
    // A rebuild after a shrink starts again from the full size.
    const int fullSize = fullAtlasSize;
    if (atlasWidth != fullSize || pixels.size() != static_cast<size_t>(fullSize) * fullSize) {
        atlasWidth = atlasHeight = fullSize;
        pixels.assign(static_cast<size_t>(fullSize) * fullSize, 0);
    }
    // The image is at full size again; uploadAtlas lowers the scale only if it has to shrink.
    sizeScale = 1;
    HDC dc = faultAt(FaultKind::kFont) ? nullptr : CreateCompatibleDC(nullptr);
    if (!dc) return false;
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = font.atlasWidth;
    info.bmiHeader.biHeight = -font.atlasHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section =
        faultAt(FaultKind::kFont) ? nullptr : CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, section);
    SetMapMode(dc, MM_TEXT);
    bool ok;
    {
        // The inner block ends the measurer's life before the device context is deleted, because
        // its destructor still uses that context.
        GdiMeasurer measurer(dc, font);
        ok = font.layoutAtlas(measurer);
        if (ok) {
            // The measurer holds the font of the size that fitted.
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            SetTextAlign(dc, TA_TOP | TA_LEFT);
            for (int i = 0; i < GlyphAtlasFont::kGlyphCount; ++i) {
                const char ch = static_cast<char>(i + GlyphAtlasFont::kFirstChar);
                const GlyphRect& r = font.rects[i];
                ExtTextOutA(dc, r.left, r.top, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
            }
            // GDI may queue drawing calls, so they must be finished before the section's memory is
            // read directly.
            GdiFlush();
            // Rows of 32-bit pixels need no padding, so the pitch is exactly four bytes per pixel.
            font.convertSection(static_cast<const uint8_t*>(bits), font.atlasWidth * 4);
        }
    }
    // The section has to leave the context before it can be deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(section);
    DeleteDC(dc);
    return ok;
}

// The painter holds no state of its own, so one instance, built on the first call, serves every
// font.
GlyphPainter& gdiGlyphPainter() {
    static GdiPainter painter;
    return painter;
}
