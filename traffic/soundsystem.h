// The positional effect sounds: a 3D listener that follows the camera and,
// per effect kind, twenty voices the aircraft take, play at their position
// and give back. Silent, and without errors, when there is no sound device.
#pragma once

#include <memory>

#include "drawing/mathlib.h"
#include "traffic/sounddevice.h"
#include "traffic/voiceallocator.h"

constexpr int kSoundKindCount = 4;
constexpr int kSoundVoicesPerKind = 20;
constexpr int kSoundEngineKind = 3;
// The kinds' sounds, and a fifth name that is never loaded.
extern const char* const kSoundKindNames[kSoundKindCount + 1];

constexpr long kSoundVoiceVolume = -100;
constexpr float kSoundMinDistance = 200;
constexpr float kSoundMaxDistance = 9000;
// The listener moves its voices at most this often (seconds).
constexpr float kListenerUpdateSpan = 0.033f;
constexpr float kListenerWobbleLimit = 1000;
constexpr float kListenerWobbleSpeed = 20;
// Velocities reach the device at most this fast (m/s): beyond it the
// Doppler shift would turn the engines into whistles or stop them.
constexpr float kSoundSpeedLimit = 300;
// A listener that moved faster than this between two updates jumped (a
// view change, the next unit): its velocity is not passed on for that span.
constexpr float kListenerJumpSpeed = 3000;

using SoundWindow = void*;  // HWND

// velocity scaled down to kSoundSpeedLimit; zero when it is not finite.
Vector3 clampSoundVelocity(const Vector3& velocity);

class SoundSystem {
public:
    SoundSystem();
    virtual ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Windows only: the DirectSound device on window (none when it fails)
    // and its sounds. Returns 1.
    int init(SoundWindow window);
    // Starts over on device (null: silent): a previous device and its
    // voices are released first, the voice ids start afresh unless some are
    // still held (they stay valid), then the sounds load.
    void start(std::unique_ptr<SoundDevice3D> device);
    // Loads every kind's voices; 0, or 1 without a device.
    int loadSounds();
    // Releases the voices and the device; every call is silent after it.
    void shutdown();

    // Called every frame with the eye position.
    void updateListener(float x, float y, float z, float dt);
    // A voice id for owner, 0 without a device or a free id.
    int allocVoice(const void* owner, int kind);
    // Moves and plays the voice in an updated frame: 0 when it acted, 1 when it skipped.
    int playVoice(int kind, int id, float x, float y, float z, float vx, float vy, float vz);
    void stopVoice(int kind, int id);

    bool hasDevice() const { return device_ != nullptr; }
    const VoiceAllocator& allocator() const { return *allocator_; }
    // The voice of a kind and id; null when it did not load.
    SoundVoice3D* voice(int kind, int id) const;

private:
    std::unique_ptr<VoiceAllocator> allocator_;
    std::unique_ptr<SoundDevice3D> device_;
    int voicesPerKind_[kSoundKindCount];
    int kindCount_;
    std::unique_ptr<SoundVoice3D> voices_[kSoundKindCount][kSoundVoicesPerKind];
};

// Published globals: the process's one sound system, started and stopped by
// the application, its listener moved by the camera and its voices played by
// the aircraft; the listener's state between frames, written and read by
// SoundSystem::updateListener.
extern int listenerUpdateDue;
extern float listenerTick;
extern float listenerElapsed;
extern float listenerWobblePhase;
extern Vector3 lastListenerPosition;
// False until the listener has a position to measure its velocity from.
extern bool listenerPositionKnown;
extern SoundSystem soundSystem;
