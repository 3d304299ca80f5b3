// Stand-ins for calls that only newer Windows has, used where Windows XP lacks them.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds from the performance counter: what GetTickCount64 answers
// where the system has no GetTickCount64 of its own.
ULONGLONG WINAPI corvanelCountedTickCount64(void);

#ifdef __cplusplus
}
#endif
