// The decoded-frame ring: a PullBuffer whose writer also posts frame events,
// each recorded at the write position where it was posted. The reader is told
// kErrorEventPending whenever its next read would reach an event's position,
// and takes the event first, so events arrive one frame ahead of their bytes.
#pragma once

#include <atomic>
#include <cstdint>

#include "music/engine/events.h"
#include "music/engine/lockedqueue.h"
#include "music/engine/pullbuffer.h"

class EventBuffer : public PullBuffer {
public:
    EventBuffer(uint32_t size, uint32_t overflowSize, EngineContext* context);
    ~EventBuffer() override;

    // kErrorEventPending (nothing reserved) when the oldest event lies at the
    // read index or within the n bytes asked for; else as PullBuffer::BeginRead.
    int32_t BeginRead(uint8_t** block, uint32_t n) override;
    // Records the event at the write index once no write is reserved. The
    // buffer takes the event in every case (it is deleted when refused).
    virtual int32_t PostEvent(FrameEvent* event);
    // Removes the oldest event, which becomes the caller's; null when there is none.
    virtual FrameEvent* TakeEvent();
    // The oldest event, still the buffer's: only the reader may look, and only
    // until it takes the event or the ring is cleared. Null when there is none.
    virtual const FrameEvent* PeekEvent();
    // False when its event queue got no mutex: the ring must not be shared then.
    bool Ready() const { return events_.Ready(); }
    virtual uint32_t GetValue() { return value_.load(); }
    virtual void SetValue(uint32_t value) { value_ = value; }

protected:
    // Events go with the bytes they mark.
    void ClearedLocked() override { events_.RemoveAll(); }

private:
    struct Record {
        uint32_t position;
        FrameEvent* event;
        Record* queueNext = nullptr;
        ~Record() { delete event; }
    };

    LockedQueue<Record> events_{true};
    std::atomic<uint32_t> value_{0};
};
