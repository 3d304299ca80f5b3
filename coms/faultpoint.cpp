#include "coms/faultpoint.h"

#include <atomic>

namespace {

std::atomic<FaultCheck> installed{nullptr};

}  // namespace

#ifdef _WIN32
// The stand-ins for newer Windows calls (coms/olderwindows_win32.c, in every
// Windows program, with or without these fault points) are C and ask through
// this pointer; it is set before main, so before any thread could read it.
extern "C" int (*corvanelLookUpFails)(void);

namespace {

int libraryLookUpFails() { return faultAt(FaultKind::kLibrary) ? 1 : 0; }
[[maybe_unused]] const bool lookUpsAsked = (corvanelLookUpFails = libraryLookUpFails, true);

}  // namespace
#endif

void setFaultCheck(FaultCheck check) { installed.store(check); }

bool faultAt(FaultKind kind) {
    const FaultCheck check = installed.load(std::memory_order_relaxed);
    return check && check(kind);
}

std::FILE* faultableOpen(const char* path, const char* mode) {
    return faultAt(FaultKind::kFileOpen) ? nullptr : std::fopen(path, mode);
}

size_t faultableRead(void* out, size_t size, std::FILE* file) {
    return faultAt(FaultKind::kFileRead) ? 0 : std::fread(out, 1, size, file);
}

int faultableSeek(std::FILE* file, long offset, int origin) {
    return faultAt(FaultKind::kFileSeek) ? -1 : std::fseek(file, offset, origin);
}

long faultableTell(std::FILE* file) { return faultAt(FaultKind::kFileSeek) ? -1L : std::ftell(file); }
