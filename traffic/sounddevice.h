// The small 3D-sound interface the effects play through: a device with one
// listener, and voices loaded from WAV images and duplicated from each other.
// DirectSound implements it on Windows; the tests use a recording fake.
#pragma once

#include <memory>

#include "drawing/mathlib.h"

class SoundVoice3D {
public:
    virtual ~SoundVoice3D() = default;
    // Hundredths of a decibel, 0 the loudest.
    virtual void setVolume(long volume) = 0;
    // Minimum and maximum distance with normal 3D processing, at once.
    virtual void setDistances(float minimum, float maximum) = 0;
    // deferred: kept until the device's next commit.
    virtual void setPosition(const Vector3& position, bool deferred) = 0;
    virtual void setVelocity(const Vector3& velocity, bool deferred) = 0;
    // Plays looping; a playing voice keeps playing.
    virtual void playLooping() = 0;
    virtual void stop() = 0;
    // A voice sharing this one's samples; null when the device refuses.
    virtual std::unique_ptr<SoundVoice3D> duplicate() = 0;
};

class SoundDevice3D {
public:
    virtual ~SoundDevice3D() = default;
    // The listener's position and orientation (front and top), and its
    // velocity, deferred until commit.
    virtual void setListener(const Vector3& position, const Vector3& front, const Vector3& top) = 0;
    virtual void setListenerVelocity(const Vector3& velocity) = 0;
    // Applies every deferred setting of the listener and the voices together.
    virtual void commit() = 0;
    // A voice holding the named sound (a program resource first, else the
    // file in the data folder); null when it is missing or no valid WAV.
    virtual std::unique_ptr<SoundVoice3D> loadWave(const char* name) = 0;
};
