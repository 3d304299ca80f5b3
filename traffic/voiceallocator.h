// The ids of the effect voices: handed out from a stack of free ids to the
// aircraft that sound, and given back when they fall silent.
#pragma once

#include <cstddef>
#include <vector>

class VoiceAllocator {
public:
    // Ids 1 to capacity, handed out from the highest down; 0 is no voice.
    explicit VoiceAllocator(int capacity);
    virtual ~VoiceAllocator();

    // A free id recorded for owner, or 0 when none is free.
    int take(const void* owner);
    // Frees a taken id; an id out of range or already free changes nothing.
    void giveBack(int id);

    int capacity() const { return capacity_; }
    int freeCount() const { return freeCount_; }
    // The owner of a taken id; null for a free or unknown one.
    const void* owner(int id) const;
    bool isTaken(int id) const { return id >= 1 && id <= capacity_ && taken_[size_t(id)]; }

private:
    int capacity_;
    int freeCount_;
    std::vector<const void*> owners_;  // by id, entry 0 unused
    std::vector<bool> taken_;          // by id
    std::vector<int> freeIds_;         // entries 1 to freeCount_ are free
};
