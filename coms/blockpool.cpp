/*
 * Hands out equal blocks from a free list used as a stack, so the block given back last is the
 * next one taken. The mode fixed at construction decides which pair of methods works, pointers or
 * byte offsets; the other pair does nothing. The pool keeps ownership throughout, and its
 * destructor also frees the memory of blocks still in use.
 */
#include "coms/blockpool.h"

#include <cstddef>

BlockPool::BlockPool(unsigned blockSize, int capacity, int mode)
    : blockSize_(blockSize),
      capacity_(capacity < 0 ? 0 : capacity),
      mode_(mode == kPoolOnDemand || mode == kPoolArea ? mode : kPoolOffsets) {
    freeList_ = new uintptr_t[size_t(capacity_)]();
    created_ = new void*[size_t(capacity_)]();
    if (mode_ == kPoolOnDemand) return;
    storage_ = new unsigned char[size_t(blockSize_) * size_t(capacity_)]();
    // With 4 blocks of 16 bytes the list holds 0, 16, 32, 48, and 48 is taken first.
    for (int i = 0; i < capacity_; ++i) {
        const size_t offset = size_t(i) * blockSize_;
        freeList_[i] = mode_ == kPoolArea ? reinterpret_cast<uintptr_t>(storage_ + offset) : uintptr_t(offset);
    }
    freeCount_ = capacity_;
}

BlockPool::~BlockPool() {
    delete[] freeList_;
    delete[] storage_;
    // Blocks made on demand are freed in every mode: an area pool that ran
    // out also makes them.
    for (int i = 0; i < createdCount_; ++i) delete[] static_cast<unsigned char*>(created_[i]);
    delete[] created_;
}

void* BlockPool::take() {
    if (mode_ == kPoolOffsets) return nullptr;
    // In area mode this limit comes on top of the area: capacity 4 allows 8 blocks in use.
    if (freeCount_ == 0 && createdCount_ < capacity_) {
        // Zeroed when made, not when reused: a block given back and taken again keeps its old
        // contents.
        unsigned char* block = new unsigned char[blockSize_ ? blockSize_ : 1]();
        created_[createdCount_++] = block;
        freeList_[freeCount_++] = reinterpret_cast<uintptr_t>(block);
    }
    if (freeCount_ == 0) return nullptr;
    return reinterpret_cast<void*>(freeList_[--freeCount_]);
}

void BlockPool::giveBack(void* block) {
    if (mode_ == kPoolOffsets || !block || freeCount_ >= capacity_) return;
    freeList_[freeCount_++] = reinterpret_cast<uintptr_t>(block);
}

int BlockPool::takeOffset(unsigned* blockSize, unsigned* offset) {
    if (mode_ != kPoolOffsets || freeCount_ == 0) return 0;
    *blockSize = blockSize_;
    *offset = unsigned(freeList_[--freeCount_]);
    return 1;
}

void BlockPool::giveBackOffset(unsigned offset) {
    if (mode_ != kPoolOffsets || freeCount_ >= capacity_) return;
    freeList_[freeCount_++] = offset;
}
