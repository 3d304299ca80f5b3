// The platform the portable rules reach: Win32 and Direct3D 9.
#pragma once

#include "framework/direct3d_d3d9.h"
#include "framework/frameworkrules.h"

// Implements the FrameworkPlatform interface that the saver rules call for their device, window,
// password and clock work, which keeps system calls out of the rules themselves. Saver state and
// device slots arrive by reference with the calls, so they live outside this class. Between calls
// it holds just the Direct3D wrapper, built once from the constructor's pointer, and direct3dApi
// hands out a reference, not a copy.
class Win32FrameworkPlatform final : public FrameworkPlatform {
public:
    explicit Win32FrameworkPlatform(Direct3DObject* direct3d) : api_(direct3d) {}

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

    uint32_t milliseconds() override;
    ScreenRect monitorAreaInWindow(const SaverFrameworkState& state, int monitor) override;
    void invalidate(WindowHandle window, const ScreenRect* rect) override;
    void updateWindow(WindowHandle window) override;

private:
    D3d9Api api_;
};
