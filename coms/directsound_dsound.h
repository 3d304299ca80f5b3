// The DirectSound steps that the music output and the effect sounds share:
// claiming a device at the priority level with its primary buffer, PCM
// format records, and sound buffers created and filled.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdint>
#include <cstring>

// DirectSound is looked up in the system folder when first asked for, not
// imported: a machine without it (or with it taken away) still runs the saver,
// silent. The library stays loaded for the rest of the process.
struct DirectSoundEntries {
    HRESULT(WINAPI* create)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN) = nullptr;
    HRESULT(WINAPI* enumerate)(LPDSENUMCALLBACKA, LPVOID) = nullptr;
};

inline const DirectSoundEntries& directSoundEntries() {
    static const DirectSoundEntries entries = [] {
        DirectSoundEntries e;
        static const char kName[] = "\\dsound.dll";
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + sizeof kName > MAX_PATH) return e;
        std::memcpy(path + length, kName, sizeof kName);
        HMODULE module = LoadLibraryA(path);
        if (!module) return e;
        e.create =
            reinterpret_cast<decltype(e.create)>(reinterpret_cast<void*>(GetProcAddress(module, "DirectSoundCreate")));
        e.enumerate = reinterpret_cast<decltype(e.enumerate)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DirectSoundEnumerateA")));
        return e;
    }();
    return entries;
}

// DirectSoundCreate for the device (null: the primary sound driver);
// DSERR_NODRIVER without DirectSound.
inline HRESULT directSoundCreate(const GUID* guid, IDirectSound** device) {
    *device = nullptr;
    const DirectSoundEntries& e = directSoundEntries();
    return e.create ? e.create(guid, device, nullptr) : DSERR_NODRIVER;
}

// DirectSoundEnumerateA; DSERR_NODRIVER without DirectSound.
inline HRESULT directSoundEnumerate(LPDSENUMCALLBACKA callback, void* context) {
    const DirectSoundEntries& e = directSoundEntries();
    return e.enumerate ? e.enumerate(callback, context) : DSERR_NODRIVER;
}

// The primary buffer's format: PCM, two channels, 44100 Hz, 16 bits.
constexpr WAVEFORMATEX kPrimaryWaveFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

enum class PrimaryClaim {
    kOk,
    kCooperativeLevelFailed,
    kPrimaryBufferFailed,
    kFormatFailed,  // the device plays on in a format of its own
};

// The priority cooperative level for window, then the primary buffer (made
// with primaryFlags when *primary is still null; the caller releases it) and
// kPrimaryWaveFormat.
inline PrimaryClaim claimPrimaryBuffer(IDirectSound* device, HWND window, DWORD primaryFlags,
                                       IDirectSoundBuffer** primary) {
    if (FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY))) return PrimaryClaim::kCooperativeLevelFailed;
    if (!*primary) {
        DSBUFFERDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = primaryFlags;
        if (FAILED(device->CreateSoundBuffer(&desc, primary, nullptr)) || !*primary) {
            *primary = nullptr;
            return PrimaryClaim::kPrimaryBufferFailed;
        }
    }
    WAVEFORMATEX format = kPrimaryWaveFormat;
    if (FAILED((*primary)->SetFormat(&format))) return PrimaryClaim::kFormatFailed;
    return PrimaryClaim::kOk;
}

// A format record from its fields, the rest zero.
inline WAVEFORMATEX waveFormatOf(WORD formatTag, WORD channels, DWORD samplesPerSec, DWORD avgBytesPerSec,
                                 WORD blockAlign, WORD bitsPerSample) {
    return {formatTag, channels, samplesPerSec, avgBytesPerSec, blockAlign, bitsPerSample, 0};
}

// A secondary buffer of bytes in format; null when the device refuses.
inline IDirectSoundBuffer* createSoundBuffer(IDirectSound* device, const WAVEFORMATEX& format, DWORD bytes,
                                             DWORD flags) {
    WAVEFORMATEX wave = format;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    return buffer;
}

// Copies bytes of samples into the buffer from its start; false when it
// cannot be locked.
inline bool fillSoundBuffer(IDirectSoundBuffer* buffer, const uint8_t* samples, uint32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(buffer->Lock(0, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return false;
    // The regions never hold more than was asked for.
    if (firstBytes > bytes) firstBytes = bytes;
    if (first) std::memcpy(first, samples, firstBytes);
    if (second && secondBytes > bytes - firstBytes) secondBytes = bytes - firstBytes;
    if (second) std::memcpy(second, samples + firstBytes, secondBytes);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}
