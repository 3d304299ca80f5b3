// Byte ring between two stages of a song's pipeline: one writer thread, one
// reader thread. Each side reserves a contiguous block (Begin), works on it
// without a lock and commits it (End). An overflow area behind the ring's end
// keeps a block that crosses the end contiguous.
//
// Ending: the owner first calls Interrupt, which makes every waiting and every
// later operation answer kErrorInterrupt, joins the other side's thread, and
// only then destroys the ring.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class EngineLog;
struct EngineContext;

class PullBuffer {
public:
    // Without memory for the storage the ring has size 0 and grants nothing.
    PullBuffer(uint32_t size, uint32_t overflowSize, EngineContext* context);
    virtual ~PullBuffer();
    PullBuffer(const PullBuffer&) = delete;
    PullBuffer& operator=(const PullBuffer&) = delete;

    // Reserves n bytes at the write index; kErrorBufferTooSmall when the
    // contiguous free room (overflow area included) is smaller.
    virtual int32_t BeginWrite(uint8_t** block, uint32_t n);
    // Commits n bytes of the reservation; kErrorInvalidParameter for more than was granted.
    virtual int32_t EndWrite(uint32_t n);
    // Reserves n committed bytes at the read index: kErrorNoDataAvailable
    // when fewer are there (kErrorEndOfStream once the stream has ended),
    // kErrorInvalidParameter when the block would cross the end by more than the overflow area.
    virtual int32_t BeginRead(uint8_t** block, uint32_t n);
    // Consumes n bytes of the reservation (0 gives the block back unread);
    // kErrorInvalidParameter for more than was granted.
    virtual int32_t EndRead(uint32_t n);
    // Once no block is reserved, drops the oldest bytes beyond half the ring.
    virtual int32_t DiscardHalf();
    // Committed bytes as a percentage of the ring.
    virtual uint32_t GetFillPercent();
    // Once no block is reserved, empties the ring and clears the end of stream.
    virtual int32_t Clear();

    // Each waits until no block of its side is reserved.
    int32_t GetReadIndex(uint32_t* index);
    int32_t GetWriteIndex(uint32_t* index);
    // Once no block is reserved, moves the committed bytes into new storage;
    // refused for a ring that holds more than the new size or has been read.
    int32_t Resize(uint32_t size, uint32_t overflowSize);
    bool IsEndOfStream();
    void SetEndOfStream(bool ended);
    uint32_t GetCount();
    uint32_t GetSize();

    // Wakes every waiting operation; from now on every operation that
    // checks answers kErrorInterrupt.
    void Interrupt();

protected:
    using Lock = std::unique_lock<std::mutex>;

    // Called under the ring's lock when the ring is emptied by Clear.
    virtual void ClearedLocked() {}
    // BeginRead after the exiting check, with the lock held; may release it.
    int32_t ReserveReadLocked(Lock& lock, uint8_t** block, uint32_t n);
    // Waits (releasing the lock) until `ready` holds or the ring is being destroyed; false then.
    template <class Ready>
    bool WaitLocked(Lock& lock, Ready ready) {
        changed_.wait(lock, [&] { return exiting_.load() || ready(); });
        return !exiting_.load();
    }
    bool Exiting() const { return exiting_.load(); }

    std::mutex mutex_;  // guards every field below
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = 0;
    uint32_t count_ = 0;
    uint32_t size_ = 0;
    uint32_t writeReserved_ = 0;
    uint32_t readReserved_ = 0;

private:
    EngineLog* Log() const;

    EngineContext* const context_;
    std::condition_variable changed_;  // a reservation closed, or the ring is being destroyed
    std::atomic<bool> exiting_{false};
    uint32_t overflowSize_ = 0;
    bool endOfStream_ = false;
    std::unique_ptr<uint8_t[]> storage_;
};
