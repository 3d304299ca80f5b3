// Per-frame time and a once-a-second frame rate.
#pragma once

#include <cstdint>

// Where the clock reads time: a high-resolution counter when the system has
// one, else the 32-bit millisecond clock (which wraps after about 49.7 days).
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Counts per second of the counter, or 0 when there is none.
    virtual int64_t counterFrequency() const = 0;
    virtual int64_t counter() const = 0;
    virtual uint32_t milliseconds() const = 0;
};

class FrameClock {
public:
    // The source must outlive the clock. Null reads as a clock standing at 0.
    explicit FrameClock(const ClockSource* source);
    virtual ~FrameClock();

    // Chooses the time source and starts the clock.
    void reset();
    // Use another source from now on; restarts the clock.
    void setSource(const ClockSource* source);
    // Measures the frame since the previous tick; returns its length in seconds.
    double tick();

    double frameSeconds() const { return frameTime; }
    double framesPerSecond() const { return fps; }
    int32_t currentMilliseconds() const { return currentMs; }
    bool usesCounter() const { return useCounter != 0; }

private:
    int32_t millisecondsOfCounter(int64_t value) const;

    const ClockSource* source;
    int useCounter = 0;
    int framesSinceRate = 0;
    int ticksPerSecond = 1000;
    double frameTime = 0.1;
    double fps = 0;
    double counterScale = 0;
    int64_t lastRateTick = 0;
    int64_t lastTick = 0;
    int64_t elapsedTicks = 0;
    int32_t currentMs = 0;
    int64_t frequency = 0;
    int64_t lastCounter = 0;
};

// The saver's clock, reading the system's time (Windows build only).
extern FrameClock frameClock;
