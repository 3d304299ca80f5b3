/*
 * Reads a local file into the file ring on a thread of its own. Prepare makes the ring, opens the
 * file and starts the thread, which sleeps until its first wake and then copies block after block
 * until the audio ends, the ring is full or the stage is paused. Open sets the bounds of the
 * audio; Seek and Clear set position_ and empty the ring, and the thread moves the file itself
 * when position_ and filePosition_ differ. fileMutex_ covers the file and both positions.
 */
#include "music/engine/fileinput.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/paths.h"
#include "music/engine/prefstore.h"
#include "music/engine/pullbuffer.h"
#include "music/engine/thread.h"
#include "coms/faultpoint.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr size_t kSchemeLength = sizeof kFileScheme - 1;
constexpr uint64_t kId3HeaderSize = 10;
constexpr uint8_t kId3FooterFlag = 0x10;
// The ring sizes the preference may ask for, in KB: a ring must hold two blocks.
constexpr int32_t kMinimumRingKilobytes = 2 * FileInput::kBlockSize / 1024;
constexpr int32_t kMaximumRingKilobytes = 65536;

// Ignores case. A text shorter than the scheme stops the loop at its terminator, which matches no
// scheme character, so nothing behind it is read.
bool hasFileScheme(const char* text) {
    if (!text) return false;
    for (size_t i = 0; i < kSchemeLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kFileScheme[i]) return false;
    }
    return true;
}

}  // namespace

FileInput* FileInput::Create(EngineContext* context) { return new (std::nothrow) FileInput(context); }

FileInput::FileInput(EngineContext* context) : InputStage(context) {}

FileInput::~FileInput() {
    // BeginExit and the interrupt come before Join, so that the thread can leave its loop. The
    // lock is taken only after Join: the thread needs it for each block, and holding it while
    // joining could hang both.
    BeginExit();
    if (outputBuffer_) outputBuffer_->Interrupt();
    if (bufferThread_) {
        bufferThread_->Join();
        delete bufferThread_;
        bufferThread_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(fileMutex_);
    CloseFileLocked();
}

int32_t FileInput::SetUrl(const char* text) {
    if (!hasFileScheme(text)) return InputStage::SetUrl(text);
    try {
        std::vector<char> path(std::strlen(text) + 1);
        size_t length = path.size();
        // A URL that cannot be converted is kept unchanged as the path; whether it names a file
        // shows only in Open.
        if (FileUrlToPath(text, path.data(), &length) != kErrorSuccess) return InputStage::SetUrl(text);
        url_ = path.data();
    } catch (const std::bad_alloc&) {
        return kErrorAllocationFailed;
    }
    return kErrorSuccess;
}

bool FileInput::AcceptsUrl(const char* url, bool* flag) {
    if (!hasFileScheme(url)) return false;
    if (flag) *flag = false;
    return true;
}

void FileInput::CloseFileLocked() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int32_t FileInput::Open() {
    std::lock_guard<std::mutex> lock(fileMutex_);
    CloseFileLocked();
    // "-" names a file like any other: a screen saver has no standard input.
    file_ = faultableOpen(url_.c_str(), "rb");
    if (!file_) return kErrorUnknown;
    // Stays negative when either the seek or the tell fails, so one test covers both.
    long size = -1;
    if (faultableSeek(file_, 0, SEEK_END) == 0) size = faultableTell(file_);
    if (size < 0) {
        CloseFileLocked();
        return kErrorUnknown;
    }
    const uint64_t fileSize = uint64_t(size);
    uint64_t end = fileSize;
    // A tag that could not be looked for would be played as sound: a seek
    // that fails here fails the open.
    bool seeks = true;
    if (fileSize >= kTrailerSize) {
        // A file of 5000 bytes is probed at 4872; if the block starts with the tag, the audio ends
        // there.
        seeks = faultableSeek(file_, size - long(kTrailerSize), SEEK_SET) == 0;
        char tag[3];
        if (seeks && faultableRead(tag, 3, file_) == 3 && std::memcmp(tag, "TAG", 3) == 0) end -= kTrailerSize;
    }
    if (!seeks || faultableSeek(file_, 0, SEEK_SET) != 0) {
        CloseFileLocked();
        return kErrorUnknown;
    }
    audioStart_ = SkipId3v2(fileSize);
    // An ID3v2 tag may claim bytes up to or past the trailer. Raising the end to the start then
    // gives a length of 0, and the unsigned differences taken elsewhere cannot wrap.
    audioEnd_ = end > audioStart_ ? end : audioStart_;
    // The reader seeks to the audio before its first read.
    filePosition_ = ~uint64_t(0);
    position_ = audioStart_;
    return kErrorSuccess;
}

uint64_t FileInput::SkipId3v2(uint64_t fileSize) {
    // Open has left the file at its start.
    uint8_t header[kId3HeaderSize];
    // A file too short for the header, or one that cannot be read here, counts as having no tag.
    if (faultableRead(header, sizeof header, file_) != sizeof header) return 0;
    if (std::memcmp(header, "ID3", 3) != 0) return 0;
    const uint8_t version = header[3];
    // A version we do not know: its size may mean something else, so read on
    // right behind the header and let the decoder's frame search pass the rest.
    if (version < 2 || version > 4) return kId3HeaderSize;
    // The size has seven bits in each of four bytes and leaves out the header: bytes 0, 0, 2, 1
    // mean 2 x 128 + 1 = 257, so 267 bytes are skipped.
    uint64_t skip = kId3HeaderSize + ((uint64_t(header[6] & 0x7F) << 21) | (uint64_t(header[7] & 0x7F) << 14) |
                                      (uint64_t(header[8] & 0x7F) << 7) | uint64_t(header[9] & 0x7F));
    // The optional footer is not in the stored size either; the example above becomes 277.
    if (version == 4 && (header[5] & kId3FooterFlag)) skip += kId3HeaderSize;
    return skip < fileSize ? skip : fileSize;
}

int32_t FileInput::Prepare(PullBuffer** ring) {
    if (!ring) return kErrorInvalidParameter;
    *ring = nullptr;
    // The thread reads the ring it was started with.
    if (bufferThread_) return kErrorBusy;
    // With no thread started, a ring found here was left by a Prepare that failed, and that call
    // handed out null.
    delete outputBuffer_;
    outputBuffer_ = nullptr;
    uint32_t size = kDefaultRingSize;
    int32_t kilobytes = 0;
    PrefStore* prefs = context_ ? context_->prefs : nullptr;
    // A preference outside the range is ignored, not clamped: 8 is below the minimum of 16 and
    // leaves the default of 65536 bytes, while 128 gives 131072.
    if (prefs && prefs->GetInputBufferSize(&kilobytes) == kErrorSuccess && kilobytes >= kMinimumRingKilobytes &&
        kilobytes <= kMaximumRingKilobytes) {
        size = uint32_t(kilobytes) * 1024;
    }
    outputBuffer_ = new (std::nothrow) PullBuffer(size, kOverflowSize, context_);
    if (!outputBuffer_ || outputBuffer_->GetSize() == 0) return kErrorAllocationFailed;
    const int32_t opened = Open();
    if (opened != kErrorSuccess) {
        ReportError("The file %s could not be opened.", url_.c_str());
        return opened;
    }
    const int32_t started = Run();
    if (started != kErrorSuccess) {
        ReportError("The file input could not be started.");
        return started;
    }
    *ring = outputBuffer_;
    return kErrorSuccess;
}

int32_t FileInput::Seek(int64_t* position, int64_t offset, int32_t origin) {
    std::lock_guard<std::mutex> lock(fileMutex_);
    const int64_t length = int64_t(audioEnd_ - audioStart_);
    int64_t base = -1;
    if (origin == SEEK_SET) {
        base = 0;
    } else if (origin == SEEK_CUR) {
        base = int64_t(position_ - audioStart_);
    } else if (origin == SEEK_END) {
        base = length;
    }
    int32_t result = kErrorSeekFailed;
    int64_t target = -1;
    // A target below 0 or an overflow fails and leaves position_ alone. A target past the end is
    // accepted; the thread then finds nothing to read and ends the stream. With audio from 1000 to
    // 5000, SEEK_END and -500 give target 3500 and position_ 4500.
    if (file_ && base >= 0 && !__builtin_add_overflow(base, offset, &target) && target >= 0) {
        position_ = audioStart_ + uint64_t(target);
        result = kErrorSuccess;
    } else {
        target = -1;
    }
    if (position) *position = target;
    // Done under fileMutex_, so the thread cannot commit a block from the old position after the
    // ring was emptied.
    if (outputBuffer_) outputBuffer_->Clear();
    return result;
}

int32_t FileInput::GetLength(int64_t* bytes) {
    if (!bytes) return kErrorInvalidParameter;
    std::lock_guard<std::mutex> lock(fileMutex_);
    *bytes = int64_t(audioEnd_ - audioStart_);
    return kErrorSuccess;
}

int32_t FileInput::Close() {
    std::lock_guard<std::mutex> lock(fileMutex_);
    CloseFileLocked();
    if (outputBuffer_) outputBuffer_->Clear();
    return kErrorSuccess;
}

int32_t FileInput::Clear() {
    {
        std::lock_guard<std::mutex> lock(fileMutex_);
        position_ = audioStart_;
        if (outputBuffer_) outputBuffer_->Clear();
    }
    PipelineStage::Clear();
    return kErrorSuccess;
}

int32_t FileInput::Run() {
    if (bufferThread_) return kErrorSuccess;
    // A stage without its locks gets no thread either.
    Thread* thread = Ready() ? NewPlatformThread() : nullptr;
    if (!thread || !thread->Create(BufferThread, this)) {
        delete thread;
        if (context_ && context_->log) context_->log->Error("No file-buffer thread could be made.");
        return kErrorThreadNotCreated;
    }
    // Stored only once Create has succeeded: a non-null pointer means a thread that must be
    // joined.
    bufferThread_ = thread;
    return kErrorSuccess;
}

void FileInput::BufferThread(void* argument) { static_cast<FileInput*>(argument)->FillRing(); }

// Each turn either waits or tries one block, so exiting_ and paused_ are looked at between blocks.
// The semaphore waits lie outside fileMutex_, so a sleeping thread never holds up a Seek, Clear or
// Close.
void FileInput::FillRing() {
    PullBuffer* ring = outputBuffer_;
    EngineLog* log = context_ ? context_->log : nullptr;
    // Nothing is read before the decoder first asks.
    sleepSemaphore_.Wait();
    while (!exiting_) {
        if (paused_) {
            pauseSemaphore_.Wait();
            continue;
        }
        // At the end of the stream the thread stays alive and looks again after each wake, so it
        // can go on once the ring no longer reports the end.
        if (ring->IsEndOfStream()) {
            sleepSemaphore_.Wait();
            continue;
        }
        int32_t code;
        {
            std::lock_guard<std::mutex> lock(fileMutex_);
            uint8_t* block = nullptr;
            code = ring->BeginWrite(&block, kBlockSize);
            if (code == kErrorSuccess) {
                size_t got = 0;
                if (file_ && position_ < audioEnd_) {
                    // Reading on in sequence needs no seek; the two differ after Open, which
                    // stores all ones, and after a Seek or Clear that changed position_. If the
                    // seek fails, all ones stay, nothing is read and the stream ends below.
                    if (filePosition_ != position_) {
                        filePosition_ = faultableSeek(file_, long(position_), SEEK_SET) == 0 ? position_ : ~uint64_t(0);
                    }
                    if (filePosition_ == position_) {
                        // Keeps the trailing tag out of the ring: with 3000 bytes left only 3000
                        // are read, and the short block marks the end. With exactly 8192 left the
                        // end is found one turn later, by a commit of 0 bytes.
                        const uint64_t left = audioEnd_ - position_;
                        got = faultableRead(block, left < kBlockSize ? size_t(left) : kBlockSize, file_);
                        position_ += got;
                        filePosition_ = position_;
                    }
                }
                const int32_t committed = ring->EndWrite(uint32_t(got));
                if (committed != kErrorSuccess) {
                    if (log) log->Error("File ring commit failed: %d\n", committed);
                    break;
                }
                // The end of the audio or a read error ends the stream.
                if (got < kBlockSize) ring->SetEndOfStream(true);
            }
        }
        if (code == kErrorInterrupt) break;
        if (code == kErrorSuccess) {
            // Also reached after an empty commit, so that a sleeping consumer learns of the end of
            // the stream.
            WakeConsumer();
        } else if (code == kErrorBufferTooSmall) {
            // The ring has no room for a block; the decoder wakes this stage after it has used up
            // input.
            sleepSemaphore_.Wait();
        }
    }
    if (log) log->Log(kLogInput, "File-buffer thread ended.\n");
}
