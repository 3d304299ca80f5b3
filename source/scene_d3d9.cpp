#include "source/scene.h"

#include <d3d9.h>

#include "coms/crtrandom.h"
#include "coms/glyphatlasfont.h"
#include "coms/mousestate.h"
#include "coms/shared.h"
#include "coms/textureregistry.h"
#include "coms/viewfrustum.h"
#include "landscape/terrainmanager.h"
#include "source/camera.h"
#include "source/config.h"

// The parts of the landscape, the air traffic, the music player and the
// on-screen interface join the steps below where their comments say; each
// is skipped while it does not exist.

Scene::Scene() {
    textures = std::make_unique<TextureRegistry>();
    font = std::make_unique<GlyphAtlasFont>("Arial", 24, 700, 0);
    const int first = crtRand();
    const int second = crtRand();
    startPoint = startPointFrom(first, second);
    TerrainSettings terrainSettings;
    if (activeSettings) {
        GeneralSettings& general = activeSettings->general();
        terrainSettings.quality = static_cast<float>(general.terrainQuality);
        terrainSettings.mapName = general.mapName();
        terrainSettings.seaLevel = general.seaLevel;
    }
    terrain = std::make_unique<TerrainManager>(startPoint.x, startPoint.z, terrainSettings);
    // Then, at the start point: the cloud field, the unit world, the widget
    // manager, the music player (when enabled), the music panel, the HUD
    // panel and the scene content.
}

Scene::~Scene() {
    terrain.reset();
    // The unit world and the HUD panel are deleted here once they exist.
    // Textures still loaded (a device whose restore did not complete) go
    // with the registry's entries.
    if (textures) textures->releaseAll();
}

int Scene::restoreDevice(IDirect3DDevice9* device) {
    if (textures) textures->loadAll(device);
    if (font) font->restoreDevice(device);
    // Terrain manager: restoreDevice joins here.
    if (!frustum) {
        const float fov = activeSettings ? static_cast<float>(activeSettings->general().fieldOfView) * kRadiansPerDegree
                          : activeCamera ? activeCamera->fieldOfView
                                         : 1.57f;
        frustum = std::make_unique<ViewFrustum>(device, clampFieldOfView(fov));
    }
    // Cloud field, model textures, widget manager and music panel restore here.
    return 0;
}

int Scene::invalidateDevice() {
    if (textures) textures->releaseAll();
    if (font) font->invalidateDevice();
    // Terrain manager: invalidateDevice joins here.
    frustum.reset();  // the next restore builds one for the new viewport
    // Cloud field, model textures, widget manager and music panel here.
    return 0;
}

int Scene::update(float dt, std::int32_t timeMs) {
    frameTime = dt;
    // The trail clock (while "Trail" is on) and the unit world's update,
    // which hands the followed unit to the camera, join here.
    return 0;
}

bool Scene::coversView() const {
    // The sky dome and the terrain cover the view; they are not here yet.
    return false;
}

int Scene::render(IDirect3DDevice9* device) {
    if (frustum) frustum->update();
    if (terrain) terrain->render(device);
    // The units between lighting on and off, the houses, clouds and forest
    // without depth writes, the trails, the music panel, the HUD (with the
    // info line from formatInfoLine) and the widgets are drawn here in that
    // order.

    const int alpha = bannerAlpha(bannerSeconds);
    if (alpha >= 0 && font) {
        // The glyphs are alpha over white; draw them blended whatever the
        // parts before left in the blend state.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        font->drawText(static_cast<float>(kBannerX), static_cast<float>(kBannerY), bannerColour(alpha), kBannerText);
        bannerSeconds += frameTime;
    }
    return 0;
}

int Scene::handleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    mouseState.handleMessage(window, message, wParam, lParam);
    // The widget manager's mouse handling, F1 for the help viewer, "D" for
    // the gauges and the unit world's keys join here.
    return 0;
}

int Scene::saveState(std::vector<std::uint8_t>& out) {
    // The widget manager writes its records here once it exists.
    out.clear();
    return 0;
}

int Scene::loadState(const std::uint8_t* data, std::size_t size) {
    // The widget manager reads its records here once it exists.
    return 0;
}
