/*
 * Runs a function on a std::thread outside Windows, and holds the priority logic that both
 * platforms share. Create() records the thread under the mutex, the priority calls work only while
 * running_ is set, and Join() clears it.
 */
#include "music/engine/thread.h"

#include <new>
#ifndef _WIN32
#include <system_error>
#endif

#include "coms/faultpoint.h"

#ifndef _WIN32
WinThread::WinThread(ThreadPriorityControl& priorities) : priorities_(priorities) {}

WinThread::~WinThread() {
    MutexLock lock(mutex_);
    // Destroying a std::thread that is still joinable terminates the program, so it is let go
    // first.
    if (thread_.joinable()) thread_.detach();
}

bool WinThread::Create(ThreadFunction function, void* argument) {
    if (!function) return false;
    // Held until the thread is recorded, so that the new thread's first
    // priority call already finds it.
    MutexLock lock(mutex_);
    // Without its own mutex the thread's record could not be kept safely.
    if (!mutex_.Ready() || thread_.joinable() || running_ || faultAt(FaultKind::kThread)) return false;
    try {
        thread_ = std::thread(function, argument);
    } catch (const std::system_error&) {
        return false;
    }
    running_ = true;
    lastPriority_ = threadPriorityTable[kPriorityIndexNormal];
    return true;
}

void WinThread::Join() {
    {
        MutexLock lock(mutex_);
        // A thread that joined itself would wait forever.
        if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    }
    // The wait is outside the mutex, because the running thread may need it for its own priority
    // calls before it can end.
    thread_.join();
    MutexLock lock(mutex_);
    running_ = false;
}

SystemThreadHandle WinThread::systemHandleLocked() { return nullptr; }
#endif

int32_t WinThread::priorityLocked() {
    int32_t value = lastPriority_;
    // A failed query falls back to the priority last set, whatever the query left in value.
    if (!priorities_.Query(systemHandleLocked(), value)) value = lastPriority_;
    for (int32_t i = 0; i < 7; ++i) {
        if (threadPriorityTable[i] == value) return i;
    }
    return value;
}

int32_t WinThread::GetPriority() {
    MutexLock lock(mutex_);
    if (!running_) return kPriorityRefused;
    return priorityLocked();
}

int32_t WinThread::SetPriority(int32_t index) {
    if (index < 0 || index > 6) return kPriorityRefused;
    MutexLock lock(mutex_);
    if (!running_) return kPriorityRefused;
    const int32_t previous = priorityLocked();
    // lastPriority_ changes only after the system accepts.
    if (!priorities_.Apply(systemHandleLocked(), threadPriorityTable[index])) return kPriorityRefused;
    lastPriority_ = threadPriorityTable[index];
    return previous;
}

Thread* NewPlatformThread() { return new (std::nothrow) WinThread(platformThreadPriority()); }
