// The Win32 half of the framework: windows, the message loop, painting,
// passwords, and the platform through which the portable rules reach
// Win32 and Direct3D.
#include "framework/saverframework.h"

#include <windows.h>

#include "framework/direct3d_d3d9.h"
#include "framework/frameworkrules.h"
#include "framework/registrykey_win32.h"
#include "framework/saverframework_win32.h"
#include "framework/systemlibraries_win32.h"

// The rules decide on messages by the codes of input/windowmessages.h.
static_assert(kMsgDestroy == WM_DESTROY && kMsgSize == WM_SIZE && kMsgActivateApp == WM_ACTIVATEAPP);
static_assert(kMsgKeyDown == WM_KEYDOWN && kMsgKeyUp == WM_KEYUP && kMsgChar == WM_CHAR &&
              kMsgSysKeyDown == WM_SYSKEYDOWN);
static_assert(kMsgMouseMove == WM_MOUSEMOVE && kMsgLeftButtonDown == WM_LBUTTONDOWN &&
              kMsgLeftButtonUp == WM_LBUTTONUP);
static_assert(kMsgRightButtonDown == WM_RBUTTONDOWN && kMsgRightButtonUp == WM_RBUTTONUP &&
              kMsgMiddleButtonDown == WM_MBUTTONDOWN);
static_assert(kMsgPowerBroadcast == WM_POWERBROADCAST && kPowerQuerySuspend == PBT_APMQUERYSUSPEND);
static_assert(kMsgCaptureChanged == WM_CAPTURECHANGED && kMsgKillFocus == WM_KILLFOCUS && kMouseKeyLeft == MK_LBUTTON &&
              kMouseKeyRight == MK_RBUTTON);
static_assert(kMsgExitSizeMove == WM_EXITSIZEMOVE && kSizeRestored == SIZE_RESTORED &&
              kSizeMaximised == SIZE_MAXIMIZED);

namespace {

const char kWindowClass[] = "CorvanelSaverWndClass";
constexpr UINT_PTR kPreviewTimer = 1;

HWND toWindow(WindowHandle w) { return static_cast<HWND>(w); }

ScreenRect toScreenRect(const RECT& r) {
    ScreenRect s;
    s.left = r.left;
    s.top = r.top;
    s.right = r.right;
    s.bottom = r.bottom;
    return s;
}

// Windows sends messages from inside CreateWindow, so handleMessage can run before the new handle
// has been stored in mainWindow or in a monitor record.
LRESULT CALLBACK saverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!activeSaver) return DefWindowProcA(window, message, wParam, lParam);
    return activeSaver->handleMessage(window, message, wParam, lParam);
}

// The one window of preview and test: the main window and monitor 0's.
void adoptWindow(SaverFrameworkState& state, HWND window) {
    // A failed creation leaves mainWindow null, which createSaverWindows turns into its failure
    // result.
    if (!window) return;
    state.mainWindow = window;
    // Even when no monitor was enumerated, record 0 is put to use, so that loops over
    // monitorCount, such as the one in paintErrorBox, find this window.
    if (state.monitorCount == 0) state.monitorCount = 1;
    state.monitors[0].window = window;
    RECT r;
    GetClientRect(window, &r);
    state.windowClientRect = toScreenRect(r);
}

// Tells whether a live device presents into this window. The erase rule in saverMessageRules uses
// it to keep GDI from painting over the device's picture.
bool windowCarriesDevice(const SaverFrameworkState& state, HWND window) {
    for (int i = 0; i < state.slotCount; ++i)
        if (state.slots[i].device && toWindow(state.slots[i].presentParameters.deviceWindow) == window) return true;
    return false;
}

}  // namespace

// ---- The platform.

Direct3DApi& Win32FrameworkPlatform::direct3dApi() { return api_; }

HResult Win32FrameworkPlatform::createDevice(SaverFrameworkState& state, DeviceSlot& slot) {
    return createD3d9Device(state.direct3d, slot, state.mainWindow);
}

void Win32FrameworkPlatform::releaseDevice(DeviceSlot& slot) { releaseD3d9Device(slot); }
CooperativeLevel Win32FrameworkPlatform::cooperativeLevel(DeviceSlot& slot) {
    return d3d9CooperativeLevel(slot.device);
}
HResult Win32FrameworkPlatform::resetDevice(DeviceSlot& slot) { return resetD3d9Device(slot); }
void Win32FrameworkPlatform::present(DeviceSlot& slot) { presentD3d9Device(slot.device); }
void Win32FrameworkPlatform::releaseDirect3D(SaverFrameworkState& state) { ::releaseDirect3D(state.direct3d); }

// Without a main window the result is an empty rectangle at 0,0.
ScreenRect Win32FrameworkPlatform::mainClientRect(const SaverFrameworkState& state) {
    RECT r = {};
    if (state.mainWindow) GetClientRect(toWindow(state.mainWindow), &r);
    return toScreenRect(r);
}

// A monitor whose query fails keeps its previous rectangle, and records without a monitor handle
// are passed over.
void Win32FrameworkPlatform::refreshMonitorRects(SaverFrameworkState& state) {
    for (int i = 0; i < state.monitorCount; ++i) {
        RECT r;
        if (state.monitors[i].monitor &&
            monitorRect(multiMonitorApi(), static_cast<HMONITOR>(state.monitors[i].monitor), r))
            state.monitors[i].rect = toScreenRect(r);
    }
}

void Win32FrameworkPlatform::setScreenSaverRunning(bool running) {
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0);
}

void Win32FrameworkPlatform::postQuit() { PostQuitMessage(0); }

// The verify function lives inside the library, so its pointer is cleared together with the
// handle; a call through it after FreeLibrary would jump into unloaded code. Calling this again
// does nothing.
void Win32FrameworkPlatform::freePasswordLibrary(SaverFrameworkState& state) {
    if (state.passwordLibrary) FreeLibrary(static_cast<HMODULE>(state.passwordLibrary));
    state.passwordLibrary = nullptr;
    state.verifyPassword = nullptr;
}

void Win32FrameworkPlatform::showWindowsForPassword(SaverFrameworkState& state) {
    for (int a = 0; a < state.adapterCount; ++a) {
        if (!state.adapters[a] || !state.adapters[a]->deviceWindow) continue;
        HWND w = toWindow(state.adapters[a]->deviceWindow);
        // Restoring first brings a minimised window back, and maximising then makes it fill its
        // monitor.
        ShowWindow(w, SW_RESTORE);
        ShowWindow(w, SW_MAXIMIZE);
    }
}

int Win32FrameworkPlatform::verifyPassword(SaverFrameworkState& state) {
    using VerifyFunction = BOOL(WINAPI*)(HWND);
    // With no verify function loaded the answer is 1, the same nonzero result that the library's
    // function gives for an accepted password.
    if (!state.verifyPassword) return 1;
    return reinterpret_cast<VerifyFunction>(state.verifyPassword)(toWindow(state.mainWindow));
}

void Win32FrameworkPlatform::hideCursor() {
    ShowCursor(FALSE);
    SetCursor(nullptr);
}

uint32_t Win32FrameworkPlatform::milliseconds() { return timeGetTime(); }

ScreenRect Win32FrameworkPlatform::monitorAreaInWindow(const SaverFrameworkState& state, int monitor) {
    const MonitorRecord& m = state.monitors[monitor];
    RECT r{m.rect.left, m.rect.top, m.rect.right, m.rect.bottom};
    // A RECT is laid out as two POINTs, so both corners are converted from desktop to client
    // coordinates in one call. For a borderless window that starts at x = 1280, a monitor spanning
    // 1280 to 2560 becomes 0 to 1280.
    MapWindowPoints(nullptr, toWindow(m.window), reinterpret_cast<POINT*>(&r), 2);
    return toScreenRect(r);
}

void Win32FrameworkPlatform::invalidate(WindowHandle window, const ScreenRect* rect) {
    if (!rect) {
        // The last argument asks for no background erase, so the next paint draws straight over
        // the old content without a flash in between.
        InvalidateRect(toWindow(window), nullptr, FALSE);
        return;
    }
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    InvalidateRect(toWindow(window), &r, FALSE);
}

void Win32FrameworkPlatform::updateWindow(WindowHandle window) { UpdateWindow(toWindow(window)); }

// ---- The framework.

SaverFramework::SaverFramework() { activeSaver = this; }

// Works out the run mode, makes the windows, then loads Direct3D and scans the devices. Failures
// do not come back to the caller: they switch on the error mode and the result stays kResultOk, so
// that run can still go ahead and show the error.
HResult SaverFramework::create(InstanceHandle instanceHandle) {
    instance = instanceHandle;
    uintptr_t parent = 0;
    runMode = ::parseCommandLine(GetCommandLineA(), &parent);
    parentWindow = reinterpret_cast<WindowHandle>(parent);
    enumerateMonitors();

    if (runMode == kModePreview || runMode == kModeFullScreen || runMode == kModeTest) {
        const HResult hr = createSaverWindows();
        if (failed(hr)) enterErrorMode(hr);
    }

    if (runMode == kModePreview && mainWindow) {
        // Holds the device work back until the preview window has been running for a moment. The
        // posted WM_USER makes saverMessageRules start a 500 ms timer, and the timer message
        // clears previewWait and so ends this loop. Messages are dispatched meanwhile, so the
        // window can paint itself black.
        previewWait = 1;
        PostMessageA(toWindow(mainWindow), WM_USER, 0, 0);
        MSG msg;
        while (previewWait) {
            const BOOL got = GetMessageA(&msg, toWindow(mainWindow), 0, 0);
            if (got == 0) {
                // GetMessage has taken WM_QUIT off the queue. Posting it again lets the loop in
                // saverLoop see it too; otherwise that loop would not know that the program should
                // quit.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (got == -1)  // the window went away with its host
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        previewWait = 0;
    }
    // The saver can be ended while the preview loop above dispatches messages, and then no device
    // is needed any more.
    if (saverEnded) return kResultOk;

    direct3d = loadDirect3D(direct3dLibrary);
    if (!direct3d) {
        enterErrorMode(kErrNoDirect3D);
        return kResultOk;
    }
    HResult hr = beforeDeviceScan();
    if (failed(hr)) {
        enterErrorMode(hr);
        return kResultOk;
    }
    hr = buildDeviceList();
    if (failed(hr)) {
        enterErrorMode(hr);
        return kResultOk;
    }
    // Settings are loaded after the scan because readScreenSettings stores its values in the
    // adapter records that the scan creates. Without a usable adapter they are not loaded at all.
    if (anyUsableAdapter(*this))
        loadSettings();
    else
        enterErrorMode(kErrNoCompatibleDevice);
    return kResultOk;
}

// Configuring and changing the password need no frame loop; the other modes share saverLoop.
// Whichever branch ran, the adapter records and the Direct3D object are let go afterwards, and the
// exit value is 0 even after a reported error.
int SaverFramework::run() {
    switch (runMode) {
        case kModeConfigure:
            configure();
            break;
        case kModeChangePassword:
            changePassword();
            break;
        default: {
            const HResult hr = saverLoop();
            if (failed(hr)) reportError(hr);
            break;
        }
    }
    freeAdapterRecords();
    ::releaseDirect3D(direct3d);
    return 0;
}

void SaverFramework::paintErrorBox(WindowHandle window, DeviceContext dc) {
    HWND w = toWindow(window);
    HDC hdc = static_cast<HDC>(dc);
    MonitorRecord* record = nullptr;
    // The record is found by its window handle or, failing that, by the monitor the window is on.
    // A null monitor must not take part, since it would match the records of detached devices.
    const HMONITOR nearest = monitorOfWindow(multiMonitorApi(), w);
    for (int i = 0; i < monitorCount && !record; ++i)
        if (monitors[i].window == window || (nearest && monitors[i].monitor == nearest)) record = &monitors[i];
    if (!record) return;

    const ScreenRect box = errorBoxRect(*record);
    if (box.width() > 0 && box.height() > 0) {
        RECT r{box.left, box.top, box.right, box.bottom};
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        if (errorText[0]) {
            RECT text = r;
            InflateRect(&text, -8, -8);
            // DT_CALCRECT draws nothing but changes the rectangle it is given, so the measuring is
            // done on a copy.
            RECT measure = text;
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
            DrawTextA(hdc, errorText, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
            const int height = measure.bottom - measure.top;
            const int top = text.top + ((text.bottom - text.top) - height) / 2;
            // Centres the text vertically but never starts it above the box's inner edge. In an
            // area 100 high, text 40 high starts 30 down; text 140 high would start at -20 and is
            // moved to 0, so its beginning stays readable.
            text.top = top > text.top ? top : text.top;
            DrawTextA(hdc, errorText, -1, &text, DT_WORDBREAK | DT_CENTER);
        }
        // Takes the box out of the clip region, so the black fill below covers only what surrounds
        // it. Filling everything first and drawing the box on top would make it flicker as it
        // moves.
        ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom);
    }
    RECT area{record->rect.left, record->rect.top, record->rect.right, record->rect.bottom};
    if (runMode == kModeFullScreen) {
        // The record holds desktop coordinates while the device context draws in client
        // coordinates, so the area has to be converted.
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&area), 2);
    } else {
        // The window is the monitor's area in preview and test.
        GetClientRect(w, &area);
    }
    FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

MessageResult SaverFramework::handleMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                            MessageLParam lParam) {
    return saverMessageRules(window, message, wParam, lParam, false);
}

// The text is loaded even for an unknown code, which gets the generic message; false tells the
// caller that no specific one exists. With a size of 0 the buffer is not touched, and a failed
// load leaves an empty string.
bool SaverFramework::errorMessageFor(HResult code, char* text, int size) {
    const int id = errorTextId(code);
    if (size > 0) {
        text[0] = '\0';
        HINSTANCE module = instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
        if (LoadStringA(module, static_cast<UINT>(id), text, size) <= 0) text[0] = '\0';
    }
    return id != IDS_ERROR_GENERIC;
}

// Works in three stages: messages answered here return at once, then the mouse capture is
// adjusted, then the ending rules decide whether the message closes the saver. A case that breaks
// instead of returning goes through the later stages and ends in DefWindowProcA, even when the
// saver has just been ended.
MessageResult SaverFramework::saverMessageRules(WindowHandle window, unsigned message, MessageWParam wParam,
                                                MessageLParam lParam, bool interactive) {
    HWND w = toWindow(window);
    switch (message) {
        case WM_PAINT: {
            // Every branch validates the window, so the loop goes idle.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (runMode == kModePreview && !errorMode) {
                RECT r;
                GetClientRect(w, &r);
                FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            } else {
                paintErrorBox(window, dc);
            }
            EndPaint(w, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Returning 1 claims that the background is erased, so the device's picture is not
            // wiped between frames. While the password is being checked the default erase is let
            // through.
            if (!passwordCheckRunning && windowCarriesDevice(*this, w)) return 1;
            break;
        case WM_SETCURSOR:
            // Returning 1 stops further cursor handling, which would otherwise set the class's
            // arrow. The password dialog needs a visible pointer, so the rule is suspended while
            // it runs.
            if (runMode == kModeFullScreen && !passwordCheckRunning) {
                ShowCursor(FALSE);
                SetCursor(nullptr);
                return 1;
            }
            break;
        case WM_SYSCOMMAND: {
            // Windows uses the low four bits of the command internally, so they are masked off
            // before comparing. For example, 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
            const WPARAM command = wParam & 0xFFF0;
            // Swallowed in every run mode, so that the system does not start another screen saver
            // on top of this one.
            if (command == SC_SCREENSAVE) return 0;
            if (runMode == kModeFullScreen &&
                (command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_CLOSE))
                return 0;
            break;
        }
        case WM_USER:
            SetTimer(w, kPreviewTimer, 500, nullptr);
            return 0;
        case WM_TIMER:
            // The timer is used once: it releases the wait in create and is then killed. Other
            // timer ids go on to the default handling.
            if (wParam == kPreviewTimer) {
                previewWait = 0;
                KillTimer(w, kPreviewTimer);
                return 0;
            }
            break;
        default:
            break;
    }
    // After the application has seen the message: its release goes to the widgets first.
    switch (mouseCaptureFor(runMode, message, wParam)) {
        case MouseCapture::kTake:
            // With the capture taken, the button's release arrives here even if the pointer has
            // left the window by then.
            if (GetCapture() != w) SetCapture(w);
            break;
        case MouseCapture::kRelease:
            // Only a capture held by this window is given up, so another window's capture is left
            // alone.
            if (GetCapture() == w) ReleaseCapture();
            break;
        case MouseCapture::kNone:
            break;
    }
    switch (endingActionFor(*this, message, wParam, lParam, interactive)) {
        case EndingAction::kUserInterrupt:
            userInterrupt();
            break;
        case EndingAction::kEndSaver:
            endSaver();
            break;
        case EndingAction::kNone:
            break;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

// This wrapper and the similar ones below pass the object twice, as the state and as the
// application's operations, and build a platform around the current direct3d for the length of the
// call. The leading :: is needed because the member's own name hides the portable function.
void SaverFramework::userInterrupt() {
    Win32FrameworkPlatform platform(direct3d);
    ::userInterrupt(*this, *this, platform);
}

void SaverFramework::endSaver() {
    Win32FrameworkPlatform platform(direct3d);
    ::endSaver(*this, *this, platform);
}

void SaverFramework::errorFrame() {
    Win32FrameworkPlatform platform(direct3d);
    ::errorFrame(*this, *this, platform);
}

void SaverFramework::enterErrorMode(HResult code) { ::enterErrorMode(*this, code); }
// Hands the present code back in, so the error mode starts without replacing it.
void SaverFramework::enterErrorModeKeepCode() { ::enterErrorMode(*this, errorCode); }

// Used when no window can show the floating error box or when the scene could not be prepared. An
// unknown code is still reported, with the generic text.
HResult SaverFramework::reportError(HResult code) {
    char text[512];
    errorMessageFor(code, text, sizeof text);
    MessageBoxA(toWindow(mainWindow), text, windowTitle, MB_OK | MB_ICONERROR);
    return code;
}

void SaverFramework::changePassword() {
    using ChangeFunction = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    // The entry is looked up at run time, so the program starts even where the DLL does not offer
    // it, and the command then does nothing. The library has to stay loaded until the dialog has
    // returned.
    const SystemEntry change = loadSystemEntry("MPR.DLL", "PwdChangePasswordA");
    if (!change.entry) return;
    reinterpret_cast<ChangeFunction>(reinterpret_cast<void*>(change.entry))("SCRSAVE", toWindow(parentWindow), 0, 0);
    FreeLibrary(change.library);
}

void SaverFramework::selectSlot(int slot) {
    Win32FrameworkPlatform platform(direct3d);
    ::selectSlot(*this, *this, platform, slot);
}

void SaverFramework::renderFrame() {
    Win32FrameworkPlatform platform(direct3d);
    ::renderFrame(*this, *this, platform);
}

void SaverFramework::releaseDevices() {
    Win32FrameworkPlatform platform(direct3d);
    ::releaseDevices(*this, *this, platform);
}

bool SaverFramework::findBestAdapter(int& adapterIndex) const { return ::findBestAdapter(*this, adapterIndex); }

HResult SaverFramework::resetWindowedDevice() {
    Win32FrameworkPlatform platform(direct3d);
    return ::resetWindowedDevice(*this, *this, platform);
}

void SaverFramework::readScreenSettings(void* openKey) {
    if (!openKey) return;
    // The wrapper does not own the key, so the handle stays open and the caller still has to close
    // it.
    Win32RegistryKey key(openKey, false);
    ::readScreenSettings(*this, key);
}

void SaverFramework::writeScreenSettings(void* openKey) {
    if (!openKey) return;
    Win32RegistryKey key(openKey, false);
    ::writeScreenSettings(*this, key);
}

void SaverFramework::enumerateMonitors() {
    Win32DisplaySource source(multiMonitorApi());
    // Each record is reset as it is filled, which drops its window handle and adapter link. This
    // therefore has to come before the windows are created and the devices are scanned.
    monitorCount = fillMonitorRecords(source, monitors, kMaxMonitors);
}

// Makes the windows that suit the run mode and succeeds only if one of them became the main
// window. The mode and the monitor records must already be set.
HResult SaverFramework::createSaverWindows() {
    HINSTANCE module = static_cast<HINSTANCE>(instance);
    WNDCLASSA cls = {};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = saverWindowProc;
    cls.hInstance = module;
    cls.hIcon = LoadIconA(module, MAKEINTRESOURCEA(101));
    cls.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cls.lpszClassName = kWindowClass;
    // A failed registration shows up as a failed window creation below, unless the class is
    // already registered.
    RegisterClassA(&cls);

    if (runMode == kModePreview) {
        HWND parent = toWindow(parentWindow);
        // A parent that is no window: nothing to draw into, end at once.
        if (!parent || !IsWindow(parent)) return kResultFail;
        RECT r;
        GetClientRect(parent, &r);
        adoptWindow(*this, CreateWindowA(kWindowClass, windowTitle, WS_CHILD | WS_VISIBLE, 0, 0, r.right - r.left,
                                         r.bottom - r.top, parent, nullptr, module, nullptr));
    } else if (runMode == kModeFullScreen) {
        for (int i = 0; i < monitorCount; ++i) {
            MonitorRecord& m = monitors[i];
            // Detached devices have a record but no monitor, so they get no window.
            if (!m.monitor) continue;
            // The first window is created without an owner and becomes mainWindow; the later ones
            // are owned by it. With three monitors, windows two and three belong to the first, and
            // Windows destroys them along with it.
            HWND w = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, windowTitle, WS_POPUP | WS_VISIBLE, m.rect.left,
                                     m.rect.top, m.rect.width(), m.rect.height(), toWindow(mainWindow), nullptr, module,
                                     nullptr);
            if (!w) return kResultFail;
            m.window = w;
            if (!mainWindow) mainWindow = w;
        }
    } else if (runMode == kModeTest) {
        // The normal size is 600 by 400, but the window is shown maximised. It is adopted only
        // after that, so windowClientRect holds the maximised size.
        RECT r{50, 50, 650, 450};
        AdjustWindowRect(&r, WS_POPUP, FALSE);
        HWND w = CreateWindowA(kWindowClass, windowTitle, WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, module, nullptr);
        if (w) ShowWindow(w, SW_SHOWMAXIMIZED);
        adoptWindow(*this, w);
    }
    return mainWindow ? kResultOk : kResultFail;
}

HResult SaverFramework::buildDeviceList() {
    Win32FrameworkPlatform platform(direct3d);
    return ::buildDeviceList(*this, platform.direct3dApi(), *this);
}

HResult SaverFramework::setupDevices() {
    Win32FrameworkPlatform platform(direct3d);
    return ::setupDevices(*this, *this, platform);
}

// Prepares the scene and the devices, then alternates between messages and frames until WM_QUIT
// arrives. A failure is returned only before the loop starts; later ones are shown by errorFrame
// inside it.
HResult SaverFramework::saverLoop() {
    if (saverEnded) return kResultOk;
    if (!mainWindow) {
        // Preview without a window ends at once; elsewhere the failure is
        // shown in a message box, since no window can carry the error box.
        return runMode == kModePreview ? kResultOk : (errorCode ? errorCode : kResultFail);
    }

    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version)) windows9x = isWindows9xPlatform(version.dwPlatformId) ? 1 : 0;
    // On Windows 9x the saver itself has to ask for the password, while on the NT line the system
    // does so after the saver has ended.
    if (windows9x && runMode == kModeFullScreen) {
        uint32_t usePassword = 0;
        const bool have = readScreenSavePasswordFlag(usePassword);
        if (wantsPasswordCheck(*this, have, usePassword)) {
            const SystemEntry check = loadSystemEntry("PASSWORD.CPL", "VerifyScreenSavePwd");
            // The handle is kept because verifyPassword points into this library;
            // freePasswordLibrary later drops both together.
            passwordLibrary = check.library;
            verifyPassword = reinterpret_cast<void*>(check.entry);
        }
    }

    // An error from create skips the scene and the devices, and the loop then only draws the error
    // box.
    if (!errorMode) {
        const HResult hr = prepareScene();
        if (failed(hr)) return hr;
        setupDevices();
    }
    if (runMode == kModeFullScreen) {
        Win32FrameworkPlatform platform(direct3d);
        platform.setScreenSaverRunning(true);
    }

    MSG msg = {};
    while (msg.message != WM_QUIT) {
        // A frame is drawn only when the queue is empty, so waiting input and paint requests are
        // dealt with before the next frame.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (!saverEnded) {
            // A preview whose host went away without telling us.
            if (runMode == kModePreview && !IsWindow(toWindow(mainWindow)))
                endSaver();
            else if (errorMode)
                errorFrame();
            else
                renderFrame();
        } else {
            // Once the saver has ended there is nothing left to draw. The thread sleeps until
            // another message comes, instead of spinning until WM_QUIT arrives.
            WaitMessage();
        }
    }
    return kResultOk;
}

void SaverFramework::freeAdapterRecords() { ::freeAdapterRecords(*this); }
