/*
 * Keeps shared values by name and tells observers when one is set. SetProperty stores the value
 * and copies the observer list under the map's lock, then calls the copied observers with only the
 * notifying lock held. Where both locks are needed, the notifying one is taken first; the opposite
 * order could deadlock.
 */
#include "music/engine/propertystore.h"

#include <algorithm>
#include <new>

int32_t PropertyStore::GetProperty(const char* name, SharedPropertyValue* value) {
    if (value) value->reset();
    if (!name || !value) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(name);
    if (found == properties_.end()) return 1;
    *value = found->second.value;
    return 0;
}

int32_t PropertyStore::SetProperty(const char* name, std::unique_ptr<PropertyValue> value) {
    if (!name) return 1;
    MutexLock notifying(notifying_);
    SharedPropertyValue shared;
    std::vector<PropertyObserver*> observers;
    try {
        // Making the shared pointer allocates, so it belongs inside the try.
        shared = std::move(value);
        std::lock_guard<std::mutex> lock(mutex_);
        Property& property = properties_[name];
        property.value = shared;
        observers = property.observers;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // The loop runs over a copy, so observers added or removed by a callback count from the next
    // change on.
    for (PropertyObserver* observer : observers) observer->OnPropertyChanged(name, shared);
    return 0;
}

int32_t PropertyStore::AddObserver(const char* name, PropertyObserver* observer) {
    if (!name || !observer) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(name);
    // A property must have been set once, even to null, before it can be observed.
    if (found == properties_.end()) return 1;
    try {
        found->second.observers.push_back(observer);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int32_t PropertyStore::RemoveObserver(const char* name, PropertyObserver* observer) {
    if (!name) return 1;
    // Waits for a notification on another thread to finish, so the caller must not hold a lock
    // that an observer needs.
    MutexLock notifying(notifying_);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(name);
    if (found == properties_.end()) return 1;
    std::vector<PropertyObserver*>& list = found->second.observers;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    return 0;
}
