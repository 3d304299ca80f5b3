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

#include "coms/wholefile.h"
#include "music/decoder/mpa_decoder.h"

namespace {

int fail(const char* message) {
    std::fprintf(stderr, "mpadec: %s\n", message);
    return 1;
}

// A stream larger than this is not decoded.
constexpr size_t kMaxInputBytes = size_t(1) << 30;

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// The first position from `from` on where three frames in a row agree
// (layer II or III, same version, layer and rate, and one or two channels
// throughout: joint-stereo encoders switch frames between stereo and joint).
bool findStream(const std::vector<uint8_t>& data, size_t from, size_t* start, MpegHeader* first, int* frameSize) {
    size_t p = from;
    while (p + 4 <= data.size()) {
        MpegHeader h, expected = {};
        int bitrate = 0, offset = 0;
        size_t q = p;
        size_t firstAt = 0;
        int size = 0;
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            size = mpa_find_sync(data.data() + q, static_cast<int>(data.size() - q), &h, &bitrate, &offset);
            if (size <= 0) {
                ok = false;
                break;
            }
            if (k == 0) {
                expected = h;
                firstAt = q + offset;
                if (h.layerCode != 1 && h.layerCode != 2) ok = false;
            } else if (offset != 0 || size >= 1441 || h.sampleRateIndex != expected.sampleRateIndex ||
                       h.layerCode != expected.layerCode || h.id != expected.id ||
                       (h.mode == 3) != (expected.mode == 3) || h.syncKind != expected.syncKind) {
                ok = false;
            }
            q += offset + size + h.padBit;
        }
        if (ok) {
            *start = firstAt;
            *first = expected;
            *frameSize = size;
            return true;
        }
        // Try again past the first sync candidate.
        size_t i = p;
        while (i + 1 < data.size() && !(data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0)) ++i;
        if (i + 1 >= data.size()) return false;
        p = i + 1;
    }
    return false;
}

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
    std::vector<uint8_t> data;
    if (readWholeFile(files[0], kMaxInputBytes, data) != kFileRead) return fail("cannot read the input file");
    size_t pos = 0;
    MpegHeader header;
    int frameSize = 0;
    if (!findStream(data, 0, &pos, &header, &frameSize)) return fail("no MPEG audio Layer II or III frames found");
    const int conversion = convert | (eightBit ? kMpaEightBit : 0);
    if (!mpa_decode_init(&header, frameSize, reduction, 0, conversion, limit)) {
        return fail("this stream is not supported (layer, rate, bitrate or mode)");
    }
    DecoderInfo info;
    mpa_decode_info(&info);

    std::vector<uint8_t> wav(44);
    std::vector<float> floats;
    wav.reserve(44 + (data.size() / (frameSize > 0 ? frameSize : 1) + 2) * info.outputValues * 2);
    static uint8_t out[kMpaMaxOutputBytes];
    static float tap[2304];
    if (floatPath) mpa_synthesis_tap = tap;
    long frames = 0;
    while (pos + 4 <= data.size()) {
        if (floatPath) std::memset(tap, 0, sizeof tap);
        const DecodeResult r = mpa_decode_frame(data.data() + pos, static_cast<int>(data.size() - pos), out);
        if (r.inputBytes > 0) {
            wav.insert(wav.end(), out, out + r.outputBytes);
            if (floatPath) floats.insert(floats.end(), tap, tap + info.outputValues);
            pos += r.inputBytes;
            ++frames;
            continue;
        }
        // Skip to the next sync candidate and start the decoder again there.
        size_t i = pos + 1;
        while (i + 1 < data.size() && !(data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0)) ++i;
        if (i + 1 >= data.size()) break;
        pos = i;
        mpa_decode_init(&header, frameSize, reduction, 0, conversion, limit);
    }
    if (frames == 0) return fail("no frame could be decoded");

    const uint32_t dataBytes = static_cast<uint32_t>(wav.size() - 44);
    const int bytesPerSample = info.bitsPerSample / 8;
    std::memcpy(wav.data(), "RIFF", 4);
    put32(wav, 4, 36 + dataBytes);
    std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put32(wav, 16, 16);
    put16(wav, 20, 1);
    put16(wav, 22, info.channels);
    put32(wav, 24, info.sampleRate);
    put32(wav, 28, info.sampleRate * info.channels * bytesPerSample);
    put16(wav, 32, info.channels * bytesPerSample);
    put16(wav, 34, info.bitsPerSample);
    std::memcpy(wav.data() + 36, "data", 4);
    put32(wav, 40, dataBytes);
    FILE* f = std::fopen(files[1], "wb");
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
        return fail("cannot write the output file");
    }
    if (floatPath) {
        FILE* g = std::fopen(floatPath, "wb");
        if (!g || std::fwrite(floats.data(), sizeof(float), floats.size(), g) != floats.size() || std::fclose(g) != 0) {
            return fail("cannot write the float output file");
        }
    }
    return 0;
}
