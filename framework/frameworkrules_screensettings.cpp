/*
 * Moves the per-screen display choices between the registry and the adapter records, and turns
 * those records into what a settings dialog shows: which adapter, which help and status text,
 * which mode in the list. Monitors lead to adapters through adapterOrdinal, so the device scan
 * must have linked them before settings are read or written. A stored width of 0 stands for the
 * automatic mode throughout, whatever height and format say.
 */
#include "framework/frameworkrules.h"

#include <cstdio>
#include <cstring>

namespace {

// Gives null for a monitor without an adapter, whose ordinal is -1, and for an ordinal past the
// adapter table, so callers must test the result.
AdapterRecord* monitorAdapter(const SaverFrameworkState& state, int m) {
    const int a = state.monitors[m].adapterOrdinal;
    if (a < 0 || a >= state.adapterCount) return nullptr;
    return state.adapters[a];
}

// Calls visit(adapter, subkey) for each monitor with an adapter, with its
// subkey "Screen %d" (monitor index + 1) opened or created.
template <typename Visit>
void forEachScreenKey(const SaverFrameworkState& state, RegistryKey& key, Visit visit) {
    for (int m = 0; m < state.monitorCount; ++m) {
        AdapterRecord* adapter = monitorAdapter(state, m);
        if (!adapter) continue;
        char name[32];
        std::snprintf(name, sizeof name, "Screen %d", m + 1);
        std::unique_ptr<RegistryKey> screen = key.createSubkey(name);
        if (screen) visit(*adapter, *screen);
    }
}

}  // namespace

void readScreenSettings(SaverFrameworkState& state, RegistryKey& key) {
    uint32_t value = 0;
    if (key.readDword("AllScreensSame", value)) state.allScreensSame = static_cast<int>(value);
    forEachScreenKey(state, key, [](AdapterRecord& adapter, RegistryKey& screen) {
        uint32_t value = 0;
        uint8_t id[16] = {};
        // A missing ID, or one of another size, becomes all zeros, which the comparison below
        // accepts for any adapter. The clearing also removes bytes a failed read may have left
        // behind.
        if (!screen.readBinary("Adapter ID", id, sizeof id)) std::memset(id, 0, sizeof id);
        // This is applied before the ID test, so it follows the screen position even after the
        // graphics card changes, while the values below apply only to the adapter they were saved
        // for.
        if (screen.readDword("Leave Black", value)) adapter.leaveBlack = static_cast<int>(value);
        static const uint8_t anyAdapter[16] = {};
        if (std::memcmp(id, anyAdapter, sizeof id) != 0 &&
            std::memcmp(id, adapter.identifier.deviceIdentifier, sizeof id) != 0)
            return;  // these values belong to another adapter
        if (screen.readDword("Disable Hardware", value)) adapter.disableHardware = static_cast<int>(value);
        if (screen.readDword("Width", value)) adapter.storedWidth = value;
        if (screen.readDword("Height", value)) adapter.storedHeight = value;
        if (screen.readDword("Format", value)) adapter.storedFormat = static_cast<PixelFormat>(value);
    });
}

void writeScreenSettings(const SaverFrameworkState& state, RegistryKey& key) {
    key.writeDword("AllScreensSame", static_cast<uint32_t>(state.allScreensSame));
    // The values go one by one, so a write that fails halfway could leave a
    // width with another mode's height or format. The width is set to
    // automatic first and gets its own value last, once the rest is written:
    // a failed write leaves the old set, or the automatic mode.
    forEachScreenKey(state, key, [](const AdapterRecord& adapter, RegistryKey& screen) {
        // If even this write fails, nothing else is touched and the earlier set stays whole.
        if (!screen.writeDword("Width", 0)) return;
        const bool written = screen.writeDword("Leave Black", static_cast<uint32_t>(adapter.leaveBlack)) &&
                             screen.writeDword("Disable Hardware", static_cast<uint32_t>(adapter.disableHardware)) &&
                             screen.writeDword("Height", adapter.storedHeight) &&
                             screen.writeDword("Format", static_cast<uint32_t>(adapter.storedFormat)) &&
                             screen.writeBinary("Adapter ID", adapter.identifier.deviceIdentifier,
                                                sizeof adapter.identifier.deviceIdentifier);
        if (written && adapter.storedWidth != 0) screen.writeDword("Width", adapter.storedWidth);
    });
}

// Prefers the best adapter and otherwise falls back to the one on monitor 0, which may be null.
// The optional index is -1 only when the fallback finds no monitors, so a null adapter can come
// with index 0.
AdapterRecord* displaySettingsAdapter(SaverFrameworkState& state, int* monitorIndex) {
    int best = -1;
    if (findBestAdapter(state, best)) {
        if (monitorIndex) *monitorIndex = state.adapters[best]->monitorIndex;
        return state.adapters[best];
    }
    if (monitorIndex) *monitorIndex = state.monitorCount > 0 ? 0 : -1;
    return state.monitorCount > 0 ? monitorAdapter(state, 0) : nullptr;
}

// Picks one of ten consecutive texts from what the adapter has and can use. For example, hardware
// present but disabled with usable software gives row 7, while no hardware and no software gives
// row 6, the text also used for a missing adapter or monitor.
int displayHelpTextId(const SaverFrameworkState& state, const AdapterRecord* adapter, int monitor) {
    if (!adapter || monitor < 0 || monitor >= state.monitorCount || !state.monitors[monitor].monitor)
        return IDS_HELP_FIRST + 6;
    const AdapterRecord& a = *adapter;
    int row;
    if (a.hardwarePresent && !a.disableHardware) {
        if (a.hardwareUsable)
            row = 0;
        else if (a.softwarePresent)
            row = a.softwareUsable ? 1 : 2;
        else
            row = 3;
    } else if (!a.hardwarePresent) {
        if (a.softwarePresent)
            row = a.softwareUsable ? 4 : 5;
        else
            row = 6;
    } else {
        if (a.softwarePresent)
            row = a.softwareUsable ? 7 : 8;
        else
            row = 9;
    }
    return IDS_HELP_FIRST + row;
}

int renderingStatusTextId(const AdapterRecord& a) {
    if (a.hardwarePresent && !a.disableHardware && a.hardwareUsable) return IDS_STATUS_HARDWARE;
    if (a.softwarePresent && a.softwareUsable) return IDS_STATUS_SOFTWARE;
    return IDS_STATUS_NONE;
}

int modeColorBits(PixelFormat format) {
    return format == kFormatR8G8B8 || format == kFormatA8R8G8B8 || format == kFormatX8R8G8B8 ? 32 : 16;
}

// Item 0 is the automatic mode, so modes[i] is item i + 1: a match at modes[4] returns 5. A stored
// mode that is no longer in the list also shows as item 0.
int storedModeItem(const AdapterRecord& adapter) {
    if (adapter.storedWidth == 0 || adapter.windowedKind < 0 || adapter.windowedKind >= adapter.kindCount) return 0;
    const DeviceKindRecord& kind = adapter.kinds[adapter.windowedKind];
    for (int i = 0; i < kind.modeCount; ++i) {
        const ModeEntry& e = kind.modes[i];
        if (e.width == adapter.storedWidth && e.height == adapter.storedHeight && e.format == adapter.storedFormat)
            return i + 1;
    }
    return 0;
}

// Here entry is the index into modes, one less than the item storedModeItem returns: item 5 is
// entry 4, and item 0 is entry -1, which resets to automatic. An index past the list does the
// same.
void applyModeChoice(AdapterRecord& adapter, int entry) {
    if (entry < 0 || adapter.windowedKind < 0 || adapter.windowedKind >= adapter.kindCount ||
        entry >= adapter.kinds[adapter.windowedKind].modeCount) {
        adapter.storedWidth = 0;
        adapter.storedHeight = 0;
        adapter.storedFormat = kFormatUnknown;
        return;
    }
    const ModeEntry& e = adapter.kinds[adapter.windowedKind].modes[entry];
    adapter.storedWidth = e.width;
    adapter.storedHeight = e.height;
    adapter.storedFormat = e.format;
}
