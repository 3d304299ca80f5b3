#include "framework/frameworkrules.h"

void enterErrorMode(SaverFrameworkState& state, HResult code) {
    state.errorMode = 1;
    state.errorCode = code;
}

void selectSlot(SaverFrameworkState& state, FrameworkHost& host, int slot) {
    state.device = state.slots[slot].device;
    host.selectDeviceSlot(slot);
}

namespace {

bool validAdapter(const SaverFrameworkState& state, int a) {
    return a >= 0 && a < state.adapterCount && state.adapters[a] && state.adapters[a]->kindCount > 0;
}

// The slot's adapter and the kind that pick chooses on it.
HResult slotKind(const SaverFrameworkState& state, const DeviceSlot& slot,
                 int (*pick)(const SaverFrameworkState&, const AdapterRecord&), AdapterRecord*& adapter, int& kind) {
    if (!validAdapter(state, slot.adapterOrdinal)) return kResultFail;
    adapter = state.adapters[slot.adapterOrdinal];
    kind = pick(state, *adapter);
    if (kind < 0 || adapter->kinds[kind].modeCount == 0) return kErrNoUsableDeviceKind;
    return kResultOk;
}

int addSlot(SaverFrameworkState& state, int adapter, int monitor) {
    const int index = state.slotCount++;
    state.slots[index] = DeviceSlot{};
    state.slots[index].adapterOrdinal = adapter;
    state.slots[index].monitorIndex = monitor;
    return index;
}

void setupFullScreen(SaverFrameworkState& state, FrameworkHost& host) {
    state.windowed = 0;
    int best = -1;
    if (state.oneScreenOnly) {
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
        if (adapter.disableHardware && !adapter.softwareUsable) adapter.leaveBlack = 1;
        if (adapter.leaveBlack || adapter.kindCount == 0) continue;
        adapter.deviceWindow = state.monitors[m].window;
        const int slot = addSlot(state, a, m);
        if (failed(createFullScreenDevice(state, host, slot))) {
            --state.slotCount;
            enterErrorMode(state, kErrCreateDeviceFailed);
            return;
        }
    }
    // Every adapter left black (its hardware disabled and no software kind):
    // say so rather than show black screens only.
    if (state.slotCount == 0) enterErrorMode(state, kErrNoCompatibleDevice);
}

void setupWindowed(SaverFrameworkState& state, FrameworkHost& host) {
    state.windowed = 1;
    state.windowClientRect = host.mainClientRect(state);
    const HResult code = state.runMode == kModePreview ? kErrPreviewDeviceFailed : kErrCreateDeviceFailed;
    int best = -1;
    if (!findBestAdapter(state, best)) {
        enterErrorMode(state, kErrCreateDeviceFailed);
        return;
    }
    state.adapters[best]->deviceWindow = state.mainWindow;
    const int slot = addSlot(state, best, state.adapters[best]->monitorIndex);
    if (failed(createWindowedDevice(state, host, slot))) {
        --state.slotCount;
        enterErrorMode(state, code);
    }
}

}  // namespace

HResult setupDevices(SaverFrameworkState& state, FrameworkHost& host) {
    if (state.runMode == kModeFullScreen)
        setupFullScreen(state, host);
    else
        setupWindowed(state, host);
    host.refreshMonitorRects(state);
    for (int i = 0; i < state.slotCount && !state.errorMode; ++i) createSlotResources(state, host, i);
    state.mouseMoveCounter = 0;
    return kResultOk;
}

HResult createFullScreenDevice(SaverFrameworkState& state, FrameworkHost& host, int slotIndex) {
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
        HResult hr = host.createDevice(state, slot);
        if (succeeded(hr)) {
            state.device = slot.device;
            hr = host.afterDeviceCreated();
            if (failed(hr)) {
                host.releaseDevice(slot);
                slot.device = nullptr;
                state.device = nullptr;
            }
        }
        if (succeeded(hr)) return kResultOk;
        // A lower mode serves for this run only; the stored mode stays.
        if (!findLowerMode(kind)) return hr;
    }
}

HResult createWindowedDevice(SaverFrameworkState& state, FrameworkHost& host, int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    AdapterRecord* a = nullptr;
    int k = -1;
    const HResult found = slotKind(state, slot, windowedKindIndex, a, k);
    if (failed(found)) return found;
    AdapterRecord& adapter = *a;
    adapter.windowedKind = k;
    WindowedFormat format;
    if (failed(chooseWindowedFormat(state, host.direct3dApi(), host, slot.adapterOrdinal, format))) return kResultFail;
    slot.deviceType = adapter.kinds[k].deviceType;
    slot.behaviourFlags = format.behaviourFlags;
    slot.monitorIndex = adapter.monitorIndex;
    fillWindowedPresent(state, format, slot.presentParameters);
    return host.createDevice(state, slot);
}

int renderFrame(SaverFrameworkState& state, FrameworkHost& host) {
    host.advanceFrame();
    for (int i = 0; i < state.slotCount; ++i) {
        DeviceSlot& slot = state.slots[i];
        selectSlot(state, host, i);
        if (!slot.device) continue;
        switch (host.cooperativeLevel(slot)) {
            case CooperativeLevel::kLost:
                // Nothing is drawn or presented until the device can be reset.
                return 0;
            case CooperativeLevel::kFailed:
                enterErrorMode(state, state.errorCode);
                return 0;
            case CooperativeLevel::kNotReset: {
                if (state.windowed && validAdapter(state, slot.adapterOrdinal))
                    host.direct3dApi().adapterDisplayMode(slot.adapterOrdinal,
                                                          state.adapters[slot.adapterOrdinal]->desktopMode);
                if (slot.volatileCreated) {
                    host.releaseVolatileResources();
                    slot.volatileCreated = 0;
                }
                HResult hr = host.resetDevice(slot);
                if (succeeded(hr)) hr = host.createVolatileResources();
                if (failed(hr)) {
                    // Drawing with released resources is not safe; the next
                    // idle turn shows the error box.
                    enterErrorMode(state, state.errorCode);
                    return 0;
                }
                slot.volatileCreated = 1;
                break;
            }
            case CooperativeLevel::kOk:
                break;
        }
        host.drawFrame();
    }
    for (int i = 0; i < state.slotCount; ++i) {
        selectSlot(state, host, i);
        if (state.slots[i].device) host.present(state.slots[i]);
    }
    return 0;
}

bool createSlotResources(SaverFrameworkState& state, FrameworkHost& host, int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    selectSlot(state, host, slotIndex);
    if (failed(host.createPersistentResources())) {
        enterErrorMode(state, kErrDeviceObjectsFailed);
        return false;
    }
    slot.persistentCreated = 1;
    if (failed(host.createVolatileResources())) {
        enterErrorMode(state, kErrDeviceObjectsFailed);
        return false;
    }
    slot.volatileCreated = 1;
    return true;
}

void releaseSlot(SaverFrameworkState& state, FrameworkHost& host, int slotIndex) {
    DeviceSlot& slot = state.slots[slotIndex];
    selectSlot(state, host, slotIndex);
    if (slot.volatileCreated) {
        host.releaseVolatileResources();
        slot.volatileCreated = 0;
    }
    if (slot.persistentCreated) {
        host.destroyPersistentResources();
        slot.persistentCreated = 0;
    }
    if (slot.device) {
        host.releaseDevice(slot);
        slot.device = nullptr;
    }
    state.device = nullptr;
}

void releaseDevices(SaverFrameworkState& state, FrameworkHost& host) {
    for (int i = 0; i < state.slotCount; ++i) releaseSlot(state, host, i);
    state.slotCount = 0;
    state.device = nullptr;
    host.releaseDirect3D(state);
}

HResult resetWindowedDevice(SaverFrameworkState& state, FrameworkHost& host) {
    if (!state.windowed || state.slotCount == 0 || !state.slots[0].device) return kResultFail;
    DeviceSlot& slot = state.slots[0];
    selectSlot(state, host, 0);
    if (slot.volatileCreated) {
        host.releaseVolatileResources();
        slot.volatileCreated = 0;
    }
    HResult hr = host.resetDevice(slot);
    if (succeeded(hr)) hr = host.createVolatileResources();
    if (failed(hr)) {
        enterErrorMode(state, state.errorCode);
        return hr;
    }
    slot.volatileCreated = 1;
    return kResultOk;
}
