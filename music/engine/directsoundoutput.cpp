/*
 * Plays decoded PCM by moving whole frames from the ring into a looping device buffer on a thread
 * of its own. RunThread loops over NextFrame, which handles queued events and waits until a frame
 * is ready, and WriteFrame, which waits for room and copies it. Both call UpdateBufferState, which
 * turns the movement of the play cursor into byte counts and drives the pre-buffering, playing,
 * full and drained states. A format event has to reach Init before frames can be read. Control
 * calls such as Pause and Clear share the buffer and its counters with the thread under
 * stateLock_, which is taken again by nested calls and so must be re-entrant.
 */
#include "music/engine/directsoundoutput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "music/engine/decoderstage.h"
#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/eventbuffer.h"
#include "music/engine/prefstore.h"
#include "music/engine/propertystore.h"
#include "music/engine/thread.h"
#include "music/engine/newsmall.h"

// Granules waiting in the device buffer and the ring together, refreshed by the sound-card thread
// after each pass that reaches WriteFrame; atomic so that it can be read without stateLock_.
std::atomic<uint32_t> outputLatency{0};

namespace {

constexpr uint32_t kGranuleSamples = 576;
constexpr int32_t kDefaultPriorityIndex = 5;
constexpr uint32_t kMaximumRate = 192000;
constexpr const char* kNoDeviceText = "The sound device could not be opened.";
constexpr const char* kDeviceFailedText = "The sound device stopped playing.";

}  // namespace

// Converts bytes of PCM into granules. With 1152 samples per frame and 4 bytes per sample block, a
// frame is 4608 bytes and counts as 2, so 46080 bytes give 20. A frame shorter than 576 samples
// still counts as one granule.
uint32_t OutputLatency(uint64_t bytes, uint32_t blockAlign, uint32_t samplesPerFrame) {
    if (blockAlign == 0 || samplesPerFrame == 0) return 0;
    // MPEG-1 Layer III frames hold two granules, the others one.
    const uint64_t granules = std::max<uint32_t>(1, samplesPerFrame / kGranuleSamples);
    return uint32_t(bytes * granules / (uint64_t(blockAlign) * samplesPerFrame));
}

// Gives back nullptr when there is no platform device or no memory; otherwise the caller owns the
// new stage.
DirectSoundOutput* DirectSoundOutput::Create(EngineContext* context) {
    std::unique_ptr<SoundDevice> device = NewPlatformSoundDevice();
    if (!device) return nullptr;
    return new (std::nothrow) DirectSoundOutput(context, std::move(device));
}

// The end event is allocated here, so finishing a song later needs no memory. Construction never
// fails outright: a failed device listing is remembered for Init to refuse, and a missing thread
// makes SetUrl refuse.
DirectSoundOutput::DirectSoundOutput(EngineContext* context, std::unique_ptr<SoundDevice> device)
    : OutputStage(context), device_(std::move(device)), songDone_(NewSmall<Event>(kEventSongDone)) {
    EngineLog* log = Log();
    if (!device_ || !device_->ListDevices(log)) enumerationFailed_ = true;
    // A stage without its locks or its end gets no thread either.
    if (Ready() && stateLock_.Ready() && songDone_) soundCardThread_ = NewPlatformThread();
    if (soundCardThread_ && !soundCardThread_->Create(SoundCardThread, this)) {
        delete soundCardThread_;
        soundCardThread_ = nullptr;
    }
    // Only a host that names a main window wants the system volume touched.
    SharedPropertyValue mainWindow;
    if (device_ && context && context->properties &&
        context->properties->GetProperty("MainWindow", &mainWindow) == kErrorSuccess && mainWindow) {
        mixerOpen_ = device_->OpenMixer(log);
        if (!mixerOpen_ && log) log->Error("The mixer could not be opened.");
    }
}

// Join waits for RunThread to return, so the request to exit comes first. The stream buffer is
// deleted only after that, because the thread uses it until its last pass.
DirectSoundOutput::~DirectSoundOutput() {
    BeginExit();
    if (device_ && mixerOpen_) device_->CloseMixer();
    if (soundCardThread_) {
        soundCardThread_->Join();
        delete soundCardThread_;
        soundCardThread_ = nullptr;
    }
    MutexLock lock(stateLock_);
    delete stream_;
    stream_ = nullptr;
}

EngineLog* DirectSoundOutput::Log() const { return context_ ? context_->log : nullptr; }

void DirectSoundOutput::WaitMilliseconds(uint32_t milliseconds) {
    if (device_) {
        device_->Sleep(milliseconds);
    } else {
        OutputStage::WaitMilliseconds(milliseconds);
    }
}

void DirectSoundOutput::WakeDecoder() {
    if (decoder_) decoder_->Wake();
}

// Without the sound-card thread nothing would ever take frames from the ring, so a song is refused
// before the base class starts on it.
int32_t DirectSoundOutput::SetUrl(const char* url) {
    if (!soundCardThread_) {
        ReportError("%s", kNoDeviceText);
        return kErrorThreadNotCreated;
    }
    return OutputStage::SetUrl(url);
}

// Returns 0 once a silent, stopped buffer exists for the format, and 1 on failure, which makes
// HandleFrameEvent end the thread.
int32_t DirectSoundOutput::Init(const PcmFormat& format) {
    EngineLog* log = Log();
    if (enumerationFailed_ || !device_ || device_->DeviceCount() <= 0) return 1;
    // The frame size must agree with the other fields, as all later byte counts build on it: 16
    // bits, 2 channels and 1152 samples require 4608. The last test keeps the buffer size computed
    // below within 32 bits.
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 || format.channels > 2 ||
        format.sampleRate <= 0 || uint32_t(format.sampleRate) > kMaximumRate || format.samplesPerFrame <= 0 ||
        format.frameBytes != format.bitsPerSample / 8 * format.channels * format.samplesPerFrame ||
        uint64_t(format.frameBytes) * kBufferFrames > UINT32_MAX) {
        return 1;
    }
    MutexLock lock(stateLock_);
    sampleRate_ = uint32_t(format.sampleRate);
    samplesPerFrame_ = uint32_t(format.samplesPerFrame);
    frameBytes_ = uint32_t(format.frameBytes);
    cooperativeWindow_ = context_ ? context_->window : 0;
    SharedPropertyValue handle;
    // A MainHwnd property, written as a decimal number, takes precedence over the window in the
    // context.
    if (properties_ && properties_->GetProperty("MainHwnd", &handle) == kErrorSuccess && handle) {
        cooperativeWindow_ = uintptr_t(std::strtoull(handle->Text().c_str(), nullptr, 10));
    }
    blockAlign_ = uint32_t(format.bitsPerSample / 8 * format.channels);
    bufferState_ = kBufferPreBuffering;
    // A new format gets a new buffer; the old one goes first.
    if (stream_) {
        delete stream_;
        stream_ = nullptr;
        initialised_ = false;
    }
    // The primary buffer is claimed once and kept across format changes; after a failure the flag
    // stays false, so another Init tries again.
    if (!primaryReady_) {
        switch (device_->ClaimPrimary(cooperativeWindow_)) {
            case SoundDevice::PrimaryResult::kOk:
                break;
            case SoundDevice::PrimaryResult::kCooperativeLevelFailed:
                if (log) log->Log(kLogOutput, "Setting the priority cooperative level failed.\n");
                return 1;
            case SoundDevice::PrimaryResult::kPrimaryBufferFailed:
                if (log) log->Log(kLogOutput, "Creating the primary buffer failed.\n");
                return 1;
            case SoundDevice::PrimaryResult::kFormatFailed:
                if (log) log->Log(kLogOutput, "Setting the primary buffer format failed.\n");
                return 1;
        }
        primaryReady_ = true;
    }
    // The marks are set in frames and kept in bytes, so they can be compared directly with
    // queued_.
    bufferBytes_ = kBufferFrames * frameBytes_;
    fullMark_ = kFullFrames * frameBytes_;
    startMark_ = kStartFrames * frameBytes_;
    refillMark_ = kRefillFrames * frameBytes_;
    waveFormat_.channels = uint16_t(format.channels);
    waveFormat_.sampleRate = sampleRate_;
    waveFormat_.bitsPerSample = uint16_t(format.bitsPerSample);
    waveFormat_.blockAlign = uint16_t(blockAlign_);
    waveFormat_.bytesPerSecond = blockAlign_ * sampleRate_;
    stream_ = device_->CreateStreamBuffer(waveFormat_, bufferBytes_);
    if (!stream_) {
        if (log) log->Log(kLogOutput, "Creating the streaming buffer failed.\n");
        return 1;
    }
    initialised_ = true;
    // This has to follow the assignments above: it uses stream_, bufferBytes_ and the sample width
    // to fill the new buffer with silence, and resets the counters left from the old one.
    ClearBuffer();
    return 0;
}

// Maps the mixer's own range to 0 to 100, rounded to the nearest percent. An empty range gives 0
// instead of a division by zero.
int32_t DirectSoundOutput::GetVolume() {
    uint32_t value = 0, minimum = 0, maximum = 0;
    if (!mixerOpen_ || !device_->GetMixerVolume(&value, &minimum, &maximum) || maximum <= minimum) return 0;
    return int32_t(std::lround(double(value - minimum) * 100.0 / double(maximum - minimum)));
}

// The percentage is clamped first, so 150 acts as 100. The product is 64 bits wide because a large
// mixer range times 100 can exceed 32 bits. In a range of 0 to 65535, 50 percent becomes 32767,
// which GetVolume rounds back to 50.
int32_t DirectSoundOutput::SetVolume(int32_t percent) {
    uint32_t value = 0, minimum = 0, maximum = 0;
    if (!mixerOpen_ || !device_->GetMixerVolume(&value, &minimum, &maximum) || maximum < minimum) return 1;
    const uint32_t p = uint32_t(std::clamp(percent, 0, 100));
    return device_->SetMixerVolume(minimum + uint32_t(uint64_t(p) * (maximum - minimum) / 100));
}

// Returns the buffer to pre-buffering: stopped, rewound, silent and with nothing queued.
// bytesPlayed_ and cursorTravel_ are kept, so the elapsed time and the stall check carry on across
// it.
void DirectSoundOutput::ClearBuffer() {
    MutexLock lock(stateLock_);
    if (!stream_) return;
    stream_->Stop();
    playing_ = false;
    stream_->SetPosition(0);
    uint8_t *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // A lost buffer is restored and locked once more. If that fails too, the old sound stays in
    // memory but the counters below are still reset.
    SoundResult locked = stream_->Lock(0, bufferBytes_, &first, &firstBytes, &second, &secondBytes);
    if (locked == SoundResult::kLost && stream_->Restore()) {
        locked = stream_->Lock(0, bufferBytes_, &first, &firstBytes, &second, &secondBytes);
    }
    if (locked == SoundResult::kOk) {
        // 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed around 0.
        const uint8_t silence = waveFormat_.bitsPerSample == 8 ? 0x80 : 0;
        if (first) std::memset(first, silence, firstBytes);
        if (second) std::memset(second, silence, secondBytes);
        stream_->Unlock(first, firstBytes, second, secondBytes);
    }
    writeCursor_ = 0;
    lastPlayCursor_ = 0;
    queued_ = 0;
    audioQueued_ = 0;
    // The silence counted so far is gone with the buffer.
    endSilence_ = 0;
    bufferState_ = kBufferPreBuffering;
    wantPlay_ = false;
}

// With clear false this does nothing and still reports success.
int32_t DirectSoundOutput::Reset(bool clear) {
    if (clear) ClearBuffer();
    return kErrorSuccess;
}

int32_t DirectSoundOutput::Clear() {
    {
        MutexLock lock(stateLock_);
        // Leaving drain mode first keeps the next song from being treated as the tail of this one.
        draining_ = false;
        ClearBuffer();
    }
    return PipelineStage::Clear();
}

// The queue, the cursors and wantPlay_ are left alone, so Resume goes on at the same place. With
// running_ false, UpdateBufferState cannot restart the device while paused.
int32_t DirectSoundOutput::Pause() {
    {
        MutexLock lock(stateLock_);
        running_ = false;
        if (stream_ && playing_) stream_->Stop();
        playing_ = false;
    }
    return OutputStage::Pause();
}

int32_t DirectSoundOutput::Resume() {
    {
        MutexLock lock(stateLock_);
        running_ = true;
        // A buffer that has not yet reached its start mark has wantPlay_ false and stays stopped
        // here; UpdateBufferState starts it when enough is queued.
        if (stream_ && wantPlay_ && !playing_) TryPlayLocked();
    }
    return OutputStage::Resume();
}

// Needs stateLock_ held and a non-null stream_. Refusals in a row add up in deviceFailures_, which
// ends playback at kDeviceRetries, and one success sets it back to 0.
void DirectSoundOutput::TryPlayLocked() {
    SoundResult result = stream_->Play();
    if (result == SoundResult::kLost && stream_->Restore()) result = stream_->Play();
    playing_ = result == SoundResult::kOk;
    // A refusal is tried again at the next state update.
    if (playing_) {
        deviceFailures_ = 0;
    } else {
        ++deviceFailures_;
    }
}

// Silence raises queued_ but not audioQueued_, so it keeps the device fed without counting as
// song. The caller already holds stateLock_, and WriteStreamBuffer takes it again.
void DirectSoundOutput::WriteSilenceLocked(uint32_t bytes) {
    uint32_t written = 0;
    WriteStreamBuffer(&written, false, bytes);
}

// Accounts for what the device played since the last call, then moves the state on. It returns the
// new state, or -1 without a stream. frameWaiting tells a drained buffer that a frame is ready, so
// it should start afresh instead of adding more silence.
int32_t DirectSoundOutput::UpdateBufferState(bool frameWaiting) {
    MutexLock lock(stateLock_);
    if (!stream_) return -1;
    uint32_t play = lastPlayCursor_;
    // A cursor that cannot be read or lies outside the buffer counts as not having moved.
    if (!stream_->GetPlayCursor(&play) || play >= bufferBytes_) play = lastPlayCursor_;
    // Handles the wrap: in a buffer of 1000 bytes, going from 900 to 100 gives (100 + 1000 - 900)
    // % 1000 = 200. A full lap between two calls would look like no movement, so calls must come
    // more often than that.
    const uint32_t advanced = (play + bufferBytes_ - lastPlayCursor_) % bufferBytes_;
    lastPlayCursor_ = play;
    cursorTravel_ += advanced;
    // Only the part of the movement covered by audioQueued_ counts as heard; while draining, the
    // rest is silence after the song.
    const uint32_t heard = std::min(advanced, audioQueued_);
    bytesPlayed_ += heard;
    audioQueued_ -= heard;
    if (draining_) endSilence_ += advanced - heard;
    if (advanced > queued_) {
        // The card ran past what was written: the next sound goes right at the cursor.
        queued_ = 0;
        writeCursor_ = play;
    } else {
        queued_ -= advanced;
    }
    switch (bufferState_) {
        case kBufferPreBuffering:
            // At the end of a song even a short rest is played.
            if (queued_ > startMark_ || (draining_ && audioQueued_ > 0)) {
                bufferState_ = kBufferPlaying;
                wantPlay_ = true;
            }
            break;
        case kBufferPlaying:
        case kBufferFull:
            // Less than a frame is left, so silence is put behind it. With 100 bytes left the
            // queue becomes refillMark_ + 100, and it falls below refillMark_ only once those 100
            // bytes have been played, so the drained state below can clear the buffer without
            // cutting them off.
            if (queued_ < frameBytes_) {
                WriteSilenceLocked(refillMark_);
                bufferState_ = kBufferDrained;
            } else {
                bufferState_ = queued_ < fullMark_ ? kBufferPlaying : kBufferFull;
            }
            break;
        case kBufferDrained:
            // At the end of a song silence goes on playing for a while, once
            // the last frame is written.
            if (queued_ < refillMark_) {
                if (draining_ && !frameWaiting) {
                    WriteSilenceLocked(refillMark_);
                } else {
                    // Back to pre-buffering, the one way out of the drained state. WriteFrame
                    // waits for it, so sound restarts with a filled buffer after a gap.
                    ClearBuffer();
                }
            }
            break;
    }
    // This both starts a buffer that has just reached its mark and repeats a refused start on each
    // update.
    if (running_ && wantPlay_ && !playing_) TryPlayLocked();
    return bufferState_;
}

// Writes one frame from the ring, or silence when fromRing is false; length matters only for
// silence. A device failure returns success with *written at 0, so callers must check both.
int32_t DirectSoundOutput::WriteStreamBuffer(uint32_t* written, bool fromRing, uint32_t length) {
    *written = 0;
    uint8_t* source = nullptr;
    if (fromRing) {
        if (!frames_) return kErrorNullValue;
        const int32_t code = frames_->BeginRead(&source, frameBytes_);
        if (code != kErrorSuccess) return code;
        length = frameBytes_;
    }
    MutexLock lock(stateLock_);
    uint8_t *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    SoundResult locked = SoundResult::kFailed;
    if (stream_ && length <= bufferBytes_) {
        locked = stream_->Lock(writeCursor_, length, &first, &firstBytes, &second, &secondBytes);
        if (locked == SoundResult::kLost && stream_->Restore()) {
            locked = stream_->Lock(writeCursor_, length, &first, &firstBytes, &second, &secondBytes);
        }
    }
    // Also reached without a stream or when length exceeds the buffer. EndRead(0) closes the read
    // without consuming the frame, so it can be tried again.
    if (locked != SoundResult::kOk) {
        if (EngineLog* log = Log()) log->Log(kLogOutput, "Writing to the streaming buffer failed.\n");
        ++deviceFailures_;
        if (fromRing) frames_->EndRead(0);
        return kErrorSuccess;
    }
    // The locked range may wrap and come as two pieces. With 1000 bytes, a cursor at 900 and a
    // length of 300, the first holds 100 bytes and the second the other 200.
    const uint32_t inFirst = std::min(firstBytes, length);
    const uint32_t inSecond = std::min(secondBytes, length - inFirst);
    const uint8_t silence = waveFormat_.bitsPerSample == 8 ? 0x80 : 0;
    if (source) {
        std::memcpy(first, source, inFirst);
        if (inSecond) std::memcpy(second, source + inFirst, inSecond);
    } else {
        std::memset(first, silence, inFirst);
        if (inSecond) std::memset(second, silence, inSecond);
    }
    stream_->Unlock(first, firstBytes, second, secondBytes);
    writeCursor_ = (writeCursor_ + length) % bufferBytes_;
    queued_ = std::min(queued_ + length, bufferBytes_);
    if (fromRing) {
        // Everything queued up to the end of this frame must play before the frame has been heard,
        // including silence ahead of it. After 200 bytes of silence, a frame of 4608 bytes makes
        // this 4808.
        audioQueued_ = queued_;
        // The end event overtakes a frame that ends right at it: silence
        // counted before such a late last frame does not follow the song.
        endSilence_ = 0;
    }
    deviceFailures_ = 0;
    *written = length;
    return fromRing ? frames_->EndRead(frameBytes_) : kErrorSuccess;
}

// Tells whether a whole frame, an event or nothing is next; closing the read with 0 leaves the
// frame for WriteStreamBuffer.
int32_t DirectSoundOutput::PeekFrame() {
    if (!frames_) return kErrorNullValue;
    uint8_t* block = nullptr;
    const int32_t code = frames_->BeginRead(&block, frameBytes_);
    if (code == kErrorSuccess) frames_->EndRead(0);
    return code;
}

// Adds up the waits during which the cursor did not move. It compares total travel, not position,
// which could match again after a lap. Callers start seen at UINT64_MAX so that the first look
// counts as movement, and must call UpdateBufferState before each look, since only that advances
// cursorTravel_.
bool DirectSoundOutput::CursorStood(uint64_t* seen, uint32_t* stood, uint32_t waited) {
    uint64_t travel;
    {
        MutexLock lock(stateLock_);
        travel = cursorTravel_;
    }
    if (travel != *seen) {
        *seen = travel;
        *stood = 0;
    } else {
        *stood += waited;
    }
    return *stood >= kDeviceStallMilliseconds;
}

// Called once NextFrame has found a frame. It waits while the buffer is full or drained; without a
// stream the state is -1 and the travel stands still, so the wait ends as a stall.
int32_t DirectSoundOutput::WriteFrame() {
    if (exiting_) return kErrorInterrupt;
    uint64_t seen = UINT64_MAX;
    uint32_t stood = 0;
    for (;;) {
        const int32_t state = UpdateBufferState(true);
        if (state == kBufferPreBuffering || state == kBufferPlaying) break;
        // A cursor that stands never makes room: the card failed.
        if (CursorStood(&seen, &stood, kFullWaitMilliseconds)) deviceFailures_ = kDeviceRetries;
        // Paused or failing: the frame stays in the ring.
        if (paused_ || deviceFailures_ >= kDeviceRetries) return kErrorNotPlaying;
        WaitMilliseconds(kFullWaitMilliseconds);
        if (exiting_) return kErrorInterrupt;
    }
    uint32_t written = 0;
    const int32_t code = WriteStreamBuffer(&written, true, frameBytes_);
    // Nothing was written because the device failed; the wait keeps RunThread from retrying in a
    // tight loop.
    if (code == kErrorSuccess && written == 0) WaitMilliseconds(kFullWaitMilliseconds);
    return code;
}

// Splits the seconds for display: 3725 becomes 1 hour, 2 minutes and 5 seconds. Without memory for
// the event lastPostedSeconds_ stays as it was, so the drain loop tries again.
void DirectSoundOutput::PostElapsed(uint64_t seconds) {
    ElapsedTimeEvent* event = NewSmall<ElapsedTimeEvent>();
    if (!event) return;
    event->hours = int32_t(std::min<uint64_t>(seconds / 3600, INT32_MAX));
    event->minutes = int32_t(seconds % 3600 / 60);
    event->seconds = int32_t(seconds % 60);
    event->elapsedSeconds = float(seconds);
    lastPostedSeconds_ = int64_t(seconds);
    Post(event);
}

// While numbers follow one another, the time comes from the bytes the device has played. After a
// jump it is computed from the number: frame 1000 with 1152 samples of 4 bytes is 4608000 bytes,
// which at 44100 Hz is 26 seconds. A negative number counts as 0.
void DirectSoundOutput::OnFrameNumber(int32_t frame) {
    uint64_t seconds;
    {
        MutexLock lock(stateLock_);
        if (sampleRate_ == 0 || blockAlign_ == 0) return;
        // A jump (a seek) starts the count at the frame's place.
        if (int64_t(frame) != lastFrameNumber_ + 1) {
            bytesPlayed_ = uint64_t(blockAlign_) * samplesPerFrame_ * uint64_t(frame < 0 ? 0 : frame);
        }
        lastFrameNumber_ = frame;
        seconds = bytesPlayed_ / (uint64_t(blockAlign_) * sampleRate_);
    }
    PostElapsed(seconds);
}

// Takes ownership of the event and deletes it on every path. The result is false only when Init
// refused a format, which has then been reported.
bool DirectSoundOutput::HandleFrameEvent(FrameEvent* event) {
    bool keepGoing = true;
    switch (event->type) {
        case kFrameEventConfig:
            if (Init(static_cast<OutputConfigEvent*>(event)->format) != 0) {
                ReportError("%s", kNoDeviceText);
                keepGoing = false;
            }
            break;
        case kFrameEventReset:
            Reset(true);
            break;
        case kFrameEventNumber:
            OnFrameNumber(static_cast<FrameNumberEvent*>(event)->frameNumber);
            break;
        case kFrameEventEndOfStream: {
            MutexLock lock(stateLock_);
            draining_ = true;
            endSilence_ = 0;
            break;
        }
    }
    delete event;
    return keepGoing;
}

// Returns success only when a whole frame is waiting. *stop is set for errors already reported
// here, after which the thread must end; other codes are for RunThread to sort out.
int32_t DirectSoundOutput::NextFrame(bool* stop) {
    *stop = false;
    uint64_t drainSeen = UINT64_MAX;  // the cursor's travel at the last look while draining
    uint32_t drainStood = 0;          // milliseconds since it last moved
    for (;;) {
        if (exiting_) return kErrorInterrupt;
        const int32_t code = PeekFrame();
        if (code == kErrorSuccess || code == kErrorInterrupt) return code;
        if (code == kErrorNoDataAvailable || code == kErrorEndOfStream) {
            bool draining;
            {
                MutexLock lock(stateLock_);
                draining = draining_ || code == kErrorEndOfStream;
                // Entering drain mode through the ring's code, not through the event, has to
                // restart the silence count as well.
                if (draining && !draining_) endSilence_ = 0;
                draining_ = draining;
            }
            if (draining) {
                // Nothing more will come: the queued sound plays out.
                UpdateBufferState();
                // The song is done when all its sound has been heard and enough silence followed,
                // so the device's own delay does not cut the tail. At 44100 Hz and 4 bytes per
                // block, each millisecond of that silence is 176.4 bytes.
                bool done;
                uint64_t seconds;
                {
                    MutexLock lock(stateLock_);
                    // A stopped buffer has nothing left to play out.
                    done = audioQueued_ == 0 &&
                           (bufferState_ == kBufferPreBuffering ||
                            endSilence_ >= uint64_t(kEndSilenceMilliseconds) * blockAlign_ * sampleRate_ / 1000);
                    seconds = blockAlign_ && sampleRate_ ? bytesPlayed_ / (uint64_t(blockAlign_) * sampleRate_) : 0;
                }
                // No more frame numbers arrive by now, so the clock is moved from here, once per
                // changed second.
                if (int64_t(seconds) != lastPostedSeconds_) PostElapsed(seconds);
                if (done) return kErrorEndOfStream;
                // A card that refuses to play or whose cursor stands would
                // keep the song from ending: it failed.
                if (CursorStood(&drainSeen, &drainStood, kDrainWaitMilliseconds)) deviceFailures_ = kDeviceRetries;
                if (deviceFailures_ >= kDeviceRetries) return kErrorNotPlaying;
                WaitMilliseconds(kDrainWaitMilliseconds);
                // Going back to RunThread lets it block on the semaphore. The stall counters are
                // local, so time spent paused is not held against the device.
                if (paused_ || exiting_) return kErrorNoDataAvailable;
                continue;
            }
            // Following the cursor while the decoder catches up lets a
            // starving buffer end in silence, never in a loop of old sound.
            UpdateBufferState();
            WakeDecoder();
            if (PollWait()) return kErrorNoDataAvailable;
            continue;
        }
        if (code == kErrorEventPending) {
            FrameEvent* event = frames_->TakeEvent();
            if (event && !HandleFrameEvent(event)) {
                *stop = true;
                return code;
            }
            // Checked after each event, so a pause takes effect even when many events are queued.
            if (paused_) return code;
            continue;
        }
        ReportError("Internal playback error.");
        if (EngineLog* log = Log()) log->Error("Output thread read failed: %d\n", code);
        *stop = true;
        return code;
    }
}

void DirectSoundOutput::SoundCardThread(void* argument) { static_cast<DirectSoundOutput*>(argument)->RunThread(); }

void DirectSoundOutput::RunThread() {
    EngineLog* log = Log();
    // Nothing happens before the output is first resumed.
    pauseSemaphore_.Wait();
    if (!exiting_) {
        PreBufferDelay();
        int32_t priority = kDefaultPriorityIndex;
        // A failed lookup may have changed priority, so the default is set again.
        if (!context_ || !context_->prefs || context_->prefs->GetDecoderThreadPriority(&priority) != kErrorSuccess) {
            priority = kDefaultPriorityIndex;
        }
        soundCardThread_->SetPriority(priority);
    }
    while (!exiting_) {
        if (paused_) {
            pauseSemaphore_.Wait();
            continue;
        }
        // Frames cannot be read until a format has set frameBytes_, so up to then only events are
        // taken from the ring.
        if (!initialised_) {
            FrameEvent* event = frames_ ? frames_->TakeEvent() : nullptr;
            if (!event) {
                WakeDecoder();
                PollWait();
                continue;
            }
            if (!HandleFrameEvent(event)) {
                if (log) log->Log(kLogOutput, "Sound-card thread ended.\n");
                return;
            }
            continue;
        }
        bool stop = false;
        const int32_t code = NextFrame(&stop);
        if (stop) return;
        if (code == kErrorEndOfStream) {
            // Ownership passes on and songDone_ is empty afterwards; the thread returns at once,
            // so it is posted only once.
            Post(songDone_.release());
            return;
        }
        // Has to come before the test of code below: a failed device yields kErrorNotPlaying, and
        // going round again would loop without reporting it.
        if (deviceFailures_ >= kDeviceRetries) {
            ReportError("%s", kDeviceFailedText);
            if (log) log->Error("The streaming buffer failed %d times.\n", deviceFailures_.load());
            return;
        }
        if (paused_) continue;
        if (exiting_) break;
        if (code != kErrorSuccess) continue;
        // The result can be ignored: an unwritten frame is still in the ring and is found again on
        // the next pass, where the failure count is checked too.
        WriteFrame();
        {
            MutexLock lock(stateLock_);
            outputLatency = OutputLatency(uint64_t(queued_) + frames_->GetCount(), blockAlign_, samplesPerFrame_);
        }
        WakeDecoder();
        PostBufferStatus();
    }
    if (log) log->Log(kLogOutput, "Sound-card thread ended.\n");
}
