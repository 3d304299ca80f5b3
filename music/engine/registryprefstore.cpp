/*
 * Serves preferences from a shared PrefTable while holding a registry key of its own, which
 * receives values only when Initialize finds the other program. The player's constructor opens or
 * creates the key and then runs Initialize, which applies the defaults. OpenComponent builds
 * another store over the same table and system, with a different key and without that step. The
 * destructor closes the key.
 */
#include "music/engine/registryprefstore.h"

#include <new>
#include <string>

#include "music/engine/preftable.h"

namespace {

const char* const kVendorKey = "SOFTWARE\\Varnholt";
const char* const kProductKey = "Corvanel";
const char* const kPlayerComponent = "Mp3player";

struct CurrentFolder {
    // The call fills text and its result becomes known; get turns a failure into null, which the
    // store takes as an unknown folder.
    CurrentFolder() : known(platformCurrentFolder(text, sizeof text)) {}
    const char* get() const { return known ? text : nullptr; }
    char text[260];
    bool known;
};

}  // namespace

// The temporary CurrentFolder lives until the delegated constructor has finished, long enough for
// its text to be copied into folder_.
RegistryPrefStore::RegistryPrefStore()
    : RegistryPrefStore(PrefTable::Process(), platformPrefSystem(), CurrentFolder().get()) {}

RegistryPrefStore::RegistryPrefStore(PrefTable& table, PrefSystem& system, const char* currentFolder)
    : table_(table),
      system_(system),
      knowsFolder_(currentFolder != nullptr),
      folder_(currentFolder ? currentFolder : "") {
    OpenKey(kPlayerComponent);
    Initialize();
}

// The unnamed bool only tells this overload apart from the public one, whose other parameters have
// the same types. knowsFolder_ stays false.
RegistryPrefStore::RegistryPrefStore(PrefTable& table, PrefSystem& system, const char* component, bool)
    : table_(table), system_(system) {
    OpenKey(component);
}

RegistryPrefStore::~RegistryPrefStore() { system_.Close(key_); }

void RegistryPrefStore::OpenKey(const char* component) {
    const std::string path = std::string(kVendorKey) + "\\" + kProductKey + "\\" + component;
    key_ = system_.Open(path.c_str(), kKeyAccess);
    if (key_) return;
    // Each level is created under the previous one, and a failure at any level leaves key_ null.
    // The two outer handles are needed only for this, so they are closed here.
    PrefSystem::Key vendor = system_.Create(nullptr, kVendorKey);
    PrefSystem::Key product = vendor ? system_.Create(vendor, kProductKey) : nullptr;
    key_ = product ? system_.Create(product, component) : nullptr;
    system_.Close(product);
    system_.Close(vendor);
}

void RegistryPrefStore::Initialize() {
    // The values only another program of the family would read: written when it is installed here.
    if (key_ && knowsFolder_) {
        const std::string program = folder_ + "\\musicplayer.exe";
        // The added name is 16 characters long, so a folder of up to 243 characters passes: 243 +
        // 16 = 259.
        if (program.size() < 260 && system_.FileExists(program.c_str())) {
            system_.SetString(key_, "InstallDirectory", folder_.c_str());
            system_.SetString(key_, "IndexDirectory", (folder_ + "\\idx").c_str());
        }
    }
    SetDefaults();
    Save();
}

int32_t RegistryPrefStore::SetDefaults() {
    if (knowsFolder_) {
        const std::string music = folder_ + "\\music";
        const std::string index = folder_ + "\\index";
        // The rows only point into the local strings, which must therefore stay alive until
        // SetMissing returns.
        const Default folderDefaults[] = {
            {"InstallDirectory", 's', 0, folder_.c_str()},
            {"MusicFolder", 's', 0, music.c_str()},
            {"IndexDirectory", 's', 0, index.c_str()},
        };
        SetMissing(folderDefaults, 3);
    }
    const Default ownDefaults[] = {
        {"Interface", 's', 0, "main"},
        {"OutputDevice", 's', 0, "soundcard.out"},
    };
    SetMissing(ownDefaults, 2);
    if (knowsFolder_) {
        const Default dialog[] = {{"DialogFolder", 's', 0, folder_.c_str()}};
        SetMissing(dialog, 1);
    }
    const Default flags[] = {
        {"StayOnTop", 'b', 0, nullptr},
        {"TrayIcon", 'b', 0, nullptr},
    };
    SetMissing(flags, 2);
    return PrefStore::SetDefaults();
}

PrefStore* RegistryPrefStore::OpenComponent(const char* name) {
    if (!name) return nullptr;
    // The new store keeps references to the same table and system, so both must outlive it. Null
    // when there is no memory for the object.
    return new (std::nothrow) RegistryPrefStore(table_, system_, name, true);
}

// This and the calls below go straight to table_ and leave key_ alone, so they work without a
// registry key, and component stores see the same values.
int32_t RegistryPrefStore::GetString(const char* key, char* buffer, uint32_t* length) {
    return table_.GetString(key, buffer, length);
}
int32_t RegistryPrefStore::SetString(const char* key, const char* text) { return table_.SetString(key, text); }
int32_t RegistryPrefStore::GetBool(const char* key, bool* value) { return table_.GetBool(key, value); }
int32_t RegistryPrefStore::SetBool(const char* key, bool value) { return table_.SetBool(key, value); }
int32_t RegistryPrefStore::GetInt(const char* key, int32_t* value) { return table_.GetInt(key, value); }
int32_t RegistryPrefStore::SetInt(const char* key, int32_t value) { return table_.SetInt(key, value); }
