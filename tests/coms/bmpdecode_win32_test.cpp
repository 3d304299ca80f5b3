/*
 * Holds the system's BMP conversion and the portable one to one shared table of files. Each case
 * goes through decodeBmp with the system decoder installed, then through both converters directly.
 * The three verdicts must agree; for accepted files the pixels from decodeBmp must also match the
 * table and the portable result.
 */
#include "coms/bmpdecode_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/coms/bmpcases.h"

namespace {

class SystemBmpDecoder : public ::testing::Test {
protected:
    // The installed decoder outlives the test, so it is taken out here even when an assertion ends
    // the body early.
    void TearDown() override { setBmpDecoder(nullptr); }
};

}  // namespace

// The system's conversion takes and refuses the same files as the portable
// one and gives the same pixels: the two builds accept the same BMPs.
TEST_F(SystemBmpDecoder, AcceptsWhatThePortableConverterAccepts) {
    installSystemBmpDecoder();
    for (const BmpCase& c : bmpCases()) {
        SCOPED_TRACE(c.name);
        LoadedImage system, portable;
        int systemHint = 0, portableHint = 0;
        const int took = decodeBmp(c.file.data(), int(c.file.size()), system, &systemHint);
        ASSERT_EQ(took, decodeBmpWithSystem(c.file.data(), int(c.file.size()), portable, &portableHint));
        // Cleared so that the direct system call's result can't pass for the portable converter's.
        portable = LoadedImage{};
        portableHint = 0;
        ASSERT_EQ(took, decodeBmpPortable(c.file.data(), int(c.file.size()), portable, &portableHint));
        ASSERT_EQ(took, c.accepted ? 1 : 0);
        if (!c.accepted) continue;
        ASSERT_EQ(system.width, c.width);
        ASSERT_EQ(system.height, c.height);
        // Size is asserted first because the copy trusts it: 5 x 3 pixels read 45 bytes.
        const std::vector<unsigned char> got(system.pixels.get(), system.pixels.get() + c.rgb.size());
        EXPECT_EQ(got, c.rgb);
        EXPECT_EQ(got, std::vector<unsigned char>(portable.pixels.get(), portable.pixels.get() + c.rgb.size()));
        EXPECT_EQ(systemHint, portableHint);
    }
}
