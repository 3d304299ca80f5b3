// The engine's fixed-size allocations on its event paths (the events, the
// queue nodes and records that carry them, a thread's start record): each
// is asked about as a small allocation, so that a test can fail any of them.
#pragma once

#include <new>
#include <utility>

#include "coms/faultpoint.h"

// A new T, or null when memory runs out.
template <class T, class... Arguments>
T* NewSmall(Arguments&&... arguments) {
    if (faultAt(FaultKind::kSmallAllocation)) return nullptr;
    return new (std::nothrow) T{std::forward<Arguments>(arguments)...};
}
