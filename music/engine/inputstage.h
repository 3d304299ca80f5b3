// The abstract input of a pipeline: where the encoded bytes come from. It
// keeps a copy of its location, fills a ring for the decoder, and wakes the
// stage that reads that ring (its consumer) after every block it commits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "music/engine/pipelinestage.h"

class PullBuffer;

class InputStage : public PipelineStage {
public:
    explicit InputStage(EngineContext* context) : PipelineStage(context) {}

    // Keeps a copy of the text; kErrorAllocationFailed without memory for it.
    virtual int32_t SetUrl(const char* text);
    // Empties the ring.
    virtual int32_t Close();
    virtual int32_t Open() = 0;
    virtual const char* GetUrl() = 0;
    // Makes the ring, opens the location and starts filling; hands the ring out.
    virtual int32_t Prepare(PullBuffer** ring) = 0;
    // Moves the read position (origin SEEK_SET, SEEK_CUR or SEEK_END);
    // *position receives the new position. The base cannot seek.
    virtual int32_t Seek(int64_t* position, int64_t offset, int32_t origin);
    virtual bool AcceptsUrl(const char* url, bool* flag);
    // Bytes of audio; the base does not know them (kErrorSeekNotSupported).
    virtual int32_t GetLength(int64_t* bytes);
    virtual bool IsStreaming() { return false; }
    virtual bool AllowsDiscard() { return false; }
    // True when the pipeline's head has to be restarted after a pause.
    virtual bool NotifyPause(bool pausing) { return false; }

    // The stage woken after every commit; null for none. A consumer that goes
    // away first unlinks itself, so no wake reaches a deleted stage.
    void SetConsumer(PipelineStage* consumer);
    // Unlinks `consumer` when it is still the one linked.
    void RemoveConsumer(PipelineStage* consumer);

protected:
    void WakeConsumer();

    std::string url_;

private:
    std::mutex consumerMutex_;
    PipelineStage* consumer_ = nullptr;
};
