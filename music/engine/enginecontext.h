// The record every engine object of one player facade shares: it reaches the
// others through it and never owns it.
#pragma once

#include <cstdint>

class EngineLog;
class EventTarget;
class Player;
class Playlist;
class PrefStore;
class PropertyAccess;

// Bit of EngineContext::flags set by the command-line option "save"; nothing acts on it.
inline constexpr uint32_t kContextFlagSave = 1;

struct EngineContext {
    PrefStore* prefs = nullptr;
    EngineLog* log = nullptr;
    PropertyAccess* properties = nullptr;  // the Player's property store
    Playlist* playlist = nullptr;
    EventTarget* eventTarget = nullptr;  // receives every event a stage, the playlist or the facade posts
    Player* player = nullptr;
    int argc = 0;
    char** argv = nullptr;
    uint32_t flags = 0;
    // The host's top-level window, for the sound output's cooperative level; 0 when it has none.
    uintptr_t window = 0;
};
