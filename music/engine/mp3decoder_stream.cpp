// The decoder stage's reading: input blocks, the frame search, the Xing
// header and the song's length and format.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/eventbuffer.h"
#include "music/engine/events.h"
#include "music/engine/inputstage.h"
#include "music/engine/mp3decoder.h"
#include "music/engine/paths.h"
#include "music/engine/prefstore.h"
#include "coms/faultpoint.h"
#include "music/engine/newsmall.h"

namespace {

// MPEG-1 rates in the order of the header's rate index. Lower versions are divided down from them,
// and there is no entry for index 3, so both users check the index before they look here.
constexpr uint32_t kMpegRates[3] = {44100, 48000, 32000};
// One less than kFrameReadSize, which leaves room for the pad byte that comes on top of a frame's
// size.
constexpr int kMaximumFrameBytes = 1440;
constexpr int kSongPathLength = 260;

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Tests the eleven set bits that open a frame header. It reads p[1], so the caller must have two
// bytes left in the block.
bool isSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

// Returns 0 for a rate index without a rate, which ComputeStreamStats turns into
// kErrorUnsupportedRate. Index 0 gives 44100 for MPEG-1, 22050 for MPEG-2 and 11025 when syncKind
// is 2.
int32_t headerRate(const MpegHeader& h) {
    if (h.sampleRateIndex < 0 || h.sampleRateIndex > 2) return 0;
    const int32_t rate = int32_t(kMpegRates[h.sampleRateIndex]);
    if (h.id == 1) return rate;
    return h.syncKind == 2 ? rate / 4 : rate / 2;
}

// What the header search found in one block.
struct FrameScan {
    int frames = 0;        // consistent headers found
    bool complete = true;  // every one of them lies wholly in the block
    bool ranOut = false;   // the search stopped because the block had no further frame
    // Counted from the block's start; FindStreamHeader releases this many bytes so that decoding
    // begins on the frame.
    uint32_t firstOffset = 0;
    MpegHeader last = {};
    int lastBitrate = 0;
    int lastSize = 0;
};

// Up to three frames from the block's start: the first sets the expected
// rate, layer, version and channel count (stereo and joint stereo frames may
// alternate; mono may not), the others must match it.
FrameScan scanFrames(const uint8_t* block, uint32_t size) {
    FrameScan scan;
    MpegHeader first = {};
    uint32_t p = 0;
    while (scan.frames < 3) {
        // The sum is taken in 64 bits so it cannot wrap. Fewer than four bytes cannot hold a
        // header, which counts as running out and not as a mismatch.
        if (uint64_t(p) + 4 > size) {
            scan.ranOut = true;
            break;
        }
        MpegHeader h;
        int bitrate = 0, offset = 0;
        const int s = mpa_find_sync(block + p, int(size - p), &h, &bitrate, &offset);
        if (s <= 0) {
            scan.ranOut = true;
            break;
        }
        // Unlike running out of data, a frame of the wrong size or layer leaves ranOut false, so
        // one or two good headers before it are not accepted as a short stream.
        if (s > kMaximumFrameBytes || (h.layerCode != 1 && h.layerCode != 2)) break;
        if (scan.frames == 0) {
            first = h;
            scan.firstOffset = p + uint32_t(offset);
        } else if (h.sampleRateIndex != first.sampleRateIndex || h.layerCode != first.layerCode || h.id != first.id ||
                   (h.mode == 3) != (first.mode == 3)) {
            break;
        }
        // The offset found is relative to p, and s leaves out the pad byte. A 417-byte frame with
        // its pad bit set, found at once at p = 0, puts the next search at 418.
        const uint64_t end = uint64_t(p) + uint32_t(offset) + uint32_t(s) + uint32_t(h.padBit);
        if (end > size) scan.complete = false;
        ++scan.frames;
        scan.last = h;
        scan.lastBitrate = bitrate;
        scan.lastSize = s;
        // A frame cut off by the block still counts, so a third one completes the search. With
        // fewer than three, complete is false and the block is refused.
        if (end > size) break;
        p = uint32_t(end);
    }
    return scan;
}

}  // namespace

bool Mp3Decoder::BlockEndsStream(uint32_t size) {
    // songPosition_ moves only in ReleaseData, so it still points at the start of the block just
    // read. Call this before releasing that block.
    if (songFile_) return songPosition_ + int64_t(size) >= songSize_;
    return inputBuffer_ && inputBuffer_->IsEndOfStream() && inputBuffer_->GetCount() == size;
}

int32_t Mp3Decoder::ReadData(uint8_t** block, uint32_t* size, bool buffering) {
    *block = nullptr;
    if (songFile_) {
        try {
            songBlock_.resize(*size);
        } catch (const std::bad_alloc&) {
            return kErrorAllocationFailed;
        }
        // The position is set before every read because a read alone consumes nothing: until
        // ReleaseData moves songPosition_, the same bytes come again. The next read also reuses
        // songBlock_, so earlier block pointers must not be kept.
        if (faultableSeek(songFile_, long(songPosition_), SEEK_SET) != 0) return kErrorEndOfStream;
        const size_t got = faultableRead(songBlock_.data(), *size, songFile_);
        if (got == 0) return kErrorEndOfStream;
        *size = uint32_t(got);
        *block = songBlock_.data();
        return kErrorSuccess;
    }
    if (!inputBuffer_) return kErrorNullValue;
    // bitrate_ stays 0 until a header is found, and BufferStream needs it to work out how much
    // data to wait for.
    if (inputStage_ && inputStage_->IsStreaming() && bitrate_ > 0) BufferStream(buffering);
    for (;;) {
        const int32_t code = inputBuffer_->BeginRead(block, *size);
        if (code == kErrorEndOfStream) {
            // The stream ended with fewer bytes than asked for: those are the last.
            const uint32_t left = inputBuffer_->GetCount();
            // Asks again for exactly what is left: with 700 bytes remaining, a request for 1441
            // becomes one for 700. Requiring left to be below *size makes each retry smaller, so
            // the end cannot loop on the same request.
            if (left > 0 && left < *size) {
                *size = left;
                continue;
            }
            return code;
        }
        if (code != kErrorNoDataAvailable) return code;
        // The input is woken before this thread sleeps, so that it can fetch the data being waited
        // for. A true result from Sleep ends the read as an interrupt.
        WakeInput();
        if (Sleep()) return kErrorInterrupt;
    }
}

void Mp3Decoder::BufferStream(bool fill) {
    PullBuffer* input = inputBuffer_;
    if (frames_ && frames_->GetFillPercent() > 90 && input->GetFillPercent() > 90 && inputStage_->AllowsDiscard()) {
        input->DiscardHalf();
    }
    // With a bitrate_ of 128000 and 3 seconds this gives 46875. The product is 64-bit because a
    // long interval would overflow int32: 320000 * 10 * 1000 is already too large.
    uint32_t threshold = uint32_t(int64_t(bitrate_) * streamInterval_ * 1000 / 8192);
    // A result above 65536 is replaced by 32768, half the assumed ring: a bitrate_ of 256000 over
    // 3 seconds would give 93750 and ends up there.
    if (threshold > uint32_t(kAssumedInputCapacity)) threshold = kAssumedInputCapacity / 2;
    const uint32_t framesFill = frames_ ? frames_->GetFillPercent() : 0;
    // Waiting starts only when the decoded ring is below one percent and the input below half the
    // threshold, yet it lasts until the full threshold. With 46875 it starts below 23437, and the
    // gap keeps small dips from starting it again.
    if (!fill || framesFill >= 1 || input->GetCount() >= threshold / 2) return;
    ReportStatus("Filling the buffer...");
    Post(NewSmall<BufferStatusEvent>(true, int32_t(input->GetFillPercent()), int32_t(framesFill)));
    while (!exiting_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        Post(NewSmall<BufferStatusEvent>(true, int32_t(input->GetFillPercent()),
                                         int32_t(frames_ ? frames_->GetFillPercent() : 0)));
        // The fill percentage ends the wait for a ring too small to ever hold the threshold.
        if (input->GetCount() >= threshold || input->GetFillPercent() > 90) break;
    }
    // Posted on leaving the loop for whatever reason, exit included, so the event that announced
    // buffering gets its closing one.
    Post(NewSmall<BufferStatusEvent>(false, int32_t(input->GetFillPercent()),
                                     int32_t(frames_ ? frames_->GetFillPercent() : 0)));
    ReportStatus("Stream ready, playing...");
}

// Ends the read begun by ReadData and consumes `bytes` of it. Zero is valid and leaves the data in
// place for the next read.
int32_t Mp3Decoder::ReleaseData(uint32_t bytes) {
    if (songFile_) {
        songPosition_ += bytes;
        return kErrorSuccess;
    }
    return inputBuffer_ ? inputBuffer_->EndRead(bytes) : kErrorNullValue;
}

// Drops input until the next block starts with a possible sync. It begins a read of its own, so
// the caller must have released its block first.
int32_t Mp3Decoder::AdvanceFrame() {
    // The block starts at a place that is no frame: the search begins one byte on.
    uint32_t from = 1;
    uint32_t skipped = 0;
    for (;;) {
        uint8_t* block = nullptr;
        uint32_t size = kFrameReadSize;
        const int32_t code = ReadData(&block, &size, true);
        if (code == kErrorEndOfStream || code == kErrorInterrupt) return code;
        if (code != kErrorSuccess) {
            ReportError("%s", kReadFailedText);
            return code;
        }
        uint32_t i = from;
        while (i + 1 < size && !isSync(block + i)) ++i;
        if (i + 1 < size) {
            // Releases only the bytes before the sync: one found at index 500 drops 500, and the
            // next read starts on it.
            ReleaseData(i);
            skipped += i;
            if (EngineLog* log = Log()) log->Log(kLogDecode, "Resynchronisation skipped %u bytes.\n", skipped);
            return kErrorSuccess;
        }
        // The last byte may begin a sync that the next block completes.
        const bool last = BlockEndsStream(size);
        // Of 1441 bytes without a sync 1440 are dropped. A block of a single byte goes whole,
        // since keeping it would drop nothing and make no progress.
        const uint32_t drop = last || size < 2 ? size : size - 1;
        ReleaseData(drop);
        skipped += drop;
        if (last) return kErrorEndOfStream;
        // The kept byte is now index 0 and has not been tested with its successor, so later blocks
        // are searched from their start.
        from = 0;
    }
}

int32_t Mp3Decoder::FindStreamHeader() {
    for (int32_t attempt = 0; attempt < kHeaderAttempts; ++attempt) {
        uint8_t* block = nullptr;
        uint32_t size = kHeaderBlockSize;
        // Passes false for buffering, so the search does not stop to fill the input to the
        // threshold.
        int32_t code = ReadData(&block, &size, false);
        if (code != kErrorSuccess) {
            if (code != kErrorEndOfStream && code != kErrorInterrupt) ReportError("%s", kReadFailedText);
            return code;
        }
        const FrameScan scan = scanFrames(block, size);
        // A stream shorter than three frames is taken whole once its data ends.
        const bool found =
            scan.frames == 3 || (scan.frames > 0 && scan.complete && scan.ranOut && BlockEndsStream(size));
        if (found) {
            // Without memory for it the stream is still accepted and is treated as having no Xing
            // header.
            std::unique_ptr<XingInfo> xing(new (std::nothrow) XingInfo);
            if (xing && !ParseXingHeader(xing.get(), block + scan.firstOffset, size - scan.firstOffset)) xing.reset();
            header_ = scan.last;
            bitrate_ = scan.lastBitrate;
            {
                // Setting frameSize_ marks the search as done for EnsureStreamHeader. It changes
                // together with xing_ under the lock, so a seek on the Player's thread never sees
                // one without the other.
                std::lock_guard<std::mutex> lock(streamMutex_);
                frameSize_ = scan.lastSize;
                xing_ = std::move(xing);
            }
            // Decoding starts at the first frame.
            ReleaseData(scan.firstOffset);
            return kErrorSuccess;
        }
        // Closes this read without consuming anything. AdvanceFrame then moves at least one byte
        // on, so the next attempt starts at a new place.
        ReleaseData(0);
        code = AdvanceFrame();
        if (code != kErrorSuccess) return code;
    }
    return kErrorDecoderNoSync;
}

int32_t Mp3Decoder::LockedFrameSize() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return frameSize_;
}

int32_t Mp3Decoder::EnsureStreamHeader() { return LockedFrameSize() == -1 ? FindStreamHeader() : kErrorSuccess; }

bool Mp3Decoder::ParseXingHeader(XingInfo* info, const uint8_t* frame, uint32_t available) {
    if (!info || !frame || available < 4) return false;
    const int32_t id = (frame[1] >> 3) & 1;
    const int32_t mode = frame[3] >> 6;
    const int32_t rateIndex = (frame[2] >> 2) & 3;
    if (rateIndex == 3) return false;
    // The tag follows the four header bytes and the side information, whose size depends on
    // version and channels: 4 + 32 = 36 for MPEG-1 stereo, 4 + 17 = 21 for MPEG-1 mono.
    const uint32_t offset = id ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13);
    if (uint64_t(offset) + 8 > available || std::memcmp(frame + offset, "Xing", 4) != 0) return false;
    // Filled as a local copy and handed over only at the end, so a header cut off halfway leaves
    // the caller's data alone.
    XingInfo x;
    x.id = id;
    const int32_t rate = int32_t(kMpegRates[rateIndex]);
    x.sampleRate = id ? rate : ((frame[1] & 0x10) ? rate / 2 : rate / 4);
    x.flags = bigEndian32(frame + offset + 4);
    uint32_t p = offset + 8;
    // Moves p past a field after checking that it fits; the field is then read at p minus its
    // size.
    const auto take = [&](uint32_t bytes) {
        if (uint64_t(p) + bytes > available) return false;
        p += bytes;
        return true;
    };
    // The fields come in this fixed order and an absent one takes no room. In an MPEG-1 stereo
    // frame with all four, the frame count is at 44, the byte count at 48, the table at 52 and the
    // scale at 152.
    if (x.flags & XingInfo::kFrameCountFlag) {
        if (!take(4)) return false;
        x.frameCount = bigEndian32(frame + p - 4);
        if (x.frameCount == 0) x.flags &= ~XingInfo::kFrameCountFlag;
    }
    if (x.flags & XingInfo::kByteCountFlag) {
        if (!take(4)) return false;
        x.byteCount = bigEndian32(frame + p - 4);
    }
    if (x.flags & XingInfo::kSeekTableFlag) {
        if (!take(100)) return false;
        std::memcpy(x.seekTable, frame + p - 100, 100);
    }
    if (x.flags & XingInfo::kScaleFlag) {
        if (!take(4)) return false;
        x.vbrScale = int32_t(bigEndian32(frame + p - 4));
    }
    *info = x;
    return true;
}

int64_t Mp3Decoder::XingSeekOffset(const uint8_t* table, int64_t length, double percent) {
    percent = std::clamp(percent, 0.0, 100.0);
    // Capped at 99 so that 100 percent interpolates from the last entry to 256, which yields the
    // full length.
    const int a = std::min(int(percent), 99);
    const double fa = table[a];
    const double fb = a < 99 ? table[a + 1] : 256.0;
    // Entries are 256ths of the length, interpolated between whole percents. At 50.5 percent with
    // entries 120 and 124 the value is 122, so a length of 2560000 gives 1220000.
    return int64_t((fa + (fb - fa) * (percent - a)) * double(length) / 256.0);
}

int32_t Mp3Decoder::ComputeStreamStats(StreamStats* stats) {
    *stats = StreamStats();
    if (!inputStage_ && !songFile_) return kErrorNullValue;
    const int32_t code = EnsureStreamHeader();
    if (code != kErrorSuccess) return code;
    int64_t length = 0;
    if (songFile_) {
        length = songSize_;
    } else if (inputStage_->GetLength(&length) != kErrorSuccess) {
        // An unknown length is no failure: the rate and layer are still reported, with totalFrames
        // -1 and 0 seconds.
        length = 0;
    }
    const int32_t rate = headerRate(header_);
    if (rate <= 0) return kErrorUnsupportedRate;
    stats->sampleRate = rate;
    // Layer code 1 becomes Layer III and 2 becomes Layer II, the only two scanFrames lets through.
    stats->layer = 4 - header_.layerCode;
    // Layer II frames hold 1152 samples in every version; Layer III 576 below MPEG-1.
    const int32_t samples = (header_.id == 1 || header_.layerCode == 2) ? 1152 : 576;
    stats->millisecondsPerFrame = samples * 1000.0 / rate;
    std::lock_guard<std::mutex> lock(streamMutex_);
    streamLength_ = length;
    if (length > 0) {
        if (xing_ && (xing_->flags & XingInfo::kFrameCountFlag)) {
            stats->totalFrames = int32_t(std::min<uint32_t>(xing_->frameCount, INT32_MAX));
        } else {
            // An estimate that takes every frame to be as long as the last one checked: 4170000 /
            // 417 is 10000 frames, about 261 seconds at 44100 Hz. The divisor is not zero, because
            // scanFrames refuses sizes of 0 or less.
            stats->totalFrames = int32_t(std::min<int64_t>(length / frameSize_, INT32_MAX));
        }
        stats->seconds = stats->millisecondsPerFrame * stats->totalFrames * 0.001;
    } else {
        stats->totalFrames = -1;
    }
    totalFrames_ = stats->totalFrames;
    return kErrorSuccess;
}

int32_t Mp3Decoder::CanDecode() {
    EngineLog* log = Log();
    if (!inputBuffer_ && !songFile_) {
        if (log) log->Error("Stream check without an input stage.\n");
        return kErrorPluginNotInitialized;
    }
    // Searches afresh even if a header is already known, unlike ComputeStreamStats.
    const int32_t code = FindStreamHeader();
    if (code == kErrorInterrupt) return code;
    if (code != kErrorSuccess) {
        if (log) log->Log(kLogDecode, "Stream check found no frame sync.\n");
        return code;
    }
    int32_t interval = 3;
    if (!context_ || !context_->prefs || context_->prefs->GetStreamBufferInterval(&interval) != kErrorSuccess) {
        // Set again because the failed call may have changed the variable.
        interval = 3;
    }
    streamInterval_ = interval;
    return kErrorSuccess;
}

int32_t Mp3Decoder::ExtractMediaInfo() {
    StreamStats stats;
    const int32_t code = ComputeStreamStats(&stats);
    if (code != kErrorSuccess) return code;
    TrackInfoEvent* track = NewSmall<TrackInfoEvent>();
    MpegFormatEvent* format = NewSmall<MpegFormatEvent>();
    // AddSubEvent ties the two together. If that or either allocation fails, both are deleted
    // separately here; after success only the track is posted.
    if (!track || !format || !track->AddSubEvent(format)) {
        delete track;
        delete format;
        // The information is only shown: the song plays without it.
        if (EngineLog* log = Log()) log->Error("No memory for the track information.\n");
        return kErrorSuccess;
    }
    track->lengthSeconds = float(stats.seconds);
    track->SetPath(inputStage_ ? inputStage_->GetUrl() : "");
    bool hasXing;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        format->frameSize = frameSize_;
        hasXing = xing_ != nullptr;
    }
    format->totalFrames = stats.totalFrames;
    format->secondsPerFrame = float(stats.millisecondsPerFrame * 0.001);
    // With a Xing header the bitrate of a single frame does not stand for the song, so 0 is
    // reported.
    format->bitrate = hasXing ? 0 : bitrate_;
    format->sampleRate = stats.sampleRate;
    format->layer = stats.layer;
    format->version = header_.id == 1 ? 1 : (header_.syncKind == 2 ? 3 : 2);
    format->channels = header_.mode == 3 ? 1 : 2;
    format->copyStatus = header_.copyStatusBit;
    format->protection = header_.protectionBit;
    format->emphasis = header_.emphasis;
    format->mode = header_.mode;
    format->modeExtension = header_.modeExtension;
    Post(track);
    return kErrorSuccess;
}

int32_t Mp3Decoder::GetSongLength(const char* url) {
    char path[kSongPathLength];
    size_t length = sizeof path;
    if (!url || FileUrlToPath(url, path, &length) != kErrorSuccess) return 0;
    // A scanner of its own: this stage's stream stays as it is.
    Mp3Decoder scanner(context_);
    // Setting songFile_ switches ReadData, ReleaseData and BlockEndsStream from the input ring to
    // this file.
    scanner.songFile_ = faultableOpen(path, "rb");
    if (!scanner.songFile_) return 0;
    long size = -1;
    if (faultableSeek(scanner.songFile_, 0, SEEK_END) == 0) size = faultableTell(scanner.songFile_);
    // A size that could not be read counts as 0, which leaves the seconds at 0 as well.
    scanner.songSize_ = size > 0 ? size : 0;
    StreamStats stats;
    const int32_t code = scanner.ComputeStreamStats(&stats);
    std::fclose(scanner.songFile_);
    scanner.songFile_ = nullptr;
    // Fractions are cut off, so 261.2 seconds become 261. Zero also stands for a song that could
    // not be measured.
    return code == kErrorSuccess && stats.seconds >= 0 ? int32_t(stats.seconds) : 0;
}
