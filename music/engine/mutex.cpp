/*
 * Builds a recursive lock with a time limit from a standard mutex and a condition variable, for
 * systems other than Windows. The inner mutex_ covers only short looks at owner_ and depth_; the
 * lock itself is held while depth_ is above 0, and waiters sleep on released_.
 */
#include "music/engine/mutex.h"

#ifndef _WIN32
#include <chrono>

#include "coms/faultpoint.h"

// As on Windows, where the system may have no mutex to give.
Mutex::Mutex() : ready_(!faultAt(FaultKind::kThread)) {}
Mutex::~Mutex() = default;

bool Mutex::Ready() const { return ready_; }

bool Mutex::Acquire(int32_t milliseconds) {
    if (!ready_) return false;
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
    if (!ready_) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
        if (--depth_ > 0) return true;
        owner_ = std::thread::id();
    }
    // Notified once the inner mutex is free, so the woken thread can take it; one is enough, as
    // only one waiter can become the owner.
    released_.notify_one();
    return true;
}
#endif
