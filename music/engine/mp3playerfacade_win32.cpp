// The "Open Audio File" dialog of the music facade.
#include <windows.h>
#include <commdlg.h>

#include "music/engine/mp3playerfacade.h"

// Fills the buffer in the form SelectionToFileList reads, with the offset that tells one file from
// several. The offset is written only when files were chosen.
bool showOpenAudioDialog(uintptr_t ownerWindow, std::vector<char>* result, uint32_t* fileOffset) {
    if (!result || !fileOffset) return false;
    try {
        result->assign(Mp3PlayerFacade::kDialogBufferSize, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    const HWND owner = reinterpret_cast<HWND>(ownerWindow);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    // Pairs of a label and its patterns, each ended by NUL; the literal's own terminator adds the
    // second NUL that ends the whole list.
    dialog.lpstrFilter =
        "MPEG audio (*.mp1, *.mp2, *.mp3, *.mpp)\0*.mp1;*.mp2;*.mp3;*.mpp\0"
        "All Files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = result->data();
    dialog.nMaxFile = Mp3PlayerFacade::kDialogBufferSize;
    dialog.lpstrInitialDir = "";
    dialog.lpstrTitle = "Open Audio File";
    dialog.lpstrDefExt = "MP*";
    // The data folder is the current folder, against which every data path resolves.
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR;
    char folder[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // A folder that doesn't fit gives the needed size instead of the text, so a length of sizeof
    // folder or more means there is nothing to restore.
    const bool keepFolder = length > 0 && length < sizeof folder;
    const BOOL chosen = GetOpenFileNameA(&dialog);
    // Done before the result is looked at, so a cancelled dialog restores the folder too.
    if (keepFolder) SetCurrentDirectoryA(folder);
    if (!chosen) return false;
    *fileOffset = dialog.nFileOffset;
    return true;
}
