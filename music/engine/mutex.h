// The engine's mutex: recursive for its owning thread (an output stage that
// holds its own mutex during a seek pauses itself through the same mutex).
// Only the owner may release it; a thread never ends holding it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Mutex {
public:
    static constexpr int32_t kWaitForever = -1;

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits up to `milliseconds` (kWaitForever: without a limit); true when the caller holds it afterwards.
    bool Acquire(int32_t milliseconds = kWaitForever);
    // False (and nothing changes) when the caller does not hold the mutex.
    bool Release();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
};

// Holds a Mutex for one scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Acquire(); }
    ~MutexLock() { mutex_.Release(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};
