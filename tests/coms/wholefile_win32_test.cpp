#include "coms/wholefile_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rig/scratchdir.h"

namespace {

class Win32WholeFileTest : public ScratchDir {
protected:
    static std::string contents(const char* path) {
        std::vector<uint8_t> bytes;
        if (readWholeFile(path, 1 << 20, bytes) != kFileRead) return "<unread>";
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace

TEST_F(Win32WholeFileTest, ReplacesInOneStepAndKeepsTheOldFileOnFailure) {
    const FileSteps& steps = win32FileSteps();
    ASSERT_TRUE(replaceWholeFile("config.ini", "first", 5, steps));
    ASSERT_TRUE(replaceWholeFile("config.ini", "second", 6, steps));
    EXPECT_EQ(contents("config.ini"), "second");
    EXPECT_EQ(GetFileAttributesA("config.ini.new"), INVALID_FILE_ATTRIBUTES);

    // A target that another handle holds without sharing cannot be replaced:
    // the old bytes stay and the new file is gone again.
    HANDLE held = CreateFileA("config.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(replaceWholeFile("config.ini", "third", 5, steps));
    CloseHandle(held);
    EXPECT_EQ(contents("config.ini"), "second");
    EXPECT_EQ(GetFileAttributesA("config.ini.new"), INVALID_FILE_ATTRIBUTES);

    // Nor can a folder be replaced, or a file made where a folder stands.
    CreateDirectoryA("folder", nullptr);
    EXPECT_FALSE(replaceWholeFile("folder", "x", 1, steps));
    EXPECT_NE(GetFileAttributesA("folder") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    CreateDirectoryA("config.ini.new", nullptr);
    EXPECT_FALSE(replaceWholeFile("config.ini", "fourth", 6, steps));
    EXPECT_EQ(contents("config.ini"), "second");
}
