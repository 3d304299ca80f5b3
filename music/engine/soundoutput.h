// What the output stage asks of the sound system: the devices, a looping
// streaming buffer, the clock it waits on, and the mixer's volume. The
// Windows build answers through DirectSound (soundoutput_dsound.cpp); the
// native build has no sound card (soundoutput.cpp); tests bring their own.
#pragma once

#include <cstdint>
#include <memory>

class EngineLog;

struct WaveFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

enum class SoundResult : int32_t {
    kOk,
    kLost,  // the buffer lost its memory: restore it and try again
    kFailed,
};

// A looping buffer the card plays from; offsets are bytes from its start.
class StreamBuffer {
public:
    // Stops and releases the buffer.
    virtual ~StreamBuffer() = default;
    virtual bool GetPlayCursor(uint32_t* offset) = 0;
    // Plays in a loop from the play position.
    virtual SoundResult Play() = 0;
    virtual bool Stop() = 0;
    virtual bool SetPosition(uint32_t offset) = 0;
    // Locks `bytes` at `offset`: the first region, and a second one from the
    // buffer's start when the range wraps (else null and 0).
    virtual SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                             uint32_t* secondBytes) = 0;
    virtual void Unlock(uint8_t* first, uint32_t firstBytes, uint8_t* second, uint32_t secondBytes) = 0;
    // Gives a lost buffer its memory back; what it held is gone.
    virtual bool Restore() = 0;
};

class SoundDevice {
public:
    enum class PrimaryResult {
        kOk,
        kCooperativeLevelFailed,
        kPrimaryBufferFailed,
        kFormatFailed,
    };

    virtual ~SoundDevice() = default;
    // Lists the system's devices; false when the listing itself failed.
    virtual bool ListDevices(EngineLog* log) = 0;
    virtual int32_t DeviceCount() = 0;
    // On the first device: the priority cooperative level for `window` (0
    // when the caller has none), the primary buffer, and its format of
    // 44100 Hz, 16-bit stereo.
    virtual PrimaryResult ClaimPrimary(uintptr_t window) = 0;
    // A stopped streaming buffer of `bytes` on the first device; null on failure.
    virtual StreamBuffer* CreateStreamBuffer(const WaveFormat& format, uint32_t bytes) = 0;
    // The clock the output waits on while the card plays.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // The wave-out volume control of the system mixer; there is none unless opened.
    virtual bool OpenMixer(EngineLog* log) { return false; }
    virtual void CloseMixer() {}
    // The control's value and its range; false without a mixer.
    virtual bool GetMixerVolume(uint32_t* value, uint32_t* minimum, uint32_t* maximum) { return false; }
    // Both channels; answers the mixer's result (non-zero without a mixer).
    virtual int32_t SetMixerVolume(uint32_t value) { return 1; }
};

// The system's sound devices, not yet listed.
std::unique_ptr<SoundDevice> NewPlatformSoundDevice();
