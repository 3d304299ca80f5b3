#include "coms/frameclock.h"

namespace {

class StoppedClock final : public ClockSource {
public:
    int64_t counterFrequency() const override { return 0; }
    int64_t counter() const override { return 0; }
    uint32_t milliseconds() const override { return 0; }
};

const StoppedClock stoppedClock;

}  // namespace

FrameClock::FrameClock(const ClockSource* source) : source(source ? source : &stoppedClock) { reset(); }

FrameClock::~FrameClock() = default;

void FrameClock::setSource(const ClockSource* newSource) {
    source = newSource ? newSource : &stoppedClock;
    reset();
}

int32_t FrameClock::millisecondsOfCounter(int64_t value) const {
    // Split so that value x 1000 cannot overflow on fast counters.
    const int64_t ms = (value / frequency) * 1000 + (value % frequency) * 1000 / frequency;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

void FrameClock::reset() {
    frequency = source->counterFrequency();
    useCounter = frequency > 0 ? 1 : 0;
    framesSinceRate = 0;
    int64_t now;
    if (useCounter) {
        ticksPerSecond = 1000000;
        now = source->counter();
        lastCounter = now;
        counterScale = 1000000.0 / static_cast<double>(frequency);
        currentMs = millisecondsOfCounter(now);
    } else {
        ticksPerSecond = 1000;
        const uint32_t ms = source->milliseconds();
        now = ms;
        currentMs = static_cast<int32_t>(ms);
    }
    lastTick = now;
    lastRateTick = now;
}

double FrameClock::tick() {
    int64_t now;
    int64_t sinceRate;
    if (useCounter) {
        now = source->counter();
        lastCounter = now;
        elapsedTicks = static_cast<int64_t>(static_cast<double>(now - lastTick) * counterScale);
        sinceRate = static_cast<int64_t>(static_cast<double>(now - lastRateTick) * counterScale);
        currentMs = millisecondsOfCounter(now);
    } else {
        const uint32_t ms = source->milliseconds();
        now = ms;
        // Unsigned differences stay right across the clock's wrap.
        elapsedTicks = static_cast<uint32_t>(ms - static_cast<uint32_t>(lastTick));
        sinceRate = static_cast<uint32_t>(ms - static_cast<uint32_t>(lastRateTick));
        currentMs = static_cast<int32_t>(ms);
    }
    // A counter that steps back must not give a negative frame time.
    if (elapsedTicks < 0) elapsedTicks = 0;
    if (sinceRate < 0) sinceRate = 0;
    ++framesSinceRate;
    frameTime = static_cast<double>(elapsedTicks) / ticksPerSecond;
    lastTick = now;
    if (sinceRate >= ticksPerSecond) {
        fps = static_cast<double>(framesSinceRate) * ticksPerSecond / static_cast<double>(sinceRate);
        framesSinceRate = 0;
        lastRateTick = now;
    }
    return frameTime;
}
