// Threads and their priority table, the semaphore, the recursive mutex and the locked queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "music/engine/lockedqueue.h"
#include "music/engine/mutex.h"
#include "music/engine/semaphore.h"
#include "music/engine/thread.h"

namespace {

using namespace std::chrono_literals;

// Waits up to five seconds for a flag another thread sets.
bool becomes(const std::atomic<bool>& flag) {
    // 500 rounds of 10 ms make up the limit. The final load also catches a flag set during the
    // last sleep.
    for (int i = 0; i < 500 && !flag.load(); ++i) std::this_thread::sleep_for(10ms);
    return flag.load();
}

// A system whose priority reads come from `raw` (when set) and whose writes land there.
class FakePriorities final : public ThreadPriorityControl {
public:
    bool Apply(SystemThreadHandle, int32_t value) override {
        // Recorded before the refusal check, so an empty list means that no write was even tried.
        applied.push_back(value);
        if (!accepts) return false;
        raw = value;
        return true;
    }
    bool Query(SystemThreadHandle, int32_t& value) override {
        value = raw;
        return true;
    }
    std::vector<int32_t> applied;
    int32_t raw = 0;
    bool accepts = true;
};

// Keeps a thread alive for as long as a test needs it. The flag is set after the wait, so it
// proves that the thread ran on to its end.
struct Gate {
    Semaphore release;
    std::atomic<bool> done{false};
};

void waitAtGate(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    gate->release.Wait();
    gate->done = true;
}

TEST(EngineThread, PriorityIndexesMapToTheWindowsTable) {
    FakePriorities system;
    WinThread thread(system);
    Gate gate;
    EXPECT_EQ(thread.GetPriority(), kPriorityRefused) << "no thread yet";
    EXPECT_EQ(thread.SetPriority(5), kPriorityRefused);
    ASSERT_TRUE(thread.Create(waitAtGate, &gate));
    EXPECT_FALSE(thread.Create(waitAtGate, &gate)) << "one thread per object";

    struct Case {
        int32_t raw;    // the system's value
        int32_t index;  // what GetPriority answers
    };
    // Values outside the table (those of the real-time class) come back raw.
    const Case reads[] = {{-15, 0}, {-2, 1}, {-1, 2},  {0, 3}, {1, 4},  {2, 5},
                          {15, 6},  {4, 4},  {-7, -7}, {6, 6}, {-3, -3}};
    for (const Case& c : reads) {
        // Raw 2 is answered as index 5. Raw 6 is outside the table and comes back as 6, the same
        // answer that raw 15 gives as index 6.
        system.raw = c.raw;
        EXPECT_EQ(thread.GetPriority(), c.index) << c.raw;
    }

    // Raw 0 is index 3, so the next call answers 3 and writes 2, the raw value of index 5. Each
    // later call answers the index set by the one before.
    system.raw = 0;
    EXPECT_EQ(thread.SetPriority(5), 3) << "answers the previous priority";
    EXPECT_EQ(system.raw, 2);
    EXPECT_EQ(thread.GetPriority(), 5);
    EXPECT_EQ(thread.SetPriority(0), 5);
    EXPECT_EQ(system.raw, -15);
    EXPECT_EQ(thread.SetPriority(6), 0);
    EXPECT_EQ(system.raw, 15);

    // Emptied so that the check below sees only writes caused by the two indexes outside the
    // table.
    system.applied.clear();
    EXPECT_EQ(thread.SetPriority(7), kPriorityRefused);
    EXPECT_EQ(thread.SetPriority(-1), kPriorityRefused);
    EXPECT_TRUE(system.applied.empty()) << "an index outside the table changes nothing";
    // The fake now refuses and leaves raw at 15, which is why the priority still reads as index 6
    // afterwards.
    system.accepts = false;
    EXPECT_EQ(thread.SetPriority(3), kPriorityRefused) << "the system refused";
    EXPECT_EQ(thread.GetPriority(), 6);

    // The signal must come before Join, since the thread is still waiting at the gate and would
    // not end.
    gate.release.Signal();
    thread.Join();
    EXPECT_TRUE(gate.done);
    EXPECT_EQ(thread.GetPriority(), kPriorityRefused) << "the thread has ended";
}

// The thread writes its answers into plain fields. The test reads them only after Join, so they
// need no atomics.
struct SelfPriority {
    Thread* thread = nullptr;
    Semaphore created;
    int32_t previous = 0;
    int32_t now = 0;
    int32_t raw = 0;
    bool queried = false;
};

// Like the decoder and sound-card threads: the thread raises itself.
void raiseSelf(void* argument) {
    auto* s = static_cast<SelfPriority*>(argument);
    // Holds the thread back until Create has returned on the test's thread, so it does not use the
    // thread object while that is still being set up.
    s->created.Wait();
    s->previous = s->thread->SetPriority(5);
    s->now = s->thread->GetPriority();
}

TEST(EngineThread, PlatformThreadRaisesItself) {
    SelfPriority s;
    std::unique_ptr<Thread> thread(NewPlatformThread());
    ASSERT_TRUE(thread);
    s.thread = thread.get();
    ASSERT_TRUE(thread->Create(raiseSelf, &s));
    s.created.Signal();
    thread->Join();
    EXPECT_EQ(s.previous, kPriorityIndexNormal);
    EXPECT_EQ(s.now, 5);
}

TEST(EngineThread, NeverEndedOrStoppedFromOutside) {
    Gate gate;
    std::unique_ptr<Thread> thread(NewPlatformThread());
    ASSERT_TRUE(thread->Create(waitAtGate, &gate));
    // The thread is waiting at its gate, so these calls meet a live thread. All three answer false
    // and leave it able to finish.
    EXPECT_FALSE(thread->Terminate());
    EXPECT_FALSE(thread->Suspend());
    EXPECT_FALSE(thread->Resume());
    gate.release.Signal();
    thread->Join();
    EXPECT_TRUE(gate.done) << "the thread ran to its end";
}

// Lives in the test's frame, not in the thread object, so the flag can still be set after that
// object is gone.
struct SelfDeleting {
    Thread* thread = nullptr;
    Semaphore created;
    std::atomic<bool> done{false};
};

// The playlist's metadata thread deletes its own object before it returns.
void deleteOwnObject(void* argument) {
    auto* s = static_cast<SelfDeleting*>(argument);
    s->created.Wait();
    // From here on the thread may use only s, since its own Thread object no longer exists.
    delete s->thread;
    s->done = true;
}

TEST(EngineThread, ThreadMayDeleteItsOwnObject) {
    SelfDeleting s;
    // Kept as a raw pointer because the thread deletes the object. A unique_ptr here would delete
    // it a second time.
    s.thread = NewPlatformThread();
    ASSERT_TRUE(s.thread->Create(deleteOwnObject, &s));
    s.created.Signal();
    // There is no object left to join, so the end is seen by polling the flag.
    EXPECT_TRUE(becomes(s.done));
}

// One counter is shared by all the waiting threads, so passed has to be atomic.
struct Counter {
    Semaphore* semaphore;
    std::atomic<int> passed{0};
};

void waitOnce(void* argument) {
    auto* c = static_cast<Counter*>(argument);
    c->semaphore->Wait();
    ++c->passed;
}

TEST(EngineSemaphore, CountsEverySignal) {
    Semaphore semaphore(0);
    Counter counter{&semaphore};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(NewPlatformThread());
        ASSERT_TRUE(threads.back()->Create(waitOnce, &counter));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counter.passed, 0) << "a count of 0 lets no wait through";
    for (int i = 0; i < 3; ++i) semaphore.Signal();
    // Waits for the three expected passes. The short sleep after it gives a fourth thread time to
    // slip through wrongly before the exact check.
    for (int i = 0; i < 500 && counter.passed < 3; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.passed, 3) << "three signals, three waits";
    // Frees the fourth thread, without which the joins below would not return. Four signals
    // against four waits leave a count of 0, so TryWait then fails.
    semaphore.Signal();
    for (auto& t : threads) t->Join();
    EXPECT_EQ(counter.passed, 4);
    EXPECT_FALSE(semaphore.TryWait());

    // An initial count of 2 lets two waits through with no signal, and the third finds nothing
    // left.
    Semaphore started(2);
    EXPECT_TRUE(started.TryWait());
    EXPECT_TRUE(started.TryWait());
    EXPECT_FALSE(started.TryWait());

    Semaphore full(Semaphore::kMaximumCount);
    EXPECT_FALSE(full.Signal()) << "the count stops at its maximum";
}

struct Contender {
    Mutex* mutex;
    std::atomic<bool> holds{false};
};

void acquireAndRelease(void* argument) {
    auto* c = static_cast<Contender*>(argument);
    c->mutex->Acquire();
    // Set while the mutex is held and never reset, so it records that the thread got the mutex at
    // some time, not that it still holds it.
    c->holds = true;
    c->mutex->Release();
}

TEST(EngineMutex, RecursiveForItsOwner) {
    Mutex mutex;
    ASSERT_TRUE(mutex.Acquire());
    ASSERT_TRUE(mutex.Acquire()) << "the owner takes it again";
    Contender other{&mutex};
    std::unique_ptr<Thread> thread(NewPlatformThread());
    ASSERT_TRUE(thread->Create(acquireAndRelease, &other));

    // Two acquires need two releases. The first brings the depth from 2 to 1, and only the second
    // lets the other thread in.
    EXPECT_TRUE(mutex.Release());
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(other.holds) << "one release of two leaves it held";
    EXPECT_TRUE(mutex.Release());
    thread->Join();
    EXPECT_TRUE(other.holds);
    EXPECT_FALSE(mutex.Release()) << "not held by the caller";
}

// The first semaphore reports that the mutex is taken, the second tells the thread to give it
// back.
struct Holder {
    Mutex* mutex = nullptr;
    Semaphore holding;
    Semaphore release;
};

void holdUntilReleased(void* argument) {
    auto* h = static_cast<Holder*>(argument);
    h->mutex->Acquire();
    h->holding.Signal();
    h->release.Wait();
    h->mutex->Release();
}

TEST(EngineMutex, OnlyTheOwnerReleasesAndWaitsCanBeBounded) {
    Mutex mutex;
    Holder holder;
    holder.mutex = &mutex;
    std::unique_ptr<Thread> thread(NewPlatformThread());
    ASSERT_TRUE(thread->Create(holdUntilReleased, &holder));
    // Makes sure the other thread owns the mutex before the refusals are tested. Otherwise the
    // bounded acquires could succeed.
    holder.holding.Wait();
    EXPECT_FALSE(mutex.Release()) << "another thread holds it";
    // Both bounds run out while the other thread holds the mutex. A failed acquire takes nothing,
    // so it needs no matching release.
    EXPECT_FALSE(mutex.Acquire(0));
    EXPECT_FALSE(mutex.Acquire(20));
    holder.release.Signal();
    // The other thread may need a moment to wake and release, hence a generous bound in place of
    // an immediate try.
    EXPECT_TRUE(mutex.Acquire(5000));
    EXPECT_TRUE(mutex.Release());
    thread->Join();
}

// Counts its deletions in an int outside the item, so the count can be read after the item is
// gone.
struct Item {
    explicit Item(int v, int* deleted) : value(v), deletions(deleted) {}
    ~Item() { ++*deletions; }
    int value;
    int* deletions;
    Item* queueNext = nullptr;
};

TEST(EngineLockedQueue, FirstInFirstOutAndOwnership) {
    int deleted = 0;
    {
        LockedQueue<Item> queue(true);
        EXPECT_EQ(queue.Take(), nullptr);
        // On an empty queue the callback is still run, with a null head, so callbacks must allow
        // for null unless the queue is known to hold something.
        EXPECT_TRUE(queue.WithHead([](const Item* i) { return i == nullptr; }));
        for (int v = 1; v <= 3; ++v) queue.Append(new Item(v, &deleted));
        EXPECT_EQ(queue.WithHead([](const Item* i) { return i->value; }), 1) << "looking removes nothing";
        // Take hands the item over to the caller, even from an owning queue, so the test must
        // delete it.
        std::unique_ptr<Item> first(queue.Take());
        EXPECT_EQ(first->value, 1);
        std::unique_ptr<Item> second(queue.Take());
        EXPECT_EQ(second->value, 2);
        queue.Append(new Item(4, &deleted));
        EXPECT_EQ(deleted, 0);
        // Items 3 and 4 are still queued, so two are deleted. Items 1 and 2 belong to the
        // unique_ptrs and are not touched.
        queue.RemoveAll();
        EXPECT_EQ(deleted, 2) << "an owning queue deletes what it drops";
        EXPECT_TRUE(queue.IsEmpty());
        // Left in the queue on purpose to test its destructor. The total is 2 from RemoveAll, 2
        // from the unique_ptrs and 1 from here, which makes 5.
        queue.Append(new Item(5, &deleted));
    }
    EXPECT_EQ(deleted, 5) << "destroying it drops the rest; the two taken went with their holders";

    int kept = 0;
    // This item is on the stack, so a queue that deleted it would be freeing memory that did not
    // come from new.
    Item a(1, &kept);
    {
        LockedQueue<Item> borrowed(false);
        borrowed.Append(&a);
        borrowed.RemoveAll();
        // Queued again so that the destructor, like RemoveAll before it, meets an item it must not
        // delete. The count is read before a itself goes out of scope and adds to it.
        borrowed.Append(&a);
    }
    EXPECT_EQ(kept, 0) << "a queue that does not own its items deletes none";
}

}  // namespace
