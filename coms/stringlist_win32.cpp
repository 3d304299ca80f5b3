/*
 * Carries the string list's operations to Windows controls, dialogs and folders. The list box
 * wrapper turns each operation into a window message, while the two add functions run a dialog,
 * build full paths and hand them to addEntries, which updates list and box together. A cancelled
 * dialog leaves both untouched. The folder last picked is shared by all lists of the process, but
 * is not saved.
 */
#include "coms/stringlist_win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <memory>

int Win32ListBox::lineCount() const {
    const LRESULT n = SendMessageA(box_, LB_GETCOUNT, 0, 0);
    return n == LB_ERR ? 0 : int(n);
}

std::vector<int> Win32ListBox::selectedLines(int max) const {
    // The message writes into this array, so it must have its full size beforehand; it is cut to
    // the real count afterwards. A single-selection box answers LB_ERR, which gives no lines.
    std::vector<int> lines(size_t(max > 0 ? max : 0));
    const LRESULT n = max > 0 ? SendMessageA(box_, LB_GETSELITEMS, WPARAM(max), LPARAM(lines.data())) : 0;
    lines.resize(n == LB_ERR ? 0 : size_t(n));
    return lines;
}

void Win32ListBox::appendLine(const std::string& text) { SendMessageA(box_, LB_ADDSTRING, 0, LPARAM(text.c_str())); }

// A list box has no message to change a line's text, so the line is deleted and inserted again at
// the same index, which leaves it unselected.
void Win32ListBox::replaceLine(int index, const std::string& text) {
    SendMessageA(box_, LB_DELETESTRING, WPARAM(index), 0);
    SendMessageA(box_, LB_INSERTSTRING, WPARAM(index), LPARAM(text.c_str()));
}

void Win32ListBox::deleteLine(int index) { SendMessageA(box_, LB_DELETESTRING, WPARAM(index), 0); }

void Win32ListBox::selectLine(int index) { SendMessageA(box_, LB_SETSEL, TRUE, LPARAM(index)); }

// Moving the caret makes the box scroll until the line is fully visible, without changing the
// selection.
void Win32ListBox::scrollTo(int index) { SendMessageA(box_, LB_SETCARETINDEX, WPARAM(index), FALSE); }

void Win32ListBox::clearLines() { SendMessageA(box_, LB_RESETCONTENT, 0, 0); }

void Win32ListBox::setHorizontalExtent(int pixels) const {
    SendMessageA(box_, LB_SETHORIZONTALEXTENT, WPARAM(pixels), 0);
}

bool Win32DirectoryLister::list(const std::string& folder, const std::string& pattern,
                                std::vector<DirectoryEntry>& out) const {
    std::string path = folder;
    // A separator is added only where one is missing. After a bare drive such as "D:" none is
    // added, because "D:\" would mean the root instead of that drive's current folder.
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
    path += pattern;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An existing folder without matches is listed, just empty.
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // FindFirstFile has already delivered the first match, so it is stored before the next is
    // asked for.
    do {
        out.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

const Win32DirectoryLister& systemDirectoryLister() {
    static const Win32DirectoryLister lister;
    return lister;
}

void stringListAddFiles(StringList& list, HWND window, const char* title, const char* filter, int listBoxId) {
    constexpr DWORD kNameBufferSize = 33280;
    // Zeroed because the dialog reads this buffer as the initial file name; the large size leaves
    // room for many selected names.
    std::unique_ptr<char[]> names(new char[kNameBufferSize]());
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = names.get();
    dialog.nMaxFile = kNameBufferSize;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = "MP*";
    // The music threads resolve paths against the current folder: keep it.
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR;
    // Also false when the selection does not fit the buffer, so no partial list is taken.
    if (!GetOpenFileNameA(&dialog)) return;
    std::vector<std::string> chosen = splitNameList(names.get());
    std::vector<std::string> paths;
    // One chosen file comes back as a full path; several come back as the folder followed by bare
    // names. "D:\m", "a" and "b" become "D:\m\a" and "D:\m\b".
    if (chosen.size() == 1) {
        paths = chosen;
    } else if (chosen.size() > 1) {
        std::string folder = chosen[0];
        // A drive root already ends in a backslash.
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        for (size_t i = 1; i < chosen.size(); ++i) paths.push_back(folder + chosen[i]);
    }
    Win32ListBox box(window, listBoxId);
    list.addEntries(paths, &box);
}

namespace {

std::string lastBrowsedFolder;

int CALLBACK browseStart(HWND window, UINT message, LPARAM, LPARAM) {
    // The start folder can be set only once the dialog exists. TRUE marks the argument as a path
    // rather than an item list.
    if (message == BFFM_INITIALIZED && !lastBrowsedFolder.empty())
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, LPARAM(lastBrowsedFolder.c_str()));
    return 0;
}

}  // namespace

void stringListAddFolder(StringList& list, HWND window, int listBoxId) {
    char chosen[MAX_PATH] = {};
    BROWSEINFOA browse = {};
    browse.hwndOwner = nullptr;
    browse.pszDisplayName = chosen;
    browse.lpszTitle = "select directory";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
    browse.lpfn = browseStart;
    const HRESULT com = CoInitialize(nullptr);
    LPITEMIDLIST item = SHBrowseForFolderA(&browse);
    bool picked = false;
    if (item) {
        // An item may have no file system path; that counts as nothing picked.
        picked = SHGetPathFromIDListA(item, chosen) != FALSE && chosen[0];
        // The item list belongs to the caller and is freed whether or not it gave a path.
        CoTaskMemFree(item);
    }
    // Balances only a successful CoInitialize, which includes the case where COM was already set
    // up on this thread.
    if (SUCCEEDED(com)) CoUninitialize();
    if (!picked) return;
    lastBrowsedFolder = chosen;
    Win32ListBox box(window, listBoxId);
    list.addEntries({lastBrowsedFolder}, &box);
}

void stringListFillChoiceCombo(const StringList& list, HWND window, int comboId, const char* name) {
    HWND combo = GetDlgItem(window, comboId);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Without a match this is -1, which equals no index, so nothing gets selected.
    const int wanted = name ? list.findChoice(name) : -1;
    for (int i = 0; i < list.choiceCount(); ++i) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(list.choice(i).c_str()));
        if (at < 0) continue;
        // A sorting combo box may put the line elsewhere than at i, so the choice index travels as
        // item data and the selection uses the returned position.
        SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
        if (i == wanted) SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
    }
}
