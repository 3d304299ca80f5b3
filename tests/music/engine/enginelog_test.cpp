// The engine log's lines by category, the messages it cuts, and the error texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "tests/rig/scratchdir.h"

namespace {

// The log names in these tests are relative paths, so the files are made and read back in the
// current directory. Each test uses its own log name.
class EngineLogTest : public ScratchDir {
protected:
    // A file that cannot be opened reads as an empty string, so a missing log fails the comparison
    // of its text rather than stopping here.
    static std::string contents(const char* name) {
        std::ifstream in(name);  // a text file: lines end as the system ends them
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(EngineLogTest, WritesNothingWhileNoFileIsOpen) {
    EngineLog log("varnmp3.log");
    // Every category bit is set, so the closed file is the only thing left that can hold the lines
    // back.
    log.SetCategoryMask(0xFFFFFFFFu);
    for (int32_t category = kLogMain; category <= kLogPerf; ++category) log.Log(category, "line %d\n", category);
    log.Error("failed: %d\n", 7);
    EXPECT_FALSE(std::filesystem::exists("varnmp3.log"));
}

TEST_F(EngineLogTest, LinesByCategoryOnceOpen) {
    EngineLog log("engine.log");
    ASSERT_TRUE(log.Open());
    // The file is open here but no mask has been set, and the line is expected to be missing:
    // categories start switched off.
    log.Log(kLogInput, "before the mask\n");
    // Bit n of the mask switches on category n. Decode's bit is left out, so its line below must
    // be dropped.
    log.SetCategoryMask((1u << kLogInput) | (1u << kLogPerf));
    log.Log(kLogInput, "Dropped %u bytes.\n", 4096u);
    log.Log(kLogDecode, "not enabled\n");
    log.Log(kLogPerf, "%s\n", "timing");
    log.Log(9, "no such category\n");
    // Errors have no bit in the mask and are written all the same.
    log.Error("Input read failed: %s\n", "");
    // An outside text is an argument, so its percent signs stay as they are.
    log.Error("The file %s could not be opened.\n", "C:\\music\\100%s%n.mp3");
    // The log is still open while its file is read, so each line must have reached the file by the
    // time its call returned.
    EXPECT_EQ(contents("engine.log"),
              "Input: Dropped 4096 bytes.\n"
              "Perf: timing\n"
              "Error: Input read failed: \n"
              "Error: The file C:\\music\\100%s%n.mp3 could not be opened.\n");
}

TEST_F(EngineLogTest, LongMessagesAreCut) {
    EngineLog log("long.log");
    ASSERT_TRUE(log.Open());
    const std::string text(5000, 'x');
    log.Error("%s", text.c_str());
    // The limit applies to the message alone: the prefix comes on top, and one place of
    // kMessageSize goes to the closing NUL.
    EXPECT_EQ(contents("long.log"), "Error: " + std::string(EngineLog::kMessageSize - 1, 'x'));
}

TEST(EngineError, EveryCodeHasItsOwnText) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case named[] = {
        {kErrorSuccess, "operation succeeded"},     {kErrorInvalidParameter, "invalid parameter"},
        {kErrorNoFilesFound, "no files found"},     {kErrorBufferTooSmall, "buffer too small"},
        {kErrorInterrupt, "operation interrupted"}, {kErrorEventPending, "event pending"},
        {kErrorEndOfStream, "end of stream"},       {kErrorFormatNotSupported, "format not supported"},
    };
    for (const Case& c : named) EXPECT_STREQ(EngineErrorText(c.code), c.text) << c.code;
    std::set<std::string> texts;
    // A set keeps equal texts once, so two codes sharing a text would leave it one short of
    // kErrorLastError + 1. Codes must therefore run from 0 without gaps.
    for (int32_t code = 0; code <= kErrorLastError; ++code) texts.insert(EngineErrorText(code));
    EXPECT_EQ(texts.size(), size_t(kErrorLastError + 1)) << "a text is missing or repeated";
    EXPECT_STREQ(EngineErrorText(-1), "unknown error code");
    EXPECT_STREQ(EngineErrorText(1001), "unknown error code");
}

}  // namespace
