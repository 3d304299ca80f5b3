#include <gtest/gtest.h>

#include <cstdint>

#include "framework/frameworkrules.h"

namespace {

struct CommandLineCase {
    const char* line;
    RunMode mode;
    uintptr_t parent;
};

const CommandLineCase kCases[] = {
    {"corvanel.scr /p 1234", kModePreview, 1234},
    {"corvanel.scr /p:1234", kModePreview, 1234},
    {"corvanel.scr -P1234", kModePreview, 1234},
    {"corvanel.scr /c", kModeConfigure, 0},
    {"corvanel.scr /c:5678", kModeConfigure, 5678},
    {"corvanel.scr /a 99", kModeChangePassword, 99},
    {"corvanel.scr /s", kModeFullScreen, 0},
    {"corvanel.scr /S", kModeFullScreen, 0},
    {"corvanel.scr /x", kModeFullScreen, 0},
    {"corvanel.scr /t", kModeTest, 0},
    {"corvanel.scr -T", kModeTest, 0},
    {"corvanel.scr", kModeConfigure, 0},
    {"corvanel.scr plain words", kModeConfigure, 0},
    {"", kModeConfigure, 0},
    // A quoted path with blanks (and a slash inside) is skipped whole.
    {"\"C:\\My Saver/x\\corvanel.scr\" /p 42", kModePreview, 42},
    {"\"C:\\My Saver\\corvanel.scr\"", kModeConfigure, 0},
    // A quote that never closes swallows the rest: no switch.
    {"\"C:\\My Saver\\corvanel.scr /s", kModeConfigure, 0},
    // A switch character at the very end: no letter, full screen.
    {"corvanel.scr /", kModeFullScreen, 0},
    // A number longer than any window handle names no parent.
    {"corvanel.scr /p 123456789012345678901234567890", kModePreview, 0},
    {"corvanel.scr /p 4294967296", kModePreview, 0},
    // The top bit of a handle's 32 bits widens as a sign (the same bits in a 32-bit build).
    {"corvanel.scr /p 4294967295", kModePreview, static_cast<uintptr_t>(intptr_t{-1})},
    {"corvanel.scr /p 2147483648", kModePreview, static_cast<uintptr_t>(intptr_t{INT32_MIN})},
    {"corvanel.scr /p 2147483647", kModePreview, 2147483647u},
    {"corvanel.scr /p", kModePreview, 0},
    // The first switch character counts, even inside a later word.
    {"corvanel.scr x-t /s", kModeTest, 0},
};

TEST(CommandLine, ModesAndParentWindows) {
    for (const CommandLineCase& c : kCases) {
        uintptr_t parent = 777;
        EXPECT_EQ(parseCommandLine(c.line, &parent), c.mode) << c.line;
        EXPECT_EQ(parent, c.parent) << c.line;
    }
}

TEST(CommandLine, NullLineIsConfigure) {
    uintptr_t parent = 5;
    EXPECT_EQ(parseCommandLine(nullptr, &parent), kModeConfigure);
    EXPECT_EQ(parent, 0u);
}

}  // namespace
