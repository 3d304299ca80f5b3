// File access of the air traffic: names from data files and from the
// settings become paths only as plain base names, every path is joined to
// the data folder explicitly (the current folder is never changed), and
// whole files are read with a size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ByteBuffer = std::vector<uint8_t>;

// Unit packs and pack items larger than this are refused.
constexpr size_t kMaxTrafficFileSize = size_t(64) << 20;

// A name that may be joined to a folder: not empty, no separator, no drive
// or stream colon, neither "." nor "..".
bool isPlainBaseName(const char* name);

// The text of a fixed name field: the bytes before the first NUL, at most
// size - 1 of them (a field without a NUL is cut, not overrun).
std::string boundedName(const void* field, size_t size);

// Writes name into a fixed field of size bytes, cut to size - 1 characters,
// NUL-padded.
void copyBoundedName(char* field, size_t size, const std::string& name);

// Case-insensitive comparison of ASCII names.
bool sameName(const char* a, const char* b);

// folder + "\\" + name, or name alone when the folder is empty. Either part
// may already end or start with a separator.
std::string joinDataPath(const std::string& folder, const std::string& name);

// Reads a whole file (backslash path); false when it does not open, cannot
// be read whole or is larger than kMaxTrafficFileSize.
bool readWholeFile(const std::string& path, ByteBuffer& out);
