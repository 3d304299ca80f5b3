// The output stage over a streaming sound buffer: a sound-card thread takes
// PCM frames and frame events from the decoded-frame ring, keeps a looping
// buffer of 32 frames between 3 and 31 frames ahead of the play cursor,
// turns frame numbers into elapsed-time events, and publishes how much
// decoded sound still lies between the decoder and the loudspeaker. The
// sound system is reached through a SoundDevice (DirectSound on Windows).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "music/engine/events.h"
#include "music/engine/mutex.h"
#include "music/engine/outputstage.h"
#include "music/engine/soundoutput.h"

class Thread;

// Published globals: the Layer III granules (576 samples each) still between
// the decoder and the loudspeaker, written by the sound-card thread after
// every frame and read by the spectrum source without a lock.
extern std::atomic<uint32_t> outputLatency;

// Granules in `bytes` of decoded sound.
uint32_t OutputLatency(uint64_t bytes, uint32_t blockAlign, uint32_t samplesPerFrame);

class DirectSoundOutput final : public OutputStage {
public:
    static constexpr uint32_t kBufferFrames = 32;
    static constexpr uint32_t kFullFrames = 31;
    static constexpr uint32_t kStartFrames = 3;
    static constexpr uint32_t kRefillFrames = 4;
    static constexpr uint32_t kFullWaitMilliseconds = 50;
    // While the last frames play out; below one frame's length, so the
    // silence behind them is written in time.
    static constexpr uint32_t kDrainWaitMilliseconds = 10;
    // Silence played behind a song's last sound before its end is reported:
    // the sound system plays what the cursor passed a little later, and a
    // device released at once would cut it off.
    static constexpr uint32_t kEndSilenceMilliseconds = 100;
    // Device calls that fail in a row before the song is given up.
    static constexpr int32_t kDeviceRetries = 40;
    // A play cursor that stands this long while the output waits on it is a
    // failed device: as long as the writer gives a card that keeps failing.
    static constexpr uint32_t kDeviceStallMilliseconds = kDeviceRetries * kFullWaitMilliseconds;

    enum BufferState : int32_t {
        kBufferPreBuffering = 0,  // stopped; starts once more than kStartFrames are queued
        kBufferPlaying = 1,
        kBufferFull = 2,     // kFullFrames or more queued: the writer waits
        kBufferDrained = 3,  // less than a frame was left: silence was added
    };

    // Over the system's sound devices; null when memory runs out.
    static DirectSoundOutput* Create(EngineContext* context);
    DirectSoundOutput(EngineContext* context, std::unique_ptr<SoundDevice> device);
    ~DirectSoundOutput() override;

    // 0, or 1 when there is no device or the device refuses the format.
    int32_t Init(const PcmFormat& format) override;
    int32_t GetVolume() override;
    int32_t SetVolume(int32_t percent) override;
    int32_t Reset(bool clear) override;
    int32_t Clear() override;
    // Stops the sound and keeps what is queued; Resume plays on from there.
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t SetUrl(const char* url) override;

    // Writes `length` bytes at the write cursor: the next frame of the ring
    // (fromRing), else silence. *written is 0 when the buffer refused.
    int32_t WriteStreamBuffer(uint32_t* written, bool fromRing, uint32_t length);
    // The buffer's state after following the play cursor; -1 without a buffer.
    // With a frame waiting to be written, a drained buffer makes room for it
    // even at the end of a song, where it would otherwise play on in silence.
    int32_t UpdateBufferState(bool frameWaiting = false);
    // Waits for room, then writes the ring's next frame.
    int32_t WriteFrame();
    // 0 when a whole frame can be read before the next frame event, else the ring's code.
    int32_t PeekFrame();

protected:
    void WaitMilliseconds(uint32_t milliseconds) override;

private:
    static void SoundCardThread(void* argument);
    void RunThread();
    // The frame events and waits before the next write; 0 when a frame is
    // ready, kErrorEndOfStream when the song has played out, another code to stop.
    int32_t NextFrame(bool* stop);
    bool HandleFrameEvent(FrameEvent* event);
    void ClearBuffer();
    void TryPlayLocked();
    void WriteSilenceLocked(uint32_t bytes);
    void OnFrameNumber(int32_t frame);
    void PostElapsed(uint64_t seconds);
    void WakeDecoder();
    // Counts `waited` milliseconds against a cursor that has not moved since
    // the last look (*seen, *stood start at UINT64_MAX and 0); true once it
    // stood kDeviceStallMilliseconds.
    bool CursorStood(uint64_t* seen, uint32_t* stood, uint32_t waited);
    EngineLog* Log() const;

    std::unique_ptr<SoundDevice> device_;
    // Made with the stage, so that the song's end always reaches the Player.
    std::unique_ptr<Event> songDone_;
    bool enumerationFailed_ = false;
    bool primaryReady_ = false;
    bool mixerOpen_ = false;
    Thread* soundCardThread_ = nullptr;
    std::atomic<bool> initialised_{false};
    uintptr_t cooperativeWindow_ = 0;
    WaveFormat waveFormat_;

    // Guards everything below, the streaming buffer and every access to its memory.
    Mutex stateLock_;
    StreamBuffer* stream_ = nullptr;
    int32_t bufferState_ = kBufferPreBuffering;
    uint32_t bufferBytes_ = 0;
    uint32_t fullMark_ = 0;
    uint32_t frameBytes_ = 0;
    uint32_t startMark_ = 0;
    uint32_t refillMark_ = 0;
    uint32_t writeCursor_ = 0;
    uint32_t lastPlayCursor_ = 0;
    uint32_t queued_ = 0;       // written and not yet played, silence included
    uint32_t audioQueued_ = 0;  // from the play cursor to the end of the last frame written
    uint32_t sampleRate_ = 0;
    uint32_t samplesPerFrame_ = 0;
    uint32_t blockAlign_ = 0;
    bool wantPlay_ = false;      // pre-buffering is over: the buffer plays whenever the output runs
    bool playing_ = false;       // the buffer has been started and not stopped since
    bool running_ = false;       // between a resume and the next pause
    bool draining_ = false;      // the end of the stream came: the last frames play out
    uint64_t bytesPlayed_ = 0;   // sound heard since the last jump in frame numbers
    uint64_t endSilence_ = 0;    // silence the cursor passed since the song's last sound
    uint64_t cursorTravel_ = 0;  // bytes the play cursor has passed in all
    int64_t lastFrameNumber_ = -1;
    int64_t lastPostedSeconds_ = -1;
    std::atomic<int32_t> deviceFailures_{0};  // device calls failed in a row
};
