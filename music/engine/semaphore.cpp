#include "music/engine/semaphore.h"

#ifndef _WIN32
#include <chrono>

Semaphore::Semaphore(int32_t initialCount) : count_(initialCount < 0 ? 0 : initialCount) {}

Semaphore::~Semaphore() = default;

bool Semaphore::Signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ == kMaximumCount) return false;
        ++count_;
    }
    raised_.notify_one();
    return true;
}

void Semaphore::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    raised_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::WaitFor(int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto raised = [this] { return count_ > 0; };
    if (!raised_.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), raised)) return false;
    --count_;
    return true;
}

bool Semaphore::TryWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return false;
    --count_;
    return true;
}
#endif
