#include "source/scene.h"

#include <cstring>
#include <string>

#include "coms/crtrandom.h"
#include "coms/frameclock.h"
#include "coms/glyphatlasfont.h"
#include "coms/shared.h"
#include "coms/texturefactory.h"
#include "coms/textureregistry.h"
#include "coms/viewfrustum.h"
#include "drawing/renderdevice.h"
#include "framework/saverframework.h"
#include "input/keystate.h"
#include "input/mousestate.h"
#include "input/windowmessages.h"
#include "landscape/cloudfield.h"
#include "landscape/terrainmanager.h"
#include "music/engine/mp3playerinterface.h"
#include "source/camera.h"
#include "source/config.h"
#include "source/namelists.h"
#include "source/saverapp_viewstate.h"
#include "traffic/modellibrary.h"
#include "traffic/trafficcontext.h"
#include "traffic/trailsystem.h"
#include "traffic/unitrenderer.h"
#include "traffic/unitworld.h"
#include "ui/hudpanel.h"
#include "ui/mp3panel.h"
#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

// The parts of the landscape, the air traffic, the music player and the
// on-screen interface join the steps below where their comments say; each
// is skipped while it does not exist.

namespace {

// The traffic's data outlives every Scene: it is loaded by the first and
// kept for the others (one per monitor), whose units point into it.
TrafficContext& sceneTraffic() {
    static TrafficContext context;
    return context;
}

}  // namespace

Scene::Scene(std::unique_ptr<ScenePlatform> scenePlatform, Settings* sceneSettings, Camera* sceneCamera)
    : platform(std::move(scenePlatform)), settings(sceneSettings), camera(sceneCamera) {
    textures = std::make_unique<TextureRegistry>();
    font = std::make_unique<GlyphAtlasFont>("Arial", 24, 700, 0);
    const int first = crtRand();
    const int second = crtRand();
    startPoint = startPointFrom(first, second);
    TerrainSettings terrainSettings;
    if (settings) {
        GeneralSettings& general = settings->general();
        terrainSettings.quality = static_cast<float>(general.terrainQuality);
        terrainSettings.mapName = general.mapName();
        terrainSettings.seaLevel = general.seaLevel;
        terrainSettings.fogColour1 = general.fogColor1;
        terrainSettings.sky = {general.skyColor, general.fogColor2, general.lightColor};
        terrainSettings.treeColour1 = general.treeColor1;
        terrainSettings.treeColour2 = general.treeColor2;
        terrainSettings.grassColour1 = general.grassColor1;
        terrainSettings.grassColour2 = general.grassColor2;
        terrainSettings.treeAmount = general.treeAmount;
        terrainSettings.buildingAmount = general.buildingAmount;
    }
    terrainSettings.clock = &platform->clock();
    terrain = std::make_unique<TerrainManager>(startPoint.x, startPoint.z, terrainSettings);
    {
        const GeneralSettings defaults;
        const GeneralSettings& general = settings ? settings->general() : defaults;
        clouds = std::make_unique<CloudField>(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize,
                                              cloudsForAmount(general.cloudAmount), general.cloudColor);
    }
    TrafficSurroundings surroundings;
    surroundings.follower = camera;
    if (settings) {
        surroundings.trailLength = settings->aircraft().length;
        trailsOn = settings->aircraft().trail != 0;
    }
    surroundings.trailsOn = trailsOn;
    units = std::make_unique<UnitWorld>(surroundings);
    throttleSource = [this] { return units ? units->currentThrottle() : 0.0f; };
    widgets = std::make_unique<WidgetManager>();
    platform->connectWidgets(*widgets);
    // Then the music player (when enabled) and the music panel, shown while
    // the player exists and "Show Play buttons" asks for it.
    if (settings && settings->mp3List().playerOn) {
        const std::unique_ptr<char[]> songs = settings->mp3List().buildPlaylist();
        const uintptr_t window = activeSaver ? reinterpret_cast<uintptr_t>(activeSaver->mainWindow) : 0;
        musicPlayer = createMp3Player(songs.get(), window);
    }
    const bool showButtons = settings && settings->mp3List().showPlayButtons != 0;
    musicPanel = std::make_unique<Mp3Panel>(*widgets, showButtons, musicPlayer);
    hud = std::make_unique<HudPanel>(*widgets);

    std::string packs, names;
    if (settings) {
        packs = copyNameList(settings->aircraft().aircraftList(kNameListUnitPacks));
        names = copyNameList(settings->aircraft().aircraftList(kNameListUnitTypes));
    }
    const std::string program = platform->programPath();
    loadSceneContent(startPoint.x, startPoint.z, sceneTraffic(), *units, program.empty() ? nullptr : program.c_str(),
                     packs.empty() ? nullptr : packs.c_str(), names.empty() ? nullptr : names.c_str());
}

Scene::~Scene() {
    terrain.reset();  // gives its textures back as it goes
    if (clouds) clouds->invalidateDevice();
    clouds.reset();
    units.reset();
    hud.reset();
    musicPanel.reset();
    widgets.reset();
    // Textures still loaded (a device whose restore was not followed by an
    // invalidate) go back to their factory, which outlives the scene.
    if (textures) textures->releaseAll();
    if (textureFactory) releaseModelTextures();
}

void Scene::restoreDevice(RenderDevice& device, TextureFactory& factory) {
    textureFactory = &factory;
    if (textures) textures->loadAll(factory);
    if (font) font->restoreDevice(device, factory, platform->glyphPainter());
    if (terrain) terrain->restoreDevice(factory);
    if (!frustum) {
        const float fov = settings ? static_cast<float>(settings->general().fieldOfView) * kRadiansPerDegree
                          : camera ? camera->fieldOfView
                                   : 1.57f;
        int width = 0, height = 0;
        if (!device.viewportSize(width, height)) width = height = 0;
        frustum = std::make_unique<ViewFrustum>(width, height, clampFieldOfView(fov));
        // A reset between the frame's update and its drawing still draws
        // from where the camera is.
        frustum->update();
    }
    if (clouds) clouds->restoreDevice(factory);
    restoreModelTextures(factory);
    if (widgets) {
        const float fov = clampFieldOfView(camera ? camera->fieldOfView : 1.57f);
        widgets->restoreDevice(device, camera ? &camera->viewMatrix : nullptr, font ? font->atlasTexture() : nullptr,
                               fov);
    }
    // The music panel restores here.
}

void Scene::invalidateDevice() {
    if (textures) textures->releaseAll();
    if (font) font->invalidateDevice();
    if (terrain) terrain->invalidateDevice();
    frustum.reset();  // the next restore builds one for the new viewport
    if (clouds) clouds->invalidateDevice();
    releaseModelTextures();
    if (widgets) widgets->invalidateDevice();
    textureFactory = nullptr;  // every part has given its textures back
    // The music panel here.
}

void Scene::update(float dt, int32_t timeMs) {
    frameTime = dt;
    if (trailsOn && units) units->trails().setClock(static_cast<uint32_t>(timeMs), dt);
    // The unit world hands the followed unit to the camera.
    if (units) units->update(dt);
    if (musicPanel) musicPanel->update(dt);
    // The camera follows the unit that moved above; the frustum and the
    // landscape follow the camera, so the frame draws from this frame's eye.
    if (camera) camera->update(dt);
    if (frustum) {
        frustum->update();
        if (terrain) terrain->update(frustum->eye);
    }
}

bool Scene::coversView() const { return terrain != nullptr; }

void Scene::render(RenderDevice& device) {
    if (terrain) {
        if (camera) terrain->setProjections(camera->projection1, camera->projection2);
        terrain->render(device);
    }
    if (units && modelLibrary()) {
        device.setRenderState(kStateLighting, 1);
        DeviceUnitRenderer renderer(device, *modelLibrary(), units->trails());
        units->render(renderer);
    }
    // Each part sets the states it draws with.
    HouseManager* const houses = terrain ? terrain->houses() : nullptr;
    ForestManager* const forest = terrain ? terrain->forest() : nullptr;
    if (houses) houses->render(device, frustum.get());
    if (clouds && frustum) clouds->render(device, frustum->eye.x, frustum->eye.z, frameTime);
    if (forest) forest->render(device, frustum.get());
    if (trailsOn && units) units->trails().render(device);
    if (musicPanel) musicPanel->render(device);
    if (hud && camera) {
        const Camera& c = *camera;
        const Vector3 eye = c.eyePosition();
        const HudCamera view{eye.y, c.lowestEyeHeight, c.speed, c.heading, c.pitch, c.roll, c.viewIndex};
        hud->command(view);
        hud->command(throttleSource ? throttleSource() : 0.0f);
        char info[96];
        formatInfoLine(info, sizeof info, platform->clock().framesPerSecond(), eye.x, eye.y, eye.z);
        hud->command(info);
    }
    if (widgets) widgets->render(device, frameTime);

    const int alpha = bannerAlpha(bannerSeconds);
    if (alpha >= 0 && font) {
        // The glyphs are alpha over white, drawn blended.
        device.setRenderState(kStateAlphaBlend, 1);
        device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
        device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
        font->drawText(device, static_cast<float>(kBannerX), static_cast<float>(kBannerY), bannerColour(alpha),
                       kBannerText);
        bannerSeconds += frameTime;
    }
}

void Scene::handleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    mouseState.handleMessage(window, message, wParam, lParam);
    if (message == kMsgOpenFiles && musicPanel) {
        musicPanel->runPendingOpenFiles();
        return;
    }
    if (widgets) {
        widgets->handleMouseMessage(window, message, wParam, lParam);
        if (message == kMsgKeyDown && wParam == vk::kF1) widgets->showHelp(2);
    }
    if (hud && message == kMsgChar && (wParam == 'D' || wParam == 'd')) {
        hud->command(HudShow::kToggle);
    }
    if (units) units->onKey(message, wParam);
}

void Scene::saveState(std::vector<uint8_t>& out) {
    out.clear();
    if (!widgets) return;
    out.resize(kViewStateCapacity);
    int32_t length = 0;
    if (widgets->saveState(out.data(), out.size(), length) != 0) length = 0;
    out.resize(static_cast<std::size_t>(length));
}

void Scene::loadState(const uint8_t* data, std::size_t size) {
    if (widgets) widgets->loadState(data, size);
}
