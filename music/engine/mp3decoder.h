// The decoder stage over the MPEG audio core: it finds three consistent frame
// headers, reads a Xing header, tells the Player the song's length and
// format, and on its own thread decodes frame after frame into the
// decoded-frame ring, marking frame numbers, the output format and the end
// of the song with frame events. Layer II and Layer III only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "music/decoder/mpa_decoder.h"
#include "music/engine/decoderstage.h"

class EngineLog;
class Thread;

inline constexpr int32_t kErrorDecoderNoSync = 1001;        // no three consistent headers after 32 attempts
inline constexpr int32_t kErrorDecoderInitFailed = 1002;    // the core refused the stream
inline constexpr int32_t kErrorDecoderThreadFailed = 1003;  // no decoder thread

inline constexpr const char* kReadFailedText = "Reading audio data from the input failed.";
inline constexpr const char* kWriteFailedText = "Writing decoded audio to the output buffer failed.";
inline constexpr const char* kCannotPlayText = "This file or stream cannot be played; it may be damaged.";

// The Xing header of a stream's first frame.
struct XingInfo {
    static constexpr uint32_t kFrameCountFlag = 1;
    static constexpr uint32_t kByteCountFlag = 2;
    static constexpr uint32_t kSeekTableFlag = 4;
    static constexpr uint32_t kScaleFlag = 8;

    int32_t id = 0;  // 1 MPEG-1
    int32_t sampleRate = 0;
    uint32_t flags = 0;  // a frame count of 0 is taken as absent: its flag is cleared
    uint32_t frameCount = 0;
    uint32_t byteCount = 0;
    int32_t vbrScale = -1;
    uint8_t seekTable[100] = {};
};

class Mp3Decoder final : public DecoderStage {
public:
    // Bytes one frame read may take, and the block the header search reads (three of them).
    static constexpr uint32_t kFrameReadSize = 1441;
    static constexpr uint32_t kHeaderBlockSize = 3 * kFrameReadSize;
    static constexpr int32_t kHeaderAttempts = 32;
    static constexpr uint32_t kInitialRingSize = 64512;
    static constexpr int32_t kMinimumRingKilobytes = 64;
    static constexpr int32_t kMaximumRingKilobytes = 65536;
    static constexpr int32_t kAssumedInputCapacity = 65536;

    // Null when memory runs out.
    static Mp3Decoder* Create(EngineContext* context);
    explicit Mp3Decoder(EngineContext* context);
    ~Mp3Decoder() override;

    int32_t Clear() override;
    int32_t Prepare(PullBuffer* input, EventBuffer** frames) override;
    int32_t SeekToFrame(int32_t frame) override;
    int32_t InitializeDecoder() override;
    // Also makes this stage the one the input wakes after every commit.
    void SetInputStage(InputStage* input) override;
    void SetOutputStage(OutputStage* output) override;
    int32_t EnableEqualizer(int32_t flag) override;
    int32_t SetEqualizer(const float* gains) override;
    std::vector<std::string> SupportedExtensions() override;
    int32_t GetSongLength(const char* url) override;
    int32_t CanDecode() override;
    int32_t ExtractMediaInfo() override;

    // Reads the Xing header of the frame at `frame` (`available` bytes from
    // there); false, with `info` untouched, when there is none or it is cut off.
    static bool ParseXingHeader(XingInfo* info, const uint8_t* frame, uint32_t available);
    // Byte offset for `percent` of the stream through a Xing seek table.
    static int64_t XingSeekOffset(const uint8_t* table, int64_t length, double percent);

    struct StreamStats {
        double seconds = 0;
        double millisecondsPerFrame = 0;
        int32_t totalFrames = 0;
        int32_t sampleRate = 0;
        int32_t layer = 0;
    };
    int32_t ComputeStreamStats(StreamStats* stats);

private:
    static void DecoderThread(void* argument);
    void RunThread();
    void DecodeFrames();
    // False when the thread has to end.
    bool WaitWhilePaused();
    // Posts the end of the stream and lingers; true when a seek asks for more.
    bool AtEndOfStream();
    void StartCore();
    void WakeInput();
    // Posts a frame event the output cannot do without (the format, the end):
    // one that could not be made is made again a few times, a little later,
    // before kErrorAllocationFailed gives the song up.
    template <class Make>
    int32_t PostNeededEvent(Make make);

    // *size bytes from the input; at the end of the stream *size shrinks to what is left.
    int32_t ReadData(uint8_t** block, uint32_t* size, bool buffering);
    int32_t ReleaseData(uint32_t bytes);
    // True when the block just read holds everything that is left of the stream.
    bool BlockEndsStream(uint32_t size);
    // A stream's input: drops old bytes when both rings are nearly full; with
    // `fill`, waits until enough of the stream is in before decoding goes on.
    void BufferStream(bool fill);
    int32_t AdvanceFrame();
    int32_t FindStreamHeader();
    // FindStreamHeader unless a search has already succeeded.
    int32_t EnsureStreamHeader();
    // frameSize_ as the seek's lock leaves it.
    int32_t LockedFrameSize();
    EngineLog* Log() const;

    EventBuffer* frames_ = nullptr;  // the decoded-frame ring, this stage's output buffer
    int32_t decodedFrameBytes_ = 0;
    int32_t streamInterval_ = 3;  // seconds
    MpegHeader header_ = {};
    int32_t bitrate_ = 0;
    Thread* decoderThread_ = nullptr;
    std::atomic<int32_t> nextFrame_{0};
    std::atomic<bool> restartCore_{false};
    std::atomic<uint32_t> seeks_{0};
    int (*init_)(const MpegHeader*, int, int, int, int, int) = nullptr;
    void (*info_)(DecoderInfo*) = nullptr;
    DecodeResult (*decode_)(const uint8_t*, int, uint8_t*) = nullptr;

    // What a seek reads on the Player's thread while the decoder thread writes it.
    std::mutex streamMutex_;
    int32_t frameSize_ = -1;  // bytes of a frame without its pad byte; -1 until the header search succeeds
    int64_t streamLength_ = 0;
    int32_t totalFrames_ = -1;
    std::unique_ptr<XingInfo> xing_;

    // Only while GetSongLength measures a file.
    std::FILE* songFile_ = nullptr;
    int64_t songPosition_ = 0;
    int64_t songSize_ = 0;
    std::vector<uint8_t> songBlock_;
};
