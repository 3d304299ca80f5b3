// The page "Aircraft".
#include <windows.h>
#include <commctrl.h>

#include "coms/stringlist_win32.h"
#include "source/configdialog_win32.h"
#include "source/resource.h"

namespace {

// Passed to closePage, which calls it for IDOK before ending the dialog, while the controls can
// still be read.
void storePage(HWND window, AircraftSettings& record) {
    aircraftpage::Values v;
    v.trail = IsDlgButtonChecked(window, IDC_AIRCRAFT_TRAIL) == BST_CHECKED;
    v.length = trackbarPosition(window, IDC_AIRCRAFT_LENGTH);
    aircraftpage::store(record, v);
}

}  // namespace

// The list buttons change the record's list at once, while trail and length reach the record only
// through storePage on OK.
INT_PTR CALLBACK aircraftPageProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    AircraftSettings& record = ensureSettings().aircraft();
    StringList& list = record.aircraft;
    Win32ListBox added(window, IDC_AIRCRAFT_ADDED);
    if (message == WM_INITDIALOG) {
        const aircraftpage::Values v = aircraftpage::open(record);
        CheckDlgButton(window, IDC_AIRCRAFT_TRAIL, v.trail ? BST_CHECKED : BST_UNCHECKED);
        setupTrackbar(window, IDC_AIRCRAFT_LENGTH, 0, AircraftSettings::kLengthMaximum, 1, 1, 1, v.length);
        added.setHorizontalExtent(500);
        // Without a loaded "config.ini" nothing has scanned the packs yet.
        if (list.choiceCount() == 0) record.scanPacks();
        Win32ListBox available(window, IDC_AIRCRAFT_AVAILABLE);
        list.fillChoiceListBox(available);
        list.fillListBox(added);
    } else if (message == WM_COMMAND && !applyListCommand(LOWORD(wParam), list, added)) {
        // Commands are tried in turn: the shared list buttons, then Add, then the closing buttons.
        // applyListCommand has already made its edit when it returns true, so nothing more runs
        // for that id.
        if (LOWORD(wParam) == IDC_AIRCRAFT_ADD)
            list.addChoices(Win32ListBox(window, IDC_AIRCRAFT_AVAILABLE), added);
        else
            closePage(window, LOWORD(wParam), IDOK, storePage, record);
    }
    return 0;
}
