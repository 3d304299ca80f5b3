// The system libraries the framework reaches at run time: the library search
// calls, the multi-monitor functions of the user library (without them one
// primary monitor "DISPLAY" is assumed), the Windows 9x password check and
// the password change.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/frameworkrules.h"

// A library of the system folder and one of its entries.
struct SystemEntry {
    HMODULE library = nullptr;
    FARPROC entry = nullptr;
};

// Loads the library by its full path in the system folder, never through the
// search path, which may lead to the data folder, and takes the entry. When
// either is missing both are null and nothing is left loaded.
SystemEntry loadSystemEntry(const char* library, const char* entry);

// The data folder becomes the current folder and holds files anyone may have
// put there: no library is ever looked for in it. Both calls are looked up,
// since older systems lack them; a call the system lacks is left out.
void keepLibrarySearchToTheSystem();

// "ScreenSaveUsePassword" of the current user's "Control Panel\Desktop";
// false when the key or the value cannot be read.
bool readScreenSavePasswordFlag(uint32_t& value);

struct MultiMonitorApi {
    bool present = false;
    int(WINAPI* getSystemMetrics)(int) = nullptr;
    HMONITOR(WINAPI* monitorFromWindow)(HWND, DWORD) = nullptr;
    HMONITOR(WINAPI* monitorFromRect)(LPCRECT, DWORD) = nullptr;
    HMONITOR(WINAPI* monitorFromPoint)(POINT, DWORD) = nullptr;
    BOOL(WINAPI* enumDisplayMonitors)(HDC, LPCRECT, MONITORENUMPROC, LPARAM) = nullptr;
    BOOL(WINAPI* getMonitorInfo)(HMONITOR, LPMONITORINFO) = nullptr;
    BOOL(WINAPI* enumDisplayDevices)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD) = nullptr;
};

// Looks the seven functions up in "USER32"; present only when all are found.
MultiMonitorApi lookUpMultiMonitorApi();
// The look-up made once per process.
const MultiMonitorApi& multiMonitorApi();

// The one monitor of a system without the multi-monitor functions.
HMONITOR const kPrimaryPseudoMonitor = reinterpret_cast<HMONITOR>(static_cast<LONG_PTR>(0x12340042));

HMONITOR monitorOfWindow(const MultiMonitorApi& api, HWND window);
bool monitorRect(const MultiMonitorApi& api, HMONITOR monitor, RECT& rect);

// The display devices and monitors as the given functions see them.
class Win32DisplaySource final : public DisplayDeviceSource {
public:
    explicit Win32DisplaySource(const MultiMonitorApi& api) : api_(api) {}
    bool displayDevice(int index, DisplayDeviceInfo& info) override;
    MonitorHandle monitorFromRect(const ScreenRect& r) override;

private:
    const MultiMonitorApi& api_;
};
