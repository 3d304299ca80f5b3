/*
 * Resolves system functions at run time and gives callers a defined answer when they are absent.
 * The multi-monitor pointers are gathered once into a table, and the monitor and display queries
 * test its present flag before calling through it, falling back to a single pseudo monitor.
 * Library look-ups ask faultAt first, so a reported fault takes the same path as a real failure.
 */
#include "framework/systemlibraries_win32.h"

#include <cstdio>

#include "coms/faultpoint.h"
#include "framework/registrykey_win32.h"

namespace {

// Writes function in both cases, so a failed look-up leaves null and not an old pointer.
template <typename F>
bool lookUp(HMODULE module, const char* name, F& function) {
    function = faultAt(FaultKind::kLibrary)
                   ? nullptr
                   : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

HMODULE loadSystemLibrary(const char* name) {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // The sum counts the backslash, and staying below MAX_PATH (260) leaves room for the
    // terminator: 19 characters of folder and a 12-character name give 32. A folder too long for
    // the buffer is refused here too, since the call then returns the size it needs.
    if (length == 0 || length + 1 + lstrlenA(name) >= MAX_PATH) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return faultAt(FaultKind::kLibrary) ? nullptr : LoadLibraryA(path);
}

}  // namespace

SystemEntry loadSystemEntry(const char* library, const char* entry) {
    SystemEntry found;
    found.library = loadSystemLibrary(library);
    if (!found.library) return found;
    // On success the library stays loaded, because the entry points into it; the caller holds that
    // reference.
    if (!lookUp(found.library, entry, found.entry)) {
        FreeLibrary(found.library);
        found.library = nullptr;
    }
    return found;
}

void keepLibrarySearchToTheSystem() {
    // The kernel library is loaded in every process, so a plain handle is enough and there is no
    // reference to free.
    HMODULE kernel = faultAt(FaultKind::kLibrary) ? nullptr : GetModuleHandleA("KERNEL32.DLL");
    if (!kernel) return;
    BOOL(WINAPI * setDllDirectory)(LPCWSTR) = nullptr;
    BOOL(WINAPI * setDefaultDllDirectories)(DWORD) = nullptr;
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    if (lookUp(kernel, "SetDllDirectoryW", setDllDirectory)) setDllDirectory(L"");
    if (lookUp(kernel, "SetDefaultDllDirectories", setDefaultDllDirectories)) setDefaultDllDirectories(kSearchSystem32);
}

bool readScreenSavePasswordFlag(uint32_t& value) {
    HKEY desktop = nullptr;
    if (faultAt(FaultKind::kRegistry) ||
        RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &desktop) != ERROR_SUCCESS)
        return false;
    Win32RegistryKey key(desktop, true);
    return key.readDword("ScreenSaveUsePassword", value);
}

MultiMonitorApi lookUpMultiMonitorApi() {
    MultiMonitorApi a;
    HMODULE user = faultAt(FaultKind::kLibrary) ? nullptr : GetModuleHandleA("USER32");
    if (!user) return a;
    bool all = lookUp(user, "GetSystemMetrics", a.getSystemMetrics);
    // The look-up stands left of && so that it runs even after an earlier one failed; the other
    // way round, the remaining pointers would stay null.
    all = lookUp(user, "MonitorFromWindow", a.monitorFromWindow) && all;
    all = lookUp(user, "MonitorFromRect", a.monitorFromRect) && all;
    all = lookUp(user, "MonitorFromPoint", a.monitorFromPoint) && all;
    all = lookUp(user, "EnumDisplayMonitors", a.enumDisplayMonitors) && all;
    all = lookUp(user, "GetMonitorInfoA", a.getMonitorInfo) && all;
    all = lookUp(user, "EnumDisplayDevicesA", a.enumDisplayDevices) && all;
    a.present = all;
    return a;
}

const MultiMonitorApi& multiMonitorApi() {
    // Built on the first call and kept, so a failed look-up is not tried again.
    static const MultiMonitorApi api = lookUpMultiMonitorApi();
    return api;
}

HMONITOR monitorOfWindow(const MultiMonitorApi& api, HWND window) {
    return api.present ? api.monitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : kPrimaryPseudoMonitor;
}

bool monitorRect(const MultiMonitorApi& api, HMONITOR monitor, RECT& rect) {
    if (!api.present) {
        // The fallback knows one handle; another is refused and rect stays untouched.
        if (monitor != kPrimaryPseudoMonitor) return false;
        rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return true;
    }
    MONITORINFO info = {};
    // The system reads the structure's size to tell its version, so it must be set before the
    // call.
    info.cbSize = sizeof info;
    if (!api.getMonitorInfo(monitor, &info)) return false;
    rect = info.rcMonitor;
    return true;
}

bool Win32DisplaySource::displayDevice(int index, DisplayDeviceInfo& info) {
    if (!api_.present) {
        // Callers can count the index up until false; the fallback has one device, at index 0.
        if (index != 0) return false;
        std::snprintf(info.deviceString, sizeof info.deviceString, "DISPLAY");
        std::snprintf(info.monitorString, sizeof info.monitorString, "DISPLAY");
        info.attached = true;
        info.primary = true;
        info.width = GetSystemMetrics(SM_CXSCREEN);
        info.height = GetSystemMetrics(SM_CYSCREEN);
        return true;
    }
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    if (!api_.enumDisplayDevices(nullptr, static_cast<DWORD>(index), &device, 0)) return false;
    std::snprintf(info.deviceString, sizeof info.deviceString, "%s", device.DeviceString);
    info.mirroring = (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) != 0;
    info.attached = (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
    info.primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
    DISPLAY_DEVICEA monitor = {};
    monitor.cb = sizeof monitor;
    // Given an adapter's name, the same function lists its monitors; index 0 is the first. If
    // there is none, monitorString keeps what the caller had in it.
    if (api_.enumDisplayDevices(device.DeviceName, 0, &monitor, 0))
        std::snprintf(info.monitorString, sizeof info.monitorString, "%s", monitor.DeviceString);
    if (info.attached) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        if (EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            info.x = mode.dmPosition.x;
            info.y = mode.dmPosition.y;
            info.width = static_cast<int>(mode.dmPelsWidth);
            info.height = static_cast<int>(mode.dmPelsHeight);
        } else {
            // Without a current mode there is no position or size to report, so the device counts
            // as detached.
            info.attached = false;
        }
    }
    return true;
}

MonitorHandle Win32DisplaySource::monitorFromRect(const ScreenRect& r) {
    if (!api_.present) return kPrimaryPseudoMonitor;
    RECT rect{r.left, r.top, r.right, r.bottom};
    // Null when the rectangle touches no monitor, unlike monitorOfWindow, which takes the nearest.
    return api_.monitorFromRect(&rect, MONITOR_DEFAULTTONULL);
}
