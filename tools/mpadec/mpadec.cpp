// mpadec: decodes an MPEG audio file to a WAV file through the decoder core.
//   mpadec [options] INPUT OUTPUT.wav
// Options: --reduction 0|1|2, --convert stereo|mix|left|right, --8bit,
// --limit HZ (default 24000), --eq-band SB=GAIN (enables the equaliser),
// --float FILE (test aid: the synthesis output before truncation, raw float32).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/decoder/mpa_decoder.h"
#include "tools/wavheader.h"

namespace {

int fail(const char* message) {
    std::fprintf(stderr, "mpadec: %s\n", message);
    return 1;
}

// The input is read through a window: memory stays the same whatever the
// file's length. The decoder and the stream search see at least this many
// bytes ahead of where they start (the free-format search looks 10000 bytes
// on, three frames of a stream lie within a few thousand).
constexpr size_t kLookahead = 64 * 1024;
constexpr size_t kWindowBytes = 4 * kLookahead;

class InputWindow {
public:
    explicit InputWindow(FILE* file) : file_(file), bytes_(kWindowBytes) {}
    const uint8_t* data() const { return bytes_.data() + begin_; }
    size_t size() const { return end_ - begin_; }
    bool failed() const { return failed_; }
    // At least `want` bytes from the current position, unless the file ends first.
    void fill(size_t want) {
        if (size() >= want || done_) return;
        std::memmove(bytes_.data(), data(), size());
        end_ -= begin_;
        begin_ = 0;
        while (end_ < bytes_.size() && !done_) {
            const size_t n = std::fread(bytes_.data() + end_, 1, bytes_.size() - end_, file_);
            end_ += n;
            if (n == 0) {
                failed_ = std::ferror(file_) != 0;
                done_ = true;
            }
        }
    }
    void advance(size_t n) { begin_ += n < size() ? n : size(); }
    // Moves to the next sync candidate at or after the current position.
    bool toSyncCandidate() {
        for (;;) {
            fill(2);
            if (size() < 2) return false;
            const uint8_t* d = data();
            size_t i = 0;
            while (i + 1 < size() && !(d[i] == 0xFF && (d[i + 1] & 0xE0) == 0xE0)) ++i;
            advance(i);
            if (size() >= 2 && d[i] == 0xFF && (d[i + 1] & 0xE0) == 0xE0) return true;
        }
    }

private:
    FILE* file_;
    std::vector<uint8_t> bytes_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// Whether three frames in a row agree from the window's start (layer II or
// III, same version, layer and rate, and one or two channels throughout:
// joint-stereo encoders switch frames between stereo and joint).
bool threeFramesAgree(const uint8_t* data, size_t length, MpegHeader* first, int* frameSize) {
    MpegHeader h, expected = {};
    int bitrate = 0, offset = 0, size = 0;
    size_t q = 0;
    for (int k = 0; k < 3; ++k) {
        if (q + 4 > length) return false;
        size = mpa_find_sync(data + q, static_cast<int>(length - q), &h, &bitrate, &offset);
        if (size <= 0) return false;
        if (k == 0) {
            expected = h;
            if (h.layerCode != 1 && h.layerCode != 2) return false;
        } else if (offset != 0 || size >= 1441 || h.sampleRateIndex != expected.sampleRateIndex ||
                   h.layerCode != expected.layerCode || h.id != expected.id || (h.mode == 3) != (expected.mode == 3) ||
                   h.syncKind != expected.syncKind) {
            return false;
        }
        q += offset + size + h.padBit;
    }
    *first = expected;
    *frameSize = size;
    return true;
}

// Moves the window to the first place where three frames in a row agree.
bool findStream(InputWindow& in, MpegHeader* first, int* frameSize) {
    while (in.toSyncCandidate()) {
        in.fill(kLookahead);
        if (threeFramesAgree(in.data(), in.size(), first, frameSize)) return true;
        in.advance(1);
    }
    return false;
}

void wavHeader(uint8_t* h, const DecoderInfo& info, uint32_t dataBytes) {
    const int bytesPerSample = info.bitsPerSample / 8;
    WaveFormat f;
    f.channels = static_cast<uint16_t>(info.channels);
    f.sampleRate = static_cast<uint32_t>(info.sampleRate);
    f.bytesPerSecond = static_cast<uint32_t>(info.sampleRate * info.channels * bytesPerSample);
    f.blockAlign = static_cast<uint16_t>(info.channels * bytesPerSample);
    f.bitsPerSample = static_cast<uint16_t>(info.bitsPerSample);
    writeWavHeader(h, f, dataBytes);
}

// The WAV sizes are 32-bit: the data may not pass this.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFu - 36;

}  // namespace

int main(int argc, char** argv) {
    int reduction = 0, convert = 0, limit = 24000;
    bool eightBit = false;
    const char* floatPath = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mpadec: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--reduction") {
            reduction = std::atoi(value("--reduction"));
            if (reduction < 0 || reduction > 2) return fail("--reduction takes 0, 1 or 2");
        } else if (a == "--convert") {
            const std::string c = value("--convert");
            if (c == "stereo")
                convert = 0;
            else if (c == "mix")
                convert = kMpaMixDown;
            else if (c == "left")
                convert = kMpaLeftOnly;
            else if (c == "right")
                convert = kMpaRightOnly;
            else
                return fail("--convert takes stereo, mix, left or right");
        } else if (a == "--8bit") {
            eightBit = true;
        } else if (a == "--limit") {
            limit = std::atoi(value("--limit"));
        } else if (a == "--eq-band") {
            const std::string e = value("--eq-band");
            const size_t eq = e.find('=');
            const int band = std::atoi(e.substr(0, eq).c_str());
            if (eq == std::string::npos || band < 0 || band > 31) return fail("--eq-band takes SB=GAIN, SB 0..31");
            mpa_eq_gains[band] = static_cast<float>(std::atof(e.c_str() + eq + 1));
            mpa_eq_enabled = 1;
        } else if (a == "--float") {
            floatPath = value("--float");
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "mpadec: unknown option %s\n", a.c_str());
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: mpadec [--reduction N] [--convert stereo|mix|left|right] [--8bit] "
                     "[--limit HZ] [--eq-band SB=GAIN] [--float FILE] INPUT OUTPUT.wav\n");
        return 2;
    }
    FILE* input = std::fopen(files[0], "rb");
    if (!input) return fail("cannot read the input file");
    InputWindow in(input);
    MpegHeader header;
    int frameSize = 0;
    const bool found = findStream(in, &header, &frameSize);
    if (!found) {
        const bool failed = in.failed();
        std::fclose(input);
        return fail(failed ? "cannot read the input file" : "no MPEG audio Layer II or III frames found");
    }
    const int conversion = convert | (eightBit ? kMpaEightBit : 0);
    if (!mpa_decode_init(&header, frameSize, reduction, 0, conversion, limit)) {
        std::fclose(input);
        return fail("this stream is not supported (layer, rate, bitrate or mode)");
    }
    DecoderInfo info;
    mpa_decode_info(&info);

    // The output files are made at the first decoded frame and written as
    // frames come; the WAV sizes are filled in at the end.
    static uint8_t out[kMpaMaxOutputBytes];
    static float tap[2304];
    if (floatPath) mpa_synthesis_tap = tap;
    FILE* wav = nullptr;
    FILE* flt = nullptr;
    uint8_t header44[44] = {};
    uint64_t dataBytes = 0;
    bool writeFailed = false;
    const char* problem = nullptr;
    for (;;) {
        in.fill(kLookahead);
        if (in.size() < 4) break;
        if (floatPath) std::memset(tap, 0, sizeof tap);
        const DecodeResult r = mpa_decode_frame(in.data(), static_cast<int>(in.size()), out);
        if (r.inputBytes > 0) {
            if (!wav) {
                wav = std::fopen(files[1], "wb");
                // Large writes: the system's cost is per call more than per byte.
                static char wavBuffer[kWindowBytes];
                if (wav) std::setvbuf(wav, wavBuffer, _IOFBF, sizeof wavBuffer);
                if (floatPath && wav) flt = std::fopen(floatPath, "wb");
                if (!wav || (floatPath && !flt) || std::fwrite(header44, 1, 44, wav) != 44) {
                    writeFailed = true;
                    break;
                }
            }
            if (dataBytes + r.outputBytes > kMaxWavData) {
                problem = "the output is too large for a WAV file";
                break;
            }
            dataBytes += r.outputBytes;
            if (std::fwrite(out, 1, r.outputBytes, wav) != static_cast<size_t>(r.outputBytes) ||
                (flt &&
                 std::fwrite(tap, sizeof(float), info.outputValues, flt) != static_cast<size_t>(info.outputValues))) {
                writeFailed = true;
                break;
            }
            in.advance(r.inputBytes);
            continue;
        }
        // Skip to the next sync candidate and start the decoder again there.
        in.advance(1);
        if (!in.toSyncCandidate()) break;
        mpa_decode_init(&header, frameSize, reduction, 0, conversion, limit);
    }
    const bool readFailed = in.failed();
    std::fclose(input);
    if (wav && !writeFailed && !problem && !readFailed) {
        wavHeader(header44, info, static_cast<uint32_t>(dataBytes));
        writeFailed = std::fseek(wav, 0, SEEK_SET) != 0 || std::fwrite(header44, 1, 44, wav) != 44;
    }
    if (wav && std::fclose(wav) != 0) writeFailed = true;
    if (flt && std::fclose(flt) != 0) writeFailed = true;
    if (writeFailed || problem || readFailed) {
        // No half-written output is left behind.
        if (wav) std::remove(files[1]);
        if (flt) std::remove(floatPath);
        if (writeFailed) return fail(floatPath ? "cannot write the output files" : "cannot write the output file");
        return fail(problem ? problem : "cannot read the input file");
    }
    if (!wav) return fail("no frame could be decoded");
    return 0;
}
