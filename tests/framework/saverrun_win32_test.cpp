// The framework on Wine's Direct3D 9 and registry. The SaverChild tests are
// disabled here: the wine_*.py checks run them one at a time with a switch
// ("/t", "/s", "/c") and look at the screen, the registry and the exit code.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/direct3d_d3d9.h"
#include "framework/frameworkrules.h"
#include "framework/resource.h"
#include "framework/saverframework.h"

namespace {

// Read by NoSoftwareDeviceSaver below, whereas kDisplayKey is written by the dialog test, so the
// two children do not disturb each other's settings.
const char kTestKey[] = "Software\\CorvanelTest\\Framework";
const char kDisplayKey[] = "Software\\CorvanelTest\\Display";

// Creates the key if it is missing. Returns null on failure; otherwise the caller closes the
// handle.
HKEY openTestKey(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

TEST(Direct3DOnWine, DeviceListOfTheDisplayAdapter) {
    SaverFramework saver;
    // The monitors come first, because building the device list links each adapter to one of them.
    saver.enumerateMonitors();
    ASSERT_GE(saver.monitorCount, 1);
    ASSERT_NE(saver.monitors[0].monitor, nullptr);
    saver.direct3d = loadDirect3D(saver.direct3dLibrary);
    ASSERT_NE(saver.direct3d, nullptr);
    ASSERT_EQ(saver.buildDeviceList(), kResultOk);
    ASSERT_GE(saver.adapterCount, 1);

    const AdapterRecord& a = *saver.adapters[0];
    // The link runs both ways: the adapter names its monitor and the monitor its adapter.
    EXPECT_EQ(a.monitorIndex, 0);
    EXPECT_EQ(saver.monitors[0].adapterOrdinal, 0);
    EXPECT_TRUE(a.hardwarePresent);
    EXPECT_TRUE(a.hardwareUsable);
    ASSERT_GE(a.kindCount, 1);
    const DeviceKindRecord& k = a.kinds[0];
    EXPECT_EQ(k.deviceType, kDeviceHardware);
    EXPECT_TRUE(k.windowedCapable);
    ASSERT_GE(k.modeCount, 1);
    bool desktopListed = false;
    for (int i = 0; i < k.modeCount; ++i) {
        const ModeEntry& e = k.modes[i];
        EXPECT_GE(e.width, 640u);
        EXPECT_GE(e.height, 400u);
        EXPECT_NE(e.depthStencilFormat, kFormatUnknown);
        EXPECT_NE(e.behaviourFlags, 0u);
        if (i > 0) {
            const ModeEntry& p = k.modes[i - 1];
            // Modes are sorted by width, then height, so 800 by 600 stands before 1024 by 768.
            // Equal sizes may follow each other, as one size can be listed in several formats.
            EXPECT_TRUE(p.width < e.width || (p.width == e.width && p.height <= e.height)) << i;
        }
        // Gathers over the whole list, since the desktop size may stand anywhere in it.
        desktopListed |= e.width == a.desktopMode.width && e.height == a.desktopMode.height;
    }
    EXPECT_TRUE(desktopListed);
    int best = -1;
    EXPECT_TRUE(saver.findBestAdapter(best));
    EXPECT_EQ(best, 0);

    saver.freeAdapterRecords();
    releaseDirect3D(saver.direct3d);
    // The release clears the caller's pointer, which is what makes the second call below possible.
    EXPECT_EQ(saver.direct3d, nullptr);
    releaseDirect3D(saver.direct3d);  // a second release does nothing
}

// The test and preview windows hold the mouse while a button is down, so a
// release outside them still reaches the widgets.
TEST(Win32Capture, TheWindowHoldsTheMouseWhileAButtonIsDown) {
    // A real window of this thread is needed, because GetCapture reports only windows of the
    // calling thread.
    HWND window = CreateWindowExA(0, "STATIC", "capture", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    for (RunMode mode : {kModeTest, kModePreview}) {
        SCOPED_TRACE(mode);
        SaverFramework saver;
        saver.runMode = mode;
        // The message goes straight to the saver and not through the window's own procedure, so
        // any capture seen here is the saver's doing.
        saver.handleMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        EXPECT_EQ(GetCapture(), window);
        saver.handleMessage(window, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0);
        // The button state passed with a release tells what is still down: here the right button,
        // so the capture must stay.
        saver.handleMessage(window, WM_LBUTTONUP, MK_RBUTTON, 0);
        EXPECT_EQ(GetCapture(), window) << "the right button still holds it";
        saver.handleMessage(window, WM_RBUTTONUP, 0, 0);
        EXPECT_EQ(GetCapture(), nullptr);
    }
    DestroyWindow(window);
}

TEST(Win32Registry, ScreenSettingsRoundTrip) {
    // Clears what an interrupted earlier run may have left, so only values written below can be
    // read back.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CorvanelTest\\RoundTrip\\Screen 1");
    HKEY key = openTestKey("Software\\CorvanelTest\\RoundTrip");
    ASSERT_NE(key, nullptr);

    SaverFramework saver;
    saver.monitorCount = 1;
    // Any handle that is not null will do, as the settings code is the only one to see this
    // monitor.
    saver.monitors[0].monitor = reinterpret_cast<MonitorHandle>(1);
    saver.monitors[0].adapterOrdinal = 0;
    saver.adapterCount = 1;
    saver.adapters[0] = new AdapterRecord();
    saver.adapters[0]->identifier.deviceIdentifier[3] = 0x42;
    saver.adapters[0]->storedWidth = 1024;
    saver.adapters[0]->storedHeight = 768;
    saver.adapters[0]->storedFormat = kFormatX8R8G8B8;
    saver.adapters[0]->leaveBlack = 1;
    saver.allScreensSame = 1;
    saver.writeScreenSettings(key);

    // Only the identifier is taken over from this copy. The record is then emptied, so the checked
    // values can come from nowhere but the registry.
    AdapterRecord copy = *saver.adapters[0];
    *saver.adapters[0] = AdapterRecord{};
    // Put back before reading, so the record still matches the adapter ID that was stored with the
    // settings.
    saver.adapters[0]->identifier = copy.identifier;
    saver.allScreensSame = 0;
    saver.readScreenSettings(key);
    EXPECT_EQ(saver.allScreensSame, 1);
    EXPECT_EQ(saver.adapters[0]->storedWidth, 1024u);
    EXPECT_EQ(saver.adapters[0]->storedHeight, 768u);
    EXPECT_EQ(saver.adapters[0]->storedFormat, kFormatX8R8G8B8);
    EXPECT_EQ(saver.adapters[0]->leaveBlack, 1);

    saver.freeAdapterRecords();
    RegCloseKey(key);
    // The subkey goes first, because RegDeleteKeyA does not delete a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CorvanelTest\\RoundTrip\\Screen 1");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\CorvanelTest\\RoundTrip");
}

// ---- Children, run by the wine_*.py checks.

// Clears every frame to one colour and notes the sizes it was given.
class CountingSaver : public SaverFramework {
public:
    int frames = 0;
    RECT client = {};
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    // Starts as a type the test does not expect, so the hardware check fails if the resources were
    // never created.
    DeviceType deviceType = kDeviceReference;

    // Runs once the device exists, when its parameters hold the real back buffer size, and again
    // after a reset, so the noted sizes are the latest ones.
    HResult createVolatileResources() override {
        deviceType = slots[0].deviceType;
        GetClientRect(static_cast<HWND>(mainWindow), &client);
        backBufferWidth = slots[0].presentParameters.backBufferWidth;
        backBufferHeight = slots[0].presentParameters.backBufferHeight;
        return kResultOk;
    }
    HResult drawFrame() override {
        // Counts frames drawn; the test uses it to see that the loop really ran.
        ++frames;
        d3d9Of(device)->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(32, 192, 64), 1.0f, 0);
        return kResultOk;
    }
};

TEST(SaverChild, DISABLED_PresentsFrames) {
    CountingSaver saver;
    // The run mode comes from the switch the child was started with, so the next line also checks
    // that the right one was given.
    saver.create(GetModuleHandleA(nullptr));
    ASSERT_EQ(saver.runMode, kModeTest);
    ASSERT_FALSE(saver.errorMode) << std::hex << saver.errorCode;
    EXPECT_EQ(saver.run(), 0);
    // Printed for the check that started this child.
    std::printf("frames %d, client %ldx%ld, back buffer %ux%u\n", saver.frames, saver.client.right, saver.client.bottom,
                saver.backBufferWidth, saver.backBufferHeight);
    EXPECT_GT(saver.frames, 10);
    EXPECT_EQ(saver.deviceType, kDeviceHardware);
    EXPECT_GT(saver.client.right, 0);
    // The back buffer must match the client area exactly, or the picture would be stretched when
    // presented.
    EXPECT_EQ(saver.backBufferWidth, static_cast<uint32_t>(saver.client.right));
    EXPECT_EQ(saver.backBufferHeight, static_cast<uint32_t>(saver.client.bottom));
    // By the time run returns, the devices and the Direct3D object have been released.
    EXPECT_EQ(saver.slotCount, 0);
    EXPECT_EQ(saver.direct3d, nullptr);
}

// Reads the per-screen settings from the test key, as the application does
// from the saver's own key, and takes no software device (Wine offers one),
// like a system that has none.
class NoSoftwareDeviceSaver : public SaverFramework {
public:
    // A failure here rejects the setting under test, so software devices never become usable.
    HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t, PixelFormat) override {
        return caps.deviceType == kDeviceSoftware ? kResultFail : kResultOk;
    }
    HResult loadSettings() override {
        HKEY key = openTestKey(kTestKey);
        // Without the key the defaults stay and loading still succeeds.
        if (key) {
            readScreenSettings(key);
            RegCloseKey(key);
        }
        return kResultOk;
    }
};

TEST(SaverChild, DISABLED_ForcedFailureShowsTheErrorBox) {
    NoSoftwareDeviceSaver saver;
    saver.create(GetModuleHandleA(nullptr));
    ASSERT_EQ(saver.runMode, kModeFullScreen);
    ASSERT_GE(saver.adapterCount, 1);
    // Comes from the test key, which has to be prepared before this child starts. With software
    // refused as well, no kind of device is left.
    ASSERT_TRUE(saver.adapters[0]->disableHardware);
    ASSERT_FALSE(saver.adapters[0]->softwareUsable);
    // The exit code is 0 even though the saver only showed its error.
    EXPECT_EQ(saver.run(), 0);
    EXPECT_TRUE(saver.errorMode);
    EXPECT_EQ(saver.errorCode, kErrNoCompatibleDevice);
    EXPECT_EQ(saver.slotCount, 0);
    EXPECT_TRUE(saver.saverEnded);
}

// Waits while still handling messages. The preview puts its window inside one of ours, and its
// process could hang if this thread stopped answering.
void pumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    MSG msg;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    }
}

TEST(SaverChild, DISABLED_PreviewEndsWithItsParent) {
    // The path of the saver program comes from the environment, so this test cannot run without
    // it.
    const char* scr = std::getenv("CORVANEL_TEST_SCR");
    ASSERT_NE(scr, nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "CorvanelTestPreviewHost";
    RegisterClassA(&cls);
    HWND parent = CreateWindowA(cls.lpszClassName, "preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 220, 180,
                                nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(parent, nullptr);

    char command[1024];
    // Window handles have only 32 significant bits, so the cast to unsigned long loses nothing on
    // 64-bit Windows either.
    std::snprintf(command, sizeof command, "\"%s\" /p %lu", scr,
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(parent)));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));

    HWND child = nullptr;
    // Looks about every 100 ms, for some 30 seconds at most, as a cold start can be slow.
    for (int i = 0; i < 300 && !child; ++i) {
        pumpFor(100);
        child = FindWindowExA(parent, nullptr, "CorvanelSaverWndClass", nullptr);
    }
    EXPECT_NE(child, nullptr);
    pumpFor(1500);  // past the preview wait, into the frame loop
    DWORD running = 0;
    GetExitCodeProcess(process.hProcess, &running);
    EXPECT_EQ(running, STILL_ACTIVE);

    // Destroying the parent takes the saver's window with it, and the process has to notice that
    // and end by itself.
    DestroyWindow(parent);
    DWORD waited = WAIT_TIMEOUT;
    for (int i = 0; i < 150 && waited == WAIT_TIMEOUT; ++i) {
        pumpFor(100);
        // A wait of zero only asks for the state; the waiting is done in pumpFor so that messages
        // keep flowing, for about 15 seconds in all.
        waited = WaitForSingleObject(process.hProcess, 0);
    }
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    // Starts at 1, so a failed query is not taken for a clean exit.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // A saver that did not end is stopped here, so it does not outlive the test.
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Drives the modal dialog from a thread timer: reads the mode list, picks
// an item and presses a button.
struct DialogScript {
    // Index in the combo box, where 0 is "Automatic" and mode n of the list is item n + 1.
    int pick = 0;
    int button = IDOK;
    std::vector<std::string> items;
    int selectedAtOpen = -1;
    // Stays false if the timer never found the dialog, which tells that case from an empty list.
    bool ran = false;
};
// Global because a timer callback has no parameter through which a pointer could be passed.
DialogScript script;

// Accepts a window only if it has the standard dialog class and holds the mode list, so a message
// box is not mistaken for it. Returning FALSE ends the search at the first match.
BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) == "#32770" && GetDlgItem(window, IDC_MODELIST)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK driveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&dialog));
    // The dialog is not up yet. The timer is left running and tries again on its next tick.
    if (!dialog) return;
    // Stopped before any message is sent, so a later tick cannot drive the dialog a second time.
    KillTimer(nullptr, timer);
    HWND list = GetDlgItem(dialog, IDC_MODELIST);
    const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
    script.items.clear();
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        script.items.push_back(text);
    }
    // Read before the selection is changed below, so it shows what the dialog chose when it
    // opened.
    script.selectedAtOpen = static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
    SendMessageA(list, CB_SETCURSEL, script.pick, 0);
    // CB_SETCURSEL sends no notification, so the dialog is told of the change as if the user had
    // made it.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MODELIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    script.ran = true;
    // Comes last, as the button ends the dialog and its controls with it.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(script.button, BN_CLICKED), 0);
}

int runDialog(SaverFramework& saver, int pick, int button) {
    script = DialogScript{};
    script.pick = pick;
    script.button = button;
    // A timer without a window is served by whatever message loop the thread runs, here the one
    // inside the modal dialog, so it has to be set before the dialog opens and blocks.
    SetTimer(nullptr, 0, 100, driveDialog);
    // Gives the button that closed the dialog: 1 for OK, 2 for Cancel.
    return saver.showDisplaySettings(nullptr);
}

TEST(SaverChild, DISABLED_DisplaySettingsListsModesAndKeepsTheChoice) {
    // The framework's resources are linked into this program too.
    SaverFramework saver;
    saver.create(GetModuleHandleA(nullptr));
    ASSERT_EQ(saver.runMode, kModeConfigure);

    int best = -1;
    ASSERT_TRUE(saver.findBestAdapter(best));
    AdapterRecord& adapter = *saver.adapters[best];
    const DeviceKindRecord& kind = adapter.kinds[adapter.windowedKind];
    ASSERT_GE(kind.modeCount, 1);
    // Takes the second mode if there is one: item 2 is entry 1. With a single mode it is item 1,
    // entry 0.
    const int pick = kind.modeCount > 1 ? 2 : 1;  // combo item = entry + 1

    EXPECT_EQ(runDialog(saver, pick, IDOK), 1);
    ASSERT_TRUE(script.ran);
    ASSERT_EQ(static_cast<int>(script.items.size()), kind.modeCount + 1);
    EXPECT_EQ(script.items[0], "Automatic");
    // Nothing is stored yet, so the dialog opens on "Automatic".
    EXPECT_EQ(script.selectedAtOpen, 0);
    for (int i = 0; i < kind.modeCount; ++i) {
        char expected[128];
        std::snprintf(expected, sizeof expected, "%u by %u, %d bit color", kind.modes[i].width, kind.modes[i].height,
                      modeColorBits(kind.modes[i].format));
        EXPECT_EQ(script.items[i + 1], expected) << i;
    }
    // One less than the item, since "Automatic" takes the first place in the box.
    const ModeEntry& chosen = kind.modes[pick - 1];
    EXPECT_EQ(adapter.storedWidth, chosen.width);
    EXPECT_EQ(adapter.storedHeight, chosen.height);
    EXPECT_EQ(adapter.storedFormat, chosen.format);

    // Cancel puts every change back; a reopened dialog selects the stored mode.
    EXPECT_EQ(runDialog(saver, 0, IDCANCEL), 2);
    EXPECT_EQ(script.selectedAtOpen, pick);
    // Item 0 would have made the mode automatic, so the kept width shows that Cancel undid it.
    EXPECT_EQ(adapter.storedWidth, chosen.width);
    EXPECT_EQ(adapter.storedFormat, chosen.format);

    HKEY key = openTestKey(kDisplayKey);
    ASSERT_NE(key, nullptr);
    saver.writeScreenSettings(key);
    RegCloseKey(key);
    // Printed for the outer check to compare with the registry. The monitor is counted from 1,
    // like the "Screen 1" key.
    std::printf("chosen %u %u %u monitor %d\n", chosen.width, chosen.height, static_cast<unsigned>(chosen.format),
                adapter.monitorIndex + 1);
}

}  // namespace
