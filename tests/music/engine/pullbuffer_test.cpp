// The rings' room, wrap into the overflow area, crossing reads, refusals, resize and frame events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "music/engine/eventbuffer.h"
#include "tests/music/engine/ringtest.h"

namespace {

constexpr uint32_t kFileRing = 65536;
constexpr uint32_t kOverflow = 8192;

// How a ring got to its indexes: `written` bytes committed, `read` of them
// consumed, then `more` committed behind them.
struct RingState {
    uint32_t size, overflow, written, read, more;
};

std::unique_ptr<PullBuffer> ringAt(const RingState& s) {
    auto ring = std::make_unique<PullBuffer>(s.size, s.overflow, nullptr);
    EXPECT_EQ(writePattern(*ring, s.written, 0), kErrorSuccess);
    EXPECT_EQ(readPattern(*ring, s.read, 0), kErrorSuccess);
    EXPECT_EQ(writePattern(*ring, s.more, s.written), kErrorSuccess);
    return ring;
}

TEST(PullBuffer, WriteRoom) {
    struct Case {
        RingState state;
        uint32_t ask;
        int32_t code;
    };
    const Case cases[] = {
        {{kFileRing, kOverflow, 60000, 3000, 0}, 8537, kErrorBufferTooSmall},  // 65536 - 60000 + min(3000, 8192)
        {{kFileRing, kOverflow, 60000, 3000, 0}, 8536, kErrorSuccess},
        {{kFileRing, kOverflow, 60000, 50000, 0}, 13729, kErrorBufferTooSmall},  // past the end: the overflow area
        {{kFileRing, kOverflow, 60000, 50000, 0}, 13728, kErrorSuccess},
        {{kFileRing, kOverflow, 3000, 0, 0}, 62536, kErrorSuccess},  // nothing read yet: up to the end
        {{kFileRing, kOverflow, 3000, 0, 0}, 62537, kErrorBufferTooSmall},
        {{kFileRing, kOverflow, 20000, 10000, 45536}, 10000, kErrorSuccess},  // the next turn, up to the reader
        {{kFileRing, kOverflow, 20000, 10000, 45536}, 10001, kErrorBufferTooSmall},
        {{kFileRing, kOverflow, kFileRing, 0, 0}, 1, kErrorBufferTooSmall},  // full
        // Empty at index 60000: the start of the ring is free only up to the write index.
        {{kFileRing, kOverflow, 60000, 60000, 0}, 13728, kErrorSuccess},
        {{kFileRing, kOverflow, 60000, 60000, 0}, 13729, kErrorBufferTooSmall},
        {{kFileRing, kOverflow, 3000, 3000, 0}, 65536, kErrorSuccess},  // never more than the ring
        {{kFileRing, kOverflow, 3000, 3000, 0}, 65537, kErrorBufferTooSmall},
        {{4608 * 4, 0, 4608 * 3, 4608 * 3, 0}, 4608, kErrorSuccess},  // no overflow area: up to the end
        {{4608 * 4, 0, 4608 * 3, 4608 * 3, 0}, 4609, kErrorBufferTooSmall},
    };
    for (const Case& c : cases) {
        auto ring = ringAt(c.state);
        uint8_t* block = nullptr;
        EXPECT_EQ(ring->BeginWrite(&block, c.ask), c.code)
            << c.state.written << " " << c.state.read << " " << c.state.more << " " << c.ask;
        EXPECT_EQ(block != nullptr, c.code == kErrorSuccess);
    }
}

TEST(PullBuffer, EmptyRingGrantsABlockAtEveryBlockBoundary) {
    PullBuffer ring(kFileRing, kOverflow, nullptr);
    uint64_t at = 0;
    for (int turn = 0; turn < 12; ++turn) {
        EXPECT_EQ(ring.GetCount(), 0u);
        ASSERT_EQ(writePattern(ring, 8192, at), kErrorSuccess) << "write index " << at % kFileRing;
        ASSERT_EQ(readPattern(ring, 8192, at), kErrorSuccess);
        at += 8192;
    }
}

TEST(PullBuffer, WriteIntoTheOverflowAreaLandsAtTheStart) {
    auto ring = ringAt({kFileRing, kOverflow, 60000, 10000, 0});
    ASSERT_EQ(writePattern(*ring, 8000, 60000), kErrorSuccess);
    uint32_t index = 0;
    ASSERT_EQ(ring->GetWriteIndex(&index), kErrorSuccess);
    EXPECT_EQ(index, 2464u) << "8000 - (65536 - 60000) bytes went past the end";
    // The bytes read back in stream order across the end: 55536 then 2464 moved to offsets 0 to 2463.
    EXPECT_EQ(readPattern(*ring, 50000, 10000), kErrorSuccess);
    EXPECT_EQ(readPattern(*ring, 5536 + 2464, 60000), kErrorSuccess);
}

TEST(PullBuffer, CrossingReadsAreContiguous) {
    // Read index 64000 with 8000 bytes committed, of which 6464 lie at the
    // ring's start, written there directly (the overflow area holds none of them).
    auto ring = ringAt({kFileRing, kOverflow, 64000, 64000, 1536});
    ASSERT_EQ(writePattern(*ring, 6464, 65536), kErrorSuccess);
    uint8_t* block = nullptr;
    ASSERT_EQ(ring->BeginRead(&block, 4323), kErrorSuccess);
    uint8_t* start = nullptr;
    ASSERT_EQ(ring->BeginWrite(&start, 0), kErrorSuccess);
    EXPECT_EQ(block, start - 6464 + 64000) << "the block starts at offset 64000";
    for (uint32_t i = 0; i < 4323; ++i) ASSERT_EQ(block[i], patternByte(64000 + i)) << i;
    EXPECT_EQ(ring->EndWrite(0), kErrorSuccess);
    EXPECT_EQ(ring->EndRead(4323), kErrorSuccess);
    EXPECT_EQ(readPattern(*ring, 3677, 64000 + 4323), kErrorSuccess);
}

TEST(PullBuffer, ReadRefusals) {
    struct Case {
        RingState state;
        uint32_t ask;
        bool ended;
        int32_t code;
    };
    constexpr uint32_t kFrameRing = 4608 * 4;
    const Case cases[] = {
        {{kFileRing, kOverflow, 50, 0, 0}, 100, false, kErrorNoDataAvailable},
        {{kFileRing, kOverflow, 50, 0, 0}, 100, true, kErrorEndOfStream},
        {{kFileRing, kOverflow, 50, 0, 0}, 50, true, kErrorSuccess},
        // Full, reading the whole ring from 4096: 4096 bytes past the end, within the overflow area.
        {{kFileRing, kOverflow, 4096, 4096, kFileRing}, kFileRing, false, kErrorSuccess},
        // Without an overflow area a read across the end is refused, never served from beyond the ring.
        {{kFrameRing, 0, kFrameRing, 13924, 13924}, 4608, false, kErrorInvalidParameter},  // full
        {{kFrameRing, 0, kFrameRing, 13924, 5000}, 4608, false, kErrorInvalidParameter},
        {{kFrameRing, 0, kFrameRing, 13824, 13824}, 4608, false, kErrorSuccess},  // ends at the end
    };
    for (const Case& c : cases) {
        auto ring = ringAt(c.state);
        ring->SetEndOfStream(c.ended);
        EXPECT_EQ(readPattern(*ring, c.ask, c.state.read), c.code) << c.state.size << " " << c.ask;
    }
}

TEST(PullBuffer, CommitsNoMoreThanWasGranted) {
    PullBuffer ring(4096, 0, nullptr);
    uint8_t* block = nullptr;
    ASSERT_EQ(ring.BeginWrite(&block, 100), kErrorSuccess);
    EXPECT_EQ(ring.EndWrite(101), kErrorInvalidParameter);
    EXPECT_EQ(ring.GetCount(), 0u);
    EXPECT_EQ(ring.EndWrite(60), kErrorSuccess);
    EXPECT_EQ(ring.EndWrite(1), kErrorInvalidParameter) << "the reservation is closed";
    ASSERT_EQ(ring.BeginRead(&block, 60), kErrorSuccess);
    EXPECT_EQ(ring.EndRead(61), kErrorInvalidParameter);
    EXPECT_EQ(ring.EndRead(0), kErrorSuccess) << "given back unread";
    EXPECT_EQ(ring.GetCount(), 60u);
    uint32_t index = 1;
    EXPECT_EQ(ring.GetReadIndex(&index), kErrorSuccess);
    EXPECT_EQ(index, 0u);
}

TEST(PullBuffer, ResizeKeepsTheBytesOfAnUnreadRing) {
    PullBuffer ring(64512, 0, nullptr);
    ASSERT_EQ(writePattern(ring, 9216, 0), kErrorSuccess);
    EXPECT_EQ(ring.Resize(4608, 0), kErrorBufferTooSmall) << "holds more than the new size";
    ASSERT_EQ(ring.Resize(9216, 0), kErrorSuccess);
    uint32_t index = 1;
    EXPECT_EQ(ring.GetWriteIndex(&index), kErrorSuccess);
    EXPECT_EQ(index, 0u) << "exactly full: the write index wraps";
    EXPECT_EQ(ring.GetFillPercent(), 100u);
    EXPECT_EQ(readPattern(ring, 4608, 0), kErrorSuccess);
    EXPECT_EQ(ring.Resize(520704, 0), kErrorInvalidError) << "already read";
    ASSERT_EQ(ring.Clear(), kErrorSuccess);
    EXPECT_EQ(ring.Resize(520704, 0), kErrorSuccess) << "a cleared ring is new again";
    EXPECT_EQ(ring.GetSize(), 520704u);
}

TEST(PullBuffer, DiscardHalfAndFill) {
    PullBuffer ring(1000, 0, nullptr);
    ASSERT_EQ(writePattern(ring, 900, 0), kErrorSuccess);
    EXPECT_EQ(ring.GetFillPercent(), 90u);
    ASSERT_EQ(ring.DiscardHalf(), kErrorSuccess);
    EXPECT_EQ(ring.GetCount(), 500u);
    EXPECT_EQ(readPattern(ring, 500, 400), kErrorSuccess) << "the oldest 400 bytes went";
    ASSERT_EQ(writePattern(ring, 100, 900), kErrorSuccess);  // up to the end, then on from the start
    ASSERT_EQ(writePattern(ring, 200, 1000), kErrorSuccess);
    ASSERT_EQ(ring.DiscardHalf(), kErrorSuccess);
    EXPECT_EQ(ring.GetCount(), 300u) << "at most half: nothing dropped";

    // A ring past 42 MB: count x 100 no longer fits 32 bits.
    PullBuffer large(48u << 20, 0, nullptr);
    uint8_t* block = nullptr;
    ASSERT_EQ(large.BeginWrite(&block, 45000000), kErrorSuccess);
    ASSERT_EQ(large.EndWrite(45000000), kErrorSuccess);
    EXPECT_EQ(large.GetFillPercent(), 89u);
}

// Frame events ride with the bytes and reach the reader one frame ahead of their frame.
TEST(EventBuffer, EventsArriveOneFrameAhead) {
    constexpr uint32_t kFrame = 4608;
    EventBuffer ring(kFrame * 8, 0, nullptr);
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(ring.PostEvent(new FrameNumberEvent(k)), kErrorSuccess);
        ASSERT_EQ(writePattern(ring, kFrame, uint64_t(k) * kFrame), kErrorSuccess);
    }
    ASSERT_EQ(ring.PostEvent(new EndOfStreamEvent), kErrorSuccess);

    std::vector<int> seen;  // frame events as their number (end of stream as 9), frames as 100 + k
    uint64_t frame = 0;
    for (int step = 0; step < 20 && frame < 3; ++step) {
        uint8_t* block = nullptr;
        const int32_t code = ring.BeginRead(&block, kFrame);
        if (code == kErrorEventPending) {
            std::unique_ptr<FrameEvent> event(ring.TakeEvent());
            ASSERT_TRUE(event);
            seen.push_back(event->type == kFrameEventNumber ? static_cast<FrameNumberEvent&>(*event).frameNumber : 9);
            continue;
        }
        ASSERT_EQ(code, kErrorSuccess);
        ASSERT_EQ(block[0], patternByte(frame * kFrame));
        ASSERT_EQ(ring.EndRead(kFrame), kErrorSuccess);
        seen.push_back(100 + int(frame++));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 100, 2, 101, 9, 102}));
    EXPECT_EQ(ring.TakeEvent(), nullptr);
    EXPECT_EQ(ring.PeekEvent(), nullptr);
}

TEST(EventBuffer, ReadsStopShortOfAnEvent) {
    struct Case {
        uint32_t eventAt;  // bytes written before the event was posted
        uint32_t ask;
        int32_t code;
    };
    const Case cases[] = {
        {4608, 4608, kErrorEventPending},  // would end exactly at the event
        {4608, 4607, kErrorSuccess},      {4608, 9216, kErrorEventPending},
        {0, 1, kErrorEventPending},  // at the read position itself
        {0, 0, kErrorEventPending},
    };
    for (const Case& c : cases) {
        EventBuffer ring(4608 * 4, 0, nullptr);
        ASSERT_EQ(writePattern(ring, c.eventAt, 0), kErrorSuccess);
        ASSERT_EQ(ring.PostEvent(new FrameNumberEvent(1)), kErrorSuccess);
        ASSERT_EQ(writePattern(ring, 9216, c.eventAt), kErrorSuccess);
        uint8_t* block = nullptr;
        EXPECT_EQ(ring.BeginRead(&block, c.ask), c.code) << c.eventAt << " " << c.ask;
        ASSERT_NE(ring.PeekEvent(), nullptr);
        EXPECT_EQ(ring.PeekEvent()->type, kFrameEventNumber) << "looking leaves the event queued";
    }

    // Clearing drops the events with the bytes; a later event sits at the new start.
    EventBuffer ring(4608 * 4, 0, nullptr);
    ASSERT_EQ(writePattern(ring, 100, 0), kErrorSuccess);
    ASSERT_EQ(ring.PostEvent(new EndOfStreamEvent), kErrorSuccess);
    ASSERT_EQ(ring.Clear(), kErrorSuccess);
    EXPECT_EQ(ring.PeekEvent(), nullptr);
    ASSERT_EQ(ring.PostEvent(new FrameNumberEvent(7)), kErrorSuccess);
    uint8_t* block = nullptr;
    EXPECT_EQ(ring.BeginRead(&block, 0), kErrorEventPending);
    EXPECT_EQ(ring.PostEvent(nullptr), kErrorInvalidParameter);
    ring.SetValue(77);
    EXPECT_EQ(ring.GetValue(), 77u);
}

}  // namespace
