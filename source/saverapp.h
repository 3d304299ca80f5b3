// The screen-saver application: the one class derived from SaverFramework.
// It keeps one Scene per device, sets the device state, times every frame,
// moves the camera, feeds the key tables, turns the saver interactive on F1
// and keeps the view state in "Fennick.ini".
#pragma once

#include <memory>

#include "framework/saverframework.h"
#include "source/camera.h"

class RenderDevice;
class Scene;
class TextureFactory;

constexpr int kDeviceResourcesCount = 10;

struct DeviceResources {
    // The device's textures from a restore to the next invalidate; first, so
    // that it outlives the scene, whose parts give their textures back to it.
    std::unique_ptr<TextureFactory> textureFactory;
    // The slot's drawing interface, from a restore of its device to the next
    // invalidate (whose reset it must not outlive).
    std::unique_ptr<RenderDevice> drawing;
    std::unique_ptr<Scene> scene;  // none until the slot's first volatile resources
};

class SaverApp : public SaverFramework {
public:
    SaverApp();
    virtual ~SaverApp();  // after the framework's slots

    HResult configure() override;
    HResult loadSettings() override;
    MessageResult handleMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                MessageLParam lParam) override;
    void selectDeviceSlot(int slot) override;
    HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t behaviourFlags, PixelFormat format) override;
    HResult createPersistentResources() override;
    HResult createVolatileResources() override;
    HResult advanceFrame() override;
    HResult drawFrame() override;
    HResult releaseVolatileResources() override;
    HResult destroyPersistentResources() override;
    // The music outlives the scenes: it ends here, when the saver does.
    HResult shutdownScene() override;
    // The framework's window-message rules with the interactive mode.
    virtual MessageResult handleSaverMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                             MessageLParam lParam);

    HResult resizeDevice();
    void saveViewState();
    void loadViewState();

    DeviceResources deviceResources[kDeviceResourcesCount];
    DeviceResources* currentResources = nullptr;
    int interactiveCounter = 0;  // F1 presses; interactive while above 0
    Camera camera;
};

// Published globals: written by the SaverApp constructor and destructor;
// read by the settings dialogs' display and screen hooks.
extern SaverApp* activeApp;
