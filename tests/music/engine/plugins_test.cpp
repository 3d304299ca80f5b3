// The plug-in registry with in-process libraries, which found names the scan
// loads and by which path, what it keeps, unloads and describes (over a
// stand-in for the system's loader), and the playlist that drops a library
// whose "Initialize" makes nothing and unloads the rest after their objects.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/playlist.h"
#include "music/engine/plugins.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"
#include "tests/rig/scratchdir.h"
#include "tests/music/engine/pipelinerig.h"

namespace {

// Exercises plug-in handling in layers: a registry filled by hand, the name and path rules, a scan
// over a fake loader, and a playlist built from the scanned registries. The fake loader writes its
// loads and unloads to one log, and the tag reader's destructor writes to the same log through a
// global pointer, so the order of object deletion and library unload can be compared as one list.
// That pointer must be set while a tag reader can still be destroyed, which the scan fixture takes
// care of.
struct FormatPlugin final : PluginObject {
    explicit FormatPlugin(EngineContext* c) : context(c) {}
    EngineContext* context;
};

PluginObject* makeFormatPlugin(EngineContext* context) { return new FormatPlugin(context); }
// Stands for a library whose entry point exists but makes no object, which differs from a library
// that has no entry point.
PluginObject* refuse(EngineContext*) { return nullptr; }

class PluginTest : public ScratchDir {};

TEST_F(PluginTest, RegistryKeepsInProcessEntriesInOrder) {
    PluginRegistry registry;
    ASSERT_TRUE(registry.Add(new PluginEntry("plugins\\m3u.cvf", "m3u.cvf", makeFormatPlugin)));
    ASSERT_TRUE(registry.Add(new PluginEntry("plugins\\none.cvm", "none.cvm", refuse)));
    // A null entry is refused and takes no slot, so the count below is still 2.
    EXPECT_FALSE(registry.Add(nullptr));
    ASSERT_EQ(registry.GetCount(), 2);
    // With two entries the valid indexes are 0 and 1, so both the count itself and a negative
    // index answer null.
    EXPECT_EQ(registry.GetAt(2), nullptr);
    EXPECT_EQ(registry.GetAt(-1), nullptr);
    EXPECT_EQ(registry.GetAt(1)->Name(), "none.cvm");
    EXPECT_EQ(registry.GetAt(0)->Description(), "m3u.cvf") << "the name until a product name is known";

    EngineContext context;
    // The caller owns what Initialize returns. Being declared after the registry and the context,
    // the object is destroyed before both.
    std::unique_ptr<PluginObject> plugin(registry.GetAt(0)->Initialize(&context));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(static_cast<FormatPlugin*>(plugin.get())->context, &context) << "made with the engine's context";
    EXPECT_EQ(registry.GetAt(1)->Initialize(&context), nullptr);

    // Indexes outside the range are ignored. Removing index 0 then moves the second entry down,
    // which is why "none.cvm" is found at 0 afterwards.
    registry.RemoveAt(2);
    registry.RemoveAt(-1);
    registry.RemoveAt(0);
    ASSERT_EQ(registry.GetCount(), 1);
    EXPECT_EQ(registry.GetAt(0)->Name(), "none.cvm");
}

TEST_F(PluginTest, FilesThatAreNotLibrariesAndMissingPartsAddNothing) {
    // Files that look like plug-ins in the data folder, which is also the current folder.
    writeFile("plugins/m3u.cvf", "MZ not a library");
    // This copy lies beside the plugins folder, so it is within reach of a lookup that drops the
    // folder from the path.
    writeFile("m3u.cvf", "MZ");
    auto table = std::make_unique<PrefTable>();
    RegistryPrefStore prefs(*table, platformPrefSystem(), ".");
    for (const char* pattern : {"*.cvf", "*.cvm", "*.cvd"}) {
        PluginRegistry registry;
        PluginScanner scanner("plugins", pattern);
        // For "*.cvf" a name matches but its content cannot be loaded, while the other two
        // patterns match no file at all. Both situations end in the same code.
        EXPECT_EQ(scanner.Scan(&registry, &prefs), kErrorNoFilesFound) << pattern;
        EXPECT_EQ(registry.GetCount(), 0) << pattern;
    }
    PluginRegistry registry;
    // A missing folder, pattern, registry or preference store is answered with the ordinary
    // "nothing found" code, so a caller needs no separate check.
    EXPECT_EQ(PluginScanner(nullptr, "*.cvf").Scan(&registry, &prefs), kErrorNoFilesFound);
    EXPECT_EQ(PluginScanner("plugins", nullptr).Scan(&registry, &prefs), kErrorNoFilesFound);
    EXPECT_EQ(PluginScanner("plugins", "*.cvf").Scan(nullptr, &prefs), kErrorNoFilesFound);
    EXPECT_EQ(PluginScanner("plugins", "*.cvf").Scan(&registry, nullptr), kErrorNoFilesFound);
}

TEST(PluginNames, OnlyPlainNamesWithThePatternsOwnExtensionAreLoaded) {
    struct Case {
        const char* name;
        const char* pattern;
        bool loaded;
    };
    // A name passes only if it is a bare file name ending in exactly the pattern's extension,
    // compared without regard to case. Thus "a.b.cvf" passes for "*.cvf", but "tags.cvm." and
    // "cvm" fail for "*.cvm". A pattern without a star and a fixed extension admits no name.
    const Case cases[] = {
        {"tags.cvm", "*.cvm", true},      {"TAGS.CVM", "*.cvm", true},
        {"tags.cvm", "\\*.cvm", true},    {"a.b.cvf", "*.cvf", true},
        {"x.cvmx", "*.cvm", false},  // found through its short name
        {"tags.cv", "*.cvm", false},      {"tags.cvm.txt", "*.cvm", false},
        {"tags.cvm.", "*.cvm", false},    {"tags.cvm ", "*.cvm", false},
        {"cvm", "*.cvm", false},          {"", "*.cvm", false},
        {"..", "*.cvm", false},           {"sub\\tags.cvm", "*.cvm", false},
        {"sub/tags.cvm", "*.cvm", false}, {"C:tags.cvm", "*.cvm", false},
        {"tags?.cvm", "*.cvm", false},  // the search's stand-in for a character it cannot give
        {"tags*.cvm", "*.cvm", false},    {"ta\tgs.cvm", "*.cvm", false},
        {"tags.cvm", "*.cv?", false},  // only a fixed extension names what to load
        {"tags.cvm", "tags.cvm", false},  {"tags.cvm", "*.", false},
        {"tags.cvm", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPluginFileName(c.name, c.pattern), c.loaded) << '"' << c.name << "\" for " << c.pattern;
    }
}

TEST(PluginNames, PathsAreJoinedOnceAndNeverCut) {
    EXPECT_EQ(joinPluginPath("C:\\data", "plugins"), "C:\\data\\plugins");
    EXPECT_EQ(joinPluginPath("C:\\data", "\\plugins"), "C:\\data\\plugins");
    // The root is 8 characters short of the limit, and a separator plus "plugins" is 1 + 7 = 8, so
    // the joined path lands exactly on the limit, which is still allowed.
    const std::string root(kMaximumPluginPath - 8, 'd');
    EXPECT_EQ(joinPluginPath(root, "plugins").size(), kMaximumPluginPath);
    // One character more passes the limit, and the result is empty rather than a shortened path
    // that could name another file.
    EXPECT_EQ(joinPluginPath(root, "plugins2"), "");
    EXPECT_EQ(joinPluginPath(root, "\\plugins").size(), kMaximumPluginPath) << "no second separator";
}

// What the stand-in's file search finds and how each library behaves.
struct FakeLibrary {
    // False makes Load answer null, like a file the system cannot load.
    bool loads = true;
    PluginInitialize initialize = nullptr;
    // When empty, ReadProductName fails and the entry has to fall back on its file name.
    std::string product;
};

// The system's loader, in-process: libraries by path, and a log of what happened to them.
class FakePluginSystem final : public PluginSystem {
public:
    // Returns the whole list whatever the pattern, so it is the scanner's own name check that
    // keeps wrong extensions out.
    std::vector<std::string> FindFiles(const std::string& search) override {
        searches.push_back(search);
        return found;
    }
    Module Load(const std::string& path) override {
        const auto it = libraries.find(path);
        // Logged before the outcome is known, so failed attempts appear in the log too, while the
        // loaded list holds successes only.
        log.push_back("load " + path);
        if (it == libraries.end() || !it->second.loads) return nullptr;
        loaded.push_back(path);
        // The module handle is the address of the map's element. A std::map keeps that address
        // valid when other libraries are added.
        return &it->second;
    }
    PluginInitialize FindInitialize(Module module) override { return static_cast<FakeLibrary*>(module)->initialize; }
    void Unload(Module module) override {
        // A handle carries no path, so the library is found again by comparing addresses.
        for (auto it = libraries.begin(); it != libraries.end(); ++it) {
            if (&it->second != module) continue;
            log.push_back("unload " + it->first);
            std::erase(loaded, it->first);
        }
    }
    bool ReadProductName(const std::string& path, std::string* name) override {
        const auto it = libraries.find(path);
        if (it == libraries.end() || it->second.product.empty()) return false;
        *name = it->second.product;
        return true;
    }

    std::vector<std::string> found;
    std::map<std::string, FakeLibrary> libraries;
    std::vector<std::string> searches;
    std::vector<std::string> loaded;
    std::vector<std::string> log;
};

// The tag reader's destructor uses this without a null check.
std::vector<std::string>* objectLog = nullptr;

class TagReader final : public MetadataPlugin {
public:
    ~TagReader() override { objectLog->push_back("delete tag reader"); }
    int32_t ReadMetadata(const char* url, TrackMetadata* metadata) override {
        metadata->texts[0] = std::string("tag of ") + url;
        return 0;
    }
    int32_t GetPriority() override { return 0; }
};

// Answers null without a context, so an object exists only if the caller passed one on.
PluginObject* makeTagReader(EngineContext* context) { return context ? new TagReader : nullptr; }

constexpr const char* kRoot = "C:\\data";

class PluginScanTest : public ::testing::Test {
protected:
    PluginScanTest() { objectLog = &system_.log; }
    // Cleared because the log belongs to a member that is about to be destroyed.
    ~PluginScanTest() override { objectLog = nullptr; }

    void add(const std::string& name, FakeLibrary library) {
        system_.found.push_back(name);
        // Keyed by the full path the scanner is expected to build, so a load by bare name would
        // miss the library.
        system_.libraries[std::string(kRoot) + "\\plugins\\" + name] = std::move(library);
    }
    static std::string path(const std::string& name) { return std::string(kRoot) + "\\plugins\\" + name; }

    PrefTable table_;
    NoRegistry registry_;
    // Holds on to the table and the registry declared above it, so these must stay earlier in the
    // member order.
    RegistryPrefStore prefs_{table_, registry_, kRoot};
    FakePluginSystem system_;
};

TEST_F(PluginScanTest, KeepsTheLibrariesWithInitializeAndUnloadsTheRest) {
    add("tags.cvm", {true, makeTagReader, "Tag Reader"});
    add("plain.cvm", {true, makeTagReader, ""});
    add("nothing.cvm", {true, nullptr, "No Entry"});
    add("broken.cvm", {false, makeTagReader, ""});
    add("x.cvmx", {true, makeTagReader, "Wrong Extension"});
    auto registry = std::make_unique<PluginRegistry>();
    // A scan that kept something ends with the code for running out of plug-in roots, not with
    // kErrorSuccess.
    EXPECT_EQ(PluginScanner("plugins", "*.cvm", system_).Scan(registry.get(), &prefs_), kErrorNoMoreLibDirs);
    EXPECT_EQ(system_.searches, std::vector<std::string>{"C:\\data\\plugins\\*.cvm"});

    ASSERT_EQ(registry->GetCount(), 2);
    EXPECT_EQ(registry->GetAt(0)->Name(), "tags.cvm");
    EXPECT_EQ(registry->GetAt(0)->Path(), path("tags.cvm"));
    EXPECT_EQ(registry->GetAt(0)->Description(), "Tag Reader");
    EXPECT_EQ(registry->GetAt(1)->Description(), "plain.cvm") << "no product name: the file's name";
    // A library without an entry point is unloaded before the next one is loaded. The broken one
    // has a load but no unload, since it never gave a module.
    const std::vector<std::string> expectedLog = {"load " + path("tags.cvm"), "load " + path("plain.cvm"),
                                                  "load " + path("nothing.cvm"), "unload " + path("nothing.cvm"),
                                                  "load " + path("broken.cvm")};
    EXPECT_EQ(system_.log, expectedLog) << "the name with a longer extension is never loaded";
    EXPECT_EQ(system_.loaded, (std::vector<std::string>{path("tags.cvm"), path("plain.cvm")}));

    registry.reset();
    EXPECT_TRUE(system_.loaded.empty()) << "destroying the registry unloads its libraries";
}

TEST_F(PluginScanTest, NothingToLoadAnswersNoFilesFound) {
    struct Case {
        const char* name;
        std::string root;  // empty: no plug-in root at all
        std::vector<std::string> files;
        bool searched;
    };
    // The search adds "\plugins\*.cvm", 14 characters, and ends 6 below the limit. The file's path
    // adds 9 + 15 = 24 and ends 4 above it. With a root only 10 short, the search itself is
    // already 4 too long.
    const std::string longRoot(kMaximumPluginPath - 20, 'r');  // the search fits, a long name's path does not
    const Case cases[] = {
        {"no root", "", {"tags.cvm"}, false},
        {"an empty folder", kRoot, {}, true},
        {"only libraries without Initialize", kRoot, {"nothing.cvm"}, true},
        {"a root too long for the search", std::string(kMaximumPluginPath - 10, 'r'), {"tags.cvm"}, false},
        {"a name too long for the path", longRoot, {"a-long-name.cvm"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePluginSystem system;
        for (const std::string& file : c.files) {
            system.found.push_back(file);
            system.libraries[c.root + "\\plugins\\" + file] = {true, file == "nothing.cvm" ? nullptr : makeTagReader,
                                                               ""};
        }
        PrefTable table;
        // A null folder leaves the store without an install directory, and so without a root to
        // scan.
        RegistryPrefStore prefs(table, registry_, c.root.empty() ? nullptr : c.root.c_str());
        PluginRegistry registry;
        EXPECT_EQ(PluginScanner("plugins", "*.cvm", system).Scan(&registry, &prefs), kErrorNoFilesFound);
        EXPECT_EQ(registry.GetCount(), 0);
        EXPECT_EQ(!system.searches.empty(), c.searched);
        // Also covers the library without an entry point, which was loaded and had to be unloaded
        // again.
        EXPECT_TRUE(system.loaded.empty());
    }
}

TEST_F(PluginScanTest, ThePlaylistDropsLibrariesThatMakeNothingAndUnloadsTheRestAfterTheirObjects) {
    add("refuses.cvm", {true, refuse, ""});
    add("tags.cvm", {true, makeTagReader, "Tag Reader"});
    add("format.cvm", {true, makeFormatPlugin, ""});  // makes an object of another kind
    add("refuses.cvf", {true, refuse, ""});
    add("tags.cvd", {true, makeTagReader, ""});
    std::unique_ptr<PluginRegistry> registries[3];
    const char* const patterns[3] = {"*.cvf", "*.cvm", "*.cvd"};
    // The fake search returns all five names each time, and the extension check splits them 1, 3
    // and 1 over the registries.
    for (int i = 0; i < 3; ++i) {
        registries[i] = std::make_unique<PluginRegistry>();
        ASSERT_EQ(PluginScanner("plugins", patterns[i], system_).Scan(registries[i].get(), &prefs_),
                  kErrorNoMoreLibDirs);
    }
    ASSERT_EQ(registries[1]->GetCount(), 3);

    // Declared before the playlist so that the context outlives it.
    EngineRig rig;
    auto list = std::make_unique<Playlist>(&rig.context, std::move(registries[0]), std::move(registries[1]),
                                           std::move(registries[2]));
    // Building the playlist leaves one library loaded. The others made nothing or an object of the
    // wrong kind for their list, such as the tag reader offered as a device.
    EXPECT_EQ(system_.loaded, std::vector<std::string>{path("tags.cvm")});
    EXPECT_TRUE(list->Formats().empty());
    EXPECT_TRUE(list->Devices().empty());

    ASSERT_EQ(list->AddItem("C:\\music\\song.mp3"), kErrorSuccess);
    // The metadata is filled in after AddItem returns, so the entry is read only once its update
    // event has come.
    ASSERT_TRUE(rig.player.WaitFor(kEventEntryUpdated));
    PlaylistEntry entry;
    ASSERT_TRUE(list->EntryAt(0, &entry));
    EXPECT_EQ(entry.metadata.texts[0], "tag of C:\\music\\song.mp3");

    // Drops the loads and early unloads so that the comparison below sees only the teardown.
    system_.log.clear();
    list.reset();
    // The object goes first because its destructor would be code inside the library, which is gone
    // once the library is unloaded.
    EXPECT_EQ(system_.log, (std::vector<std::string>{"delete tag reader", "unload " + path("tags.cvm")}));
    EXPECT_TRUE(system_.loaded.empty());
}

}  // namespace
