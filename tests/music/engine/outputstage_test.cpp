// The output stage over a fake card with a test clock: every frame of a song
// is heard before the end is reported, a pause loses nothing, an underrun
// ends in silence and playing goes on, failures are reported, and the
// elapsed time follows what was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "music/engine/directsoundoutput.h"
#include "music/engine/engineerror.h"
#include "music/engine/eventbuffer.h"
#include "tests/music/engine/fakesound.h"
#include "tests/music/engine/pipelinerig.h"

namespace {

using namespace std::chrono_literals;

// 1152 stereo 16-bit samples at 44100 Hz: 4608 bytes a frame.
const PcmFormat kStereo44 = {16, 2, 44100, 4608, 1152};
constexpr uint64_t kBytesPerSecond = 44100 * 4;

uint8_t soundByte(uint32_t frame, uint32_t i) { return uint8_t(1 + (frame * 131 + i) % 251); }

std::vector<uint8_t> sound(uint32_t from, uint32_t to, const PcmFormat& f = kStereo44) {
    std::vector<uint8_t> bytes;
    for (uint32_t k = from; k < to; ++k) {
        for (int32_t i = 0; i < f.frameBytes; ++i) bytes.push_back(soundByte(k, uint32_t(i)));
    }
    return bytes;
}

// What the decoder would write: each frame behind the event with its number.
void writeFrames(EventBuffer& ring, uint32_t from, uint32_t to, const PcmFormat& f = kStereo44) {
    for (uint32_t k = from; k < to; ++k) {
        ASSERT_EQ(ring.PostEvent(new FrameNumberEvent(int32_t(k))), kErrorSuccess);
        uint8_t* block = nullptr;
        ASSERT_EQ(ring.BeginWrite(&block, uint32_t(f.frameBytes)), kErrorSuccess) << "frame " << k;
        for (int32_t i = 0; i < f.frameBytes; ++i) block[i] = soundByte(k, uint32_t(i));
        ASSERT_EQ(ring.EndWrite(uint32_t(f.frameBytes)), kErrorSuccess);
    }
}

struct OutputRig : EngineRig {
    OutputRig(FakeSound::Options options, uint32_t ringFrames, const PcmFormat& format = kStereo44)
        : ring(ringFrames * uint32_t(format.frameBytes), 0, &context) {
        sound = new FakeSound(options);
        output = std::make_unique<DirectSoundOutput>(&context, std::unique_ptr<SoundDevice>(sound));
        output->SetInputBuffer(&ring);
        player.SetMeasure([this] { return sound->HeardBytes(); });
        ring.PostEvent(new OutputConfigEvent(format));
    }
    ~OutputRig() {
        sound->Release();
        output.reset();
        player.SetMeasure(nullptr);
    }
    // The end is told once a tenth of a second of silence followed the
    // song's last sound (ending `soundEnd` bytes into what was heard), and at
    // most a drain wait and a frame later.
    void ExpectEndAfterSilence(uint64_t soundEnd, const PcmFormat& f = kStereo44) {
        const uint64_t perSecond = uint64_t(f.sampleRate) * uint64_t(f.bitsPerSample / 8 * f.channels);
        const uint64_t least = perSecond * DirectSoundOutput::kEndSilenceMilliseconds / 1000;
        const uint64_t most = least + perSecond * DirectSoundOutput::kDrainWaitMilliseconds / 1000 + f.frameBytes;
        const uint64_t at = MeasuredAt(kEventSongDone);
        ASSERT_GE(at, soundEnd) << "the end came before the sound";
        EXPECT_GE(at - soundEnd, least) << "silence heard before the end";
        EXPECT_LE(at - soundEnd, most) << "silence heard before the end";
    }
    uint64_t MeasuredAt(EventType type) {
        uint64_t measured = 0;
        player.ForEach([&](const Received& r) {
            if (r.type == type) measured = r.measured;
        });
        return measured;
    }
    // Every elapsed time equals the whole seconds of sound heard when it was sent.
    void ExpectElapsedFollowsTheSound(uint64_t songBytes) {
        int checked = 0;
        player.ForEach([&](const Received& r) {
            if (r.type != kEventElapsedTime) return;
            const uint64_t heardSound = std::min(r.measured, songBytes);
            EXPECT_EQ(uint64_t(r.seconds), heardSound / kBytesPerSecond) << "after " << heardSound << " bytes";
            ++checked;
        });
        EXPECT_GT(checked, 0);
    }

    EventBuffer ring;
    FakeSound* sound;  // the output's
    std::unique_ptr<DirectSoundOutput> output;
};

TEST(OutputStage, SongPlaysToItsEndBeforeTheEndIsReported) {
    struct Case {
        const char* what;
        FakeSound::Options options;
    };
    FakeSound::Options plain;
    FakeSound::Options refused = plain;
    refused.playFailures = 3;
    FakeSound::Options lostAtPlay = plain;
    lostAtPlay.playLost = true;
    FakeSound::Options lostAtLock = plain;
    lostAtLock.locksLost = 2;
    const Case cases[] = {
        {"a card that plays", plain},
        {"Play refused three times", refused},
        {"the buffer lost at the first Play", lostAtPlay},
        {"the buffer lost at two writes", lostAtLock},
    };
    for (const Case& c : cases) {
        OutputRig rig(c.options, 100);
        writeFrames(rig.ring, 0, 80);
        rig.ring.PostEvent(new EndOfStreamEvent);
        rig.output->Resume();
        ASSERT_TRUE(rig.player.WaitFor(kEventSongDone)) << c.what;
        const std::vector<uint8_t> song = sound(0, 80);
        {
            SCOPED_TRACE(c.what);
            rig.ExpectEndAfterSilence(song.size());
        }
        EXPECT_TRUE(soundThenSilence(rig.sound->Heard(), 0, song)) << c.what;
        EXPECT_FALSE(rig.player.Has(kEventErrorText)) << c.what << ": " << rig.player.ErrorText();
    }
}

TEST(OutputStage, PauseKeepsTheQueuedSoundAndTheTime) {
    OutputRig rig(FakeSound::Options(), 150);
    writeFrames(rig.ring, 0, 120);
    rig.ring.PostEvent(new EndOfStreamEvent);
    rig.sound->HoldAt(1500);
    rig.output->Resume();
    ASSERT_TRUE(rig.sound->WaitHeld(10s));
    rig.output->Pause();
    rig.sound->Release();
    const uint64_t atPause = rig.sound->HeardBytes();
    rig.sound->AdvanceClock(5000);
    EXPECT_EQ(rig.sound->HeardBytes(), atPause) << "a paused card plays nothing";
    rig.output->Resume();
    ASSERT_TRUE(rig.player.WaitFor(kEventSongDone));
    const std::vector<uint8_t> song = sound(0, 120);
    EXPECT_TRUE(soundThenSilence(rig.sound->Heard(), 0, song));
    rig.ExpectElapsedFollowsTheSound(song.size());
}

TEST(OutputStage, UnderrunEndsInSilenceAndPlayingGoesOn) {
    // The output's polls come back late, so the cursor runs past the written
    // sound before the output looks.
    FakeSound::Options late;
    late.pollMilliseconds = 300;
    OutputRig rig(late, 200);
    writeFrames(rig.ring, 0, 50);
    // The decoder falls behind for more than two seconds.
    rig.sound->HoldAt(4000);
    rig.output->Resume();
    ASSERT_TRUE(rig.sound->WaitHeld(10s));
    // 114 frames are 2.978 s of sound: counted silence would make it 3.
    writeFrames(rig.ring, 50, 114);
    rig.ring.PostEvent(new EndOfStreamEvent);
    rig.sound->Release();
    ASSERT_TRUE(rig.player.WaitFor(kEventSongDone));

    const std::vector<uint8_t> heard = rig.sound->Heard();
    const std::vector<uint8_t> first = sound(0, 50);
    const std::vector<uint8_t> rest = sound(50, 114);
    ASSERT_GE(heard.size(), first.size());
    ASSERT_TRUE(std::equal(first.begin(), first.end(), heard.begin())) << "the sound before the underrun";
    const auto restAt = std::search(heard.begin() + long(first.size()), heard.end(), rest.begin(), rest.end());
    ASSERT_NE(restAt, heard.end()) << "the sound after the underrun is heard whole";
    // Old sound from the buffer's last round is heard at most until the
    // output looks again; the rest of the gap is silence.
    const auto stale = std::count_if(heard.begin() + long(first.size()), restAt, [](uint8_t b) { return b != 0; });
    EXPECT_LE(stale, long(late.pollMilliseconds * kBytesPerSecond / 1000));
    EXPECT_TRUE(soundThenSilence(heard, size_t(restAt - heard.begin()), rest));

    int64_t last = -1;
    rig.player.ForEach([&](const Received& r) {
        if (r.type == kEventElapsedTime) last = r.seconds;
    });
    EXPECT_EQ(last, int64_t((first.size() + rest.size()) / kBytesPerSecond)) << "silence is not counted as played";
}

TEST(OutputStage, ALastFrameThatComesWhileTheBufferStarvesIsPlayedAndEndsTheSong) {
    // 50 frames play out in 1306 ms of the card's clock. The decoder's last
    // frame and the end come at moments around the buffer running dry: before,
    // just after silence was added behind the sound, and once it was cleared.
    // The end event then overtakes the last frame, and silence that played
    // before that frame must not count towards the silence behind the song.
    for (uint64_t at : {1260u, 1275u, 1285u, 1290u, 1295u, 1300u, 1310u, 1340u}) {
        SCOPED_TRACE(at);
        OutputRig rig(FakeSound::Options(), 100);
        writeFrames(rig.ring, 0, 50);
        rig.sound->HoldAt(at);
        rig.output->Resume();
        ASSERT_TRUE(rig.sound->WaitHeld(10s));
        writeFrames(rig.ring, 50, 51);
        rig.ring.PostEvent(new EndOfStreamEvent);
        rig.sound->Release();
        ASSERT_TRUE(rig.player.WaitFor(kEventSongDone, 10s)) << "the end is never reported";

        const std::vector<uint8_t> heard = rig.sound->Heard();
        const std::vector<uint8_t> first = sound(0, 50);
        const std::vector<uint8_t> last = sound(50, 51);
        ASSERT_GE(heard.size(), first.size());
        ASSERT_TRUE(std::equal(first.begin(), first.end(), heard.begin()));
        const auto lastAt = std::search(heard.begin() + long(first.size()), heard.end(), last.begin(), last.end());
        ASSERT_NE(lastAt, heard.end()) << "the last frame is never heard";
        EXPECT_TRUE(soundThenSilence(heard, size_t(lastAt - heard.begin()), last));
        rig.ExpectEndAfterSilence(uint64_t(lastAt - heard.begin()) + last.size());
    }
}

TEST(OutputStage, ACardThatStopsPlayingFailsTheSongInTime) {
    struct Case {
        const char* what;
        FakeSound::Options options;
        uint32_t frames;  // 10 never fill the buffer; 60 keep the writer waiting for room
    };
    FakeSound::Options refuses;
    refuses.playFailures = INT32_MAX;
    FakeSound::Options hangs;
    hangs.cursorStopsAt = 100;
    const Case cases[] = {{"Play always refused, at the end", refuses, 10},
                          {"the cursor stops, at the end", hangs, 10},
                          {"Play always refused, mid-song", refuses, 60},
                          {"the cursor stops, mid-song", hangs, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputRig rig(c.options, 100);
        writeFrames(rig.ring, 0, c.frames);
        rig.ring.PostEvent(new EndOfStreamEvent);
        rig.player.SetMeasure([&rig] { return rig.sound->Now(); });
        rig.output->Resume();
        ASSERT_EQ(rig.player.WaitForEither(kEventSongDone, kEventStopAfterError, 10s), int32_t(kEventStopAfterError));
        EXPECT_EQ(rig.player.ErrorText(), "The sound device stopped playing.");
        // The writer gives a failing card as long: 40 waits of 50 ms.
        EXPECT_LE(rig.MeasuredAt(kEventStopAfterError), 100u + 2000u + 100u);
    }
}

TEST(OutputStage, NoSoundDeviceFailsTheSong) {
    FakeSound::Options none;
    none.devices = 0;
    OutputRig rig(none, 20);
    writeFrames(rig.ring, 0, 10);
    rig.ring.PostEvent(new EndOfStreamEvent);
    rig.output->Resume();
    ASSERT_TRUE(rig.player.WaitFor(kEventStopAfterError));
    EXPECT_EQ(rig.player.ErrorText(), "The sound device could not be opened.");
    EXPECT_FALSE(rig.player.Has(kEventSongDone));
}

TEST(OutputStage, ANewFormatReplacesTheBuffer) {
    OutputRig rig(FakeSound::Options(), 60);
    writeFrames(rig.ring, 0, 10);
    rig.ring.PostEvent(new OutputConfigEvent(kStereo44));
    writeFrames(rig.ring, 10, 40);
    rig.ring.PostEvent(new EndOfStreamEvent);
    rig.output->Resume();
    ASSERT_TRUE(rig.player.WaitFor(kEventSongDone));
    EXPECT_EQ(rig.sound->MaxLiveBuffers(), 1) << "the old buffer goes before the new one is made";
    const std::vector<uint8_t> heard = rig.sound->Heard();
    const std::vector<uint8_t> after = sound(10, 40);
    const auto at = std::search(heard.begin(), heard.end(), after.begin(), after.end());
    ASSERT_NE(at, heard.end());
    EXPECT_TRUE(soundThenSilence(heard, size_t(at - heard.begin()), after));
}

TEST(OutputStage, ElapsedTimeStartsAtTheFrameAfterAJump) {
    struct Case {
        int32_t frame;
        int32_t minutes;
        int32_t seconds;
    };
    // 2297 frames of 1152 samples are 60.003 s.
    const Case cases[] = {{2297, 1, 0}, {2296, 0, 59}};
    for (const Case& c : cases) {
        OutputRig rig(FakeSound::Options(), 10);
        writeFrames(rig.ring, uint32_t(c.frame), uint32_t(c.frame) + 2);
        rig.ring.PostEvent(new EndOfStreamEvent);
        rig.output->Resume();
        ASSERT_TRUE(rig.player.WaitFor(kEventSongDone)) << c.frame;
        const auto* elapsed = rig.player.First<ElapsedTimeEvent>(kEventElapsedTime);
        ASSERT_NE(elapsed, nullptr);
        EXPECT_EQ(elapsed->hours, 0) << c.frame;
        EXPECT_EQ(elapsed->minutes, c.minutes) << c.frame;
        EXPECT_EQ(elapsed->seconds, c.seconds) << c.frame;
    }
}

TEST(OutputStage, TheVolumeIsTheMixersOnlyForAHostWithAMainWindow) {
    struct Case {
        bool mainWindow;
        int32_t heard;   // GetVolume of a mixer at 32768 of 0 to 65535
        int32_t answer;  // of SetVolume(25)
        uint32_t after;  // the mixer's value then
    };
    const Case cases[] = {{false, 0, 1, 32768}, {true, 50, 0, 16383}};
    for (const Case& c : cases) {
        EngineRig rig;
        if (c.mainWindow) rig.properties.SetProperty("MainWindow", std::make_unique<PropertyValue>("main"));
        FakeSound::Options withMixer;
        withMixer.mixer = true;
        auto* sound = new FakeSound(withMixer);
        DirectSoundOutput output(&rig.context, std::unique_ptr<SoundDevice>(sound));
        EXPECT_EQ(output.GetVolume(), c.heard) << c.mainWindow;
        EXPECT_EQ(output.SetVolume(25), c.answer) << c.mainWindow;
        EXPECT_EQ(sound->Volume(), c.after) << c.mainWindow;
    }
}

TEST(OutputLatency, CountsLayerThreeGranules) {
    struct Case {
        const char* what;
        uint64_t bytes;
        uint32_t blockAlign;
        uint32_t samplesPerFrame;
        uint32_t granules;
    };
    const Case cases[] = {
        {"10 frames queued and 20 in the ring, MPEG-1", 30 * 4608, 4, 1152, 60},
        {"the same of MPEG-2: one granule a frame", 30 * 2304, 4, 576, 30},
        {"mono MPEG-1", 30 * 2304, 2, 1152, 60},
        {"less than a granule", 2303, 4, 576, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputLatency(c.bytes, c.blockAlign, c.samplesPerFrame), c.granules) << c.what;
}

}  // namespace
