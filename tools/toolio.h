// What the tools share: whole files in and out, numbers from the command
// line and the inputs of the pack writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "coms/wholefile.h"

// A file the tools read whole; an archive entry's size is a signed 32-bit number.
constexpr size_t kToolFileLimit = 0x7fffffff;

inline bool readToolFile(const std::string& path, std::vector<uint8_t>& out) {
    return readWholeFile(path.c_str(), kToolFileLimit, out) == kFileRead;
}

inline bool writeToolFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    o.close();
    return !o.fail();
}

// The whole text as a decimal int, or false.
inline bool parseToolInt(const char* text, int& out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || v < -2147483647LL || v > 2147483647LL) return false;
    out = static_cast<int>(v);
    return true;
}

// The whole text as a float, or false.
inline bool parseToolFloat(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return *text && !*end;
}

// The command line of a pack writer: -o OUT, --append-to FILE, at most one
// more option with a value (`extraOption`, into `extraValue`) and the inputs
// [NAME=]PATH, each named after PATH's base name unless NAME= is given.
struct PackCommandLine {
    struct Input {
        std::string name;
        std::string path;
    };
    std::string out;
    std::string appendTo;
    std::string extraValue;
    std::vector<Input> inputs;
};

// From argv[first]; false on an unknown option, a missing value or no -o.
inline bool parsePackCommandLine(int argc, char** argv, int first, const char* extraOption, PackCommandLine& line) {
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = a == "-o" || a == "--append-to" || (extraOption && a == extraOption);
        if (valued && i + 1 >= argc) return false;
        if (a == "-o") {
            line.out = argv[++i];
        } else if (a == "--append-to") {
            line.appendTo = argv[++i];
        } else if (valued) {
            line.extraValue = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            const size_t eq = a.find('=');
            PackCommandLine::Input in{a, a};
            if (eq != std::string::npos) {
                in.name = a.substr(0, eq);
                in.path = a.substr(eq + 1);
            } else if (const size_t slash = a.find_last_of("/\\"); slash != std::string::npos) {
                in.name = a.substr(slash + 1);
            }
            line.inputs.push_back(std::move(in));
        }
    }
    return !line.out.empty();
}

// Every input as an item {name, bytes} and the bytes to append to; at the
// first file that cannot be read, says so as `tool` and returns false.
template <class Item>
bool readPackInputs(const char* tool, const PackCommandLine& line, std::vector<Item>& items,
                    std::vector<uint8_t>& prefix) {
    for (const PackCommandLine::Input& in : line.inputs) {
        Item item{in.name, {}};
        if (!readToolFile(in.path, item.bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", tool, in.path.c_str());
            return false;
        }
        items.push_back(std::move(item));
    }
    if (!line.appendTo.empty() && !readToolFile(line.appendTo, prefix)) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, line.appendTo.c_str());
        return false;
    }
    return true;
}
