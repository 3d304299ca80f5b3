// Arbitrary files as "pack.dat": opening and every lookup must stay inside
// the file and the buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "coms/packarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/corvanel-fuzz-pack-" + std::to_string(getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    PackArchive pack;
    const int count = pack.open(path.c_str());
    for (int i = 0; i < count && i < 64; ++i) {
        const std::string name = std::string("pack\\") + pack.entries()[i].name;
        char* buffer = nullptr;
        int length = 0;
        if (pack.find(name.c_str(), &buffer, &length) != kNotFound) {
            if (length > 0) buffer[length - 1] ^= 1;
            if (buffer[length] != 0) __builtin_trap();
            delete[] buffer;
        }
        char small[8];
        buffer = small;
        pack.find(name.c_str(), &buffer, &length, 3, int(sizeof small));
        if (length > int(sizeof small)) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
