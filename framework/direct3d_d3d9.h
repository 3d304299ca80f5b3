// The Direct3D 9 half of the framework: d3d9.dll loaded at run time, the
// device list's queries and the device operations. No windows.h needed.
#pragma once

#include "framework/frameworkrules.h"

// Loads d3d9.dll and calls its Direct3DCreate9; null when either is missing.
IDirect3D9* loadDirect3D(LibraryHandle& library);
// Releases the object once and clears the pointer; the library stays loaded.
void releaseDirect3D(IDirect3D9*& direct3d);

class D3d9Api final : public Direct3DApi {
public:
    explicit D3d9Api(IDirect3D9* direct3d) : direct3d_(direct3d) {}
    int adapterCount() override;
    bool adapterIdentifier(int adapter, AdapterIdentifier& identifier) override;
    bool adapterDisplayMode(int adapter, DisplayMode& mode) override;
    MonitorHandle adapterMonitor(int adapter) override;
    int modeCount(int adapter, PixelFormat format) override;
    bool enumMode(int adapter, PixelFormat format, int index, DisplayMode& mode) override;
    bool checkDeviceType(int adapter, DeviceType type, PixelFormat displayFormat, PixelFormat backBufferFormat,
                         bool windowed) override;
    bool deviceCaps(int adapter, DeviceType type, DeviceCaps& caps) override;
    bool checkDepthFormat(int adapter, DeviceType type, PixelFormat adapterFormat, PixelFormat depthFormat) override;
    bool checkDepthStencilMatch(int adapter, DeviceType type, PixelFormat adapterFormat, PixelFormat renderTargetFormat,
                                PixelFormat depthFormat) override;

private:
    IDirect3D9* direct3d_;
};

// Creates the slot's device with its own presentation parameters and copies
// back what Direct3D filled in (a windowed back buffer's real size).
HResult createD3d9Device(IDirect3D9* direct3d, DeviceSlot& slot, WindowHandle focusWindow);
void releaseD3d9Device(DeviceSlot& slot);
CooperativeLevel d3d9CooperativeLevel(IDirect3DDevice9* device);
HResult resetD3d9Device(DeviceSlot& slot);
void presentD3d9Device(IDirect3DDevice9* device);
