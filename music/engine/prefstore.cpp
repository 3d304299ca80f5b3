/*
 * Holds the parts of a preference store that do not depend on where values are kept: filling in
 * defaults, walking the plug-in roots and typed access to some settings. Values are read and
 * written through the virtual calls a derived store supplies. SetDefaults should run before the
 * typed getters, or keys that nobody has set are reported as not found. "InstallDirectory" is not
 * among the defaults here, so it must be set elsewhere before the walk can yield a root.
 */
#include "music/engine/prefstore.h"

#include "music/engine/engineerror.h"
#include "music/engine/preftable.h"

namespace {

// The defaults after the registry store's own, in the order they are set.
const PrefStore::Default kBaseDefaults[] = {
    {"InputBufferSize", 'i', 64, nullptr},
    {"OutputBufferSize", 'i', 512, nullptr},
    {"StreamBufferInterval", 'i', 3, nullptr},
    {"DecoderThreadPriority", 'i', 5, nullptr},
    {"UseDebugLog", 'b', 0, nullptr},
    {"LogMain", 'b', 0, nullptr},
    {"LogDecode", 'b', 0, nullptr},
    {"LogInput", 'b', 0, nullptr},
    {"LogOutput", 'b', 0, nullptr},
    {"LogPerformance", 'b', 0, nullptr},
    {"RecordStreams", 'b', 0, nullptr},
    {"RecordFolder", 's', 0, "."},
    {"PreBuffer", 'i', 0, nullptr},
    {"UseProxy", 'b', 0, nullptr},
    {"ProxyHost", 's', 0, "http://proxy.invalid:8080"},
    {"UseLocalAddress", 'b', 0, nullptr},
    {"LocalAddress", 's', 0, "192.168.0.1"},
    {"StreamTitles", 'b', 1, nullptr},
    {"StyleFolder", 's', 0, ""},
    {"WindowPosition", 's', 0, "-1,-1"},
    {"WindowMode", 's', 0, "MainWindow"},
    {"DefaultFont", 's', 0, "Arial"},
    {"BrowserWindow", 's', 0, "browser"},
    {"TransferWindow", 's', 0, "transfers"},
    {"ToolbarWindow", 's', 0, "toolbar"},
    {"OnlineCheck", 'b', 0, nullptr},
    {"PlaylistRepeat", 'i', 2, nullptr},
    {"PlaylistShuffle", 'b', 0, nullptr},
    {"TimeDisplay", 'i', 0, nullptr},
    {"Volume", 'i', 85, nullptr},
    {"UserName", 's', 0, ""},
    {"FileAssociations", 'b', 0, nullptr},
    {"ConfirmAssociations", 'b', 1, nullptr},
    {"DeviceList", 's', 0, ""},
    {"ToolbarLabels", 'b', 0, nullptr},
    {"ToolbarIcons", 'b', 0, nullptr},
    {"KeepPlaylist", 'b', 0, nullptr},
    {"ShowBrowser", 'b', 0, nullptr},
    {"FirstRun", 'b', 0, nullptr},
    {"PlayOnAdd", 'b', 1, nullptr},
    {"RecentCount", 'i', 10, nullptr},
    {"TidyTitles", 'b', 1, nullptr},
    {"MultipleInstances", 'b', 0, nullptr},
};

}  // namespace

// Probes each key with a getter and writes only on kErrorPrefValueNotFound, so values already set
// win and a second run changes nothing. Any other answer, even an error, leaves the key alone.
void PrefStore::SetMissing(const Default* defaults, int count) {
    for (int i = 0; i < count; ++i) {
        const Default& d = defaults[i];
        if (d.kind == 's') {
            char probe[PrefTable::kTextLength + 1];
            uint32_t length = sizeof probe;
            // The probe holds the longest text the table can store plus its terminator. The text
            // itself is dropped; only the answer matters.
            if (GetString(d.key, probe, &length) == kErrorPrefValueNotFound) SetString(d.key, d.text);
        } else {
            int32_t value = 0;
            // Booleans are probed as integers too, because the table's GetBool answers
            // kErrorPrefsNotFound for a missing key, which this test would take for a value that
            // exists.
            if (GetInt(d.key, &value) != kErrorPrefValueNotFound) continue;
            if (d.kind == 'b') {
                SetBool(d.key, d.number != 0);
            } else {
                SetInt(d.key, d.number);
            }
        }
    }
}

int32_t PrefStore::SetDefaults() {
    // The count comes from the array, so a new row needs no other change, but each row takes one
    // of the table's 200 places.
    SetMissing(kBaseDefaults, int(sizeof kBaseDefaults / sizeof kBaseDefaults[0]));
    return kErrorSuccess;
}

PrefStore::LibraryDirs PrefStore::FirstLibraryDir(char* buffer, uint32_t* length) {
    // The handle 1 only means that a root was delivered. A buffer that is too small gives 0 just
    // like a missing key, and the caller then has no walk to close.
    return GetString("InstallDirectory", buffer, length) == kErrorSuccess ? 1 : 0;
}

int32_t PrefStore::NextLibraryDir(LibraryDirs, char* buffer, uint32_t* length) {
    // Emptying the buffer keeps a caller from taking the previous root for a new one.
    if (buffer && length && *length > 0) buffer[0] = '\0';
    return kErrorNoMoreLibDirs;
}

// This walk holds nothing to release, but callers still pair it with FirstLibraryDir because a
// derived store may override both.
int32_t PrefStore::CloseLibraryDirs(LibraryDirs) { return kErrorSuccess; }

int32_t PrefStore::GetInstallDirectory(char* buffer, uint32_t* length) {
    return GetString("InstallDirectory", buffer, length);
}
// The getters below pass on the store's answer unchanged. With only the defaults set, this one
// gives 64 and GetPlaylistRepeat gives 2.
int32_t PrefStore::GetInputBufferSize(int32_t* kilobytes) { return GetInt("InputBufferSize", kilobytes); }
int32_t PrefStore::GetOutputBufferSize(int32_t* kilobytes) { return GetInt("OutputBufferSize", kilobytes); }
int32_t PrefStore::GetStreamBufferInterval(int32_t* seconds) { return GetInt("StreamBufferInterval", seconds); }
int32_t PrefStore::GetDecoderThreadPriority(int32_t* index) { return GetInt("DecoderThreadPriority", index); }
int32_t PrefStore::GetPlaylistRepeat(int32_t* mode) { return GetInt("PlaylistRepeat", mode); }
// The mode is stored without a range check, so readers must cope with any integer.
int32_t PrefStore::SetPlaylistRepeat(int32_t mode) { return SetInt("PlaylistRepeat", mode); }
int32_t PrefStore::GetPlaylistShuffle(bool* shuffle) { return GetBool("PlaylistShuffle", shuffle); }
int32_t PrefStore::SetPlaylistShuffle(bool shuffle) { return SetBool("PlaylistShuffle", shuffle); }
