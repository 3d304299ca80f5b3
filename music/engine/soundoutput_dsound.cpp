// The sound output through DirectSound, and the wave-out volume through the
// system mixer.
#include <new>
#include <string>
#include <vector>

#include "coms/directsound_dsound.h"
#include "music/engine/enginelog.h"
#include "music/engine/soundoutput.h"

namespace {

// GETCURRENTPOSITION2, GLOBALFOCUS (audible whichever window has the focus), CTRLVOLUME, CTRLPAN, CTRLFREQUENCY.
constexpr DWORD kStreamFlags =
    DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
// Stops the build if an edit to the flags changes the combined value.
static_assert(kStreamFlags == 0x180E0);

// A lost buffer is kept apart from other failures because Restore can bring it back and the call
// can then be repeated.
SoundResult resultOf(HRESULT hr) {
    if (SUCCEEDED(hr)) return SoundResult::kOk;
    return hr == DSERR_BUFFERLOST ? SoundResult::kLost : SoundResult::kFailed;
}

// Takes over the caller's reference to the buffer and releases it on destruction. The pointer is
// used without a test, so it must not be null.
class DirectSoundStream final : public StreamBuffer {
public:
    explicit DirectSoundStream(IDirectSoundBuffer* buffer) : buffer_(buffer) {}
    ~DirectSoundStream() override {
        buffer_->Stop();
        buffer_->Release();
    }
    bool GetPlayCursor(uint32_t* offset) override {
        DWORD play = 0, write = 0;
        if (FAILED(buffer_->GetCurrentPosition(&play, &write))) return false;
        *offset = play;
        return true;
    }
    SoundResult Play() override { return resultOf(buffer_->Play(0, 0, DSBPLAY_LOOPING)); }
    bool Stop() override { return SUCCEEDED(buffer_->Stop()); }
    bool SetPosition(uint32_t offset) override { return SUCCEEDED(buffer_->SetCurrentPosition(offset)); }
    SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                     uint32_t* secondBytes) override {
        // Local variables take the results because DWORD and uint32_t are different types on
        // Windows, and their pointers do not convert.
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // In a buffer of 1000 bytes, locking 300 at offset 900 gives 100 bytes there and 200 from
        // the start. On failure both lengths are set to 0, so a caller that copies by length
        // writes nothing.
        const SoundResult result = resultOf(buffer_->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0));
        *first = static_cast<uint8_t*>(p1);
        *firstBytes = result == SoundResult::kOk ? n1 : 0;
        *second = static_cast<uint8_t*>(p2);
        *secondBytes = result == SoundResult::kOk ? n2 : 0;
        return result;
    }
    // Expects the pointers and lengths that Lock gave out, including the second region when it is
    // null and 0.
    void Unlock(uint8_t* first, uint32_t firstBytes, uint8_t* second, uint32_t secondBytes) override {
        buffer_->Unlock(first, firstBytes, second, secondBytes);
    }
    bool Restore() override { return SUCCEEDED(buffer_->Restore()); }

private:
    IDirectSoundBuffer* buffer_;
};

// One device as the system listed it.
struct DirectSoundDevice {
    bool hasGuid = false;  // the primary sound driver has none
    GUID guid = {};
    std::string module;
    std::string description;
    // Holds one reference, but the struct does not release it itself, so entries can move when the
    // vector grows. DirectSoundSystem releases it.
    IDirectSound* directSound = nullptr;
};

// Creates a DirectSound object for each device while listing them, then plays through the first
// one. ListDevices must therefore run before ClaimPrimary and CreateStreamBuffer, which fail on an
// empty list. The mixer part is independent of the devices and works from its own handle. The
// object owns the device objects, the primary buffer and the mixer handle; streams belong to
// whoever asked for them.
class DirectSoundSystem final : public SoundDevice {
public:
    ~DirectSoundSystem() override {
        CloseMixer();
        // The primary buffer goes before the device object it was created from.
        if (primary_) primary_->Release();
        for (DirectSoundDevice& d : devices_) {
            if (d.directSound) d.directSound->Release();
        }
    }

    bool ListDevices(EngineLog* log) override {
        log_ = log;
        // The object travels through the enumeration as the context pointer, from which listOne
        // gets back to it.
        return SUCCEEDED(directSoundEnumerate(listOne, this));
    }
    int32_t DeviceCount() override { return int32_t(devices_.size()); }

    PrimaryResult ClaimPrimary(uintptr_t window) override {
        // Without a device there is no object to set a level on, so this counts as a failure of
        // the first step.
        if (devices_.empty()) return PrimaryResult::kCooperativeLevelFailed;
        IDirectSound* ds = devices_.front().directSound;
        // Without a window of the caller's, the desktop: the streaming buffer
        // plays with global focus whichever window is active.
        HWND hwnd = window ? reinterpret_cast<HWND>(window) : GetDesktopWindow();
        switch (claimPrimaryBuffer(ds, hwnd, DSBCAPS_PRIMARYBUFFER, &primary_)) {
            case PrimaryClaim::kOk:
                return PrimaryResult::kOk;
            case PrimaryClaim::kCooperativeLevelFailed:
                return PrimaryResult::kCooperativeLevelFailed;
            case PrimaryClaim::kPrimaryBufferFailed:
                return PrimaryResult::kPrimaryBufferFailed;
            case PrimaryClaim::kFormatFailed:
                // Leaves the switch for the return below it, so the function ends in a return
                // whatever value comes back.
                break;
        }
        return PrimaryResult::kFormatFailed;
    }

    StreamBuffer* CreateStreamBuffer(const WaveFormat& format, uint32_t bytes) override {
        if (devices_.empty()) return nullptr;
        // Block size and byte rate are taken from the caller, not computed, and must agree with
        // the rest: 16-bit stereo at 44100 Hz needs 4 and 176400.
        const WAVEFORMATEX wave = waveFormatOf(WAVE_FORMAT_PCM, format.channels, format.sampleRate,
                                               format.bytesPerSecond, format.blockAlign, format.bitsPerSample);
        IDirectSoundBuffer* buffer = createSoundBuffer(devices_.front().directSound, wave, bytes, kStreamFlags);
        if (!buffer) return nullptr;
        StreamBuffer* stream = new (std::nothrow) DirectSoundStream(buffer);
        // No stream exists to own the buffer, so its reference is given back here.
        if (!stream) buffer->Release();
        return stream;
    }

    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

    bool OpenMixer(EngineLog*) override {
        // An open mixer is kept; opening again would lose the first handle.
        if (mixer_) return true;
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR) return false;
        // Passed together with MIXER_OBJECTF_HMIXER, which marks it as an open handle; without
        // that flag the calls would take the value for a device number.
        const HMIXEROBJ object = reinterpret_cast<HMIXEROBJ>(mixer);
        MIXERLINEA line = {};
        line.cbStruct = sizeof line;
        line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
        MIXERCONTROLA control = {};
        control.cbStruct = sizeof control;
        MIXERLINECONTROLSA controls = {};
        controls.cbStruct = sizeof controls;
        controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        // One control is asked for, to match the single structure that pamxctrl points to.
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        if (mixerGetLineInfoA(object, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER) !=
            MMSYSERR_NOERROR) {
            // The handle is not in mixer_ yet, so CloseMixer would miss it and each failure has to
            // close it here.
            mixerClose(mixer);
            return false;
        }
        // The line found by its type supplies the id that the search for its volume control needs.
        controls.dwLineID = line.dwLineID;
        if (mixerGetLineControlsA(object, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) !=
            MMSYSERR_NOERROR) {
            mixerClose(mixer);
            return false;
        }
        // Set only after both queries succeeded, so a non-null mixer_ also means that the control
        // id and the range are valid.
        mixer_ = mixer;
        lineName_ = line.szName;
        controlName_ = control.szName;
        volumeMinimum_ = control.Bounds.dwMinimum;
        volumeMaximum_ = control.Bounds.dwMaximum;
        volumeControlId_ = control.dwControlID;
        return true;
    }

    void CloseMixer() override {
        if (mixer_) mixerClose(mixer_);
        // Cleared so that a second call, such as the destructor's, does nothing and OpenMixer can
        // open again.
        mixer_ = nullptr;
    }

    bool GetMixerVolume(uint32_t* value, uint32_t* minimum, uint32_t* maximum) override {
        if (!mixer_) return false;
        MIXERCONTROLDETAILS_UNSIGNED level = {};
        MIXERCONTROLDETAILS details = {};
        details.cbStruct = sizeof details;
        details.dwControlID = volumeControlId_;
        details.cChannels = 1;  // both channels as one
        details.cbDetails = sizeof level;
        details.paDetails = &level;
        // The outputs are written only after this succeeds; on failure the caller's values stay
        // untouched.
        if (mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer_), &details,
                                    MIXER_GETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) {
            return false;
        }
        *value = level.dwValue;
        *minimum = volumeMinimum_;
        *maximum = volumeMaximum_;
        return true;
    }

    int32_t SetMixerVolume(uint32_t value) override {
        if (!mixer_) return MMSYSERR_INVALHANDLE;
        // One entry for each of the two channels, both with the same value. The value is not
        // limited here, so callers should keep to the range from GetMixerVolume.
        MIXERCONTROLDETAILS_UNSIGNED levels[2] = {{value}, {value}};
        MIXERCONTROLDETAILS details = {};
        details.cbStruct = sizeof details;
        details.dwControlID = volumeControlId_;
        details.cChannels = 2;
        // The size of one channel's entry, not of the whole array.
        details.cbDetails = sizeof levels[0];
        details.paDetails = levels;
        return int32_t(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer_), &details,
                                              MIXER_SETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER));
    }

private:
    // The system calls a plain function, so a static member receives the call and hands it on to
    // the object.
    static BOOL CALLBACK listOne(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
        return static_cast<DirectSoundSystem*>(context)->add(guid, description, module);
    }

    BOOL add(LPGUID guid, LPCSTR description, LPCSTR module) {
        // Running out of memory is caught here because an exception must not travel through the
        // system's enumeration code, which called this function. A failed emplace_back leaves the
        // list unchanged, so there is nothing to remove.
        try {
            devices_.emplace_back();
        } catch (const std::bad_alloc&) {
            if (log_) log_->Log(kLogOutput, "The device list could not grow.\n");
            return FALSE;
        }
        DirectSoundDevice& d = devices_.back();
        try {
            d.hasGuid = guid != nullptr;
            if (guid) d.guid = *guid;
            d.module = module ? module : "";
            d.description = description ? description : "";
        } catch (const std::bad_alloc&) {
            // The entry already exists at this point and is taken out again, so DeviceCount does
            // not include a half-filled one.
            devices_.pop_back();
            if (log_) log_->Log(kLogOutput, "The device list could not grow.\n");
            return FALSE;
        }
        // A null GUID selects the primary driver, so hasGuid decides whether the stored copy is
        // passed.
        if (FAILED(directSoundCreate(d.hasGuid ? &d.guid : nullptr, &d.directSound))) {
            if (log_) log_->Log(kLogOutput, "Creating the sound device object failed.\n");
            devices_.pop_back();
            // FALSE ends the enumeration: later devices are not tried, while those already listed
            // stay usable.
            return FALSE;
        }
        return TRUE;
    }

    EngineLog* log_ = nullptr;
    std::vector<DirectSoundDevice> devices_;
    IDirectSoundBuffer* primary_ = nullptr;
    HMIXER mixer_ = nullptr;
    std::string lineName_;
    std::string controlName_;
    DWORD volumeMinimum_ = 0;
    DWORD volumeMaximum_ = 0;
    DWORD volumeControlId_ = 0;
};

}  // namespace

std::unique_ptr<SoundDevice> NewPlatformSoundDevice() {
    return std::unique_ptr<SoundDevice>(new (std::nothrow) DirectSoundSystem);
}
