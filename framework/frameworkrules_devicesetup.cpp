/*
 * Creates, draws, resets and releases the Direct3D devices, one slot per device. setupDevices
 * picks the full-screen or windowed path, adds slots, creates a device for each and then the
 * saver's resources. renderFrame runs over the same slots each frame and resets a device when
 * Direct3D asks for it. Failures are mostly reported through errorMode and errorCode in the state
 * rather than by return value. A slot must be selected before the saver touches its resources, and
 * its flags record what has to be released.
 */
#include "framework/frameworkrules.h"

// Only records the state; nothing is released here. errorFrame lets the devices go, and a later
// call replaces the code of an earlier one.
void enterErrorMode(SaverFrameworkState& state, HResult code) {
    state.errorMode = 1;
    state.errorCode = code;
}

// The state's device and the saver's current slot have to change together, otherwise the saver
// would use one device with the resources of another.
void selectSlot(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slot) {
    state.device = state.slots[slot].device;
    app.selectDeviceSlot(slot);
}

namespace {

// Guards every use of an adapter ordinal, which is negative for a monitor without an adapter.
bool validAdapter(const SaverFrameworkState& state, int a) {
    return a >= 0 && a < state.adapterCount && state.adapters[a] && state.adapters[a]->kindCount > 0;
}

// The slot's adapter and the kind that pick chooses on it.
HResult slotKind(const SaverFrameworkState& state, const DeviceSlot& slot,
                 int (*pick)(const SaverFrameworkState&, const AdapterRecord&), AdapterRecord*& adapter, int& kind) {
    if (!validAdapter(state, slot.adapterOrdinal)) return kResultFail;
    adapter = state.adapters[slot.adapterOrdinal];
    kind = pick(state, *adapter);
    // Checking modeCount here lets fullScreenModeIndex return entry 0 without a check of its own.
    if (kind < 0 || adapter->kinds[kind].modeCount == 0) return kErrNoUsableDeviceKind;
    return kResultOk;
}

// Does not check the capacity; the caller must. The slot counts before its device exists, so a
// caller whose device creation fails has to lower slotCount again.
int addSlot(SaverFrameworkState& state, int adapter, int monitor) {
    const int index = state.slotCount++;
    state.slots[index] = DeviceSlot{};
    state.slots[index].adapterOrdinal = adapter;
    state.slots[index].monitorIndex = monitor;
    return index;
}

// Gives each monitor with a usable adapter its own slot and device. The first failure stops the
// whole setup, since a saver running on some screens only would hide the error.
void setupFullScreen(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    state.windowed = 0;
    int best = -1;
    if (state.oneScreenOnly) {
        // Blackens all adapters first and then clears the mark on the best one, so the loop below
        // makes just one adapter's device.
        for (int a = 0; a < state.adapterCount; ++a)
            if (state.adapters[a]) state.adapters[a]->leaveBlack = 1;
        if (!findBestAdapter(state, best)) {
            enterErrorMode(state, kErrNoCompatibleDevice);
            return;
        }
        state.adapters[best]->leaveBlack = 0;
    }
    for (int m = 0; m < state.monitorCount && state.slotCount < kMaxDeviceSlots; ++m) {
        const int a = state.monitors[m].adapterOrdinal;
        if (a < 0 || a >= state.adapterCount || !state.adapters[a]) continue;
        AdapterRecord& adapter = *state.adapters[a];
        // With its hardware disabled and no software kind, the adapter has nothing to draw with.
        if (adapter.disableHardware && !adapter.softwareUsable) adapter.leaveBlack = 1;
        if (adapter.leaveBlack || adapter.kindCount == 0) continue;
        // Must come before the device is created, because the present parameters copy this window.
        adapter.deviceWindow = state.monitors[m].window;
        const int slot = addSlot(state, a, m);
        if (failed(createFullScreenDevice(state, app, platform, slot))) {
            // Takes back only the failed slot. Slots made before it stay counted, so errorFrame
            // still releases them.
            --state.slotCount;
            enterErrorMode(state, kErrCreateDeviceFailed);
            return;
        }
    }
    // Every adapter left black (its hardware disabled and no software kind):
    // say so rather than show black screens only.
    if (state.slotCount == 0) enterErrorMode(state, kErrNoCompatibleDevice);
}

// Serves every mode other than full screen, with a single slot on the best adapter.
void setupWindowed(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    state.windowed = 1;
    state.windowClientRect = platform.mainClientRect(state);
    // A failed preview has its own code, so the error box can show a text that fits it.
    const HResult code = state.runMode == kModePreview ? kErrPreviewDeviceFailed : kErrCreateDeviceFailed;
    int best = -1;
    if (!findBestAdapter(state, best)) {
        enterErrorMode(state, kErrCreateDeviceFailed);
        return;
    }
    state.adapters[best]->deviceWindow = state.mainWindow;
    const int slot = addSlot(state, best, state.adapters[best]->monitorIndex);
    if (failed(createWindowedDevice(state, app, platform, slot))) {
        --state.slotCount;
        enterErrorMode(state, code);
    }
}

// The flag makes a second call harmless. The slot must be selected first, because the saver
// releases the resources of its current slot.
void releaseVolatile(SaverOperations& app, DeviceSlot& slot) {
    if (slot.volatileCreated) {
        app.releaseVolatileResources();
        slot.volatileCreated = 0;
    }
}

// Resets the selected slot's device and makes its volatile resources again;
// a failure enters the error mode with the code the state holds.
HResult resetSlot(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, DeviceSlot& slot) {
    // Direct3D refuses to reset a device while default-pool resources exist, so they go first and
    // are made again only after the reset succeeds.
    releaseVolatile(app, slot);
    HResult hr = platform.resetDevice(slot);
    if (succeeded(hr)) hr = app.createVolatileResources();
    if (failed(hr)) {
        enterErrorMode(state, state.errorCode);
        return hr;
    }
    slot.volatileCreated = 1;
    return kResultOk;
}

}  // namespace

// Returns success even when setup failed; callers have to look at state.errorMode.
HResult setupDevices(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    if (state.runMode == kModeFullScreen)
        setupFullScreen(state, app, platform);
    else
        setupWindowed(state, app, platform);
    // Done after the devices exist, because a full-screen device can change the display mode and
    // with it the monitor rectangles.
    platform.refreshMonitorRects(state);
    // Stops at the first slot that fails, because createSlotResources then sets errorMode.
    for (int i = 0; i < state.slotCount && !state.errorMode; ++i) createSlotResources(state, app, platform, i);
    state.mouseMoveCounter = 0;
    return kResultOk;
}

// Starts with the stored or automatic mode and steps down until both Direct3D and the saver
// accept. Returns the last error once no lower mode is left.
HResult createFullScreenDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform,
                               int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    AdapterRecord* a = nullptr;
    int k = -1;
    const HResult found = slotKind(state, slot, fullScreenKindIndex, a, k);
    if (failed(found)) return found;
    AdapterRecord& adapter = *a;
    DeviceKindRecord& kind = adapter.kinds[k];
    kind.chosenMode = fullScreenModeIndex(adapter, kind);
    for (;;) {
        const ModeEntry& mode = kind.modes[kind.chosenMode];
        slot.deviceType = kind.deviceType;
        slot.behaviourFlags = mode.behaviourFlags;
        slot.monitorIndex = adapter.monitorIndex;
        fillFullScreenPresent(state, adapter, mode, slot.presentParameters);
        HResult hr = platform.createDevice(state, slot);
        if (succeeded(hr)) {
            // Set before the call below so that the saver finds the new device in the state.
            state.device = slot.device;
            hr = app.afterDeviceCreated();
            // The saver can still refuse a device that was created. It is released at once,
            // because the next round creates another in the same slot.
            if (failed(hr)) {
                platform.releaseDevice(slot);
                slot.device = nullptr;
                state.device = nullptr;
            }
        }
        if (succeeded(hr)) return kResultOk;
        // A lower mode serves for this run only; the stored mode stays.
        if (!findLowerMode(kind)) return hr;
    }
}

HResult createWindowedDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform,
                             int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    AdapterRecord* a = nullptr;
    int k = -1;
    const HResult found = slotKind(state, slot, windowedKindIndex, a, k);
    if (failed(found)) return found;
    AdapterRecord& adapter = *a;
    // Must be stored before the format is chosen: findWindowedBehaviour reads the kind from here.
    adapter.windowedKind = k;
    WindowedFormat format;
    if (failed(chooseWindowedFormat(state, platform.direct3dApi(), app, slot.adapterOrdinal, format)))
        return kResultFail;
    slot.deviceType = adapter.kinds[k].deviceType;
    slot.behaviourFlags = format.behaviourFlags;
    slot.monitorIndex = adapter.monitorIndex;
    fillWindowedPresent(state, format, slot.presentParameters);
    return platform.createDevice(state, slot);
}

// Draws all slots first and presents them in a second pass, so the monitors change picture close
// together. The scene advances once per frame, however many slots there are. An early return skips
// the presenting for all slots.
void renderFrame(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    app.advanceFrame();
    for (int i = 0; i < state.slotCount; ++i) {
        DeviceSlot& slot = state.slots[i];
        selectSlot(state, app, platform, i);
        if (!slot.device) continue;
        switch (platform.cooperativeLevel(slot)) {
            case CooperativeLevel::kLost:
                // Nothing is drawn or presented until the device can be reset.
                return;
            case CooperativeLevel::kFailed:
                enterErrorMode(state, state.errorCode);
                return;
            case CooperativeLevel::kNotReset: {
                // A change of the desktop mode is a common cause of a lost windowed device, so the
                // record is brought up to date.
                if (state.windowed && validAdapter(state, slot.adapterOrdinal))
                    platform.direct3dApi().adapterDisplayMode(slot.adapterOrdinal,
                                                              state.adapters[slot.adapterOrdinal]->desktopMode);
                // Drawing with released resources is not safe; the next
                // idle turn shows the error box.
                if (failed(resetSlot(state, app, platform, slot))) return;
                break;
            }
            case CooperativeLevel::kOk:
                break;
        }
        app.drawFrame();
    }
    for (int i = 0; i < state.slotCount; ++i) {
        selectSlot(state, app, platform, i);
        if (state.slots[i].device) platform.present(state.slots[i]);
    }
}

// Makes the persistent resources before the volatile ones. On failure the caller has nothing to
// undo, since the flags tell releaseSlot what exists.
bool createSlotResources(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    selectSlot(state, app, platform, slotIndex);
    if (failed(app.createPersistentResources())) {
        enterErrorMode(state, kErrDeviceObjectsFailed);
        return false;
    }
    // Set before the volatile step, so that if that step fails the persistent resources are still
    // destroyed later.
    slot.persistentCreated = 1;
    if (failed(app.createVolatileResources())) {
        enterErrorMode(state, kErrDeviceObjectsFailed);
        return false;
    }
    slot.volatileCreated = 1;
    return true;
}

// Undoes creation in reverse order: volatile, persistent, device. The adapter and present
// parameters stay in the slot, which lets the password path create the device again from them. A
// second call does nothing more, as flags and pointer are cleared.
void releaseSlot(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform, int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    selectSlot(state, app, platform, slotIndex);
    releaseVolatile(app, slot);
    if (slot.persistentCreated) {
        app.destroyPersistentResources();
        slot.persistentCreated = 0;
    }
    if (slot.device) {
        platform.releaseDevice(slot);
        slot.device = nullptr;
    }
    state.device = nullptr;
}

// The devices go before the Direct3D object that made them.
void releaseDevices(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    for (int i = 0; i < state.slotCount; ++i) releaseSlot(state, app, platform, i);
    state.slotCount = 0;
    state.device = nullptr;
    platform.releaseDirect3D(state);
}

// Acts on slot 0, the only one a windowed run uses. It fails without entering the error mode when
// there is no windowed device to reset.
HResult resetWindowedDevice(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    if (!state.windowed || state.slotCount == 0 || !state.slots[0].device) return kResultFail;
    selectSlot(state, app, platform, 0);
    return resetSlot(state, app, platform, state.slots[0]);
}
