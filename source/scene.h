// The per-device root of everything drawn and simulated: builds the parts in
// a fixed order, passes device restore and invalidate on to them, updates
// them once per frame, draws the frame and routes window messages. It draws
// through RenderDevice and loads through the TextureFactory the application
// hands it; what its parts need of the system goes through ScenePlatform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source/scene_rules.h"

class Camera;
class CloudField;
class FrameClock;
class GlyphAtlasFont;
class GlyphPainter;
class HudPanel;
class Mp3Panel;
class Mp3PlayerInterface;
class RenderDevice;
class Settings;
class TerrainManager;
class TextureFactory;
class TextureRegistry;
class UnitWorld;
class ViewFrustum;
class WidgetManager;
struct Matrix;

// The system's side of the scene's parts: the program's path, the frame
// clock and the widgets' input at construction, and the painting of the
// font's atlas. The Windows build implements it; the tests record it.
class ScenePlatform {
public:
    virtual ~ScenePlatform() = default;

    // The saver's own file; empty when unknown.
    virtual std::string programPath() = 0;
    // The clock the frames are timed with (the sky's date, the info line's rate).
    virtual const FrameClock& clock() = 0;
    // Where the widgets read the pointer from and how "Open Files" is posted.
    virtual void connectWidgets(WidgetManager& widgets) = 0;

    // What paints the font's atlas.
    virtual GlyphPainter& glyphPainter() = 0;
};

// The platform of the Windows build.
std::unique_ptr<ScenePlatform> makeWin32ScenePlatform();

class Scene {
public:
    // settings: what the parts are built with (null: the defaults, no
    // music); camera: the view the frame is drawn from, which follows the
    // units (null: none). Neither is owned; both outlive the scene.
    Scene(std::unique_ptr<ScenePlatform> platform, Settings* settings, Camera* camera);
    virtual ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Draws the frame from where the last update left every part.
    virtual void render(RenderDevice& device);
    // The frame's update: the units, the music panel, then the camera that
    // follows them, the frustum and the landscape at the camera's new eye.
    virtual void update(float dt, int32_t timeMs);

    // Every part loads through factory, which must be the same one up to
    // the next invalidate and outlive it (or the scene, without one): the
    // parts give their textures back to it.
    void restoreDevice(RenderDevice& device, TextureFactory& factory);
    void invalidateDevice();
    void handleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The widget records of the view-state file.
    void saveState(std::vector<uint8_t>& out);
    void loadState(const uint8_t* data, std::size_t size);

    // Whether what the scene draws covers the whole view every frame (the
    // sky and the terrain do); until then the frame clears its colour.
    bool coversView() const;

    std::unique_ptr<ScenePlatform> platform;
    Settings* settings = nullptr;
    Camera* camera = nullptr;
    TextureFactory* textureFactory = nullptr;  // not owned; from a restore to the next invalidate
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
