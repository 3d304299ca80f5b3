// The Direct3D 9 half of the framework: d3d9.dll loaded at run time, the
// device list's queries and the device operations. No windows.h needed.
#pragma once

#include "framework/frameworkrules.h"

struct IDirect3D9;
struct IDirect3DDevice9;

// The framework's opaque handles are the d3d9 interfaces.
inline IDirect3D9* d3d9Of(Direct3DObject* object) { return reinterpret_cast<IDirect3D9*>(object); }
inline IDirect3DDevice9* d3d9Of(Direct3DDevice* device) { return reinterpret_cast<IDirect3DDevice9*>(device); }
inline Direct3DObject* handleOf(IDirect3D9* object) { return reinterpret_cast<Direct3DObject*>(object); }
inline Direct3DDevice* handleOf(IDirect3DDevice9* device) { return reinterpret_cast<Direct3DDevice*>(device); }

// Loads d3d9.dll and calls its Direct3DCreate9; null when either is missing.
Direct3DObject* loadDirect3D(LibraryHandle& library);
// Releases the object once and clears the pointer; the library stays loaded.
void releaseDirect3D(Direct3DObject*& direct3d);

class D3d9Api final : public Direct3DApi {
public:
    explicit D3d9Api(Direct3DObject* direct3d) : direct3d_(d3d9Of(direct3d)) {}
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
HResult createD3d9Device(Direct3DObject* direct3d, DeviceSlot& slot, WindowHandle focusWindow);
void releaseD3d9Device(DeviceSlot& slot);
CooperativeLevel d3d9CooperativeLevel(Direct3DDevice* device);
HResult resetD3d9Device(DeviceSlot& slot);
void presentD3d9Device(Direct3DDevice* device);
