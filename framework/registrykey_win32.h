// RegistryKey over an open Win32 registry key (an HKEY passed as a pointer).
#pragma once

#include "framework/frameworkrules.h"

class Win32RegistryKey final : public RegistryKey {
public:
    // With owned set the key is closed on destruction.
    Win32RegistryKey(void* key, bool owned) : key_(key), owned_(owned) {}
    ~Win32RegistryKey() override;
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    bool readDword(const char* name, uint32_t& value) override;
    bool writeDword(const char* name, uint32_t value) override;
    bool readBinary(const char* name, void* data, uint32_t size) override;
    bool writeBinary(const char* name, const void* data, uint32_t size) override;
    std::unique_ptr<RegistryKey> createSubkey(const char* name) override;

private:
    void* key_;
    bool owned_;
};
