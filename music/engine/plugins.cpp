#include "music/engine/plugins.h"

#include <new>

#include "music/engine/engineerror.h"

PluginEntry::PluginEntry(std::string path, std::string name, PluginInitialize initialize)
    : path_(std::move(path)), name_(std::move(name)), description_(name_), initialize_(initialize) {}

PluginObject* PluginEntry::Initialize(EngineContext* context) const {
    return initialize_ ? initialize_(context) : nullptr;
}

bool PluginRegistry::Add(PluginEntry* entry) {
    if (!entry) return false;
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

PluginScanner::PluginScanner(const char* folder, const char* pattern)
    : folder_(folder ? folder : ""), pattern_(pattern ? pattern : "") {}

// Loading every library that matches a pattern in a folder others can write
// to would run their code; none belongs to this system.
int32_t PluginScanner::Scan(PluginRegistry*, PrefStore*) { return kErrorNoFilesFound; }
