// The stand-in for GetTickCount64 on systems without it counts the same
// milliseconds as the system's clock, and is what the look-up gives when the
// system's call cannot be found.
#include <gtest/gtest.h>
#include <windows.h>

#include "coms/olderwindows_win32.h"
#include "tests/rig/faultplan.h"

namespace {

TEST(OlderWindows, CountedTickCountKeepsTimeWithTheSystem) {
    const ULONGLONG countedStart = corvanelCountedTickCount64();
    const DWORD ticksStart = GetTickCount();
    ULONGLONG last = countedStart;
    for (int i = 0; i < 1000; ++i) {
        const ULONGLONG now = corvanelCountedTickCount64();
        ASSERT_GE(now, last) << "never runs backwards";
        last = now;
    }
    Sleep(300);
    const ULONGLONG counted = corvanelCountedTickCount64() - countedStart;
    const DWORD ticks = GetTickCount() - ticksStart;
    EXPECT_GE(counted, 280u) << "milliseconds, not another unit";
    // The system's count moves in steps of up to 16 ms; a loaded machine may part the two reads a little.
    EXPECT_NEAR(static_cast<double>(counted), static_cast<double>(ticks), 100.0);
}

TEST(OlderWindows, WithoutTheSystemsGetTickCount64TheCountedOneIsTaken) {
    const auto system = reinterpret_cast<TickCount64Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "GetTickCount64")));
    ASSERT_NE(system, nullptr) << "Wine has GetTickCount64";
    runFaultPlan("GetTickCount64 look-up", {FaultKind::kLibrary}, [&] {
        const TickCount64Function chosen = corvanelLookUpTickCount64();
        EXPECT_EQ(chosen, faultInjected() ? corvanelCountedTickCount64 : system);
    });
}

}  // namespace
