// The pipeline's input from a file: a file-buffer thread keeps the file ring
// filled ahead of the decoder. The stream it presents is the file's audio:
// a leading ID3v2 tag and a trailing 128-byte "TAG" block are left out, and
// positions (Seek, GetLength) count from the first byte after the ID3v2 tag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "music/engine/inputstage.h"

class Thread;

class FileInput final : public InputStage {
public:
    // Reads of the file-buffer thread, and the room it asks of the ring.
    static constexpr uint32_t kBlockSize = 8192;
    static constexpr uint32_t kOverflowSize = 8192;
    static constexpr uint32_t kDefaultRingSize = 65536;
    static constexpr uint32_t kTrailerSize = 128;

    // Null when memory runs out.
    static FileInput* Create(EngineContext* context);
    explicit FileInput(EngineContext* context);
    ~FileInput() override;

    int32_t Clear() override;
    // A "file://" URL becomes a path; any other text is a path as it stands ("-" too).
    int32_t SetUrl(const char* text) override;
    int32_t Close() override;
    int32_t Open() override;
    const char* GetUrl() override { return url_.c_str(); }
    int32_t Prepare(PullBuffer** ring) override;
    int32_t Seek(int64_t* position, int64_t offset, int32_t origin) override;
    bool AcceptsUrl(const char* url, bool* flag) override;
    int32_t GetLength(int64_t* bytes) override;
    // Starts the file-buffer thread once.
    virtual int32_t Run();

private:
    static void BufferThread(void* argument);
    void FillRing();
    // The first audio byte behind an ID3v2 tag at the file's start (0 without one).
    uint64_t SkipId3v2(uint64_t fileSize);
    void CloseFileLocked();

    // Guards the file and the positions. The file-buffer thread holds it from
    // moving to the read position to committing the block, so a seek or a
    // clear never meets half a read; only that thread moves the file position.
    std::mutex fileMutex_;
    std::FILE* file_ = nullptr;
    uint64_t audioStart_ = 0;    // file offset of the first audio byte
    uint64_t audioEnd_ = 0;      // file offset just past the last one
    uint64_t position_ = 0;      // file offset the next read starts at
    uint64_t filePosition_ = 0;  // where the file itself stands
    Thread* bufferThread_ = nullptr;
};
