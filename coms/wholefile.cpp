/*
 * Reads a file whole under a size cap, and replaces a file by way of a complete sibling copy.
 * replaceWholeFile() drives the order of write, move and clean-up, while the FileSteps it is given
 * does the system work, here with C stdio and std::filesystem. Fault points let each kind of
 * failure be provoked.
 */
#include "coms/wholefile.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "coms/faultpoint.h"

namespace {

class StandardFileSteps final : public FileSteps {
public:
    bool writeFlushed(const std::string& path, const void* data, size_t size) const override {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        // An empty write skips fwrite, so data is not touched when size is 0.
        bool ok = !faultAt(FaultKind::kFileWrite) && (size == 0 || std::fwrite(data, 1, size, f) == size);
        ok = std::fflush(f) == 0 && ok;
        // fflush and fclose stand to the left of ok so that they run even after a failed write;
        // otherwise the file would stay open.
        return std::fclose(f) == 0 && ok;
    }
    bool moveOver(const std::string& from, const std::string& to) const override {
        if (faultAt(FaultKind::kFileWrite)) return false;
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        return !ec;
    }
    void remove(const std::string& path) const override {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

}  // namespace

WholeFileResult readWholeFile(const char* path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* f = path ? faultableOpen(path, "rb") : nullptr;
    if (!f) return kFileMissing;
    std::vector<uint8_t> bytes;
    WholeFileResult result = kFileRead;
    try {
        uint8_t chunk[65536];
        size_t got;
        while (result == kFileRead && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            // bytes.size() never passes maxBytes, so the subtraction cannot wrap. With a cap of
            // 100000, a first chunk of 65536 leaves room for 34464.
            if (got > maxBytes - bytes.size()) {
                result = kFileTooLarge;
            } else {
                bytes.insert(bytes.end(), chunk, chunk + got);
            }
        }
    } catch (const std::bad_alloc&) {
        result = kFileUnreadable;
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (result == kFileRead && (std::ferror(f) || faultAt(FaultKind::kFileRead))) result = kFileUnreadable;
    std::fclose(f);
    if (result == kFileRead) out.swap(bytes);
    return result;
}

const FileSteps& standardFileSteps() {
    static const StandardFileSteps steps;
    return steps;
}

bool replaceWholeFile(const char* path, const void* data, size_t size, const FileSteps& steps) {
    if (!path || !*path) return false;
    const std::string fresh = std::string(path) + ".new";
    // The move runs only after a complete write, so a failed write leaves path untouched.
    if (steps.writeFlushed(fresh, data, size) && steps.moveOver(fresh, path)) return true;
    steps.remove(fresh);
    return false;
}
