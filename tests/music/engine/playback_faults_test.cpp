// Playing a song through the whole pipeline with every file open, read,
// seek, allocation, thread and lock creation and sound card call failing in
// turn: the song plays to its end (a read error ends it early) or is reported
// as failing with its text, within a bound, and never plays other sound than
// its own. A transient failure of a small allocation loses nothing.
// Measuring its length with the file calls failing gives its length or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "music/engine/engineerror.h"
#include "music/engine/mp3decoder.h"
#include "tests/music/decoder/mpa_frame_builder.h"
#include "tests/music/engine/filepipeline.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/scratchdir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kOpenFailedText = "The file song.mp3 could not be opened.";
constexpr const char* kInputFailedText = "The file input could not be started.";
constexpr const char* kNoDeviceText = "The sound device could not be opened.";
constexpr const char* kDeviceFailedText = "The sound device stopped playing.";
constexpr const char* kDecoderFailedText = "The decoder could not be started.";
constexpr const char* kResizeFailedText = "The output buffer could not be sized.";
constexpr const char* kNoFrameText = "No further frame was found; the data may be damaged.";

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

// How the card behaves besides the faults.
struct Card {
    const char* name;
    bool lostOnce;   // the first Play finds the buffer lost: it is restored
    bool withMixer;  // a host with a main window: the output opens the mixer
    std::vector<FaultKind> kinds;
    std::set<std::string> deviceCalls;  // the card's calls the plan must have failed
};

struct Played {
    int32_t prepared = -1;
    int32_t end = 0;  // kEventSongDone, kEventStopAfterError, or 0 when neither came in time
    std::string errorText;
    bool hasErrorText = false;
    bool stopAsked = false;
    std::vector<uint8_t> heard;
    int32_t volume = -1;  // as the output read it, with a mixer
    int32_t volumeSet = -1;
};

Played play(const char* path, const Card& card) {
    Played p;
    PipelineRig rig(path, [&](FakeSound::Options& options, PropertyStore& properties) {
        options.playLost = card.lostOnce;
        options.mixer = card.withMixer;
        if (card.withMixer) properties.SetProperty("MainWindow", std::make_unique<PropertyValue>("main"));
    });
    p.prepared = rig.prepared;
    if (p.prepared == kErrorSuccess) {
        if (card.withMixer) {
            p.volume = rig.output->GetVolume();
            p.volumeSet = rig.output->SetVolume(25);
        }
        rig.output->Resume();
        p.end = rig.player.WaitForEither(kEventSongDone, kEventStopAfterError, 20s);
    }
    p.hasErrorText = rig.player.Has(kEventErrorText);
    p.stopAsked = rig.player.Has(kEventStopAfterError);
    p.errorText = rig.player.ErrorText();
    p.heard = rig.sound->Heard();
    return p;
}

// The texts a song refused before playing may come with, by the code it was refused with.
bool refusalExplained(int32_t code, const std::string& text, bool textMayBeLost) {
    if (textMayBeLost && text.empty()) return true;
    switch (code) {
        case kErrorUnknown:
            return text == kOpenFailedText;
        case kErrorThreadNotCreated:
            return text == kInputFailedText || text == kNoDeviceText;
        case kErrorAllocationFailed:
        case kErrorDecoderThreadFailed:
            return text.empty();  // said in the log alone
        default:
            return false;
    }
}

// The texts a song that started and then failed is reported with, by the kind that failed.
const std::set<std::string>& failureTexts(FaultKind kind) {
    static const std::set<std::string> none;
    static const std::set<std::string> reads = {kReadFailedText, kCannotPlayText, kNoFrameText};
    static const std::set<std::string> allocations = {kResizeFailedText};
    static const std::set<std::string> device = {kNoDeviceText, kDeviceFailedText};
    static const std::set<std::string> small = {kDecoderFailedText, kWriteFailedText};
    switch (kind) {
        case FaultKind::kFileRead:
        case FaultKind::kFileSeek:
            return reads;
        case FaultKind::kAllocation:
            return allocations;
        case FaultKind::kSoundDevice:
            return device;
        case FaultKind::kSmallAllocation:
            return small;
        default:
            return none;
    }
}

using PlaybackFaults = ScratchDir;

}  // namespace

TEST_F(PlaybackFaults, TheSongEndsOrIsReportedFailing) {
    writeFile("song.mp3", song(24));
    const Card cards[] = {
        {"song playback",
         false,
         false,
         {FaultKind::kFileOpen, FaultKind::kFileRead, FaultKind::kFileSeek, FaultKind::kAllocation,
          FaultKind::kSoundDevice, FaultKind::kSmallAllocation, FaultKind::kThread},
         {"ListDevices", "ClaimPrimary", "CreateStreamBuffer", "GetPlayCursor", "Play", "Lock"}},
        {"a buffer lost at the start", true, false, {FaultKind::kSoundDevice}, {"Restore"}},
        {"playback with the mixer",
         false,
         true,
         {FaultKind::kSoundDevice},
         {"OpenMixer", "GetMixerVolume", "SetMixerVolume"}},
    };
    for (const Card& card : cards) {
        SCOPED_TRACE(card.name);
        const Played clean = play("song.mp3", card);
        ASSERT_EQ(clean.end, int32_t(kEventSongDone));
        const auto loud = std::find_if(clean.heard.rbegin(), clean.heard.rend(), [](uint8_t b) { return b; });
        const std::vector<uint8_t> sound(clean.heard.begin(), loud.base());
        ASSERT_FALSE(sound.empty());
        if (card.withMixer) {
            ASSERT_EQ(clean.volume, 50);
            ASSERT_EQ(clean.volumeSet, 0);
        }

        FakeSound::ForgetFailed();
        runFaultPlan(card.name, card.kinds, [&] {
            const Played p = play("song.mp3", card);
            if (!faultInjected()) {
                EXPECT_EQ(p.end, int32_t(kEventSongDone));
                EXPECT_TRUE(soundThenSilence(p.heard, 0, sound));
                EXPECT_FALSE(p.hasErrorText) << p.errorText;
                return;
            }
            const auto kind = FaultKind(faultplan::activeKind.load());
            const bool transient = !faultplan::persistent.load();
            const bool smallFailed = kind == FaultKind::kSmallAllocation;
            if (p.prepared != kErrorSuccess) {
                // Refused before playing: said why, and played nothing.
                EXPECT_TRUE(refusalExplained(p.prepared, p.errorText, smallFailed))
                    << "refused with " << p.prepared << " and \"" << p.errorText << "\"";
                // A stage that said why also asked the Player to drop the song.
                if (p.hasErrorText) {
                    EXPECT_TRUE(p.stopAsked);
                }
                return;
            }
            ASSERT_NE(p.end, 0) << "neither an end nor a failure within 20 s";
            if (card.withMixer) {
                // A mixer that fails reads as silent and refuses the change; the sound plays on.
                EXPECT_TRUE(p.volume == 50 || p.volume == 0) << p.volume;
                EXPECT_TRUE(p.volumeSet == 0 || p.volumeSet == 1) << p.volumeSet;
            }
            if (p.end == int32_t(kEventStopAfterError)) {
                EXPECT_FALSE(smallFailed && transient) << "a passing lack of memory gave the song up";
                if (!(smallFailed && p.errorText.empty())) {
                    EXPECT_EQ(failureTexts(kind).count(p.errorText), 1u)
                        << "the failure said \"" << p.errorText << "\"";
                }
            } else {
                EXPECT_FALSE(p.hasErrorText) << p.errorText;
            }
            if (smallFailed && transient) {
                // Nothing the user hears may be lost.
                EXPECT_EQ(p.end, int32_t(kEventSongDone));
                EXPECT_TRUE(soundThenSilence(p.heard, 0, sound));
                return;
            }
            // What was heard is a start of the song, then silence.
            const auto differ = std::mismatch(sound.begin(), sound.end(), p.heard.begin(), p.heard.end());
            EXPECT_TRUE(std::all_of(differ.second, p.heard.end(), [](uint8_t b) { return b == 0; }))
                << "sound that is not the song's, at byte " << (differ.second - p.heard.begin());
        });
        if (HasFailure()) return;
        const std::set<std::string> failed = FakeSound::Failed();
        for (const std::string& call : card.deviceCalls) {
            EXPECT_EQ(failed.count(call), 1u) << "the card's " << call << " was never failed";
        }
    }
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
