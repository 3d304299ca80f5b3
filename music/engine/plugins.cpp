/*
 * Finds plug-in libraries under the root folders the preference store names, loads those whose
 * file names match a pattern, and keeps them loaded for as long as their registry entries live.
 * Scan walks the roots and hands each to ScanRoot, which builds the search path, filters the names
 * found, loads a library, looks up its initializer and passes a new entry to the registry. Scanner
 * and entries keep the PluginSystem without owning it, so it must outlive both. Objects made by a
 * library run code from it, so they must be gone before their entry is destroyed.
 */
#include "music/engine/plugins.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include "music/engine/enginesystem.h"
#include "music/engine/engineerror.h"
#include "music/engine/prefstore.h"

// The description is copied from the member name_, not from the parameter, which has been moved
// from by then; this relies on name_ being declared before description_.
PluginEntry::PluginEntry(std::string path, std::string name, PluginInitialize initialize)
    : path_(std::move(path)), name_(std::move(name)), description_(name_), initialize_(initialize) {}

PluginEntry::PluginEntry(std::string path, std::string name, PluginInitialize initialize, PluginSystem* system,
                         PluginSystem::Module module)
    : PluginEntry(std::move(path), std::move(name), initialize) {
    system_ = system;
    module_ = module;
}

PluginEntry::~PluginEntry() {
    // An entry made without a system or module has nothing to unload.
    if (system_ && module_) system_->Unload(module_);
}

PluginObject* PluginEntry::Initialize(EngineContext* context) const {
    return initialize_ ? initialize_(context) : nullptr;
}

bool PluginRegistry::Add(PluginEntry* entry) {
    if (!entry) return false;
    // Ownership is taken before the list grows, so when push_back throws the entry is still
    // deleted here and its library unloaded. The caller must not use the pointer after a false
    // answer.
    std::unique_ptr<PluginEntry> owned(entry);
    try {
        entries_.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

PluginEntry* PluginRegistry::GetAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return entries_[size_t(index)].get();
}

void PluginRegistry::RemoveAt(int32_t index) {
    if (index < 0 || index >= GetCount()) return;
    // Later entries move down by one, so a loop that removes several should run from the highest
    // index to the lowest.
    entries_.erase(entries_.begin() + index);
}

std::string joinPluginPath(const std::string& first, const std::string& second) {
    const bool separator = second.empty() || second[0] != '\\';
    // The length is checked before anything is built. With 250 characters in the first part, a
    // second part of 8 makes 259 with the separator and passes, while 9 makes 260 and gives an
    // empty string.
    if (first.size() + (separator ? 1 : 0) + second.size() > kMaximumPluginPath) return {};
    return separator ? first + "\\" + second : first + second;
}

namespace {

// The text after the last "."; false when there is none.
bool extensionOf(const std::string& name, std::string* extension) {
    // Only the last dot counts: "a.b.cvm" gives "cvm", and "name." gives an empty extension but
    // still answers true.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    *extension = name.substr(dot + 1);
    return true;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep negative char values out of tolower, where they are undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// No folder part, drive or stream, no wildcard (the search writes "?" for a
// character it cannot give), nothing a path would read as anything but a name.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The unsigned comparison keeps bytes from 0x80 up, negative where char is signed, from
        // counting as control characters.
        return static_cast<unsigned char>(c) < 0x20 ||
               std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    });
}

}  // namespace

bool isPluginFileName(const std::string& name, const std::string& pattern) {
    const size_t slash = pattern.find_last_of('\\');
    const std::string patternName = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::string wanted;
    // At least one character must follow "*.", and that extension must itself be a plain name, so
    // "*.*" is refused and no pattern can match every file.
    if (patternName.size() < 3 || patternName.compare(0, 2, "*.") != 0 || !extensionOf(patternName, &wanted) ||
        !isPlainFileName(wanted)) {
        return false;
    }
    std::string found;
    return isPlainFileName(name) && extensionOf(name, &found) && sameIgnoringCase(found, wanted);
}

PluginScanner::PluginScanner(const char* folder, const char* pattern, PluginSystem& system)
    : folder_(folder ? folder : ""), pattern_(pattern ? pattern : ""), system_(system) {}

int32_t PluginScanner::Scan(PluginRegistry* registry, PrefStore* prefs) {
    if (folder_.empty() || pattern_.empty() || !registry || !prefs) return kErrorNoFilesFound;
    char root[kMaximumPluginPath + 1] = {};
    uint32_t length = sizeof root;
    const PrefStore::LibraryDirs dirs = prefs->FirstLibraryDir(root, &length);
    if (!dirs) return kErrorNoFilesFound;
    int32_t added = 0;
    int32_t code = kErrorSuccess;
    // A store that answers neither success nor the end has no further root either.
    while (code == kErrorSuccess) {
        // The text ends at the first NUL, or at the end of the array if there is none, so nothing
        // beyond the buffer is read.
        added += ScanRoot(std::string(root, std::find(root, root + sizeof root, '\0')), registry);
        // The length goes in as capacity and may come back as text length, so it is set again
        // before the next call.
        length = sizeof root;
        code = prefs->NextLibraryDir(dirs, root, &length);
    }
    prefs->CloseLibraryDirs(dirs);
    // Once something was added, the answer is the code that ended the loop, which cannot be
    // kErrorSuccess; callers must test for kErrorNoFilesFound instead.
    return added == 0 ? kErrorNoFilesFound : code;
}

int32_t PluginScanner::ScanRoot(const std::string& root, PluginRegistry* registry) {
    if (root.empty()) return 0;
    const std::string folder = joinPluginPath(root, folder_);
    // An empty folder means the path was too long. Joining it anyway would give "\*.cvm", a search
    // in the root of the current drive.
    const std::string search = folder.empty() ? std::string() : joinPluginPath(folder, pattern_);
    if (search.empty()) return 0;
    int32_t added = 0;
    for (const std::string& name : system_.FindFiles(search)) {
        // The name is checked before Load, because loading a library can already run its code.
        if (!isPluginFileName(name, pattern_)) continue;
        const std::string path = joinPluginPath(folder, name);
        if (path.empty()) continue;
        const PluginSystem::Module module = system_.Load(path);
        if (!module) continue;
        const PluginInitialize initialize = system_.FindInitialize(module);
        if (!initialize) {
            // No entry owns the module yet, so it has to be released by hand on this path and the
            // next.
            system_.Unload(module);
            continue;
        }
        // From here the entry owns the module: dropping it unloads the library.
        PluginEntry* entry = new (std::nothrow) PluginEntry(path, name, initialize, &system_, module);
        if (!entry) {
            system_.Unload(module);
            continue;
        }
        // This comes before Add, which may delete the entry.
        ReadProductName(path, entry);
        if (registry->Add(entry)) ++added;
    }
    return added;
}

void PluginScanner::ReadProductName(const std::string& path, PluginEntry* entry) {
    std::string product;
    // An absent or empty product name leaves the file name as the description.
    if (entry && system_.ReadProductName(path, &product) && !product.empty()) entry->SetDescription(product);
}

#ifndef _WIN32
namespace {

// Finds files as the system does, but loads none: the native build runs no plug-in code.
class NativePluginSystem final : public PluginSystem {
public:
    std::vector<std::string> FindFiles(const std::string& search) override { return platformFindFiles(search.c_str()); }
    Module Load(const std::string&) override { return nullptr; }
    PluginInitialize FindInitialize(Module) override { return nullptr; }
    void Unload(Module) override {}
    bool ReadProductName(const std::string&, std::string*) override { return false; }
};

}  // namespace

PluginSystem& platformPluginSystem() {
    static NativePluginSystem system;
    return system;
}
#endif
