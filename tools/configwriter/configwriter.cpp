// Writes "config.ini" files for fixtures and the demo data, and prints them.
//
//   configwriter --defaults OUT
//   configwriter [--set NAME=VALUE]... [--file PATH]... [--dir PATH]...
//                [--aircraft NAME]... OUT
//   configwriter --dump IN          (one NAME=VALUE line per field)
#include "source/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds a Settings object in memory from command-line options and saves it, or loads one and
// prints it as text. The table of names and accessors serves both directions: an accessor returns
// a reference into the Settings it is given, so the same entry reads a value for the dump and
// assigns it for --set. The map name, directory selection and string lists are outside that table
// and have their own options and print steps. main applies arguments left to right to one Settings
// and saves only after the whole command line is accepted, so a rejected one leaves the output
// file untouched.
struct Field {
    const char* name;
    std::function<int32_t&(Settings&)> word;
};

// Names must be unique and match exactly what stands before '=' in --set, and the dump prints them
// in this order. Colours are viewed as signed 32-bit words, so one with its top bit set prints as
// a negative number, which parseNumber accepts back.
const Field kFields[] = {
    {"general.terrainQuality", [](Settings& s) -> int32_t& { return s.general().terrainQuality; }},
    {"general.fieldOfView", [](Settings& s) -> int32_t& { return s.general().fieldOfView; }},
    {"general.cloudAmount", [](Settings& s) -> int32_t& { return s.general().cloudAmount; }},
    {"general.treeAmount", [](Settings& s) -> int32_t& { return s.general().treeAmount; }},
    {"general.buildingAmount", [](Settings& s) -> int32_t& { return s.general().buildingAmount; }},
    {"general.sound", [](Settings& s) -> int32_t& { return s.general().soundOn; }},
    {"general.seaLevel", [](Settings& s) -> int32_t& { return s.general().seaLevel; }},
    {"general.skyColor", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().skyColor); }},
    {"general.fogColor1", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().fogColor1); }},
    {"general.fogColor2", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().fogColor2); }},
    {"general.cloudColor", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().cloudColor); }},
    {"general.lightColor", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().lightColor); }},
    {"general.treeColor1", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().treeColor1); }},
    {"general.treeColor2", [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().treeColor2); }},
    {"general.grassColor1",
     [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().grassColor1); }},
    {"general.grassColor2",
     [](Settings& s) -> int32_t& { return reinterpret_cast<int32_t&>(s.general().grassColor2); }},
    {"general.cameraAutoChange", [](Settings& s) -> int32_t& { return s.general().cameraAutoChange; }},
    {"aircraft.trail", [](Settings& s) -> int32_t& { return s.aircraft().trail; }},
    {"aircraft.length", [](Settings& s) -> int32_t& { return s.aircraft().length; }},
    {"mp3.playerOn", [](Settings& s) -> int32_t& { return s.mp3List().playerOn; }},
    {"mp3.showPlayButtons", [](Settings& s) -> int32_t& { return s.mp3List().showPlayButtons; }},
    {"mp3.maxFiles", [](Settings& s) -> int32_t& { return s.mp3List().maxFiles; }},
    {"mp3.playMode", [](Settings& s) -> int32_t& { return s.mp3List().playMode; }},
    {"mp3.randomOrder", [](Settings& s) -> int32_t& { return s.mp3List().randomOrder; }},
};

int usage() {
    std::fprintf(stderr,
                 "usage: configwriter --defaults OUT\n"
                 "       configwriter [--set NAME=VALUE] [--map NAME] [--file PATH] [--dir PATH]\n"
                 "                    [--select INDEX] [--aircraft NAME] ... OUT\n"
                 "       configwriter --dump IN\n");
    return 2;
}

// Base 0 lets strtoll take decimal, 0x hex and leading-zero octal, so "010" gives 8. The range
// covers signed and unsigned 32-bit values alike: 0xFFFFFFFF and -1 both store -1. On failure out
// keeps its old value.
bool parseNumber(const char* text, int32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    // Empty text needs its own test because strtoll then returns 0 with end already at the
    // terminator. *end rejects trailing characters as in "12x", and numbers too large for long
    // long saturate and fail the range test.
    if (!*text || *end || v < INT32_MIN || v > UINT32_MAX) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

void printList(const char* name, const StringList& list) {
    for (const std::string& e : list.allEntries()) std::printf("%s=%s\n", name, e.c_str());
}

int dump(const char* path) {
    Settings s;
    if (!s.loadFile(path)) {
        std::fprintf(stderr, "configwriter: cannot read %s\n", path);
        return 1;
    }
    for (const Field& f : kFields) std::printf("%s=%d\n", f.name, f.word(s));
    std::printf("general.terrainMap=%s\n", s.general().terrainMap);
    for (int32_t index : s.mp3List().directoryIndices) {
        // A negative index ends the selection, so later slots are not printed even if they are
        // filled.
        if (index < 0) break;
        std::printf("mp3.select=%d\n", index);
    }
    printList("mp3.file", s.mp3List().files);
    printList("mp3.dir", s.mp3List().directories);
    printList("aircraft.name", s.aircraft().aircraft);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
    Settings s;
    const char* out = nullptr;
    int selected = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Guards each argv[++i] below. A value option given last matches no branch and ends in
        // usage().
        const bool hasValue = i + 1 < argc;
        // Nothing to apply: s already holds the defaults, and other options may still follow.
        if (a == "--defaults") continue;
        if (a == "--set" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            bool done = false;
            int32_t value = 0;
            for (const Field& f : kFields) {
                // For "general.seaLevel=0x10" eq is 16, the full name matches and 16 is stored. A
                // bad number also leaves done false, hence the shared error message.
                if (eq != std::string::npos && kv.compare(0, eq, f.name) == 0 && eq == std::strlen(f.name) &&
                    parseNumber(kv.c_str() + eq + 1, value)) {
                    f.word(s) = value;
                    done = true;
                }
            }
            if (!done) {
                std::fprintf(stderr, "configwriter: unknown field or bad value: %s\n", kv.c_str());
                return 2;
            }
        } else if (a == "--map" && hasValue) {
            const char* name = argv[++i];
            // A name as long as the array is refused because strcpy also needs room for the
            // terminator. Clearing first keeps the tail of a longer previous name out of the
            // array.
            if (std::strlen(name) >= sizeof s.general().terrainMap) return usage();
            std::memset(s.general().terrainMap, 0, sizeof s.general().terrainMap);
            std::strcpy(s.general().terrainMap, name);
        } else if (a == "--file" && hasValue) {
            s.mp3List().files.addEntry(argv[++i]);
        } else if (a == "--dir" && hasValue) {
            s.mp3List().directories.addEntry(argv[++i]);
        } else if (a == "--select" && hasValue) {
            int32_t index = 0;
            // The slot count is checked before the write, so one --select too many is refused
            // instead of landing past the last slot.
            if (!parseNumber(argv[++i], index) || selected >= Mp3ListSettings::kDirectorySlots) return usage();
            s.mp3List().directoryIndices[selected++] = index;
        } else if (a == "--aircraft" && hasValue) {
            s.aircraft().aircraft.addEntry(argv[++i]);
        } else if (a.rfind("--", 0) != 0 && !out) {
            // A second plain argument finds out already set and goes to usage(), as does an
            // unknown option.
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (!out) return usage();
    if (!s.saveFile(out)) {
        std::fprintf(stderr, "configwriter: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
