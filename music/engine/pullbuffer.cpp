/*
 * Keeps a byte ring in one allocation of size plus overflow bytes, guarded by one mutex.
 * BeginWrite and BeginRead only hand out a pointer and note the reserved length; EndWrite and
 * EndRead move the indices and count_, so bytes become readable or free at the commit. Equal
 * indices mean either empty or full, and count_ tells which. Clear, DiscardHalf, Resize and the
 * index getters wait on changed_ until the reservations that concern them are closed, which is why
 * both End calls notify.
 */
#include "music/engine/pullbuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "coms/faultpoint.h"

namespace {

std::unique_ptr<uint8_t[]> allocate(uint32_t size, uint32_t overflowSize) {
    // Added in 64 bits, because two large 32-bit sizes could wrap to a small total and pass the
    // check below.
    const uint64_t total = uint64_t(size) + overflowSize;
    if (size == 0 || total > SIZE_MAX || faultAt(FaultKind::kAllocation)) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(total)]);
}

}  // namespace

PullBuffer::PullBuffer(uint32_t size, uint32_t overflowSize, EngineContext* context)
    : context_(context), storage_(allocate(size, overflowSize)) {
    // Without storage both sizes stay 0, so BeginWrite finds a room of 0 and the modulo steps need
    // their test for a zero size.
    if (storage_) {
        size_ = size;
        overflowSize_ = overflowSize;
    }
}

PullBuffer::~PullBuffer() { Interrupt(); }

void PullBuffer::Interrupt() {
    {
        // The flag is set under the mutex so that a waiter cannot test it, find it false and then
        // fall asleep after the notification has passed.
        Lock lock(mutex_);
        exiting_ = true;
    }
    changed_.notify_all();
}

EngineLog* PullBuffer::Log() const { return context_ ? context_->log : nullptr; }

int32_t PullBuffer::BeginWrite(uint8_t** block, uint32_t n) {
    if (!block) return kErrorInvalidParameter;
    *block = nullptr;
    Lock lock(mutex_);
    if (exiting_) return kErrorInterrupt;
    uint64_t room;
    // Once the writer has wrapped, the free bytes are the gap between the indices: write 20 and
    // read 50 leave 30. Otherwise, with size 100, overflow 16, write 90 and read 40, the room is
    // 10 + 16 = 26.
    if (writeIndex_ < readIndex_) {
        room = readIndex_ - writeIndex_;
    } else if (writeIndex_ == readIndex_ && count_ > 0) {
        room = 0;  // full
    } else {
        // Up to the end, and past it into the overflow area no further than
        // the start of the ring is free (which, empty, is up to the write index).
        room = uint64_t(size_) - writeIndex_ + std::min(readIndex_, overflowSize_);
    }
    if (n > room) return kErrorBufferTooSmall;
    *block = storage_.get() + writeIndex_;
    writeReserved_ = n;
    return kErrorSuccess;
}

int32_t PullBuffer::EndWrite(uint32_t n) {
    {
        Lock lock(mutex_);
        if (n > writeReserved_) return kErrorInvalidParameter;
        const uint64_t end = uint64_t(writeIndex_) + n;
        // With size 100, write index 90 and n = 20, end is 110: the 10 bytes at offset 100 move to
        // offset 0 and the write index becomes 10. BeginWrite kept the crossing within the free
        // start of the ring, so no unread byte is overwritten.
        if (end > size_) {
            // The bytes written into the overflow area belong at the ring's start.
            std::memcpy(storage_.get(), storage_.get() + size_, size_t(end - size_));
        }
        writeIndex_ = size_ ? uint32_t(end % size_) : 0;
        // Only the committed n counts; it may be less than the reservation, and the rest is given
        // up.
        count_ += n;
        writeReserved_ = 0;
    }
    changed_.notify_all();
    return kErrorSuccess;
}

int32_t PullBuffer::BeginRead(uint8_t** block, uint32_t n) {
    if (!block) return kErrorInvalidParameter;
    *block = nullptr;
    // The flag is atomic, so an interrupted ring answers without taking the mutex. The second test
    // catches an Interrupt that came while this thread waited for the lock.
    if (exiting_) return kErrorInterrupt;
    Lock lock(mutex_);
    if (exiting_) return kErrorInterrupt;
    return ReserveReadLocked(lock, block, n);
}

int32_t PullBuffer::ReserveReadLocked(Lock& lock, uint8_t** block, uint32_t n) {
    // The end of the stream is reported only when the request exceeds what is left: with 30 bytes
    // stored, asking for 50 fails but asking for 30 is still granted.
    if (n > count_) return endOfStream_ ? kErrorEndOfStream : kErrorNoDataAvailable;
    // Equal indices enter neither branch: after the count check they mean a full ring or n = 0,
    // and only the crossing check below limits the block.
    if (readIndex_ > writeIndex_) {
        const uint64_t readable =
            uint64_t(size_) - readIndex_ + (overflowSize_ ? std::min(writeIndex_, overflowSize_) : writeIndex_);
        if (n > readable) return kErrorNoDataAvailable;
    } else if (readIndex_ < writeIndex_) {
        if (n > writeIndex_ - readIndex_) return kErrorNoDataAvailable;
    }
    const uint64_t end = uint64_t(readIndex_) + n;
    // With size 100, overflow 16, read index 90 and n = 20, crossing is 10: bytes 0 to 9 are
    // copied to 100 to 109 and the block runs from 90 to 109. The writer is not using the overflow
    // area then, since a read crosses only while the stored bytes wrap, and BeginWrite then stops
    // at the read index.
    if (end > size_) {
        const uint32_t crossing = uint32_t(end - size_);
        if (crossing > overflowSize_) {
            // Copied while the lock is held, because Resize may change the field once it is
            // released for logging.
            const uint32_t available = overflowSize_;
            lock.unlock();
            if (EngineLog* log = Log()) {
                log->Error("Overflow area too small: %u bytes needed, %u available.\n", crossing, available);
            }
            return kErrorInvalidParameter;
        }
        // The block reads on past the end through a copy of the ring's start.
        std::memcpy(storage_.get() + size_, storage_.get(), crossing);
    }
    readReserved_ = n;
    *block = storage_.get() + readIndex_;
    return kErrorSuccess;
}

int32_t PullBuffer::EndRead(uint32_t n) {
    {
        Lock lock(mutex_);
        if (n > readReserved_) return kErrorInvalidParameter;
        readIndex_ = size_ ? uint32_t((uint64_t(readIndex_) + n) % size_) : 0;
        count_ -= n;
        readReserved_ = 0;
    }
    changed_.notify_all();
    return kErrorSuccess;
}

int32_t PullBuffer::DiscardHalf() {
    uint32_t dropped = 0;
    {
        Lock lock(mutex_);
        // Moving the read index under an open block would make its EndRead consume the wrong
        // bytes. A thread must close its own block before calling this, or it waits on itself.
        if (!WaitLocked(lock, [this] { return writeReserved_ == 0 && readReserved_ == 0; })) return kErrorInterrupt;
        const uint32_t half = size_ / 2;
        // With size 100, 80 bytes stored and read index 70, 30 are dropped: the read index wraps
        // to 0 and 50 remain. A ring of size 0 never enters here, so the modulo cannot divide by
        // zero.
        if (count_ > half) {
            dropped = count_ - half;
            readIndex_ = uint32_t((uint64_t(readIndex_) + dropped) % size_);
            count_ = half;
        }
    }
    EngineLog* log = Log();
    if (dropped && log) log->Log(kLogInput, "Dropped %u bytes.\n", dropped);
    return kErrorSuccess;
}

uint32_t PullBuffer::GetFillPercent() {
    Lock lock(mutex_);
    // The product is taken in 64 bits, since in 32 it would wrap above 42,949,672 bytes. The
    // result rounds down: 199 of 200 gives 99.
    return size_ ? uint32_t(uint64_t(count_) * 100 / size_) : 0;
}

int32_t PullBuffer::Clear() {
    Lock lock(mutex_);
    if (!WaitLocked(lock, [this] { return writeReserved_ == 0 && readReserved_ == 0; })) return kErrorInterrupt;
    // Runs before the reset, so an override still sees the old indices and count.
    ClearedLocked();
    endOfStream_ = false;
    readIndex_ = writeIndex_ = count_ = 0;
    return kErrorSuccess;
}

int32_t PullBuffer::GetReadIndex(uint32_t* index) {
    if (!index) return kErrorInvalidParameter;
    Lock lock(mutex_);
    if (!WaitLocked(lock, [this] { return readReserved_ == 0; })) return kErrorInterrupt;
    *index = readIndex_;
    return kErrorSuccess;
}

int32_t PullBuffer::GetWriteIndex(uint32_t* index) {
    if (!index) return kErrorInvalidParameter;
    Lock lock(mutex_);
    if (!WaitLocked(lock, [this] { return writeReserved_ == 0; })) return kErrorInterrupt;
    *index = writeIndex_;
    return kErrorSuccess;
}

int32_t PullBuffer::Resize(uint32_t size, uint32_t overflowSize) {
    if (size == 0) return kErrorInvalidParameter;
    Lock lock(mutex_);
    // Checked again after every wait: the other side may have moved meanwhile.
    for (;;) {
        if (exiting_) return kErrorInterrupt;
        if (size < count_) {
            lock.unlock();
            if (EngineLog* log = Log()) log->Error("Ring not resized: it holds more bytes than the new size.\n");
            return kErrorBufferTooSmall;
        }
        // With the read index at 0 the stored bytes are one run from offset 0, and a single copy
        // moves them. An index that has wrapped back to exactly 0 passes as well.
        if (readIndex_ != 0) {
            lock.unlock();
            if (EngineLog* log = Log()) log->Error("Ring not resized: it has already been read.\n");
            return kErrorInvalidError;
        }
        if (writeReserved_ == 0 && readReserved_ == 0) break;
        changed_.wait(lock);
    }
    // Allocated before the old storage is let go, so a failure leaves the ring as it was.
    std::unique_ptr<uint8_t[]> storage = allocate(size, overflowSize);
    if (!storage) return kErrorAllocationFailed;
    // Unread from index 0, so the committed bytes lie at the start.
    if (count_) std::memcpy(storage.get(), storage_.get(), count_);
    storage_ = std::move(storage);
    size_ = size;
    overflowSize_ = overflowSize;
    // A ring filled exactly wraps to 0: 64 bytes in a new size of 64 give equal indices with
    // count_ 64, which reads as full.
    writeIndex_ = count_ % size_;
    return kErrorSuccess;
}

bool PullBuffer::IsEndOfStream() {
    Lock lock(mutex_);
    return endOfStream_;
}

void PullBuffer::SetEndOfStream(bool ended) {
    Lock lock(mutex_);
    endOfStream_ = ended;
}

uint32_t PullBuffer::GetCount() {
    Lock lock(mutex_);
    return count_;
}

uint32_t PullBuffer::GetSize() {
    Lock lock(mutex_);
    return size_;
}
