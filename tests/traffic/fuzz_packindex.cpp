// Arbitrary bytes as a file with an embedded pack, as "texpk.dat" and as a
// memory image: every index and every read must stay inside the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "traffic/packindex.h"

namespace {

void readAll(PackIndex& index, size_t size) {
    // The cap of 64 keeps a large entry count in the input from making one run slow.
    for (int i = 0; i < index.count() && i < 64; ++i) {
        const PackIndexEntry& e = index.entry(i);
        // The name goes to read and open as a C string below, so its last byte has to be zero
        // before either call; without that the lookup itself could run off the array.
        if (e.name[sizeof e.name - 1] != 0) __builtin_trap();
        ByteBuffer out;
        const int n = index.read(out, e.name);
        if (n < 0 || size_t(n) != out.size() || out.size() > size) __builtin_trap();
        ByteBuffer chained;
        index.open(chained, "/nonexistent", e.name, nullptr);
        if (chained.size() > size) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = "/tmp/corvanel-fuzz-packindex-" + std::to_string(getpid());
    // A static initialiser runs once per process. The || true drops the result, since
    // create_directories returns false when the folder already exists.
    static const bool made = std::filesystem::create_directories(folder) || true;
    (void)made;
    const std::string program = folder + "/program.bin";
    for (const std::string& path : {program, folder + "/texpk.dat"}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    std::FILE* f = std::fopen(program.c_str(), "rb");
    long at = -1;
    // The position starts at -1, so a scan that reports a pack without setting it traps as well as
    // one whose header would end past the input.
    if (PackIndex::scanForPack(f, at) && (at < 0 || size_t(at) + kPackIndexHeaderSize > size)) __builtin_trap();
    std::fclose(f);

    PackIndex fromFile(program.c_str(), folder);  // embedded, else texpk.dat
    readAll(fromFile, size);
    PackIndex image(data, size);
    readAll(image, size);
    std::vector<PackIndexEntry> entries;
    uint32_t total = 0, count = 0;
    if (PackIndex::readSubPackHeader(ByteReader(data, size), entries, total, count) == 0 && total > size) {
        __builtin_trap();
    }
    return 0;
}
