// Per-frame time and a once-a-second frame rate.
#pragma once

#include <cstdint>

// A day of the local calendar.
struct LocalDate {
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

// Where the clock reads time: a high-resolution counter when the system has
// one, else the 32-bit millisecond clock (which wraps after about 49.7 days).
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Counts per second of the counter, or 0 when there is none.
    virtual int64_t counterFrequency() const = 0;
    virtual int64_t counter() const = 0;
    virtual uint32_t milliseconds() const = 0;
    // Today's date in local time (the sky's sun follows it).
    virtual LocalDate localDate() const = 0;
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

    double frameSeconds() const { return frameTime_; }
    double framesPerSecond() const { return fps_; }
    int32_t currentMilliseconds() const { return currentMs_; }
    bool usesCounter() const { return useCounter_ != 0; }
    LocalDate localDate() const { return source_->localDate(); }

private:
    int32_t millisecondsOfCounter(int64_t value) const;

    const ClockSource* source_;
    int useCounter_ = 0;
    int framesSinceRate_ = 0;
    int ticksPerSecond_ = 1000;
    double frameTime_ = 0.1;
    double fps_ = 0;
    double counterScale_ = 0;
    int64_t lastRateTick_ = 0;
    int64_t lastTick_ = 0;
    int64_t elapsedTicks_ = 0;
    int32_t currentMs_ = 0;
    int64_t frequency_ = 0;
    int64_t lastCounter_ = 0;
};

// Published globals: the saver's clock, reading the system's time (Windows
// build only); ticked by the application's frame, read by the Scene.
extern FrameClock frameClock;
