// Paths made absolute, and paths to "file://" URLs and back.
#include <gtest/gtest.h>

#include <string>

#include "music/engine/engineerror.h"
#include "music/engine/paths.h"

namespace {

// Runs the path helpers over tables of paths: which ones count as relative, how a path is joined
// to a folder and has its dots resolved, and how it turns into a file URL and back. The URL calls
// use `length` both ways, taking the size of the buffer in it and leaving there the size used or
// needed, so the tests set it again when they want another size. Failing calls are also checked
// for what they leave in their arguments.
TEST(Paths, RelativeOrNot) {
    struct Case {
        const char* path;
        bool relative;
    };
    // A drive letter counts as absolute only with a backslash behind it, so "C:" and "C:a.mp3" are
    // relative. A leading backslash is enough without a drive.
    const Case cases[] = {{"a.mp3", true},       {"C:\\a.mp3", false}, {"\\a.mp3", false}, {"C:", true},
                          {"\\\\srv\\a", false}, {"C:a.mp3", true},    {"", true},         {"..\\a", true}};
    for (const Case& c : cases) EXPECT_EQ(IsRelativePath(c.path), c.relative) << c.path;
    // Null is not relative, unlike the empty string in the table.
    EXPECT_FALSE(IsRelativePath(nullptr));
}

TEST(Paths, MadeAbsolute) {
    struct Case {
        const char* path;
        const char* result;
    };
    // Relative paths are joined to the folder before the dots are resolved: "..\\pop\\a.mp3"
    // becomes C:\music\..\pop\a.mp3, and the ".." then takes "music" away.
    const Case cases[] = {
        {"C:\\a\\b\\..\\c\\.\\d", "C:\\a\\c\\d"},
        {"C:\\a\\\\b\\", "C:\\a\\b"},
        {"C:\\a\\..", "C:\\"},  // the trailing ".." goes up too
        {"C:\\a\\.", "C:\\a"},
        {"C:\\", "C:\\"},            // a drive root stays
        {"C:\\..\\x", "C:\\..\\x"},  // and is never removed
        {"C:\\a\\..\\..\\x", "C:\\..\\x"},
        {"a.mp3", "C:\\music\\a.mp3"},
        {"..\\pop\\a.mp3", "C:\\pop\\a.mp3"},
        {".\\a.mp3", "C:\\music\\a.mp3"},
        // Dots act on whole components only.
        {"C:\\a.\\b", "C:\\a.\\b"},
        {"C:\\a..\\b", "C:\\a..\\b"},
        {"C:\\...\\b", "C:\\...\\b"},
        {"C:\\x\\b..", "C:\\x\\b.."},
        {"C:\\x\\.b", "C:\\x\\.b"},
        {"\\\\server\\share\\a\\..\\b.mp3", "\\\\server\\share\\b.mp3"},  // a network path keeps its two
        {"\\music\\\\a.mp3", "\\music\\a.mp3"},
        {"\\", "\\"},
        {"\\..\\a", "\\..\\a"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(MakeAbsolutePath(path, "C:\\music"), kErrorSuccess) << c.path;
        EXPECT_EQ(path, c.result) << c.path;
    }

    // The folder alone is 260 characters long, which leaves no room for the file name.
    const std::string folder(260, 'f');
    std::string path = "a.mp3";
    EXPECT_EQ(MakeAbsolutePath(path, folder.c_str()), kErrorBufferTooSmall);
    EXPECT_EQ(MakeAbsolutePath(path, nullptr), kErrorBufferTooSmall);
    EXPECT_EQ(path, "a.mp3") << "unchanged, never cut";
    path = "C:\\x\\..\\y";
    EXPECT_EQ(MakeAbsolutePath(path, nullptr), kErrorSuccess) << "an absolute path needs no folder";
    EXPECT_EQ(path, "C:\\y");
}

TEST(Paths, FileUrls) {
    struct Case {
        const char* path;
        char drive;
        const char* url;
    };
    const Case cases[] = {
        {"C:\\music\\a.mp3", 'D', "file://C|/music/a.mp3"},
        {"\\music\\a.mp3", 'D', "file://D|/music/a.mp3"},
        {"\\\\server\\share\\a.mp3", 'D', "file:////server/share/a.mp3"},
        {"a.mp3", 'D', "file://a.mp3"},
    };
    for (const Case& c : cases) {
        char url[64];
        size_t length = sizeof url;
        ASSERT_EQ(PathToFileUrl(c.path, url, &length, c.drive), kErrorSuccess) << c.path;
        EXPECT_STREQ(url, c.url);
        EXPECT_EQ(length, std::string(c.url).size() + 1);
        // A path with one leading backslash cannot come back equal, as its URL now names drive D.
        // Two leading backslashes mark a network path, which does make the round trip.
        if (c.path[0] == '\\' && c.path[1] != '\\') continue;  // the drive was added
        char back[64];
        length = sizeof back;
        ASSERT_EQ(FileUrlToPath(url, back, &length), kErrorSuccess) << url;
        EXPECT_STREQ(back, c.path) << "and back";
    }

    char text[32] = "untouched";
    // The URL has 15 characters and needs a 16th byte for its NUL, so this is one byte short.
    size_t length = 15;
    EXPECT_EQ(PathToFileUrl("C:\\a.mp3", text, &length, 'C'), kErrorBufferTooSmall);
    EXPECT_EQ(length, 16u) << "the size needed";
    EXPECT_STREQ(text, "untouched");
    // `length` still holds the 16 written by the failed call, which is exactly enough.
    EXPECT_EQ(PathToFileUrl("C:\\a.mp3", text, &length, 'C'), kErrorSuccess);
    EXPECT_STREQ(text, "file://C|/a.mp3");
    length = 18;
    EXPECT_EQ(PathToFileUrl("\\a.mp3", text, &length, 'C'), kErrorSuccess);
    EXPECT_STREQ(text, "file://C|/a.mp3");
    length = sizeof text;
    EXPECT_EQ(PathToFileUrl("\\a.mp3", text, &length, 0), kErrorUnknown) << "no current drive";
    EXPECT_EQ(PathToFileUrl(nullptr, text, &length, 'C'), kErrorInvalidParameter);

    struct Back {
        const char* url;
        size_t length;
        int32_t code;
        const char* path;
    };
    const Back backs[] = {
        {"FILE://C|/a.mp3", 9, kErrorSuccess, "C:\\a.mp3"}, {"file://C|/a.mp3", 8, kErrorBufferTooSmall, nullptr},
        {"C:\\a.mp3", 32, kErrorInvalidParameter, nullptr}, {"http://host/a.mp3", 32, kErrorInvalidParameter, nullptr},
        {"file:/", 32, kErrorInvalidParameter, nullptr},    {"file://", 32, kErrorSuccess, ""},
    };
    for (const Back& b : backs) {
        char path[32] = "";
        size_t size = b.length;
        EXPECT_EQ(FileUrlToPath(b.url, path, &size), b.code) << b.url;
        if (b.path) {
            EXPECT_STREQ(path, b.path) << b.url;
        }
    }
}

}  // namespace
