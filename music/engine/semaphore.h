// Counting semaphore of the engine's worker threads: every signal is kept,
// so a worker woken several times while busy runs that many extra turns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class Semaphore {
public:
    static constexpr int32_t kMaximumCount = 2147483647;

    Semaphore() : Semaphore(0) {}
    explicit Semaphore(int32_t initialCount);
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

private:
    std::mutex mutex_;
    std::condition_variable raised_;
    int32_t count_;
};
