/*
 * Stands between the framework's own types and Direct3D 9: it loads the library at run time,
 * answers the device list's queries, and creates, resets, presents and releases devices.
 * loadDirect3D comes first; its object serves both D3d9Api and createD3d9Device, and the device
 * made there is what the render device and texture factory are built on. Presentation parameters
 * go through a local D3DPRESENT_PARAMETERS and are copied back only after success, so a failed
 * call leaves the slot as it was. Failures come back as null, false or the failing HRESULT.
 */
#include "framework/direct3d_d3d9.h"

#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "coms/faultpoint.h"
#include "coms/texturefactory_d3d9.h"
#include "drawing/renderdevice_d3d9.h"

namespace {

// Catches a field added or widened on one side only. It compares sizes, not order; the conversions
// below copy field by field and do not depend on equal layout.
static_assert(sizeof(PresentParameters) == sizeof(D3DPRESENT_PARAMETERS));

// Enumerations and formats are cast, not mapped, so the framework's values must be numerically
// Direct3D's own.
D3DPRESENT_PARAMETERS toD3d(const PresentParameters& pp) {
    D3DPRESENT_PARAMETERS d = {};
    d.BackBufferWidth = pp.backBufferWidth;
    d.BackBufferHeight = pp.backBufferHeight;
    d.BackBufferFormat = static_cast<D3DFORMAT>(pp.backBufferFormat);
    d.BackBufferCount = pp.backBufferCount;
    d.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(pp.multiSampleType);
    d.MultiSampleQuality = pp.multiSampleQuality;
    d.SwapEffect = static_cast<D3DSWAPEFFECT>(pp.swapEffect);
    d.hDeviceWindow = static_cast<HWND>(pp.deviceWindow);
    d.Windowed = pp.windowed;
    d.EnableAutoDepthStencil = pp.enableAutoDepthStencil;
    d.AutoDepthStencilFormat = static_cast<D3DFORMAT>(pp.autoDepthStencilFormat);
    d.Flags = pp.flags;
    d.FullScreen_RefreshRateInHz = pp.fullScreenRefreshRate;
    d.PresentationInterval = pp.presentationInterval;
    return d;
}

// Called after a successful create or reset, when Direct3D has replaced values left to it: a
// windowed device asked for with a 0 by 0 back buffer comes back with the window's client size.
void fromD3d(const D3DPRESENT_PARAMETERS& d, PresentParameters& pp) {
    pp.backBufferWidth = d.BackBufferWidth;
    pp.backBufferHeight = d.BackBufferHeight;
    pp.backBufferFormat = static_cast<PixelFormat>(d.BackBufferFormat);
    pp.backBufferCount = d.BackBufferCount;
    pp.multiSampleType = d.MultiSampleType;
    pp.multiSampleQuality = d.MultiSampleQuality;
    pp.swapEffect = d.SwapEffect;
    pp.deviceWindow = d.hDeviceWindow;
    pp.windowed = d.Windowed;
    pp.enableAutoDepthStencil = d.EnableAutoDepthStencil;
    pp.autoDepthStencilFormat = static_cast<PixelFormat>(d.AutoDepthStencilFormat);
    pp.flags = d.Flags;
    pp.fullScreenRefreshRate = d.FullScreen_RefreshRateInHz;
    pp.presentationInterval = d.PresentationInterval;
}

D3DDEVTYPE toD3d(DeviceType type) { return static_cast<D3DDEVTYPE>(type); }

}  // namespace

// library is written only on success and must stay loaded as long as the returned object is used,
// since the object's code lives in it. On failure the module is freed here and library keeps its
// old value.
Direct3DObject* loadDirect3D(LibraryHandle& library) {
    using CreateFunction = IDirect3D9*(WINAPI*)(UINT);
    // A fault reported here takes the path of a missing DLL; the second faultAt below takes that
    // of a missing entry point, where the module has to be freed again.
    HMODULE module = faultAt(FaultKind::kLibrary) ? nullptr : LoadLibraryA("d3d9.dll");
    if (!module) return nullptr;
    auto create =
        faultAt(FaultKind::kLibrary)
            ? nullptr
            : reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate9")));
    // Direct3DCreate9 can itself return null, when the runtime does not support this SDK version,
    // so the check below covers that as well as a missing function.
    IDirect3D9* direct3d = create ? create(D3D_SDK_VERSION) : nullptr;
    if (!direct3d) {
        FreeLibrary(module);
        return nullptr;
    }
    library = module;
    return handleOf(direct3d);
}

void releaseDirect3D(Direct3DObject*& direct3d) {
    if (direct3d) {
        d3d9Of(direct3d)->Release();
        direct3d = nullptr;
    }
}

// Accepts a null object, unlike the other queries, which use direct3d_ unchecked. With 0 adapters
// a loop over them never reaches those.
int D3d9Api::adapterCount() { return direct3d_ ? static_cast<int>(direct3d_->GetAdapterCount()) : 0; }

bool D3d9Api::adapterIdentifier(int adapter, AdapterIdentifier& out) {
    D3DADAPTER_IDENTIFIER9 id = {};
    if (FAILED(direct3d_->GetAdapterIdentifier(adapter, 0, &id))) return false;
    // The destination's size is copied, so these arrays must not be longer than Direct3D's. The
    // last byte then becomes the terminator, cutting a text that fills its array.
    std::memcpy(out.driver, id.Driver, sizeof out.driver);
    std::memcpy(out.description, id.Description, sizeof out.description);
    std::memcpy(out.deviceName, id.DeviceName, sizeof out.deviceName);
    out.driver[sizeof out.driver - 1] = '\0';
    out.description[sizeof out.description - 1] = '\0';
    out.deviceName[sizeof out.deviceName - 1] = '\0';
    out.driverVersion = id.DriverVersion.QuadPart;
    out.vendorId = id.VendorId;
    out.deviceId = id.DeviceId;
    out.subSysId = id.SubSysId;
    out.revision = id.Revision;
    static_assert(sizeof out.deviceIdentifier == sizeof id.DeviceIdentifier);
    std::memcpy(out.deviceIdentifier, &id.DeviceIdentifier, sizeof out.deviceIdentifier);
    out.whqlLevel = id.WHQLLevel;
    return true;
}

bool D3d9Api::adapterDisplayMode(int adapter, DisplayMode& mode) {
    D3DDISPLAYMODE m = {};
    if (FAILED(direct3d_->GetAdapterDisplayMode(adapter, &m))) return false;
    mode.width = m.Width;
    mode.height = m.Height;
    mode.refreshRate = m.RefreshRate;
    mode.format = static_cast<PixelFormat>(m.Format);
    return true;
}

MonitorHandle D3d9Api::adapterMonitor(int adapter) { return direct3d_->GetAdapterMonitor(adapter); }

// Direct3D counts 0 modes for a format the adapter does not support, so that needs no separate
// error.
int D3d9Api::modeCount(int adapter, PixelFormat format) {
    return static_cast<int>(direct3d_->GetAdapterModeCount(adapter, static_cast<D3DFORMAT>(format)));
}

bool D3d9Api::enumMode(int adapter, PixelFormat format, int index, DisplayMode& mode) {
    D3DDISPLAYMODE m = {};
    if (FAILED(direct3d_->EnumAdapterModes(adapter, static_cast<D3DFORMAT>(format), index, &m))) return false;
    mode.width = m.Width;
    mode.height = m.Height;
    mode.refreshRate = m.RefreshRate;
    // The format asked for, not the one in m, so the entry matches the query it came from.
    mode.format = format;
    return true;
}

bool D3d9Api::checkDeviceType(int adapter, DeviceType type, PixelFormat displayFormat, PixelFormat backBufferFormat,
                              bool windowed) {
    return SUCCEEDED(direct3d_->CheckDeviceType(adapter, toD3d(type), static_cast<D3DFORMAT>(displayFormat),
                                                static_cast<D3DFORMAT>(backBufferFormat), windowed));
}

bool D3d9Api::deviceCaps(int adapter, DeviceType type, DeviceCaps& caps) {
    D3DCAPS9 c = {};
    if (FAILED(direct3d_->GetDeviceCaps(adapter, toD3d(type), &c))) return false;
    // The kind asked for (Wine reports its software kind as a hardware one).
    caps.deviceType = type;
    caps.adapterOrdinal = c.AdapterOrdinal;
    caps.devCaps = c.DevCaps;
    caps.vertexShaderVersion = c.VertexShaderVersion;
    caps.pixelShaderVersion = c.PixelShaderVersion;
    caps.maxTextureWidth = c.MaxTextureWidth;
    caps.maxTextureHeight = c.MaxTextureHeight;
    return true;
}

// Tells only whether such a surface can exist in this adapter format; whether it works together
// with a given render target is for checkDepthStencilMatch.
bool D3d9Api::checkDepthFormat(int adapter, DeviceType type, PixelFormat adapterFormat, PixelFormat depthFormat) {
    return SUCCEEDED(direct3d_->CheckDeviceFormat(adapter, toD3d(type), static_cast<D3DFORMAT>(adapterFormat),
                                                  D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                  static_cast<D3DFORMAT>(depthFormat)));
}

bool D3d9Api::checkDepthStencilMatch(int adapter, DeviceType type, PixelFormat adapterFormat,
                                     PixelFormat renderTargetFormat, PixelFormat depthFormat) {
    return SUCCEEDED(direct3d_->CheckDepthStencilMatch(adapter, toD3d(type), static_cast<D3DFORMAT>(adapterFormat),
                                                       static_cast<D3DFORMAT>(renderTargetFormat),
                                                       static_cast<D3DFORMAT>(depthFormat)));
}

// slot.device is overwritten without a release, so an earlier device has to go through
// releaseD3d9Device first.
HResult createD3d9Device(Direct3DObject* direct3d, DeviceSlot& slot, WindowHandle focusWindow) {
    if (!direct3d) return kResultFail;
    D3DPRESENT_PARAMETERS d = toD3d(slot.presentParameters);
    IDirect3DDevice9* device = nullptr;
    const HRESULT hr = d3d9Of(direct3d)->CreateDevice(slot.adapterOrdinal, toD3d(slot.deviceType),
                                                      static_cast<HWND>(focusWindow), slot.behaviourFlags, &d, &device);
    if (FAILED(hr)) return static_cast<HResult>(hr);
    slot.device = handleOf(device);
    fromD3d(d, slot.presentParameters);
    return kResultOk;
}

// Clearing the pointer makes a second call do nothing and lets resetD3d9Device refuse the empty
// slot.
void releaseD3d9Device(DeviceSlot& slot) {
    if (slot.device) {
        d3d9Of(slot.device)->Release();
        slot.device = nullptr;
    }
}

// The device must not be null. kLost means it cannot be reset yet, kNotReset that a reset may now
// be tried; other codes, such as an internal driver error, become kFailed.
CooperativeLevel d3d9CooperativeLevel(Direct3DDevice* device) {
    switch (d3d9Of(device)->TestCooperativeLevel()) {
        case D3D_OK:
            return CooperativeLevel::kOk;
        case D3DERR_DEVICELOST:
            return CooperativeLevel::kLost;
        case D3DERR_DEVICENOTRESET:
            return CooperativeLevel::kNotReset;
        default:
            return CooperativeLevel::kFailed;
    }
}

// Reset fails while default-pool resources or state blocks still exist. D3d9RenderDevice keeps its
// blocks to its end, so it has to be destroyed before this call and made anew afterwards. On
// failure the slot keeps its device and its old parameters.
HResult resetD3d9Device(DeviceSlot& slot) {
    if (!slot.device) return kResultFail;
    D3DPRESENT_PARAMETERS d = toD3d(slot.presentParameters);
    const HRESULT hr = d3d9Of(slot.device)->Reset(&d);
    if (FAILED(hr)) return static_cast<HResult>(hr);
    fromD3d(d, slot.presentParameters);
    return kResultOk;
}

// Four nulls show the whole back buffer in the device's own window. The result is dropped here; a
// lost device shows in d3d9CooperativeLevel.
void presentD3d9Device(Direct3DDevice* device) { d3d9Of(device)->Present(nullptr, nullptr, nullptr, nullptr); }

// The render device stores the pointer without adding a reference, so it must be destroyed before
// releaseD3d9Device lets the device go.
std::unique_ptr<RenderDevice> makeRenderDevice(Direct3DDevice* device) {
    if (!device) return nullptr;
    return std::make_unique<D3d9RenderDevice>(d3d9Of(device));
}

std::unique_ptr<TextureFactory> makeTextureFactory(Direct3DDevice* device) {
    if (!device) return nullptr;
    return makeD3d9TextureFactory(d3d9Of(device));
}
