// The file input: which bytes of a file reach the ring (ID3v2 tags of every
// version skipped, a trailing "TAG" left out), that the reader is woken
// after every commit, seeks, and a file that cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "music/engine/engineerror.h"
#include "music/engine/fileinput.h"
#include "music/engine/pullbuffer.h"
#include "tests/rig/scratchdir.h"
#include "tests/music/engine/pipelinerig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Neighbouring bytes differ by 7 modulo 251, so the pattern repeats after 251 bytes and a start or
// end that is off by a few bytes shows up in a comparison. For the same reason "ID3" and "TAG"
// can't occur inside the audio: 'I' (73) is followed by 80, and 'T' (84) by 91.
Bytes audio(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 % 251);
    return b;
}

// An ID3v2 header with a synchsafe size, and `body` bytes of tag after it.
Bytes id3(uint8_t version, uint8_t flags, uint32_t size, uint32_t body) {
    // The size is spread over four bytes of seven bits each: 257 becomes 0, 0, 2, 1, since 2 * 128
    // + 1 = 257. It doesn't count these ten header bytes.
    Bytes b = {'I',
               'D',
               '3',
               version,
               0,
               flags,
               uint8_t(size >> 21 & 0x7F),
               uint8_t(size >> 14 & 0x7F),
               uint8_t(size >> 7 & 0x7F),
               uint8_t(size & 0x7F)};
    // `body` is separate from `size`, so a case can have a tag cut short or one with a footer that
    // the size leaves out.
    b.resize(b.size() + body, 'x');
    return b;
}

// 128 bytes in all, the three letters included.
Bytes trailer() {
    Bytes b = {'T', 'A', 'G'};
    b.resize(128, 'y');
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stage that learns of new bytes only through the input's wakes.
class Reader final : public PipelineStage {
public:
    explicit Reader(EngineContext* context) : PipelineStage(context) {}
    // Polls with a limit, so a wake that never comes gives false and not a test that hangs. The
    // semaphore is tried before the clock is read, so even a limit of zero gets one attempt.
    bool WaitWoken(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!sleepSemaphore_.TryWait()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

struct InputRig : EngineRig {
    InputRig() : reader(&context), input(&context) { input.SetConsumer(&reader); }
    // The consumer is taken out while both stages still exist; after this body `input` is
    // destroyed first, then `reader`, then the context in the base.
    ~InputRig() { input.RemoveConsumer(&reader); }

    // Everything up to the end of the stream; false when the input stopped waking the reader.
    bool ReadToEnd(PullBuffer* ring, Bytes* got) {
        input.Wake();
        for (;;) {
            // Reading in blocks of at most 4096 bytes frees room in small steps, so a file larger
            // than the ring makes the input refill it many times.
            const uint32_t n = std::min<uint32_t>(ring->GetCount(), 4096);
            if (n > 0) {
                uint8_t* block = nullptr;
                if (ring->BeginRead(&block, n) != kErrorSuccess) return false;
                got->insert(got->end(), block, block + n);
                ring->EndRead(n);
                // The space just freed is of use to the input only once it is told; without this
                // wake an input that waits for room could stay asleep.
                input.Wake();
                continue;
            }
            // The count is read again after the end mark: the last bytes may have arrived since
            // `n` was taken, and leaving on the mark alone would lose them.
            if (ring->IsEndOfStream() && ring->GetCount() == 0) return true;
            // The limit holds for one wait, not for the whole file.
            if (!reader.WaitWoken(std::chrono::seconds(5))) return false;
        }
    }

    Reader reader;
    FileInput input;
};

class FileInputTest : public ScratchDir {};

TEST_F(FileInputTest, ReadsTheAudioBetweenTheTags) {
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        // `start` and `end` are file offsets, `end` exclusive. With a footer the audio starts at
        // 10 + 1000 + 10 = 1020. Where the tag claims more than the file holds, both are 60, the
        // file's size, so no byte and a length of 0 are expected.
        size_t start;
        size_t end;
    };
    const Bytes a = audio(5000);
    const Case cases[] = {
        {"no tag", "plain.mp3", a, 0, 5000},
        {"ID3v2.3 of 257 bytes with an extended header", "v23.mp3", join({id3(3, 0x40, 257, 257), a}), 267, 5267},
        {"ID3v2.4", "v24.mp3", join({id3(4, 0, 1000, 1000), a}), 1010, 6010},
        {"ID3v2.4 with a footer", "footer.mp3", join({id3(4, 0x10, 1000, 1010), a}), 1020, 6020},
        {"ID3v2.2", "v22.mp3", join({id3(2, 0, 300, 300), a}), 310, 5310},
        {"ID3v2 of a version to come", "v25.mp3", join({id3(5, 0, 300, 300), a}), 10, 5310},
        {"a tag that claims more than the file", "long.mp3", id3(3, 0, 100000, 50), 60, 60},
        {"100 bytes", "short.mp3", audio(100), 0, 100},
        {"an ID3v1 trailer", "v1.mp3", join({a, trailer()}), 0, 5000},
        {"both tags", "both.mp3", join({id3(3, 0, 20, 20), a, trailer()}), 30, 5030},
        {"larger than the ring", "large.mp3", audio(200000), 0, 200000},
        {"a file named -", "-", a, 0, 5000},
    };
    for (const Case& c : cases) {
        writeFile(c.name, c.file);
        InputRig rig;
        ASSERT_EQ(rig.input.SetUrl(c.name), kErrorSuccess);
        PullBuffer* ring = nullptr;
        ASSERT_EQ(rig.input.Prepare(&ring), kErrorSuccess) << c.what;
        Bytes got;
        // Not an ASSERT, so the bytes that did arrive are still compared below.
        EXPECT_TRUE(rig.ReadToEnd(ring, &got)) << c.what << ": the reader was left asleep";
        EXPECT_EQ(got, Bytes(c.file.begin() + long(c.start), c.file.begin() + long(c.end))) << c.what;
        int64_t length = -1;
        EXPECT_EQ(rig.input.GetLength(&length), kErrorSuccess);
        // The length is that of the audio alone: the file with both tags has 30 + 5000 + 128 =
        // 5158 bytes, but 5000 is expected.
        EXPECT_EQ(length, int64_t(c.end - c.start)) << c.what;
    }
}

TEST_F(FileInputTest, SeeksWithinTheAudio) {
    struct Case {
        // Offsets and positions count from the first audio byte, not from the start of the file:
        // position 1000 lies at file offset 1267, behind the 267 bytes of tag.
        int64_t offset;
        int32_t origin;
        int32_t code;
        int64_t position;
    };
    const size_t length = 20000;
    const Case cases[] = {
        {1000, SEEK_SET, kErrorSuccess, 1000},
        {-500, SEEK_END, kErrorSuccess, int64_t(length) - 500},
        {-100, SEEK_CUR, kErrorSuccess, int64_t(length) - 100},  // after reading everything
        {-1, SEEK_SET, kErrorSeekFailed, -1},
    };
    const Bytes a = audio(length);
    writeFile("tagged.mp3", join({id3(3, 0, 257, 257), a}));
    for (const Case& c : cases) {
        InputRig rig;
        rig.input.SetUrl("tagged.mp3");
        PullBuffer* ring = nullptr;
        ASSERT_EQ(rig.input.Prepare(&ring), kErrorSuccess);
        Bytes all;
        ASSERT_TRUE(rig.ReadToEnd(ring, &all));
        // Starts at 0, so the -1 expected of a failed seek must have been written by Seek.
        int64_t position = 0;
        EXPECT_EQ(rig.input.Seek(&position, c.offset, c.origin), c.code) << c.offset;
        EXPECT_EQ(position, c.position) << c.offset;
        if (c.code != kErrorSuccess) continue;
        Bytes rest;
        // The same ring is read again. If its end mark outlived the seek, this could return at
        // once with nothing, and the comparison would fail.
        ASSERT_TRUE(rig.ReadToEnd(ring, &rest));
        EXPECT_EQ(rest, Bytes(a.begin() + long(c.position), a.end())) << c.offset;
    }
}

TEST_F(FileInputTest, AFileThatCannotBeOpenedIsReported) {
    InputRig rig;
    rig.input.SetUrl("nosuch.mp3");
    PullBuffer* ring = nullptr;
    // SetUrl only names the file; the failure is expected from Prepare, which must leave `ring`
    // null.
    EXPECT_EQ(rig.input.Prepare(&ring), kErrorUnknown);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(rig.player.ErrorText(), "The file nosuch.mp3 could not be opened.");
    // Checked without waiting, so the event must have reached the player by the time Prepare
    // returns.
    EXPECT_TRUE(rig.player.Has(kEventStopAfterError));
}

TEST(FileInputUrl, FileUrlsBecomePaths) {
    EngineRig rig;
    FileInput input(&rig.context);
    // The scheme goes, '|' becomes ':' and the slashes become backslashes; a plain "-" below stays
    // as it is.
    ASSERT_EQ(input.SetUrl("file://C|/music/a.mp3"), kErrorSuccess);
    EXPECT_STREQ(input.GetUrl(), "C:\\music\\a.mp3");
    ASSERT_EQ(input.SetUrl("-"), kErrorSuccess);
    EXPECT_STREQ(input.GetUrl(), "-");
    // Set to true beforehand, so the check for false proves that AcceptsUrl wrote it.
    bool flag = true;
    EXPECT_TRUE(input.AcceptsUrl("file://C|/a.mp3", &flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(input.AcceptsUrl("http://host/a.mp3", &flag));
}

}  // namespace
