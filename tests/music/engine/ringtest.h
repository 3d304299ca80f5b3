// Helpers of the ring tests: a counting byte pattern and moves that bring a ring to given indexes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "music/engine/engineerror.h"
#include "music/engine/pullbuffer.h"

// Byte n of the stream; 251 is prime, so no ring or block size lines up with it.
inline uint8_t patternByte(uint64_t n) { return uint8_t(n % 251); }

// Writes n bytes of the pattern from stream position `from`; answers BeginWrite's code.
inline int32_t writePattern(PullBuffer& ring, uint32_t n, uint64_t from) {
    uint8_t* block = nullptr;
    const int32_t code = ring.BeginWrite(&block, n);
    if (code != kErrorSuccess) return code;
    for (uint32_t i = 0; i < n; ++i) block[i] = patternByte(from + i);
    return ring.EndWrite(n);
}

// Reads n bytes and checks them against the pattern from `from`; answers BeginRead's code.
inline int32_t readPattern(PullBuffer& ring, uint32_t n, uint64_t from) {
    uint8_t* block = nullptr;
    const int32_t code = ring.BeginRead(&block, n);
    if (code != kErrorSuccess) return code;
    for (uint32_t i = 0; i < n; ++i) {
        if (block[i] != patternByte(from + i)) {
            ADD_FAILURE() << "byte " << from + i << " reads " << int(block[i]);
            break;
        }
    }
    return ring.EndRead(n);
}
