/*
 * Ties events to byte positions in a ring buffer, so that a reader meets each one at the point in
 * the data where it was posted. PostEvent stamps an event with the current write index; BeginRead
 * compares the oldest stamp with the read index and reports a pending event instead of handing out
 * data beyond it. The reader then removes it with TakeEvent and reads on.
 */
#include "music/engine/eventbuffer.h"

#include <new>
#include <optional>

#include "music/engine/engineerror.h"
#include "music/engine/newsmall.h"

EventBuffer::EventBuffer(uint32_t size, uint32_t overflowSize, EngineContext* context)
    : PullBuffer(size, overflowSize, context) {}

EventBuffer::~EventBuffer() {
    Interrupt();
    events_.RemoveAll();
}

int32_t EventBuffer::BeginRead(uint8_t** block, uint32_t n) {
    if (!block) return kErrorInvalidParameter;
    *block = nullptr;
    if (Exiting()) return kErrorInterrupt;
    // Lock order: the ring, then its event queue (PostEvent appends the same way).
    Lock lock(mutex_);
    // The exit state may have changed while this thread waited for the lock.
    if (Exiting()) return kErrorInterrupt;
    // The position is copied out because TakeEvent, which does not hold the ring's lock, may
    // delete the record.
    const std::optional<uint32_t> position =
        events_.WithHead([](const Record* r) { return r ? std::optional<uint32_t>(r->position) : std::nullopt; });
    if (position) {
        const uint32_t p = *position;
        const uint32_t r = readIndex_;
        if (p == r) return kErrorEventPending;
        // A stamp below the read index lies past the wrap: with size 100, read index 90 and stamp
        // 10, the distance is 20.
        const uint64_t distance = p > r ? uint64_t(p) - r : uint64_t(size_) - r + p;
        if (n >= distance) return kErrorEventPending;
    }
    return ReserveReadLocked(lock, block, n);
}

int32_t EventBuffer::PostEvent(FrameEvent* event) {
    if (!event) return kErrorInvalidParameter;
    Record* record = NewSmall<Record>(0u, event);
    if (!record) {
        delete event;
        return kErrorAllocationFailed;
    }
    Lock lock(mutex_);
    // An open write reservation has yet to settle the write index, so the stamp waits until none
    // is left.
    if (!WaitLocked(lock, [this] { return writeReserved_ == 0; })) {
        lock.unlock();
        delete record;
        return kErrorInterrupt;
    }
    record->position = writeIndex_;
    events_.Append(record);
    return kErrorSuccess;
}

FrameEvent* EventBuffer::TakeEvent() {
    Record* record = events_.Take();
    if (!record) return nullptr;
    FrameEvent* event = record->event;
    // Detached first, so the event passes to the caller and not away with its record.
    record->event = nullptr;
    delete record;
    return event;
}

const FrameEvent* EventBuffer::PeekEvent() {
    return events_.WithHead([](const Record* r) -> const FrameEvent* { return r ? r->event : nullptr; });
}
