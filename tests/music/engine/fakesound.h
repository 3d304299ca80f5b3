// A sound card for the output tests: its clock advances only when the output
// sleeps (or the test moves it), its cursor plays the buffer as a real card
// would, and everything the cursor passes is kept as what was heard.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "coms/faultpoint.h"
#include "music/engine/outputstage.h"
#include "music/engine/soundoutput.h"

class FakeSound final : public SoundDevice {
public:
    // The calls the fault check has failed, in every card, since ForgetFailed.
    static std::set<std::string> Failed() {
        std::lock_guard<std::mutex> lock(failedMutex());
        return failedCalls();
    }
    static void ForgetFailed() {
        std::lock_guard<std::mutex> lock(failedMutex());
        failedCalls().clear();
    }
    struct Options {
        int32_t devices = 1;
        // A card that waits for the sound: its clock stands while the output
        // polls for the decoder, and its cursor never passes what was written
        // ahead of it, so however slow the decoder is, nothing underruns.
        bool waitsForSound = false;
        // How far the output's polls for the decoder move the clock otherwise:
        // more than asked is a thread that gets the processor back late.
        uint32_t pollMilliseconds = OutputStage::kPollMilliseconds;
        int32_t playFailures = 0;             // Play calls that fail before one succeeds
        bool playLost = false;                // the first Play finds the buffer lost; it stays lost until restored
        int32_t locksLost = 0;                // Lock calls that answer "lost"
        uint64_t cursorStopsAt = UINT64_MAX;  // from this clock time on the cursor stands (a hung card)
        bool mixer = false;                   // a volume control from 0 to 65535
        uint32_t volume = 32768;
    };

    explicit FakeSound(Options options) : options_(options) {}
    ~FakeSound() override = default;

    bool ListDevices(EngineLog*) override { return !failed("ListDevices"); }
    int32_t DeviceCount() override { return options_.devices; }
    PrimaryResult ClaimPrimary(uintptr_t) override {
        return failed("ClaimPrimary") ? PrimaryResult::kPrimaryBufferFailed : PrimaryResult::kOk;
    }

    StreamBuffer* CreateStreamBuffer(const WaveFormat& format, uint32_t bytes) override {
        if (failed("CreateStreamBuffer")) return nullptr;
        return new Stream(this, format, bytes);
    }

    void Sleep(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_ && now_ >= holdAt_) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holding_; });
            held_ = false;
        }
        if (milliseconds != OutputStage::kPollMilliseconds) {
            AdvanceLocked(milliseconds);
        } else if (!options_.waitsForSound) {
            AdvanceLocked(options_.pollMilliseconds);
        }
        lock.unlock();
        // Real time for the other threads of the pipeline.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    bool OpenMixer(EngineLog*) override { return options_.mixer && !failed("OpenMixer"); }
    bool GetMixerVolume(uint32_t* value, uint32_t* minimum, uint32_t* maximum) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!options_.mixer || failed("GetMixerVolume")) return false;
        *value = options_.volume;
        *minimum = 0;
        *maximum = 65535;
        return true;
    }
    int32_t SetMixerVolume(uint32_t value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!options_.mixer || failed("SetMixerVolume")) return 1;
        options_.volume = value;
        return 0;
    }
    uint32_t Volume() {
        std::lock_guard<std::mutex> lock(mutex_);
        return options_.volume;
    }

    // The next sleep at or after `milliseconds` of the clock blocks until Release.
    void HoldAt(uint64_t milliseconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
        holdAt_ = milliseconds;
    }
    bool WaitHeld(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Time passes for the card while the output does nothing.
    void AdvanceClock(uint32_t milliseconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        AdvanceLocked(milliseconds);
    }

    // The card's clock in milliseconds.
    uint64_t Now() {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    std::vector<uint8_t> Heard() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    uint64_t HeardBytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_.size();
    }
    int32_t MaxLiveBuffers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxLive_;
    }

private:
    static std::mutex& failedMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<std::string>& failedCalls() {
        static std::set<std::string> calls;
        return calls;
    }
    // Every call the real device makes on the system can fail, as it can there.
    static bool failed(const char* call) {
        if (!faultAt(FaultKind::kSoundDevice)) return false;
        std::lock_guard<std::mutex> lock(failedMutex());
        failedCalls().insert(call);
        return true;
    }

    class Stream final : public StreamBuffer {
    public:
        Stream(FakeSound* card, const WaveFormat& format, uint32_t bytes)
            : card_(card), format_(format), memory_(bytes) {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            card_->streams_.push_back(this);
            card_->maxLive_ = std::max(card_->maxLive_, int32_t(card_->streams_.size()));
        }
        ~Stream() override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            auto& s = card_->streams_;
            s.erase(std::remove(s.begin(), s.end(), this), s.end());
        }
        bool GetPlayCursor(uint32_t* offset) override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            if (failed("GetPlayCursor")) return false;
            *offset = cursor_;
            return true;
        }
        SoundResult Play() override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            if (card_->options_.playLost) {
                card_->options_.playLost = false;
                lost_ = true;
            }
            if (lost_) return SoundResult::kLost;
            if (failed("Play")) return SoundResult::kFailed;
            if (card_->options_.playFailures > 0) {
                --card_->options_.playFailures;
                return SoundResult::kFailed;
            }
            playing_ = true;
            return SoundResult::kOk;
        }
        bool Stop() override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            playing_ = false;
            return true;
        }
        bool SetPosition(uint32_t offset) override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            cursor_ = offset % size();
            ahead_ = 0;
            return true;
        }
        SoundResult Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                         uint32_t* secondBytes) override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            if (lost_) return SoundResult::kLost;
            if (card_->options_.locksLost > 0) {
                --card_->options_.locksLost;
                lost_ = true;
                return SoundResult::kLost;
            }
            if (offset >= size() || bytes > size() || failed("Lock")) return SoundResult::kFailed;
            *first = memory_.data() + offset;
            *firstBytes = std::min(bytes, size() - offset);
            *secondBytes = bytes - *firstBytes;
            *second = *secondBytes ? memory_.data() : nullptr;
            lockEnd_ = (offset + bytes) % size();
            return SoundResult::kOk;
        }
        void Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            ahead_ = (lockEnd_ + size() - cursor_) % size();
        }
        bool Restore() override {
            std::lock_guard<std::mutex> lock(card_->mutex_);
            if (failed("Restore")) return false;
            lost_ = false;
            return true;
        }

        void AdvanceLocked(uint32_t milliseconds) {
            if (!playing_ || card_->now_ >= card_->options_.cursorStopsAt) return;
            due_ += uint64_t(milliseconds) * format_.sampleRate;
            uint64_t n = due_ / 1000 * format_.blockAlign;
            due_ %= 1000;
            if (card_->options_.waitsForSound) n = std::min<uint64_t>(n, ahead_);
            ahead_ = n >= ahead_ ? 0 : ahead_ - uint32_t(n);
            while (n > 0) {
                const uint32_t run = uint32_t(std::min<uint64_t>(n, size() - cursor_));
                card_->heard_.insert(card_->heard_.end(), memory_.begin() + cursor_, memory_.begin() + cursor_ + run);
                cursor_ = (cursor_ + run) % size();
                n -= run;
            }
        }

    private:
        uint32_t size() const { return uint32_t(memory_.size()); }

        FakeSound* card_;
        WaveFormat format_;
        std::vector<uint8_t> memory_;
        uint32_t cursor_ = 0;
        uint32_t ahead_ = 0;
        uint32_t lockEnd_ = 0;
        uint64_t due_ = 0;
        bool playing_ = false;
        bool lost_ = false;
    };

    void AdvanceLocked(uint32_t milliseconds) {
        now_ += milliseconds;
        for (Stream* s : streams_) s->AdvanceLocked(milliseconds);
    }

    Options options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Stream*> streams_;
    std::vector<uint8_t> heard_;
    uint64_t now_ = 0;
    uint64_t holdAt_ = 0;
    bool holding_ = false;
    bool held_ = false;
    int32_t maxLive_ = 0;
};
