// The display-settings dialog: the best adapter's full-screen mode.
#include "framework/saverframework.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/frameworkrules.h"
#include "framework/resource.h"

namespace {

// A choice is written straight into the record adapter points to; the copies taken at opening are
// what Cancel puts back.
struct DialogState {
    std::vector<AdapterRecord> adapterCopies;
    int allScreensSameCopy = 0;
    AdapterRecord* adapter = nullptr;
    int monitor = -1;
};

// Shared by the dialog procedure and its helpers, so only one dialog can be open at a time. Filled
// at WM_INITDIALOG and emptied once the dialog has closed, so its adapter pointer is not kept.
DialogState dialog;

HINSTANCE moduleOf(const SaverFramework& f) {
    return f.instance ? static_cast<HINSTANCE>(f.instance) : GetModuleHandleA(nullptr);
}

// A missing string gives an empty text; size must be at least 1 to hold the terminator.
void loadText(const SaverFramework& f, int id, char* text, int size) {
    if (LoadStringA(moduleOf(f), static_cast<UINT>(id), text, size) <= 0) text[0] = '\0';
}

// Item 0 of the list is Automatic with data -1, and mode i is item i + 1 with data i: three modes
// give items 0 to 3, and item 2 carries data 1. storedModeItem counts on these positions, so the
// combo box must not sort its items.
void fillControls(HWND window, SaverFramework& f) {
    char text[512];
    const char* description = dialog.monitor >= 0 ? f.monitors[dialog.monitor].adapterDescription : "";
    SetDlgItemTextA(window, IDC_ADAPTERNAME, description);
    loadText(f, dialog.adapter ? renderingStatusTextId(*dialog.adapter) : IDS_STATUS_NONE, text, sizeof text);
    SetDlgItemTextA(window, IDC_RENDERSTATUS, text);

    HWND list = GetDlgItem(window, IDC_MODELIST);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    // This text and the mode format below are read from controls of the dialog itself, so their
    // wording is changed in the resource.
    GetDlgItemTextA(window, IDC_AUTOMATICTEXT, text, sizeof text);
    LRESULT item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(list, CB_SETITEMDATA, item, static_cast<LPARAM>(-1));
    if (dialog.adapter && dialog.adapter->windowedKind >= 0 &&
        dialog.adapter->windowedKind < dialog.adapter->kindCount) {
        char format[128];
        GetDlgItemTextA(window, IDC_MODEFORMAT, format, sizeof format);
        const DeviceKindRecord& kind = dialog.adapter->kinds[dialog.adapter->windowedKind];
        for (int i = 0; i < kind.modeCount; ++i) {
            const ModeEntry& e = kind.modes[i];
            // The format must take three ints in the order width, height, colour bits; it comes
            // from the resource, so the compiler cannot check it. A longer text is cut at the
            // buffer's end.
            std::snprintf(text, sizeof text, format, static_cast<int>(e.width), static_cast<int>(e.height),
                          modeColorBits(e.format));
            item = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            SendMessageA(list, CB_SETITEMDATA, item, i);
        }
    }
    // Without an adapter the list holds just Automatic, which is item 0.
    SendMessageA(list, CB_SETCURSEL, dialog.adapter ? storedModeItem(*dialog.adapter) : 0, 0);
}

// Finds the saver through activeSaver, as the dialog is started with parameter 0; while that is
// null, messages are left to the default handling.
INT_PTR CALLBACK displaySettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    SaverFramework* f = activeSaver;
    if (!f) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            dialog = DialogState{};
            // An adapter without a record gets an empty copy, so that copy a still belongs to
            // adapter a on Cancel.
            for (int a = 0; a < f->adapterCount; ++a)
                dialog.adapterCopies.push_back(f->adapters[a] ? *f->adapters[a] : AdapterRecord{});
            dialog.allScreensSameCopy = f->allScreensSame;
            dialog.adapter = displaySettingsAdapter(*f, &dialog.monitor);
            fillControls(window, *f);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_MODELIST:
                    // CB_SETCURSEL sends no CBN_SELCHANGE, so filling the list applies nothing;
                    // only the user's own choice gets here.
                    if (HIWORD(wParam) == CBN_SELCHANGE && dialog.adapter) {
                        HWND list = GetDlgItem(window, IDC_MODELIST);
                        const LRESULT item = SendMessageA(list, CB_GETCURSEL, 0, 0);
                        if (item != CB_ERR)
                            applyModeChoice(*dialog.adapter,
                                            static_cast<int>(SendMessageA(list, CB_GETITEMDATA, item, 0)));
                    }
                    return TRUE;
                case IDC_DISPLAYHELP: {
                    char text[512];
                    loadText(*f, displayHelpTextId(*f, dialog.adapter, dialog.monitor), text, sizeof text);
                    MessageBoxA(window, text, dialog.adapter ? dialog.adapter->identifier.description : "",
                                MB_OK | MB_ICONINFORMATION);
                    return TRUE;
                }
                case IDOK:
                    EndDialog(window, IDOK);
                    return TRUE;
                case IDCANCEL:
                    // Values are copied back into the existing records, so pointers to them stay
                    // valid.
                    for (int a = 0; a < f->adapterCount && a < static_cast<int>(dialog.adapterCopies.size()); ++a)
                        if (f->adapters[a]) *f->adapters[a] = dialog.adapterCopies[a];
                    f->allScreensSame = dialog.allScreensSameCopy;
                    EndDialog(window, IDCANCEL);
                    return TRUE;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

// Blocks until the dialog closes. A dialog that could not be created returns 0 or -1 and so counts
// as cancelled, giving 2.
int SaverFramework::showDisplaySettings(WindowHandle parent) {
    const INT_PTR result = DialogBoxParamA(moduleOf(*this), MAKEINTRESOURCEA(IDD_DISPLAYSETTINGS),
                                           static_cast<HWND>(parent), displaySettingsProc, 0);
    dialog = DialogState{};
    return result == IDOK ? 1 : 2;
}
