// The engine's mutex as a Windows mutex: unnamed, recursive for its owner.
#include <windows.h>

#include "music/engine/mutex.h"

#include "coms/faultpoint.h"

Mutex::Mutex() : handle_(faultAt(FaultKind::kThread) ? nullptr : CreateMutexA(nullptr, FALSE, nullptr)) {}

Mutex::~Mutex() {
    if (handle_) CloseHandle(handle_);
}

bool Mutex::Ready() const { return handle_ != nullptr; }

bool Mutex::Acquire(int32_t milliseconds) {
    if (!handle_) return false;
    const DWORD wait = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    // An owner that ended holding the mutex hands it over as abandoned: the caller holds it all the same.
    const DWORD result = WaitForSingleObject(handle_, wait);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool Mutex::Release() { return handle_ && ReleaseMutex(handle_); }
