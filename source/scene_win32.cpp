/*
 * Ties the scene's platform interface to Win32: the program path, the frame clock, the widgets'
 * pointer and file-dialog hooks, and the GDI glyph painter.
 */
#include "source/scene.h"

#include <windows.h>

#include "coms/frameclock.h"
#include "coms/glyphatlasfont.h"
#include "ui/mp3panel.h"
#include "ui/mp3panel_win32.h"
#include "ui/pointer_win32.h"
#include "ui/widgetmanager.h"

namespace {

class Win32ScenePlatform final : public ScenePlatform {
public:
    std::string programPath() override {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A path that doesn't fit is cut and reported as MAX_PATH long, so that length counts as
        // failure too and gives an empty string.
        return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
    }

    const FrameClock& clock() override { return frameClock; }

    void connectWidgets(WidgetManager& widgets) override {
        widgets.setPointerLocator(locatePointerWin32);
        // A static member: the hook is set for the class, not just for this widget manager.
        PlayerButton::openFilesPoster = postOpenFilesWin32;
    }

    GlyphPainter& glyphPainter() override { return gdiGlyphPainter(); }
};

}  // namespace

std::unique_ptr<ScenePlatform> makeWin32ScenePlatform() { return std::make_unique<Win32ScenePlatform>(); }
