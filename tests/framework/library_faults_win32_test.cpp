// The system libraries the framework looks up at run time, with every load
// and entry look-up failing in turn: without the multi-monitor functions
// there is one primary monitor "DISPLAY" the size of the screen, and a
// password library or entry that cannot be had is no library at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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
