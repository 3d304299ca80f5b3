// The system libraries the framework looks up at run time, with every load
// and entry look-up failing in turn: without the multi-monitor functions
// there is one primary monitor "DISPLAY" the size of the screen, and a
// password library or entry that cannot be had is no library at all; without
// d3d9.dll or its Direct3DCreate9 there is no Direct3D object (the saver then
// shows its error box) and nothing stays loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/direct3d_d3d9.h"
#include "framework/frameworkrules.h"
#include "framework/systemlibraries_win32.h"
#include "tests/rig/faultplan.h"

TEST(LibraryFaults, WithoutTheMultiMonitorFunctionsOnePrimaryMonitor) {
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    runFaultPlan("monitor functions look-up", {FaultKind::kLibrary}, [&] {
        const MultiMonitorApi api = lookUpMultiMonitorApi();
        Win32DisplaySource source(api);
        MonitorRecord records[kMaxMonitors];
        const int count = fillMonitorRecords(source, records, kMaxMonitors);
        ASSERT_GE(count, 1);
        EXPECT_EQ(api.present, !faultInjected());
        if (!faultInjected()) {
            EXPECT_EQ(records[0].monitor, primary);
            return;
        }
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(records[0].adapterDescription, "DISPLAY");
        EXPECT_STREQ(records[0].monitorDescription, "DISPLAY");
        EXPECT_EQ(records[0].monitor, kPrimaryPseudoMonitor);
        EXPECT_EQ(records[0].rect.width(), GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(records[0].rect.height(), GetSystemMetrics(SM_CYSCREEN));
        RECT rect{};
        ASSERT_TRUE(monitorRect(api, static_cast<HMONITOR>(records[0].monitor), rect));
        EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(monitorOfWindow(api, GetDesktopWindow()), kPrimaryPseudoMonitor);
    });
}

TEST(LibraryFaults, APasswordLibraryOrEntryThatCannotBeHadIsNone) {
    // Wine has the password change of "MPR.DLL"; a run loads it only for the call.
    const bool loadedBefore = GetModuleHandleA("MPR.DLL") != nullptr;
    runFaultPlan("password library", {FaultKind::kLibrary}, [&] {
        const SystemEntry change = loadSystemEntry("MPR.DLL", "PwdChangePasswordA");
        if (!faultInjected()) {
            ASSERT_NE(change.entry, nullptr);
            EXPECT_EQ(change.entry, GetProcAddress(change.library, "PwdChangePasswordA"));
            FreeLibrary(change.library);
        } else {
            EXPECT_EQ(change.library, nullptr);
            EXPECT_EQ(change.entry, nullptr);
        }
        EXPECT_EQ(GetModuleHandleA("MPR.DLL") != nullptr, loadedBefore);
    });
}

TEST(LibraryFaults, AMissingEntryLeavesNothingLoaded) {
    const bool loadedBefore = GetModuleHandleA("MPR.DLL") != nullptr;
    const SystemEntry none = loadSystemEntry("MPR.DLL", "VerifyScreenSavePwd");
    EXPECT_EQ(none.library, nullptr);
    EXPECT_EQ(none.entry, nullptr);
    EXPECT_EQ(GetModuleHandleA("MPR.DLL") != nullptr, loadedBefore);
    const SystemEntry missing = loadSystemEntry("NOSUCHLIBRARY.CPL", "VerifyScreenSavePwd");
    EXPECT_EQ(missing.library, nullptr);
    EXPECT_EQ(missing.entry, nullptr);
}

TEST(LibraryFaults, WithoutDirect3D9OrItsEntryThereIsNoDirect3DAndNothingStaysLoaded) {
    const bool loadedBefore = GetModuleHandleA("d3d9.dll") != nullptr;
    runFaultPlan("Direct3D 9 library", {FaultKind::kLibrary}, [&] {
        LibraryHandle library = nullptr;
        Direct3DObject* direct3d = loadDirect3D(library);
        if (!faultInjected()) {
            ASSERT_NE(direct3d, nullptr);
            EXPECT_EQ(library, GetModuleHandleA("d3d9.dll"));
            releaseDirect3D(direct3d);
            FreeLibrary(static_cast<HMODULE>(library));
        } else {
            EXPECT_EQ(direct3d, nullptr);
            EXPECT_EQ(library, nullptr);
        }
        EXPECT_EQ(GetModuleHandleA("d3d9.dll") != nullptr, loadedBefore);
    });
}

TEST(LibraryFaults, ASearchCallThatCannotBeFoundIsLeftOut) {
    // Looked up here as well: the oldest Windows the tests run on lacks them.
    const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    const auto setDllDirectory =
        reinterpret_cast<BOOL(WINAPI*)(LPCWSTR)>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
    const auto getDllDirectory = reinterpret_cast<DWORD(WINAPI*)(DWORD, LPWSTR)>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetDllDirectoryW")));
    ASSERT_NE(setDllDirectory, nullptr);
    ASSERT_NE(getDllDirectory, nullptr);
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    runFaultPlan("library search calls", {FaultKind::kLibrary}, [&] {
        ASSERT_TRUE(setDllDirectory(windows));
        keepLibrarySearchToTheSystem();
        // The kernel's handle, then SetDllDirectoryW: failing either leaves the folder set.
        const bool cleared = faultplan::firstFailing > 2;
        wchar_t now[MAX_PATH] = {};
        const DWORD length = getDllDirectory(MAX_PATH, now);
        if (cleared) {
            EXPECT_EQ(length, 0u) << "the library folder is still searched";
        } else {
            EXPECT_STREQ(now, windows);
        }
    });
    setDllDirectory(nullptr);
}
