/*
 * Connects the framework's callbacks to the scene, the camera, the settings and the view-state
 * file. selectDeviceSlot picks the resources the later steps work on: createVolatileResources
 * fills them, advanceFrame and drawFrame use them, and releaseVolatileResources drops the drawing
 * objects while the Scene stays for the next restore. The Scene itself goes in
 * destroyPersistentResources, once the view state has been taken from it. The camera does not
 * belong to a slot, so its state carries over when another one is selected.
 */
#include "source/saverapp.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "coms/faultpoint.h"
#include "coms/frameclock.h"
#include "coms/shared.h"
#include "coms/texturefactory.h"
#include "coms/wholefile_win32.h"
#include "drawing/renderdevice.h"
#include "framework/frameworkrules.h"
#include "input/keystate.h"
#include "music/engine/mp3playerinterface.h"
#include "source/config.h"
#include "source/configdialog_win32.h"
#include "source/saverapp_rules.h"
#include "source/saverapp_viewstate.h"
#include "source/scene.h"
#include "traffic/soundsystem.h"

SaverApp* activeApp = nullptr;

namespace {

// "Fennick.ini" in the data folder.
std::string viewStatePath() {
    // strnlen stops at the array's size, so a result equal to it means no terminator was found.
    // That case and an empty folder fall back to the bare file name, which is relative to the
    // current directory.
    const std::size_t n = strnlen(dataFolderPath, kDataFolderPathSize);
    if (n == 0 || n == static_cast<std::size_t>(kDataFolderPathSize)) return kViewStateFileName;
    std::string path(dataFolderPath, n);
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path + kViewStateFileName;
}

}  // namespace

SaverApp::SaverApp() {
    std::snprintf(windowTitle, sizeof windowTitle, "%s", kProductName);
    // The hooks below capture nothing and look activeApp up at each call, so they do nothing while
    // it is null.
    activeApp = this;
    // The settings dialogs reach the display settings and the per-screen
    // registry values through the application.
    openDisplaySettingsHook = [](HWND owner) {
        if (activeApp) activeApp->showDisplaySettings(owner);
    };
    writeScreenSettingsHook = [](HKEY key) {
        if (activeApp) activeApp->writeScreenSettings(key);
    };
}

SaverApp::~SaverApp() {
    // If a later SaverApp has registered itself, its pointer and hooks must survive the end of
    // this one.
    if (activeApp == this) {
        activeApp = nullptr;
        openDisplaySettingsHook = nullptr;
        writeScreenSettingsHook = nullptr;
    }
}

HResult SaverApp::configure() {
    showSettingsDialogs(static_cast<HWND>(parentWindow));
    return kResultOk;
}

HResult SaverApp::loadSettings() {
    currentRunMode = runMode;
    HKEY key = nullptr;
    // The fault test comes first, so a simulated failure skips the registry call. Failing to open
    // the key still counts as success: readScreenSettings is skipped and the run goes on with the
    // values already held.
    if (faultAt(FaultKind::kRegistry) || RegCreateKeyExA(HKEY_CURRENT_USER, saverKeyPath().c_str(), 0, nullptr, 0,
                                                         KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return kResultOk;
    readScreenSettings(key);
    RegCloseKey(key);
    return kResultOk;
}

MessageResult SaverApp::handleMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                      MessageLParam lParam) {
    if (currentResources && currentResources->scene)
        currentResources->scene->handleMessage(window, message, wParam, lParam);

    const KeyMessageEffect effect = applyKeyMessage(keyState, message, wParam);
    // Counted before the interrupt test and the framework's rules, so both already treat the F1
    // press itself as interactive.
    if (effect.interactive) ++interactiveCounter;
    // Asked twice, a refused Windows 9x password would be asked again at once.
    if (applicationInterrupts(effect, *this, interactiveCounter > 0)) userInterrupt();

    if (message == WM_SIZE) {
        if (sizeMessagePostsExitSizeMove(wParam, windowMaximised))
            PostMessageA(static_cast<HWND>(window), WM_EXITSIZEMOVE, 0, 0);
    } else if (message == WM_EXITSIZEMOVE && windowed && mainWindow && !errorMode) {
        // In the error mode no device is left to reset: the error box alone.
        RECT r;
        if (GetClientRect(static_cast<HWND>(mainWindow), &r)) {
            const ScreenRect rect{r.left, r.top, r.right, r.bottom};
            // A window that was only moved keeps its client size, say 800 by 600 before and after,
            // and causes no reset. The rectangle is recorded only after a successful reset, so a
            // failed size never counts as handled.
            if (rect.width() != lastResizeRect.width() || rect.height() != lastResizeRect.height()) {
                slots[0].presentParameters.backBufferWidth = static_cast<uint32_t>(rect.width());
                slots[0].presentParameters.backBufferHeight = static_cast<uint32_t>(rect.height());
                if (failed(resizeDevice()))
                    reportError(kErrResizeFailed);
                else
                    lastResizeRect = rect;
            }
        }
    }
    return handleSaverMessage(window, message, wParam, lParam);
}

MessageResult SaverApp::handleSaverMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                           MessageLParam lParam) {
    if (isUserActivity(message)) inputIdleSeconds = 0;
    return saverMessageRules(window, message, wParam, lParam, interactiveCounter > 0);
}

void SaverApp::selectDeviceSlot(int slot) {
    // An index outside the array selects nothing; the creation, drawing and release steps test for
    // that null and return success.
    currentResources = slot >= 0 && slot < kDeviceResourcesCount ? &deviceResources[slot] : nullptr;
}

HResult SaverApp::acceptDeviceSetting(const DeviceCaps& caps, uint32_t behaviourFlags, PixelFormat) {
    return acceptsDeviceSetting(caps.vertexShaderVersion, behaviourFlags) ? kResultOk : kResultFail;
}

HResult SaverApp::createPersistentResources() {
    // The effect sounds, when the "Sound" setting is on.
    if (activeSettings && activeSettings->general().soundOn) soundSystem.init(mainWindow);
    return kResultOk;
}

HResult SaverApp::createVolatileResources() {
    if (!device || !currentResources) return kResultOk;

    // The setting is in degrees, so 90 becomes about 1.57. It has to be in place before the scene
    // is restored, because Scene::restoreDevice reads the camera's field of view for the widgets.
    if (activeSettings)
        camera.fieldOfView = static_cast<float>(activeSettings->general().fieldOfView) * kRadiansPerDegree;
    camera.aspect = backBufferAspect(slots[0].presentParameters);
    camera.buildProjection(1, 0.5f, 550000.0f);
    camera.buildProjection(2, 0.5f, 1750000.0f);

    // Made anew at each restore, since releaseVolatileResources dropped the previous one; the
    // scene below is restored through it.
    currentResources->drawing = makeRenderDevice(device);
    RenderDevice& drawing = *currentResources->drawing;
    setInitialDeviceStates(drawing, camera.projection2, camera.viewMatrix);

    // The view state is read when the slot's Scene is first built, not at
    // every reset or resize: that would snap the camera and the widgets back
    // to the previous run's state.
    const bool built = !currentResources->scene;
    if (built) currentResources->scene = std::make_unique<Scene>(makeWin32ScenePlatform(), activeSettings, &camera);
    if (!currentResources->textureFactory) currentResources->textureFactory = makeTextureFactory(device);
    currentResources->scene->restoreDevice(drawing, *currentResources->textureFactory);
    // Follows restoreDevice, and needs the scene in place because the widget records are handed to
    // it.
    if (built) loadViewState();

    // Applied after the view state, so the setting has the last word over anything the camera
    // record restored.
    if (activeSettings) camera.setParameter(kCameraAutoChange, activeSettings->general().cameraAutoChange);
    return kResultOk;
}

HResult SaverApp::advanceFrame() {
    HWND main = static_cast<HWND>(mainWindow);
    // Takes the count before it is raised: 0 in the first call, 1 in the second. IsZoomed is asked
    // only when a main window exists.
    switch (showAtFrame(advanceFrameCount, main && IsZoomed(main))) {
        case FrameShow::kNormal:
            ShowWindow(main, SW_SHOWNORMAL);
            break;
        case FrameShow::kMaximised:
            ShowWindow(main, SW_SHOWMAXIMIZED);
            break;
        case FrameShow::kNone:
            break;
    }
    ++advanceFrameCount;

    const float dt = static_cast<float>(frameClock.tick());
    // The scene moves the camera after its units, then the view after the camera.
    if (currentResources && currentResources->scene)
        currentResources->scene->update(dt, frameClock.currentMilliseconds());
    return kResultOk;
}

HResult SaverApp::drawFrame() {
    if (!currentResources || !currentResources->drawing) return kResultOk;
    // The scene may still be null here; drawSceneFrame then clears the colour as well as the
    // depth.
    drawSceneFrame(*currentResources->drawing, currentResources->scene.get(), camera.viewMatrix, fillModeCounter);
    return kResultOk;
}

HResult SaverApp::releaseVolatileResources() {
    if (!currentResources) return kResultOk;
    // The scene must let go first: its parts give their textures back to the factory that is
    // destroyed two steps later.
    if (currentResources->scene) currentResources->scene->invalidateDevice();
    currentResources->drawing.reset();
    currentResources->textureFactory.reset();
    return kResultOk;
}

HResult SaverApp::destroyPersistentResources() {
    // Saving comes before the scene is destroyed, because the widget records are collected from
    // it.
    if (savesViewState(runMode, interactiveCounter)) saveViewState();
    if (currentResources) {
        // The scene's destructor may still return textures to the factory, so the factory has to
        // go after it.
        currentResources->scene.reset();
        currentResources->textureFactory.reset();
    }
    return kResultOk;
}

HResult SaverApp::shutdownScene() {
    shutdownMp3Players(kMusicShutdownMilliseconds);
    return kResultOk;
}

HResult SaverApp::resizeDevice() {
    // Full screen has nothing to resize, which is reported as success.
    if (!windowed) return kResultOk;
    return resetWindowedDevice();
}

void SaverApp::saveViewState() {
    std::vector<uint8_t> widgets;
    // Without a scene the widget part stays empty and the file holds the camera record alone.
    if (currentResources && currentResources->scene) currentResources->scene->saveState(widgets);
    CameraRecord record(camera);
    std::vector<uint8_t> file;
    // Records beyond the buffer are not written; the old file stays.
    if (!encodeViewState(record, widgets.data(), widgets.size(), file)) return;
    writeViewStateFile(viewStatePath().c_str(), file.data(), file.size(), win32FileSteps());
}

void SaverApp::loadViewState() {
    std::vector<uint8_t> data;
    // With no usable file the camera and the widgets keep the state they were built with.
    if (!readViewStateFile(viewStatePath().c_str(), data)) return;
    CameraRecord record(camera);
    // rest points into data, which therefore has to live until loadState returns.
    const ViewStateRest rest = decodeViewState(record, data.data(), data.size());
    if (currentResources && currentResources->scene) currentResources->scene->loadState(rest.data, rest.size);
}
