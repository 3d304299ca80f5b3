// The middle stage of a pipeline as the output stage and the Player see it:
// it turns the input's bytes into PCM frames in the decoded-frame ring.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music/engine/pipelinestage.h"

class EventBuffer;
class InputStage;
class OutputStage;
class PullBuffer;

class DecoderStage : public PipelineStage {
public:
    explicit DecoderStage(EngineContext* context) : PipelineStage(context) {}

    // Keeps the input ring, makes the decoded-frame ring (handed out) and starts the decoder thread.
    virtual int32_t Prepare(PullBuffer* input, EventBuffer** frames) = 0;
    virtual int32_t SeekToFrame(int32_t frame) = 0;
    virtual int32_t InitializeDecoder() = 0;
    virtual void SetInputStage(InputStage* input) { inputStage_ = input; }
    virtual void SetOutputStage(OutputStage* output) { outputStage_ = output; }
    virtual int32_t EnableEqualizer(int32_t flag) = 0;
    virtual int32_t SetEqualizer(const float* gains) = 0;
    virtual std::vector<std::string> SupportedExtensions() = 0;
    // Whole seconds of the file a "file://" URL names; 0 when unknown.
    virtual int32_t GetSongLength(const char* url) = 0;
    virtual int32_t CanDecode() = 0;
    virtual int32_t ExtractMediaInfo() = 0;

protected:
    InputStage* inputStage_ = nullptr;
    OutputStage* outputStage_ = nullptr;
};
