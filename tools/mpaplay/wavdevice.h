// A sound card that writes what it plays into a WAV file. Its clock runs as
// fast as the output feeds it: it moves only while the output waits for the
// card, never while it waits for the decoder, and the cursor never passes the
// sound written ahead of it. So however slow the decoder, nothing underruns,
// and the file holds every byte the output stage sent, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "music/engine/soundoutput.h"

class WavDevice final : public SoundDevice {
public:
    explicit WavDevice(const char* path);
    // Writes the header over the placeholder and closes the file.
    ~WavDevice() override;

    bool Opened() const { return file_ != nullptr; }

    bool ListDevices(EngineLog*) override { return file_ != nullptr; }
    int32_t DeviceCount() override { return file_ ? 1 : 0; }
    PrimaryResult ClaimPrimary(uintptr_t) override { return PrimaryResult::kOk; }
    StreamBuffer* CreateStreamBuffer(const WaveFormat& format, uint32_t bytes) override;
    void Sleep(uint32_t milliseconds) override;

    // Called by the stream: the bytes its cursor passed.
    void Heard(const uint8_t* bytes, uint32_t count);

private:
    friend class WavStream;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    WaveFormat format_;
    uint64_t dataBytes_ = 0;
    class WavStream* stream_ = nullptr;
};
