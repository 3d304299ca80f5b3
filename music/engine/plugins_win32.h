// The Windows calls of the plug-in scan with a chosen way of loading, so that
// the older systems' form can be run where the newer one exists.
#pragma once

#include "music/engine/plugins.h"

enum class PluginLoadForm {
    // Imports from the library's own folder and the system folder only.
    kSearchFlags,
    // For systems without those flags: the library's folder takes the place
    // of the program's in the search.
    kAlteredSearchPath,
};

// Whether this system takes the search flags (it has AddDllDirectory).
bool pluginSearchFlagsAvailable();
PluginSystem& win32PluginSystem(PluginLoadForm form);
