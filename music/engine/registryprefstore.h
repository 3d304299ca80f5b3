// The player's preference store. It opens, or creates, its own key under the
// user's registry hive, but answers every request from the process's
// PrefTable; nothing is read back from the registry.
#pragma once

#include <cstdint>
#include <string>

#include "music/engine/enginesystem.h"
#include "music/engine/prefstore.h"

class PrefTable;

class RegistryPrefStore final : public PrefStore {
public:
    // KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE
    static constexpr uint32_t kKeyAccess = 0x2001F;

    // The player's store over the process's table, the system's registry and
    // the current folder.
    RegistryPrefStore();
    // The same over the given parts; `currentFolder` null when it is not known.
    RegistryPrefStore(PrefTable& table, PrefSystem& system, const char* currentFolder);
    ~RegistryPrefStore() override;

    // The first rows of the defaults (the current folder's), then the base's.
    int32_t SetDefaults() override;
    // Nothing is saved: the table starts from the defaults at every run.
    int32_t Save() override { return 0; }
    // A store with the component's own key and no defaults of its own.
    PrefStore* OpenComponent(const char* name) override;
    int32_t GetString(const char* key, char* buffer, uint32_t* length) override;
    int32_t SetString(const char* key, const char* text) override;
    int32_t GetBool(const char* key, bool* value) override;
    int32_t SetBool(const char* key, bool value) override;
    int32_t GetInt(const char* key, int32_t* value) override;
    int32_t SetInt(const char* key, int32_t value) override;

    bool HasKey() const { return key_ != nullptr; }

private:
    RegistryPrefStore(PrefTable& table, PrefSystem& system, const char* component, bool);
    // Opens the key path of the component, or creates it level by level.
    void OpenKey(const char* component);
    void Initialize();

    PrefTable& table_;
    PrefSystem& system_;
    PrefSystem::Key key_ = nullptr;
    bool knowsFolder_ = false;
    std::string folder_;
};
