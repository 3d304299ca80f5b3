// libFuzzer target: arbitrary bytes as a whole file through the decoder
// stage on its own thread (header search, Xing header, frame loop,
// resynchronisation), read by a consumer in the output's place. Every input
// ends in the end of the stream or a reported error; the decoded-frame ring
// only ever holds whole frames.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/eventbuffer.h"
#include "music/engine/events.h"
#include "music/engine/inputstage.h"
#include "music/engine/mp3decoder.h"
#include "music/engine/outputstage.h"
#include "music/engine/pullbuffer.h"

namespace {

// The whole input in its ring, the stream ended.
class BytesInput final : public InputStage {
public:
    BytesInput(EngineContext* context, const uint8_t* data, size_t size) : InputStage(context), size_(int64_t(size)) {
        // One byte more than the data, so an empty input still gets a ring of nonzero size and a
        // full one is never filled to the brim.
        outputBuffer_ = new PullBuffer(uint32_t(size + 1), 8192, context);
        uint8_t* block = nullptr;
        if (size && outputBuffer_->BeginWrite(&block, uint32_t(size)) == kErrorSuccess) {
            std::memcpy(block, data, size);
            outputBuffer_->EndWrite(uint32_t(size));
        }
        // The mark comes after the bytes are committed. With no data it is all the decoder finds,
        // which makes the empty file a case too.
        outputBuffer_->SetEndOfStream(true);
    }
    int32_t Open() override { return kErrorSuccess; }
    const char* GetUrl() override { return "fuzz.mp3"; }
    int32_t Prepare(PullBuffer** ring) override {
        *ring = outputBuffer_;
        return kErrorSuccess;
    }
    int32_t GetLength(int64_t* bytes) override {
        *bytes = size_;
        return kErrorSuccess;
    }
    PullBuffer* Ring() { return outputBuffer_; }

private:
    int64_t size_;
};

// Stands in only as the decoder's neighbour; the frames are taken out by the loop in the fuzz
// target, not by this stage.
class NullOutput final : public OutputStage {
public:
    explicit NullOutput(EngineContext* context) : OutputStage(context) {}
    int32_t Init(const PcmFormat&) override { return 0; }
    int32_t GetVolume() override { return 0; }
    int32_t SetVolume(int32_t) override { return 0; }
    int32_t Reset(bool) override { return 0; }
};

class Ending final : public EventTarget {
public:
    // Takes ownership of the event, so it is deleted here whatever its type; only the error that
    // stops the song is remembered.
    int32_t PostEvent(Event* event) override {
        if (event && event->type == kEventStopAfterError) failed = true;
        delete event;
        return 0;
    }
    // Atomic, because the decoder's thread may set it while the fuzzing thread polls it.
    std::atomic<bool> failed{false};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // The decoder is declared last and so destroyed first, while the player, context, input and
    // output it was given still exist.
    Ending player;
    EngineContext context;
    context.eventTarget = &player;
    BytesInput input(&context, data, size);
    NullOutput output(&context);
    Mp3Decoder decoder(&context);
    decoder.SetInputStage(&input);
    decoder.SetOutputStage(&output);
    EventBuffer* frames = nullptr;
    // A trap counts as a crash, so libFuzzer keeps the input that led to it.
    if (decoder.Prepare(input.Ring(), &frames) != kErrorSuccess) __builtin_trap();
    decoder.Wake();
    // Zero means that no format is known yet: until a config event sets it, the loop takes events
    // only and reads no sound.
    uint32_t frameBytes = 0;
    for (;;) {
        // Looked at in each round, since after an error the loop doesn't count on an end-of-stream
        // event. A decoder that gives neither keeps it running until libFuzzer's own timeout.
        if (player.failed) break;
        if (frameBytes == 0) {
            FrameEvent* event = frames->TakeEvent();
            if (!event) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            if (event->type == kFrameEventConfig) {
                const PcmFormat& f = static_cast<OutputConfigEvent*>(event)->format;
                // 16-bit stereo with 1152 samples gives 16 / 8 * 2 * 1152 = 4608 bytes. Zero is
                // refused as well, as it would read as "no format yet".
                if (f.frameBytes <= 0 || f.frameBytes != f.bitsPerSample / 8 * f.channels * f.samplesPerFrame) {
                    __builtin_trap();
                }
                frameBytes = uint32_t(f.frameBytes);
            }
            // The type is read before the event is deleted.
            const bool ended = event->type == kFrameEventEndOfStream;
            delete event;
            if (ended) break;
            continue;
        }
        uint8_t* block = nullptr;
        const int32_t code = frames->BeginRead(&block, frameBytes);
        if (code == kErrorSuccess) {
            frames->EndRead(frameBytes);
            // A frame's room has just been freed, and a decoder waiting on a full ring has to hear
            // of it.
            decoder.Wake();
        } else if (code == kErrorEventPending) {
            // An event stands before the next bytes; it must be taken out before reading can go
            // on.
            FrameEvent* event = frames->TakeEvent();
            const bool ended = event && event->type == kFrameEventEndOfStream;
            delete event;
            if (ended) break;
        } else if (code == kErrorNoDataAvailable) {
            decoder.Wake();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        } else {
            __builtin_trap();  // a ring of whole frames never answers anything else
        }
    }
    return 0;
}
