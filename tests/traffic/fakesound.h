// A recording 3D-sound device for the effect tests: sounds come from a table
// of WAV images by name (through the real parser), and every voice and the
// listener keep what they were last told.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coms/faultpoint.h"
#include "traffic/sounddevice.h"
#include "traffic/soundsystem.h"
#include "traffic/wavefile.h"

namespace fixtures {

// What the devices and voices of one test did; outlives them.
struct SoundLog {
    // The records stay in the log when their voices are destroyed, so a test can still read them.
    // They are kept in order of creation and none is removed, so an index remains valid.
    struct Voice {
        // Points into the WAV bytes of the test's table and owns nothing.
        const uint8_t* samples = nullptr;
        long volume = 0;
        float minimum = 0, maximum = 0;
        Vector3 position, velocity;  // as committed
        Vector3 pendingPosition, pendingVelocity;
        bool pending = false;
        bool playing = false;
        int plays = 0;
        int stops = 0;
        bool alive = true;
    };
    // This count falls again when a device is destroyed, while devicesMade only grows; together
    // they show whether a device was released or replaced.
    int devicesAlive = 0;
    int devicesMade = 0;
    int commits = 0;
    int listenerMoves = 0;
    int listenerVelocities = 0;
    Vector3 listenerPosition, listenerFront, listenerTop, listenerVelocity;
    std::vector<Voice> voices;
    std::vector<std::string> loads;

    int voicesAlive() const {
        int n = 0;
        for (const Voice& v : voices) n += v.alive;
        return n;
    }
};

class FakeVoice : public SoundVoice3D {
public:
    // index_ is set before the body appends the record, so the old size is the index of the new
    // entry.
    FakeVoice(SoundLog& log, const uint8_t* samples) : log_(log), index_(log.voices.size()) {
        log.voices.push_back({});
        log.voices.back().samples = samples;
    }
    // Only marks the record; erasing it would shift the indices held by later voices.
    ~FakeVoice() override { record().alive = false; }

    void setVolume(long volume) override { record().volume = volume; }
    void setDistances(float minimum, float maximum) override {
        record().minimum = minimum;
        record().maximum = maximum;
    }
    // A deferred position waits in the pending field until commit, while an immediate one takes
    // effect at once and leaves the pending mark as it was.
    void setPosition(const Vector3& p, bool deferred) override {
        (deferred ? record().pendingPosition : record().position) = p;
        record().pending |= deferred;
    }
    void setVelocity(const Vector3& v, bool deferred) override {
        (deferred ? record().pendingVelocity : record().velocity) = v;
        record().pending |= deferred;
    }
    void playLooping() override {
        record().playing = true;
        ++record().plays;
    }
    void stop() override {
        record().playing = false;
        ++record().stops;
    }
    // The copy shares the samples but gets a fresh record: volume, distances and position start
    // from their defaults. An injected fault gives null.
    std::unique_ptr<SoundVoice3D> duplicate() override {
        if (faultAt(FaultKind::kSoundDevice)) return nullptr;
        return std::make_unique<FakeVoice>(log_, record().samples);
    }
    // Looked up by index on every call, because a growing vector moves its records and would leave
    // a stored pointer dangling.
    SoundLog::Voice& record() { return log_.voices[index_]; }

private:
    SoundLog& log_;
    size_t index_;
};

class FakeSoundDevice : public SoundDevice3D {
public:
    // Log and sound table are held by reference, so both must outlive the device.
    FakeSoundDevice(SoundLog& log, const std::map<std::string, std::vector<uint8_t>>& sounds)
        : log_(log), sounds_(sounds) {
        ++log.devicesAlive;
        ++log.devicesMade;
    }
    ~FakeSoundDevice() override { --log_.devicesAlive; }

    void setListener(const Vector3& p, const Vector3& front, const Vector3& top) override {
        log_.listenerPosition = p;
        log_.listenerFront = front;
        log_.listenerTop = top;
        ++log_.listenerMoves;
    }
    void setListenerVelocity(const Vector3& v) override {
        log_.listenerVelocity = v;
        ++log_.listenerVelocities;
    }
    void commit() override {
        ++log_.commits;
        for (SoundLog::Voice& v : log_.voices) {
            // Voices without deferred changes keep their committed values.
            if (!v.pending) continue;
            v.position = v.pendingPosition;
            // Pending values are kept after a commit, so a voice given only a new position has its
            // last deferred velocity written again.
            v.velocity = v.pendingVelocity;
            v.pending = false;
        }
    }
    std::unique_ptr<SoundVoice3D> loadWave(const char* name) override {
        // Noted before the lookup, so failed loads appear in the log too.
        log_.loads.push_back(name);
        auto it = sounds_.find(name);
        // The fault point is consulted only for names found in the table; unknown names don't
        // reach it.
        if (it == sounds_.end() || faultAt(FaultKind::kSoundDevice)) return nullptr;
        const uint8_t* samples = nullptr;
        uint32_t bytes = 0;
        WaveFormat format;
        if (!parseWave(it->second.data(), it->second.size(), &format, &samples, &bytes)) return nullptr;
        return std::make_unique<FakeVoice>(log_, samples);
    }

private:
    SoundLog& log_;
    const std::map<std::string, std::vector<uint8_t>>& sounds_;
};

// A mono 16-bit sound of n samples.
inline std::vector<uint8_t> monoWave(size_t samples, uint32_t rate = 22050) {
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = 1;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    // One channel of 16 bits makes 2 bytes per sample, which also gives the byte rate and the size
    // of the buffer below.
    f.blockAlign = 2;
    f.avgBytesPerSec = rate * 2;
    std::vector<uint8_t> pcm(samples * 2);
    // A repeatable pattern that wraps at 256: byte 36 is 252 and byte 37 is 3.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
    return encodeWave(f, pcm.data(), pcm.size());
}

// The listener state and the process's sound system, as a test found them;
// the sound system is left without a device.
class SoundScope {
public:
    ~SoundScope() {
        // Shut down before the listener state is put back, so that nothing done by the shutdown
        // can overwrite the restored values.
        soundSystem.shutdown();
        listenerUpdateDue = due_;
        listenerTick = tick_;
        listenerElapsed = elapsed_;
        listenerWobblePhase = phase_;
        lastListenerPosition = last_;
        listenerPositionKnown = known_;
    }

private:
    // The initialisers run when the scope is constructed, so it must be made before the test
    // changes the listener.
    int due_ = listenerUpdateDue;
    float tick_ = listenerTick;
    float elapsed_ = listenerElapsed;
    float phase_ = listenerWobblePhase;
    Vector3 last_ = lastListenerPosition;
    bool known_ = listenerPositionKnown;
};

}  // namespace fixtures
