/*
 * Answers the engine's system requests in builds other than Windows, using the standard library.
 * Thread priorities and registry keys have no counterpart here, so those objects give fixed
 * answers, while file checks, the current folder and the file search do real work. The search
 * splits a pattern into folder and name and matches each directory entry against the name part.
 */
#include "music/engine/enginesystem.h"

#ifndef _WIN32
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "coms/faultpoint.h"

namespace {

// Accepts every value but reports none, so a thread falls back on the value it was last given.
class RecordedPriorities final : public ThreadPriorityControl {
public:
    bool Apply(SystemThreadHandle, int32_t) override { return true; }
    bool Query(SystemThreadHandle, int32_t&) override { return false; }
};

class NativePrefSystem final : public PrefSystem {
public:
    Key Open(const char*, uint32_t) override { return nullptr; }
    Key Create(Key, const char*) override { return nullptr; }
    bool SetString(Key, const char*, const char*) override { return false; }
    void Close(Key) override {}
    // Existence is tested by opening for reading, so a file the process may not read counts as
    // absent.
    bool FileExists(const char* path) override {
        std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
        if (file) std::fclose(file);
        return file != nullptr;
    }
};

// "*" any run of characters, "?" any one character; the last "*" seen is
// the only one retried, so a pattern of many stars stays linear.
bool wildcardMatch(const char* pattern, const char* name) {
    // On a mismatch the last star takes one more character and matching restarts behind it. For
    // "a*bc" and "abbc", the star first takes nothing, "c" fails against the second "b", then the
    // star takes one "b" and "bc" fits.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

ThreadPriorityControl& platformThreadPriority() {
    static RecordedPriorities control;
    return control;
}

PrefSystem& platformPrefSystem() {
    static NativePrefSystem keys;
    return keys;
}

bool platformCurrentFolder(char* buffer, size_t size) {
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    // The terminator needs a place too: a folder of 5 characters needs a size of at least 6. On
    // failure the buffer is left untouched.
    if (error || size == 0 || folder.size() >= size) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

std::vector<std::string> platformFindFiles(const char* pattern) {
    std::vector<std::string> names;
    if (!pattern || faultAt(FaultKind::kFolderList)) return names;
    const std::string text(pattern);
    const size_t slash = text.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kindError;
        if (item.is_directory(kindError)) continue;
        const std::string found = item.path().filename().string();
        if (wildcardMatch(name.c_str(), found.c_str())) names.push_back(found);
    }
    // directory_iterator gives no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
#endif
