// Arbitrary files as "pack.dat": opening and every lookup must stay inside
// the file and the buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "coms/packarchive.h"

// Each input is written to disk first because the archive opens by path; a trap turns a broken
// promise into a crash the fuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string path = "/tmp/corvanel-fuzz-pack-" + std::to_string(getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    PackArchive pack;
    const int count = pack.open(path.c_str());
    for (int i = 0; i < count && i < 64; ++i) {
        const std::string name = std::string("pack\\") + pack.entries()[i].name;
        FileBuffer file;
        if (pack.find(name.c_str(), file) != kNotFound) {
            if (file.size() > 0) file.data()[file.size() - 1] ^= 1;
            // A found file has a zero byte just past its size, even when it is empty.
            if (file.data()[file.size()] != 0) __builtin_trap();
        }
        char small[8];
        int length = 0;
        pack.find(name.c_str(), small, int(sizeof small), length, 3);
        // The reported length may not exceed the 8 bytes offered, whatever size the entry claims.
        if (length > int(sizeof small)) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
