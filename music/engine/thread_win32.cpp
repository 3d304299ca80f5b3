// The engine's threads as Windows threads.
#include <windows.h>

#include <new>

#include "coms/faultpoint.h"
#include "music/engine/newsmall.h"
#include "music/engine/thread.h"

namespace {

// What the new thread runs, handed over on the heap: the WinThread may be
// gone before the thread reads it.
struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

DWORD WINAPI runThread(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    start.function(start.argument);
    return 0;
}

}  // namespace

WinThread::WinThread(ThreadPriorityControl& priorities) : priorities_(priorities) {}

WinThread::~WinThread() {
    MutexLock lock(mutex_);
    if (handle_) CloseHandle(handle_);
}

bool WinThread::Create(ThreadFunction function, void* argument) {
    if (!function) return false;
    // Held until the handle is recorded, so that the new thread's first
    // priority call already finds it.
    MutexLock lock(mutex_);
    // Without its own mutex the thread's record could not be kept safely.
    if (!mutex_.Ready() || handle_ || running_) return false;
    ThreadStart* start = NewSmall<ThreadStart>(function, argument);
    if (!start) return false;
    DWORD id = 0;
    const HANDLE handle = faultAt(FaultKind::kThread) ? nullptr : CreateThread(nullptr, 0, runThread, start, 0, &id);
    if (!handle) {
        delete start;
        return false;
    }
    handle_ = handle;
    id_ = id;
    running_ = true;
    lastPriority_ = threadPriorityTable[kPriorityIndexNormal];
    return true;
}

void WinThread::Join() {
    HANDLE handle;
    {
        MutexLock lock(mutex_);
        if (!handle_ || id_ == GetCurrentThreadId()) return;
        handle = handle_;
    }
    WaitForSingleObject(handle, INFINITE);
    MutexLock lock(mutex_);
    if (handle_ != handle) return;
    CloseHandle(handle_);
    handle_ = nullptr;
    running_ = false;
}

SystemThreadHandle WinThread::systemHandleLocked() { return handle_; }
