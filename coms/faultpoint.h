// The kinds of outside call every reader, writer and device user asks about
// just before making one, so that a test can fail any of them in turn. No
// check is installed outside the tests: every call then goes ahead.
#pragma once

#include <cstddef>
#include <cstdio>

enum class FaultKind : int {
    kFileOpen,         // opening a file or a data path
    kFileRead,         // reading bytes from an open file
    kFileWrite,        // writing, flushing or moving a file into place
    kAllocation,       // a large allocation sized by data
    kTexture,          // creating, locking or copying a texture, or another device resource
    kSoundDevice,      // a call on the sound card or the 3D sound device
    kFolderList,       // listing a folder
    kFileSeek,         // seeking in an open file or asking its position
    kSmallAllocation,  // a small allocation of fixed size, such as an event posted between threads
    kThread,           // creating a thread, a semaphore or a mutex
    kRegistry,         // reading or writing a registry value, or opening its key
    kLibrary,          // loading a library or looking up one of its entries
    kFont,             // making the GDI font or the surface its glyphs are painted on
};
constexpr int kFaultKinds = 13;

// Answers whether this call fails; it may be asked from several threads.
using FaultCheck = bool (*)(FaultKind kind);

// Installs the check (null removes it).
void setFaultCheck(FaultCheck check);
// True when the installed check fails this call.
bool faultAt(FaultKind kind);

// fopen and fread as every reader makes them: a failed open is null, a
// failed read reads nothing.
std::FILE* faultableOpen(const char* path, const char* mode);
size_t faultableRead(void* out, size_t size, std::FILE* file);
// fseek and ftell likewise: a failed seek answers nonzero, a failed tell -1.
int faultableSeek(std::FILE* file, long offset, int origin);
long faultableTell(std::FILE* file);
