#include "framework/frameworkrules.h"

#include <cstdint>

RunMode parseCommandLine(const char* commandLine, uintptr_t* parentWindow) {
    if (parentWindow) *parentWindow = 0;
    if (!commandLine) return kModeConfigure;
    const char* p = commandLine;

    // The program name, quoted or up to the first blank.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ') ++p;
        if (*p == ' ') ++p;
    }

    while (*p && *p != '/' && *p != '-') ++p;
    if (!*p) return kModeConfigure;
    const char letter = p[1];
    if (!letter) return kModeFullScreen;
    ++p;

    RunMode mode = kModeFullScreen;
    switch (letter) {
        case 'a':
        case 'A':
            mode = kModeChangePassword;
            break;
        case 'c':
        case 'C':
            mode = kModeConfigure;
            break;
        case 'p':
        case 'P':
            mode = kModePreview;
            break;
        case 't':
        case 'T':
            mode = kModeTest;
            break;
        default:
            return kModeFullScreen;
    }
    if (mode == kModeTest) return mode;

    ++p;
    while (*p && (*p < '0' || *p > '9')) ++p;
    // Window handles are 32-bit values; a longer number names no window.
    uint64_t value = 0;
    bool tooLong = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 0xFFFFFFFFu) {
            tooLong = true;
            break;
        }
    }
    // A 64-bit process widens a handle's 32 bits with their sign, as Windows does.
    if (parentWindow && !tooLong)
        *parentWindow =
            static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(value))));
    return mode;
}
