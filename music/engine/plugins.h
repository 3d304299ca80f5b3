// Plug-in libraries of the player (playlist formats, metadata, portable
// devices): the scan that loads them from the folder "plugins" under the
// plug-in root, the entries that keep them loaded, and the registry that owns
// the entries. The system calls sit behind PluginSystem; which found names
// are loaded, and by which path, is decided here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EngineContext;
class PrefStore;

// What a plug-in's "Initialize" makes; the playlist's plug-in kinds derive from it.
class PluginObject {
public:
    virtual ~PluginObject() = default;
};

using PluginInitialize = PluginObject* (*)(EngineContext* context);

// The calls a scan makes into the system.
class PluginSystem {
public:
    using Module = void*;
    virtual ~PluginSystem() = default;
    // The names (without their folder) of the files the system's search
    // finds for a folder and pattern; folders left out, in the system's order.
    virtual std::vector<std::string> FindFiles(const std::string& search) = 0;
    // Loads the library at a full path; null when it cannot be loaded.
    virtual Module Load(const std::string& path) = 0;
    // The library's "Initialize" export, or null.
    virtual PluginInitialize FindInitialize(Module module) = 0;
    virtual void Unload(Module module) = 0;
    // The product name of the file's version resource (US English, Unicode); false when it has none.
    virtual bool ReadProductName(const std::string& path, std::string* name) = 0;
};

// The running system's calls. The native build loads no library: its Load answers null.
PluginSystem& platformPluginSystem();

class PluginEntry {
public:
    // An entry whose code is in this program (module null), as tests make them.
    PluginEntry(std::string path, std::string name, PluginInitialize initialize);
    // A loaded library, unloaded through `system` when the entry is destroyed.
    PluginEntry(std::string path, std::string name, PluginInitialize initialize, PluginSystem* system,
                PluginSystem::Module module);
    virtual ~PluginEntry();
    PluginEntry(const PluginEntry&) = delete;
    PluginEntry& operator=(const PluginEntry&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    void SetDescription(std::string description) { description_ = std::move(description); }
    // A new plug-in object (the caller's), or null.
    PluginObject* Initialize(EngineContext* context) const;

private:
    std::string path_;
    std::string name_;
    std::string description_;  // the name until the library gives a product name
    PluginInitialize initialize_;
    PluginSystem* system_ = nullptr;
    PluginSystem::Module module_ = nullptr;
};

// The entries in the order found; owns them.
class PluginRegistry {
public:
    PluginRegistry() = default;
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;
    virtual ~PluginRegistry() = default;

    // Takes the entry; false (it is deleted) when memory runs out.
    bool Add(PluginEntry* entry);
    // Null when the index is not below the count.
    PluginEntry* GetAt(int32_t index) const;
    int32_t GetCount() const { return int32_t(entries_.size()); }
    // Deletes the entry (unloading its library); nothing for an index not below the count.
    void RemoveAt(int32_t index);

private:
    std::vector<std::unique_ptr<PluginEntry>> entries_;
};

// Longest path (folder, search or library) a scan builds; a longer one is skipped, never cut.
inline constexpr size_t kMaximumPluginPath = 259;

// `first`, "\\" unless `second` begins with one, then `second`; empty when
// the result would be longer than kMaximumPluginPath.
std::string joinPluginPath(const std::string& first, const std::string& second);
// Whether a name the file search found is one to load for a pattern of the
// form "*.ext": a plain file name (no folder part, drive, stream or
// wildcard; not "." or "..") whose own extension is the pattern's, without
// regard to case. The search also matches longer extensions and short names
// ("a.cvmx" through "A~1.CVM" for "*.cvm"); those are not loaded.
bool isPluginFileName(const std::string& name, const std::string& pattern);

// One scan of the plug-in folder for one file pattern ("plugins" and "*.cvf", "*.cvm" or "*.cvd").
class PluginScanner {
public:
    PluginScanner(const char* folder, const char* pattern, PluginSystem& system = platformPluginSystem());

    // Loads each library of the folder under every plug-in root that matches
    // the pattern and exports "Initialize", and adds it to the registry.
    // kErrorNoFilesFound when nothing was added; else the last answer of the
    // walk over the roots (kErrorNoMoreLibDirs).
    int32_t Scan(PluginRegistry* registry, PrefStore* prefs);
    // The product name of the library at `path` becomes the entry's description, when it has one.
    void ReadProductName(const std::string& path, PluginEntry* entry);
    const std::string& Folder() const { return folder_; }
    const std::string& Pattern() const { return pattern_; }

private:
    // The libraries of one root; the number added.
    int32_t ScanRoot(const std::string& root, PluginRegistry* registry);

    std::string folder_;
    std::string pattern_;
    PluginSystem& system_;
};
