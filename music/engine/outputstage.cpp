/*
 * Runs a song's input, decoder and output as one chain. SetUrl connects them from the input
 * forward, each stage's ring becoming the next one's source, and Resume and SeekToFrame stop,
 * empty and restart them in a fixed order. The methods that change the chain hold mutex_, which
 * must be recursive because SeekToFrame calls Pause and Resume while it holds it.
 */
#include "music/engine/outputstage.h"

#include <chrono>
#include <ctime>
#include <new>
#include <thread>

#include "music/engine/decoderstage.h"
#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/eventbuffer.h"
#include "music/engine/events.h"
#include "music/engine/inputstage.h"
#include "music/engine/prefstore.h"
#include "music/engine/newsmall.h"

OutputStage::OutputStage(EngineContext* context) : PipelineStage(context) {
    int32_t delay = 0;
    // A missing context, store or preference, or a value of 0 or less, leaves preBuffer_ at 0 and
    // so means no delay.
    if (context && context->prefs && context->prefs->GetInt("PreBuffer", &delay) == kErrorSuccess && delay > 0) {
        preBuffer_ = delay;
    }
}

OutputStage::~OutputStage() {
    BeginExit();
    if (decoder_) decoder_->Pause();
    if (input_) input_->Pause();
    // The decoder reads the input's ring, so it goes first.
    delete decoder_;
    decoder_ = nullptr;
    delete input_;
    input_ = nullptr;
}

int32_t OutputStage::SetDecoderStage(DecoderStage* decoder) {
    MutexLock lock(mutex_);
    decoder_ = decoder;
    return kErrorSuccess;
}

int32_t OutputStage::SetInputStage(InputStage* input) {
    MutexLock lock(mutex_);
    input_ = input;
    return kErrorSuccess;
}

int32_t OutputStage::SetInputBuffer(PullBuffer* ring) {
    MutexLock lock(mutex_);
    inputBuffer_ = ring;
    // A ring of another type gives null here, and PostBufferStatus then reports 0 percent for the
    // output.
    frames_ = dynamic_cast<EventBuffer*>(ring);
    return kErrorSuccess;
}

// Needs both stages set first. The input is prepared before the decoder because the decoder reads
// the ring that Prepare yields. An error ends the work at that step, and this stage's frame ring
// stays as it was.
int32_t OutputStage::SetUrl(const char* url) {
    MutexLock lock(mutex_);
    if (!input_ || !decoder_) return kErrorNullValue;
    int32_t code = input_->SetUrl(url);
    if (code != kErrorSuccess) return code;
    code = input_->Prepare(&inputRing_);
    if (code != kErrorSuccess) return code;
    EventBuffer* frames = nullptr;
    code = decoder_->Prepare(inputRing_, &frames);
    if (code != kErrorSuccess) return code;
    inputBuffer_ = frames;
    frames_ = frames;
    return kErrorSuccess;
}

int32_t OutputStage::Pause() {
    MutexLock lock(mutex_);
    PipelineStage::Pause();
    if (input_) input_->NotifyPause(true);
    return kErrorSuccess;
}

int32_t OutputStage::Resume() {
    MutexLock lock(mutex_);
    // Only when the input answers true is the decoder emptied; both stages stand still during the
    // Clear, and the input resumes first so that the decoder has a source again.
    if (input_ && input_->NotifyPause(false) && decoder_) {
        // A stream's head starts again: the decoder drops what it held.
        decoder_->Pause();
        input_->Pause();
        decoder_->Clear();
        input_->Resume();
        decoder_->Resume();
    }
    return PipelineStage::Resume();
}

// A stream is refused before anything is paused. Otherwise all three stages are paused and emptied
// before the decoder moves, so no data from the old position is played after the new one.
int32_t OutputStage::SeekToFrame(int32_t frame) {
    if (input_ && input_->IsStreaming()) return kErrorSeekNotSupported;
    MutexLock lock(mutex_);
    // Read before the Pause below; a song that was paused stays paused at its new place.
    const bool wasPaused = paused_;
    Pause();
    if (decoder_) decoder_->Pause();
    if (input_) input_->Pause();
    Clear();
    if (decoder_) decoder_->Clear();
    if (input_) input_->Clear();
    if (decoder_) decoder_->SeekToFrame(frame);
    if (input_) input_->Resume();
    if (decoder_) decoder_->Resume();
    if (!wasPaused) Resume();
    return kErrorSuccess;
}

bool OutputStage::PollWait() {
    WaitMilliseconds(kPollMilliseconds);
    // Looked at after the sleep, so a pause or an exit that came during the wait is told to the
    // caller at once.
    return exiting_ || paused_;
}

void OutputStage::PreBufferDelay() {
    if (preBuffer_ > 0) WaitMilliseconds(uint32_t(preBuffer_));
}

void OutputStage::PostBufferStatus() {
    const int64_t now = int64_t(std::time(nullptr));
    // Compares whole seconds, so many calls within one second post a single event; the start value
    // of -1 lets the first call through.
    if (now == lastStatusTime_) return;
    lastStatusTime_ = now;
    const int32_t input = inputRing_ ? int32_t(inputRing_->GetFillPercent()) : 0;
    const int32_t output = frames_ ? int32_t(frames_->GetFillPercent()) : 0;
    Post(NewSmall<BufferStatusEvent>(false, input, output));
}

void OutputStage::WaitMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
