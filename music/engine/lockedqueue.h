// First-in first-out queue of items between engine threads, guarded by its
// own mutex; each operation holds it for its own duration only. An item
// carries its own link (`queueNext`), so that appending one needs no memory
// and never loses it. A queue that owns its items deletes the ones it drops.
#pragma once

#include "music/engine/mutex.h"

template <class T>
class LockedQueue {
public:
    explicit LockedQueue(bool ownsItems) : ownsItems_(ownsItems) {}
    ~LockedQueue() { RemoveAll(); }
    LockedQueue(const LockedQueue&) = delete;
    LockedQueue& operator=(const LockedQueue&) = delete;

    // Appends at the tail; the item, not null and in no other queue, is the queue's then.
    void Append(T* item) {
        item->queueNext = nullptr;
        MutexLock lock(mutex_);
        if (tail_) {
            tail_->queueNext = item;
        } else {
            head_ = item;
        }
        tail_ = item;
    }

    // Calls `look` with the head item (null when empty) while the queue is
    // locked, so the item cannot be removed meanwhile; answers what `look` answers.
    template <class Look>
    auto WithHead(Look look) {
        MutexLock lock(mutex_);
        return look(static_cast<const T*>(head_));
    }

    // False when the queue got no mutex: it must not be shared between threads.
    bool Ready() const { return mutex_.Ready(); }

    bool IsEmpty() {
        MutexLock lock(mutex_);
        return head_ == nullptr;
    }

    // Removes and returns the head item, which becomes the caller's; null when empty.
    T* Take() {
        MutexLock lock(mutex_);
        T* item = head_;
        if (!item) return nullptr;
        head_ = item->queueNext;
        if (!head_) tail_ = nullptr;
        item->queueNext = nullptr;
        return item;
    }

    // Removes every item, deleting each when the queue owns them.
    void RemoveAll() {
        T* item;
        {
            MutexLock lock(mutex_);
            item = head_;
            head_ = tail_ = nullptr;
        }
        while (item) {
            T* next = item->queueNext;
            item->queueNext = nullptr;
            if (ownsItems_) delete item;
            item = next;
        }
    }

private:
    Mutex mutex_;
    T* head_ = nullptr;
    T* tail_ = nullptr;
    const bool ownsItems_;
};
