/*
 * Checks whole-file reading against real files in a scratch folder, and whole-file replacement
 * against scripted file steps. The read test writes its inputs first and then asks for them under
 * different size caps. In the replacement test the steps object only logs each request as text and
 * returns a preset answer; the log is compared with the exact sequence expected, so the order of
 * steps counts as much as the result.
 */
#include "coms/wholefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rig/scratchdir.h"

namespace {

class WholeFileTest : public ScratchDir {};

// Steps that record what they are asked and fail where told.
class ScriptedSteps : public FileSteps {
public:
    bool writeWorks = true;
    bool moveWorks = true;
    // Mutable because the overridden steps are const and still have to append here.
    mutable std::vector<std::string> calls;

    bool writeFlushed(const std::string& path, const void*, size_t size) const override {
        calls.push_back("write " + path + " " + std::to_string(size));
        return writeWorks;
    }
    bool moveOver(const std::string& from, const std::string& to) const override {
        calls.push_back("move " + from + " " + to);
        return moveWorks;
    }
    void remove(const std::string& path) const override { calls.push_back("remove " + path); }
};

}  // namespace

TEST_F(WholeFileTest, ReadsWholeFilesUpToTheCapOnly) {
    writeFile("empty", std::string());
    writeFile("small", std::string("abc"));
    writeFile("large", std::string(200000, 'x'));  // several read chunks
    struct Case {
        const char* path;
        size_t cap;
        WholeFileResult result;
        size_t size;
    };
    // The cap is inclusive: 3 bytes under a cap of 3 are read, while a cap of 2 refuses them. A
    // refused file leaves the output empty instead of cut off at the cap.
    const Case cases[] = {
        {"missing", 100, kFileMissing, 0}, {"empty", 100, kFileRead, 0},         {"small", 3, kFileRead, 3},
        {"small", 2, kFileTooLarge, 0},    {"large", 200000, kFileRead, 200000}, {"large", 199999, kFileTooLarge, 0},
        {"large", 0, kFileTooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        std::vector<uint8_t> out = {1, 2};  // replaced or emptied, never kept
        EXPECT_EQ(readWholeFile(c.path, c.cap, out), c.result);
        EXPECT_EQ(out.size(), c.size);
    }
    std::vector<uint8_t> out;
    ASSERT_EQ(readWholeFile("small", 3, out), kFileRead);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

TEST(WholeFile, ReplacementWritesBesideAndMovesInOneStep) {
    struct Case {
        const char* name;
        bool writeWorks, moveWorks;
        bool result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"both work", true, true, true, {"write d/f.ini.new 3", "move d/f.ini.new d/f.ini"}},
        {"write fails", false, true, false, {"write d/f.ini.new 3", "remove d/f.ini.new"}},
        {"move fails", true, false, false, {"write d/f.ini.new 3", "move d/f.ini.new d/f.ini", "remove d/f.ini.new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSteps steps;
        steps.writeWorks = c.writeWorks;
        steps.moveWorks = c.moveWorks;
        EXPECT_EQ(replaceWholeFile("d/f.ini", "abc", 3, steps), c.result);
        // The old file is never removed: a failed move leaves it as it was.
        EXPECT_EQ(steps.calls, c.calls);
    }
    // An empty path is refused before any step is asked for, so the log has to stay empty.
    ScriptedSteps steps;
    EXPECT_FALSE(replaceWholeFile("", "abc", 3, steps));
    EXPECT_TRUE(steps.calls.empty());
}
