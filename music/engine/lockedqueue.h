// First-in first-out queue of pointers between engine threads, guarded by its
// own mutex; each operation holds it for its own duration only. A queue that
// owns its items deletes the ones it drops.
#pragma once

#include <new>

#include "music/engine/mutex.h"
#include "music/engine/newsmall.h"

template <class T>
class LockedQueue {
public:
    explicit LockedQueue(bool ownsItems) : ownsItems_(ownsItems) {}
    ~LockedQueue() { RemoveAll(); }
    LockedQueue(const LockedQueue&) = delete;
    LockedQueue& operator=(const LockedQueue&) = delete;

    // Appends at the tail; false (the item stays the caller's) when no node can be made.
    bool Append(T* item) {
        Node* node = NewSmall<Node>(nullptr, item);
        if (!node) return false;
        MutexLock lock(mutex_);
        if (tail_) {
            tail_->next = node;
        } else {
            head_ = node;
        }
        tail_ = node;
        return true;
    }

    // Calls `look` with the head item (null when empty) while the queue is
    // locked, so the item cannot be removed meanwhile; answers what `look` answers.
    template <class Look>
    auto WithHead(Look look) {
        MutexLock lock(mutex_);
        return look(head_ ? static_cast<const T*>(head_->item) : nullptr);
    }

    // False when the queue got no mutex: it must not be shared between threads.
    bool Ready() const { return mutex_.Ready(); }

    bool IsEmpty() {
        MutexLock lock(mutex_);
        return head_ == nullptr;
    }

    // Removes and returns the head item, which becomes the caller's; null when empty.
    T* Take() {
        Node* node;
        {
            MutexLock lock(mutex_);
            node = head_;
            if (!node) return nullptr;
            head_ = node->next;
            if (!head_) tail_ = nullptr;
        }
        T* item = node->item;
        delete node;
        return item;
    }

    // Removes every item, deleting each when the queue owns them.
    void RemoveAll() {
        Node* node;
        {
            MutexLock lock(mutex_);
            node = head_;
            head_ = tail_ = nullptr;
        }
        while (node) {
            Node* next = node->next;
            if (ownsItems_) delete node->item;
            delete node;
            node = next;
        }
    }

private:
    struct Node {
        Node* next;
        T* item;
    };

    Mutex mutex_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    const bool ownsItems_;
};
