/*
 * Reads and writes RIFF wave images. parseWave clears the outputs, then walkChunks goes from chunk
 * to chunk until it has found what was asked for, and the outputs are cleared again if that fails.
 * The samples are not copied: data points into the image, so the image must outlive it. encodeWave
 * writes the plain layout that walkChunks reads.
 */
#include "traffic/wavefile.h"

#include <algorithm>
#include <cstring>

#include "coms/bytestream.h"

namespace {

bool isTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// What the devices can play: the header's own block size, one or two
// channels of 8 or 16 bits at a rate.
bool playablePcm(const WaveFormat& f) {
    // Two channels of 16 bits need a blockAlign of 4; a record that disagrees with itself is
    // refused.
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec > 0 &&
           f.blockAlign == f.channels * f.bitsPerSample / 8;
}

void clear(WaveFormat* format, const uint8_t** data, uint32_t* dataSize) {
    if (format) *format = WaveFormat{};
    if (data) *data = nullptr;
    if (dataSize) *dataSize = 0;
}

bool walkChunks(const uint8_t* image, size_t size, WaveFormat* format, const uint8_t** data, uint32_t* dataSize) {
    if (!image || size < 12) return false;
    ByteReader header(image, size);
    header.skip(4);
    const uint32_t riffSize = header.u32();
    if (!isTag(image, "RIFF") || !isTag(image + 8, "WAVE")) return false;
    // The RIFF size counts from byte 8; the 12-byte minimum above keeps size - 8 from wrapping.
    if (riffSize < 4 || riffSize > size - 8) return false;
    const size_t end = 8 + size_t(riffSize);

    bool wantFormat = format != nullptr;
    bool wantData = data != nullptr || dataSize != nullptr;
    if (!wantFormat && !wantData) return true;
    size_t at = 12;
    while (at < end) {
        // Fewer than 8 bytes cannot hold a tag and a size.
        if (end - at < 8) return false;
        ByteReader chunk(image + at + 4, 4);
        const uint32_t chunkSize = chunk.u32();
        const uint8_t* body = image + at + 8;
        // Compared by subtraction, since at + 8 + chunkSize could overflow where size_t has 32
        // bits.
        if (chunkSize > end - at - 8) return false;
        if (wantFormat && isTag(image + at, "fmt ")) {
            if (chunkSize < kWaveFormatMinChunk) return false;
            ByteReader in(body, std::min<size_t>(chunkSize, 18));
            WaveFormat f;
            in.readU16(f.formatTag);
            in.readU16(f.channels);
            in.readU32(f.samplesPerSec);
            in.readU32(f.avgBytesPerSec);
            in.readU16(f.blockAlign);
            // A 14-byte chunk ends here; the extra bytes belong to formats
            // other than plain PCM, so they stay zero.
            if (in.remaining() >= 2) in.readU16(f.bitsPerSample);
            // A 14-byte chunk has left bitsPerSample at 0 and fails here, before *format is
            // written.
            if (!playablePcm(f)) return false;
            *format = f;
            wantFormat = false;
        } else if (wantData && isTag(image + at, "data")) {
            if (data) *data = body;
            if (dataSize) *dataSize = chunkSize;
            wantData = false;
        }
        if (!wantFormat && !wantData) return true;
        // Chunks start at even offsets: a 5-byte body moves the walk on by 8 + 5 + 1 = 14.
        at += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
    return false;
}

}  // namespace

bool parseWave(const uint8_t* image, size_t size, WaveFormat* format, const uint8_t** data, uint32_t* dataSize) {
    clear(format, data, dataSize);
    // A damaged image gives nothing, not the parts found before the damage.
    if (walkChunks(image, size, format, data, dataSize)) return true;
    clear(format, data, dataSize);
    return false;
}

std::vector<uint8_t> encodeWave(const WaveFormat& format, const uint8_t* samples, size_t bytes) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    const size_t padded = bytes + (bytes & 1);
    w.writeBytes("RIFF", 4);
    // Counts everything after this field: 3 sample bytes pad to 4 and give 40, while the data
    // chunk's own size stays 3.
    w.writeU32(uint32_t(4 + 8 + 16 + 8 + padded));
    w.writeBytes("WAVE", 4);
    w.writeBytes("fmt ", 4);
    w.writeU32(16);
    w.writeU16(format.formatTag);
    w.writeU16(format.channels);
    w.writeU32(format.samplesPerSec);
    w.writeU32(format.avgBytesPerSec);
    w.writeU16(format.blockAlign);
    w.writeU16(format.bitsPerSample);
    w.writeBytes("data", 4);
    w.writeU32(uint32_t(bytes));
    if (bytes) w.writeBytes(samples, bytes);
    if (bytes & 1) w.writeU8(0);
    return out;
}
