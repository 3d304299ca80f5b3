/*
 * Writes formatted messages to a log file that is opened for appending on request, not at
 * construction. Until Open succeeds, both writers return without doing anything. One mutex covers
 * the file pointer, the category mask and each write, so messages from several threads do not mix.
 */
#include "music/engine/enginelog.h"

#include <cstdarg>

namespace {

// Indexed by LogCategory, so the order must follow that enum.
const char* const kCategoryNames[] = {"Main", "Decode", "Input", "Output", "Perf"};

}  // namespace

EngineLog::EngineLog(const char* fileName) : fileName_(fileName ? fileName : "") {}

EngineLog::~EngineLog() {
    if (file_) std::fclose(file_);
}

bool EngineLog::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_ && !fileName_.empty()) file_ = std::fopen(fileName_.c_str(), "a");
    return file_ != nullptr;
}

void EngineLog::SetCategoryMask(uint32_t mask) {
    std::lock_guard<std::mutex> lock(mutex_);
    mask_ = mask;
}

void EngineLog::Error(const char* format, ...) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Errors skip the category mask; an open file is enough.
    if (!file_ || !format) return;
    char message[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(file_, "Error: %s", message);
    std::fflush(file_);
}

void EngineLog::Log(int32_t category, const char* format, ...) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The range check comes before the shift and the name lookup, which both use category. With a
    // mask of 10 (bits 1 and 3), only Decode and Output are written.
    if (!file_ || !format || category < 0 || category > kLogPerf) return;
    if ((mask_ & (1u << category)) == 0) return;
    char message[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(file_, "%s: %s", kCategoryNames[category], message);
    std::fflush(file_);
}
