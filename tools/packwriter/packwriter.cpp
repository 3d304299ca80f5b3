// Writes a "pack.dat" archive from files.
//
//   packwriter [--garbage N] [--append-to FILE] -o OUT [NAME=]PATH...
//
// Each entry is named after its file's base name unless NAME= is given.
// --garbage puts N filler bytes before the signature; --append-to writes
// FILE's bytes first, so the archive follows another file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "coms/packwriter.h"
#include "coms/wholefile.h"

namespace {

// An archive entry's size is a signed 32-bit number.
constexpr size_t kMaxInputBytes = 0x7fffffff;

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    return readWholeFile(path.c_str(), kMaxInputBytes, out) == kFileRead;
}

int usage() {
    std::fprintf(stderr, "usage: packwriter [--garbage N] [--append-to FILE] -o OUT [NAME=]PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string appendTo;
    long garbage = 0;
    std::vector<PackFile> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-o" || a == "--garbage" || a == "--append-to") && i + 1 >= argc) return usage();
        if (a == "-o") {
            out = argv[++i];
        } else if (a == "--garbage") {
            char* end = nullptr;
            garbage = std::strtol(argv[++i], &end, 10);
            if (*end || garbage < 0) return usage();
        } else if (a == "--append-to") {
            appendTo = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            const size_t eq = a.find('=');
            const std::string path = eq == std::string::npos ? a : a.substr(eq + 1);
            std::string name = eq == std::string::npos ? a : a.substr(0, eq);
            if (eq == std::string::npos) {
                const size_t slash = name.find_last_of("/\\");
                if (slash != std::string::npos) name = name.substr(slash + 1);
            }
            PackFile f{name, {}};
            if (!readFile(path, f.bytes)) {
                std::fprintf(stderr, "packwriter: cannot read %s\n", path.c_str());
                return 1;
            }
            files.push_back(std::move(f));
        }
    }
    if (out.empty()) return usage();

    std::vector<unsigned char> bytes;
    if (!appendTo.empty() && !readFile(appendTo, bytes)) {
        std::fprintf(stderr, "packwriter: cannot read %s\n", appendTo.c_str());
        return 1;
    }
    // Filler that never holds a signature byte run.
    for (long i = 0; i < garbage; ++i) bytes.push_back(static_cast<unsigned char>(0x20 + (i * 7) % 64));
    std::vector<unsigned char> archive;
    if (!buildPackArchive(files, archive)) {
        std::fprintf(stderr, "packwriter: a name is longer than 71 characters or the archive is too large\n");
        return 1;
    }
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!o) {
        std::fprintf(stderr, "packwriter: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
