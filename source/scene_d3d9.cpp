/*
 * Supplies what the scene needs of Windows and Direct3D 9: the program's path, the frame clock,
 * the widgets' input, texture loading, and the drawing of text and units. Steps that need the raw
 * device get it through deviceOf. The platform object keeps no state; the clock and the model
 * library it hands on are shared by the whole program.
 */
#include "source/scene.h"

#include <windows.h>
#include <d3d9.h>

#include "coms/frameclock.h"
#include "coms/glyphatlasfont.h"
#include "coms/renderdevice_d3d9.h"
#include "coms/texturefactory_d3d9.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficcontext.h"
#include "traffic/unitrenderer_d3d9.h"
#include "traffic/unitworld.h"
#include "ui/mp3panel.h"
#include "ui/mp3panel_win32.h"
#include "ui/pointer_win32.h"
#include "ui/widgetmanager.h"

namespace {

// The scene is only ever handed the device the application made; any other
// drawing interface has no device objects to make, and the steps do nothing.
IDirect3DDevice9* deviceOf(RenderDevice& device) {
    auto* d3d9 = dynamic_cast<D3d9RenderDevice*>(&device);
    return d3d9 ? d3d9->device() : nullptr;
}

class D3d9ScenePlatform final : public ScenePlatform {
public:
    std::string programPath() override {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // GetModuleFileNameA returns 0 on failure and the buffer size when the path was cut short,
        // so only lengths from 1 to MAX_PATH - 1 are whole paths.
        return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
    }

    const FrameClock& clock() override { return frameClock; }

    void connectWidgets(WidgetManager& widgets) override {
        widgets.setPointerLocator(locatePointerWin32);
        // Set on the class, not on this manager, so it is not tied to one scene's buttons.
        PlayerButton::openFilesPoster = postOpenFilesWin32;
    }

    std::unique_ptr<TextureFactory> makeTextureFactory(RenderDevice& device) override {
        IDirect3DDevice9* d = deviceOf(device);
        // A null result means no factory could be made for this device.
        return d ? makeD3d9TextureFactory(d) : nullptr;
    }
    void restoreFont(GlyphAtlasFont& font, RenderDevice& device, TextureFactory& factory) override {
        font.restoreDevice(device, factory);
    }

    void renderUnits(UnitWorld& units, RenderDevice& device) override {
        IDirect3DDevice9* d = deviceOf(device);
        const ModelLibrary* library = modelLibrary();
        if (!d || !library) return;
        // Lives for this one call and borrows the library and the trails.
        D3d9UnitRenderer renderer(d, *library, units.trails());
        units.render(renderer);
    }

    void drawText(GlyphAtlasFont& font, RenderDevice& device, float x, float y, std::uint32_t colour,
                  const char* text) override {
        font.drawText(device, x, y, colour, text);
    }
};

}  // namespace

std::unique_ptr<ScenePlatform> makeD3d9ScenePlatform() { return std::make_unique<D3d9ScenePlatform>(); }
