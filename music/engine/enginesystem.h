// What the engine asks of the operating system, in one place: thread
// priorities, the preference store's registry key, the current folder and
// the file search.
// The Windows build answers through enginesystem_win32.cpp; the native build
// has neither priorities to set nor a registry (enginesystem.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The system's handle of a running thread: a Windows thread handle; null in the native build.
using SystemThreadHandle = void*;

// Reads and sets the Windows priority value of a running thread.
class ThreadPriorityControl {
public:
    virtual ~ThreadPriorityControl() = default;
    // False when the value cannot be applied.
    virtual bool Apply(SystemThreadHandle thread, int32_t value) = 0;
    // False when the system keeps no priority of its own; the thread then
    // reports the value it was last given.
    virtual bool Query(SystemThreadHandle thread, int32_t& value) = 0;
};

// What the preference store asks of the system: keys under the current
// user's registry hive (a key is an opaque handle, null for none) and whether a file exists.
class PrefSystem {
public:
    using Key = void*;
    virtual ~PrefSystem() = default;
    // Opens a key path below the hive (levels separated by "\\").
    virtual Key Open(const char* path, uint32_t access) = 0;
    // Opens or creates one level below `parent` (null: the hive) with all access.
    virtual Key Create(Key parent, const char* name) = 0;
    virtual bool SetString(Key key, const char* name, const char* value) = 0;
    virtual void Close(Key key) = 0;
    virtual bool FileExists(const char* path) = 0;
};

ThreadPriorityControl& platformThreadPriority();
PrefSystem& platformPrefSystem();
// The current folder as the system writes it; false when it needs `size` or more characters.
bool platformCurrentFolder(char* buffer, size_t size);
// The names (without their folder) of the files a pattern finds: a folder
// part and a name that may hold "*" and "?". Folders are left out; the order is the system's.
std::vector<std::string> platformFindFiles(const char* pattern);
