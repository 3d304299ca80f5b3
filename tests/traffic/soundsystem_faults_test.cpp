// Starting the effect sounds on a 3D sound device whose sound loads and
// voice copies fail in turn: a kind that could not get its voices stays
// silent, the others play, and every voice id still goes back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coms/viewfrustum.h"
#include "tests/rig/savedglobal.h"
#include "tests/rig/faultplan.h"
#include "tests/traffic/fakesound.h"
#include "traffic/soundsystem.h"
#include "traffic/voiceallocator.h"

TEST(SoundSystemFaults, AKindWithoutItsVoicesIsSilentAndTheOthersPlay) {
    const fixtures::SoundScope scope;
    const SavedGlobal<Vector3> forward(cameraForwardAxis), up(cameraUpAxis);
    std::map<std::string, std::vector<uint8_t>> sounds;
    for (int kind = 0; kind < kSoundKindCount; ++kind) sounds[kSoundKindNames[kind]] = fixtures::monoWave(100 + kind);
    runFaultPlan("effect sounds", {FaultKind::kSoundDevice}, [&] {
        fixtures::SoundLog log;
        SoundSystem system;
        system.start(std::make_unique<fixtures::FakeSoundDevice>(log, sounds));
        for (int kind = 0; kind < kSoundKindCount; ++kind) {
            const int id = system.allocVoice(&log, kind);
            ASSERT_GE(id, 1) << kind;
            const bool voiced = system.voice(kind, id) != nullptr;
            if (!faultInjected()) {
                EXPECT_TRUE(voiced) << kind;
            }
            EXPECT_EQ(system.playVoice(kind, id, 0, 0, 0, 0, 0, 0), voiced ? 0 : 1) << kind;
            system.stopVoice(kind, id);
            EXPECT_EQ(system.allocator().freeCount(), kSoundVoicesPerKind) << kind;
        }
        system.shutdown();
        EXPECT_EQ(log.devicesAlive, 0);
    });
}
