/* Calls of the static runtime that Windows XP's system libraries lack,
   looked up at run time. Linked as an object into every Windows program of
   the build: its import slot then satisfies the runtime's reference, so the
   linker takes no import of the newer call. */
#include <windows.h>

#include "coms/olderwindows_win32.h"

int (*corvanelLookUpFails)(void) = NULL;

static ULONGLONG WINAPI firstTickCount64(void);

#ifdef _WIN64
#define CORVANEL_IMPORT_SLOT(name, argumentBytes) "__imp_" #name
#else
#define CORVANEL_IMPORT_SLOT(name, argumentBytes) "__imp__" #name "@" #argumentBytes
#endif

/* The thread runtime's timed waits count milliseconds with GetTickCount64 (Vista on). */
TickCount64Function tickCount64Slot __asm__(CORVANEL_IMPORT_SLOT(GetTickCount64, 0)) = firstTickCount64;

ULONGLONG WINAPI corvanelCountedTickCount64(void) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    /* Without a performance counter the 32-bit count is all there is; it wraps after 49 days. */
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 || !QueryPerformanceCounter(&counter)) {
        return GetTickCount();
    }
    const ULONGLONG ticks = (ULONGLONG)counter.QuadPart;
    const ULONGLONG perSecond = (ULONGLONG)frequency.QuadPart;
    return ticks / perSecond * 1000u + ticks % perSecond * 1000u / perSecond;
}

static BOOL lookUpFails(void) { return corvanelLookUpFails && corvanelLookUpFails(); }

TickCount64Function corvanelLookUpTickCount64(void) {
    const HMODULE kernel = lookUpFails() ? NULL : GetModuleHandleA("KERNEL32.DLL");
    const FARPROC found = kernel && !lookUpFails() ? GetProcAddress(kernel, "GetTickCount64") : NULL;
    return found ? (TickCount64Function)(void*)found : corvanelCountedTickCount64;
}

static ULONGLONG WINAPI firstTickCount64(void) {
    const TickCount64Function chosen = corvanelLookUpTickCount64();
    /* Every thread that comes here first stores the same answer. */
    InterlockedExchangePointer((PVOID volatile*)&tickCount64Slot, (PVOID)chosen);
    return chosen();
}
