// libFuzzer target: sync search, header parsing and frame decoding of
// arbitrary bytes. The first byte picks the output options; the decoder is
// started on the first header found and fed frame after frame, restarting
// after every frame that is not one, as the player does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "music/decoder/mpa_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int options = data[0];
    const uint8_t* bytes = data + 1;
    const int length = static_cast<int>(size - 1);
    const int reduction = options & 3;
    const int convert = ((options >> 2) & 3) | ((options & 0x10) ? kMpaEightBit : 0);
    const int limit = (options & 0x20) ? 8000 : 24000;
    mpa_eq_enabled = (options & 0x40) ? 1 : 0;

    MpegHeader h;
    int bitrate = 0, offset = 0;
    const int frameSize = mpa_find_sync(bytes, length, &h, &bitrate, &offset);
    if (frameSize <= 0) return 0;
    if (!mpa_decode_init(&h, frameSize, reduction, 0, convert, limit)) return 0;
    DecoderInfo info;
    mpa_decode_info(&info);
    static uint8_t out[kMpaMaxOutputBytes + 64];
    int pos = offset;
    int restarts = 0;
    while (pos + 4 <= length && restarts < 8) {
        std::memset(out + kMpaMaxOutputBytes, 0xA5, 64);
        const DecodeResult r = mpa_decode_frame(bytes + pos, length - pos, out);
        if (r.outputBytes > info.outputValues * (info.bitsPerSample / 8) || r.inputBytes > length - pos ||
            r.inputBytes < 0) {
            __builtin_trap();
        }
        for (int i = 0; i < 64; ++i) {
            if (out[kMpaMaxOutputBytes + i] != 0xA5) __builtin_trap();
        }
        if (r.inputBytes > 0) {
            pos += r.inputBytes;
            continue;
        }
        int i = pos + 1;
        while (i + 1 < length && !(bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0)) ++i;
        if (i + 1 >= length) break;
        pos = i;
        ++restarts;
        mpa_decode_init(&h, frameSize, reduction, 0, convert, limit);
    }
    mpa_eq_enabled = 0;
    return 0;
}
