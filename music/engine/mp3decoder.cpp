// The decoder stage's set-up, its thread and the frame loop.
#include "music/engine/mp3decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/eventbuffer.h"
#include "music/engine/events.h"
#include "music/engine/inputstage.h"
#include "music/engine/prefstore.h"
#include "music/engine/thread.h"
#include "music/engine/newsmall.h"

namespace {

constexpr int32_t kDefaultPriorityIndex = 5;
constexpr int kCoreLimitHz = 24000;
// Ten attempts have nine waits of 5 ms between them, so a needed event is given up after about 45
// ms of waiting at most.
constexpr int32_t kNeededEventAttempts = 10;
constexpr int32_t kNeededEventWaitMilliseconds = 5;

}  // namespace

Mp3Decoder* Mp3Decoder::Create(EngineContext* context) { return new (std::nothrow) Mp3Decoder(context); }

Mp3Decoder::Mp3Decoder(EngineContext* context) : DecoderStage(context) {}

Mp3Decoder::~Mp3Decoder() {
    // No wake of the input reaches this stage from here on.
    if (inputStage_) inputStage_->RemoveConsumer(this);
    if (decoderThread_) {
        // The thread tests exiting_ in its loops and leaves quietly on kErrorInterrupt, so both
        // signals must be given before Join.
        BeginExit();
        if (frames_) frames_->Interrupt();
        decoderThread_->Join();
        if (EngineLog* log = Log()) log->Log(kLogDecode, "Decoder thread ended.\n");
        delete decoderThread_;
        decoderThread_ = nullptr;
    }
    if (songFile_) std::fclose(songFile_);
}

EngineLog* Mp3Decoder::Log() const { return context_ ? context_->log : nullptr; }

void Mp3Decoder::SetInputStage(InputStage* input) {
    // The old input would otherwise go on waking this stage after its commits. Setting the same
    // input again keeps the link.
    if (inputStage_ && inputStage_ != input) inputStage_->RemoveConsumer(this);
    DecoderStage::SetInputStage(input);
    if (input) input->SetConsumer(this);
}

void Mp3Decoder::SetOutputStage(OutputStage* output) { DecoderStage::SetOutputStage(output); }

int32_t Mp3Decoder::Clear() {
    if (frames_) return frames_->Clear();
    return kErrorSuccess;
}

int32_t Mp3Decoder::Prepare(PullBuffer* input, EventBuffer** frames) {
    if (!frames) return kErrorInvalidParameter;
    *frames = nullptr;
    inputBuffer_ = input;
    // The thread writes the ring it was started with: a second call keeps both.
    if (!frames_) {
        frames_ = new (std::nothrow) EventBuffer(kInitialRingSize, 0, context_);
        outputBuffer_ = frames_;
        if (!frames_ || frames_->GetSize() == 0) return kErrorAllocationFailed;
    }
    *frames = frames_;
    if (!decoderThread_) {
        // A stage or ring without its locks gets no thread either.
        Thread* thread = Ready() && frames_->Ready() ? NewPlatformThread() : nullptr;
        if (!thread || !thread->Create(DecoderThread, this)) {
            delete thread;
            return kErrorDecoderThreadFailed;
        }
        decoderThread_ = thread;
    }
    return kErrorSuccess;
}

int32_t Mp3Decoder::EnableEqualizer(int32_t flag) {
    // Only the low byte is kept, so 256 stores 0.
    mpa_eq_enabled = flag & 0xFF;
    return kErrorSuccess;
}

int32_t Mp3Decoder::SetEqualizer(const float* gains) {
    // The array must hold as many values as mpa_eq_gains; null leaves the present gains.
    if (gains) std::memcpy(mpa_eq_gains, gains, sizeof mpa_eq_gains);
    return kErrorSuccess;
}

std::vector<std::string> Mp3Decoder::SupportedExtensions() { return {"MP3", "MP2", "MP1"}; }

// Posts an event the output cannot do without. Each attempt makes a new one, because PostEvent
// takes the event even when it refuses it. kErrorInvalidParameter is retried like a lack of
// memory, since `make` may itself have answered null. Any other code, success and kErrorInterrupt
// included, goes back at once.
template <class Make>
int32_t Mp3Decoder::PostNeededEvent(Make make) {
    for (int32_t attempt = 1;; ++attempt) {
        const int32_t code = frames_->PostEvent(make());
        if (code != kErrorAllocationFailed && code != kErrorInvalidParameter) return code;
        if (attempt == kNeededEventAttempts || exiting_) return kErrorAllocationFailed;
        // A wake taken here only saves the thread a turn.
        sleepSemaphore_.WaitFor(kNeededEventWaitMilliseconds);
    }
}

// Runs on the decoder thread once the stream information is known. It starts the core, asks it for
// the output format, sizes the ring to fit whole frames and posts the format, all before
// DecodeFrames writes the first frame.
int32_t Mp3Decoder::InitializeDecoder() {
    if (!eventTarget_ || !inputStage_ || !outputStage_ || !inputBuffer_ || !frames_) return kErrorNullValue;
    const int32_t code = EnsureStreamHeader();
    if (code != kErrorSuccess) return code;
    init_ = mpa_dispatch_table[0].init;
    info_ = mpa_dispatch_table[0].info;
    decode_ = mpa_dispatch_table[0].decode;
    if (!init_(&header_, LockedFrameSize(), 0, 0, 0, kCoreLimitHz)) {
        if (EngineLog* log = Log()) log->Log(kLogDecode, "The decoder core refused the stream.\n");
        return kErrorDecoderInitFailed;
    }
    DecoderInfo info;
    info_(&info);
    // The channel count is a divisor below, and a frame without values would have no bytes to size
    // the ring by.
    if (info.channels <= 0 || info.outputValues <= 0) return kErrorDecoderInitFailed;
    // outputValues counts the samples of all channels together: 2304 values of 16 bits make 4608
    // bytes, and with two channels 1152 samples per frame.
    decodedFrameBytes_ = info.outputValues * info.bitsPerSample / 8;
    PcmFormat format;
    format.bitsPerSample = info.bitsPerSample;
    format.channels = info.channels;
    format.sampleRate = info.sampleRate;
    format.frameBytes = decodedFrameBytes_;
    format.samplesPerFrame = info.outputValues / info.channels;

    int32_t kilobytes = kMinimumRingKilobytes;
    PrefStore* prefs = context_ ? context_->prefs : nullptr;
    // Set again on failure, in case the call wrote to the variable before it failed.
    if (!prefs || prefs->GetOutputBufferSize(&kilobytes) != kErrorSuccess) kilobytes = kMinimumRingKilobytes;
    kilobytes = std::clamp(kilobytes, kMinimumRingKilobytes, kMaximumRingKilobytes);
    const uint32_t bytes = uint32_t(kilobytes) * 1024;
    // Rounded down to whole frames, so that full frames written one after another end exactly at
    // the ring's end and need no overflow area. With 4608-byte frames, 65536 bytes become 14
    // frames or 64512 bytes.
    const int32_t resized = frames_->Resize(bytes / uint32_t(decodedFrameBytes_) * uint32_t(decodedFrameBytes_), 0);
    if (resized != kErrorSuccess) {
        ReportError("The output buffer could not be sized.");
        if (EngineLog* log = Log()) log->Error("Output buffer resize failed.");
        return resized;
    }
    return PostNeededEvent([&] { return NewSmall<OutputConfigEvent>(format); });
}

int32_t Mp3Decoder::SeekToFrame(int32_t frame) {
    if (frame < 0) frame = 0;
    nextFrame_ = frame;
    int64_t offset;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        const XingInfo* x = xing_.get();
        // The seek table is used only when the frame count is there too, as it is looked up by
        // percentage: frame 500 of 2000 asks for 25. Without them all frames are taken to be
        // equally long: frame 100 at 417 bytes gives offset 41700. The lock ends before the input
        // is moved, so it is never held across the input's Seek.
        if (x && (x->flags & XingInfo::kFrameCountFlag) && (x->flags & XingInfo::kSeekTableFlag)) {
            offset = XingSeekOffset(x->seekTable, streamLength_, double(frame) * 100.0 / double(x->frameCount));
        } else {
            offset = int64_t(frameSize_ > 0 ? frameSize_ : 0) * frame;
        }
    }
    int64_t position = 0;
    if (inputStage_) inputStage_->Seek(&position, offset, SEEK_SET);
    // The Layer III reservoir still holds bytes from before the seek.
    restartCore_ = true;
    // Counted last, when the input has already been moved: DecodeFrames and AtEndOfStream compare
    // this count to notice a seek and start again from the new frame number.
    ++seeks_;
    return kErrorSuccess;
}

void Mp3Decoder::WakeInput() {
    if (inputStage_) inputStage_->Wake();
}

// Starts the core afresh from the stored header, so that nothing kept from earlier frames goes
// into the next one. Before InitializeDecoder has set init_ this does nothing.
void Mp3Decoder::StartCore() {
    if (init_) init_(&header_, LockedFrameSize(), 0, 0, 0, kCoreLimitHz);
}

void Mp3Decoder::DecoderThread(void* argument) { static_cast<Mp3Decoder*>(argument)->RunThread(); }

// Takes the thread through its phases in fixed order: first wake, stream check, stream
// information, decoder start, decoding. Each needs what the one before it found. kErrorInterrupt
// ends the thread without a report; other failures are logged and reported first.
void Mp3Decoder::RunThread() {
    EngineLog* log = Log();
    sleepSemaphore_.Wait();
    // The first wake may be the one that ends the stage, so this is tested before the input is
    // touched.
    if (exiting_) return;
    // A file input's thread sleeps until its first wake too; without this one no bytes would
    // arrive for the stream check.
    WakeInput();
    int32_t code = CanDecode();
    if (code == kErrorInterrupt) return;
    if (code != kErrorSuccess) {
        if (log) log->Error("Stream check failed.\n");
        ReportError("%s", kCannotPlayText);
        return;
    }
    code = ExtractMediaInfo();
    if (code == kErrorInterrupt) return;
    if (code != kErrorSuccess) {
        if (log) log->Error("Reading the stream information failed: %d\n", code);
        ReportError("%s", kCannotPlayText);
        return;
    }
    code = InitializeDecoder();
    if (code == kErrorInterrupt) return;
    if (code != kErrorSuccess) {
        if (log) log->Error("Decoder start failed: %d\n", code);
        ReportError("The decoder could not be started.");
        return;
    }
    int32_t priority = kDefaultPriorityIndex;
    if (!context_ || !context_->prefs || context_->prefs->GetDecoderThreadPriority(&priority) != kErrorSuccess) {
        priority = kDefaultPriorityIndex;
    }
    decoderThread_->SetPriority(priority);
    if (exiting_) return;
    DecodeFrames();
}

// A wake does not prove that the pause is over, so the flag is tested again after each. False
// means the thread is to end.
bool Mp3Decoder::WaitWhilePaused() {
    while (paused_ && !exiting_) pauseSemaphore_.Wait();
    return !exiting_;
}

bool Mp3Decoder::AtEndOfStream() {
    // Read before the event is posted, so that a seek during the attempts ends the loop below at
    // once and is not slept through.
    const uint32_t seen = seeks_;
    const int32_t posted = PostNeededEvent([] { return NewSmall<EndOfStreamEvent>(); });
    if (posted == kErrorInterrupt) return false;
    if (posted != kErrorSuccess) {
        // Without its end the output would wait for more sound for ever.
        ReportError("%s", kWriteFailedText);
        return false;
    }
    // Lingers, so that a seek can bring more to decode.
    while (!exiting_ && seeks_ == seen) {
        // A wake for another reason, such as a commit of the input, only repeats the test.
        if (Sleep()) return false;
    }
    return !exiting_;
}

// Each outer turn posts one frame number, and the inner loop tries until that frame is written.
// `break` goes on to the next number, be it the following frame or a seek's target; `continue`
// tries the same frame again. Reservations in both rings are given back before a sleep or a retry.
void Mp3Decoder::DecodeFrames() {
    EngineLog* log = Log();
    while (!exiting_) {
        if (!WaitWhilePaused()) return;
        // Reads and resets the flag in one step, so a seek that sets it just afterwards is not
        // lost but restarts the core on a later turn.
        if (restartCore_.exchange(false)) StartCore();
        // Taken before nextFrame_ is read: a seek that is counted later shows up after ReadData,
        // and the number is posted anew.
        const uint32_t seen = seeks_;
        // Posted ahead of the frame's bytes, so the reader meets the number first. A number lost
        // for lack of memory is tolerated, unlike the format or the end of the stream; only an
        // interrupt stops decoding here.
        if (frames_->PostEvent(NewSmall<FrameNumberEvent>(nextFrame_)) == kErrorInterrupt) return;
        // Attempts at one frame. No reservation is held while the thread
        // sleeps, so a seek's clearing of either ring never waits for a read.
        for (;;) {
            if (!WaitWhilePaused()) return;
            uint8_t* in = nullptr;
            uint32_t size = kFrameReadSize;
            int32_t code = ReadData(&in, &size, true);
            if (code == kErrorInterrupt) return;
            // A seek came meanwhile: the frame gets its new number first.
            if (seeks_ != seen) {
                if (code == kErrorSuccess) ReleaseData(0);
                break;
            }
            if (code == kErrorEndOfStream) {
                if (!AtEndOfStream()) return;
                break;
            }
            if (code != kErrorSuccess) {
                ReportError("%s", kReadFailedText);
                if (log) log->Error("Input read failed: %s\n", "");
                return;
            }
            uint8_t* out = nullptr;
            code = frames_->BeginWrite(&out, uint32_t(decodedFrameBytes_));
            // The output ring is full. The input goes back unused, and after a wake the same frame
            // is read again.
            if (code == kErrorBufferTooSmall) {
                ReleaseData(0);
                if (Sleep()) return;
                continue;
            }
            if (code != kErrorSuccess) {
                ReleaseData(0);
                if (code == kErrorInterrupt) return;
                ReportError("%s", kWriteFailedText);
                if (log) log->Error("Frame write failed: %s (%d)\n", "", code);
                return;
            }
            // The core gets the length of the block: a frame that runs past
            // the data (the cut-off last one) is not decoded.
            const DecodeResult result = decode_(in, int(size), out);
            // The core used nothing, so there is no whole frame here. Both reservations are closed
            // empty, AdvanceFrame looks for the next frame, and the core starts afresh because the
            // data no longer follows on. nextFrame_ stays, as no frame was written.
            if (result.inputBytes <= 0) {
                ReleaseData(0);
                frames_->EndWrite(0);
                code = AdvanceFrame();
                if (code == kErrorInterrupt) return;
                if (code == kErrorEndOfStream) {
                    if (!AtEndOfStream()) return;
                    break;
                }
                if (code != kErrorSuccess) {
                    if (log) log->Error("Resynchronisation failed: %d\n", code);
                    ReportError("No further frame was found; the data may be damaged.");
                    return;
                }
                StartCore();
                continue;
            }
            // Never releases more than was reserved: if the core reports 420 bytes for a block of
            // 400, 400 are released.
            ReleaseData(std::min(uint32_t(result.inputBytes), size));
            // The input's thread may be asleep for want of room, which the release has just made.
            WakeInput();
            code = frames_->EndWrite(uint32_t(result.outputBytes));
            if (code != kErrorSuccess) {
                if (code == kErrorInterrupt) return;
                if (log) log->Error("Frame commit failed: %d\n", code);
                ReportError("%s", kWriteFailedText);
                return;
            }
            // Counted only after the commit, so a frame that took several attempts keeps its
            // number.
            ++nextFrame_;
            break;
        }
    }
}
