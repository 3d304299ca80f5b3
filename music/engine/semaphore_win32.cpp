// The engine's counting semaphore as an unnamed Windows semaphore.
#include <windows.h>

#include "music/engine/semaphore.h"

#include "coms/faultpoint.h"

// A negative start becomes 0, because CreateSemaphoreA refuses negative counts.
Semaphore::Semaphore(int32_t initialCount)
    : handle_(faultAt(FaultKind::kThread)
                  ? nullptr
                  : CreateSemaphoreA(nullptr, initialCount < 0 ? 0 : initialCount, kMaximumCount, nullptr)) {}

bool Semaphore::Ready() const { return handle_ != nullptr; }

Semaphore::~Semaphore() {
    if (handle_) CloseHandle(handle_);
}

// At the maximum ReleaseSemaphore fails and leaves the count unchanged.
bool Semaphore::Signal() { return handle_ && ReleaseSemaphore(handle_, 1, nullptr); }

void Semaphore::Wait() {
    if (handle_) WaitForSingleObject(handle_, INFINITE);
}

bool Semaphore::WaitFor(int32_t milliseconds) {
    // Cutting negative limits to 0 matters: -1 converted to DWORD is INFINITE and would wait
    // without end. A wait that succeeds has already lowered the count.
    return handle_ &&
           WaitForSingleObject(handle_, milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

bool Semaphore::TryWait() { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }
