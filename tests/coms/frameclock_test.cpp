#include "coms/frameclock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A clock the test moves by hand.
class ManualClock final : public ClockSource {
public:
    int64_t frequency = 0;
    int64_t count = 0;
    uint32_t ms = 0;
    int64_t counterFrequency() const override { return frequency; }
    int64_t counter() const override { return count; }
    uint32_t milliseconds() const override { return ms; }
    LocalDate localDate() const override { return {}; }
};

}  // namespace

TEST(FrameClock, StartsWithTenthOfASecondAndNoRate) {
    ManualClock src;
    FrameClock clock(&src);
    EXPECT_DOUBLE_EQ(clock.frameSeconds(), 0.1);
    EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 0.0);
}

TEST(FrameClock, MillisecondFallbackMeasuresFrames) {
    ManualClock src;
    src.ms = 5000;
    FrameClock clock(&src);
    EXPECT_FALSE(clock.usesCounter());
    src.ms = 5016;
    EXPECT_DOUBLE_EQ(clock.tick(), 0.016);
    EXPECT_EQ(clock.currentMilliseconds(), 5016);
    // Two ticks in the same millisecond: a frame time of exactly 0.
    EXPECT_DOUBLE_EQ(clock.tick(), 0.0);
}

TEST(FrameClock, RateIsRecomputedOnceASecond) {
    ManualClock src;
    FrameClock clock(&src);
    // 62 frames of 16 ms stay under the second: no rate yet.
    for (int i = 0; i < 62; ++i) {
        src.ms += 16;
        clock.tick();
        EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 0.0) << i;
    }
    // The 63rd frame ends at 1008 ms: 63 frames over 1.008 s.
    src.ms += 16;
    clock.tick();
    EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 63 * 1000.0 / 1008.0);
    // The count restarts: the rate holds until the next full second.
    src.ms += 500;
    clock.tick();
    EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 63 * 1000.0 / 1008.0);
}

TEST(FrameClock, SingleLongFrameGivesFractionalRate) {
    ManualClock src;
    FrameClock clock(&src);
    src.ms = 2500;
    EXPECT_DOUBLE_EQ(clock.tick(), 2.5);
    EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 0.4);
}

TEST(FrameClock, MillisecondClockWrapKeepsFrameTime) {
    ManualClock src;
    src.ms = 0xFFFFFFF0u;  // 16 ms before the wrap
    FrameClock clock(&src);
    src.ms = 0x00000010u;  // 16 ms after it
    EXPECT_DOUBLE_EQ(clock.tick(), 0.032);
    // The rate window spans the wrap as well.
    src.ms += 1000;
    clock.tick();
    EXPECT_DOUBLE_EQ(clock.framesPerSecond(), 2 * 1000.0 / 1032.0);
}

TEST(FrameClock, CounterGivesMicrosecondsAndMilliseconds) {
    ManualClock src;
    src.frequency = 3579545;  // an odd frequency: the scale is not whole
    src.count = src.frequency * 10;
    FrameClock clock(&src);
    EXPECT_TRUE(clock.usesCounter());
    EXPECT_EQ(clock.currentMilliseconds(), 10000);
    src.count += src.frequency / 100;  // about 10 ms
    // 35795 counts are 9999.86 us, truncated to whole microseconds.
    EXPECT_DOUBLE_EQ(clock.tick(), 0.009999);
    EXPECT_EQ(clock.currentMilliseconds(), 10009);
}

TEST(FrameClock, FastCounterMillisecondsDoNotOverflow) {
    ManualClock src;
    src.frequency = 3000000000LL;           // 3 GHz
    src.count = src.frequency * 4000000LL;  // 46 days of uptime: count x 1000 overflows int64
    FrameClock clock(&src);
    EXPECT_EQ(static_cast<uint32_t>(clock.currentMilliseconds()), static_cast<uint32_t>(4000000000LL));
}

TEST(FrameClock, CounterSteppingBackGivesZeroNotNegative) {
    ManualClock src;
    src.frequency = 1000000;
    src.count = 5000000;
    FrameClock clock(&src);
    src.count -= 1000;
    EXPECT_DOUBLE_EQ(clock.tick(), 0.0);
}

TEST(FrameClock, NullSourceStandsStill) {
    FrameClock clock(nullptr);
    EXPECT_DOUBLE_EQ(clock.tick(), 0.0);
    EXPECT_EQ(clock.currentMilliseconds(), 0);
}
