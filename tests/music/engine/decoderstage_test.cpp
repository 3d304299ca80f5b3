// The decoder stage inside a whole pipeline (file input, decoder stage,
// output over a fake card) on streams built frame by frame: where playing
// starts, what is heard, the length and format told to the Player, the
// streams it refuses, and a seek.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "music/decoder/mpa_decoder.h"
#include "music/engine/directsoundoutput.h"
#include "music/engine/engineerror.h"
#include "music/engine/fileinput.h"
#include "music/engine/mp3decoder.h"
#include "tests/rig/scratchdir.h"
#include "tests/music/decoder/mpa_frame_builder.h"
#include "tests/music/engine/fakesound.h"
#include "tests/music/engine/filepipeline.h"
#include "tests/music/engine/pipelinerig.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

// MPEG-1 (44.1 kHz, 128 kbit/s, 417 bytes) or MPEG-2 (22.05 kHz, 64 kbit/s,
// 208 bytes) Layer III with a few spectral lines that change from frame to frame.
Bytes layer3(int k, int mode = 0, int id = 1, bool silent = false) {
    // The defaults already describe the MPEG-1 case: 144000 * 128 / 44100 is cut to 417 bytes.
    L3Frame f;
    f.id = id;
    f.mode = mode;
    if (id == 0) {
        f.rateIndex = 0;
        // Index 8 means 64 kbit/s in the MPEG-2 table, and 72000 * 64 / 22050 is cut to 208 bytes.
        f.bitrateIndex = 8;
    }
    for (int g = 0; g < (id ? 2 : 1); ++g) {
        for (int ch = 0; ch < (mode == 3 ? 1 : 2); ++ch) {
            L3Channel& c = f.gr[g][ch];
            // The gain moves between 160 and 179 with the frame, granule and channel, so a frame
            // that is dropped, repeated or swapped changes the sound.
            c.globalGain = 160 + (k * 3 + g + ch) % 20;
            // Frame 0 gets the lines -1, 0, 1, 0, 0, -1, 0, 1. A silent frame keeps its list empty
            // and so has no main data at all, only side information and zero bytes.
            if (!silent) c.quads = {(k % 3) - 1, 0, 1, 0, 0, (k % 2) ? 1 : -1, 0, 1};
        }
    }
    return buildL3Frame(f);
}

// MPEG-1 Layer II, 44.1 kHz, 192 kbit/s: 626 bytes.
Bytes layer2(int k) {
    L2Frame f;
    // Codes 1 to 6 stay within the 7 levels of the builder's default allocation. Together with the
    // scale factors 8 to 19 this makes the frames repeat after twelve.
    f.sample = 1 + k % 6;
    f.scaleFactor = 8 + k % 12;
    return buildL2Frame(f);
}

// Layer I headers over zeros: 288 kbit/s at 44.1 kHz, 312 bytes.
Bytes layer1() {
    Bytes b(312, 0);
    b[0] = 0xFF;
    b[1] = 0xFF;
    b[2] = 0x90;
    return b;
}

// A silent first frame carrying a Xing header with a frame count, a byte count and a seek table.
Bytes xingFrame(uint32_t frameCount) {
    // The silent frame leaves the space behind its side information free for the tag. It remains a
    // valid Layer III frame, which is why the cases below list it among the frames that are heard.
    Bytes b = layer3(0, 0, 1, true);
    const uint32_t flags = XingInfo::kFrameCountFlag | XingInfo::kByteCountFlag | XingInfo::kSeekTableFlag;
    // The numbers are big-endian: a frame count of 1000 is written as 0, 0, 3, 232. The last four
    // bytes are the byte count, 65536.
    const uint8_t tag[] = {'X',
                           'i',
                           'n',
                           'g',
                           0,
                           0,
                           0,
                           uint8_t(flags),
                           uint8_t(frameCount >> 24),
                           uint8_t(frameCount >> 16),
                           uint8_t(frameCount >> 8),
                           uint8_t(frameCount),
                           0,
                           1,
                           0,
                           0};
    // The tag sits behind 4 header bytes and the 32 bytes of side information that a two-channel
    // MPEG-1 frame has; any other offset would overwrite side information or miss the tag's place.
    std::memcpy(b.data() + 36, tag, sizeof tag);
    // The seek table is a straight line: entry 50 is 128 and entry 99 is 253, in 256ths of the
    // file.
    for (int i = 0; i < 100; ++i) b[36 + sizeof tag + size_t(i)] = uint8_t(i * 256 / 100);
    return b;
}

Bytes noSync(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 % 255);  // never 0xFF
    return b;
}

Bytes join(const Bytes& head, const Frames& frames, const Bytes& tail = {}) {
    Bytes all = head;
    for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// What the core makes of frames [from, end), started on the first of them.
Bytes decoded(const Frames& frames, size_t from) {
    // The core is global state with no handle, so this must not run while a pipeline is decoding;
    // the tests let their rig go out of scope first.
    Bytes pcm;
    if (from >= frames.size()) return pcm;
    MpegHeader h;
    int bitrate = 0;
    const int size = mpa_parse_header(frames[from].data(), int(frames[from].size()), &h, &bitrate);
    // A refused start gives an empty result, which callers have to tell apart from a match.
    if (!mpa_decode_init(&h, size, 0, 0, 0, 24000)) return pcm;
    uint8_t out[kMpaMaxOutputBytes];
    for (size_t k = from; k < frames.size(); ++k) {
        const DecodeResult r = mpa_decode_frame(frames[k].data(), int(frames[k].size()), out);
        pcm.insert(pcm.end(), out, out + r.outputBytes);
    }
    return pcm;
}

// Expected values for the format event. totalFrames is the count the stage reports, which need not
// be the number of frames in the file, and bitrate is 0 in the cases with a Xing header.
struct Format {
    int32_t layer;
    int32_t version;
    int32_t rate;
    int32_t channels;
    int32_t totalFrames;
    int32_t bitrate;
    int32_t frameSize;
    double secondsPerFrame;
};

// TEST_F needs a fixture class with the suite's name; the scratch directory supplies writeFile for
// the songs.
class DecoderStageTest : public ScratchDir {};

// Each case is written to disk, played to its end, measured by a second decoder without playing,
// and finally compared with the same frames decoded directly by the core.
TEST_F(DecoderStageTest, PlaysWhatTheFramesHoldAndTellsTheirLengthAndFormat) {
    struct Case {
        const char* what;
        Bytes file;
        Frames frames;      // the frames that should be heard, decoded as one run
        size_t firstHeard;  // of those
        double seconds;
        Format format;
    };
    // One frame lasts 1152 samples, about 26 ms, in Layer II as well as in MPEG-1 Layer III.
    const double l3 = 1152.0 / 44100;
    const auto run = [](int n, int from = 0) {
        Frames f;
        for (int k = from; k < from + n; ++k) f.push_back(layer3(k));
        return f;
    };
    const Frames two = {layer2(0), layer2(1)};
    const Frames cut = run(12);
    const Bytes thirteenth = layer3(12);
    // 200 of 417 bytes: the piece must be neither heard nor counted, as (12 * 417 + 200) / 417 is
    // still 12.
    const Bytes half(thirteenth.begin(), thirteenth.begin() + 200);
    const Frames twenty = run(20);
    Frames alternating;
    for (int k = 0; k < 20; ++k) alternating.push_back(layer3(k, k % 2));
    Frames monoThird = run(2);
    // The mono frame has the same 417 bytes as its neighbours. The sound is expected from index 3
    // on, yet the length still counts all 13 frames.
    monoThird.push_back(layer3(2, 3));
    for (int k = 3; k < 13; ++k) monoThird.push_back(layer3(k));
    Frames lsf;
    for (int k = 0; k < 24; ++k) lsf.push_back(layer3(k, 0, 0));
    Frames xing = {xingFrame(1000)};
    for (int k = 1; k < 10; ++k) xing.push_back(layer3(k));
    Frames xingNoCount = xing;
    // Only the first frame is exchanged. With a count of 0 the expected length falls back on the
    // file size, 4170 / 417 = 10 frames.
    xingNoCount[0] = xingFrame(0);
    Frames xingLater = xing;
    xingLater[0] = xingFrame(500);
    const Case cases[] = {
        {"two Layer II frames, fewer bytes than the header search reads",
         join({}, two),
         two,
         0,
         2 * l3,
         {2, 1, 44100, 2, 2, 192000, 626, l3}},
        {"a stream cut inside its last frame",
         join({}, cut, half),
         cut,
         0,
         12 * l3,
         {3, 1, 44100, 2, 12, 128000, 417, l3}},
        {"5000 bytes without a sync before the frames",
         join(noSync(5000), twenty),
         twenty,
         0,
         double((5000 + 20 * 417) / 417) * l3,
         {3, 1, 44100, 2, 31, 128000, 417, l3}},
        {"stereo and joint stereo frames alternate",
         join({}, alternating),
         alternating,
         0,
         20 * l3,
         {3, 1, 44100, 2, 20, 128000, 417, l3}},
        {"a mono frame third: playing starts behind it",
         join({}, monoThird),
         monoThird,
         3,
         13 * l3,
         {3, 1, 44100, 2, 13, 128000, 417, l3}},
        {"MPEG-2: 576 samples a frame",
         join({}, lsf),
         lsf,
         0,
         24 * 576.0 / 22050,
         {3, 2, 22050, 2, 24, 64000, 208, 576.0 / 22050}},
        {"a Xing header with a frame count", join({}, xing), xing, 0, 1000 * l3, {3, 1, 44100, 2, 1000, 0, 417, l3}},
        {"a Xing header with a frame count of 0",
         join({}, xingNoCount),
         xingNoCount,
         0,
         10 * l3,
         {3, 1, 44100, 2, 10, 0, 417, l3}},
        {"a Xing header behind 100 bytes without a sync",
         join(noSync(100), xingLater),
         xingLater,
         0,
         500 * l3,
         {3, 1, 44100, 2, 500, 0, 417, l3}},
    };
    // Lengths without a usable frame count come from the file size, leading bytes included: in the
    // 5000-byte case (5000 + 20 * 417) / 417 gives 31 frames although 20 are there.
    for (const Case& c : cases) {
        writeFile("song.mp3", c.file);
        Bytes heard;
        {
            PipelineRig rig("song.mp3");
            ASSERT_EQ(rig.prepared, kErrorSuccess) << c.what;
            ASSERT_EQ(rig.Play(), int32_t(kEventSongDone)) << c.what << ": " << rig.player.ErrorText();
            // The sound and the events are taken while the rig lives, since it owns both; heard is
            // declared outside to outlast it.
            heard = rig.sound->Heard();
            const auto* track = rig.player.First<TrackInfoEvent>(kEventTrackInfo);
            ASSERT_NE(track, nullptr) << c.what;
            // The tolerance is far below the length of one frame, so a count that is off by one
            // fails.
            EXPECT_NEAR(track->lengthSeconds, c.seconds, 1e-4) << c.what;
            EXPECT_STREQ(track->path, "song.mp3");
            ASSERT_EQ(track->subEvents.size(), 1u);
            // The cast is unchecked and relies on the single sub-event being the MPEG format.
            const auto* f = static_cast<const MpegFormatEvent*>(track->subEvents[0]);
            EXPECT_EQ(f->layer, c.format.layer) << c.what;
            EXPECT_EQ(f->version, c.format.version) << c.what;
            EXPECT_EQ(f->sampleRate, c.format.rate) << c.what;
            EXPECT_EQ(f->channels, c.format.channels) << c.what;
            EXPECT_EQ(f->totalFrames, c.format.totalFrames) << c.what;
            EXPECT_EQ(f->bitrate, c.format.bitrate) << c.what;
            EXPECT_EQ(f->frameSize, c.format.frameSize) << c.what;
            EXPECT_NEAR(f->secondsPerFrame, c.format.secondsPerFrame, 1e-6) << c.what;
        }
        {
            EngineRig other;
            Mp3Decoder measuring(&other.context);
            // The measured length is in whole seconds, rounded down: 1000 frames are 26.12 s and
            // give 26, while the two Layer II frames give 0.
            EXPECT_EQ(measuring.GetSongLength("file://song.mp3"), int32_t(c.seconds)) << c.what;
        }
        // The core is free again once the pipeline is gone.
        const Bytes expected = decoded(c.frames, c.firstHeard);
        // Without this a core that refused the frames would leave nothing to compare with.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(soundThenSilence(heard, 0, expected)) << c.what;
    }
}

TEST_F(DecoderStageTest, StreamsItCannotPlayAreReported) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Frames layerOne(12, layer1());
    const Case cases[] = {
        {"Layer I frames", join({}, layerOne)},
        {"no frame at all", noSync(20000)},
    };
    for (const Case& c : cases) {
        writeFile("song.mp3", c.file);
        PipelineRig rig("song.mp3");
        // Preparing succeeds even for these files; the refusal comes only once the stream is
        // played.
        ASSERT_EQ(rig.prepared, kErrorSuccess);
        EXPECT_EQ(rig.Play(), int32_t(kEventStopAfterError)) << c.what;
        EXPECT_EQ(rig.player.ErrorText(), kCannotPlayText) << c.what;
        EXPECT_FALSE(rig.player.Has(kEventSongDone)) << c.what;
    }
}

TEST_F(DecoderStageTest, SeekPlaysOnFromTheFrameWithAFreshCore) {
    Frames frames;
    for (int k = 0; k < 100; ++k) frames.push_back(layer2(k));
    writeFile("song.mp2", join({}, frames));
    Bytes heard;
    {
        PipelineRig rig("song.mp2");
        ASSERT_EQ(rig.prepared, kErrorSuccess);
        // The hold is set before Resume, so the card cannot run past the point at which the seek
        // is to happen.
        rig.sound->HoldAt(500);
        rig.output->Resume();
        ASSERT_TRUE(rig.sound->WaitHeld(10s));
        // The seek is made while the card is held and the song is known to be unfinished; Release
        // then lets the rest play.
        EXPECT_EQ(rig.output->SeekToFrame(60), kErrorSuccess);
        rig.sound->Release();
        ASSERT_EQ(rig.player.WaitForEither(kEventSongDone, kEventStopAfterError), int32_t(kEventSongDone));
        heard = rig.sound->Heard();
        int64_t last = -1;
        // The last elapsed time is the one that counts. It is measured from the start of the song:
        // the 40 frames after the seek last only about 1.04 s.
        rig.player.ForEach([&](const Received& r) {
            if (r.type == kEventElapsedTime) last = r.seconds;
        });
        // Frames 60 to 99 end at 2.61 s.
        EXPECT_EQ(last, 2);
    }
    const Bytes before = decoded(frames, 0);
    // This is not simply the tail of the full run: the synthesis filter remembers earlier samples,
    // so the first output after a fresh start differs from that of a core that had just decoded
    // frame 59.
    const Bytes after = decoded(frames, 60);
    // Before the seek the song's start played (half a second, over ten
    // frames); after it, frame 60 on, decoded afresh.
    const size_t tenFrames = 10 * 4608;
    // A frame is 1152 samples in two channels of 2 bytes, 4608 in all. The check has to come
    // first, because the iterators below would otherwise point past the end of heard.
    ASSERT_GE(heard.size(), tenFrames);
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + long(tenFrames), before.begin()));
    // The search begins behind the ten frames already checked and finds the 40 frames only if they
    // lie there in one piece.
    const auto at = std::search(heard.begin() + long(tenFrames), heard.end(), after.begin(), after.end());
    ASSERT_NE(at, heard.end()) << "frames 60 on are heard whole";
    EXPECT_TRUE(soundThenSilence(heard, size_t(at - heard.begin()), after));
}

TEST_F(DecoderStageTest, TheSpectrumSlotIsReadWhileTheDecoderThreadWritesIt) {
    // The music panel reads the slot index on the window thread while the
    // decoder thread moves it on, two slots a frame of this stream.
    Frames frames;
    // At two slots a frame, 300 frames make 600 steps, 88 more than one round of 512 slots. With
    // 256 frames the index would end where it began and the comparison with the earlier value
    // would fail.
    for (int k = 0; k < 300; ++k) frames.push_back(layer3(k));
    writeFile("song.mp3", join({}, frames));
    PipelineRig rig("song.mp3");
    ASSERT_EQ(rig.prepared, kErrorSuccess);
    const int32_t before = mpa_spectrum_index;
    std::set<int32_t> seen;
    rig.output->Resume();
    // The deadline turns a stalled pipeline into a failed assertion instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!rig.player.Has(kEventSongDone) && !rig.player.Has(kEventStopAfterError) &&
           std::chrono::steady_clock::now() < deadline) {
        // The values are only collected here and judged after the loop, which keeps the reads
        // frequent while the decoder thread is writing.
        seen.insert(mpa_spectrum_index);
        std::this_thread::yield();
    }
    ASSERT_TRUE(rig.player.Has(kEventSongDone));
    const int32_t after = mpa_spectrum_index;
    EXPECT_NE(after, before) << "the decoder's slots are seen from here";
    for (int32_t slot : seen) {
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, 512);
    }
}

}  // namespace
