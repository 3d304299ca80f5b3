// The DirectSound steps that the music output and the effect sounds share:
// claiming a device at the priority level with its primary buffer, PCM
// format records, and sound buffers created and filled.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdint>
#include <cstring>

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
