// The page "General".
#include <windows.h>
#include <commctrl.h>

#include "coms/stringlist_win32.h"
#include "source/configdialog_win32.h"
#include "source/resource.h"

namespace {

// ChooseColor requires an array of 16 entries and writes the user's custom colours back into it.
// All colour buttons share it, so those colours last for the run but are not part of the record.
COLORREF customColors[16] = {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff,
                             0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff};

// generalpage::open has to run before the combo is filled, because it rescans the map choices. The
// combo is given the stored map name, not v.mapSelection.
void openPage(HWND window, GeneralSettings& record) {
    const generalpage::Values v = generalpage::open(record);
    for (int i = 0; i < 5; ++i) {
        const generalpage::Trackbar& t = generalpage::kTrackbars[i];
        setupTrackbar(window, t.id, t.minimum, t.maximum, t.page, t.tick, t.line, v.trackbar[i]);
    }
    CheckDlgButton(window, IDC_GENERAL_SOUND, v.sound ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_GENERAL_AUTO_CHANGE, v.autoChange ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(window, IDC_GENERAL_SEA_LEVEL, v.seaLevelText.c_str());
    stringListFillChoiceCombo(record.maps, window, IDC_GENERAL_MAP, record.terrainMap);
}

// Colours are not gathered here, since chooseColor has already written them to the record.
void storePage(HWND window, GeneralSettings& record) {
    generalpage::Values v;
    for (int i = 0; i < 5; ++i) v.trackbar[i] = trackbarPosition(window, generalpage::kTrackbars[i].id);
    v.sound = IsDlgButtonChecked(window, IDC_GENERAL_SOUND) == BST_CHECKED;
    v.autoChange = IsDlgButtonChecked(window, IDC_GENERAL_AUTO_CHANGE) == BST_CHECKED;
    v.seaLevelText = dialogItemText(window, IDC_GENERAL_SEA_LEVEL, 8);
    const LRESULT at = SendDlgItemMessageA(window, IDC_GENERAL_MAP, CB_GETCURSEL, 0, 0);
    // The item data, not the row number, is used as the index into the map choices. With no row
    // selected, -1 leaves the stored map as it is.
    v.mapSelection =
        at == CB_ERR ? -1 : int(SendDlgItemMessageA(window, IDC_GENERAL_MAP, CB_GETITEMDATA, WPARAM(at), 0));
    generalpage::store(record, v);
}

// Lets the user pick a colour, starting from the current one, which CC_RGBINIT takes from
// rgbResult. When the dialog is cancelled or fails, the record stays unchanged.
void chooseColor(HWND window, const generalpage::ColorControl& control, GeneralSettings& record) {
    CHOOSECOLORA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.rgbResult = systemColorFromField(record.*control.field);
    dialog.lpCustColors = customColors;
    dialog.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!ChooseColorA(&dialog)) return;
    record.*control.field = fieldFromSystemColor(dialog.rgbResult);
    // An owner-drawn swatch shows the new colour only after another WM_DRAWITEM, which
    // invalidating it brings about.
    if (control.swatch) InvalidateRect(GetDlgItem(window, control.id), nullptr, TRUE);
}

}  // namespace

INT_PTR CALLBACK generalPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GeneralSettings& record = ensureSettings().general();
    switch (message) {
        case WM_INITDIALOG:
            openPage(window, record);
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const generalpage::ColorControl* control = generalpage::colorControl(int(item->CtlID));
            // Colour buttons without a swatch are not painted here, and the message is then
            // answered with 0.
            if (!control || !control->swatch) break;
            HBRUSH brush = CreateSolidBrush(systemColorFromField(record.*control->field));
            FillRect(item->hDC, &item->rcItem, brush);
            // The brush is created for every paint, so it must be deleted each time or GDI objects
            // would pile up.
            DeleteObject(brush);
            // A non-zero result tells the dialog manager that the item has been drawn.
            return 1;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (const generalpage::ColorControl* control = generalpage::colorControl(id)) {
                // Other notifications of a colour button are dropped here and do not fall through
                // to closePage.
                if (HIWORD(wParam) == BN_CLICKED) chooseColor(window, *control, record);
            } else {
                closePage(window, id, IDOK, storePage, record);
            }
            break;
        }
    }
    return 0;
}
