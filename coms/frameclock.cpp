/*
 * Turns the readings of a ClockSource into a frame length, a millisecond time and a frame rate.
 * reset chooses between the counter and the millisecond clock by the reported frequency, and tick
 * keeps to that choice until the next reset. Readings are stored in the source's own units, while
 * elapsed time is worked out in microseconds with a counter and in milliseconds without one.
 */
#include "coms/frameclock.h"

namespace {

class StoppedClock final : public ClockSource {
public:
    int64_t counterFrequency() const override { return 0; }
    int64_t counter() const override { return 0; }
    uint32_t milliseconds() const override { return 0; }
    LocalDate localDate() const override { return {1, 1}; }  // the first day of the clock's epoch
};

// Takes the place of a null source, so source_ never is null and the methods need no check.
const StoppedClock stoppedClock;

}  // namespace

FrameClock::FrameClock(const ClockSource* source) : source_(source ? source : &stoppedClock) { reset(); }

FrameClock::~FrameClock() = default;

void FrameClock::setSource(const ClockSource* newSource) {
    source_ = newSource ? newSource : &stoppedClock;
    reset();
}

// Needs frequency_ above 0. At 10,000,000 counts a second, 25,000,000 counts give 2 x 1000 + 500 =
// 2500 ms.
int32_t FrameClock::millisecondsOfCounter(int64_t value) const {
    // Split so that value x 1000 cannot overflow on fast counters.
    const int64_t ms = (value / frequency_) * 1000 + (value % frequency_) * 1000 / frequency_;
    // Keeps the low 32 bits, so the result turns negative after 2^31 ms, about 24.9 days.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

// Leaves frameTime_ and fps_ as they were, so readers see the old values until tick replaces them.
void FrameClock::reset() {
    frequency_ = source_->counterFrequency();
    useCounter_ = frequency_ > 0 ? 1 : 0;
    framesSinceRate_ = 0;
    int64_t now;
    if (useCounter_) {
        ticksPerSecond_ = 1000000;
        now = source_->counter();
        lastCounter_ = now;
        counterScale_ = 1000000.0 / static_cast<double>(frequency_);
        currentMs_ = millisecondsOfCounter(now);
    } else {
        ticksPerSecond_ = 1000;
        const uint32_t ms = source_->milliseconds();
        now = ms;
        currentMs_ = static_cast<int32_t>(ms);
    }
    lastTick_ = now;
    lastRateTick_ = now;
}

double FrameClock::tick() {
    int64_t now;
    int64_t sinceRate;
    if (useCounter_) {
        now = source_->counter();
        lastCounter_ = now;
        // At 10,000,000 counts a second the scale is 0.1: 166,667 counts become 16,666
        // microseconds. The cut fraction does not add up over frames, because lastTick_ keeps raw
        // counts.
        elapsedTicks_ = static_cast<int64_t>(static_cast<double>(now - lastTick_) * counterScale_);
        sinceRate = static_cast<int64_t>(static_cast<double>(now - lastRateTick_) * counterScale_);
        currentMs_ = millisecondsOfCounter(now);
    } else {
        const uint32_t ms = source_->milliseconds();
        now = ms;
        // Unsigned differences stay right across the clock's wrap.
        elapsedTicks_ = static_cast<uint32_t>(ms - static_cast<uint32_t>(lastTick_));
        sinceRate = static_cast<uint32_t>(ms - static_cast<uint32_t>(lastRateTick_));
        currentMs_ = static_cast<int32_t>(ms);
    }
    // A counter that steps back must not give a negative frame time.
    if (elapsedTicks_ < 0) elapsedTicks_ = 0;
    if (sinceRate < 0) sinceRate = 0;
    ++framesSinceRate_;
    frameTime_ = static_cast<double>(elapsedTicks_) / ticksPerSecond_;
    lastTick_ = now;
    // The first frame to complete a second closes the measurement: 61 frames in 1,016,000
    // microseconds give about 60.04.
    if (sinceRate >= ticksPerSecond_) {
        fps_ = static_cast<double>(framesSinceRate_) * ticksPerSecond_ / static_cast<double>(sinceRate);
        framesSinceRate_ = 0;
        lastRateTick_ = now;
    }
    return frameTime_;
}
