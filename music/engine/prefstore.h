// The engine's settings by key: buffer sizes, thread priority, playlist mode,
// plug-in folder. Every store answers from the process's PrefTable, filled
// with built-in defaults at every run.
#pragma once

#include <cstdint>

class PrefStore {
public:
    using LibraryDirs = intptr_t;  // a walk over the plug-in root folders; 0 for none

    virtual ~PrefStore() = default;
    // Gives every key of the defaults that the table lacks its default; this
    // part sets the keys after the registry store's own.
    virtual int32_t SetDefaults();
    virtual int32_t Save() = 0;
    // A new store for a component of the player, or null.
    virtual PrefStore* OpenComponent(const char* name) = 0;
    virtual int32_t GetString(const char* key, char* buffer, uint32_t* length) = 0;
    virtual int32_t SetString(const char* key, const char* text) = 0;
    virtual int32_t GetBool(const char* key, bool* value) = 0;
    virtual int32_t SetBool(const char* key, bool value) = 0;
    virtual int32_t GetInt(const char* key, int32_t* value) = 0;
    virtual int32_t SetInt(const char* key, int32_t value) = 0;
    // The one plug-in root: "InstallDirectory".
    virtual LibraryDirs FirstLibraryDir(char* buffer, uint32_t* length);
    // There is no further root: empties the buffer and answers kErrorNoMoreLibDirs.
    virtual int32_t NextLibraryDir(LibraryDirs dirs, char* buffer, uint32_t* length);
    virtual int32_t CloseLibraryDirs(LibraryDirs dirs);
    // Nothing calls it.
    virtual int32_t Reserved() { return 0; }

    int32_t GetInstallDirectory(char* buffer, uint32_t* length);
    int32_t GetInputBufferSize(int32_t* kilobytes);
    int32_t GetOutputBufferSize(int32_t* kilobytes);
    int32_t GetStreamBufferInterval(int32_t* seconds);
    int32_t GetDecoderThreadPriority(int32_t* index);
    int32_t GetPlaylistRepeat(int32_t* mode);
    int32_t SetPlaylistRepeat(int32_t mode);
    int32_t GetPlaylistShuffle(bool* shuffle);
    int32_t SetPlaylistShuffle(bool shuffle);

    struct Default {
        const char* key;
        char kind;  // 'i' integer, 'b' boolean, 's' text
        int32_t number;
        const char* text;
    };

protected:
    // Sets each default whose key is not there yet.
    void SetMissing(const Default* defaults, int count);
};
