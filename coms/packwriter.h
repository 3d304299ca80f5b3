// Writes the "pack.dat" archive format (used by the pack tool and test fixtures).
#pragma once

#include <string>
#include <vector>

struct PackFile {
    std::string name;  // base name, at most 71 characters
    std::vector<unsigned char> bytes;
};

// The archive bytes from the signature on: header, directory and data area
// in the order given. Returns false when a name does not fit an entry or the
// archive would exceed the format's limits.
bool buildPackArchive(const std::vector<PackFile>& files, std::vector<unsigned char>& out);
