/*
 * Builds a counting semaphore from a mutex, a condition variable and a count, for builds without
 * Windows. A wait lowers the count in the same locked section that saw it above zero, so one
 * signal lets one wait through.
 */
#include "music/engine/semaphore.h"

#ifndef _WIN32
#include <chrono>

#include "coms/faultpoint.h"

// As on Windows, where the system may have no semaphore to give.
Semaphore::Semaphore(int32_t initialCount)
    : count_(initialCount < 0 ? 0 : initialCount), ready_(!faultAt(FaultKind::kThread)) {}

Semaphore::~Semaphore() = default;

bool Semaphore::Ready() const { return ready_; }

bool Semaphore::Signal() {
    if (!ready_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The maximum is the largest int32_t, so one more increment would overflow.
        if (count_ == kMaximumCount) return false;
        ++count_;
    }
    raised_.notify_one();
    return true;
}

void Semaphore::Wait() {
    if (!ready_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    raised_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::WaitFor(int32_t milliseconds) {
    if (!ready_) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto raised = [this] { return count_ > 0; };
    // The predicate is tested once more at the deadline, so a signal arriving just then still
    // counts.
    if (!raised_.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), raised)) return false;
    --count_;
    return true;
}

bool Semaphore::TryWait() {
    if (!ready_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return false;
    --count_;
    return true;
}
#endif
