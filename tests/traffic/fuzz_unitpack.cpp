// Arbitrary bytes as a unit pack in the pack folder: loading, the level of
// detail picks and every sub-pack item read must stay inside the input and
// give usable types.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "traffic/modellibrary.h"
#include "traffic/unittypelibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = "/tmp/corvanel-fuzz-unitpack-" + std::to_string(getpid());
    static const bool made = std::filesystem::create_directories(folder + "/aircraft") || true;
    (void)made;
    const std::string path = folder + "/aircraft/fuzz.cu";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ModelLibrary models;
    UnitTypeLibrary types(models, nullptr, folder);
    types.loadPacks("fuzz.cu\0");
    for (int i = 1; i < types.count(); ++i) {
        const UnitType& t = types.type(i);
        if (t.name[sizeof t.name - 1] != 0) __builtin_trap();
        if (!(t.parameters.maxSpeed >= kMinimumTopSpeed) || !(t.parameters.ceiling >= kMinimumCeiling))
            __builtin_trap();
        for (int level = -1; level <= 4; ++level) {
            const int m = t.modelForLevel(level);
            if (m < 0 || m >= models.count()) __builtin_trap();
        }
        for (const PackIndexEntry& e : t.subPackEntries) {
            ByteBuffer item;
            if (types.readFromSubPacks(item, e.name) == 0 && item.size() > size) __builtin_trap();
        }
    }
    std::remove(path.c_str());
    return 0;
}
