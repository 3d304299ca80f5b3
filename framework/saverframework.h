// The screen-saver framework: run modes, monitors, windows, Direct3D devices,
// the frame loop, the ending rules and the error box. The application derives
// from SaverFramework and fills in the per-device work through the virtual
// operations below.
//
// This header is platform-free (no windows.h): handles are opaque pointers and
// the Direct3D records the decisions need are our own mirrors of the d3d9
// ones, with the same numeric codes. The member functions live in the
// *_win32.cpp / *_d3d9.cpp halves; the decisions they make live in the
// portable units declared in framework/frameworkrules.h.
#pragma once

#include <cstdint>
#include <memory>

#include "coms/shared.h"
#include "drawing/pixelformat.h"

// The Direct3D object and its devices, opaque here; framework/direct3d_d3d9.h
// converts them to the d3d9 interfaces.
struct Direct3DObject;
struct Direct3DDevice;
class RenderDevice;
class TextureFactory;

// The drawing interface on one of the framework's devices; null for none.
// The application keeps one from a restore of the device to its invalidate.
std::unique_ptr<RenderDevice> makeRenderDevice(Direct3DDevice* device);
// The device's textures, likewise; null for no device.
std::unique_ptr<TextureFactory> makeTextureFactory(Direct3DDevice* device);

using HResult = int32_t;
using WindowHandle = void*;    // HWND
using InstanceHandle = void*;  // HINSTANCE
using MonitorHandle = void*;   // HMONITOR
using LibraryHandle = void*;   // HMODULE
using DeviceContext = void*;   // HDC
using MessageWParam = uintptr_t;
using MessageLParam = intptr_t;
using MessageResult = intptr_t;

constexpr HResult kResultOk = 0;
constexpr HResult kResultFail = static_cast<HResult>(0x80004005u);         // E_FAIL
constexpr HResult kResultOutOfMemory = static_cast<HResult>(0x8007000eu);  // E_OUTOFMEMORY
constexpr HResult kErrNoDirect3D = static_cast<HResult>(0x82000001u);
constexpr HResult kErrNoCompatibleDevice = static_cast<HResult>(0x82000003u);
constexpr HResult kErrNoUsableDeviceKind = static_cast<HResult>(0x82000005u);
constexpr HResult kErrResizeFailed = static_cast<HResult>(0x8200000cu);
constexpr HResult kErrDeviceObjectsFailed = static_cast<HResult>(0x8200000du);
constexpr HResult kErrCreateDeviceFailed = static_cast<HResult>(0x8200000eu);
constexpr HResult kErrPreviewDeviceFailed = static_cast<HResult>(0x8200000fu);

inline bool succeeded(HResult r) { return r >= 0; }
inline bool failed(HResult r) { return r < 0; }

// D3DDEVTYPE values.
enum DeviceType : int {
    kDeviceHardware = 1,
    kDeviceReference = 2,
    kDeviceSoftware = 3,
};

// D3DCREATE_* behaviour flags.
constexpr uint32_t kCreateMultithreaded = 0x04;
constexpr uint32_t kCreatePureDevice = 0x10;
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

// D3DDEVCAPS_* bits the choice of behaviour flags looks at.
constexpr uint32_t kDevCapsHardwareTransformAndLight = 0x00010000;
constexpr uint32_t kDevCapsPureDevice = 0x00100000;

// D3DVS_VERSION(major, minor).
constexpr uint32_t vertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }

// D3DSWAPEFFECT_DISCARD and the presentation intervals.
constexpr int kSwapEffectDiscard = 1;
constexpr uint32_t kPresentIntervalOne = 0x00000001u;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    PixelFormat format = kFormatUnknown;
};

// The parts of the device capabilities the framework and the application read.
struct DeviceCaps {
    DeviceType deviceType = kDeviceHardware;
    uint32_t adapterOrdinal = 0;
    uint32_t devCaps = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
};

// D3DADAPTER_IDENTIFIER9, field for field.
struct AdapterIdentifier {
    char driver[512] = {};
    char description[512] = {};
    char deviceName[32] = {};
    int64_t driverVersion = 0;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    uint8_t deviceIdentifier[16] = {};
    uint32_t whqlLevel = 0;
};

// D3DPRESENT_PARAMETERS, in its own field order.
struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    PixelFormat backBufferFormat = kFormatUnknown;
    uint32_t backBufferCount = 0;
    int multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    int swapEffect = 0;
    WindowHandle deviceWindow = nullptr;
    int windowed = 0;
    int enableAutoDepthStencil = 0;
    PixelFormat autoDepthStencilFormat = kFormatUnknown;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
};

constexpr int kMaxMonitors = 9;
constexpr int kMaxAdapters = 9;
constexpr int kMaxDeviceSlots = 9;
constexpr int kMaxDeviceKinds = 3;
constexpr int kModeEntryCapacity = 150;
constexpr int kMaxKeptModes = 99;
constexpr int kErrorTextSize = 400;
constexpr int kWindowTitleSize = 200;

struct MonitorRecord {
    char adapterDescription[128] = {};
    char monitorDescription[128] = {};
    MonitorHandle monitor = nullptr;
    ScreenRect rect;
    int adapterOrdinal = -1;
    WindowHandle window = nullptr;
    // The floating error box.
    float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0, boxSpeedX = 0, boxSpeedY = 0;
};

struct ModeEntry {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = kFormatUnknown;
    uint32_t behaviourFlags = 0;
    PixelFormat depthStencilFormat = kFormatUnknown;
};

struct DeviceKindRecord {
    DeviceType deviceType = kDeviceHardware;
    DeviceCaps caps;
    int windowedCapable = 0;
    int modeCount = 0;
    ModeEntry modes[kModeEntryCapacity];
    int chosenMode = 0;
};

struct AdapterRecord {
    int monitorIndex = -1;
    AdapterIdentifier identifier;
    DisplayMode desktopMode;
    int kindCount = 0;
    DeviceKindRecord kinds[kMaxDeviceKinds];
    int hardwarePresent = 0;
    int softwarePresent = 0;
    int hardwareUsable = 0;
    int softwareUsable = 0;
    uint32_t storedWidth = 0;  // 0 = automatic
    uint32_t storedHeight = 0;
    PixelFormat storedFormat = kFormatUnknown;
    int leaveBlack = 0;
    int disableHardware = 0;
    int windowedKind = 0;
    WindowHandle deviceWindow = nullptr;
};

struct DeviceSlot {
    int adapterOrdinal = 0;
    int monitorIndex = 0;
    DeviceType deviceType = kDeviceHardware;
    uint32_t behaviourFlags = 0;
    Direct3DDevice* device = nullptr;
    PresentParameters presentParameters;
    int persistentCreated = 0;
    int volatileCreated = 0;
};

// Every field of the framework, in order. Kept apart from the class so that
// the portable rules (and their tests) work on plain data.
struct SaverFrameworkState {
    RunMode runMode = kModeConfigure;
    int allScreensSame = 0;
    WindowHandle mainWindow = nullptr;
    WindowHandle parentWindow = nullptr;
    InstanceHandle instance = nullptr;
    int previewWait = 0;
    unsigned mouseMoveCounter = 0;
    int windows9x = 0;
    LibraryHandle passwordLibrary = nullptr;
    void* verifyPassword = nullptr;  // "VerifyScreenSavePwd" of the password library
    int passwordCheckRunning = 0;
    int windowed = 0;
    int errorMode = 0;
    HResult errorCode = 0;
    char errorText[kErrorTextSize] = {};
    MonitorRecord monitors[kMaxMonitors];
    int monitorCount = 0;
    DeviceSlot slots[kMaxDeviceSlots];
    int slotCount = 0;
    AdapterRecord* adapters[kMaxAdapters] = {};
    int adapterCount = 0;
    Direct3DObject* direct3d = nullptr;
    Direct3DDevice* device = nullptr;
    ScreenRect windowClientRect;
    char windowTitle[kWindowTitleSize] = "Screen Saver";
    int allowReferenceDevice = 0;
    int useDepthBuffer = 1;
    int multithreadedDevice = 0;
    int oneScreenOnly = 1;
    int minDepthBits = 16;
    int minStencilBits = 0;
    int fullScreenSwapEffect = kSwapEffectDiscard;
    int windowedSwapEffect = kSwapEffectDiscard;
    // Bookkeeping beyond the listed fields.
    LibraryHandle direct3dLibrary = nullptr;  // d3d9.dll, loaded at run time
    int saverEnded = 0;                       // endSaver has run
};

// The application's operations, declared once, in the framework's slot
// order. Where the framework's own behaviour needs no platform it is given
// here; the others are the Windows half's (SaverFramework). The portable
// rules reach the application through this interface, the tests through
// fakes of it.
class SaverOperations {
public:
    virtual HResult create(InstanceHandle instanceHandle) = 0;              // 0
    virtual int run() = 0;                                                  // 1
    virtual HResult configure() { return kResultOk; }                       // 2
    virtual HResult loadSettings() { return kResultOk; }                    // 3
    virtual void paintErrorBox(WindowHandle window, DeviceContext dc) = 0;  // 4
    virtual MessageResult handleMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                        MessageLParam lParam) = 0;         // 5
    virtual void describeDevices() {}                                      // 6
    virtual void measureFrameRate() {}                                     // 7
    virtual bool errorMessageFor(HResult code, char* text, int size) = 0;  // 8
    virtual void selectDeviceSlot(int slot) {}                             // 9
    virtual HResult beforeDeviceScan() { return kResultOk; }               // 10
    // The application's veto on behaviour flags.
    virtual HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t behaviourFlags, PixelFormat format) {
        return kResultOk;
    }                                                                   // 11
    virtual HResult afterDeviceCreated() { return kResultOk; }          // 12
    virtual HResult prepareScene() { return kResultOk; }                // 13
    virtual HResult createPersistentResources() { return kResultOk; }   // 14
    virtual HResult createVolatileResources() { return kResultOk; }     // 15
    virtual HResult advanceFrame() { return kResultOk; }                // 16
    virtual HResult drawFrame() { return kResultOk; }                   // 17
    virtual HResult releaseVolatileResources() { return kResultOk; }    // 18
    virtual HResult destroyPersistentResources() { return kResultOk; }  // 19
    virtual HResult shutdownScene() { return kResultOk; }               // 20

protected:
    // No virtual destructor here; the application adds its own.
    ~SaverOperations() = default;
};

class SaverFramework : public SaverFrameworkState, public SaverOperations {
public:
    SaverFramework();

    // The framework's behaviour of the operations that need the platform.
    HResult create(InstanceHandle instanceHandle) override;
    int run() override;
    void paintErrorBox(WindowHandle window, DeviceContext dc) override;
    MessageResult handleMessage(WindowHandle window, unsigned message, MessageWParam wParam,
                                MessageLParam lParam) override;
    bool errorMessageFor(HResult code, char* text, int size) override;

    // The saver's window-message rules (painting, erasing, cursor, system
    // commands, preview timer, ending input), then the default window
    // procedure. The base handleMessage calls this with interactive false;
    // the application's handleSaverMessage passes its own interactive state.
    MessageResult saverMessageRules(WindowHandle window, unsigned message, MessageWParam wParam, MessageLParam lParam,
                                    bool interactive);

    // Ending and errors.
    void userInterrupt();
    void endSaver();  // safe to reach more than once
    void errorFrame();
    void enterErrorMode(HResult code);  // sets the code
    void enterErrorModeKeepCode();      // a failed reset: no code of its own
    HResult reportError(HResult code);  // message box; returns the code
    void changePassword();

    // Devices and frames.
    void selectSlot(int slot);
    void renderFrame();
    void releaseDevices();
    bool findBestAdapter(int& adapterIndex) const;
    // Resets the windowed device of slot 0 with its presentation parameters,
    // releasing and re-creating the volatile resources around it; a failure
    // enters the error mode. For the application's resizeDevice.
    HResult resetWindowedDevice();

    // Per-screen display settings. The key is an open registry key (HKEY).
    void readScreenSettings(void* openKey);
    void writeScreenSettings(void* openKey);
    int showDisplaySettings(WindowHandle parent);  // 1 OK, 2 Cancel

    // Steps of create and run, public for the application's use.
    void enumerateMonitors();
    HResult createSaverWindows();
    HResult buildDeviceList();
    HResult setupDevices();
    HResult saverLoop();
    void freeAdapterRecords();
};

// Published globals: the one framework instance, set by its constructor and
// read by the window procedure, the display-settings dialog, the ending rules
// and the Scene; the ending and error-box rules' own state.
extern SaverFramework* activeSaver;
// The last pointer position that counted as a move (initially -1, -1).
extern int lastMousePosition[2];
// Multimedia-clock milliseconds of the previous errorFrame (0 = not started).
extern uint32_t lastErrorFrameTime;
