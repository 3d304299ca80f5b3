// Plug-in libraries of the player (playlist formats, metadata, portable
// devices) as the playlist keeps them. Nothing in this system ships one, and
// the scanner loads no code from any folder: it answers kErrorNoFilesFound
// and the registries stay empty. Entries made in-process (tests) go in
// through PluginRegistry::Add.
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

class PluginEntry {
public:
    PluginEntry(std::string path, std::string name, PluginInitialize initialize);
    virtual ~PluginEntry() = default;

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

private:
    std::vector<std::unique_ptr<PluginEntry>> entries_;
};

// One scan of the plug-in folder for one file pattern ("plugins" and "*.cvf", "*.cvm" or "*.cvd").
class PluginScanner {
public:
    PluginScanner(const char* folder, const char* pattern);

    // Adds nothing and answers kErrorNoFilesFound: no library is loaded from
    // the data folder, the current folder or anywhere else.
    int32_t Scan(PluginRegistry* registry, PrefStore* prefs);
    const std::string& Folder() const { return folder_; }
    const std::string& Pattern() const { return pattern_; }

private:
    std::string folder_;
    std::string pattern_;
};
