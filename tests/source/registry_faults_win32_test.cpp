// The saver's own key in Wine's registry with every open, query and create
// failing in turn: without "installdir" the start folder stays the data
// folder; without the key the display settings keep their defaults and a
// save writes none of them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "coms/shared.h"
#include "source/config.h"
#include "source/configdialog_win32.h"
#include "source/saverapp.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/savedglobal.h"
#include "tests/rig/savedregistry_win32.h"
#include "tests/rig/scratchdir.h"

namespace {

std::string currentFolder() {
    char path[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

HKEY createKey(const std::string& path) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

uint32_t getDword(const std::string& path, const char* name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFFu;
    const LONG r = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? data : 0xFFFFFFFFu;
}

class SaverKeyFaults : public ScratchDir {
protected:
    // Each case starts without the key, whatever earlier checks of the run
    // left in it: a stored adapter ID would make the screen's values another
    // adapter's. The guard puts the key back after.
    void SetUp() override {
        ScratchDir::SetUp();
        SHDeleteKeyA(HKEY_CURRENT_USER, saverKeyPath().c_str());
    }

    SavedRegistryKey savedKey_{saverKeyPath()};
    SavedGlobal<decltype(dataFolderPath)> savedFolder_{dataFolderPath};
};

// An application with one monitor and its adapter, as the framework would have listed them.
struct OneScreenApp : SaverApp {
    OneScreenApp() {
        monitorCount = 1;
        monitors[0].monitor = reinterpret_cast<MonitorHandle>(1);
        monitors[0].adapterOrdinal = 0;
        adapters[0] = new AdapterRecord();
        adapterCount = 1;
    }
    ~OneScreenApp() override { freeAdapterRecords(); }
};

}  // namespace

TEST_F(SaverKeyFaults, WithoutInstallDirTheStartFolderStaysTheDataFolder) {
    const std::string start = currentFolder();
    const std::string data = (std::filesystem::path(start) / "data").string();
    std::filesystem::create_directories(data);
    HKEY key = createKey(saverKeyPath());
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             DWORD(data.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    runFaultPlan("data folder from the registry", {FaultKind::kRegistry}, [&] {
        SetCurrentDirectoryA(start.c_str());
        std::snprintf(dataFolderPath, sizeof dataFolderPath, "%s", start.c_str());
        std::unique_ptr<Settings> settings(createSystemSettings());
        settings->load();
        const std::string expected = faultInjected() ? start : data;
        EXPECT_EQ(currentFolder(), expected);
        EXPECT_STREQ(dataFolderPath, expected.c_str());
    });
    SetCurrentDirectoryA(start.c_str());
}

TEST_F(SaverKeyFaults, WithoutTheKeyTheDisplaySettingsKeepTheirDefaults) {
    HKEY screen = createKey(saverKeyPath() + "\\Screen 1");
    ASSERT_NE(screen, nullptr);
    const DWORD width = 800;
    ASSERT_EQ(RegSetValueExA(screen, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof width),
              ERROR_SUCCESS);
    RegCloseKey(screen);
    runFaultPlan("display settings at start", {FaultKind::kRegistry}, [&] {
        OneScreenApp app;
        EXPECT_EQ(app.loadSettings(), kResultOk);
        const uint32_t got = app.adapters[0]->storedWidth;
        // The first call opens the key: without it nothing is read; a value that fails keeps its default.
        if (!faultInjected())
            EXPECT_EQ(got, 800u);
        else if (faultplan::firstFailing == 1)
            EXPECT_EQ(got, 0u);
        else
            EXPECT_TRUE(got == 800u || got == 0u) << got;
    });
}

TEST_F(SaverKeyFaults, ASaveWithoutTheKeyWritesNoDisplaySettings) {
    OneScreenApp app;
    app.allScreensSame = 1;
    std::snprintf(dataFolderPath, sizeof dataFolderPath, "%s", currentFolder().c_str());
    runFaultPlan("display settings saved", {FaultKind::kRegistry}, [&] {
        SHDeleteKeyA(HKEY_CURRENT_USER, saverKeyPath().c_str());
        std::unique_ptr<Settings> settings(createSystemSettings());
        settings->save();
        const uint32_t written = getDword(saverKeyPath(), "AllScreensSame");
        if (!faultInjected()) EXPECT_EQ(written, 1u);
        // Written whole or not at all: a single value.
        EXPECT_TRUE(written == 1u || written == 0xFFFFFFFFu);
    });
}
