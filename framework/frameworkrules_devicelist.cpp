/*
 * Finds out what each display adapter can run and picks from it. buildDeviceList fills
 * state.adapters through listAdapter, which combines the adapter's modes with the device kinds,
 * behaviour flags and depth formats that Direct3D and the saver accept. The monitor table must be
 * filled first, because adapters and monitors are linked to each other while listing. Full-screen
 * setup then picks a kind and a listed mode and can step down with findLowerMode, while windowed
 * setup tries back buffer formats against the desktop format. The two fill functions turn the
 * result into present parameters.
 */
#include "framework/frameworkrules.h"

#include <algorithm>
#include <new>

namespace {

// Size of the format list and of the arrays that run parallel to it. At most four places are
// filled: the desktop format and the three formats enumerated in listAdapter.
constexpr int kMaxFormats = 19;

// Any other format counts as the lower depth when findLowerMode looks for a cheaper mode of the
// same size.
bool is32Bit(PixelFormat format) { return format == kFormatA8R8G8B8 || format == kFormatX8R8G8B8; }

// A mode that passed the size filter, before it is known which device kinds can use it. It has no
// refresh rate, so modes that differ only in that become one.
struct KeptMode {
    uint32_t width, height;
    PixelFormat format;
};

// Returns an index into adapter.kinds, or -1. listAdapter keeps only kinds with at least one mode,
// so an index found here has a mode to use.
int kindOfType(const AdapterRecord& adapter, DeviceType type) {
    for (int i = 0; i < adapter.kindCount; ++i)
        if (adapter.kinds[i].deviceType == type) return i;
    return -1;
}

// Works in three steps: links the adapter to its monitor, gathers the distinct modes in a fixed
// order, then tests each device kind against the formats of those modes.
void listAdapter(SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app, int index,
                 AdapterRecord& adapter) {
    api.adapterIdentifier(index, adapter.identifier);
    api.adapterDisplayMode(index, adapter.desktopMode);
    adapter.kindCount = 0;
    adapter.windowedKind = 0;
    adapter.leaveBlack = 0;
    // Stays -1 when the adapter reports no monitor or one that is not in the table.
    adapter.monitorIndex = -1;
    const MonitorHandle monitor = api.adapterMonitor(index);
    for (int m = 0; monitor && m < state.monitorCount; ++m) {
        if (state.monitors[m].monitor == monitor) {
            // The link is kept in both directions: findBestAdapter and setupFullScreen go from
            // monitor to adapter, and slots take their monitor from the adapter.
            state.monitors[m].adapterOrdinal = index;
            adapter.monitorIndex = m;
            break;
        }
    }

    KeptMode kept[kMaxKeptModes];
    int keptCount = 0;
    PixelFormat formats[kMaxFormats];
    int formatCount = 0;
    // The desktop format must stay at index 0, because usable[0] decides below whether the kind
    // can run in a window.
    formats[formatCount++] = adapter.desktopMode.format;
    for (PixelFormat format : {kFormatX8R8G8B8, kFormatX1R5G5B5, kFormatR5G6B5}) {
        const int count = api.modeCount(index, format);
        for (int i = 0; i < count && keptCount < kMaxKeptModes; ++i) {
            DisplayMode mode;
            if (!api.enumMode(index, format, i, mode)) continue;
            // Either side being too small drops the mode: 640x480 passes, 320x200 and 800x300 do
            // not.
            if (mode.width < 640 || mode.height < 400) continue;
            // Direct3D lists a size once for each refresh rate, so the same width, height and
            // format can come up several times.
            const bool known = std::any_of(kept, kept + keptCount, [&](const KeptMode& k) {
                return k.width == mode.width && k.height == mode.height && k.format == format;
            });
            if (known) continue;
            kept[keptCount++] = KeptMode{mode.width, mode.height, format};
            // A format is tested against the devices only if it is the desktop's or has at least
            // one kept mode.
            if (formatCount < kMaxFormats && std::find(formats, formats + formatCount, format) == formats + formatCount)
                formats[formatCount++] = format;
        }
    }
    // Every kind's mode list inherits this order of width, height, then format value downwards.
    // fullScreenModeIndex relies on it when it takes entry 0 as the narrowest mode.
    std::sort(kept, kept + keptCount, [](const KeptMode& a, const KeptMode& b) {
        if (a.width != b.width) return a.width < b.width;
        if (a.height != b.height) return a.height < b.height;
        return a.format > b.format;
    });

    DeviceType types[3] = {kDeviceHardware, kDeviceSoftware, kDeviceReference};
    const int typeCount = state.allowReferenceDevice ? 3 : 2;
    for (int t = 0; t < typeCount && adapter.kindCount < kMaxDeviceKinds; ++t) {
        // Fills the next free place without claiming it. kindCount moves on only once the kind has
        // modes, so the record of a rejected kind is overwritten by the next one.
        DeviceKindRecord& kind = adapter.kinds[adapter.kindCount];
        kind = DeviceKindRecord{};
        kind.deviceType = types[t];
        if (!api.deviceCaps(index, kind.deviceType, kind.caps)) continue;

        // These three arrays share their index with formats, so one test per format serves all
        // modes of that format.
        bool usable[kMaxFormats] = {};
        uint32_t flags[kMaxFormats] = {};
        PixelFormat depth[kMaxFormats] = {};
        for (int f = 0; f < formatCount; ++f) {
            // Tests the full-screen case, where display and back buffer have the same format. The
            // windowed case is tested in findWindowedBehaviour.
            if (!api.checkDeviceType(index, kind.deviceType, formats[f], formats[f], false)) continue;
            // Present means that Direct3D offers the type for some format here. Usable, set
            // further down, also needs the saver's consent, a depth format if one is wanted, and a
            // mode.
            if (kind.deviceType == kDeviceHardware)
                adapter.hardwarePresent = 1;
            else if (kind.deviceType == kDeviceSoftware)
                adapter.softwarePresent = 1;
            if (!chooseBehaviourFlags(state, app, kind.caps, formats[f], flags[f])) continue;
            if (state.useDepthBuffer &&
                !findDepthStencilFormat(state, api, index, kind.deviceType, formats[f], depth[f]))
                continue;
            usable[f] = true;
        }
        for (int m = 0; m < keptCount && kind.modeCount < kModeEntryCapacity; ++m) {
            // An index equal to formatCount means the format was not found, so it is checked
            // before usable is read.
            const int f = static_cast<int>(std::find(formats, formats + formatCount, kept[m].format) - formats);
            if (f >= formatCount || !usable[f]) continue;
            ModeEntry& entry = kind.modes[kind.modeCount++];
            entry.width = kept[m].width;
            entry.height = kept[m].height;
            entry.format = kept[m].format;
            entry.behaviourFlags = flags[f];
            entry.depthStencilFormat = depth[f];
        }
        // Index 0 is the desktop format, which a window has to live with.
        kind.windowedCapable = usable[0] ? 1 : 0;
        // A kind without modes is not kept, which is what lets the mode selection fall back to
        // entry 0.
        if (kind.modeCount > 0) {
            ++adapter.kindCount;
            if (kind.deviceType == kDeviceHardware)
                adapter.hardwareUsable = 1;
            else if (kind.deviceType == kDeviceSoftware)
                adapter.softwareUsable = 1;
        }
    }
}

}  // namespace

// Can be called again: existing records are reused but set back to their defaults, so a stored
// mode or disableHardware must be filled in after this call. Adapters beyond kMaxAdapters are
// ignored.
HResult buildDeviceList(SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app) {
    const int count = std::min(api.adapterCount(), kMaxAdapters);
    for (int a = 0; a < count; ++a) {
        if (!state.adapters[a]) {
            state.adapters[a] = new (std::nothrow) AdapterRecord();
            if (!state.adapters[a]) return kResultOutOfMemory;
        } else {
            *state.adapters[a] = AdapterRecord{};
        }
        // Raised one adapter at a time, so if the third allocation of a first build fails, the
        // count is 2 and covers exactly the records that were filled.
        state.adapterCount = a + 1;
        listAdapter(state, api, app, a, *state.adapters[a]);
    }
    return kResultOk;
}

// Walks the whole array rather than adapterCount. Clearing each pointer makes a second call
// harmless and lets buildDeviceList allocate again.
void freeAdapterRecords(SaverFrameworkState& state) {
    for (AdapterRecord*& adapter : state.adapters) {
        delete adapter;
        adapter = nullptr;
    }
    state.adapterCount = 0;
}

// Takes the first format in table order that meets both minimums and that the device supports.
// Minimums of 16 and 0 bits give D16 where it is available, while 24 and 8 leave only D24S8. On
// false, depthFormat is untouched.
bool findDepthStencilFormat(const SaverFrameworkState& state, Direct3DApi& api, int adapter, DeviceType type,
                            PixelFormat format, PixelFormat& depthFormat) {
    struct Candidate {
        PixelFormat format;
        int depthBits, stencilBits;
    };
    static const Candidate candidates[] = {
        {kFormatD16, 16, 0},   {kFormatD15S1, 15, 1},   {kFormatD24X8, 24, 0},
        {kFormatD24S8, 24, 8}, {kFormatD24X4S4, 24, 4}, {kFormatD32, 32, 0},
    };
    for (const Candidate& c : candidates) {
        if (state.minDepthBits > c.depthBits || state.minStencilBits > c.stencilBits) continue;
        // Both tests are needed: the first asks whether the depth format exists on this adapter,
        // the second whether it works together with the render target format.
        if (api.checkDepthFormat(adapter, type, format, c.format) &&
            api.checkDepthStencilMatch(adapter, type, format, format, c.format)) {
            depthFormat = c.format;
            return true;
        }
    }
    return false;
}

// Offers the saver the vertex processing choices from fastest to most compatible and takes the
// first it accepts. False means it refused them all, and flags is then untouched.
bool chooseBehaviourFlags(const SaverFrameworkState& state, SaverOperations& app, const DeviceCaps& caps,
                          PixelFormat format, uint32_t& flags) {
    uint32_t candidates[4];
    int count = 0;
    // Without hardware transform and lighting only software processing is offered. With it and the
    // pure device there are four candidates, which fills the array.
    if (caps.devCaps & kDevCapsHardwareTransformAndLight) {
        if (caps.devCaps & kDevCapsPureDevice)
            candidates[count++] = kCreateHardwareVertexProcessing | kCreatePureDevice;
        candidates[count++] = kCreateHardwareVertexProcessing;
        candidates[count++] = kCreateMixedVertexProcessing;
    }
    candidates[count++] = kCreateSoftwareVertexProcessing;
    for (int i = 0; i < count; ++i) {
        if (succeeded(app.acceptDeviceSetting(caps, candidates[i], format))) {
            flags = candidates[i];
            // Added after the choice, so the saver's accept call never sees this bit.
            if (state.multithreadedDevice) flags |= kCreateMultithreaded;
            return true;
        }
    }
    return false;
}

// Walks the monitors, so an adapter that shows on none is never picked. The first one with usable
// hardware wins at once; otherwise it is the last software one, so of two software-only monitors
// the second decides. adapterIndex is untouched on false.
bool findBestAdapter(const SaverFrameworkState& state, int& adapterIndex) {
    int software = -1;
    for (int m = 0; m < state.monitorCount; ++m) {
        const int a = state.monitors[m].adapterOrdinal;
        if (a < 0 || a >= state.adapterCount || !state.adapters[a]) continue;
        if (state.adapters[a]->hardwareUsable) {
            adapterIndex = a;
            return true;
        }
        if (state.adapters[a]->softwareUsable) software = a;
    }
    if (software < 0) return false;
    adapterIndex = software;
    return true;
}

// An adapter on which only the reference device works does not count as usable here.
bool anyUsableAdapter(const SaverFrameworkState& state) {
    for (int a = 0; a < state.adapterCount; ++a)
        if (state.adapters[a] && (state.adapters[a]->hardwareUsable || state.adapters[a]->softwareUsable)) return true;
    return false;
}

// Prefers hardware unless the adapter has it disabled, then software, then the reference device if
// allowed. The -1 for no kind is turned into an error by slotKind.
int fullScreenKindIndex(const SaverFrameworkState& state, const AdapterRecord& adapter) {
    const int hardware = kindOfType(adapter, kDeviceHardware);
    if (hardware >= 0 && !adapter.disableHardware) return hardware;
    const int software = kindOfType(adapter, kDeviceSoftware);
    if (software >= 0) return software;
    if (state.allowReferenceDevice) return kindOfType(adapter, kDeviceReference);
    return -1;
}

// Returns an index into kind.modes. The kind must have at least one mode, because 0 is returned
// without a check; slotKind makes sure of that. A storedWidth of 0 means that no mode was stored.
int fullScreenModeIndex(const AdapterRecord& adapter, const DeviceKindRecord& kind) {
    if (adapter.storedWidth != 0) {
        for (int i = 0; i < kind.modeCount; ++i) {
            const ModeEntry& e = kind.modes[i];
            if (e.width == adapter.storedWidth && e.height == adapter.storedHeight && e.format == adapter.storedFormat)
                return i;
        }
        // A stored mode the adapter no longer lists: the automatic choice.
    }
    // Entry 0 is the narrowest mode, the least work for a software device.
    if (kind.deviceType == kDeviceSoftware) return 0;
    int chosen = -1;
    for (int i = 0; i < kind.modeCount; ++i) {
        const ModeEntry& e = kind.modes[i];
        if (e.width != adapter.desktopMode.width || e.height != adapter.desktopMode.height) continue;
        // Remembers the first mode of desktop size in case none is 32-bit. If entry 7 is 1920x1080
        // in 16 bits and entry 8 the same in 32 bits, 8 is returned; without entry 8 it is 7.
        if (chosen < 0) chosen = i;
        if (is32Bit(e.format)) return i;
    }
    return chosen < 0 ? 0 : chosen;
}

// Moves chosenMode one step down, or returns false and leaves it alone. A 32-bit mode first gives
// way to the same size in a lower depth; after that the area must shrink, as from 1024x768
// (786432) to 800x600 (480000). Since no step can lead back up, the retry loop in
// createFullScreenDevice ends.
bool findLowerMode(DeviceKindRecord& kind) {
    if (kind.chosenMode < 0 || kind.chosenMode >= kind.modeCount) return false;
    const ModeEntry& current = kind.modes[kind.chosenMode];
    // Widened before multiplying, so the product of two 32-bit sides cannot overflow.
    const uint64_t area = uint64_t(current.width) * current.height;
    if (is32Bit(current.format)) {
        for (int i = 0; i < kind.modeCount; ++i) {
            const ModeEntry& e = kind.modes[i];
            if (i != kind.chosenMode && e.width == current.width && e.height == current.height && !is32Bit(e.format)) {
                kind.chosenMode = i;
                return true;
            }
        }
    }
    int best = -1;
    uint64_t bestArea = 0;
    for (int i = 0; i < kind.modeCount; ++i) {
        const ModeEntry& e = kind.modes[i];
        const uint64_t a = uint64_t(e.width) * e.height;
        if (i == kind.chosenMode || a >= area) continue;
        if (best < 0 || a > bestArea || (!is32Bit(kind.modes[best].format) && is32Bit(e.format))) {
            best = i;
            bestArea = a;
        }
    }
    if (best < 0) return false;
    kind.chosenMode = best;
    return true;
}

// Like fullScreenKindIndex, but hardware and software kinds must also be able to draw in the
// desktop format.
int windowedKindIndex(const SaverFrameworkState& state, const AdapterRecord& adapter) {
    if (!adapter.disableHardware) {
        for (int i = 0; i < adapter.kindCount; ++i)
            if (adapter.kinds[i].deviceType == kDeviceHardware && adapter.kinds[i].windowedCapable) return i;
    }
    const int software = kindOfType(adapter, kDeviceSoftware);
    if (software >= 0 && adapter.kinds[software].windowedCapable) return software;
    if (state.allowReferenceDevice) return kindOfType(adapter, kDeviceReference);
    return -1;
}

// Reads the kind from windowedKind, which the caller must have set. It fills the record as it
// goes, so after a failure the record may be half filled.
HResult findWindowedBehaviour(const SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app, int adapter,
                              WindowedFormat& record) {
    const AdapterRecord& a = *state.adapters[adapter];
    const DeviceKindRecord& kind = a.kinds[a.windowedKind];
    if (!api.checkDeviceType(adapter, kind.deviceType, record.displayFormat, record.backBufferFormat, true))
        return kResultFail;
    if (!chooseBehaviourFlags(state, app, kind.caps, record.backBufferFormat, record.behaviourFlags))
        return kResultFail;
    if (state.useDepthBuffer &&
        !findDepthStencilFormat(state, api, adapter, kind.deviceType, record.backBufferFormat, record.depthFormat))
        return kResultFail;
    return kResultOk;
}

HResult chooseWindowedFormat(const SaverFrameworkState& state, Direct3DApi& api, SaverOperations& app, int adapter,
                             WindowedFormat& record) {
    const PixelFormat desktop = state.adapters[adapter]->desktopMode.format;
    for (PixelFormat format : {desktop, kFormatA8R8G8B8, kFormatX8R8G8B8, kFormatA1R5G5B5, kFormatR5G6B5}) {
        // A fresh record for each try keeps leftovers of a failed format out of the result; the
        // caller's record is written only on success.
        WindowedFormat attempt;
        attempt.displayFormat = desktop;
        attempt.backBufferFormat = format;
        if (succeeded(findWindowedBehaviour(state, api, app, adapter, attempt))) {
            record = attempt;
            return kResultOk;
        }
    }
    return kResultFail;
}

// The adapter's deviceWindow must already be set, because it is copied here.
void fillFullScreenPresent(const SaverFrameworkState& state, const AdapterRecord& adapter, const ModeEntry& mode,
                           PresentParameters& pp) {
    pp = PresentParameters{};
    pp.backBufferWidth = mode.width;
    pp.backBufferHeight = mode.height;
    pp.backBufferFormat = mode.format;
    pp.backBufferCount = 2;
    pp.swapEffect = state.fullScreenSwapEffect;
    pp.deviceWindow = adapter.deviceWindow;
    pp.windowed = 0;
    pp.enableAutoDepthStencil = state.useDepthBuffer;
    pp.autoDepthStencilFormat = mode.depthStencilFormat;
    pp.presentationInterval = kPresentIntervalOne;
}

// The back buffer size is left at its default; Direct3D takes a zero size from the client area of
// the window.
void fillWindowedPresent(const SaverFrameworkState& state, const WindowedFormat& format, PresentParameters& pp) {
    pp = PresentParameters{};
    pp.backBufferFormat = format.backBufferFormat;
    pp.backBufferCount = 1;
    pp.swapEffect = state.windowedSwapEffect;
    pp.deviceWindow = state.mainWindow;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = state.useDepthBuffer;
    pp.autoDepthStencilFormat = format.depthFormat;
    pp.presentationInterval = kPresentIntervalImmediate;
}

float backBufferAspect(const PresentParameters& pp) {
    // Windowed parameters may still have no size, so a square aspect stands in for a division by
    // zero.
    if (pp.backBufferHeight == 0) return 1.0f;
    return static_cast<float>(pp.backBufferWidth) / static_cast<float>(pp.backBufferHeight);
}
