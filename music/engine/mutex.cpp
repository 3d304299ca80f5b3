#include "music/engine/mutex.h"

#ifndef _WIN32
#include <chrono>

Mutex::Mutex() = default;
Mutex::~Mutex() = default;

bool Mutex::Acquire(int32_t milliseconds) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return true;
    }
    const auto isFree = [this] { return depth_ == 0; };
    if (milliseconds < 0) {
        released_.wait(lock, isFree);
    } else if (!released_.wait_for(lock, std::chrono::milliseconds(milliseconds), isFree)) {
        return false;
    }
    owner_ = self;
    depth_ = 1;
    return true;
}

bool Mutex::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
        if (--depth_ > 0) return true;
        owner_ = std::thread::id();
    }
    released_.notify_one();
    return true;
}
#endif
