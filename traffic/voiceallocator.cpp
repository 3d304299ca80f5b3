/*
 * Keeps the free ids as a stack in a vector sized once, where freeCount_ is both their number and
 * the index of the top, so taking and giving back cost constant time.
 */
#include "traffic/voiceallocator.h"

#include <algorithm>

VoiceAllocator::VoiceAllocator(int capacity)
    : capacity_(std::max(capacity, 0)),
      freeCount_(capacity_),
      owners_(size_t(capacity_) + 1, nullptr),
      taken_(size_t(capacity_) + 1, false),
      freeIds_(size_t(capacity_) + 1) {
    // Entry i starts as id i, so with capacity 3 the first take returns 3.
    for (int i = 0; i <= capacity_; ++i) freeIds_[size_t(i)] = i;
}

VoiceAllocator::~VoiceAllocator() = default;

int VoiceAllocator::take(const void* owner) {
    if (freeCount_ <= 0) return 0;
    const int id = freeIds_[size_t(freeCount_--)];
    owners_[size_t(id)] = owner;
    taken_[size_t(id)] = true;
    return id;
}

void VoiceAllocator::giveBack(int id) {
    // A second give-back would push the id twice and hand it to two owners.
    if (!isTaken(id) || freeCount_ >= capacity_) return;
    owners_[size_t(id)] = nullptr;
    taken_[size_t(id)] = false;
    freeIds_[size_t(++freeCount_)] = id;
}

const void* VoiceAllocator::owner(int id) const { return isTaken(id) ? owners_[size_t(id)] : nullptr; }
