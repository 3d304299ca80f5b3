// Puts a registry key of the current user, or one value of it, back as it
// was when the guard was made, however the test ends. The Windows-side tests
// run in the rig's own prefix, but later tests of the run read the same keys.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <cstdint>
#include <string>
#include <vector>

// The whole key: every value and subkey the test changed, added or removed.
class SavedRegistryKey {
public:
    explicit SavedRegistryKey(std::string path) : path_(std::move(path)) {
        HKEY key = nullptr;
        existed_ = RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (existed_) {
            save(key, saved_);
            RegCloseKey(key);
        }
    }
    ~SavedRegistryKey() {
        SHDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
        if (!existed_) return;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        restore(key, saved_);
        RegCloseKey(key);
    }
    SavedRegistryKey(const SavedRegistryKey&) = delete;
    SavedRegistryKey& operator=(const SavedRegistryKey&) = delete;

private:
    struct Value {
        std::string name;
        DWORD type = 0;
        std::vector<uint8_t> data;
    };
    // Subkey k is named subkeyNames[k]; a vector of the enclosing type, not
    // of pairs, since a pair cannot hold a type that is not complete yet.
    struct Key {
        std::vector<Value> values;
        std::vector<std::string> subkeyNames;
        std::vector<Key> subkeys;
    };

    static void save(HKEY key, Key& into) {
        for (DWORD i = 0;; ++i) {
            std::vector<char> name(16384);
            DWORD nameSize = static_cast<DWORD>(name.size());
            DWORD type = 0;
            std::vector<uint8_t> data(65536);
            DWORD dataSize = static_cast<DWORD>(data.size());
            if (RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
                break;
            data.resize(dataSize);
            into.values.push_back({name.data(), type, std::move(data)});
        }
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameSize = sizeof name;
            if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY sub = nullptr;
            if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
            into.subkeyNames.emplace_back(name);
            into.subkeys.emplace_back();
            save(sub, into.subkeys.back());
            RegCloseKey(sub);
        }
    }
    static void restore(HKEY key, const Key& from) {
        for (const Value& v : from.values)
            RegSetValueExA(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        for (size_t k = 0; k < from.subkeys.size(); ++k) {
            HKEY child = nullptr;
            if (RegCreateKeyExA(key, from.subkeyNames[k].c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                                nullptr) != ERROR_SUCCESS)
                continue;
            restore(child, from.subkeys[k]);
            RegCloseKey(child);
        }
    }

    std::string path_;
    bool existed_ = false;
    Key saved_;
};

// One value; the rest of the key is left alone.
class SavedRegistryValue {
public:
    SavedRegistryValue(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExA(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            existed_ = RegQueryValueExA(key, name_.c_str(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
            data_.resize(size);
        }
        RegCloseKey(key);
    }
    ~SavedRegistryValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (existed_)
            RegSetValueExA(key, name_.c_str(), 0, type_, data_.data(), static_cast<DWORD>(data_.size()));
        else
            RegDeleteValueA(key, name_.c_str());
        RegCloseKey(key);
    }
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

private:
    std::string path_;
    std::string name_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::vector<uint8_t> data_;
};
