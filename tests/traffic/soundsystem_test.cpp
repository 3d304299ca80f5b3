// The effect sounds over a recording device: the voices of every kind, the
// voice ids, the listener's cadence and velocity, and a second start.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coms/viewfrustum.h"
#include "tests/rig/savedglobal.h"
#include "tests/traffic/fakesound.h"
#include "traffic/soundsystem.h"
#include "traffic/voiceallocator.h"

namespace {

using fixtures::FakeSoundDevice;
using fixtures::monoWave;
using fixtures::SoundLog;

// Gives each test a SoundSystem over a device that writes what it is told into log_. Tests change
// sounds_ first and then call start().
class SoundEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // The listener's state lives in globals and would carry over from one test to the next.
        // Setting the due flag lets the first playVoice and the first updateListener take effect
        // at once.
        listenerUpdateDue = 1;
        listenerTick = listenerElapsed = listenerWobblePhase = 0;
        lastListenerPosition = {};
        listenerPositionKnown = false;
        for (int kind = 0; kind < kSoundKindCount; ++kind) sounds_[kSoundKindNames[kind]] = monoWave(100 + kind);
    }
    void start() { system_.start(std::make_unique<FakeSoundDevice>(log_, sounds_)); }

    fixtures::SoundScope scope_;
    SavedGlobal<Vector3> forward_{cameraForwardAxis};
    SavedGlobal<Vector3> up_{cameraUpAxis};
    // Declared before system_ and so destroyed after it: the device still records its own release
    // here.
    SoundLog log_;
    std::map<std::string, std::vector<uint8_t>> sounds_;
    SoundSystem system_;
};

// The log keeps voices in creation order, 20 per kind, so voice id n of a kind is at kind * 20 + n
// - 1.
TEST_F(SoundEffects, EveryKindGetsTwentyVoicesSharingItsSamples) {
    start();
    EXPECT_EQ(log_.loads, (std::vector<std::string>{"wav\\tkkp.wav", "wav\\tkbz.wav", "wav\\fjfs.wav", "plane.wav"}));
    ASSERT_EQ(log_.voices.size(), size_t(kSoundKindCount * kSoundVoicesPerKind));
    for (int kind = 0; kind < kSoundKindCount; ++kind) {
        const SoundLog::Voice& first = log_.voices[size_t(kind * kSoundVoicesPerKind)];
        EXPECT_EQ(first.volume, -100) << kind;
        for (int i = 0; i < kSoundVoicesPerKind; ++i) {
            const SoundLog::Voice& v = log_.voices[size_t(kind * kSoundVoicesPerKind + i)];
            // Equal samples across a kind's voices show that they are copies of one loaded sound,
            // which fits the four loads for 80 voices.
            EXPECT_EQ(v.samples, first.samples) << kind << " " << i;
            EXPECT_EQ(v.minimum, 200);
            EXPECT_EQ(v.maximum, 9000);
            EXPECT_EQ(v.position.x, 2500);
            EXPECT_EQ(v.position.z, -1000);
            EXPECT_FALSE(v.playing);
        }
        EXPECT_NE(system_.voice(kind, 1), nullptr);
        EXPECT_NE(system_.voice(kind, 20), nullptr);
        // Ids run from 1 to 20; 0 is what allocVoice returns when it has none, so it must never
        // name a voice.
        EXPECT_EQ(system_.voice(kind, 0), nullptr);
        EXPECT_EQ(system_.voice(kind, 21), nullptr);
    }
    // Kinds run from 0 to 3, and both neighbours of that range give no voice.
    EXPECT_EQ(system_.voice(-1, 1), nullptr);
    EXPECT_EQ(system_.voice(4, 1), nullptr);
}

// Kind 1 has no file and kind 2 has a broken first byte. Neither gets voices, which leaves 2 * 20
// in the log.
TEST_F(SoundEffects, AMissingOrDamagedSoundLeavesItsKindSilent) {
    sounds_.erase("wav\\tkbz.wav");
    sounds_["wav\\fjfs.wav"][0] = 'X';
    start();
    EXPECT_EQ(log_.voices.size(), size_t(2 * kSoundVoicesPerKind));
    // Ids do not depend on the kind's sound, so a silent kind still gets one. playVoice then
    // returns 1, meaning nothing was played, and stopVoice must still hand the id back.
    const int id = system_.allocVoice(this, 1);
    ASSERT_EQ(id, 20);
    EXPECT_EQ(system_.playVoice(1, id, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(system_.playVoice(2, id, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(system_.playVoice(kSoundEngineKind, id, 0, 0, 0, 0, 0, 0), 0);
    system_.stopVoice(1, id);
    EXPECT_EQ(system_.allocator().freeCount(), kSoundVoicesPerKind);
}

// Every call has to be harmless with no device. allocVoice hands out 0 and keeps all ids free, and
// stopping id 20, which nobody holds, must not raise the free count.
TEST_F(SoundEffects, WithoutADeviceEverythingIsSilent) {
    system_.start(nullptr);
    EXPECT_FALSE(system_.hasDevice());
    EXPECT_EQ(system_.loadSounds(), 1);
    EXPECT_EQ(system_.allocVoice(this, kSoundEngineKind), 0);
    EXPECT_EQ(system_.playVoice(kSoundEngineKind, 20, 0, 0, 0, 0, 0, 0), 1);
    system_.stopVoice(kSoundEngineKind, 20);
    system_.updateListener(1, 2, 3, 0.1f);
    EXPECT_EQ(system_.allocator().freeCount(), kSoundVoicesPerKind);
}

TEST(VoiceIds, TwentyDownToOneThenNoneAndEachGivenBackOnce) {
    VoiceAllocator ids(20);
    // One owner more than there are ids, to see the request that comes away empty.
    int owners[21];
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ids.take(&owners[i]), 20 - i);
        EXPECT_EQ(ids.owner(20 - i), &owners[i]);
    }
    EXPECT_EQ(ids.take(&owners[20]), 0);  // the twenty-first stays silent
    ids.giveBack(7);
    ids.giveBack(7);  // a second give-back changes nothing
    EXPECT_EQ(ids.freeCount(), 1);
    EXPECT_EQ(ids.owner(7), nullptr);
    EXPECT_EQ(ids.take(&owners[20]), 7);
    EXPECT_EQ(ids.owner(7), &owners[20]);
    EXPECT_EQ(ids.take(&owners[20]), 0);
    // All 20 ids are out here, so an out-of-range id that was accepted would show up as a free
    // count above 0.
    for (int bad : {0, -1, 21, 1 << 30}) ids.giveBack(bad);
    EXPECT_EQ(ids.freeCount(), 0);

    // Given back twice while others are out: the id must not reach two owners.
    ids.giveBack(3);
    ids.giveBack(3);
    ids.giveBack(4);
    // Ids come back last in, first out: 4, then 3. Had the second return of 3 been stored, the
    // third take would give 3 again and not 0. A null owner still uses up the id.
    EXPECT_EQ(ids.take(nullptr), 4);
    EXPECT_EQ(ids.take(nullptr), 3);
    EXPECT_EQ(ids.take(nullptr), 0);
}

TEST_F(SoundEffects, StopVoiceGivesTheIdBackAndStopsItsVoice) {
    start();
    const int a = system_.allocVoice(this, kSoundEngineKind);
    const int b = system_.allocVoice(this, 0);  // one allocator for every kind
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 19);
    EXPECT_EQ(system_.playVoice(kSoundEngineKind, a, 1, 2, 3, 0, 0, 0), 0);
    // Voices lie by kind and then by id, with id 1 at index 0, hence a - 1.
    SoundLog::Voice& v = log_.voices[size_t(kSoundEngineKind * kSoundVoicesPerKind + a - 1)];
    EXPECT_TRUE(v.playing);
    system_.stopVoice(kSoundEngineKind, a);
    EXPECT_FALSE(v.playing);
    // Stopping twice must not free the id twice: b is still out, so 19 of the 20 ids are free.
    system_.stopVoice(kSoundEngineKind, a);
    EXPECT_EQ(system_.allocator().freeCount(), kSoundVoicesPerKind - 1);
    EXPECT_EQ(system_.allocVoice(this, kSoundEngineKind), 20);
    // Out of range: nothing is played or stopped.
    for (auto [kind, id] : {std::pair{-1, 5}, {4, 5}, {3, 0}, {3, 21}})
        EXPECT_EQ(system_.playVoice(kind, id, 0, 0, 0, 0, 0, 0), 1) << kind << " " << id;
    // The id goes back whatever kind it was stopped as.
    system_.stopVoice(4, b);
    // Kind 4 does not exist, yet b was returned. Only the id taken again above is still out.
    EXPECT_EQ(system_.allocator().freeCount(), kSoundVoicesPerKind - 1);
    EXPECT_EQ(system_.allocVoice(this, 0), b);
}

// At 0.01 s a frame, the updates in between must leave the device alone. Each move comes with
// exactly one commit, so 13 frames give 4 of both.
TEST_F(SoundEffects, TheListenerMovesOneFrameInEveryFourAtAHundredFrames) {
    start();
    std::vector<int> moved;
    for (int frame = 0; frame < 13; ++frame) {
        const int before = log_.listenerMoves;
        system_.updateListener(float(frame), 0, 0, 0.01f);
        if (log_.listenerMoves > before) moved.push_back(frame);
    }
    EXPECT_EQ(moved, (std::vector<int>{0, 4, 8, 12}));
    EXPECT_EQ(log_.commits, 4);
}

TEST_F(SoundEffects, VoicesMoveWithTheListenersCommit) {
    start();
    // updateListener takes the listener's front and top from these globals, not from its
    // arguments.
    cameraForwardAxis = {0, 0, 1};
    cameraUpAxis = {0, 1, 0};
    const int id = system_.allocVoice(this, kSoundEngineKind);
    SoundLog::Voice& v = log_.voices[size_t(kSoundEngineKind * kSoundVoicesPerKind + id - 1)];
    EXPECT_EQ(system_.playVoice(kSoundEngineKind, id, 10, 20, 30, 0, 0, 900), 0);
    // playVoice only leaves the new position pending; the commit made by updateListener moves
    // voices and listener together.
    EXPECT_EQ(v.position.x, 2500);  // deferred
    system_.updateListener(0, 0, 0, 0.01f);
    EXPECT_EQ(v.position.x, 10);
    EXPECT_EQ(v.position.z, 30);
    // A voice's velocity reaches the device at most at the limit, in its direction.
    EXPECT_NEAR(v.velocity.z, kSoundSpeedLimit, 1e-3f);
    EXPECT_EQ(log_.listenerFront.z, 1);
    EXPECT_EQ(log_.listenerTop.y, 1);
    // Between the listener's updates the voices stay where they are.
    EXPECT_EQ(system_.playVoice(kSoundEngineKind, id, 99, 0, 0, 0, 0, 0), 1);
    // The refused call left no trace: 10 is still pending, not 99, so the next commit cannot move
    // the voice there.
    EXPECT_EQ(v.pendingPosition.x, 10);
}

TEST_F(SoundEffects, ListenerVelocityIsClampedAndSkippedAcrossAJump) {
    start();
    const float dt = 0.05f;  // every frame updates the listener
    float x = 1000;
    // Moves the camera along x so that it covers the distance for the given speed in one frame:
    // 100 m/s is 5 m.
    auto step = [&](float speed) {
        x += speed * dt;
        system_.updateListener(x, 100, 0, dt);
    };
    step(0);
    EXPECT_EQ(log_.listenerVelocities, 0) << "the first update has no motion to measure";
    step(100);
    ASSERT_EQ(log_.listenerVelocities, 1);
    // 100 m/s forward and the sideways wobble of up to 20 m/s.
    EXPECT_NEAR(log_.listenerVelocity.x, 100 + 20 * std::sin(listenerWobblePhase), 0.5f);
    EXPECT_NEAR(log_.listenerVelocity.y, 0, 1e-3f);
    step(800);
    EXPECT_EQ(log_.listenerVelocities, 2);
    // 800 m/s is over the limit, so the vector is shortened to it. The x check below shows that it
    // still points forward.
    EXPECT_NEAR(length(log_.listenerVelocity), kSoundSpeedLimit, 0.01f);
    EXPECT_GT(log_.listenerVelocity.x, 290);
    step(1e6f);  // the camera jumped 50 km: the last velocity stands
    EXPECT_EQ(log_.listenerVelocities, 2);
    EXPECT_LE(length(log_.listenerVelocity), kSoundSpeedLimit + 0.01f);
    // Had the position before the jump been kept, this step would look like another 50 km jump and
    // be skipped as well.
    step(50);  // measured from where it landed
    EXPECT_EQ(log_.listenerVelocities, 3);
    // The tolerance has to cover float rounding: near x = 51000 neighbouring floats are about
    // 0.004 apart, which over 0.05 s is 0.08 m/s.
    EXPECT_NEAR(log_.listenerVelocity.x, 50 + 20 * std::sin(listenerWobblePhase), 0.5f);
    // A position that is not finite moves nothing faster than the limit.
    system_.updateListener(NAN, 0, 0, dt);
    // A comparison with NaN is false, so this also fails if a NaN reached the recorded velocity.
    EXPECT_LE(length(log_.listenerVelocity), kSoundSpeedLimit + 0.01f);
}

// Vectors longer than 300 are scaled as a whole: (300, 400, 0) has length 500, and times 0.6 it
// becomes (180, 240, 0). One component that is not finite zeroes the finite ones too.
TEST(SoundVelocity, ClampKeepsDirectionAndZeroesWhatIsNotFinite) {
    struct Case {
        Vector3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},         {{100, -50, 20}, {100, -50, 20}}, {{0, 0, -600}, {0, 0, -300}},
        {{300, 400, 0}, {180, 240, 0}}, {{INFINITY, 0, 0}, {0, 0, 0}},    {{NAN, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 r = clampSoundVelocity(c.in);
        EXPECT_NEAR(r.x, c.out.x, 1e-3f);
        EXPECT_NEAR(r.y, c.out.y, 1e-3f);
        EXPECT_NEAR(r.z, c.out.z, 1e-3f);
    }
}

// Starting again replaces the device and its 80 voices but keeps the allocator as it was.
TEST_F(SoundEffects, ASecondStartReleasesTheFirstDevice) {
    start();
    const int held = system_.allocVoice(this, kSoundEngineKind);
    start();
    EXPECT_EQ(log_.devicesMade, 2);
    EXPECT_EQ(log_.devicesAlive, 1);
    EXPECT_EQ(log_.voicesAlive(), kSoundKindCount * kSoundVoicesPerKind);
    // The id an aircraft still holds stays its own until it gives it back.
    EXPECT_EQ(system_.allocVoice(this, kSoundEngineKind), held - 1);
    system_.shutdown();
    EXPECT_EQ(log_.devicesAlive, 0);
    EXPECT_EQ(log_.voicesAlive(), 0);
    // Ids are still free after the shutdown, but without a device allocVoice gives none.
    EXPECT_EQ(system_.allocVoice(this, kSoundEngineKind), 0);
}

}  // namespace
