// The bridge through which the portable rules reach Win32, Direct3D 9 and
// the application's virtual operations.
#pragma once

#include "framework/direct3d_d3d9.h"
#include "framework/frameworkrules.h"

class Win32FrameworkHost final : public FrameworkHost {
public:
    explicit Win32FrameworkHost(SaverFramework& framework);

    void selectDeviceSlot(int slot) override;
    HResult afterDeviceCreated() override;
    HResult createPersistentResources() override;
    HResult createVolatileResources() override;
    HResult advanceFrame() override;
    HResult drawFrame() override;
    HResult releaseVolatileResources() override;
    HResult destroyPersistentResources() override;
    HResult shutdownScene() override;
    bool errorMessageFor(HResult code, char* text, int size) override;
    HResult acceptDeviceSetting(const DeviceCaps& caps, std::uint32_t behaviourFlags, PixelFormat format) override;

    Direct3DApi& direct3dApi() override;
    HResult createDevice(SaverFrameworkState& state, DeviceSlot& slot) override;
    void releaseDevice(DeviceSlot& slot) override;
    CooperativeLevel cooperativeLevel(DeviceSlot& slot) override;
    HResult resetDevice(DeviceSlot& slot) override;
    void present(DeviceSlot& slot) override;
    void releaseDirect3D(SaverFrameworkState& state) override;

    ScreenRect mainClientRect(const SaverFrameworkState& state) override;
    void refreshMonitorRects(SaverFrameworkState& state) override;
    void setScreenSaverRunning(bool running) override;
    void postQuit() override;
    void freePasswordLibrary(SaverFrameworkState& state) override;
    void showWindowsForPassword(SaverFrameworkState& state) override;
    int verifyPassword(SaverFrameworkState& state) override;
    void hideCursor() override;

    std::uint32_t milliseconds() override;
    ScreenRect monitorAreaInWindow(const SaverFrameworkState& state, int monitor) override;
    void invalidate(WindowHandle window, const ScreenRect* rect) override;
    void updateWindow(WindowHandle window) override;

private:
    SaverFramework& framework_;
    D3d9Api api_;
};
