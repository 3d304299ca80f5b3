// The framework's decisions as plain functions over SaverFrameworkState and a
// few small interfaces. The Win32/Direct3D halves implement the interfaces for
// real; the native tests implement them with scripted fakes.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/resource.h"
#include "framework/saverframework.h"
#include "input/windowmessages.h"

// ---- Command line.

// Returns the run mode and stores the parent window (0 = none). A quote that
// is never closed leaves no switch (configure); a number too large for a
// window handle gives no parent. A handle is 32 bits wide on the command line
// and widened with its sign, so a 64-bit build finds the same window.
RunMode parseCommandLine(const char* commandLine, uintptr_t* parentWindow);

// ---- Monitors.

struct DisplayDeviceInfo {
    char deviceString[128] = {};
    char monitorString[128] = {};  // the device's first monitor
    bool mirroring = false;
    bool attached = false;  // attached to the desktop
    bool primary = false;
    int x = 0, y = 0;           // display position
    int width = 0, height = 0;  // current pixel size
};

class DisplayDeviceSource {
public:
    virtual bool displayDevice(int index, DisplayDeviceInfo& info) = 0;  // false ends the list
    virtual MonitorHandle monitorFromRect(const ScreenRect& rect) = 0;   // none when no monitor
protected:
    ~DisplayDeviceSource() = default;
};

// Fills at most capacity records; returns the count.
int fillMonitorRecords(DisplayDeviceSource& source, MonitorRecord* records, int capacity);

// ---- Direct3D: the calls the device list makes.

class Direct3DApi {
public:
    virtual int adapterCount() = 0;
    virtual bool adapterIdentifier(int adapter, AdapterIdentifier& identifier) = 0;
    virtual bool adapterDisplayMode(int adapter, DisplayMode& mode) = 0;
    virtual MonitorHandle adapterMonitor(int adapter) = 0;
    virtual int modeCount(int adapter, PixelFormat format) = 0;
    virtual bool enumMode(int adapter, PixelFormat format, int index, DisplayMode& mode) = 0;
    virtual bool checkDeviceType(int adapter, DeviceType type, PixelFormat displayFormat, PixelFormat backBufferFormat,
                                 bool windowed) = 0;
    virtual bool deviceCaps(int adapter, DeviceType type, DeviceCaps& caps) = 0;
    // Depth-stencil surface support for the adapter format.
    virtual bool checkDepthFormat(int adapter, DeviceType type, PixelFormat adapterFormat, PixelFormat depthFormat) = 0;
    virtual bool checkDepthStencilMatch(int adapter, DeviceType type, PixelFormat adapterFormat,
                                        PixelFormat renderTargetFormat, PixelFormat depthFormat) = 0;

protected:
    ~Direct3DApi() = default;
};

// Lists adapters, device kinds and modes into state.adapters (allocating the
// records on first use). kResultOutOfMemory when a record cannot be made.
HResult buildDeviceList(SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app);
void freeAdapterRecords(SaverFrameworkState& state);

bool findDepthStencilFormat(const SaverFrameworkState& state, Direct3DApi& api, int adapter, DeviceType type,
                            PixelFormat format, PixelFormat& depthFormat);
// First accepted of hardware+pure, hardware, mixed (with hardware T&L), software.
bool chooseBehaviourFlags(const SaverFrameworkState& state, SaverOperations& app, const DeviceCaps& caps,
                          PixelFormat format, uint32_t& flags);
bool findBestAdapter(const SaverFrameworkState& state, int& adapterIndex);
bool anyUsableAdapter(const SaverFrameworkState& state);

// Index of the kind a full-screen device uses, -1 when none.
int fullScreenKindIndex(const SaverFrameworkState& state, const AdapterRecord& adapter);
// Index of the mode entry a full-screen device starts with.
int fullScreenModeIndex(const AdapterRecord& adapter, const DeviceKindRecord& kind);
// Moves the kind's chosen mode to the next lower one; false when there is none.
bool findLowerMode(DeviceKindRecord& kind);
// Index of the kind a windowed device uses, -1 when none.
int windowedKindIndex(const SaverFrameworkState& state, const AdapterRecord& adapter);

struct WindowedFormat {
    PixelFormat displayFormat = kFormatUnknown;
    PixelFormat backBufferFormat = kFormatUnknown;
    uint32_t behaviourFlags = 0;
    PixelFormat depthFormat = kFormatUnknown;
};
// For the adapter's windowed kind and record.displayFormat/backBufferFormat.
HResult findWindowedBehaviour(const SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app, int adapter,
                              WindowedFormat& record);
// Tries the desktop format, then A8R8G8B8, X8R8G8B8, A1R5G5B5, R5G6B5.
HResult chooseWindowedFormat(const SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app, int adapter,
                             WindowedFormat& record);

void fillFullScreenPresent(const SaverFrameworkState& state, const AdapterRecord& adapter, const ModeEntry& mode,
                           PresentParameters& pp);
void fillWindowedPresent(const SaverFrameworkState& state, const WindowedFormat& format, PresentParameters& pp);

// Back-buffer width over height; 1 while the height is still 0.
float backBufferAspect(const PresentParameters& pp);

// ---- Devices, frames, ending: everything the framework does through the
// platform and through the application's operations.

enum class CooperativeLevel {
    kOk,
    kLost,
    kNotReset,
    kFailed
};

// What the rules do through the platform: Direct3D, windows and the system.
// The application's operations are the other half (SaverOperations).
class FrameworkPlatform {
public:
    // Direct3D.
    virtual Direct3DApi& direct3dApi() = 0;
    // Creates slot.device on slot.adapterOrdinal with the slot's own
    // presentation parameters (the device fills in a windowed back-buffer
    // size); the focus window is the main window.
    virtual HResult createDevice(SaverFrameworkState& state, DeviceSlot& slot) = 0;
    virtual void releaseDevice(DeviceSlot& slot) = 0;
    virtual CooperativeLevel cooperativeLevel(DeviceSlot& slot) = 0;
    virtual HResult resetDevice(DeviceSlot& slot) = 0;
    virtual void present(DeviceSlot& slot) = 0;
    virtual void releaseDirect3D(SaverFrameworkState& state) = 0;

    // Windows and the system.
    virtual ScreenRect mainClientRect(const SaverFrameworkState& state) = 0;
    virtual void refreshMonitorRects(SaverFrameworkState& state) = 0;
    virtual void setScreenSaverRunning(bool running) = 0;
    virtual void postQuit() = 0;
    virtual void freePasswordLibrary(SaverFrameworkState& state) = 0;
    // Shows every adapter's device window restored, then maximised.
    virtual void showWindowsForPassword(SaverFrameworkState& state) = 0;
    virtual int verifyPassword(SaverFrameworkState& state) = 0;  // non-zero = accepted
    virtual void hideCursor() = 0;

    // The error box.
    virtual uint32_t milliseconds() = 0;
    // The monitor's rectangle in its window's client coordinates.
    virtual ScreenRect monitorAreaInWindow(const SaverFrameworkState& state, int monitor) = 0;
    virtual void invalidate(WindowHandle window, const ScreenRect* rect) = 0;  // null = whole
    virtual void updateWindow(WindowHandle window) = 0;

protected:
    ~FrameworkPlatform() = default;
};

void selectSlot(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot);
HResult setupDevices(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);
HResult createFullScreenDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot);
HResult createWindowedDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot);
void renderFrame(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);
void releaseDevices(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);
// createPersistentResources then createVolatileResources for one slot,
// noting each success; a failure enters the error mode.
bool createSlotResources(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot);
// Undoes the slot's resources as far as its flags say and releases its device.
void releaseSlot(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot);
HResult resetWindowedDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);

void enterErrorMode(SaverFrameworkState& state, HResult code);

// ---- Ending rules.

enum class EndingAction {
    kNone,
    kUserInterrupt,
    kEndSaver
};

// Whether a key or button press by itself ends the saver: outside test mode,
// unless the run has been made interactive.
bool inputEndsSaver(const SaverFrameworkState& state, bool interactive);

// What an input message does to the saver. Raises the mouse-move counter and
// moves lastMousePosition as the rules say.
EndingAction endingActionFor(SaverFrameworkState& state, unsigned message, MessageWParam wParam, MessageLParam lParam,
                             bool interactive);
void userInterrupt(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);
void endSaver(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);

// ---- The mouse in the test and preview windows.

enum class MouseCapture {
    kNone,
    kTake,
    kRelease
};

// While the left or right button is down in the test and preview windows the
// window holds the mouse, so the release reaches the widgets wherever the
// pointer is; it lets go once neither button is down. Full screen takes none.
MouseCapture mouseCaptureFor(RunMode mode, unsigned message, MessageWParam wParam);

// VER_PLATFORM_WIN32_WINDOWS is the Windows 9x family.
constexpr uint32_t kPlatformWindows9x = 1;
bool isWindows9xPlatform(uint32_t platformId);
// Whether saverLoop loads the password check ("ScreenSaveUsePassword").
bool wantsPasswordCheck(const SaverFrameworkState& state, bool haveValue, uint32_t value);

// ---- Error box and texts.

// The string resource of the code's error text (framework/resource.h).
int errorTextId(HResult code);

struct ErrorBoxUpdate {
    bool repaintWhole = false;
    bool repaintRects = false;
    ScreenRect oldRect, newRect;
};
// One step of the monitor's floating box inside area, dt seconds after the last.
ErrorBoxUpdate stepErrorBox(MonitorRecord& monitor, const ScreenRect& area, bool preview, float dt);
ScreenRect errorBoxRect(const MonitorRecord& monitor);
void errorFrame(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform);

// ---- Per-screen settings in the registry.

class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual bool readDword(const char* name, uint32_t& value) = 0;
    virtual bool writeDword(const char* name, uint32_t value) = 0;
    // Succeeds only when the value holds exactly size bytes.
    virtual bool readBinary(const char* name, void* data, uint32_t size) = 0;
    virtual bool writeBinary(const char* name, const void* data, uint32_t size) = 0;
    // Opens the subkey, creating it when missing; null when that fails.
    virtual std::unique_ptr<RegistryKey> createSubkey(const char* name) = 0;
};

void readScreenSettings(SaverFrameworkState& state, RegistryKey& key);
void writeScreenSettings(const SaverFrameworkState& state, RegistryKey& key);

// ---- The display-settings dialog's choices.

// The adapter of the monitor the dialog shows, or null.
AdapterRecord* displaySettingsAdapter(SaverFrameworkState& state, int* monitorIndex);
int displayHelpTextId(const SaverFrameworkState& state, const AdapterRecord* adapter, int monitor);
int renderingStatusTextId(const AdapterRecord& adapter);
int modeColorBits(PixelFormat format);
// Combo item of the stored mode in the windowed kind: entry index + 1, or 0 (Automatic).
int storedModeItem(const AdapterRecord& adapter);
// entry -1 = Automatic.
void applyModeChoice(AdapterRecord& adapter, int entry);
