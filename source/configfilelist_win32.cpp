// The page "Mp3 list".
#include "coms/stringlist_win32.h"
#include "source/configdialog_win32.h"
#include "source/resource.h"

namespace {

// Ticks the radio button of the list being edited and enables only that list box. It reads the
// run-wide flag, so a page opened again starts on the list chosen last.
void showEditedList(HWND window) {
    CheckRadioButton(window, IDC_MP3_EDIT_DIRECTORIES, IDC_MP3_EDIT_FILES,
                     mp3page::editDirectoryList ? IDC_MP3_EDIT_DIRECTORIES : IDC_MP3_EDIT_FILES);
    EnableWindow(GetDlgItem(window, IDC_MP3_DIRECTORIES), mp3page::editDirectoryList);
    EnableWindow(GetDlgItem(window, IDC_MP3_FILES), !mp3page::editDirectoryList);
}

// Shows the record through the values of mp3page::open. The list boxes are filled before any line
// is selected, because the saved selection addresses lines by index.
void openPage(HWND window, Mp3ListSettings& record) {
    const mp3page::Values v = mp3page::open(record);
    CheckDlgButton(window, IDC_MP3_ENABLE, v.playerOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_MP3_SHOW_BUTTONS, v.showPlayButtons ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_MP3_RANDOM, v.randomOrder ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(window, IDC_MP3_MAXIMUM, v.maximumText.c_str());
    HWND combo = GetDlgItem(window, IDC_MP3_MODE);
    for (int mode = 0; mode < Mp3ListSettings::kModeCount; ++mode) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(mp3page::kModeTexts[mode]));
        // The row that CB_ADDSTRING returns can differ from the mode if the combo sorts its rows,
        // so each row carries its mode as item data and storePage reads that back.
        SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), mode);
        if (mode == v.mode) SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
    }
    Win32ListBox directories(window, IDC_MP3_DIRECTORIES), files(window, IDC_MP3_FILES);
    directories.setHorizontalExtent(500);
    files.setHorizontalExtent(500);
    record.directories.fillListBox(directories);
    record.files.fillListBox(files);
    for (int line : v.selectedDirectories) directories.selectLine(line);
    showEditedList(window);
}

// Gathers the controls' state and hands it to mp3page::store. The entries of the two lists are not
// read here, since the editing commands are given the record's own lists while the page is open.
void storePage(HWND window, Mp3ListSettings& record) {
    mp3page::Values v;
    v.playerOn = IsDlgButtonChecked(window, IDC_MP3_ENABLE) == BST_CHECKED;
    v.showPlayButtons = IsDlgButtonChecked(window, IDC_MP3_SHOW_BUTTONS) == BST_CHECKED;
    v.randomOrder = IsDlgButtonChecked(window, IDC_MP3_RANDOM) == BST_CHECKED;
    v.maximumText = dialogItemText(window, IDC_MP3_MAXIMUM, 8);
    const LRESULT at = SendDlgItemMessageA(window, IDC_MP3_MODE, CB_GETCURSEL, 0, 0);
    // With no row selected the mode is -1, and item data is requested only for a real row.
    v.mode = at == CB_ERR ? -1 : int(SendDlgItemMessageA(window, IDC_MP3_MODE, CB_GETITEMDATA, WPARAM(at), 0));
    // The limit equals the size of the record's directoryIndices, 256 slots.
    v.selectedDirectories = Win32ListBox(window, IDC_MP3_DIRECTORIES).selectedLines(Mp3ListSettings::kDirectorySlots);
    mp3page::store(record, v);
}

}  // namespace

INT_PTR CALLBACK mp3ListPageProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    Mp3ListSettings& record = ensureSettings().mp3List();
    if (message == WM_INITDIALOG) {
        openPage(window, record);
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    // The flag is read once, before the command is handled, so a click on a radio button changes
    // the target only from the next command on.
    const bool onDirectories = mp3page::editDirectoryList;
    StringList& list = onDirectories ? record.directories : record.files;
    Win32ListBox edited(window, onDirectories ? IDC_MP3_DIRECTORIES : IDC_MP3_FILES);
    // The shared list commands come first. Only an id that is not taken here reaches the switch.
    if (applyListCommand(LOWORD(wParam), list, edited)) return 0;
    switch (LOWORD(wParam)) {
        case IDC_MP3_EDIT_DIRECTORIES:
        case IDC_MP3_EDIT_FILES:
            mp3page::editDirectoryList = LOWORD(wParam) == IDC_MP3_EDIT_DIRECTORIES;
            showEditedList(window);
            break;
        // Added files go to the file list and added folders to the directory list, whichever of
        // the two is being edited.
        case IDC_MP3_ADD_FILES:
            // "Pictue" and the picture filter are this dialog's own words since
            // its first release; the title stays as users know it.
            stringListAddFiles(record.files, window, "Open Pictue File", "Picture Files (.mp3, .mp4)\0*.mp3;*.mp4\0",
                               IDC_MP3_FILES);
            break;
        case IDC_MP3_ADD_DIRECTORY:
            stringListAddFolder(record.directories, window, IDC_MP3_DIRECTORIES);
            break;
        default:
            closePage(window, LOWORD(wParam), IDC_MP3_OK, storePage, record);
            break;
    }
    return 0;
}
