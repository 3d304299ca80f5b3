// The engine's plug-ins and preference key on Wine, with every library load,
// entry look-up and registry call failing in turn: a plug-in that cannot be
// loaded or entered is skipped and left unloaded while the others are kept;
// the player's preferences are their defaults whatever the registry does, and
// a write that fails loses nothing the key held.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "music/engine/engineerror.h"
#include "music/engine/plugins.h"
#include "music/engine/plugins_win32.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"
#include "tests/music/engine/pipelinerig.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/savedregistry_win32.h"
#include "tests/rig/scratchdir.h"

namespace {

bool isLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

std::string tableString(PrefTable& table, const char* key) {
    char text[300] = {};
    uint32_t length = sizeof text;
    return table.GetString(key, text, &length) == kErrorSuccess ? text : "(none)";
}

const char kVendorPath[] = "SOFTWARE\\Varnholt";
const char kPlayerPath[] = "SOFTWARE\\Varnholt\\Corvanel\\Mp3player";

// A string value of the player's key; "(none)" without the key or the value.
std::string keyString(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPlayerPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
    char text[300] = {};
    DWORD size = sizeof text - 1;
    const LONG r = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? text : "(none)";
}

void storeString(HKEY key, const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
}

class PluginFaults : public ScratchDir {};

class PlayerKeyFaults : public ScratchDir {
protected:
    SavedRegistryKey saved_{kVendorPath};
};

}  // namespace

TEST_F(PluginFaults, APluginThatCannotBeLoadedOrEnteredIsSkippedAndTheOthersKept) {
    const std::filesystem::path library = std::filesystem::path(CORVANEL_BUILD_DIR) / "bin" / "tagplugin.dll";
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    const std::string folder = std::filesystem::current_path().string();
    std::filesystem::create_directories("plugins");
    for (const char* name : {"first.cvm", "second.cvm"})
        std::filesystem::copy_file(library, std::filesystem::path("plugins") / name);
    PrefTable table;
    NoRegistry keys;  // the plug-in scan's folder is the one given
    RegistryPrefStore prefs(table, keys, folder.c_str());
    for (const PluginLoadForm form : {PluginLoadForm::kSearchFlags, PluginLoadForm::kAlteredSearchPath}) {
        SCOPED_TRACE(form == PluginLoadForm::kSearchFlags ? "search flags" : "altered search path");
        PluginSystem& system = win32PluginSystem(form);
        // Each plug-in is loaded, then its "Initialize" looked up: four calls.
        const int faults = runFaultPlan("plug-in scan", {FaultKind::kLibrary}, [&] {
            // The failing call's plug-in is skipped, and with persistent faults every one after it.
            const long long first = faultplan::firstFailing;
            const int kept = first > 4 ? 2 : faultplan::persistent && first <= 2 ? 0 : 1;
            {
                PluginRegistry registry;
                const int32_t code = PluginScanner("plugins", "*.cvm", system).Scan(&registry, &prefs);
                ASSERT_EQ(registry.GetCount(), kept);
                EXPECT_EQ(code, kept == 0 ? kErrorNoFilesFound : kErrorNoMoreLibDirs);
                for (const char* name : {"first.cvm", "second.cvm"}) {
                    bool listed = false;
                    for (int i = 0; i < registry.GetCount(); ++i) listed |= registry.GetAt(i)->Name() == name;
                    EXPECT_EQ(isLoaded(folder + "\\plugins\\" + name), listed) << name << ": skipped but loaded";
                }
            }
            for (const char* name : {"first.cvm", "second.cvm"})
                EXPECT_FALSE(isLoaded(folder + "\\plugins\\" + name)) << name << " stays loaded";
        });
        EXPECT_EQ(faults, 8);
    }
}

TEST(PluginLoading, WithoutAddDllDirectoryTheOlderSystemsFormIsTaken) {
    runFaultPlan("search flags look-up", {FaultKind::kLibrary}, [&] {
        const bool available = pluginSearchFlagsAvailable();
        EXPECT_EQ(available, !faultInjected()) << "Wine has AddDllDirectory";
    });
}

TEST_F(PlayerKeyFaults, ThePreferencesAreTheDefaultsAndAFailedWriteLosesNothingStored) {
    const std::string folder = std::filesystem::current_path().string();
    writeFile("musicplayer.exe", "MZ");  // the family's player is installed here: its folders are written
    const std::string oldFolder = "C:\\Old Player";
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "the key holds values" : "no key");
        runFaultPlan("player's key", {FaultKind::kRegistry}, [&] {
            SHDeleteKeyA(HKEY_CURRENT_USER, kPlayerPath);
            if (stored) {
                HKEY key = nullptr;
                ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPlayerPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                          nullptr),
                          ERROR_SUCCESS);
                storeString(key, "InstallDirectory", oldFolder);
                storeString(key, "IndexDirectory", oldFolder + "\\idx");
                storeString(key, "Skin", "blue");
                RegCloseKey(key);
            }
            PrefTable table;
            {
                RegistryPrefStore prefs(table, platformPrefSystem(), folder.c_str());
                if (!faultInjected()) {
                    EXPECT_TRUE(prefs.HasKey());
                }
            }
            // Nothing is read back: the table holds the defaults in every case.
            EXPECT_EQ(tableString(table, "InstallDirectory"), folder);
            EXPECT_EQ(tableString(table, "MusicFolder"), folder + "\\music");
            EXPECT_EQ(tableString(table, "IndexDirectory"), folder + "\\index");
            EXPECT_EQ(tableString(table, "Interface"), "main");
            EXPECT_EQ(tableString(table, "OutputDevice"), "soundcard.out");
            // Each value is the new one, or what was there before the failed write.
            const std::string before = stored ? oldFolder : "(none)";
            const std::string install = keyString("InstallDirectory");
            const std::string index = keyString("IndexDirectory");
            if (!faultInjected()) {
                EXPECT_EQ(install, folder);
                EXPECT_EQ(index, folder + "\\idx");
            } else {
                EXPECT_TRUE(install == folder || install == before) << install;
                EXPECT_TRUE(index == folder + "\\idx" || index == (stored ? before + "\\idx" : before)) << index;
            }
            EXPECT_EQ(keyString("Skin"), stored ? "blue" : "(none)") << "a value of the key was lost";
        });
    }
}
