// The engine's calls into Windows: thread priorities, the preference key, the current folder, the file search.
#include <windows.h>

#include "music/engine/enginesystem.h"

#include "coms/faultpoint.h"

namespace {

class Win32Priorities final : public ThreadPriorityControl {
public:
    bool Apply(SystemThreadHandle handle, int32_t value) override { return handle && SetThreadPriority(handle, value); }
    bool Query(SystemThreadHandle handle, int32_t& value) override {
        if (!handle) return false;
        const int priority = GetThreadPriority(handle);
        // The error value is no real priority, so value is left unchanged and the caller can keep
        // its own.
        if (priority == THREAD_PRIORITY_ERROR_RETURN) return false;
        value = priority;
        return true;
    }
};

class Win32PrefSystem final : public PrefSystem {
public:
    Key Open(const char* path, uint32_t access) override {
        HKEY key = nullptr;
        // A triggered fault point skips the registry call and looks to the caller like a key that
        // would not open. RegOpenKeyExA never creates a missing key.
        if (faultAt(FaultKind::kRegistry) || RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &key) != ERROR_SUCCESS)
            return nullptr;
        return key;
    }
    Key Create(Key parent, const char* name) override {
        HKEY key = nullptr;
        // A null parent starts at the user's hive, so a path can be built level by level, passing
        // each returned key as the next parent.
        const HKEY base = parent ? static_cast<HKEY>(parent) : HKEY_CURRENT_USER;
        if (faultAt(FaultKind::kRegistry) || RegCreateKeyExA(base, name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                             KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return nullptr;
        }
        return key;
    }
    bool SetString(Key key, const char* name, const char* value) override {
        if (faultAt(FaultKind::kRegistry)) return false;
        // REG_SZ data is stored with its terminator, so "on" is written as 3 bytes.
        const DWORD bytes = static_cast<DWORD>(lstrlenA(value) + 1);
        return RegSetValueExA(static_cast<HKEY>(key), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes) ==
               ERROR_SUCCESS;
    }
    void Close(Key key) override {
        if (key) RegCloseKey(static_cast<HKEY>(key));
    }
    bool FileExists(const char* path) override {
        const DWORD attributes = GetFileAttributesA(path);
        // A folder of that name does not count as an existing file.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
};

}  // namespace

ThreadPriorityControl& platformThreadPriority() {
    static Win32Priorities control;
    return control;
}

PrefSystem& platformPrefSystem() {
    static Win32PrefSystem keys;
    return keys;
}

bool platformCurrentFolder(char* buffer, size_t size) {
    // The size is narrowed to a DWORD below; a larger one would be cut to a wrong value.
    if (size == 0 || size > MAXDWORD) return false;
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
    // On success Windows returns the length without the terminator, but for a short buffer the
    // size needed including it. A folder of 8 characters gives 8 with a size of 9, which passes,
    // and 9 with a size of 8, which fails.
    return length != 0 && length < size;
}

std::vector<std::string> platformFindFiles(const char* pattern) {
    std::vector<std::string> names;
    if (!pattern || faultAt(FaultKind::kFolderList)) return names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    // Finding no match also ends here, with an empty list and no handle to close.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first entry, so it is handled before the next one
    // is asked for.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}
