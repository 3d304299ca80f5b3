// Scripted stand-ins for Direct3D, the platform and the registry.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coms/faultpoint.h"
#include "framework/frameworkrules.h"

// An invented address, different for each number: fakeDevice(1) is 0x1010. Nothing lies behind it,
// so it may be compared or stored but never dereferenced. The helpers start 0x1000 apart, which
// keeps devices, monitors and windows distinct for numbers below 256.
inline Direct3DDevice* fakeDevice(int n) {
    return reinterpret_cast<Direct3DDevice*>(static_cast<uintptr_t>(0x1000 + n * 16));
}
inline Direct3DObject* fakeDirect3DObject() {
    return reinterpret_cast<Direct3DObject*>(static_cast<uintptr_t>(0x2000));
}
inline MonitorHandle fakeMonitor(int n) {
    return reinterpret_cast<MonitorHandle>(static_cast<uintptr_t>(0x3000 + n * 16));
}
// Number 0 gives 0x4000, not null, so even the first window counts as present.
inline WindowHandle fakeWindow(int n) {
    return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x4000 + n * 16));
}

struct FakeAdapter {
    MonitorHandle monitor = nullptr;
    DisplayMode desktop{1280, 1024, 60, kFormatX8R8G8B8};
    std::vector<DisplayMode> modes;  // each with its format
    bool hardware = true;
    bool software = false;
    DeviceCaps hardwareCaps{kDeviceHardware, 0, kDevCapsHardwareTransformAndLight, vertexShaderVersion(2, 0), 0, 0, 0};
    DeviceCaps softwareCaps{kDeviceSoftware, 0, 0, 0, 0, 0, 0};
    // A format listed here fails the check both as display format and as back buffer format.
    std::vector<PixelFormat> unusableFormats;  // the device-type check fails
    std::vector<PixelFormat> depthFormats{kFormatD24S8, kFormatD16};
    // Looked at only for windowed checks; a full-screen check can pass with this off.
    bool windowedOk = true;
    uint8_t id[16] = {};
};

// Two formats, five sizes and two refresh rates make 20 entries, ten for each format.
inline std::vector<DisplayMode> standardModes() {
    std::vector<DisplayMode> modes;
    for (PixelFormat f : {kFormatX8R8G8B8, kFormatR5G6B5}) {
        // The first element names std::pair so that the type of the list can be deduced; the plain
        // braces after it take that type.
        for (auto [w, h] : {std::pair{320u, 240u}, {640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}}) {
            modes.push_back(DisplayMode{w, h, 60, f});
            modes.push_back(DisplayMode{w, h, 75, f});  // same size, other rate: kept once
        }
    }
    return modes;
}

// Answers every query from the adapters vector, which a test may fill or change at any time. The
// adapter number is not checked, so callers must stay below adapterCount.
class FakeDirect3D : public Direct3DApi {
public:
    std::vector<FakeAdapter> adapters;

    int adapterCount() override { return static_cast<int>(adapters.size()); }
    bool adapterIdentifier(int a, AdapterIdentifier& id) override {
        std::snprintf(id.description, sizeof id.description, "Fake adapter %d", a);
        std::memcpy(id.deviceIdentifier, adapters[a].id, 16);
        return true;
    }
    bool adapterDisplayMode(int a, DisplayMode& mode) override {
        // Lets a test see how often the desktop mode was asked for.
        ++desktopReads;
        mode = adapters[a].desktop;
        return true;
    }
    MonitorHandle adapterMonitor(int a) override { return adapters[a].monitor; }
    int modeCount(int a, PixelFormat f) override {
        return static_cast<int>(std::count_if(adapters[a].modes.begin(), adapters[a].modes.end(),
                                              [&](const DisplayMode& m) { return m.format == f; }));
    }
    bool enumMode(int a, PixelFormat f, int index, DisplayMode& mode) override {
        // The index counts only modes of the wanted format, because it is decremented only after
        // the format matches. With standardModes, kFormatR5G6B5 and index 2, the ten modes of the
        // other format are passed over and the result is 640 by 480 at 60. Past the end the answer
        // is false and mode stays untouched.
        for (const DisplayMode& m : adapters[a].modes)
            if (m.format == f && index-- == 0) {
                mode = m;
                return true;
            }
        return false;
    }
    // Device types other than hardware and software are reported as absent.
    bool hasType(int a, DeviceType t) const {
        return (t == kDeviceHardware && adapters[a].hardware) || (t == kDeviceSoftware && adapters[a].software);
    }
    // Passes only if the adapter has the device type, neither format is listed as unusable, and a
    // windowed request is allowed.
    bool checkDeviceType(int a, DeviceType t, PixelFormat display, PixelFormat back, bool windowed) override {
        const auto& bad = adapters[a].unusableFormats;
        return hasType(a, t) && std::find(bad.begin(), bad.end(), display) == bad.end() &&
               std::find(bad.begin(), bad.end(), back) == bad.end() && (!windowed || adapters[a].windowedOk);
    }
    bool deviceCaps(int a, DeviceType t, DeviceCaps& caps) override {
        if (!hasType(a, t)) return false;
        caps = t == kDeviceHardware ? adapters[a].hardwareCaps : adapters[a].softwareCaps;
        return true;
    }
    // The display format is ignored: a depth format in the list works with every display format.
    bool checkDepthFormat(int a, DeviceType t, PixelFormat, PixelFormat depth) override {
        const auto& d = adapters[a].depthFormats;
        return hasType(a, t) && std::find(d.begin(), d.end(), depth) != d.end();
    }
    // Leaves out the render target format, so a supported depth format matches any target.
    bool checkDepthStencilMatch(int a, DeviceType t, PixelFormat f, PixelFormat, PixelFormat depth) override {
        return checkDepthFormat(a, t, f, depth);
    }
    int desktopReads = 0;
};

// The application's operations that the fakes leave alone.
struct StubOperations : SaverOperations {
    HResult create(InstanceHandle) override { return kResultOk; }
    int run() override { return 0; }
    void paintErrorBox(WindowHandle, DeviceContext) override {}
    MessageResult handleMessage(WindowHandle, unsigned, MessageWParam, MessageLParam) override { return 0; }
    bool errorMessageFor(HResult, char* text, int size) override {
        // Leaves a valid empty string, but writes nothing into a buffer of size 0.
        if (size > 0) text[0] = '\0';
        return false;
    }
};

// The application's veto, as the saver's own (software or mixed only) or open.
struct FakeFilter : StubOperations {
    bool softwareOrMixedOnly = false;
    bool rejectAll = false;
    HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t flags, PixelFormat) override {
        if (rejectAll) return kResultFail;
        if (!softwareOrMixedOnly) return kResultOk;
        // A setting with neither software nor mixed vertex processing is refused, which rules out
        // pure hardware processing.
        if (!(flags & (kCreateSoftwareVertexProcessing | kCreateMixedVertexProcessing))) return kResultFail;
        // Mixed processing also needs vertex shader 1.1. The default hardware caps with 2.0 pass,
        // caps with version 0 fail. Software processing alone is not held to this.
        if ((flags & kCreateMixedVertexProcessing) && caps.vertexShaderVersion < vertexShaderVersion(1, 1))
            return kResultFail;
        return kResultOk;
    }
};

// The application and the platform in one: records every call in order;
// results come from small scripts.
class FakeHost : public StubOperations, public FrameworkPlatform {
public:
    FakeDirect3D direct3d;
    FakeFilter filter;
    std::vector<std::string> log;
    std::deque<HResult> createResults;    // per createDevice call; empty = success
    std::deque<CooperativeLevel> levels;  // per cooperativeLevel call; empty = kOk
    // Unlike the queues above, this and the three results below are not used up: they hold for
    // every call until a test changes them.
    HResult resetResult = kResultOk;
    HResult persistentResult = kResultOk;
    HResult volatileResult = kResultOk;
    HResult afterCreatedResult = kResultOk;
    int passwordAnswer = 0;
    // Stands still until a test moves it, so elapsed times are exact.
    uint32_t clock = 1000;
    ScreenRect client{0, 0, 640, 480};
    std::vector<ScreenRect> invalidated;
    std::vector<PresentParameters> createdWith;
    int devicesMade = 0;

    // Compares whole entries: "createDevice failed" is not counted as "createDevice".
    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    void selectDeviceSlot(int slot) override { log.push_back("select " + std::to_string(slot)); }
    HResult afterDeviceCreated() override {
        log.push_back("afterCreated");
        return afterCreatedResult;
    }
    // A fault of the plan fails the call as the device would.
    HResult createPersistentResources() override {
        // A planned fault goes before persistentResult and has a log entry of its own. A failure
        // set through persistentResult is logged like a success.
        if (faultAt(FaultKind::kTexture)) {
            log.push_back("createPersistent failed");
            return kResultFail;
        }
        log.push_back("createPersistent");
        return persistentResult;
    }
    HResult createVolatileResources() override {
        if (faultAt(FaultKind::kTexture)) {
            log.push_back("createVolatile failed");
            return kResultFail;
        }
        log.push_back("createVolatile");
        return volatileResult;
    }
    HResult advanceFrame() override {
        log.push_back("advance");
        return kResultOk;
    }
    HResult drawFrame() override {
        log.push_back("draw");
        return kResultOk;
    }
    HResult releaseVolatileResources() override {
        log.push_back("releaseVolatile");
        return kResultOk;
    }
    HResult destroyPersistentResources() override {
        log.push_back("destroyPersistent");
        return kResultOk;
    }
    HResult shutdownScene() override {
        log.push_back("shutdownScene");
        return kResultOk;
    }
    // Writes a text in every case; the result tells whether the code has one of its own rather
    // than the generic one.
    bool errorMessageFor(HResult code, char* text, int size) override {
        log.push_back("errorText");
        std::snprintf(text, size, "text %d", errorTextId(code));
        return errorTextId(code) != IDS_ERROR_GENERIC;
    }
    // Forwards to the filter member, so a test changes the veto by setting its flags.
    HResult acceptDeviceSetting(const DeviceCaps& caps, uint32_t flags, PixelFormat format) override {
        return filter.acceptDeviceSetting(caps, flags, format);
    }

    Direct3DApi& direct3dApi() override { return direct3d; }
    HResult createDevice(SaverFrameworkState&, DeviceSlot& slot) override {
        // Copied before the outcome is known, so failed attempts are recorded too, and a width of
        // 0 is kept as the caller gave it.
        createdWith.push_back(slot.presentParameters);
        HResult hr = kResultOk;
        if (!createResults.empty()) {
            hr = createResults.front();
            createResults.pop_front();
        }
        // A planned fault overrides the scripted result, which has been taken from the queue all
        // the same.
        if (faultAt(FaultKind::kTexture)) hr = kResultFail;
        log.push_back(failed(hr) ? "createDevice failed" : "createDevice");
        // On failure the slot keeps its device pointer and no device number is used up.
        if (failed(hr)) return hr;
        slot.device = fakeDevice(++devicesMade);
        // Sizes given by the caller are kept, and full-screen parameters are not filled in.
        if (slot.presentParameters.windowed && slot.presentParameters.backBufferWidth == 0) {
            // Direct3D takes a windowed back buffer's size from the window.
            slot.presentParameters.backBufferWidth = static_cast<uint32_t>(client.width());
            slot.presentParameters.backBufferHeight = static_cast<uint32_t>(client.height());
        }
        return kResultOk;
    }
    void releaseDevice(DeviceSlot& slot) override {
        log.push_back("releaseDevice");
        slot.device = nullptr;
    }
    // Makes no log entry, so a test that compares the whole log need not list these queries.
    CooperativeLevel cooperativeLevel(DeviceSlot&) override {
        if (levels.empty()) return CooperativeLevel::kOk;
        const CooperativeLevel l = levels.front();
        levels.pop_front();
        return l;
    }
    HResult resetDevice(DeviceSlot&) override {
        if (faultAt(FaultKind::kTexture)) {
            log.push_back("reset failed");
            return kResultFail;
        }
        log.push_back("reset");
        return resetResult;
    }
    void present(DeviceSlot&) override { log.push_back("present"); }
    void releaseDirect3D(SaverFrameworkState& state) override {
        // Logged only while there is an object to release, so a repeated call leaves no trace.
        if (state.direct3d) log.push_back("releaseDirect3D");
        state.direct3d = nullptr;
    }

    ScreenRect mainClientRect(const SaverFrameworkState&) override { return client; }
    void refreshMonitorRects(SaverFrameworkState&) override { log.push_back("refreshMonitors"); }
    void setScreenSaverRunning(bool running) override {
        log.push_back(running ? "saverRunning on" : "saverRunning off");
    }
    void postQuit() override { log.push_back("quit"); }
    void freePasswordLibrary(SaverFrameworkState& state) override {
        log.push_back("freePasswordLibrary");
        state.passwordLibrary = nullptr;
        // Clearing the pointer along with the library means no check counts as loaded afterwards.
        state.verifyPassword = nullptr;
    }
    void showWindowsForPassword(SaverFrameworkState&) override { log.push_back("showWindows"); }
    int verifyPassword(SaverFrameworkState& state) override {
        // The entry records whether passwordCheckRunning was already set when the check was
        // called.
        log.push_back(state.passwordCheckRunning ? "verify (running)" : "verify");
        return passwordAnswer;
    }
    void hideCursor() override { log.push_back("hideCursor"); }

    uint32_t milliseconds() override { return clock; }
    // Treats each monitor as having its own window: a monitor from 1000 to 2000 gives an area from
    // 0 to 1000. The size is that of the stored monitor rectangle, not of client.
    ScreenRect monitorAreaInWindow(const SaverFrameworkState& state, int monitor) override {
        const ScreenRect& r = state.monitors[monitor].rect;
        return ScreenRect{0, 0, r.width(), r.height()};
    }
    // A null rectangle stands for the whole window. It is logged as "invalidate all" and adds
    // nothing to invalidated.
    void invalidate(WindowHandle, const ScreenRect* rect) override {
        log.push_back(rect ? "invalidate rect" : "invalidate all");
        if (rect) invalidated.push_back(*rect);
    }
    void updateWindow(WindowHandle) override { log.push_back("update"); }
};

// A registry held in memory: values and subkeys by name.
class FakeRegistryKey : public RegistryKey {
public:
    std::map<std::string, uint32_t> dwords;
    std::map<std::string, std::vector<uint8_t>> binaries;
    std::map<std::string, std::shared_ptr<FakeRegistryKey>> subkeys;

    // A missing name gives false and leaves value as it was, so a default set by the caller
    // survives.
    bool readDword(const char* name, uint32_t& value) override {
        auto it = dwords.find(name);
        if (it == dwords.end()) return false;
        value = it->second;
        return true;
    }
    bool writeDword(const char* name, uint32_t value) override {
        dwords[name] = value;
        return true;
    }
    bool readBinary(const char* name, void* data, uint32_t size) override {
        auto it = binaries.find(name);
        // The stored size must match exactly; a shorter or longer value counts as unreadable and
        // data is not touched.
        if (it == binaries.end() || it->second.size() != size) return false;
        std::memcpy(data, it->second.data(), size);
        return true;
    }
    bool writeBinary(const char* name, const void* data, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // Replaces the old contents together with their length.
        binaries[name].assign(p, p + size);
        return true;
    }
    // Opens the subkey if it exists and creates it otherwise, so a second call with the same name
    // sees what was written through the first.
    std::unique_ptr<RegistryKey> createSubkey(const char* name) override {
        // For a new name the map inserts an empty pointer, which the next line fills.
        auto& sub = subkeys[name];
        if (!sub) sub = std::make_shared<FakeRegistryKey>();
        return std::make_unique<Alias>(sub);
    }

private:
    // Hands out the shared subkey; closing the alias keeps the contents.
    class Alias : public RegistryKey {
    public:
        // Shares ownership of the key, so the alias stays usable even after the parent key is
        // gone.
        explicit Alias(std::shared_ptr<FakeRegistryKey> k) : key_(std::move(k)) {}
        bool readDword(const char* n, uint32_t& v) override { return key_->readDword(n, v); }
        bool writeDword(const char* n, uint32_t v) override { return key_->writeDword(n, v); }
        bool readBinary(const char* n, void* d, uint32_t s) override { return key_->readBinary(n, d, s); }
        bool writeBinary(const char* n, const void* d, uint32_t s) override { return key_->writeBinary(n, d, s); }
        // Passed on to the shared key, so deeper subkeys are kept in the tree and not in the
        // alias.
        std::unique_ptr<RegistryKey> createSubkey(const char* n) override { return key_->createSubkey(n); }

    private:
        std::shared_ptr<FakeRegistryKey> key_;
    };
};

// A framework state whose monitors and adapters come from a fake Direct3D.
struct StateWithDevices {
    SaverFrameworkState state;
    // Runs on every way out of a test, also when an ASSERT leaves it early, so the adapter records
    // are freed each time.
    ~StateWithDevices() { freeAdapterRecords(state); }
};
