// Writes a "pack.dat" archive from files.
//
//   packwriter [--garbage N] [--append-to FILE] -o OUT [NAME=]PATH...
//
// Each entry is named after its file's base name unless NAME= is given.
// --garbage puts N filler bytes before the signature; --append-to writes
// FILE's bytes first, so the archive follows another file.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "coms/packwriter.h"
#include "tools/toolio.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: packwriter [--garbage N] [--append-to FILE] -o OUT [NAME=]PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PackCommandLine line;
    if (!parsePackCommandLine(argc, argv, 1, "--garbage", line)) return usage();
    long garbage = 0;
    if (!line.extraValue.empty()) {
        char* end = nullptr;
        garbage = std::strtol(line.extraValue.c_str(), &end, 10);
        if (*end || garbage < 0) return usage();
    }
    std::vector<PackFile> files;
    std::vector<unsigned char> bytes;
    if (!readPackInputs("packwriter", line, files, bytes)) return 1;
    // Filler that never holds a signature byte run.
    for (long i = 0; i < garbage; ++i) bytes.push_back(static_cast<unsigned char>(0x20 + (i * 7) % 64));
    std::vector<unsigned char> archive;
    if (!buildPackArchive(files, archive)) {
        std::fprintf(stderr, "packwriter: a name is longer than 71 characters or the archive is too large\n");
        return 1;
    }
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    if (!writeToolFile(line.out, bytes)) {
        std::fprintf(stderr, "packwriter: cannot write %s\n", line.out.c_str());
        return 1;
    }
    return 0;
}
