/*
 * Supplies, for builds without Windows, a sound device that reports no hardware and refuses the
 * primary and stream buffers, but really sleeps.
 */
#include "music/engine/soundoutput.h"

#ifndef _WIN32
#include <chrono>
#include <new>
#include <thread>

namespace {

// The native build has no sound card: the listing finds no device.
class NoSoundDevice final : public SoundDevice {
public:
    // Finding nothing is still a successful listing; callers learn of the missing card from
    // DeviceCount.
    bool ListDevices(EngineLog*) override { return true; }
    int32_t DeviceCount() override { return 0; }
    PrimaryResult ClaimPrimary(uintptr_t) override { return PrimaryResult::kCooperativeLevelFailed; }
    StreamBuffer* CreateStreamBuffer(const WaveFormat&, uint32_t) override { return nullptr; }
    void Sleep(uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

std::unique_ptr<SoundDevice> NewPlatformSoundDevice() {
    return std::unique_ptr<SoundDevice>(new (std::nothrow) NoSoundDevice);
}
#endif
