// The preference table with its defaults and refusals, and the registry store's key.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "music/engine/engineerror.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"

namespace {

// A registry that records what the store does with it.
class FakePrefSystem final : public PrefSystem {
public:
    Key Open(const char* path, uint32_t access) override {
        opened.push_back(path);
        openAccess = access;
        // A null key here is what sends the store on to create its key.
        return existing ? newKey(path) : nullptr;
    }
    Key Create(Key parent, const char* name) override {
        // Records "parent|name", or the name alone without a parent, so the log shows how the
        // levels hang together.
        created.push_back((parent ? names[parent] + "|" : std::string()) + name);
        return creatable ? newKey(name) : nullptr;
    }
    bool SetString(Key key, const char* name, const char* value) override {
        // The prefix is the name the key was opened or created with: a full path for an opened
        // key, the last level only for a created one.
        values[names[key] + "|" + name] = value;
        return true;
    }
    void Close(Key key) override {
        // Null closes are not counted, so the closed count can be compared directly with the
        // number of keys made.
        if (key) ++closed;
    }
    bool FileExists(const char* path) override { return files.count(path) > 0; }

    bool existing = false;
    bool creatable = true;
    std::vector<std::string> opened, created;
    uint32_t openAccess = 0;
    std::map<std::string, std::string> values;
    std::map<std::string, int> files;
    int made = 0, closed = 0;

private:
    Key newKey(const std::string& name) {
        // Counting starts at 1, so a handle is never null and no two keys share one.
        Key key = reinterpret_cast<Key>(uintptr_t(++made));
        names[key] = name;
        return key;
    }
    std::map<Key, std::string> names;
};

std::string text(PrefTable& table, const char* key) {
    char buffer[260];
    uint32_t length = sizeof buffer;
    // A failed read comes back as the length in angle brackets, so a missing key cannot pass for
    // an empty text.
    return table.GetString(key, buffer, &length) == kErrorSuccess ? buffer : "<" + std::to_string(length) + ">";
}

TEST(PrefTable, DefaultsOfTheStore) {
    auto table = std::make_unique<PrefTable>();
    FakePrefSystem system;
    RegistryPrefStore store(*table, system, "C:\\Saver");
    EXPECT_EQ(table->Count(), 51);

    struct Number {
        const char* key;
        int32_t value;
    };
    const Number numbers[] = {
        {"InputBufferSize", 64},
        {"OutputBufferSize", 512},
        {"StreamBufferInterval", 3},
        {"DecoderThreadPriority", 5},
        {"PreBuffer", 0},
        {"PlaylistRepeat", 2},
        {"Volume", 85},
        {"RecentCount", 10},
        {"StreamTitles", 1},
        {"PlayOnAdd", 1},
        {"PlaylistShuffle", 0},
        {"StayOnTop", 0},
    };
    for (const Number& n : numbers) {
        // Starts at a value no row expects, so a read that leaves it untouched shows up.
        int32_t value = -1;
        EXPECT_EQ(store.GetInt(n.key, &value), kErrorSuccess) << n.key;
        EXPECT_EQ(value, n.value) << n.key;
    }
    struct Text {
        const char* key;
        const char* value;
    };
    // The first four follow from the folder given to the constructor. The empty StyleFolder is a
    // real entry, since a missing key would read as a bracketed length.
    const Text texts[] = {
        {"InstallDirectory", "C:\\Saver"},
        {"MusicFolder", "C:\\Saver\\music"},
        {"IndexDirectory", "C:\\Saver\\index"},
        {"DialogFolder", "C:\\Saver"},
        {"Interface", "main"},
        {"OutputDevice", "soundcard.out"},
        {"RecordFolder", "."},
        {"WindowPosition", "-1,-1"},
        {"WindowMode", "MainWindow"},
        {"DefaultFont", "Arial"},
        {"StyleFolder", ""},
        {"ToolbarWindow", "toolbar"},
    };
    for (const Text& t : texts) EXPECT_EQ(text(*table, t.key), t.value) << t.key;

    // Starts as true so that the false below must have come from the store.
    bool flag = true;
    EXPECT_EQ(store.GetPlaylistShuffle(&flag), kErrorSuccess);
    EXPECT_FALSE(flag);
    ASSERT_EQ(store.SetPlaylistRepeat(0), kErrorSuccess);
    int32_t repeat = -1;
    EXPECT_EQ(store.GetPlaylistRepeat(&repeat), kErrorSuccess);
    EXPECT_EQ(repeat, 0);
    // The default for PlaylistRepeat is 2, so a second run that overwrote entries would change the
    // 0 just set.
    EXPECT_EQ(store.SetDefaults(), kErrorSuccess);
    EXPECT_EQ(store.GetPlaylistRepeat(&repeat), kErrorSuccess);
    EXPECT_EQ(repeat, 0) << "defaults fill only what is missing";

    // The one plug-in root.
    char folder[260];
    // Goes in as the buffer's size and may come back as the text's length, so it is set again
    // before the next call.
    uint32_t length = sizeof folder;
    const PrefStore::LibraryDirs dirs = store.FirstLibraryDir(folder, &length);
    EXPECT_NE(dirs, 0);
    EXPECT_STREQ(folder, "C:\\Saver");
    length = sizeof folder;
    // There is a single root, so the first step onward already ends the walk, and it clears the
    // buffer instead of leaving the old folder in it.
    EXPECT_EQ(store.NextLibraryDir(dirs, folder, &length), kErrorNoMoreLibDirs);
    EXPECT_STREQ(folder, "");
    EXPECT_EQ(store.CloseLibraryDirs(dirs), kErrorSuccess);
}

TEST(PrefTable, KeysAndTexts) {
    auto owner = std::make_unique<PrefTable>();
    PrefTable& table = *owner;
    ASSERT_EQ(table.SetString("DefaultFont", "Arial"), kErrorSuccess);
    ASSERT_EQ(table.SetInt("InputBufferSize", 64), kErrorSuccess);

    char buffer[16] = "junk";
    // "Arial" needs 6 bytes with its terminator, so 5 is one too few. The read then empties the
    // buffer rather than giving part of the text.
    uint32_t length = 5;
    EXPECT_EQ(table.GetString("DefaultFont", buffer, &length), kErrorBufferTooSmall);
    EXPECT_STREQ(buffer, "");
    length = 6;
    EXPECT_EQ(table.GetString("defaultfont", buffer, &length), kErrorSuccess);
    EXPECT_STREQ(buffer, "Arial");
    // On success the length no longer counts the terminator: 6 went in and 5 comes out.
    EXPECT_EQ(length, 5u);
    for (const char* key : {"inputbuffersize", "INPUTBUFFERSIZE", "InputBufferSize"}) {
        int32_t value = 0;
        EXPECT_EQ(table.GetInt(key, &value), kErrorSuccess) << key;
        EXPECT_EQ(value, 64) << key;
    }

    // Keys match without regard to case on writing as well, so this replaces the 64 stored under
    // the other spelling.
    ASSERT_EQ(table.SetInt("INPUTBUFFERSIZE", 128), kErrorSuccess);
    EXPECT_EQ(table.Count(), 2) << "setting a known key adds no entry";
    int32_t value = 0;
    table.GetInt("InputBufferSize", &value);
    EXPECT_EQ(value, 128);

    struct Read {
        const char* what;
        int32_t code;
        int32_t expected;
    };
    bool flag = false;
    // The reads run in order while this table is being built. Each "(length = n)" sets the length
    // afresh and yields its address, because an earlier call may have changed it. A value of the
    // wrong type is reported just like a missing one, but bool reads use a different code from int
    // and text reads.
    const Read reads[] = {
        {"bool of a missing key", table.GetBool("NoSuchKey", &flag), kErrorPrefsNotFound},
        {"int of a missing key", table.GetInt("NoSuchKey", &value), kErrorPrefValueNotFound},
        {"text of a missing key", table.GetString("NoSuchKey", buffer, &(length = 16)), kErrorPrefValueNotFound},
        {"int of a text", table.GetInt("DefaultFont", &value), kErrorPrefValueNotFound},
        {"bool of a text", table.GetBool("DefaultFont", &flag), kErrorPrefsNotFound},
        {"text of a number", table.GetString("InputBufferSize", buffer, &(length = 16)), kErrorPrefValueNotFound},
        {"no key", table.GetInt(nullptr, &value), kErrorInvalidParameter},
        {"no length", table.GetString("DefaultFont", buffer, nullptr), kErrorInvalidParameter},
        {"no buffer with a length", table.GetString("DefaultFont", nullptr, &(length = 4)), kErrorInvalidParameter},
        {"no text", table.SetString("DefaultFont", nullptr), kErrorInvalidParameter},
    };
    for (const Read& r : reads) EXPECT_EQ(r.code, r.expected) << r.what;
    ASSERT_EQ(table.SetBool("StayOnTop", true), kErrorSuccess);
    EXPECT_EQ(table.GetBool("StayOnTop", &flag), kErrorSuccess);
    EXPECT_TRUE(flag);
}

TEST(PrefTable, RefusesWhatDoesNotFit) {
    auto table = std::make_unique<PrefTable>();
    // 259 characters and a terminator fill 260 bytes, which is the most a key or a text may take.
    // One more character is refused.
    const std::string longest(259, 'v');
    const std::string tooLong(260, 'v');
    ASSERT_EQ(table->SetString("Folder", "C:\\a"), kErrorSuccess);
    EXPECT_EQ(table->SetString("Folder", tooLong.c_str()), kErrorBufferTooSmall);
    EXPECT_EQ(text(*table, "Folder"), "C:\\a") << "a refused text changes nothing";
    EXPECT_EQ(table->SetString(tooLong.c_str(), "x"), kErrorBufferTooSmall);
    EXPECT_EQ(table->SetInt(tooLong.c_str(), 1), kErrorBufferTooSmall);
    // Neither refused key left an entry behind, so only "Folder" is counted.
    EXPECT_EQ(table->Count(), 1);
    ASSERT_EQ(table->SetString(longest.c_str(), longest.c_str()), kErrorSuccess);
    EXPECT_EQ(text(*table, longest.c_str()), longest);

    // Two entries exist by now, so the new keys run from "Key2" up to one below the capacity, and
    // the table ends exactly full.
    for (int i = table->Count(); i < PrefTable::kCapacity; ++i) {
        ASSERT_EQ(table->SetInt(("Key" + std::to_string(i)).c_str(), i), kErrorSuccess);
    }
    EXPECT_EQ(table->SetInt("OneTooMany", 1), kErrorBufferTooSmall);
    EXPECT_EQ(table->SetString("OneTooMany", "x"), kErrorBufferTooSmall);
    EXPECT_FALSE(table->Contains("OneTooMany"));
    EXPECT_EQ(table->Count(), PrefTable::kCapacity);
    // Replaces the value of "Key199", which the loop added, and so needs no free slot.
    EXPECT_EQ(table->SetInt("key199", -5), kErrorSuccess) << "a full table still takes known keys";
    int32_t value = 0;
    EXPECT_EQ(table->GetInt("Key199", &value), kErrorSuccess);
    EXPECT_EQ(value, -5);
}

TEST(RegistryPrefStore, OpensOrCreatesItsKey) {
    struct Case {
        bool existing;
        bool creatable;
        bool installed;  // musicplayer.exe in the current folder
    };
    // In turn: the key exists, it must be created, it exists with the player installed, and the
    // player is installed but no key can be had.
    const Case cases[] = {{true, true, false}, {false, true, false}, {true, true, true}, {false, false, true}};
    for (const Case& c : cases) {
        FakePrefSystem system;
        system.existing = c.existing;
        system.creatable = c.creatable;
        if (c.installed) system.files["C:\\Saver\\musicplayer.exe"] = 1;
        auto table = std::make_unique<PrefTable>();
        {
            // Lives in an inner scope so that its destructor has run before the opened and closed
            // keys are compared.
            RegistryPrefStore store(*table, system, "C:\\Saver");
            EXPECT_EQ(store.HasKey(), c.existing || c.creatable);
            ASSERT_EQ(system.opened, std::vector<std::string>{"SOFTWARE\\Varnholt\\Corvanel\\Mp3player"});
            EXPECT_EQ(system.openAccess, 0x2001Fu);
            // Each level is created under the one before it, and only the first has no parent.
            const std::vector<std::string> levels = {"SOFTWARE\\Varnholt", "SOFTWARE\\Varnholt|Corvanel",
                                                     "Corvanel|Mp3player"};
            if (c.existing) {
                EXPECT_TRUE(system.created.empty());
            } else if (c.creatable) {
                EXPECT_EQ(system.created, levels) << "made level by level";
            }
            std::map<std::string, std::string> written;
            // Folders are written only when the player's program is found and there is a key to
            // write to. In the last case the program is there but the key is not, so nothing is
            // written.
            if (c.installed && store.HasKey()) {
                // The fake names an opened key by its full path and a created one by its last
                // level, so the expected prefix depends on how the key was obtained.
                const std::string key = c.existing ? "SOFTWARE\\Varnholt\\Corvanel\\Mp3player" : "Mp3player";
                written[key + "|InstallDirectory"] = "C:\\Saver";
                written[key + "|IndexDirectory"] = "C:\\Saver\\idx";
            }
            EXPECT_EQ(system.values, written);
            EXPECT_EQ(table->Count(), 51) << "the defaults, with or without a key";
        }
        // Includes the intermediate levels made on the way to the key, not just the final one.
        EXPECT_EQ(system.closed, system.made) << "every key it opened is closed";
    }

    // A component's store opens its own key and sets no defaults.
    FakePrefSystem system;
    system.existing = true;
    auto table = std::make_unique<PrefTable>();
    RegistryPrefStore store(*table, system, nullptr);
    EXPECT_FALSE(table->Contains("InstallDirectory")) << "no current folder, no folder defaults";
    // Four fewer than the 51 with a folder: the install, music, index and dialog folders are left
    // out.
    EXPECT_EQ(table->Count(), 47);
    // The caller owns the component's store, which is destroyed here before the main store and the
    // table.
    std::unique_ptr<PrefStore> component(store.OpenComponent("Skins"));
    ASSERT_TRUE(component);
    // The component's name takes the place of the last level, so its key lies beside the player's
    // and not beneath it.
    EXPECT_EQ(system.opened.back(), "SOFTWARE\\Varnholt\\Corvanel\\Skins");
    EXPECT_EQ(component->SetInt("Volume", 40), kErrorSuccess);
    int32_t volume = 0;
    // Read through the main store although it was written through the component's, and the default
    // of 85 is gone.
    EXPECT_EQ(store.GetInt("Volume", &volume), kErrorSuccess);
    EXPECT_EQ(volume, 40) << "one table behind every store";
}

TEST(RegistryPrefStore, TheSystemsStore) {
    // Built without arguments, it uses the real platform and the process's current folder, so the
    // checks avoid naming a particular path.
    RegistryPrefStore store;
#ifdef _WIN32
    EXPECT_TRUE(store.HasKey()) << "opened or created under the user's hive";
#else
    EXPECT_FALSE(store.HasKey()) << "the native build has no registry";
#endif
    char folder[260];
    uint32_t length = sizeof folder;
    EXPECT_EQ(store.GetInstallDirectory(folder, &length), kErrorSuccess);
    EXPECT_GT(length, 0u) << "the current folder";
    int32_t priority = 0;
    EXPECT_EQ(store.GetDecoderThreadPriority(&priority), kErrorSuccess);
    EXPECT_EQ(priority, 5);
}

}  // namespace
