/*
 * Carries out the steps of a file replacement through the Win32 wide-character calls. Each step
 * first converts its path with widePath(), whose empty result stands for failure, so an empty path
 * is refused as well.
 */
#include "coms/wholefile_win32.h"

#include <windows.h>

namespace {

// Paths are in the system's ANSI code page, as everywhere in the saver.
std::wstring widePath(const std::string& path) {
    // The length -1 makes the count include the terminator: "abc" gives 4, and the resize below
    // drops it to 3.
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

class Win32FileSteps final : public FileSteps {
public:
    bool writeFlushed(const std::string& path, const void* data, size_t size) const override {
        const std::wstring wide = widePath(path);
        if (wide.empty()) return false;
        // The share mode 0 keeps others from opening the file while it is half written.
        HANDLE file =
            CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const auto* bytes = static_cast<const unsigned char*>(data);
        bool ok = true;
        while (ok && size > 0) {
            // WriteFile takes a 32-bit count, so larger data goes in parts of at most 1 GiB: 2.5
            // GiB takes three calls.
            const DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
            DWORD written = 0;
            ok = WriteFile(file, bytes, part, &written, nullptr) && written == part;
            bytes += part;
            size -= part;
        }
        // The flush needs the handle still open and comes before the caller's move, so the new
        // name does not precede its bytes. Flush and close both run even when a write failed.
        ok = FlushFileBuffers(file) && ok;
        return CloseHandle(file) && ok;
    }
    bool moveOver(const std::string& from, const std::string& to) const override {
        const std::wstring wideFrom = widePath(from), wideTo = widePath(to);
        return !wideFrom.empty() && !wideTo.empty() &&
               MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    void remove(const std::string& path) const override {
        const std::wstring wide = widePath(path);
        if (!wide.empty()) DeleteFileW(wide.c_str());
    }
};

}  // namespace

const FileSteps& win32FileSteps() {
    static const Win32FileSteps steps;
    return steps;
}
