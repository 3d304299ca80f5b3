// The settings dialogs driven with Win32 messages: each page stores what its
// controls say, and the main dialog's OK writes a "config.ini" that reads
// back, while Cancel leaves the file alone.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "coms/shared.h"
#include "source/configdialog_win32.h"
#include "source/resource.h"
#include "tests/rig/savedglobal.h"

namespace {

// Registry key under HKEY_CURRENT_USER whose "installdir" value SetUp writes and TearDown deletes.
// The key itself stays behind.
constexpr const char* kKey = "Software\\Varnholt\\Corvanel";

// The process id in the name keeps two runs at the same time apart, while the tests of one run
// share the folder. CreateDirectoryA simply fails when the folder is already there, so its result
// is ignored. GetTempPathA ends its path with a backslash, so the name is appended directly. The
// two packs give the aircraft page something to list.
std::string tempFolder() {
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base) + "cvsettings" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\aircraft").c_str(), nullptr);
    for (const char* pack : {"hawk.cu", "kite.cu"}) {
        std::ofstream((dir + "\\aircraft\\" + pack).c_str()) << "pack";
    }
    return dir;
}

// Binary mode keeps line ends untranslated, which a byte for byte comparison needs. A file that
// cannot be opened gives an empty vector.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sent, not posted: the page has handled the press by the time this returns, so a test can check
// the result on its next line.
void press(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// Queued, so the press is handled by the dialog's own message loop after the current step has
// returned. The scripted steps need this: a sent press that opens a modal page would not return
// until that page had closed.
void postPress(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// The line of a list box whose text ends with name, or -1.
int lineEndingWith(HWND dialog, int id, const std::string& name) {
    const int n = int(SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[512] = {};
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, WPARAM(i), LPARAM(text));
        const std::string line = text;
        // The length test comes first because the subtraction would wrap around for a line shorter
        // than name. With "  2  hawk" (9 characters) and "  hawk" (6) the comparison starts at
        // character 3 and matches.
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) return i;
    }
    return -1;
}

// LB_GETTEXT copies without a length limit, so a line has to fit the 512 bytes. A line that does
// not exist leaves the zeroed buffer and gives an empty string.
std::string lineText(HWND dialog, int id, int line) {
    char text[512] = {};
    SendDlgItemMessageA(dialog, id, LB_GETTEXT, WPARAM(line), LPARAM(text));
    return text;
}

// Each test starts with settings loaded from a folder without a "config.ini", so they hold their
// defaults. Loading also touches process-wide state: the current folder, dataFolderPath and
// activeSettings. The first two are put back after each test.
class SettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = tempFolder();
        HKEY key = nullptr;
        // Opens the key if it already exists and creates it otherwise, so leftovers of an earlier
        // run do no harm.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value counts its terminating zero, hence the + 1.
        RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()),
                       DWORD(folder_.size() + 1));
        RegCloseKey(key);
        // The tests share one folder, so a file saved by an earlier test would otherwise be loaded
        // here in place of the defaults.
        DeleteFileA((folder_ + "\\config.ini").c_str());
        // Must come before load(), which moves the current folder to the install folder.
        GetCurrentDirectoryA(MAX_PATH, startFolder_);
        settings_ = createSystemSettings();
        settings_->load();
    }
    // Runs even when SetUp stopped at its assertion; settings_ is then still null and the delete
    // does nothing.
    void TearDown() override {
        delete settings_;
        SetCurrentDirectoryA(startFolder_);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "installdir");
            RegCloseKey(key);
        }
    }
    // The page is created modeless, so no message loop is needed, and WM_INITDIALOG has been
    // handled when the call returns: the controls can be read at once. The caller must destroy the
    // window. EXPECT is used because ASSERT cannot return from a function with a result.
    HWND openPage(int id, DLGPROC proc) {
        HWND page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr, proc, 0);
        EXPECT_NE(page, nullptr);
        return page;
    }
    std::string config() const { return folder_ + "\\config.ini"; }

    // load() overwrites this global path; the old one comes back when the fixture is destroyed.
    SavedGlobal<decltype(dataFolderPath)> dataFolder_{dataFolderPath};
    std::string folder_;
    char startFolder_[MAX_PATH] = {};
    Settings* settings_ = nullptr;
};

TEST_F(SettingsDialogs, LoadTakesTheDataFolderFromInstallDir) {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    // Compared without regard to letter case, as Windows treats folder names.
    EXPECT_EQ(lstrcmpiA(current, folder_.c_str()), 0) << current;
    EXPECT_STREQ(dataFolderPath, folder_.c_str());
    EXPECT_EQ(activeSettings, settings_);

    // A "config.ini" there is read by the next load.
    settings_->general().seaLevel = 33;
    ASSERT_TRUE(settings_->save());
    {
        // A second object shows that the 33 came from the file and not from memory.
        std::unique_ptr<Settings> next(createSystemSettings());
        next->load();
        EXPECT_EQ(next->general().seaLevel, 33);
    }

    // An "installdir" longer than the path buffer is refused: the folder stays.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // 303 characters, more than the 260 of MAX_PATH.
    const std::string tooLong = "C:\\" + std::string(300, 'x');
    RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                   DWORD(tooLong.size() + 1));
    RegCloseKey(key);
    // load() in SetUp left the process in the temp folder. Only after moving away does an
    // unchanged current folder prove that the value was refused.
    SetCurrentDirectoryA(startFolder_);
    std::unique_ptr<Settings> refused(createSystemSettings());
    refused->load();
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(lstrcmpiA(current, startFolder_), 0) << current;
    EXPECT_STREQ(dataFolderPath, folder_.c_str());
    // 0 is the default, so the 33 saved in the temp folder was not read.
    EXPECT_EQ(refused->general().seaLevel, 0);
    refused.reset();
    // The global has to point at the fixture's object again, now that the later one is destroyed.
    activeSettings = settings_;
}

TEST_F(SettingsDialogs, GeneralPageStoresItsControls) {
    // Registers the trackbar class. A dialog template that uses an unregistered class cannot be
    // created, and openPage would get a null window.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND page = openPage(IDD_SETTINGS_GENERAL, generalPageProc);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_GENERAL_VIEWANGLE, TBM_GETPOS, 0, 0), 90);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_GENERAL_CLOUD, TBM_GETRANGEMAX, 0, 0), 500);
    char text[32] = {};
    GetDlgItemTextA(page, IDC_GENERAL_SEA_LEVEL, text, sizeof text);
    EXPECT_STREQ(text, "0");
    // No "tem" folder: the choices are "random" and "bmp"; "random" is selected.
    HWND combo = GetDlgItem(page, IDC_GENERAL_MAP);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    ASSERT_NE(selected, CB_ERR);
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(selected), LPARAM(text));
    EXPECT_STREQ(text, "random");

    SendDlgItemMessageA(page, IDC_GENERAL_VIEWANGLE, TBM_SETPOS, TRUE, 100);
    SendDlgItemMessageA(page, IDC_GENERAL_BUILDING, TBM_SETPOS, TRUE, 200);  // beyond its range
    CheckDlgButton(page, IDC_GENERAL_SOUND, BST_UNCHECKED);
    SetDlgItemTextA(page, IDC_GENERAL_SEA_LEVEL, "12345");
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    press(page, IDOK);
    DestroyWindow(page);

    // A reference into the live settings, so the check after the cancelled page below sees the
    // values of that moment too.
    const GeneralSettings& g = settings_->general();
    EXPECT_EQ(g.fieldOfView, 100);
    // A trackbar holds its position within its range, so the 200 set above arrives as 90.
    EXPECT_EQ(g.buildingAmount, 90);
    EXPECT_EQ(g.soundOn, 0);
    // The typed 12345 is limited to 9999, not cut to its first four digits.
    EXPECT_EQ(g.seaLevel, 9999);
    EXPECT_STREQ(g.terrainMap, "bmp");

    // Cancel keeps the plain fields.
    page = openPage(IDD_SETTINGS_GENERAL, generalPageProc);
    SetDlgItemTextA(page, IDC_GENERAL_SEA_LEVEL, "5");
    press(page, IDCANCEL);
    DestroyWindow(page);
    EXPECT_EQ(g.seaLevel, 9999);
}

TEST_F(SettingsDialogs, AircraftPageAddsMovesAndStores) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND page = openPage(IDD_SETTINGS_AIRCRAFT, aircraftPageProc);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_AIRCRAFT_LENGTH, TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(lineText(page, IDC_AIRCRAFT_AVAILABLE, 0), "  1  null");
    const int hawk = lineEndingWith(page, IDC_AIRCRAFT_AVAILABLE, "  hawk");
    const int kite = lineEndingWith(page, IDC_AIRCRAFT_AVAILABLE, "  kite");
    ASSERT_GE(hawk, 1);
    ASSERT_GE(kite, 1);
    SendDlgItemMessageA(page, IDC_AIRCRAFT_AVAILABLE, LB_SETSEL, TRUE, hawk);
    SendDlgItemMessageA(page, IDC_AIRCRAFT_AVAILABLE, LB_SETSEL, TRUE, kite);
    press(page, IDC_AIRCRAFT_ADD);
    ASSERT_EQ(SendDlgItemMessageA(page, IDC_AIRCRAFT_ADDED, LB_GETCOUNT, 0, 0), 2);
    // The scan of the folder decides which pack comes second, so the test reads the name instead
    // of assuming it. The entry is in the settings as soon as it is added, before OK is pressed.
    const std::string second = settings_->aircraft().aircraft.entry(1);
    SendDlgItemMessageA(page, IDC_AIRCRAFT_ADDED, LB_SETSEL, FALSE, -1);
    SendDlgItemMessageA(page, IDC_AIRCRAFT_ADDED, LB_SETSEL, TRUE, 1);
    press(page, IDC_LIST_UP);
    // The number in front is the line's position, so the moved entry is renumbered from 2 to 1.
    EXPECT_EQ(lineText(page, IDC_AIRCRAFT_ADDED, 0), "  1  " + second);
    // The selection travels with the entry, so pressing again would act on the same one.
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_AIRCRAFT_ADDED, LB_GETSEL, 0, 0), 1);

    CheckDlgButton(page, IDC_AIRCRAFT_TRAIL, BST_UNCHECKED);
    SendDlgItemMessageA(page, IDC_AIRCRAFT_LENGTH, TBM_SETPOS, TRUE, 7);
    press(page, IDOK);
    DestroyWindow(page);
    const AircraftSettings& a = settings_->aircraft();
    EXPECT_EQ(a.trail, 0);
    EXPECT_EQ(a.length, 7);
    ASSERT_EQ(a.aircraft.entryCount(), 2);
    EXPECT_EQ(a.aircraft.entry(0), second);
}

TEST_F(SettingsDialogs, Mp3ListPageStoresChecksModeMaximumAndSelection) {
    Mp3ListSettings& m = settings_->mp3List();
    for (const char* d : {"C:\\a", "C:\\b", "C:\\c"}) m.directories.addEntry(d);
    m.files.addEntry("C:\\song.mp3");
    // directoryIndices holds the numbers of the selected lines and ends with -1; this selects
    // "C:\\b".
    m.directoryIndices[0] = 1;
    // A global that outlives the page and decides which of the two lists can be edited. It is set
    // here so the result does not depend on earlier openings.
    mp3page::editDirectoryList = false;
    HWND page = openPage(IDD_SETTINGS_MP3LIST, mp3ListPageProc);
    ASSERT_NE(page, nullptr);
    // The combo box index is the play mode itself, and 8 is the default.
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MP3_MODE, CB_GETCURSEL, 0, 0), 8);
    EXPECT_EQ(SendDlgItemMessageA(page, IDC_MP3_DIRECTORIES, LB_GETSEL, 1, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_MP3_DIRECTORIES)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_MP3_FILES)));
    EXPECT_EQ(lineText(page, IDC_MP3_FILES, 0), "  1  C:\\song.mp3");

    // A sent WM_COMMAND does not move the radio mark as a real click would, so the mark is set
    // before the page is told.
    CheckRadioButton(page, IDC_MP3_EDIT_DIRECTORIES, IDC_MP3_EDIT_FILES, IDC_MP3_EDIT_DIRECTORIES);
    press(page, IDC_MP3_EDIT_DIRECTORIES);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_MP3_DIRECTORIES)));
    SendDlgItemMessageA(page, IDC_MP3_DIRECTORIES, LB_SETSEL, FALSE, -1);
    SendDlgItemMessageA(page, IDC_MP3_DIRECTORIES, LB_SETSEL, TRUE, 2);
    press(page, IDC_LIST_TOP);  // c, a, b with c selected
    SendDlgItemMessageA(page, IDC_MP3_DIRECTORIES, LB_SETSEL, TRUE, 2);
    CheckDlgButton(page, IDC_MP3_RANDOM, BST_UNCHECKED);
    SetDlgItemTextA(page, IDC_MP3_MAXIMUM, "0");
    SendDlgItemMessageA(page, IDC_MP3_MODE, CB_SETCURSEL, 2, 0);
    press(page, IDC_MP3_OK);
    DestroyWindow(page);

    EXPECT_EQ(m.directories.allEntries(), (std::vector<std::string>{"C:\\c", "C:\\a", "C:\\b"}));
    EXPECT_EQ(m.randomOrder, 0);
    // A maximum of 0 is raised to 1.
    EXPECT_EQ(m.maxFiles, 1);
    EXPECT_EQ(m.playMode, 2);
    EXPECT_EQ(m.directoryIndices[0], 0);
    EXPECT_EQ(m.directoryIndices[1], 2);
    EXPECT_EQ(m.directoryIndices[2], -1);
    EXPECT_TRUE(mp3page::editDirectoryList);  // kept for the next opening
    mp3page::editDirectoryList = false;
}

// Drives modal dialogs: when a dialog with a given title has initialised,
// its step runs (it may set controls and post presses); when a page goes
// away, the main dialog's next step runs.
struct Script {
    // Pairs of dialog title and action, used strictly in order. A step waits until a dialog with
    // its title comes up.
    std::vector<std::pair<std::string, std::function<void(HWND)>>> steps;
    // Index of the step to run next; it equals steps.size() once the whole script has run.
    size_t next = 0;
    HWND main = nullptr;
    HWND page = nullptr;
    // Title of each dialog that initialised, in order, whether or not a step was waiting for it.
    std::vector<std::string> seen;
};
// A hook procedure gets no user pointer, so the running script is reached through this global.
// Null means no script is running.
Script* script = nullptr;
HHOOK hook = nullptr;

// Runs at most one step. If the title does not match, nothing happens and the dialog stays open
// until giveUp ends the process.
void runSteps(HWND window, const std::string& title) {
    if (script->next < script->steps.size() && script->steps[script->next].first == title) {
        // next moves on before the step runs, so a message that arrives during the step already
        // finds the following one.
        auto step = script->steps[script->next++].second;
        step(window);
    }
}

// This kind of hook is called after the window procedure has handled the message. At WM_INITDIALOG
// the page has therefore filled its controls, and what a step sets is not overwritten.
LRESULT CALLBACK watchDialogs(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && script) {
        char title[64] = {};
        if (m->message == WM_INITDIALOG) {
            GetWindowTextA(m->hwnd, title, sizeof title);
            script->seen.push_back(title);
            if (std::string(title) == "Corvanel 1.1") {
                script->main = m->hwnd;
            } else {
                script->page = m->hwnd;
            }
            runSteps(m->hwnd, title);
        } else if (m->message == WM_DESTROY && script->page && m->hwnd == script->page) {
            script->page = nullptr;
            runSteps(script->main, "Corvanel 1.1");
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

// A modal loop whose script is stuck would not return, so a failed expectation could not end the
// test. The process is ended instead.
void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD) {
    std::fprintf(stderr, "settings dialogs did not finish in time\n");
    std::fflush(stderr);
    ExitProcess(3);
}

// Runs the real main dialog under the hook and returns its result, 1 for OK and 0 for Cancel. The
// hook covers this thread only. script is cleared at the end because it points at the caller's
// local object.
int runScripted(Script& s) {
    script = &s;
    hook = SetWindowsHookExA(WH_CALLWNDPROCRET, watchDialogs, nullptr, GetCurrentThreadId());
    // A timer without a window: the dialog's message loop calls giveUp after 60 seconds.
    const UINT_PTR timer = SetTimer(nullptr, 0, 60000, giveUp);
    const int result = runSettingsDialog(GetModuleHandleA(nullptr), nullptr);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    script = nullptr;
    return result;
}

int displayOpened = 0;

}  // namespace

TEST_F(SettingsDialogs, MainDialogOkWritesWhatEachPageChanged) {
    displayOpened = 0;
    // Counts a call only if it comes with an owner window, since the comparison adds 1 or 0.
    openDisplaySettingsHook = [](HWND owner) { displayOpened += owner != nullptr; };
    Script s;
    s.steps = {
        {"Corvanel 1.1", [](HWND w) { postPress(w, IDC_MAIN_GENERAL); }},
        {"General",
         [](HWND w) {
             SendDlgItemMessageA(w, IDC_GENERAL_VIEWANGLE, TBM_SETPOS, TRUE, 70);
             SetDlgItemTextA(w, IDC_GENERAL_SEA_LEVEL, "250");
             postPress(w, IDOK);
         }},
        {"Corvanel 1.1", [](HWND w) { postPress(w, IDC_MAIN_AIRCRAFT); }},
        {"Aircraft",
         [](HWND w) {
             CheckDlgButton(w, IDC_AIRCRAFT_TRAIL, BST_UNCHECKED);
             SendDlgItemMessageA(w, IDC_AIRCRAFT_AVAILABLE, LB_SETSEL, TRUE, 1);
             postPress(w, IDC_AIRCRAFT_ADD);
             postPress(w, IDOK);
         }},
        {"Corvanel 1.1", [](HWND w) { postPress(w, IDC_MAIN_MP3); }},
        {"Mp3 list",
         [](HWND w) {
             SetDlgItemTextA(w, IDC_MP3_MAXIMUM, "42");
             CheckDlgButton(w, IDC_MP3_SHOW_BUTTONS, BST_UNCHECKED);
             postPress(w, IDC_MP3_OK);
         }},
        {"Corvanel 1.1",
         [](HWND w) {
             // Posted messages keep their order, so the display button is handled before OK closes
             // the dialog.
             postPress(w, IDC_MAIN_DISPLAY);
             postPress(w, IDOK);
         }},
    };
    EXPECT_EQ(runScripted(s), 1);
    EXPECT_EQ(s.next, s.steps.size());
    EXPECT_EQ(s.seen, (std::vector<std::string>{"Corvanel 1.1", "General", "Aircraft", "Mp3 list"}));
    EXPECT_EQ(displayOpened, 1);
    openDisplaySettingsHook = nullptr;

    // A fresh object that reads only the file, so the checks show what was written and not what is
    // in memory.
    Settings back;
    ASSERT_TRUE(back.loadFile(config()));
    EXPECT_EQ(back.general().fieldOfView, 70);
    EXPECT_EQ(back.general().seaLevel, 250);
    EXPECT_EQ(back.aircraft().trail, 0);
    EXPECT_EQ(back.aircraft().aircraft.entryCount(), 1);
    EXPECT_EQ(back.mp3List().maxFiles, 42);
    EXPECT_EQ(back.mp3List().showPlayButtons, 0);
    // Saving goes through a ".new" file beside the real one; none may be left after success.
    EXPECT_EQ(GetFileAttributesA((config() + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SettingsDialogs, CancelledPageKeepsListEditsAndMainCancelWritesNothing) {
    // Cancel on the main dialog: the file stays byte for byte.
    settings_->general().seaLevel = 11;
    ASSERT_TRUE(settings_->saveFile(config()));
    const std::vector<char> before = fileBytes(config());
    // Changed in memory only. Had Cancel saved, the file would hold 12 and differ from the bytes
    // kept above.
    settings_->general().seaLevel = 12;
    Script cancel;
    cancel.steps = {{"Corvanel 1.1", [](HWND w) { postPress(w, IDCANCEL); }}};
    EXPECT_EQ(runScripted(cancel), 0);
    EXPECT_EQ(fileBytes(config()), before);

    // A page cancelled after adding an aircraft: the list edit stays and is saved.
    Script s;
    s.steps = {
        {"Corvanel 1.1", [](HWND w) { postPress(w, IDC_MAIN_AIRCRAFT); }},
        {"Aircraft",
         [](HWND w) {
             CheckDlgButton(w, IDC_AIRCRAFT_TRAIL, BST_UNCHECKED);
             SendDlgItemMessageA(w, IDC_AIRCRAFT_AVAILABLE, LB_SETSEL, TRUE, 2);
             postPress(w, IDC_AIRCRAFT_ADD);
             postPress(w, IDCANCEL);
         }},
        {"Corvanel 1.1", [](HWND w) { postPress(w, IDOK); }},
    };
    EXPECT_EQ(runScripted(s), 1);
    EXPECT_EQ(s.next, s.steps.size());
    Settings back;
    ASSERT_TRUE(back.loadFile(config()));
    // The cleared check box was dropped with the cancelled page, while the list edit had already
    // reached the settings.
    EXPECT_EQ(back.aircraft().trail, 1);
    EXPECT_EQ(back.aircraft().aircraft.entryCount(), 1);
    EXPECT_EQ(back.general().seaLevel, 12);
}
