/*
 * Feeds the global frameClock from Windows: the performance counter, timeGetTime for when there is
 * none, and the local date.
 */
#include "coms/frameclock.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

class SystemClock final : public ClockSource {
public:
    int64_t counterFrequency() const override {
        LARGE_INTEGER f;
        if (!QueryPerformanceFrequency(&f)) return 0;
        return f.QuadPart;
    }
    int64_t counter() const override {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }
    uint32_t milliseconds() const override { return timeGetTime(); }
    LocalDate localDate() const override {
        SYSTEMTIME t;
        GetLocalTime(&t);
        return {int(t.wMonth), int(t.wDay)};
    }
};

// Must stay defined above frameClock, whose constructor already reads the source during static
// initialisation.
const SystemClock systemClock;

}  // namespace

FrameClock frameClock(&systemClock);
