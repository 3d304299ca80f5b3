/*
 * Runs the settings dialogs and gives the settings their registry, folder and file services.
 * runSettingsDialog makes sure that settings exist, shows the main dialog and saves when it is
 * confirmed. The main dialog opens the record pages modally, and they edit the records of the same
 * Settings object, so a page's OK changes memory only and the main dialog's OK writes the file.
 * dialogInstance is set first, because settingsInstance takes the module for the dialog templates
 * from it.
 */
#include <windows.h>
#include <commctrl.h>

#include "source/configdialog_win32.h"

#include <memory>

#include "coms/faultpoint.h"
#include "coms/shared.h"
#include "coms/stringlist_win32.h"
#include "coms/wholefile_win32.h"
#include "source/resource.h"

void (*openDisplaySettingsHook)(HWND owner) = nullptr;
void (*writeScreenSettingsHook)(HKEY saverKey) = nullptr;

namespace {

HINSTANCE dialogInstance = nullptr;

class Win32SettingsHost final : public SettingsHost {
public:
    bool readInstallDir(char* out, size_t capacity) override {
        HKEY key = nullptr;
        if (faultAt(FaultKind::kRegistry) ||
            RegOpenKeyExA(HKEY_CURRENT_USER, saverKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD type = 0;
        DWORD size = DWORD(capacity);
        // When faultAt reports a failure the query is skipped, yet control still reaches
        // RegCloseKey, so the key is released either way.
        const LONG r = faultAt(FaultKind::kRegistry)
                           ? ERROR_ACCESS_DENIED
                           : RegQueryValueExA(key, "installdir", nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
        RegCloseKey(key);
        // Too long gives ERROR_MORE_DATA; the stored text must carry its NUL.
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
        // size counts the stored NUL: C:\Saver comes back as 9, with the NUL at index 8. Testing
        // size first keeps an empty value from indexing before the buffer.
        return size > 0 && size <= capacity && out[size - 1] == '\0';
    }
    bool makeCurrentFolder(const char* path) override { return SetCurrentDirectoryA(path) != FALSE; }
    bool readDefaultResource(std::vector<uint8_t>& out) override {
        HRSRC found = FindResourceA(nullptr, "Glenmark.ini", "RT_RCDATA");
        if (!found) return false;
        HGLOBAL loaded = LoadResource(nullptr, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) return false;
        const DWORD size = SizeofResource(nullptr, found);
        // The resource memory belongs to the module, so the bytes are copied out.
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return true;
    }
    void writeScreenSettings() override {
        if (!writeScreenSettingsHook || !activeSettings) return;
        HKEY key = nullptr;
        if (faultAt(FaultKind::kRegistry) || RegCreateKeyExA(HKEY_CURRENT_USER, saverKeyPath().c_str(), 0, nullptr, 0,
                                                             KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        // The key is open only during this call, so the hook must not keep it.
        writeScreenSettingsHook(key);
        RegCloseKey(key);
    }
    const FileSteps& fileSteps() override { return win32FileSteps(); }
};

Win32SettingsHost& systemHost() {
    static Win32SettingsHost host;
    return host;
}

// Settings made here because none existed; they live for the rest of the run.
std::unique_ptr<Settings> ownSettings;

void initCommonControls() {
    // ICC_BAR_CLASSES registers the trackbar class, which must exist before a dialog template that
    // uses it is opened, or the dialog is not created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

}  // namespace

Settings* createSystemSettings() { return new Settings(&systemHost(), &systemDirectoryLister(), &processRandom()); }

// The Settings constructor sets activeSettings, so the pointer is valid at the return even when
// the object was made just above.
Settings& ensureSettings() {
    if (!activeSettings) {
        ownSettings.reset(createSystemSettings());
        ownSettings->load();
    }
    return *activeSettings;
}

HINSTANCE settingsInstance() { return dialogInstance ? dialogInstance : GetModuleHandleA(nullptr); }

void setupTrackbar(HWND dialog, int id, int minimum, int maximum, int page, int tick, int line, int position) {
    HWND bar = GetDlgItem(dialog, id);
    // The range goes in before the position, because a trackbar limits TBM_SETPOS to its current
    // range.
    SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    SendMessageA(bar, TBM_SETPAGESIZE, 0, page);
    SendMessageA(bar, TBM_SETTICFREQ, WPARAM(tick), 0);
    SendMessageA(bar, TBM_SETLINESIZE, 0, line);
    SendMessageA(bar, TBM_SETPOS, TRUE, position);
}

int trackbarPosition(HWND dialog, int id) { return int(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0)); }

std::string dialogItemText(HWND dialog, int id, int max) {
    // One extra byte takes the NUL. With max 8 and the text 250, the buffer has 9 bytes, n is 3
    // and resize drops the rest; a failed call gives 0 and so an empty string.
    std::string text(size_t(max) + 1, '\0');
    const UINT n = GetDlgItemTextA(dialog, id, text.data(), max + 1);
    text.resize(n);
    return text;
}

INT_PTR CALLBACK mainSettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    ensureSettings();
    if (message == WM_INITDIALOG) {
        SetWindowTextA(window, mainpage::kTitle);
    } else if (message == WM_COMMAND) {
        const mainpage::Command command = mainpage::onCommand(LOWORD(wParam));
        switch (command.action) {
            case mainpage::Action::kClose:
                EndDialog(window, command.result);
                break;
            case mainpage::Action::kShowGeneral:
                DialogBoxParamA(settingsInstance(), MAKEINTRESOURCEA(IDD_SETTINGS_GENERAL), window, generalPageProc, 0);
                break;
            case mainpage::Action::kShowAircraft:
                DialogBoxParamA(settingsInstance(), MAKEINTRESOURCEA(IDD_SETTINGS_AIRCRAFT), window, aircraftPageProc,
                                0);
                break;
            case mainpage::Action::kShowMp3List:
                DialogBoxParamA(settingsInstance(), MAKEINTRESOURCEA(IDD_SETTINGS_MP3LIST), window, mp3ListPageProc, 0);
                break;
            case mainpage::Action::kShowDisplay:
                if (openDisplaySettingsHook) openDisplaySettingsHook(window);
                break;
            case mainpage::Action::kNone:
                break;
        }
    }
    return 0;
}

int runSettingsDialog(HINSTANCE instance, HWND parent) {
    dialogInstance = instance;
    initCommonControls();
    Settings& settings = ensureSettings();
    const INT_PTR result =
        DialogBoxParamA(settingsInstance(), MAKEINTRESOURCEA(IDD_SETTINGS_MAIN), parent, mainSettingsDialogProc, 0);
    // DialogBoxParamA gives -1 when the dialog cannot be created, so only a positive result counts
    // as confirmed. A failed save is reported, but the function still returns 1.
    if (result > 0 && !settings.save()) {
        MessageBoxA(parent, "The settings could not be saved to \"config.ini\".", mainpage::kTitle,
                    MB_OK | MB_ICONERROR);
    }
    return result > 0 ? int(result) : 0;
}

int showSettingsDialogs(HWND parent) { return runSettingsDialog(GetModuleHandleA(nullptr), parent); }
