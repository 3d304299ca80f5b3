// The display settings and the Windows 9x password flag in Wine's registry,
// with every open, query and set failing in turn: a failed read leaves the
// defaults, and a failed write leaves each screen's stored set as it was, as
// the new set, or with the automatic mode, never a mode made of two.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/frameworkrules.h"
#include "framework/registrykey_win32.h"
#include "framework/systemlibraries_win32.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/savedregistry_win32.h"

namespace {

const char kScratchKey[] = "Software\\CorvanelTest\\RegistryFaults";

// One screen's settings in the form the registry holds them, all 32-bit values, so a set stored, a
// set read back and a set in memory can be compared as a whole.
struct ScreenSet {
    uint32_t allScreensSame, leaveBlack, disableHardware, width, height, format;
    bool operator==(const ScreenSet&) const = default;
};

// Goes into both the adapter record and the stored "Adapter ID" value, so the two agree. The
// twelve bytes not listed are zero.
const uint8_t kAdapterId[16] = {0xC0, 0x1D, 0x5E, 0x77};

// A failed ASSERT ends this helper only, not the test that called it.
void putDword(HKEY key, const char* name, uint32_t value) {
    const DWORD data = value;
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data),
              ERROR_SUCCESS);
}

// A value that is missing or cannot be read gives 0xFFFFFFFF, so it is never taken for a stored 0.
uint32_t getDword(HKEY key, const char* name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS
               ? data
               : 0xFFFFFFFFu;
}

// Works on a scratch key with one "Screen 1" subkey. The tests store and check through key_ and
// screen_, while the code under test gets key_ in a wrapper.
class RegistryFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExA(key_, "Screen 1", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &screen_, nullptr),
                  ERROR_SUCCESS);
        monitorState(state_);
    }
    // Called even when SetUp stopped at its first ASSERT, so either handle may still be null.
    void TearDown() override {
        if (screen_) RegCloseKey(screen_);
        if (key_) RegCloseKey(key_);
        freeAdapterRecords(state_);
    }

    // One monitor with one adapter.
    static void monitorState(SaverFrameworkState& state) {
        state.monitorCount = 1;
        state.monitors[0].monitor = kPrimaryPseudoMonitor;
        state.monitors[0].adapterOrdinal = 0;
        // Owned by the state: whoever calls this must pass the state to freeAdapterRecords
        // afterwards.
        state.adapters[0] = new AdapterRecord();
        std::memcpy(state.adapters[0]->identifier.deviceIdentifier, kAdapterId, sizeof kAdapterId);
        state.adapterCount = 1;
    }
    // Stores a set as the saver would have, through the system's calls alone.
    void store(const ScreenSet& s) {
        putDword(key_, "AllScreensSame", s.allScreensSame);
        putDword(screen_, "Leave Black", s.leaveBlack);
        putDword(screen_, "Disable Hardware", s.disableHardware);
        putDword(screen_, "Width", s.width);
        putDword(screen_, "Height", s.height);
        putDword(screen_, "Format", s.format);
        ASSERT_EQ(RegSetValueExA(screen_, "Adapter ID", 0, REG_BINARY, kAdapterId, sizeof kAdapterId), ERROR_SUCCESS);
    }
    // What the saver takes from the registry, read with every call going ahead.
    ScreenSet readBack() {
        // The check is not put back here, so calls that are meant to fail have to come before
        // readBack.
        setFaultCheck(nullptr);
        SaverFrameworkState fresh;
        monitorState(fresh);
        // The wrapper has to leave key_ open, since later runs and TearDown still use it.
        Win32RegistryKey key(key_, false);
        // The fresh state starts from the defaults, so whatever differs from them came from the
        // registry.
        readScreenSettings(fresh, key);
        const ScreenSet got = taken(fresh);
        freeAdapterRecords(fresh);
        return got;
    }
    static ScreenSet taken(const SaverFrameworkState& state) {
        const AdapterRecord& a = *state.adapters[0];
        return {uint32_t(state.allScreensSame),
                uint32_t(a.leaveBlack),
                uint32_t(a.disableHardware),
                a.storedWidth,
                a.storedHeight,
                uint32_t(a.storedFormat)};
    }
    // The counterpart of taken: fills the state in memory and leaves the registry alone.
    static void put(SaverFrameworkState& state, const ScreenSet& s) {
        AdapterRecord& a = *state.adapters[0];
        state.allScreensSame = int(s.allScreensSame);
        a.leaveBlack = int(s.leaveBlack);
        a.disableHardware = int(s.disableHardware);
        a.storedWidth = s.width;
        a.storedHeight = s.height;
        a.storedFormat = PixelFormat(s.format);
    }

    // Constructed before SetUp opens the key and destroyed after TearDown has closed it, so no
    // handle of the tests is open at either moment.
    SavedRegistryKey saved_{kScratchKey};
    HKEY key_ = nullptr;
    HKEY screen_ = nullptr;
    SaverFrameworkState state_;
};

// A width of 0 stands for the automatic mode.
const ScreenSet kDefaults{0, 0, 0, 0, 0, uint32_t(kFormatUnknown)};
const ScreenSet kOld{0, 0, 0, 640, 480, uint32_t(kFormatR5G6B5)};
// Differs from kOld and from kDefaults in each field except where those two agree with one
// another, so any single value shows which set it came from.
const ScreenSet kNew{1, 1, 1, 800, 600, uint32_t(kFormatX8R8G8B8)};

}  // namespace

TEST_F(RegistryFaults, AFailedReadLeavesTheDefaults) {
    // Stored once, outside the plan, because reading does not change it.
    store(kNew);
    runFaultPlan("display settings read", {FaultKind::kRegistry}, [&] {
        // A new state for each run, or values read by an earlier run would hide a failed read.
        SaverFrameworkState state;
        monitorState(state);
        Win32RegistryKey key(key_, false);
        readScreenSettings(state, key);
        const ScreenSet got = taken(state);
        // Freed before the checks, so the early return below leaks nothing.
        freeAdapterRecords(state);
        if (!faultInjected()) {
            EXPECT_EQ(got, kNew);
            return;
        }
        // Each value is the stored one or its default; a mode missing a part matches no listed mode.
        EXPECT_TRUE(got.allScreensSame == kNew.allScreensSame || got.allScreensSame == kDefaults.allScreensSame);
        EXPECT_TRUE(got.leaveBlack == kNew.leaveBlack || got.leaveBlack == kDefaults.leaveBlack);
        EXPECT_TRUE(got.disableHardware == kNew.disableHardware || got.disableHardware == kDefaults.disableHardware);
        EXPECT_TRUE(got.width == kNew.width || got.width == kDefaults.width);
        EXPECT_TRUE(got.height == kNew.height || got.height == kDefaults.height);
        EXPECT_TRUE(got.format == kNew.format || got.format == kDefaults.format);
    });
}

TEST_F(RegistryFaults, AFailedWriteLeavesTheOldSetTheNewOneOrTheAutomaticMode) {
    runFaultPlan("display settings write", {FaultKind::kRegistry}, [&] {
        // Stored again for each run, since the run before may have written all or part of the new
        // set.
        store(kOld);
        put(state_, kNew);
        Win32RegistryKey key(key_, false);
        writeScreenSettings(state_, key);
        // Noted before readBack, which removes the fault check.
        const bool failed = faultInjected();
        const ScreenSet got = readBack();
        if (!failed) {
            EXPECT_EQ(got, kNew);
            return;
        }
        // The three flags stand alone, so each may be old or new by itself.
        EXPECT_TRUE(got.allScreensSame == kOld.allScreensSame || got.allScreensSame == kNew.allScreensSame);
        EXPECT_TRUE(got.leaveBlack == kOld.leaveBlack || got.leaveBlack == kNew.leaveBlack);
        EXPECT_TRUE(got.disableHardware == kOld.disableHardware || got.disableHardware == kNew.disableHardware);
        // A mode counts only as a whole. 800 by 480 would mix both sets and fail the check, while
        // 0 by 480 passes, as a zero width makes the rest of the mode irrelevant.
        const bool oldMode = got.width == kOld.width && got.height == kOld.height && got.format == kOld.format;
        const bool newMode = got.width == kNew.width && got.height == kNew.height && got.format == kNew.format;
        EXPECT_TRUE(oldMode || newMode || got.width == 0)
            << "a mode of " << got.width << "x" << got.height << " format " << got.format;
    });
}

TEST_F(RegistryFaults, AnAutomaticModeIsWrittenAsAZeroWidth) {
    store(kOld);
    ScreenSet automatic = kNew;
    // Only the width is cleared. The height of 600 and the format are still written and must come
    // back unchanged.
    automatic.width = 0;
    put(state_, automatic);
    Win32RegistryKey key(key_, false);
    writeScreenSettings(state_, key);
    // Read directly, so a value that was deleted instead of set to 0 would show up as 0xFFFFFFFF.
    EXPECT_EQ(getDword(screen_, "Width"), 0u);
    EXPECT_EQ(readBack(), automatic);
}

TEST(PasswordFlagFaults, AFailedReadMeansNoPasswordCheck) {
    SavedRegistryValue saved("Control Panel\\Desktop", "ScreenSaveUsePassword");
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &desktop, nullptr),
              ERROR_SUCCESS);
    // The flag is on, so a false answer below can only come from the failed read.
    putDword(desktop, "ScreenSaveUsePassword", 1);
    RegCloseKey(desktop);
    SaverFrameworkState state;
    // Windows 9x and full screen are set so that the answer depends on the flag alone.
    state.windows9x = 1;
    state.runMode = kModeFullScreen;
    runFaultPlan("password flag read", {FaultKind::kRegistry}, [&] {
        uint32_t value = 0;
        const bool have = readScreenSavePasswordFlag(value);
        // Each failure, whether in the open or in the query, has to be reported as having no
        // value, and that must then mean no check.
        EXPECT_EQ(have, !faultInjected());
        EXPECT_EQ(wantsPasswordCheck(state, have, value), !faultInjected());
    });
}
