// Stand-ins for calls that only newer Windows has, used where Windows XP lacks them.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef ULONGLONG(WINAPI* TickCount64Function)(void);

// Asked before each look-up of a newer call, when set: true fails the
// look-up as on a system without the call. Every program that has the fault
// points (coms/faultpoint.h) sets it to their library check.
extern int (*corvanelLookUpFails)(void);

// GetTickCount64 of the system, or corvanelCountedTickCount64 where the
// system has none.
TickCount64Function corvanelLookUpTickCount64(void);

// Milliseconds from the performance counter: what GetTickCount64 answers
// where the system has no GetTickCount64 of its own.
ULONGLONG WINAPI corvanelCountedTickCount64(void);

#ifdef __cplusplus
}
#endif
