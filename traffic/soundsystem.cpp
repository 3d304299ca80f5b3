#include "traffic/soundsystem.h"

#include <cmath>

#include "coms/viewfrustum.h"

const char* const kSoundKindNames[kSoundKindCount + 1] = {"wav\\tkkp.wav", "wav\\tkbz.wav", "wav\\fjfs.wav",
                                                          "plane.wav", "planer.wav"};

int listenerUpdateDue = 1;
float listenerTick = 0;
float listenerElapsed = 0;
float listenerWobblePhase = 0;
Vector3 lastListenerPosition;
bool listenerPositionKnown = false;

SoundSystem soundSystem;

Vector3 clampSoundVelocity(const Vector3& velocity) {
    const float speed = length(velocity);
    if (!std::isfinite(speed)) return {};
    if (speed <= kSoundSpeedLimit) return velocity;
    return velocity * (kSoundSpeedLimit / speed);
}

SoundSystem::SoundSystem()
    : allocator_(std::make_unique<VoiceAllocator>(kSoundVoicesPerKind)),
      voicesPerKind_{kSoundVoicesPerKind, kSoundVoicesPerKind, kSoundVoicesPerKind, kSoundVoicesPerKind},
      kindCount_(kSoundKindCount) {}

// The voices go before the device that made them.
SoundSystem::~SoundSystem() { shutdown(); }

void SoundSystem::shutdown() {
    for (auto& kind : voices_) {
        for (auto& v : kind) v.reset();
    }
    device_.reset();
}

void SoundSystem::start(std::unique_ptr<SoundDevice3D> device) {
    // A second start (devices made again after a refused password) releases
    // the first device instead of leaking it. Ids still held stay valid: the
    // aircraft that hold them give them back later.
    shutdown();
    if (allocator_->freeCount() == allocator_->capacity())
        allocator_ = std::make_unique<VoiceAllocator>(kSoundVoicesPerKind);
    for (int& n : voicesPerKind_) n = kSoundVoicesPerKind;
    kindCount_ = kSoundKindCount;
    device_ = std::move(device);
    loadSounds();
}

int SoundSystem::loadSounds() {
    if (!device_) return 1;
    for (int kind = 0; kind < kindCount_; ++kind) {
        auto& voices = voices_[kind];
        for (auto& v : voices) v.reset();
        voices[0] = device_->loadWave(kSoundKindNames[kind]);
        if (!voices[0]) continue;
        const int count = voicesPerKind_[kind];
        const Vector3 away{float(count) * 100 + 500, 0, -1000};
        voices[0]->setVolume(kSoundVoiceVolume);
        voices[0]->setDistances(kSoundMinDistance, kSoundMaxDistance);
        voices[0]->setPosition(away, false);
        for (int i = 1; i < count; ++i) {
            voices[i] = voices[0]->duplicate();
            if (!voices[i]) continue;
            voices[i]->setDistances(kSoundMinDistance, kSoundMaxDistance);
            voices[i]->setPosition(away, false);
        }
    }
    return 0;
}

void SoundSystem::updateListener(float x, float y, float z, float dt) {
    listenerTick += dt;
    listenerElapsed += dt;
    if (device_ && listenerUpdateDue) {
        const Vector3 eye{x, y, z};
        device_->setListener(eye, cameraForwardAxis, cameraUpAxis);
        listenerWobblePhase = std::fmin(listenerWobblePhase + dt, kListenerWobbleLimit);
        const float k = 1 / (listenerElapsed + 0.0001f);
        listenerElapsed = 0;
        const Vector3 moved = (eye - lastListenerPosition) * k;
        // The first update has nothing to measure from and a jump is no
        // motion: either would pass a huge velocity to the Doppler shift.
        if (listenerPositionKnown && length(moved) <= kListenerJumpSpeed) {
            const Vector3 wobble{kListenerWobbleSpeed * std::sin(listenerWobblePhase), 0, 0};
            device_->setListenerVelocity(clampSoundVelocity(moved + wobble));
        }
        device_->commit();
        lastListenerPosition = eye;
        listenerPositionKnown = true;
    }
    if (listenerTick > kListenerUpdateSpan) {
        listenerTick = 0;
        listenerUpdateDue = 1;
    } else {
        listenerUpdateDue = 0;
    }
}

int SoundSystem::allocVoice(const void* owner, int) {
    if (!device_) return 0;
    return allocator_->take(owner);
}

// Ids 1 to 20 select the voices 0 to 19 of whichever kind is played.
SoundVoice3D* SoundSystem::voice(int kind, int id) const {
    if (kind < 0 || kind >= kindCount_ || id < 1 || id > voicesPerKind_[kind]) return nullptr;
    return voices_[kind][id - 1].get();
}

int SoundSystem::playVoice(int kind, int id, float x, float y, float z, float vx, float vy, float vz) {
    if (!listenerUpdateDue || !device_) return 1;
    SoundVoice3D* v = voice(kind, id);
    if (!v) return 1;
    // Committed by the listener's update later in the same frame.
    v->setPosition({x, y, z}, true);
    v->setVelocity(clampSoundVelocity({vx, vy, vz}), true);
    v->playLooping();
    return 0;
}

void SoundSystem::stopVoice(int kind, int id) {
    allocator_->giveBack(id);
    if (SoundVoice3D* v = voice(kind, id)) v->stop();
}
