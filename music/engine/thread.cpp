#include "music/engine/thread.h"

#include <new>
#include <system_error>

WinThread::WinThread(ThreadPriorityControl& priorities) : priorities_(priorities) {}

WinThread::~WinThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) thread_.detach();
}

bool WinThread::Create(ThreadFunction function, void* argument) {
    if (!function) return false;
    // Held until the handle is recorded, so that the new thread's first
    // priority call already finds it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || running_) return false;
    try {
        thread_ = std::thread(function, argument);
    } catch (const std::system_error&) {
        return false;
    }
    handle_ = thread_.native_handle();
    running_ = true;
    lastPriority_ = threadPriorityTable[kPriorityIndexNormal];
    return true;
}

void WinThread::Join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

int32_t WinThread::priorityLocked() {
    int32_t value = lastPriority_;
    if (!priorities_.Query(handle_, value)) value = lastPriority_;
    for (int32_t i = 0; i < 7; ++i) {
        if (threadPriorityTable[i] == value) return i;
    }
    return value;
}

int32_t WinThread::GetPriority() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return kPriorityRefused;
    return priorityLocked();
}

int32_t WinThread::SetPriority(int32_t index) {
    if (index < 0 || index > 6) return kPriorityRefused;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return kPriorityRefused;
    const int32_t previous = priorityLocked();
    if (!priorities_.Apply(handle_, threadPriorityTable[index])) return kPriorityRefused;
    lastPriority_ = threadPriorityTable[index];
    return previous;
}

Thread* NewPlatformThread() { return new (std::nothrow) WinThread(platformThreadPriority()); }
