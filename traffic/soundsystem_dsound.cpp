// The effect sounds over DirectSound: a priority-level device with a 3D
// listener, and static 3D buffers duplicated per voice.
#include <cstring>
#include <string>

#include "coms/directsound_dsound.h"
#include "coms/shared.h"
#include "traffic/soundsystem.h"
#include "traffic/trafficfiles.h"
#include "traffic/wavefile.h"

namespace {

// Nulling the caller's pointer makes a second release harmless.
template <typename T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

class DirectSoundVoice : public SoundVoice3D {
public:
    // Takes over the caller's references to the buffer and its 3D interface. The device is shared,
    // so the voice adds a reference of its own, which duplicate relies on later.
    DirectSoundVoice(IDirectSound* device, IDirectSoundBuffer* buffer, IDirectSound3DBuffer* spatial)
        : device_(device), buffer_(buffer), spatial_(spatial) {
        device_->AddRef();
    }
    ~DirectSoundVoice() override {
        release(spatial_);
        release(buffer_);
        release(device_);
    }

    void setVolume(long volume) override { buffer_->SetVolume(volume); }
    void setDistances(float minimum, float maximum) override {
        if (!spatial_) return;
        // Immediate settings take effect without waiting for a commit by the listener.
        spatial_->SetMinDistance(minimum, DS3D_IMMEDIATE);
        spatial_->SetMaxDistance(maximum, DS3D_IMMEDIATE);
        spatial_->SetMode(DS3DMODE_NORMAL, DS3D_IMMEDIATE);
    }
    // A deferred position waits for the listener's CommitDeferredSettings, so voices and listener
    // move together and the mix is recalculated once.
    void setPosition(const Vector3& p, bool deferred) override {
        if (spatial_) spatial_->SetPosition(p.x, p.y, p.z, deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE);
    }
    void setVelocity(const Vector3& v, bool deferred) override {
        if (spatial_) spatial_->SetVelocity(v.x, v.y, v.z, deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE);
    }
    void playLooping() override {
        DWORD status = 0;
        if (SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) buffer_->Restore();
        buffer_->Play(0, 0, DSBPLAY_LOOPING);
    }
    void stop() override { buffer_->Stop(); }
    std::unique_ptr<SoundVoice3D> duplicate() override;

    // Takes over the buffer reference in both outcomes: the voice keeps it, or it is released here
    // on failure. Callers must not release the buffer afterwards.
    static std::unique_ptr<SoundVoice3D> wrap(IDirectSound* device, IDirectSoundBuffer* buffer) {
        IDirectSound3DBuffer* spatial = nullptr;
        if (FAILED(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&spatial)))) {
            buffer->Release();
            return nullptr;
        }
        return std::make_unique<DirectSoundVoice>(device, buffer, spatial);
    }

private:
    IDirectSound* device_;
    IDirectSoundBuffer* buffer_;
    IDirectSound3DBuffer* spatial_;
};

// The copy shares the sample memory but has its own play position and 3D settings, so it can sound
// elsewhere at the same time.
std::unique_ptr<SoundVoice3D> DirectSoundVoice::duplicate() {
    IDirectSoundBuffer* copy = nullptr;
    if (FAILED(device_->DuplicateSoundBuffer(buffer_, &copy)) || !copy) return nullptr;
    return wrap(device_, copy);
}

// A read-only view of a whole file, unmapped when it goes.
class MappedFile {
public:
    // Each failed step returns early and leaves data() null, which is how the caller learns of it;
    // the destructor cleans up whatever was opened.
    explicit MappedFile(const std::string& path) {
        file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return;
        // An empty file cannot be mapped, and the limit of 0x40000000 bytes, 1 GiB, keeps the size
        // within a 32-bit size_t.
        LARGE_INTEGER size;
        // Sound files are small; a larger one is no sound of ours.
        if (!GetFileSizeEx(file_, &size) || size.QuadPart <= 0 || size.QuadPart > 0x40000000) return;
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping_) return;
        view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        // Set together with the view, so a null data() goes with a size of 0.
        if (view_) size_ = size_t(size.QuadPart);
    }
    ~MappedFile() {
        // Undone in reverse order. The failure values differ: CreateFileA gives
        // INVALID_HANDLE_VALUE, CreateFileMappingA gives null.
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    // A copy would unmap the view and close the handles a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return static_cast<const uint8_t*>(view_); }
    size_t size() const { return size_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    size_t size_ = 0;
};

std::string dataFolder() {
    // The path is a fixed array; without a terminator inside it the result is an empty string
    // instead of a read past its end.
    const void* end = std::memchr(dataFolderPath, 0, sizeof dataFolderPath);
    return end ? std::string(dataFolderPath) : std::string();
}

// A new static 3D buffer holding the named sound, or null.
IDirectSoundBuffer* loadWaveBuffer(IDirectSound* device, const char* name) {
    WaveFormat format;
    // Points into the resource or the mapped file and owns nothing, so its source must live until
    // the buffer is filled.
    const uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;
    bool found = false;
    // Declared out here, not in the fallback block, to keep the mapping open until fillSoundBuffer
    // has read the samples.
    std::unique_ptr<MappedFile> file;

    HMODULE self = GetModuleHandleA(nullptr);
    if (HRSRC info = FindResourceA(self, name, "WAVE")) {
        HGLOBAL handle = LoadResource(self, info);
        const void* image = handle ? LockResource(handle) : nullptr;
        if (image)
            found = parseWave(static_cast<const uint8_t*>(image), SizeofResource(self, info), &format, &samples,
                              &sampleBytes);
    }
    // Reached for a missing resource and also for one that does not parse as a WAV.
    if (!found) {
        file = std::make_unique<MappedFile>(joinDataPath(dataFolder(), name));
        found = file->data() && parseWave(file->data(), file->size(), &format, &samples, &sampleBytes);
    }
    // DirectSound refuses buffer sizes outside these limits.
    if (!found || sampleBytes < DSBSIZE_MIN || sampleBytes > DSBSIZE_MAX) return nullptr;

    // The byte rate is derived, not read from the file: 22050 samples per second with a block of 2
    // bytes give 44100.
    const WAVEFORMATEX wave =
        waveFormatOf(format.formatTag, format.channels, format.samplesPerSec, format.samplesPerSec * format.blockAlign,
                     format.blockAlign, format.bitsPerSample);
    // CTRL3D is what lets wrap obtain the 3D interface, and CTRLVOLUME is needed by setVolume.
    // STICKYFOCUS keeps the sound audible when the user switches to another program that does not
    // use DirectSound.
    constexpr DWORD kFlags = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY |
                             DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS;
    IDirectSoundBuffer* buffer = createSoundBuffer(device, wave, sampleBytes, kFlags);
    if (!buffer) return nullptr;
    if (!fillSoundBuffer(buffer, samples, sampleBytes)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Takes over the three references it is given without adding its own. Voices hold separate device
// references, so the DirectSound object lasts until the last of them is gone too.
class DirectSoundDevice : public SoundDevice3D {
public:
    DirectSoundDevice(IDirectSound* device, IDirectSoundBuffer* primary, IDirectSound3DListener* listener)
        : device_(device), primary_(primary), listener_(listener) {}
    ~DirectSoundDevice() override {
        release(listener_);
        release(primary_);
        release(device_);
    }

    void setListener(const Vector3& p, const Vector3& front, const Vector3& top) override {
        listener_->SetPosition(p.x, p.y, p.z, DS3D_DEFERRED);
        listener_->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_DEFERRED);
    }
    void setListenerVelocity(const Vector3& v) override { listener_->SetVelocity(v.x, v.y, v.z, DS3D_DEFERRED); }
    // Applies the deferred settings of the 3D buffers as well as the listener's, which is why
    // voices have no commit of their own.
    void commit() override { listener_->CommitDeferredSettings(); }
    std::unique_ptr<SoundVoice3D> loadWave(const char* name) override {
        IDirectSoundBuffer* buffer = loadWaveBuffer(device_, name);
        return buffer ? DirectSoundVoice::wrap(device_, buffer) : nullptr;
    }

private:
    IDirectSound* device_;
    IDirectSoundBuffer* primary_;
    IDirectSound3DListener* listener_;
};

// Each failure releases what was obtained so far and returns null, which leaves the sound system
// silent.
std::unique_ptr<SoundDevice3D> createDirectSoundDevice(HWND window) {
    IDirectSound* device = nullptr;
    if (FAILED(directSoundCreate(nullptr, &device)) || !device) return nullptr;
    IDirectSoundBuffer* primary = nullptr;
    // The primary buffer needs CTRL3D too, or the query for the listener interface below would
    // fail.
    const PrimaryClaim claim = claimPrimaryBuffer(device, window, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, &primary);
    // A primary buffer in the device's own format serves as well.
    if (claim != PrimaryClaim::kOk && claim != PrimaryClaim::kFormatFailed) {
        device->Release();
        return nullptr;
    }
    IDirectSound3DListener* listener = nullptr;
    if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener))) || !listener) {
        primary->Release();
        device->Release();
        return nullptr;
    }
    // A factor of 1 gives the Doppler shift of the real world for the velocities passed in.
    listener->SetDopplerFactor(1.0f, DS3D_IMMEDIATE);
    return std::make_unique<DirectSoundDevice>(device, primary, listener);
}

}  // namespace

int SoundSystem::init(SoundWindow window) {
    // The new device is created before start releases the previous one, so both exist briefly on a
    // second call. A null device is passed on as well and still clears the old voices.
    start(createDirectSoundDevice(static_cast<HWND>(window)));
    return 1;
}
