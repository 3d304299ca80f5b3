// Counting semaphore of the engine's worker threads: every signal is kept,
// so a worker woken several times while busy runs that many extra turns.
// On Windows it is a Windows semaphore (semaphore_win32.cpp); natively it
// stands on the standard library (semaphore.cpp).
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

class Semaphore {
public:
    static constexpr int32_t kMaximumCount = 2147483647;

    Semaphore() : Semaphore(0) {}
    explicit Semaphore(int32_t initialCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Raises the count by one; false (and nothing changes) at the maximum.
    bool Signal();
    // Waits without a time limit until the count is above zero, then lowers it.
    void Wait();
    // The same, giving up after `milliseconds`; true when the count was lowered.
    bool WaitFor(int32_t milliseconds);
    // Lowers the count when it is above zero; never waits.
    bool TryWait();
    // False when the system had no semaphore to give: signals then fail and
    // waits return at once, so its owner must not run threads that rely on it.
    bool Ready() const;

private:
#ifdef _WIN32
    void* handle_;  // null when the system had no semaphore to give: signals fail, waits return at once
#else
    std::mutex mutex_;
    std::condition_variable raised_;
    int32_t count_;
    bool ready_;
#endif
};
