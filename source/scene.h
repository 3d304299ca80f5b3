// The per-device root of everything drawn and simulated: builds the parts in
// a fixed order, passes device restore and invalidate on to them, updates
// them once per frame, draws the frame and routes window messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "source/scene_rules.h"

struct IDirect3DDevice9;
class CloudField;
class GlyphAtlasFont;
class HudPanel;
class Mp3Panel;
class Mp3PlayerInterface;
class TerrainManager;
class TextureRegistry;
class UnitWorld;
class ViewFrustum;
class WidgetManager;

class Scene {
public:
    Scene();
    virtual ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    virtual int render(IDirect3DDevice9* device);
    virtual int update(float dt, std::int32_t timeMs);

    int restoreDevice(IDirect3DDevice9* device);
    int invalidateDevice();
    int handleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The widget records of the view-state file.
    int saveState(std::vector<std::uint8_t>& out);
    int loadState(const std::uint8_t* data, std::size_t size);

    // Whether what the scene draws covers the whole view every frame (the
    // sky and the terrain do); until then the frame clears its colour.
    bool coversView() const;

    float frameTime = 0;
    bool trailsOn = false;                      // the aircraft setting "Trail"
    std::unique_ptr<TextureRegistry> textures;  // also the global registry
    std::unique_ptr<GlyphAtlasFont> font;
    std::unique_ptr<ViewFrustum> frustum;  // none until the first restore
    std::unique_ptr<TerrainManager> terrain;
    std::unique_ptr<CloudField> clouds;
    std::unique_ptr<UnitWorld> units;
    std::unique_ptr<WidgetManager> widgets;
    std::unique_ptr<Mp3Panel> musicPanel;  // its widgets belong to the widget manager
    std::unique_ptr<HudPanel> hud;         // its gauges belong to the widget manager
    // The followed unit's throttle for the HUD (0 while nothing gives one).
    std::function<float()> throttleSource;
    // None while the player is off; not owned: the music lives until the
    // application ends it with shutdownMp3Players.
    Mp3PlayerInterface* musicPlayer = nullptr;
    StartPoint startPoint;
};
