// Named values that parts of the engine may publish and observe at run time.
// Observers are called without the store's lock, so they may use the store;
// a value handed out stays valid for as long as its holder keeps it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "music/engine/mutex.h"

class PropertyValue {
public:
    explicit PropertyValue(std::string text) : text_(std::move(text)) {}
    virtual ~PropertyValue() = default;
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

using SharedPropertyValue = std::shared_ptr<const PropertyValue>;

class PropertyObserver {
public:
    virtual int32_t OnPropertyChanged(const char* name, const SharedPropertyValue& value) = 0;

protected:
    ~PropertyObserver() = default;
};

// The Player's property interface; every operation answers 0, or 1 when refused.
class PropertyAccess {
public:
    // Clears *value; sets it when the property exists.
    virtual int32_t GetProperty(const char* name, SharedPropertyValue* value) = 0;
    // Creates the property when needed, replaces its value (null allowed) and
    // tells its observers, in the order they were added.
    virtual int32_t SetProperty(const char* name, std::unique_ptr<PropertyValue> value) = 0;
    // Refused for a property that does not exist.
    virtual int32_t AddObserver(const char* name, PropertyObserver* observer) = 0;
    // Removes every occurrence. Once it returns, no notification running on
    // another thread calls the observer any more.
    virtual int32_t RemoveObserver(const char* name, PropertyObserver* observer) = 0;

protected:
    ~PropertyAccess() = default;
};

class PropertyStore final : public PropertyAccess {
public:
    PropertyStore() = default;
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;
    virtual ~PropertyStore() = default;

    int32_t GetProperty(const char* name, SharedPropertyValue* value) override;
    int32_t SetProperty(const char* name, std::unique_ptr<PropertyValue> value) override;
    int32_t AddObserver(const char* name, PropertyObserver* observer) override;
    int32_t RemoveObserver(const char* name, PropertyObserver* observer) override;

private:
    struct Property {
        SharedPropertyValue value;
        std::vector<PropertyObserver*> observers;
    };

    Mutex notifying_;   // held while observers are called; recursive, so observers may set properties
    std::mutex mutex_;  // guards the map; never held while observers run
    std::map<std::string, Property> properties_;
};
