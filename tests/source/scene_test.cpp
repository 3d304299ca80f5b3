// The scene's composition over a recording device and a recording platform:
// the order it builds its parts in, the order it restores and drops their
// device objects, the order and the states it draws with, and where it
// routes each key and mouse message.
#include "source/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/frameclock.h"
#include "coms/glyphatlasfont.h"
#include "coms/shared.h"
#include "coms/texturefactory.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "input/keystate.h"
#include "input/mousestate.h"
#include "input/windowmessages.h"
#include "landscape/cloudfield.h"
#include "landscape/terrainmanager.h"
#include "source/camera.h"
#include "source/config.h"
#include "source/configgeneral.h"
#include "source/saverapp_rules.h"
#include "source/scene_rules.h"
#include "tests/landscape/terrainfixtures.h"
#include "tests/rig/savedglobal.h"
#include "tests/source/camera_test_fixture.h"
#include "tests/traffic/trafficfixtures.h"
#include "traffic/aircraft.h"
#include "traffic/trafficcontext.h"
#include "traffic/unittypelibrary.h"
#include "traffic/unitworld.h"
#include "ui/hudgauge.h"
#include "ui/hudpanel.h"
#include "ui/listwindow.h"
#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

namespace {

using Log = std::vector<std::string>;

// Textures the platform hands the clouds, so that their draws can be told apart.
unsigned char cloudTexels[kCloudKinds];
RenderTexture* cloudTexture(int kind) { return reinterpret_cast<RenderTexture*>(&cloudTexels[kind]); }
bool isCloudTexture(const RenderTexture* texture) {
    for (int k = 0; k < kCloudKinds; ++k)
        if (texture == cloudTexture(k)) return true;
    return false;
}

std::string states(const RecordingDevice& d, bool withBlend = false) {
    std::string out = "lighting=" + std::to_string(d.renderState(kStateLighting)) +
                      " depthWrite=" + std::to_string(d.renderState(kStateDepthWrite));
    if (withBlend)
        out += " blend=" + std::to_string(d.renderState(kStateAlphaBlend)) + "/" +
               std::to_string(d.renderState(kStateSourceBlend)) + "/" +
               std::to_string(d.renderState(kStateDestinationBlend));
    return out;
}

// With what else a blended, unlit part depends on.
std::string allStates(const RecordingDevice& d) {
    return states(d, true) + " fog=" + std::to_string(d.renderState(kStateFog)) +
           " depthTest=" + std::to_string(d.renderState(kStateDepthTest));
}

bool sameMatrix(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof(Matrix)) == 0; }

// The vertex layout of the mesh models' draws.
constexpr uint32_t kModelFormat = kFormatPosition | kFormatNormal | kFormatOneTexture;

// Passes every call on to a recording device and logs each draw: the
// clouds', the mesh models' and the font's by name, any other as a plain
// draw.
class LoggingDevice final : public RenderDevice {
public:
    explicit LoggingDevice(Log& log) : log_(log) {}

    void setTexture(int stage, RenderTexture* texture) override { recorder.setTexture(stage, texture); }
    void setTransform(TransformKind kind, const Matrix& matrix) override { recorder.setTransform(kind, matrix); }
    void setRenderState(uint32_t state, uint32_t value) override { recorder.setRenderState(state, value); }
    void setStageState(int stage, uint32_t state, uint32_t value) override {
        recorder.setStageState(stage, state, value);
    }
    void setSamplerState(int stage, uint32_t state, uint32_t value) override {
        recorder.setSamplerState(stage, state, value);
    }
    void setLight(int index, const LightRecord& light) override { recorder.setLight(index, light); }
    void enableLight(int index, bool on) override { recorder.enableLight(index, on); }
    void setMaterial(const MaterialRecord& material) override { recorder.setMaterial(material); }
    void drawLines(const LineList& list) override { recorder.drawLines(list); }
    // The widgets' pass keeps the scene's states apart.
    void saveStates(std::span<const KeptState> states) override {
        recorder.saveStates(states);
        log_.push_back("save states");
    }
    void restoreStates() override {
        recorder.restoreStates();
        log_.push_back("restore states");
    }
    // The frustum and the widgets read the viewport.
    bool viewportSize(int& width, int& height) override {
        log_.push_back(activeFrustum ? "viewport (frustum)" : "viewport");
        width = 800;
        height = 600;
        return true;
    }
    bool beginFrame() override {
        log_.push_back(refuseFrames ? "begin refused" : "begin");
        return !refuseFrames && recorder.beginFrame();
    }
    void clear(bool colour) override {
        log_.push_back(colour ? "clear depth and colour" : "clear depth");
        recorder.clear(colour);
    }
    void endFrame() override {
        log_.push_back("end");
        recorder.endFrame();
    }
    void drawTriangles(const TriangleList& list) override {
        recorder.drawTriangles(list);
        const RenderTexture* texture = recorder.texture(0);
        std::string entry;
        if (activeFont && texture && texture == activeFont->atlasTexture())
            entry = "text " + states(recorder, true);
        else
            entry = isCloudTexture(texture)       ? "clouds " + allStates(recorder)
                    : list.format == kModelFormat ? "model " + states(recorder)
                                                  : "draw " + states(recorder);
        // One entry for a run of alike draws.
        if (log_.empty() || log_.back() != entry) log_.push_back(entry);
    }

    RecordingDevice recorder;
    bool refuseFrames = false;  // beginFrame fails, as on a device being lost

private:
    Log& log_;
};

// Textures in memory that tell, when the scene drops them, how many of
// their textures the parts left behind.
class LoggingFactory final : public MemoryTextureFactory {
public:
    explicit LoggingFactory(Log& log) : log_(log) {}
    ~LoggingFactory() override { log_.push_back("factory dropped, left " + std::to_string(liveTextures())); }

private:
    Log& log_;
};

// The cloud field's eight textures, as a restore that found the cloud sheet leaves them.
void giveCloudTextures(CloudField& clouds) {
    RenderTexture* textures[kCloudKinds];
    for (int k = 0; k < kCloudKinds; ++k) textures[k] = cloudTexture(k);
    clouds.setTextures(textures);
}

// Every character 12 by 24 pixels.
class EvenGlyphs final : public GlyphMeasurer {
public:
    bool selectSize(int) override { return true; }
    void measure(unsigned char, int& width, int& height) override {
        width = 12;
        height = 24;
    }
};

// Logs every step the scene asks of the platform, with whether a view
// frustum exists at that moment; its textures are in memory, its font's
// atlas is laid out with even glyphs and left blank. Without paints its
// font's painting fails, as for a font that could not be made.
class RecordingPlatform final : public ScenePlatform, public GlyphPainter {
public:
    explicit RecordingPlatform(Log& log, bool paints = true) : log_(log), paints_(paints) {}

    std::string programPath() override {
        note("program path");
        return std::string();
    }
    const FrameClock& clock() override { return clock_; }
    void connectWidgets(WidgetManager&) override { note("connect widgets"); }
    GlyphPainter& glyphPainter() override { return *this; }
    bool paint(GlyphAtlasFont& font) override {
        note("paint font");
        if (!paints_) return false;
        EvenGlyphs glyphs;
        return font.layoutAtlas(glyphs);
    }

private:
    void note(const char* step) { log_.push_back(std::string(step) + (activeFrustum ? " (frustum)" : "")); }

    Log& log_;
    bool paints_;
    DateClock date_;
    FrameClock clock_{&date_};
};

class SceneOrder : public ::testing::Test {
protected:
    void SetUp() override {
        crtSrand(4242);
        keyState.clearAll();
    }
    void TearDown() override { keyState.clearAll(); }

    void build(Settings* settings = nullptr, Camera* camera = nullptr, bool fontPaints = true) {
        scene_ = std::make_unique<Scene>(std::make_unique<RecordingPlatform>(log_, fontPaints), settings, camera);
    }
    // A restore with a new factory, as the application makes one per device.
    void restore() {
        factory_ = std::make_unique<LoggingFactory>(log_);
        scene_->restoreDevice(device_, *factory_);
    }

    // One aircraft of a fixture type in the scene's unit world; its throttle
    // starts at half. A burning one draws its fire after its body.
    Aircraft& addAircraft(bool burning = false) {
        UnitTypeSource jet = fixtures::aircraft("jet.cu", {"jet.x"});
        if (burning) jet.parts.push_back({{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, kPartFire});
        jet.parameters.maxSpeed = 200;
        jet.parameters.ceiling = 9000;
        traffic_ = std::make_unique<TrafficContext>(std::string());
        traffic_->loadContent(nullptr, "\0", random_);
        traffic_->unitTypes()->loadPack("jets.cu", fixtures::unitPack({jet}));
        auto* a = dynamic_cast<Aircraft*>(scene_->units->spawn(0, 0, "jet.cu"));
        EXPECT_NE(a, nullptr);
        a->applyTypeParameters();
        a->position = {0, 2000, 0};
        a->throttle = 0.5f;
        return *a;
    }

    Log taken() {
        Log out;
        out.swap(log_);
        return out;
    }

    SavedGlobal<float> banner_{bannerSeconds};
    SavedGlobal<int> mouseX_{mouseState.x};
    SavedGlobal<int> mouseY_{mouseState.y};
    CrtRandom random_{3};
    Log log_;
    std::unique_ptr<TrafficContext> traffic_;  // outlives the scene's units
    std::unique_ptr<LoggingFactory> factory_;  // outlives the scene, as the application's does
    std::unique_ptr<Scene> scene_;
    LoggingDevice device_{log_};
};

TEST_F(SceneOrder, BuildsTheStartPointTheTerrainAndTheCloudsInTurnThenTheWidgetPanels) {
    build();
    EXPECT_EQ(taken(), (Log{"connect widgets", "program path"}));

    crtSrand(4242);
    const int first = crtRand();
    const int second = crtRand();
    const StartPoint expected = startPointFrom(first, second);
    EXPECT_EQ(scene_->startPoint.x, expected.x);
    EXPECT_EQ(scene_->startPoint.z, expected.z);

    // The music panel's widgets come first, the HUD's gauges last.
    WidgetManager& widgets = *scene_->widgets;
    ASSERT_GT(widgets.count(), kHudGaugeCount);
    for (int i = 0; i < widgets.count(); ++i)
        EXPECT_EQ(dynamic_cast<HudGauge*>(widgets.widget(i)) != nullptr, i >= widgets.count() - kHudGaugeCount) << i;

    // The clouds are scattered with the generator as the terrain leaves it
    // after the start point: built again in that order, they lie alike.
    std::vector<Vector3> clouds;
    for (int id = 1; id <= scene_->clouds->cloudCount(); ++id) {
        const Cloud* c = scene_->clouds->cloud(id);
        clouds.push_back({c->x, c->y, c->z});
    }
    ASSERT_FALSE(clouds.empty());
    scene_.reset();
    crtSrand(4242);
    const StartPoint start = startPointFrom(crtRand(), crtRand());
    TerrainSettings settings;
    DateClock date;
    const FrameClock clock(&date);
    settings.clock = &clock;
    const auto terrain = std::make_unique<TerrainManager>(start.x, start.z, settings);
    const GeneralSettings general;
    const CloudField again(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, cloudsForAmount(general.cloudAmount),
                           general.cloudColor);
    ASSERT_EQ(again.cloudCount(), int(clouds.size()));
    for (int id = 1; id <= again.cloudCount(); ++id) {
        const Cloud* c = again.cloud(id);
        const Vector3& was = clouds[size_t(id - 1)];
        EXPECT_EQ(c->x, was.x) << id;
        EXPECT_EQ(c->y, was.y) << id;
        EXPECT_EQ(c->z, was.z) << id;
    }
}

TEST_F(SceneOrder, RestoresAndInvalidatesThePartsInOrderAndReleasesOnTheWayOut) {
    build();
    taken();
    // The parts load through the factory the application hands in (the
    // font's atlas first) and have given every texture back to it by the
    // invalidate.
    const Log restoreSteps = {"paint font", "viewport", "viewport", "viewport (frustum)"};
    const Log dropped = {"factory dropped, left 0"};
    for (int round = 0; round < 2; ++round) {
        restore();
        EXPECT_EQ(taken(), restoreSteps) << round;
        EXPECT_TRUE(scene_->widgets->hasDevice()) << round;
        EXPECT_EQ(scene_->textureFactory, factory_.get());
        EXPECT_NE(scene_->font->atlasTexture(), nullptr) << round;
        EXPECT_GT(factory_->liveTextures(), 1) << "the atlas and the land tiles";
        EXPECT_FALSE(scene_->terrain->context().plainColours) << round;
        ASSERT_NE(scene_->frustum, nullptr);
        EXPECT_EQ(scene_->frustum->viewportWidth, 800);
        EXPECT_EQ(scene_->frustum->viewportHeight, 600);
        scene_->invalidateDevice();
        EXPECT_EQ(scene_->textureFactory, nullptr);
        EXPECT_EQ(scene_->font->atlasTexture(), nullptr);
        EXPECT_TRUE(scene_->terrain->context().plainColours) << round;
        EXPECT_EQ(scene_->frustum, nullptr);
        EXPECT_FALSE(scene_->widgets->hasDevice());
        factory_.reset();
        EXPECT_EQ(taken(), dropped) << round;
    }
    // A restore again through the same factory keeps the frustum; the parts
    // load again. A scene that goes without an invalidate gives everything
    // back to the factory.
    restore();
    const ViewFrustum* kept = scene_->frustum.get();
    scene_->restoreDevice(device_, *factory_);
    EXPECT_EQ(scene_->frustum.get(), kept);
    Log twice = restoreSteps;
    twice.insert(twice.end(), {"paint font (frustum)", "viewport (frustum)", "viewport (frustum)"});
    EXPECT_EQ(taken(), twice);
    scene_.reset();
    factory_.reset();
    EXPECT_EQ(taken(), dropped);
}

TEST_F(SceneOrder, DrawsTerrainThenUnitsLitThenCloudsWithoutDepthWritesThenTheBannerEachWithItsOwnStates) {
    SavedGlobal<Matrix> eye{cameraWorldMatrix};
    cameraWorldMatrix = matrixIdentity();  // at the origin, looking along +z
    build();
    Aircraft& aircraft = addAircraft(true);
    aircraft.position = {0, 0, 5};
    aircraft.world = matrixTranslation(0, 0, 5);
    setInitialDeviceStates(device_, matrixIdentity(), matrixIdentity());
    restore();
    giveCloudTextures(*scene_->clouds);
    taken();
    bannerSeconds = 0;
    scene_->frameTime = 0.02f;
    // What the frame before may have left.
    device_.setRenderState(kStateLighting, 1);
    device_.setRenderState(kStateDepthWrite, 0);
    scene_->render(device_);
    const Log frame = taken();
    // The terrain (sky and land) first, unlit with depth writes whatever the
    // frame before left; then the units lit (the fire unlit after the body),
    // the clouds unfogged without depth writes whatever the fire left, the
    // widgets in a pass of their own states, and the banner blended.
    const auto units = std::find(frame.begin(), frame.end(), "model lighting=1 depthWrite=1");
    ASSERT_NE(units, frame.end());
    ASSERT_NE(units, frame.begin());
    for (auto e = frame.begin(); e != units; ++e) EXPECT_EQ(*e, "draw lighting=0 depthWrite=1");
    const auto pass = std::find(units, frame.end(), "save states");
    ASSERT_NE(pass, frame.end());
    EXPECT_EQ(Log(units, pass), (Log{"model lighting=1 depthWrite=1", "draw lighting=0 depthWrite=0",
                                     "clouds lighting=0 depthWrite=0 blend=1/5/6 fog=0 depthTest=1"}));
    ASSERT_GE(frame.end() - pass, 3);
    EXPECT_EQ(frame.end()[-2], "restore states");
    EXPECT_EQ(frame.back(), "text lighting=0 depthWrite=1 blend=1/5/6");
    EXPECT_FLOAT_EQ(bannerSeconds, 0.02f);

    // The body is the fixture's quad at the aircraft's place; the banner one
    // quad per character from the font's atlas.
    const std::vector<RecordedDraw>& draws = device_.recorder.draws();
    const auto body =
        std::find_if(draws.begin(), draws.end(), [](const RecordedDraw& d) { return d.format == kModelFormat; });
    ASSERT_NE(body, draws.end());
    EXPECT_EQ(body->triangleCount, 2);
    EXPECT_TRUE(sameMatrix(body->world, aircraft.world));
    const RecordedDraw& banner = draws.back();
    EXPECT_EQ(banner.format, kFormatTransformed | kFormatDiffuse | kFormatOneTexture);
    EXPECT_EQ(banner.textures[0], scene_->font->atlasTexture());
    EXPECT_EQ(banner.triangleCount, 2 * static_cast<int>(std::strlen(kBannerText)));

    // Drawn after nothing but the widgets' pass, in a frame begun with other
    // blend states, the banner still sets its own.
    scene_->terrain.reset();
    scene_->units.reset();
    scene_->clouds.reset();
    device_.setRenderState(kStateAlphaBlend, 0);
    device_.setRenderState(kStateSourceBlend, kBlendOne);
    device_.setRenderState(kStateDestinationBlend, kBlendOne);
    scene_->render(device_);
    const Log bare = taken();
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(bare.back(), "text lighting=0 depthWrite=1 blend=1/5/6");

    // Once the banner has faded out nothing follows the widgets.
    bannerSeconds = kBannerSeconds;
    scene_->render(device_);
    const Log later = taken();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), "restore states");
    EXPECT_EQ(bannerSeconds, kBannerSeconds);
}

TEST_F(SceneOrder, AFrameBeginsClearsTheDepthDrawsFromTheViewAndEnds) {
    const Matrix view = matrixTranslation(1, 2, 3);
    // Without a scene nothing covers the view: the colour is cleared too.
    drawSceneFrame(device_, nullptr, view, 0);
    EXPECT_EQ(taken(), (Log{"begin", "clear depth and colour", "end"}));
    EXPECT_EQ(device_.recorder.renderState(kStateFillMode), kFillWireframe);

    build();
    restore();
    giveCloudTextures(*scene_->clouds);
    taken();
    drawSceneFrame(device_, scene_.get(), view, 1);
    const Log frame = taken();
    ASSERT_GT(frame.size(), 3u);
    EXPECT_EQ(Log(frame.begin(), frame.begin() + 2), (Log{"begin", "clear depth"}));
    EXPECT_EQ(frame.back(), "end");
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "end"), 1);
    EXPECT_NE(std::find(frame.begin(), frame.end(), "clouds lighting=0 depthWrite=0 blend=1/5/6 fog=0 depthTest=1"),
              frame.end());
    EXPECT_EQ(device_.recorder.renderState(kStateFillMode), kFillSolid);
    EXPECT_FLOAT_EQ(device_.recorder.transform(TransformKind::kView).m[3][2], 3);
    EXPECT_EQ(device_.recorder.framesBegun(), 2);
    EXPECT_EQ(device_.recorder.framesEnded(), 2);

    // A frame that cannot begin draws nothing and is not ended.
    device_.refuseFrames = true;
    drawSceneFrame(device_, scene_.get(), view, 1);
    EXPECT_EQ(taken(), (Log{"begin refused"}));
}

TEST_F(SceneOrder, AFontWithoutItsAtlasDrawsNoBannerAndTheRestDrawsAsEver) {
    cameraWorldMatrix = matrixIdentity();  // at the origin, looking along +z
    build(nullptr, nullptr, false);
    Aircraft& aircraft = addAircraft();
    aircraft.position = {0, 0, 5};
    aircraft.world = matrixTranslation(0, 0, 5);
    setInitialDeviceStates(device_, matrixIdentity(), matrixIdentity());
    restore();
    giveCloudTextures(*scene_->clouds);
    ASSERT_EQ(scene_->font->atlasTexture(), nullptr);
    taken();
    bannerSeconds = 0;
    scene_->frameTime = 0.02f;
    scene_->render(device_);
    const Log frame = taken();
    const auto units = std::find(frame.begin(), frame.end(), "model lighting=1 depthWrite=1");
    ASSERT_NE(units, frame.end());
    ASSERT_NE(units, frame.begin()) << "no terrain drawn";
    for (auto e = frame.begin(); e != units; ++e) EXPECT_EQ(e->rfind("draw lighting=0 ", 0), 0u) << *e;
    // The widgets draw without the atlas; the banner draws nothing.
    EXPECT_EQ(Log(units, frame.end()),
              (Log{"model lighting=1 depthWrite=1", "clouds lighting=0 depthWrite=0 blend=1/5/6 fog=0 depthTest=1",
                   "save states", "draw lighting=0 depthWrite=1", "restore states"}));
    EXPECT_FLOAT_EQ(bannerSeconds, 0.02f) << "the banner still fades out";
}

TEST_F(SceneOrder, BuildsFromTheSettingsAndDrawsFromTheCameraItIsHanded) {
    // Neither is published: the scene reads only what it is handed.
    SavedGlobal<Settings*> publishedSettings{activeSettings};
    SavedGlobal<Camera*> publishedCamera{activeCamera};
    Settings settings;
    settings.mp3List().playerOn = 0;
    settings.aircraft().trail = 1;
    settings.general().fieldOfView = 60;
    Camera camera;
    camera.projection1 = matrixScaling(1, 2, 3);
    camera.projection2 = matrixScaling(4, 5, 6);
    activeSettings = nullptr;
    activeCamera = nullptr;
    build(&settings, &camera);
    EXPECT_TRUE(scene_->trailsOn);
    restore();
    ASSERT_NE(scene_->frustum, nullptr);
    EXPECT_FLOAT_EQ(scene_->frustum->fieldOfView, clampFieldOfView(60 * kRadiansPerDegree));

    // The sky is drawn with the camera's far projection, the land with its near one.
    scene_->render(device_);
    bool far = false, near = false;
    for (const RecordedDraw& d : device_.recorder.draws()) {
        far = far || sameMatrix(d.projection, camera.projection2);
        near = near || sameMatrix(d.projection, camera.projection1);
    }
    EXPECT_TRUE(far);
    EXPECT_TRUE(near);
}

// The frame's update moves the camera after the unit it follows, then the
// frustum and the landscape to the camera's new eye; drawing moves nothing.
TEST_F(SceneOrder, AnUpdateMovesTheCameraThenTheViewAndDrawingMovesNothing) {
    SavedGlobal<Matrix> world{cameraWorldMatrix};
    SavedGlobal<Camera*> publishedCamera{activeCamera};
    cameraWorldMatrix = matrixIdentity();
    Camera camera;
    build(nullptr, &camera);
    Aircraft& followed = addAircraft();
    followed.position = {3000, 2000, -4000};
    restore();
    TerrainManager& terrain = *scene_->terrain;
    const float spacing = terrain.params().sampleSpacing;
    const auto sampleNear = [spacing](int sample, float metres) {
        return std::abs(float(sample) - metres / spacing) <= 1.5f;
    };

    scene_->update(0.02f, 20);
    const Vector3 eye = camera.eyePosition();
    EXPECT_GT(eye.y, 1000) << "the camera follows the aircraft";
    expectVectorNear(cameraWorldMatrix.position(), eye, 0);
    expectVectorNear(scene_->frustum->eye, eye, 0);
    EXPECT_TRUE(sampleNear(terrain.cameraSampleX(), eye.x)) << terrain.cameraSampleX();
    EXPECT_TRUE(sampleNear(terrain.cameraSampleZ(), eye.z)) << terrain.cameraSampleZ();

    // A camera moved far off between update and drawing changes neither the
    // frustum nor the landscape's rings.
    const int sampleX = terrain.cameraSampleX(), sampleZ = terrain.cameraSampleZ();
    cameraWorldMatrix = matrixTranslation(eye.x + 50000, eye.y, eye.z - 50000);
    scene_->render(device_);
    scene_->render(device_);
    expectVectorNear(scene_->frustum->eye, eye, 0);
    EXPECT_EQ(terrain.cameraSampleX(), sampleX);
    EXPECT_EQ(terrain.cameraSampleZ(), sampleZ);
    EXPECT_GT(terrain.frameStats().draws, 0);
    scene_.reset();  // before the camera it follows
}

TEST_F(SceneOrder, RoutesKeysToTheHelpTheHudAndTheFollowedUnitAndEveryMessageToTheMouse) {
    build();
    Aircraft& followed = addAircraft();
    WidgetManager& widgets = *scene_->widgets;
    ASSERT_NE(widgets.helpViewer(), nullptr);
    HudGauge* gauge = dynamic_cast<HudGauge*>(widgets.widget(widgets.count() - 1));
    ASSERT_NE(gauge, nullptr);

    struct Case {
        unsigned message;
        std::uintptr_t wParam;
        bool togglesHelp;
        bool togglesHud;
        float throttleChange;
    };
    const Case cases[] = {
        {kMsgKeyDown, vk::kF1, true, false, 0}, {kMsgChar, vk::kF1, false, false, 0},  // 'p' typed
        {kMsgChar, 'D', false, true, 0},        {kMsgChar, 'd', false, true, 0},
        {kMsgKeyDown, 'D', false, false, 0},    {kMsgChar, '+', false, false, 0.1f},
        {kMsgChar, '-', false, false, -0.1f},   {kMsgKeyDown, vk::kF1 + 1, false, false, 0},
    };
    for (const Case& c : cases) {
        const bool help = widgets.helpViewer()->shown();
        const bool hud = gauge->shown();
        const float throttle = followed.throttle;
        scene_->handleMessage(nullptr, c.message, c.wParam, 0);
        EXPECT_EQ(widgets.helpViewer()->shown(), c.togglesHelp ? !help : help) << c.message << " " << c.wParam;
        EXPECT_EQ(gauge->shown(), c.togglesHud ? !hud : hud) << c.message << " " << c.wParam;
        EXPECT_NEAR(followed.throttle - throttle, c.throttleChange, 1e-5f) << c.message << " " << c.wParam;
    }

    scene_->handleMessage(nullptr, kMsgMouseMove, 0, (40 << 16) | 30);
    EXPECT_EQ(mouseState.x, 30);
    EXPECT_EQ(mouseState.y, 40);
}

}  // namespace
