// Run-time properties and their observers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "music/engine/propertystore.h"
#include "music/engine/semaphore.h"
#include "music/engine/thread.h"

namespace {

using namespace std::chrono_literals;

// Each call makes a fresh, separately owned value, so a test can hand it to SetProperty and keep
// no pointer to it.
std::unique_ptr<PropertyValue> value(const char* text) { return std::make_unique<PropertyValue>(text); }

// Records every notice as "<tag>:<name>=<text>".
class Recorder final : public PropertyObserver {
public:
    // The log is held by reference, so it must outlive the recorder. Sharing one log between
    // recorders makes the order of notices across observers visible.
    Recorder(const char* tag, std::vector<std::string>& log) : tag_(tag), log_(log) {}
    int32_t OnPropertyChanged(const char* name, const SharedPropertyValue& v) override {
        // A property may be set to a null pointer, so the value is checked before its text is
        // read.
        log_.push_back(tag_ + ":" + name + "=" + (v ? v->Text() : "null"));
        return 0;
    }

private:
    std::string tag_;
    std::vector<std::string>& log_;
};

TEST(PropertyStore, ObserversOfExistingProperties) {
    PropertyStore store;
    std::vector<std::string> log;
    Recorder a("a", log), b("b", log);

    EXPECT_EQ(store.AddObserver("OutputVolume", &a), 1) << "a property that was never set";
    // This set creates the property. The registration refused above is not kept for later, so a
    // must be added again.
    EXPECT_EQ(store.SetProperty("OutputVolume", value("80")), 0);
    EXPECT_TRUE(log.empty()) << "the refused observer hears nothing";

    EXPECT_EQ(store.AddObserver("OutputVolume", &b), 0);
    // Adding a between two registrations of b shows both rules at once: notices go out in the
    // order of adding, and a duplicate is kept and called twice.
    EXPECT_EQ(store.AddObserver("OutputVolume", &a), 0);
    EXPECT_EQ(store.AddObserver("OutputVolume", &b), 0);
    EXPECT_EQ(store.SetProperty("OutputVolume", value("60")), 0);
    // No observer was added under this name, so the set succeeds but adds no line to the log.
    EXPECT_EQ(store.SetProperty("MainHwnd", value("1234")), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b:OutputVolume=60", "a:OutputVolume=60", "b:OutputVolume=60"}));

    log.clear();
    // One call drops both registrations of b, so the null set below reaches a alone.
    EXPECT_EQ(store.RemoveObserver("OutputVolume", &b), 0) << "every occurrence";
    EXPECT_EQ(store.RemoveObserver("MainWindow", &b), 1);
    EXPECT_EQ(store.SetProperty("OutputVolume", nullptr), 0);
    EXPECT_EQ(log, std::vector<std::string>{"a:OutputVolume=null"});

    // Starting from a non-null pointer proves that the failed read really clears it.
    SharedPropertyValue got = std::make_shared<PropertyValue>("stale");
    EXPECT_EQ(store.GetProperty("MainWindow", &got), 1);
    EXPECT_FALSE(got) << "cleared when the property does not exist";
    EXPECT_EQ(store.GetProperty("MainHwnd", &got), 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(store.SetProperty("MainHwnd", value("99")), 0);
    EXPECT_EQ(got->Text(), "1234") << "a value handed out outlives its replacement";
    EXPECT_EQ(store.GetProperty(nullptr, &got), 1);
    EXPECT_EQ(store.SetProperty(nullptr, value("x")), 1);
    EXPECT_EQ(store.GetProperty("mainhwnd", &got), 1) << "names compare exactly";
}

// Observers run without the store's lock: they may read and set properties.
class Forwarder final : public PropertyObserver {
public:
    explicit Forwarder(PropertyStore& store) : store_(store) {}
    int32_t OnPropertyChanged(const char* name, const SharedPropertyValue& v) override {
        SharedPropertyValue same;
        // The read happens inside the SetProperty call that sent the notice, so seen shows that
        // the new value is stored before observers run.
        store_.GetProperty(name, &same);
        seen = same ? same->Text() : "";
        // Echo has no observer in this test, so the nested set ends here and does not call this
        // object again.
        store_.SetProperty("Echo", std::make_unique<PropertyValue>(seen));
        return 0;
    }
    std::string seen;

private:
    PropertyStore& store_;
};

TEST(PropertyStore, ObserversMayUseTheStore) {
    PropertyStore store;
    Forwarder forwarder(store);
    ASSERT_EQ(store.SetProperty("Volume", value("1")), 0);
    ASSERT_EQ(store.AddObserver("Volume", &forwarder), 0);
    ASSERT_EQ(store.SetProperty("Volume", value("70")), 0);
    EXPECT_EQ(forwarder.seen, "70");
    SharedPropertyValue echo;
    ASSERT_EQ(store.GetProperty("Echo", &echo), 0);
    EXPECT_EQ(echo->Text(), "70");
}

// Holds its notice until released.
class Blocking final : public PropertyObserver {
public:
    int32_t OnPropertyChanged(const char*, const SharedPropertyValue&) override {
        // Counted before the signal, so the test finds the call recorded once its wait on entered
        // returns.
        ++calls;
        entered.Signal();
        release.Wait();
        return 0;
    }
    // The first tells the test that a notice is in progress, the second keeps it there until the
    // test allows it to end.
    Semaphore entered, release;
    std::atomic<int> calls{0};
};

struct Setter {
    PropertyStore* store;
};

TEST(PropertyStore, RemovedObserverIsNotCalledAfterwards) {
    PropertyStore store;
    Blocking observer;
    ASSERT_EQ(store.SetProperty("Volume", value("1")), 0);
    ASSERT_EQ(store.AddObserver("Volume", &observer), 0);
    Setter setter{&store};
    std::unique_ptr<Thread> notifying(NewPlatformThread());
    ASSERT_TRUE(notifying->Create(
        [](void* argument) { static_cast<Setter*>(argument)->store->SetProperty("Volume", value("2")); }, &setter));
    // Without this wait the removal could come before the notice, and nothing would be left for it
    // to wait on.
    observer.entered.Wait();

    // The notice runs on the other thread: removing waits for it to end.
    std::atomic<bool> removed{false};
    // Removal needs its own thread: it blocks until the notice ends, and the test's thread is the
    // one that ends it.
    std::thread remover([&] {
        store.RemoveObserver("Volume", &observer);
        removed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(removed);
    SharedPropertyValue current;
    EXPECT_EQ(store.GetProperty("Volume", &current), 0) << "reading does not wait for observers";
    // The set has not returned yet, but its value can already be read.
    EXPECT_EQ(current->Text(), "2");
    observer.release.Signal();
    remover.join();
    notifying->Join();
    EXPECT_TRUE(removed);
    // The only release signal is used up, so a wrongly delivered notice would block here as well
    // as raise the count.
    ASSERT_EQ(store.SetProperty("Volume", value("3")), 0);
    EXPECT_EQ(observer.calls, 1);
}

}  // namespace
