#include "music/engine/enginesystem.h"

#ifndef _WIN32
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class RecordedPriorities final : public ThreadPriorityControl {
public:
    bool Apply(std::thread::native_handle_type, int32_t) override { return true; }
    bool Query(std::thread::native_handle_type, int32_t&) override { return false; }
};

class NativePrefSystem final : public PrefSystem {
public:
    Key Open(const char*, uint32_t) override { return nullptr; }
    Key Create(Key, const char*) override { return nullptr; }
    bool SetString(Key, const char*, const char*) override { return false; }
    void Close(Key) override {}
    bool FileExists(const char* path) override {
        std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
        if (file) std::fclose(file);
        return file != nullptr;
    }
};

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
    if (error || size == 0 || folder.size() >= size) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}
#endif
