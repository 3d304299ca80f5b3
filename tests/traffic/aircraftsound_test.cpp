// The engine voice of the aircraft: taken near the eye and played at the
// engine, given back beyond 9000 m, with "S" and when the aircraft goes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coms/viewfrustum.h"
#include "input/windowmessages.h"
#include "tests/traffic/fakesound.h"
#include "tests/traffic/worldfixtures.h"
#include "traffic/soundsystem.h"

namespace {

using fixtures::flyingType;
using fixtures::SoundLog;

class AircraftSound : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        UnitTypeSource twin = flyingType("twin.cu", 200);
        twin.parts.push_back({{-2, 0, 3}, {}, {1, 1, 1}, kPartSmoke});
        twin.parts.push_back({{0, 0, 1}, {}, {1, 1, 1}, kPartFire});
        twin.parts.push_back({{4, 1, -5}, {}, {1, 1, 1}, kPartSmoke | kPartFire});
        UnitTypeSource clean = flyingType("clean.cu", 200);
        clean.parts.clear();
        make({twin, clean});
        cameraWorldMatrix = matrixIdentity();
        setEye({0, 1000, 0});
        sounds_["plane.wav"] = fixtures::monoWave(200);
    }
    void startSound() { soundSystem.start(std::make_unique<fixtures::FakeSoundDevice>(log_, sounds_)); }
    void setEye(const Vector3& eye) { cameraWorldMatrix.setRow(Unit::kRowPosition, eye); }
    // One frame in which the listener moves the voices.
    void fly(Aircraft& a) {
        listenerUpdateDue = 1;
        a.fly(0.02f, *world_);
    }
    SoundLog::Voice& engine(int id) { return log_.voices[size_t(id - 1)]; }

    SavedGlobal<Matrix> camera_{cameraWorldMatrix};
    SoundLog log_;
    std::map<std::string, std::vector<uint8_t>> sounds_;
    // Before the world goes: the aircraft give their voices back to the
    // process's sound system, left without a device.
    fixtures::SoundScope scope_;
};

TEST_F(AircraftSound, TheEngineSoundsAtItsLastSmokePartNearTheEye) {
    startSound();
    ASSERT_EQ(log_.voices.size(), size_t(kSoundVoicesPerKind));  // only the engine loop was given
    Aircraft& a = spawnAircraft("twin.cu", {100, 1000, 200});
    fly(a);
    ASSERT_EQ(a.engineVoice, 20);
    const SoundLog::Voice& v = engine(20);
    EXPECT_TRUE(v.playing);
    const Vector3 expected = transformCoord({4, 1, 0}, a.world);
    EXPECT_NEAR(v.pendingPosition.x, expected.x, 1e-3f);
    EXPECT_NEAR(v.pendingPosition.y, expected.y, 1e-3f);
    EXPECT_NEAR(v.pendingPosition.z, expected.z, 1e-3f);
    EXPECT_NEAR(v.pendingVelocity.z, a.velocity.z, 1e-3f);
    EXPECT_GT(length(v.pendingVelocity), 1);

    // A type without smoke parts sounds from its centre.
    Aircraft& b = spawnAircraft("clean.cu", {-300, 900, 0});
    fly(b);
    ASSERT_EQ(b.engineVoice, 19);
    EXPECT_NEAR(engine(19).pendingPosition.x, b.position.x, 1e-3f);
    EXPECT_NEAR(engine(19).pendingPosition.y, b.position.y, 1e-3f);
}

TEST_F(AircraftSound, BeyondNineKilometresTheVoiceGoesBackAndReturns) {
    startSound();
    Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
    fly(a);
    ASSERT_EQ(a.engineVoice, 20);
    setEye(a.position + Vector3{0, 0, 9001});
    fly(a);
    EXPECT_EQ(a.engineVoice, 0);
    EXPECT_FALSE(engine(20).playing);
    EXPECT_EQ(soundSystem.allocator().freeCount(), kSoundVoicesPerKind);
    setEye(a.position + Vector3{0, 0, 8000});
    fly(a);
    EXPECT_EQ(a.engineVoice, 20);
    EXPECT_TRUE(engine(20).playing);
}

TEST_F(AircraftSound, TheSKeyStopsEveryEngineOnItsNextFrame) {
    startSound();
    Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
    Aircraft& b = spawnAircraft("clean.cu", {50, 1000, 0});
    fly(a);
    fly(b);
    world_->onKey(kMsgChar, 'S');
    EXPECT_EQ(engineSoundEnabled, 0);
    fly(a);
    fly(b);
    EXPECT_EQ(a.engineVoice, 0);
    EXPECT_EQ(b.engineVoice, 0);
    EXPECT_FALSE(engine(20).playing);
    EXPECT_FALSE(engine(19).playing);
    world_->onKey(kMsgChar, 's');
    fly(b);
    EXPECT_EQ(b.engineVoice, 19);  // the last id given back comes first
    EXPECT_TRUE(engine(19).playing);
}

TEST_F(AircraftSound, TwentyOneAircraftShareTwentyVoices) {
    startSound();
    std::vector<Aircraft*> fleet;
    for (int i = 0; i < 21; ++i) fleet.push_back(&spawnAircraft("twin.cu", {float(i) * 100, 1000, 0}));
    for (Aircraft* a : fleet) fly(*a);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fleet[size_t(i)]->engineVoice, 20 - i);
    EXPECT_EQ(fleet[20]->engineVoice, 0);
    // One flies off; the last one takes the voice it gave back.
    fleet[3]->position = {0, 1000, 50000};
    fly(*fleet[3]);
    EXPECT_EQ(fleet[3]->engineVoice, 0);
    fly(*fleet[20]);
    EXPECT_EQ(fleet[20]->engineVoice, 17);
    // An aircraft that goes gives its voice back.
    world_.reset();
    EXPECT_EQ(soundSystem.allocator().freeCount(), kSoundVoicesPerKind);
    EXPECT_FALSE(engine(17).playing);
}

TEST_F(AircraftSound, WithoutASoundDeviceNoVoiceIsTaken) {
    Aircraft& a = spawnAircraft("twin.cu", {0, 1000, 0});
    fly(a);
    EXPECT_EQ(a.engineVoice, 0);
    EXPECT_EQ(soundSystem.allocator().freeCount(), kSoundVoicesPerKind);
}

}  // namespace
