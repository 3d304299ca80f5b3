// The head of a song's pipeline, the only stage the Player talks to: it owns
// the input and decoder stages, builds the chain for a URL, pauses, resumes
// and seeks the whole pipeline, and reports buffer levels.
#pragma once

#include <cstdint>

#include "music/engine/pipelinestage.h"

class DecoderStage;
class EventBuffer;
class InputStage;
class PullBuffer;
struct PcmFormat;

class OutputStage : public PipelineStage {
public:
    // The wait between looks at the decoded-frame ring while the decoder catches up.
    static constexpr uint32_t kPollMilliseconds = 1;

    explicit OutputStage(EngineContext* context);
    // Pauses, then deletes the decoder and the input. A derived stage has
    // joined its own thread before this runs.
    ~OutputStage() override;

    // Pauses this stage only; the decoder fills its ring and sleeps.
    int32_t Pause() override;
    int32_t Resume() override;
    // Takes the decoded-frame ring (an EventBuffer) this stage reads.
    int32_t SetInputBuffer(PullBuffer* ring) override;

    virtual int32_t Init(const PcmFormat& format) = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t SetVolume(int32_t percent) = 0;
    // True: stops the sound and drops what is queued.
    virtual int32_t Reset(bool clear) = 0;
    virtual int32_t SeekToFrame(int32_t frame);
    // Both stages become this stage's: it deletes them.
    virtual int32_t SetDecoderStage(DecoderStage* decoder);
    virtual int32_t SetInputStage(InputStage* input);
    // Sets the input's URL, prepares it and then the decoder, which starts its thread.
    virtual int32_t SetUrl(const char* url);
    // Nothing calls it; it holds its place in the stage's slot order.
    virtual int32_t Reserved() { return 0; }
    // Sleeps kPollMilliseconds; true when the stage is exiting or paused.
    virtual bool PollWait();
    // Sleeps the "PreBuffer" preference's milliseconds.
    virtual void PreBufferDelay();
    // At most one BufferStatusEvent per calendar second.
    virtual void PostBufferStatus();

protected:
    // The clock of this stage's waits.
    virtual void WaitMilliseconds(uint32_t milliseconds);

    InputStage* input_ = nullptr;      // owned
    DecoderStage* decoder_ = nullptr;  // owned
    int32_t preBuffer_ = 0;
    int64_t lastStatusTime_ = -1;
    PullBuffer* inputRing_ = nullptr;  // the input's file ring
    EventBuffer* frames_ = nullptr;    // the decoded-frame ring (inputBuffer_)
};
