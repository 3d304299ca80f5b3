// The settings dialogs of the saver and the Win32 services of the settings.
#pragma once

#include <windows.h>

#include "source/config.h"

// The configuration entry: creates and loads the settings when none exist,
// shows the main settings dialog over parent and saves "config.ini" when it
// is confirmed. Returns the dialog's result (1 OK, 0 Cancel).
int runSettingsDialog(HINSTANCE instance, HWND parent);
// The same with the program's own module.
int showSettingsDialogs(HWND parent);

// Settings that read the registry, list folders with FindFirstFile and draw
// from the process-wide generator; owned by the caller.
Settings* createSystemSettings();

// Published globals: set by the application's constructor and cleared by its
// destructor, called by the settings dialogs; null leaves the "Display
// Settings" button doing nothing and saves no per-screen settings.
extern void (*openDisplaySettingsHook)(HWND owner);
extern void (*writeScreenSettingsHook)(HKEY saverKey);

// The window procedures of the dialogs (templates IDD_SETTINGS_*).
INT_PTR CALLBACK mainSettingsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK generalPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aircraftPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK mp3ListPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The settings every page edits: activeSettings, created and loaded first
// when none exist.
Settings& ensureSettings();
// The module whose resources hold the dialogs.
HINSTANCE settingsInstance();
// Trackbar helpers shared by the pages.
void setupTrackbar(HWND dialog, int id, int minimum, int maximum, int page, int tick, int line, int position);
int trackbarPosition(HWND dialog, int id);
// A dialog item's text, at most max characters.
std::string dialogItemText(HWND dialog, int id, int max);

// A page's closing buttons: `ok` stores the page and ends the dialog with 1,
// IDCANCEL ends it with 0. False for any other command.
template <class Record>
bool closePage(HWND window, int id, int ok, void (*store)(HWND, Record&), Record& record) {
    if (id == ok) {
        store(window, record);
        EndDialog(window, 1);
        return true;
    }
    if (id != IDCANCEL) return false;
    EndDialog(window, 0);
    return true;
}
