// The engine's log: one line per call, by category. Nothing in the saver opens
// its file or sets a category, so it writes nothing; outside texts (paths)
// go in as arguments, never as the format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

enum LogCategory : int32_t {
    kLogMain = 0,
    kLogDecode = 1,
    kLogInput = 2,
    kLogOutput = 3,
    kLogPerf = 4,
};

class EngineLog {
public:
    // Formatted messages longer than this (terminator included) are cut.
    static constexpr size_t kMessageSize = 2048;

    explicit EngineLog(const char* fileName);
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Opens the file named at construction for appending.
    bool Open();
    // Bit n enables category n.
    void SetCategoryMask(uint32_t mask);

    // "Error: <message>" while the file is open.
    [[gnu::format(printf, 2, 3)]] void Error(const char* format, ...);
    // "<category>: <message>" while the file is open and the category is enabled.
    [[gnu::format(printf, 3, 4)]] void Log(int32_t category, const char* format, ...);

private:
    std::mutex mutex_;
    const std::string fileName_;
    std::FILE* file_ = nullptr;
    uint32_t mask_ = 0;
};
