// The rings between two threads: waits that end with the interrupt, and a
// writer and a reader streaming a counting pattern through each kind of ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "music/engine/eventbuffer.h"
#include "music/engine/semaphore.h"
#include "music/engine/thread.h"
#include "tests/music/engine/ringtest.h"

namespace {

using namespace std::chrono_literals;

// Runs one call on an engine thread and keeps its answer.
class Call {
public:
    explicit Call(std::function<int32_t()> call) : call_(std::move(call)), thread_(NewPlatformThread()) {
        EXPECT_TRUE(thread_->Create(run, this));
    }
    ~Call() { thread_->Join(); }
    // True once the call has returned, waiting up to `limit`.
    bool ReturnsWithin(std::chrono::milliseconds limit) {
        for (auto waited = 0ms; waited < limit && !returned_; waited += 5ms) std::this_thread::sleep_for(5ms);
        return returned_;
    }
    int32_t Code() const { return code_; }

private:
    static void run(void* argument) {
        auto* self = static_cast<Call*>(argument);
        self->code_ = self->call_();
        self->returned_ = true;
    }
    std::function<int32_t()> call_;
    std::atomic<int32_t> code_{-1};
    std::atomic<bool> returned_{false};
    std::unique_ptr<Thread> thread_;
};

TEST(RingInterrupt, WaitingOperationsAnswerInterrupt) {
    enum Side {
        kWriteOpen,
        kReadOpen
    };
    struct Case {
        const char* what;
        Side open;
        std::function<int32_t(EventBuffer&)> wait;
    };
    uint32_t index = 0;
    const Case cases[] = {
        {"Clear during a write", kWriteOpen, [](EventBuffer& r) { return r.Clear(); }},
        {"Clear during a read", kReadOpen, [](EventBuffer& r) { return r.Clear(); }},
        {"GetReadIndex", kReadOpen, [&](EventBuffer& r) { return r.GetReadIndex(&index); }},
        {"GetWriteIndex", kWriteOpen, [&](EventBuffer& r) { return r.GetWriteIndex(&index); }},
        {"Resize", kWriteOpen, [](EventBuffer& r) { return r.Resize(8192, 0); }},
        {"DiscardHalf", kReadOpen, [](EventBuffer& r) { return r.DiscardHalf(); }},
        {"PostEvent", kWriteOpen, [](EventBuffer& r) { return r.PostEvent(new EndOfStreamEvent); }},
    };
    for (const Case& c : cases) {
        EventBuffer ring(4096, 0, nullptr);
        ASSERT_EQ(writePattern(ring, 1000, 0), kErrorSuccess);
        uint8_t* block = nullptr;
        ASSERT_EQ(c.open == kWriteOpen ? ring.BeginWrite(&block, 100) : ring.BeginRead(&block, 100), kErrorSuccess);
        {
            Call call([&] { return c.wait(ring); });
            EXPECT_FALSE(call.ReturnsWithin(50ms)) << c.what << " waits for the open block";
            ring.Interrupt();
            ASSERT_TRUE(call.ReturnsWithin(5000ms)) << c.what;
            EXPECT_EQ(call.Code(), kErrorInterrupt) << c.what;
        }
        // Once interrupted, every new operation gives up at once.
        EXPECT_EQ(ring.BeginWrite(&block, 1), kErrorInterrupt) << c.what;
        EXPECT_EQ(ring.BeginRead(&block, 1), kErrorInterrupt) << c.what;
        EXPECT_EQ(ring.Clear(), kErrorInterrupt) << c.what;
        EXPECT_EQ(ring.PostEvent(new EndOfStreamEvent), kErrorInterrupt) << c.what;
    }
}

TEST(RingInterrupt, WaitsEndWhenTheBlockIsCommitted) {
    PullBuffer ring(4096, 0, nullptr);
    ASSERT_EQ(writePattern(ring, 1000, 0), kErrorSuccess);
    uint8_t* block = nullptr;
    ASSERT_EQ(ring.BeginRead(&block, 600), kErrorSuccess);
    Call call([&] { return ring.Clear(); });
    EXPECT_FALSE(call.ReturnsWithin(50ms));
    ASSERT_EQ(ring.EndRead(600), kErrorSuccess);
    ASSERT_TRUE(call.ReturnsWithin(5000ms));
    EXPECT_EQ(call.Code(), kErrorSuccess);
    EXPECT_EQ(ring.GetCount(), 0u);
}

// One side of a stress run on its own thread. It reports through `failure`
// (gtest's checks stay on the test's thread) and ends when the ring is interrupted.
struct Side {
    PullBuffer* ring;
    Semaphore* wake;   // signalled by the other side after each commit
    Semaphore* other;  // the other side's
    std::atomic<int32_t> failure{kErrorSuccess};
    uint64_t done = 0;
};

// The test's side gave up: stop the other one and wait for it.
void stopOtherSide(PullBuffer& ring, Semaphore& otherWake, Thread& other) {
    ring.Interrupt();
    otherWake.Signal();
    other.Join();
}

// The file input and the decoder: blocks of varying sizes that cross the end
// both ways, each side sleeping on its semaphore until the other wakes it.
TEST(RingStress, FileRingCarriesEveryByteInOrder) {
    constexpr uint64_t kTotal = 1000003;
    PullBuffer ring(65536, 8192, nullptr);
    Semaphore writerWake, readerWake;
    Side writer{&ring, &writerWake, &readerWake};
    std::unique_ptr<Thread> writing(NewPlatformThread());
    ASSERT_TRUE(writing->Create(
        [](void* argument) {
            auto* w = static_cast<Side*>(argument);
            const uint32_t sizes[] = {8192, 5003, 7919, 1, 3000, 8191};
            for (int turn = 0; w->done < kTotal; ++turn) {
                const uint32_t n = uint32_t(std::min<uint64_t>(sizes[turn % 6], kTotal - w->done));
                int32_t code;
                while ((code = writePattern(*w->ring, n, w->done)) == kErrorBufferTooSmall) w->wake->Wait();
                if (code != kErrorSuccess) {
                    w->failure = code;
                    break;
                }
                w->done += n;
                w->other->Signal();
            }
            w->ring->SetEndOfStream(true);
            w->other->Signal();
        },
        &writer));

    uint64_t read = 0;
    int32_t failure = kErrorSuccess;
    const uint32_t sizes[] = {1441, 4323, 417, 1, 2000, 4096, 3333};
    for (int turn = 0; failure == kErrorSuccess; ++turn) {
        uint32_t n = sizes[turn % 7];
        int32_t code = readPattern(ring, n, read);
        if (code == kErrorEndOfStream) {
            n = ring.GetCount();  // the stream has ended: the rest, however short
            if (n == 0) break;
            code = readPattern(ring, n, read);
        }
        if (code == kErrorNoDataAvailable) {
            writerWake.Signal();
            readerWake.Wait();
            continue;
        }
        if (code != kErrorSuccess) failure = code;
        if (::testing::Test::HasFailure()) break;
        read += n;
        writerWake.Signal();
    }
    if (failure != kErrorSuccess || ::testing::Test::HasFailure()) stopOtherSide(ring, writerWake, *writing);
    writing->Join();
    EXPECT_EQ(failure, kErrorSuccess) << "at byte " << read;
    EXPECT_EQ(writer.failure, kErrorSuccess);
    EXPECT_EQ(read, kTotal);
}

// The decoder and the sound-card thread: whole frames, each announced by its
// frame event, and the end of the stream last.
TEST(RingStress, FrameRingDeliversEventsAheadOfTheirFrames) {
    constexpr uint32_t kFrame = 4608;
    constexpr int32_t kFrames = 220;  // about a million bytes
    EventBuffer ring(kFrame * 14, 0, nullptr);
    Semaphore writerWake, readerWake;
    Side decoder{&ring, &writerWake, &readerWake};
    std::unique_ptr<Thread> decoding(NewPlatformThread());
    ASSERT_TRUE(decoding->Create(
        [](void* argument) {
            auto* d = static_cast<Side*>(argument);
            auto& frames = static_cast<EventBuffer&>(*d->ring);
            int32_t code = kErrorSuccess;
            for (int32_t k = 0; k < kFrames && code == kErrorSuccess; ++k) {
                code = frames.PostEvent(new FrameNumberEvent(k));
                if (code != kErrorSuccess) break;
                while ((code = writePattern(frames, kFrame, uint64_t(k) * kFrame)) == kErrorBufferTooSmall) {
                    d->wake->Wait();
                }
                d->other->Signal();
            }
            if (code == kErrorSuccess) code = frames.PostEvent(new EndOfStreamEvent);
            d->failure = code;
            d->other->Signal();
        },
        &decoder));

    int32_t framesRead = 0;
    int32_t nextEvent = 0;
    bool ended = false;
    std::vector<int32_t> lateEvents;  // frame numbers taken after their frame was read
    while (!ended && !::testing::Test::HasFailure()) {
        const int32_t code = readPattern(ring, kFrame, uint64_t(framesRead) * kFrame);
        if (code == kErrorEventPending) {
            std::unique_ptr<FrameEvent> event(ring.TakeEvent());
            ASSERT_TRUE(event);
            if (event->type == kFrameEventEndOfStream) {
                ended = true;
                EXPECT_EQ(nextEvent, kFrames) << "the end comes after every frame's event";
                EXPECT_GE(framesRead, kFrames - 1) << "and at most one frame ahead";
                continue;
            }
            ASSERT_EQ(event->type, kFrameEventNumber);
            const int32_t k = static_cast<FrameNumberEvent&>(*event).frameNumber;
            EXPECT_EQ(k, nextEvent++);
            if (framesRead != k && framesRead != k - 1) lateEvents.push_back(k);
            continue;
        }
        if (code == kErrorNoDataAvailable) {
            if (decoder.failure != kErrorSuccess) break;
            writerWake.Signal();
            readerWake.Wait();
            continue;
        }
        EXPECT_EQ(code, kErrorSuccess) << "frame " << framesRead;
        ++framesRead;
        writerWake.Signal();
    }
    if (!ended) stopOtherSide(ring, writerWake, *decoding);
    decoding->Join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(decoder.failure, kErrorSuccess);
    EXPECT_TRUE(lateEvents.empty()) << lateEvents.size() << " events came after their frame";
    // The last frame is still there behind the end of the stream.
    EXPECT_EQ(readPattern(ring, uint32_t(kFrames - framesRead) * kFrame, uint64_t(framesRead) * kFrame), kErrorSuccess);
}

}  // namespace
