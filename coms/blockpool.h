// A fixed-capacity free list of equal blocks, for records made and dropped
// every frame without heap traffic.
#pragma once

#include <cstdint>

enum BlockPoolMode : int {
    kPoolOffsets = 0,   // one area; hands out byte offsets into it
    kPoolOnDemand = 1,  // blocks are made one by one when first needed
    kPoolArea = 2,      // one area; hands out pointers into it
};

class BlockPool {
public:
    BlockPool(unsigned blockSize, int capacity, int mode);
    virtual ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Pointer modes. Null when the list is empty and the creation limit reached.
    void* take();
    // Drops the block silently when the free list is full; null is ignored.
    void giveBack(void* block);

    // Offset mode. Returns 1 with the block size and offset, 0 when empty.
    int takeOffset(unsigned* blockSize, unsigned* offset);
    void giveBackOffset(unsigned offset);

    unsigned char* storage() const { return storage_; }
    int freeCount() const { return freeCount_; }
    int createdCount() const { return createdCount_; }

private:
    unsigned blockSize_;
    int capacity_;
    int freeCount_ = 0;
    int createdCount_ = 0;
    uintptr_t* freeList_;  // pointers, or byte offsets in offset mode
    void** created_;
    unsigned char* storage_ = nullptr;
    int mode_;
};
