// The engine's threads: an abstract Thread, the one implementation every
// engine thread is made with, and the table through which priorities cross
// the interface as indexes. Threads end by returning from their function;
// none is ended or suspended from outside. On Windows a WinThread is a
// Windows thread (thread_win32.cpp); natively it is a std::thread (thread.cpp).
#pragma once

#include <cstdint>
#ifndef _WIN32
#include <thread>
#endif

#include "music/engine/enginesystem.h"
#include "music/engine/mutex.h"

using ThreadFunction = void (*)(void* argument);

// Windows priorities by index: idle, lowest, below normal, normal, above
// normal, highest, time-critical.
inline constexpr int32_t threadPriorityTable[7] = {-15, -2, -1, 0, 1, 2, 15};
inline constexpr int32_t kPriorityIndexNormal = 3;
// Answer of the priority operations when there is no running thread or the
// index is outside the table; no Windows priority maps to it.
inline constexpr int32_t kPriorityRefused = -1;

class Thread {
public:
    virtual ~Thread() = default;
    // Starts the thread at once; it calls function(argument) and ends when that returns.
    virtual bool Create(ThreadFunction function, void* argument) = 0;
    // Refused (false): a thread is never ended from outside.
    virtual bool Terminate() = 0;
    // Refused (false): a thread is never stopped from outside, where it might hold a lock.
    virtual bool Suspend() = 0;
    virtual bool Resume() = 0;
    // Waits without a time limit until the thread has ended.
    virtual void Join() = 0;
    // The index in threadPriorityTable of the current priority, the raw
    // Windows value when it is not in the table, kPriorityRefused without a running thread.
    virtual int32_t GetPriority() = 0;
    // Sets the priority at `index` and returns the previous one as
    // GetPriority would; kPriorityRefused (nothing changes) for an index outside 0 to 6.
    virtual int32_t SetPriority(int32_t index) = 0;
};

class WinThread final : public Thread {
public:
    explicit WinThread(ThreadPriorityControl& priorities);
    // Neither joins nor ends the thread; a thread may destroy its own object before it returns.
    ~WinThread() override;
    WinThread(const WinThread&) = delete;
    WinThread& operator=(const WinThread&) = delete;

    bool Create(ThreadFunction function, void* argument) override;
    bool Terminate() override { return false; }
    bool Suspend() override { return false; }
    bool Resume() override { return false; }
    void Join() override;
    int32_t GetPriority() override;
    int32_t SetPriority(int32_t index) override;

private:
    int32_t priorityLocked();
    // The thread's handle for the priority calls; with the mutex held.
    SystemThreadHandle systemHandleLocked();

    ThreadPriorityControl& priorities_;
    Mutex mutex_;  // guards the fields below
#ifdef _WIN32
    void* handle_ = nullptr;  // the Windows thread handle, null until created and after the join
    uint32_t id_ = 0;         // its thread id
#else
    std::thread thread_;
#endif
    bool running_ = false;  // created and not yet joined
    int32_t lastPriority_ = 0;
};

// A new thread that has not started, with the system's priorities; null only when memory is exhausted.
Thread* NewPlatformThread();
