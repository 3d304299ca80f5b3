/*
 * Helpers that check, cut, compare and join file names, and one that reads a whole file into a
 * buffer under a size limit.
 */
#include "traffic/trafficfiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "coms/faultpoint.h"
#include "coms/packarchive.h"

bool isPlainBaseName(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

std::string boundedName(const void* field, size_t size) {
    if (size == 0) return {};
    const char* text = static_cast<const char*>(field);
    // The last byte is not searched: a 4-byte field holding ABCD gives ABC. A size of 0 has to
    // return earlier, since size - 1 would wrap.
    const void* nul = std::memchr(text, 0, size - 1);
    return std::string(text, nul ? size_t(static_cast<const char*>(nul) - text) : size - 1);
}

void copyBoundedName(char* field, size_t size, const std::string& name) {
    if (size == 0) return;
    // Zeroing first supplies the end and the padding: "biplane" in 4 bytes becomes "bip" and a
    // NUL.
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), name.size() < size - 1 ? name.size() : size - 1);
}

bool sameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // tolower is undefined for negative values other than EOF, hence the casts.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

std::string joinDataPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '\\' || last == '/') return folder + name;
    return folder + "\\" + name;
}

bool readWholeFile(const std::string& path, ByteBuffer& out) {
    std::FILE* f = openDataFile(path.c_str(), "rb");
    if (!f) return false;
    bool ok = faultableSeek(f, 0, SEEK_END) == 0;
    const long size = ok ? faultableTell(f) : -1;
    ok = ok && size >= 0 && uint64_t(size) <= kMaxTrafficFileSize && faultableSeek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // Up to 64 MiB may not be had in a 32-bit process: that is a read failure.
        try {
            if (faultAt(FaultKind::kAllocation)) throw std::bad_alloc();
            out.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // An empty file succeeds without a read; a short read is a failure.
        ok = ok && (size == 0 || faultableRead(out.data(), out.size(), f) == out.size());
    }
    std::fclose(f);
    // A failure after opening empties out, while a file that does not open leaves it as it was.
    if (!ok) out.clear();
    return ok;
}
