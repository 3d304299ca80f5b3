/*
 * Plays a looping buffer into a file instead of a sound card. The output stage fills the buffer
 * through Lock and Unlock; the device's Sleep acts as the clock, moving the play cursor over the
 * bytes written ahead of it and appending them to the file through Heard. Stream and device share
 * the device's mutex, so a stream must be destroyed before its device. The header goes in last,
 * when the device's destructor knows the data size.
 */
#include "tools/mpaplay/wavdevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "music/engine/outputstage.h"
#include "tools/wavheader.h"

// The looping buffer; guarded by the device's mutex.
class WavStream final : public StreamBuffer {
public:
    WavStream(WavDevice* device, uint32_t bytes, uint32_t blockAlign, uint32_t rate)
        : device_(device), memory_(bytes), blockAlign_(blockAlign), rate_(rate) {}
    ~WavStream() override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        // A newer stream may already have taken this one's place, so the device's pointer is
        // cleared only if it still points here.
        if (device_->stream_ == this) device_->stream_ = nullptr;
    }
    bool GetPlayCursor(uint32_t* offset) override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        *offset = cursor_;
        return true;
    }
    SoundResult Play() override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        playing_ = true;
        return SoundResult::kOk;
    }
    bool Stop() override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        playing_ = false;
        return true;
    }
    bool SetPosition(uint32_t offset) override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        cursor_ = offset % size();
        ahead_ = 0;
        return true;
    }
    SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                     uint32_t* secondBytes) override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        if (offset >= size() || bytes > size()) return SoundResult::kFailed;
        *first = memory_.data() + offset;
        *firstBytes = std::min(bytes, size() - offset);
        *secondBytes = bytes - *firstBytes;
        *second = *secondBytes ? memory_.data() : nullptr;
        // With size 1000, offset 900 and 300 bytes, the caller gets 100 bytes at 900 and 200 at
        // the start, and lockEnd_ is 1200 % 1000 = 200.
        lockEnd_ = (offset + bytes) % size();
        return SoundResult::kOk;
    }
    void Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
        std::lock_guard<std::mutex> lock(device_->mutex_);
        // The distance from the cursor round to the end of the last Lock: end 200, cursor 700 and
        // size 1000 give 500. Adding size() first keeps the unsigned difference from going below
        // zero.
        ahead_ = (lockEnd_ + size() - cursor_) % size();
    }
    bool Restore() override { return true; }

    // Moves the cursor on by `milliseconds` of sound, never past the written bytes.
    void AdvanceLocked(uint32_t milliseconds) {
        if (!playing_) return;
        // Whole samples are taken and the thousandths carried over, so short sleeps lose no time
        // to rounding: 15 ms at 22050 Hz is 330.75 samples, which gives 330 now and 331 on the
        // next call.
        samplesDue_ += uint64_t(milliseconds) * rate_;
        const uint64_t samples = samplesDue_ / 1000;
        samplesDue_ %= 1000;
        uint32_t n = uint32_t(std::min<uint64_t>(samples * blockAlign_, ahead_));
        ahead_ -= n;
        while (n > 0) {
            const uint32_t run = std::min(n, size() - cursor_);
            device_->Heard(memory_.data() + cursor_, run);
            cursor_ = (cursor_ + run) % size();
            n -= run;
        }
    }

private:
    uint32_t size() const { return uint32_t(memory_.size()); }

    WavDevice* device_;
    std::vector<uint8_t> memory_;
    uint32_t blockAlign_;
    uint32_t rate_;
    uint32_t cursor_ = 0;
    uint32_t ahead_ = 0;
    uint32_t lockEnd_ = 0;
    uint64_t samplesDue_ = 0;
    bool playing_ = false;
};

WavDevice::WavDevice(const char* path) : file_(std::fopen(path, "wb")) {
    if (!file_) return;
    const uint8_t placeholder[kWavHeaderBytes] = {};
    if (std::fwrite(placeholder, 1, sizeof placeholder, file_) != sizeof placeholder) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

WavDevice::~WavDevice() {
    if (!file_) return;
    uint8_t header[kWavHeaderBytes];
    // Capped so that data plus header still fits a 32-bit size.
    const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes_, UINT32_MAX - kWavHeaderBytes));
    writeWavHeader(header, format_, data);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    std::fclose(file_);
}

StreamBuffer* WavDevice::CreateStreamBuffer(const WaveFormat& format, uint32_t bytes) {
    // A buffer of zero bytes would make the stream's modulo divide by zero.
    if (!file_ || bytes == 0 || format.blockAlign == 0) return nullptr;
    WavStream* stream = new (std::nothrow) WavStream(this, bytes, format.blockAlign, format.sampleRate);
    if (!stream) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    stream_ = stream;
    return stream;
}

void WavDevice::Sleep(uint32_t milliseconds) {
    if (milliseconds != OutputStage::kPollMilliseconds) {
        // This lock ends before the real sleep below, so other threads can use the stream
        // meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stream_) stream_->AdvanceLocked(milliseconds);
    }
    // Real time enough for the decoder to run meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Runs with the mutex already held by Sleep, so locking it here would deadlock.
void WavDevice::Heard(const uint8_t* bytes, uint32_t count) {
    if (file_ && std::fwrite(bytes, 1, count, file_) == count) dataBytes_ += count;
}
