// The plug-in check's program: scans DATA\plugins for the three patterns
// with the running system's loading form (or, with --altered, the older
// systems'), says what each registry holds and which libraries of the folder
// are loaded, then adds SONG to a playlist over those plug-ins and prints the
// metadata its look-up gave.
//   pluginprobe DATA SONG [--altered]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "music/engine/enginecontext.h"
#include "music/engine/enginesystem.h"
#include "music/engine/playlist.h"
#include "music/engine/plugins_win32.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"

namespace {

const char* const kPatterns[] = {"*.cvf", "*.cvm", "*.cvd"};

// "loaded NAME 0|1" for every name in the plug-in folder, by the full path a scan loads it by.
void printLoaded(const char* stage, const std::string& folder) {
    for (const std::string& name : platformFindFiles((folder + "\\*").c_str())) {
        const bool loaded = GetModuleHandleA((folder + "\\" + name).c_str()) != nullptr;
        std::printf("%s loaded %s %d\n", stage, name.c_str(), loaded ? 1 : 0);
    }
}

std::string prefsFolder(PrefStore* prefs) {
    char folder[260] = {};
    uint32_t length = sizeof folder;
    return prefs->GetInstallDirectory(folder, &length) == 0 ? folder : "";
}

std::unique_ptr<PluginRegistry> scan(PluginSystem& system, const char* pattern, PrefStore* prefs) {
    // What the system's search itself finds, before the scan picks.
    for (const std::string& name : system.FindFiles(prefsFolder(prefs) + "\\plugins\\" + pattern)) {
        std::printf("found %s %s\n", pattern, name.c_str());
    }
    auto registry = std::make_unique<PluginRegistry>();
    const int32_t code = PluginScanner("plugins", pattern, system).Scan(registry.get(), prefs);
    std::printf("scan %s %d %d\n", pattern, int(code), int(registry->GetCount()));
    for (int32_t i = 0; i < registry->GetCount(); ++i) {
        const PluginEntry* entry = registry->GetAt(i);
        std::printf("entry %s %s|%s\n", pattern, entry->Name().c_str(), entry->Description().c_str());
    }
    return registry;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pluginprobe DATA SONG [--altered]\n");
        return 2;
    }
    const std::string data = argv[1];
    const std::string folder = data + "\\plugins";
    const bool altered = argc > 3 && std::strcmp(argv[3], "--altered") == 0;
    std::printf("search-flags %d\n", pluginSearchFlagsAvailable() ? 1 : 0);
    PluginSystem& system =
        win32PluginSystem(altered ? PluginLoadForm::kAlteredSearchPath : PluginLoadForm::kSearchFlags);

    PrefTable table;
    RegistryPrefStore prefs(table, platformPrefSystem(), data.c_str());
    {
        std::unique_ptr<PluginRegistry> registries[3];
        for (int i = 0; i < 3; ++i) registries[i] = scan(system, kPatterns[i], &prefs);
        printLoaded("scanned", folder);
    }
    printLoaded("released", folder);

    EngineContext context;
    context.prefs = &prefs;
    {
        // The saver's playlist scans for itself; the older form goes in through registries scanned here.
        std::unique_ptr<Playlist> list;
        if (altered) {
            auto formats = scan(system, "*.cvf", &prefs);
            auto metadata = scan(system, "*.cvm", &prefs);
            auto devices = scan(system, "*.cvd", &prefs);
            list = std::make_unique<Playlist>(&context, std::move(formats), std::move(metadata), std::move(devices));
        } else {
            list = std::make_unique<Playlist>(&context);
        }
        if (list->AddItem(argv[2]) != 0) return 3;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (list->IsLookingUp()) {
            if (std::chrono::steady_clock::now() > limit) return 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PlaylistEntry entry;
        if (!list->EntryAt(0, &entry)) return 5;
        std::printf("metadata %d|%s\n", int(entry.metadata.numbers[0]), entry.metadata.texts[0].c_str());
        printLoaded("playing", folder);
    }
    printLoaded("ended", folder);
    return 0;
}
