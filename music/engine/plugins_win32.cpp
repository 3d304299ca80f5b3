// Loading plug-in libraries by full path, their "Initialize" export and their version resource's product name.
#include "music/engine/plugins_win32.h"

#include <windows.h>

#include <vector>

#include "coms/faultpoint.h"
#include "music/engine/enginesystem.h"

namespace {

// The search gives names in the system's code page; loading takes the wide form.
bool widen(const std::string& text, std::wstring* wide) {
    // The limit is the one the scan uses for its own paths, so a path it built passes.
    if (text.empty() || text.size() > kMaximumPluginPath) return false;
    // The length -1 includes the terminator, so "a.cvm" counts 6. Invalid bytes make the call fail
    // instead of being replaced, so a changed name never reaches the loader.
    const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (count <= 0) return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(count));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, buffer.data(), count) != count) {
        return false;
    }
    // The assignment stops at the terminator, which therefore does not become part of the string.
    wide->assign(buffer.data());
    return true;
}

// Takes a counted text without terminator, so the whole buffer becomes the result. Characters the
// code page lacks are replaced rather than refused, which suits a displayed name but not a path.
// The limit counts wide characters, not bytes.
bool narrow(const wchar_t* text, size_t count, std::string* out) {
    if (count == 0 || count > kMaximumPluginPath) return false;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, int(count), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(bytes));
    if (WideCharToMultiByte(CP_ACP, 0, text, int(count), buffer.data(), bytes, nullptr, nullptr) != bytes) {
        return false;
    }
    out->assign(buffer.data(), buffer.size());
    return true;
}

class Win32PluginSystem final : public PluginSystem {
public:
    explicit Win32PluginSystem(DWORD flags) : flags_(flags) {}

    std::vector<std::string> FindFiles(const std::string& search) override { return platformFindFiles(search.c_str()); }
    Module Load(const std::string& path) override {
        std::wstring wide;
        if (!widen(path, &wide) || faultAt(FaultKind::kLibrary)) return nullptr;
        // A library that cannot be loaded says nothing: no error box (the earlier bits kept).
        const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        // SetErrorMode replaces the whole mode and returns the earlier one, so the first call is
        // needed to learn the old bits and this one sets them together with the new.
        SetErrorMode(previous | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        // Both sets of flags used in this program expect a full path, since the library's own
        // folder is taken from it.
        const HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, flags_);
        // The error mode belongs to the whole process, so it is put back whether or not the load
        // succeeded.
        SetErrorMode(previous);
        return module;
    }
    PluginInitialize FindInitialize(Module module) override {
        if (faultAt(FaultKind::kLibrary)) return nullptr;
        const FARPROC found = GetProcAddress(static_cast<HMODULE>(module), "Initialize");
        // The cast checks nothing: the library must export a function with exactly the signature
        // and calling convention of PluginInitialize.
        return reinterpret_cast<PluginInitialize>(reinterpret_cast<void*>(found));
    }
    // The system counts loads of a module, so each successful Load needs one Unload.
    void Unload(Module module) override { FreeLibrary(static_cast<HMODULE>(module)); }
    bool ReadProductName(const std::string& path, std::string* name) override {
        std::wstring wide;
        if (!widen(path, &wide)) return false;
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
        if (size == 0) return false;
        std::vector<unsigned char> block(size);
        if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return false;
        void* value = nullptr;
        UINT length = 0;
        // Only the block for language 0409 with code page 04B0 is asked for; a library whose name
        // stands under another translation counts as having none.
        wchar_t key[] = L"\\StringFileInfo\\040904B0\\ProductName";
        // The value points into the block, so it is not freed and must be converted before the
        // block goes away.
        if (!VerQueryValueW(block.data(), key, &value, &length) || !value) return false;
        // The length is the file's word: the text is kept inside the block and ends at its first NUL.
        const auto* text = static_cast<const wchar_t*>(value);
        const auto* begin = reinterpret_cast<const unsigned char*>(text);
        // The start is checked before the subtraction below, which would give a huge size for a
        // pointer past the end.
        if (begin < block.data() || begin >= block.data() + block.size()) return false;
        // Whole characters only: 11 bytes left make room for 5.
        const size_t room = size_t(block.data() + block.size() - begin) / sizeof(wchar_t);
        size_t count = 0;
        while (count < room && count < length && text[count] != L'\0') ++count;
        // An empty text has count 0, which narrow refuses, so the caller sees it as no name.
        return narrow(text, count, name);
    }

private:
    const DWORD flags_;
};

}  // namespace

bool pluginSearchFlagsAvailable() {
    // The flags came with AddDllDirectory; systems without it refuse them.
    const HMODULE kernel = faultAt(FaultKind::kLibrary) ? nullptr : GetModuleHandleA("KERNEL32.DLL");
    // GetModuleHandleA adds no reference to the module, so the handle is not released.
    return kernel && !faultAt(FaultKind::kLibrary) && GetProcAddress(kernel, "AddDllDirectory");
}

PluginSystem& win32PluginSystem(PluginLoadForm form) {
    // Both objects are made on the first call whichever form is asked for. As function statics
    // they outlast the call, so scanners and entries can keep references to them.
    static Win32PluginSystem searchFlags(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    static Win32PluginSystem alteredSearchPath(LOAD_WITH_ALTERED_SEARCH_PATH);
    return form == PluginLoadForm::kSearchFlags ? searchFlags : alteredSearchPath;
}

PluginSystem& platformPluginSystem() {
    // The system is probed once, on the first call, and later calls reuse that choice.
    static PluginSystem& system = win32PluginSystem(pluginSearchFlagsAvailable() ? PluginLoadForm::kSearchFlags
                                                                                 : PluginLoadForm::kAlteredSearchPath);
    return system;
}
