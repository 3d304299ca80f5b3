// Playing a song through the whole pipeline with every file open, read,
// seek, large allocation and sound card call failing in turn: the song plays
// to its end (a read error ends it early) or is reported as failing, within a
// bound, and never plays other sound than its own. Measuring its length with
// the file calls failing gives its length or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "music/engine/engineerror.h"
#include "music/engine/mp3decoder.h"
#include "tests/rig/scratchdir.h"
#include "tests/music/decoder/mpa_frame_builder.h"
#include "tests/music/engine/filepipeline.h"
#include "tests/rig/faultplan.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> song(int frames) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < frames; ++k) {
        L3Frame f;
        for (auto& granule : f.gr) {
            for (L3Channel& c : granule) {
                c.globalGain = 160 + k % 20;
                c.quads = {(k % 3) - 1, 0, 1, 0, 0, (k % 2) ? 1 : -1, 0, 1};
            }
        }
        const std::vector<uint8_t> frame = buildL3Frame(f);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

struct Played {
    int32_t prepared = -1;
    int32_t end = 0;  // kEventSongDone, kEventStopAfterError, or 0 when neither came in time
    bool errorText = false;
    std::vector<uint8_t> heard;
};

Played play(const char* path) {
    PipelineRig rig(path);
    Played p;
    p.prepared = rig.prepared;
    if (p.prepared == kErrorSuccess) {
        rig.output->Resume();
        p.end = rig.player.WaitForEither(kEventSongDone, kEventStopAfterError, 20s);
    }
    p.errorText = !rig.player.ErrorText().empty();
    p.heard = rig.sound->Heard();
    return p;
}

using PlaybackFaults = ScratchDir;

}  // namespace

TEST_F(PlaybackFaults, TheSongEndsOrIsReportedFailing) {
    writeFile("song.mp3", song(24));
    const Played clean = play("song.mp3");
    ASSERT_EQ(clean.end, int32_t(kEventSongDone));
    const auto loud = std::find_if(clean.heard.rbegin(), clean.heard.rend(), [](uint8_t b) { return b; });
    const std::vector<uint8_t> sound(clean.heard.begin(), loud.base());
    ASSERT_FALSE(sound.empty());

    runFaultPlan("song playback",
                 {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek, FaultKind::kAllocation,
                  FaultKind::kSoundDevice},
                 [&] {
                     const Played p = play("song.mp3");
                     if (!faultInjected()) {
                         EXPECT_EQ(p.end, int32_t(kEventSongDone));
                         EXPECT_TRUE(soundThenSilence(p.heard, 0, sound));
                         return;
                     }
                     if (p.prepared != kErrorSuccess) return;  // refused before playing
                     ASSERT_NE(p.end, 0) << "neither an end nor a failure within 20 s";
                     if (p.end == int32_t(kEventStopAfterError)) {
                         EXPECT_TRUE(p.errorText) << "a failure without its text";
                     }
                     // What was heard is a start of the song, then silence.
                     const auto differ = std::mismatch(sound.begin(), sound.end(), p.heard.begin(), p.heard.end());
                     EXPECT_TRUE(std::all_of(differ.second, p.heard.end(), [](uint8_t b) { return b == 0; }))
                         << "sound that is not the song's, at byte " << (differ.second - p.heard.begin());
                 });
}

TEST_F(PlaybackFaults, ASongIsMeasuredOrHasNoLength) {
    writeFile("song.mp3", song(200));
    EngineRig rig;
    const int32_t clean = Mp3Decoder(&rig.context).GetSongLength("file://song.mp3");
    ASSERT_GT(clean, 0);
    runFaultPlan("song length", {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek}, [&] {
        const int32_t seconds = Mp3Decoder(&rig.context).GetSongLength("file://song.mp3");
        if (seconds != clean) {
            EXPECT_TRUE(faultInjected());
            EXPECT_EQ(seconds, 0);
        }
    });
}
