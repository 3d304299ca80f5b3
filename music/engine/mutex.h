// The engine's mutex: recursive for its owning thread (an output stage that
// holds its own mutex during a seek pauses itself through the same mutex).
// Only the owner may release it; a thread never ends holding it.
// On Windows it is a Windows mutex (mutex_win32.cpp); natively it stands on
// the standard library (mutex.cpp).
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class Mutex {
public:
    static constexpr int32_t kWaitForever = -1;

    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits up to `milliseconds` (kWaitForever: without a limit); true when the caller holds it afterwards.
    bool Acquire(int32_t milliseconds = kWaitForever);
    // False (and nothing changes) when the caller does not hold the mutex.
    bool Release();
    // False when the system had no mutex to give: it is then never held, and
    // its owner must not run threads that rely on it.
    bool Ready() const;

private:
#ifdef _WIN32
    void* handle_;  // null when the system had no mutex to give: then it is never held
#else
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
    bool ready_;
#endif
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
