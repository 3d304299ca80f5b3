/*
 * Checks how the view state is packed into bytes and how those bytes are kept on disk. The codec
 * tests encode a camera record of 1345 bytes followed by the widgets' bytes, then decode the
 * buffer: a whole camera record is restored, and what follows it is handed on for the widgets. The
 * file tests write and read real files in a temporary folder, where new contents go to a neighbour
 * ending in .new before they replace the old. Both halves are held to kViewStateCapacity.
 */
#include "source/saverapp_viewstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "source/camera.h"

namespace {

// A camera moved away from its defaults in the fields the file keeps.
void moveCamera(Camera& c) {
    c.holdAltitude = 1234;
    c.followDistance = 250;
    c.selectView(3);
    // View 5 is not the selected one (3), so the round trip also shows that views not in use are
    // kept.
    c.savedViews[5].followDistance = 777;
    Matrix m = matrixIdentity();
    m.setPosition({100, 200, 300});
    c.viewOrientation = m;
}

std::vector<uint8_t> widgetBytes() {
    std::vector<uint8_t> w;
    ByteWriter out(w);
    out.writeI32(13);
    out.writeBytes("$savebtn$", 9);  // "$savebtn$" + NUL = 9 bytes with the length word: 13
    return w;
}

std::vector<uint8_t> encodedFile(Camera& camera) {
    CameraRecord record(camera);
    const auto widgets = widgetBytes();
    std::vector<uint8_t> file;
    EXPECT_TRUE(encodeViewState(record, widgets.data(), widgets.size(), file));
    return file;
}

// Overwrites four bytes at the given offset, lowest byte first: 1000 (0x3E8) becomes E8 03 00 00.
// The cast to unsigned comes before the shift so that a negative length yields its two's
// complement bytes. The buffer must already hold at + 4 bytes.
void put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

TEST(ViewStateCodec, RoundTripRestoresCameraAndHandsOnWidgets) {
    Camera saved;
    moveCamera(saved);
    const auto file = encodedFile(saved);
    ASSERT_EQ(file.size(), 1345u + 13u);
    // The tag follows the four-byte length word; 13 bytes are its 12 characters and the NUL.
    EXPECT_EQ(0, std::memcmp(file.data() + 4, "$savecamera$", 13));

    Camera restored;
    CameraRecord record(restored);
    // The record works on the camera it was built with, so decoding changes restored itself. The
    // rest points into file, which must outlive it.
    const ViewStateRest rest = decodeViewState(record, file.data(), file.size());
    EXPECT_FLOAT_EQ(restored.holdAltitude, 1234);
    EXPECT_EQ(restored.viewIndex, 3);
    EXPECT_FLOAT_EQ(restored.savedViews[5].followDistance, 777);
    ASSERT_EQ(rest.size, 13u);
    EXPECT_EQ(0, std::memcmp(rest.data, widgetBytes().data(), 13));
}

// What a damaged or foreign file restores: the camera or its defaults, and
// how many bytes still go to the widgets.
TEST(ViewStateCodec, DamagedFileTable) {
    Camera source;
    moveCamera(source);
    const auto good = encodedFile(source);
    const Camera defaults;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool cameraRestored;
        size_t widgetBytes;
    };
    std::vector<Case> cases;
    // The data pointer of an empty vector may be null, so decoding must cope with that when the
    // size is 0.
    cases.push_back({"empty", {}, false, 0});
    cases.push_back({"shorter than a length word", {0x45, 0x05}, false, 0});
    {
        auto b = good;
        b.resize(3);
        cases.push_back({"three bytes", b, false, 0});
    }
    {
        auto b = good;
        // The length word still says 1345, more than the 700 bytes left, so nothing can be handed
        // on either.
        b.resize(700);  // the camera record cut in the middle
        cases.push_back({"truncated camera", b, false, 0});
    }
    {
        auto b = good;
        // Only the tag is wrong. The length word still leads past the record, so the 13 widget
        // bytes are found although the camera keeps its defaults.
        b[5] = 'X';  // "$Xavecamera$": another record
        cases.push_back({"foreign first tag", b, false, 13});
    }
    {
        auto b = good;
        b[6] = 'A';  // "$sAvecamera$" differs only in case
        cases.push_back({"tag in other case", b, true, 13});
    }
    {
        auto b = good;
        put32(b, 0, 4);  // shorter than any framing
        cases.push_back({"length below framing", b, false, 0});
    }
    {
        auto b = good;
        put32(b, 0, -1345);
        cases.push_back({"negative length", b, false, 0});
    }
    {
        auto b = good;
        put32(b, 0, 1000000);
        cases.push_back({"length beyond the file", b, false, 0});
    }
    {
        auto b = good;
        // The framing itself holds, so the rest starts at byte 1000 and has 1358 - 1000 = 358
        // bytes.
        put32(b, 0, 1000);  // the camera's image does not fit its record
        cases.push_back({"camera image beyond its record", b, false, b.size() - 1000});
    }
    {
        // A tag without its NUL inside the record.
        std::vector<uint8_t> b(20, 'a');
        // The length matches the buffer exactly, which leaves the missing NUL as the only fault:
        // bytes 4 to 19 are all 'a'.
        put32(b, 0, 20);
        cases.push_back({"tag without NUL", b, false, 0});
    }

    for (const Case& c : cases) {
        Camera camera;
        CameraRecord record(camera);
        const ViewStateRest rest = decodeViewState(record, c.bytes.data(), c.bytes.size());
        const bool restored = camera.holdAltitude == 1234 && camera.viewIndex == 3;
        EXPECT_EQ(restored, c.cameraRestored) << c.name;
        // A refused record must not be applied in part, so these fields are compared with those of
        // an untouched camera.
        if (!c.cameraRestored) {
            EXPECT_EQ(camera.viewIndex, defaults.viewIndex) << c.name;
            EXPECT_FLOAT_EQ(camera.holdAltitude, defaults.holdAltitude) << c.name;
            EXPECT_FLOAT_EQ(camera.followDistance, defaults.followDistance) << c.name;
        }
        EXPECT_EQ(rest.size, c.widgetBytes) << c.name;
        // What is handed on is the tail of the caller's own buffer, reaching to its last byte, and
        // not a copy.
        if (rest.size) {
            EXPECT_EQ(rest.data + rest.size, c.bytes.data() + c.bytes.size()) << c.name;
        }
    }
}

TEST(ViewStateCodec, RecordsBeyondTheBufferAreNotWritten) {
    Camera camera;
    CameraRecord record(camera);
    // Together with the camera's 1345 bytes this fills the buffer exactly, the largest size
    // accepted; one byte more must fail.
    std::vector<uint8_t> widgets(kViewStateCapacity - 1345, 0);
    std::vector<uint8_t> out;
    EXPECT_TRUE(encodeViewState(record, widgets.data(), widgets.size(), out));
    EXPECT_EQ(out.size(), kViewStateCapacity);
    widgets.push_back(0);
    EXPECT_FALSE(encodeViewState(record, widgets.data(), widgets.size(), out));
    // The vector still held the full result of the call before, so a failed encode has to clear
    // it.
    EXPECT_TRUE(out.empty());
}

// Gives each test a folder named after it, emptied beforehand in case an earlier run left
// something. The file at path_ is not created here, so a test starts without one.
class ViewStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / (std::string("corvanel-viewstate-") + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / kViewStateFileName).string();
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal reports a file system failure there instead of throwing
        // out of the teardown.
        std::filesystem::remove_all(dir_, ec);
    }
    // Reads the file without readViewStateFile, so the check does not lean on the reader. A
    // missing file gives an empty vector.
    std::vector<uint8_t> contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(ViewStateFile, WriteReplacesAndReadsBack) {
    const std::vector<uint8_t> first = {1, 2, 3, 4, 5};
    // Shorter than the first, so bytes left over from the old contents would show up as 4 and 5 at
    // the end.
    const std::vector<uint8_t> second = {9, 8, 7};
    ASSERT_TRUE(writeViewStateFile(path_.c_str(), first.data(), first.size(), standardFileSteps()));
    ASSERT_TRUE(writeViewStateFile(path_.c_str(), second.data(), second.size(), standardFileSteps()));
    std::vector<uint8_t> got;
    ASSERT_TRUE(readViewStateFile(path_.c_str(), got));
    EXPECT_EQ(got, second);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

TEST_F(ViewStateFile, FailedWriteLeavesTheOldFile) {
    const std::vector<uint8_t> old = {1, 2, 3};
    ASSERT_TRUE(writeViewStateFile(path_.c_str(), old.data(), old.size(), standardFileSteps()));
    // The new file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(path_ + ".new");
    const std::vector<uint8_t> fresh = {4, 5, 6, 7};
    EXPECT_FALSE(writeViewStateFile(path_.c_str(), fresh.data(), fresh.size(), standardFileSteps()));
    EXPECT_EQ(contents(), old);
    // Nor can it replace a folder.
    std::filesystem::remove(path_ + ".new");
    const std::string folder = (dir_ / "sub").string();
    std::filesystem::create_directories(folder + "/x");
    EXPECT_FALSE(writeViewStateFile(folder.c_str(), fresh.data(), fresh.size(), standardFileSteps()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Here the .new file could be made and only the replacing failed, so the writer must have
    // removed it again.
    EXPECT_FALSE(std::filesystem::exists(folder + ".new"));
}

TEST_F(ViewStateFile, MissingOrEmptyFileReadsNothing) {
    // Starts filled to show that a failed read empties the vector.
    std::vector<uint8_t> got = {1};
    EXPECT_FALSE(readViewStateFile(path_.c_str(), got));
    EXPECT_TRUE(got.empty());
    std::ofstream(path_, std::ios::binary).close();
    EXPECT_FALSE(readViewStateFile(path_.c_str(), got));
}

TEST_F(ViewStateFile, FileBeyondTheBufferIsNotRead) {
    // The saver never writes more than the buffer: a larger file is not its own.
    for (size_t size : {kViewStateCapacity, kViewStateCapacity + 1}) {
        {
            std::ofstream out(path_, std::ios::binary);
            const std::string big(size, 'z');
            out.write(big.data(), static_cast<std::streamsize>(big.size()));
        }
        std::vector<uint8_t> got;
        // A file of exactly the capacity is read whole; one byte more is refused and leaves the
        // vector empty. The block above closes the stream first, so all bytes are in the file by
        // now.
        EXPECT_EQ(readViewStateFile(path_.c_str(), got), size == kViewStateCapacity) << size;
        EXPECT_EQ(got.size(), size == kViewStateCapacity ? size : 0u) << size;
    }
}
