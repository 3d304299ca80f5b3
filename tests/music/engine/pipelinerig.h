// What the pipeline tests share: an engine context over a fresh preference
// table, and a stand-in for the Player that keeps every event it is sent.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "music/engine/enginecontext.h"
#include "music/engine/enginelog.h"
#include "music/engine/events.h"
#include "music/engine/preftable.h"
#include "music/engine/propertystore.h"
#include "music/engine/registryprefstore.h"

// No registry: the store answers from its table alone.
class NoRegistry final : public PrefSystem {
public:
    Key Open(const char*, uint32_t) override { return nullptr; }
    Key Create(Key, const char*) override { return nullptr; }
    bool SetString(Key, const char*, const char*) override { return false; }
    void Close(Key) override {}
    bool FileExists(const char*) override { return false; }
};

// One event as the Player received it, and what the test measured then.
struct Received {
    EventType type;
    std::string text;      // of error and status texts
    int64_t seconds = -1;  // of elapsed times
    uint64_t measured = 0;
    std::unique_ptr<Event> event;
};

class RecordingPlayer final : public EventTarget {
public:
    // Called on the poster's thread as each event arrives; its answer is kept with the event.
    void SetMeasure(std::function<uint64_t()> measure) {
        std::lock_guard<std::mutex> lock(mutex_);
        measure_ = std::move(measure);
    }

    int32_t PostEvent(Event* event) override {
        if (!event) return 0;
        Received r;
        r.type = event->type;
        if (event->type == kEventErrorText || event->type == kEventStatusText) {
            r.text = static_cast<const TextEvent*>(event)->text;
        }
        if (event->type == kEventElapsedTime) {
            const auto* e = static_cast<const ElapsedTimeEvent*>(event);
            r.seconds = int64_t(e->hours) * 3600 + e->minutes * 60 + e->seconds;
        }
        r.event.reset(event);
        std::lock_guard<std::mutex> lock(mutex_);
        if (measure_) r.measured = measure_();
        events_.push_back(std::move(r));
        arrived_.notify_all();
        return 0;
    }

    // True once an event of the type has come, waiting up to `limit`.
    bool WaitFor(EventType type, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return countLocked(type) > 0; });
    }
    // The type of the first of the two to come; 0 when neither came within `limit`.
    int32_t WaitForEither(EventType a, EventType b, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, limit, [&] { return countLocked(a) + countLocked(b) > 0; });
        for (const Received& r : events_) {
            if (r.type == a || r.type == b) return int32_t(r.type);
        }
        return 0;
    }
    bool Has(EventType type) {
        std::lock_guard<std::mutex> lock(mutex_);
        return countLocked(type) > 0;
    }
    // Calls `look` with every event received so far, in order.
    void ForEach(const std::function<void(const Received&)>& look) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Received& r : events_) look(r);
    }
    template <class T>
    const T* First(EventType type) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Received& r : events_) {
            if (r.type == type) return static_cast<const T*>(r.event.get());
        }
        return nullptr;
    }
    std::string ErrorText() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Received& r : events_) {
            if (r.type == kEventErrorText) return r.text;
        }
        return "";
    }

private:
    int countLocked(EventType type) const {
        int n = 0;
        for (const Received& r : events_) n += r.type == type;
        return n;
    }
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Received> events_;
    std::function<uint64_t()> measure_;
};

// The context of one test's pipeline.
struct EngineRig {
    EngineRig() : prefs(table, registry, nullptr), log("") {
        context.prefs = &prefs;
        context.log = &log;
        context.properties = &properties;
        context.eventTarget = &player;
    }
    PrefTable table;
    NoRegistry registry;
    RegistryPrefStore prefs;
    EngineLog log;
    PropertyStore properties;
    RecordingPlayer player;
    EngineContext context;
};

// The heard bytes from `at` on are `expected`, then only silence.
inline ::testing::AssertionResult soundThenSilence(const std::vector<uint8_t>& heard, size_t at,
                                                   const std::vector<uint8_t>& expected) {
    if (heard.size() < at + expected.size()) {
        return ::testing::AssertionFailure() << "heard " << heard.size() << " bytes, expected " << at + expected.size();
    }
    const auto differ = std::mismatch(expected.begin(), expected.end(), heard.begin() + long(at));
    if (differ.first != expected.end()) {
        return ::testing::AssertionFailure() << "byte " << (differ.first - expected.begin()) << " of the sound differs";
    }
    const auto loud =
        std::find_if(heard.begin() + long(at + expected.size()), heard.end(), [](uint8_t b) { return b; });
    if (loud != heard.end()) {
        return ::testing::AssertionFailure() << "sound after the end, at byte " << (loud - heard.begin());
    }
    return ::testing::AssertionSuccess();
}
