// The ordered list of songs the Player plays: entries with a location and a
// metadata record, the current position, an optional shuffled order, and a
// repeat mode that decides what "next" and "previous" mean at the ends.
// Every change is told to the Player as an event. One guarded object, used
// by the window thread (adding files), the Player's event thread (moving
// through the list) and the metadata workers, one per batch of added entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coms/crtrandom.h"
#include "music/engine/events.h"
#include "music/engine/mutex.h"
#include "music/engine/plugins.h"

class Event;
class Thread;
struct EngineContext;

// Filled by metadata plug-ins; the engine itself only copies it.
struct TrackMetadata {
    static constexpr int kTextCount = 6;
    static constexpr int kNumberCount = 4;
    std::string texts[kTextCount];
    int32_t numbers[kNumberCount] = {};
};

enum LookupState : int32_t {
    kLookupIdle = 0,
    kLookupPending = 1,
    kLookupRemoved = 2,  // left the playlist while its look-up ran: the worker deletes it
};

struct PlaylistEntry {
    TrackMetadata metadata;
    std::string url;  // a path or a URL, exactly as added
    int32_t lookupState = kLookupIdle;
    PlaylistEntryId id = 0;  // given by the playlist when the entry joins it; never reused
};

// A playlist-format plug-in: expands a playlist file into entries.
class PlaylistFormatPlugin : public PluginObject {
public:
    struct Format {
        std::string extension;
        std::string description;
    };
    // 0 while `index` names a format.
    virtual int32_t GetFormat(Format* format, int32_t index) = 0;
    // Appends new entries (the caller's) for the file's songs.
    virtual int32_t ReadPlaylist(const char* url, std::vector<PlaylistEntry*>* entries, int32_t first,
                                 int32_t second) = 0;
};

class MetadataPlugin : public PluginObject {
public:
    virtual int32_t ReadMetadata(const char* url, TrackMetadata* metadata) = 0;
    // Only orders the plug-ins, smallest first.
    virtual int32_t GetPriority() = 0;
};

class DevicePlugin : public PluginObject {
public:
    struct Device {
        std::string texts[2];
        int32_t numbers[6] = {};
    };
    // 0 while `index` names a device.
    virtual int32_t GetDevice(Device* device, int32_t index) = 0;
};

struct PlaylistFormatDesc {
    std::string extension;
    std::string description;
    PlaylistFormatPlugin* plugin = nullptr;  // owned by the playlist, shared by the plug-in's formats
};

struct PortableDeviceDesc {
    DevicePlugin::Device device;
    std::string library;  // the name of the plug-in library that reported it
};

class Playlist {
public:
    enum RepeatMode : int32_t {
        kRepeatNone = 0,
        kRepeatOne = 1,
        kRepeatAll = 2,
    };
    // Longest location a new entry takes; longer ones are refused, never cut.
    static constexpr size_t kMaximumUrlLength = 259;

    // Scans the plug-in folder for "*.cvf", "*.cvm" and "*.cvd" libraries. A
    // library whose "Initialize" makes no plug-in of its kind leaves its
    // registry at once (and is unloaded).
    explicit Playlist(EngineContext* context);
    // Over plug-in registries filled elsewhere (null for none); nothing is scanned.
    Playlist(EngineContext* context, std::unique_ptr<PluginRegistry> formats, std::unique_ptr<PluginRegistry> metadata,
             std::unique_ptr<PluginRegistry> devices);
    // Waits for the metadata workers, then deletes the entries and the plug-in
    // objects, writes the shuffle flag and the repeat mode back into the
    // preferences, and last unloads the libraries.
    ~Playlist();
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    // A playlist file one of the formats reads becomes its entries; anything
    // else one entry at the end (AddItem) or at `position` (AddItemAt).
    int32_t AddItem(const char* url);
    int32_t AddItemAt(const char* url, int32_t position);
    // The urls from `position` on, in order, with one metadata worker for
    // all of them; a url longer than kMaximumUrlLength is left out.
    int32_t AddItemsAt(const std::vector<std::string>& urls, int32_t position);
    // The playlist takes the entry (also when it answers an error).
    int32_t AddEntry(PlaylistEntry* entry, bool lookup);
    int32_t InsertEntry(PlaylistEntry* entry, int32_t position, bool lookup);
    // Takes the entries; the shuffled order gets them in a drawn order, the
    // playlist and the event in the order given.
    int32_t AddEntries(std::vector<PlaylistEntry*>* entries, bool lookup);
    int32_t RemoveAll();
    // kErrorFormatNotSupported unless a format claims the url's extension;
    // otherwise the plug-in's answer. Without a list of its own the caller
    // gets the entries added.
    int32_t ReadPlaylistFile(const char* url, std::vector<PlaylistEntry*>* entries, int32_t first, int32_t second);

    int32_t Count();
    // Copies of entries, since an entry may leave the list at any time; false when there is none.
    bool EntryAt(int32_t index, PlaylistEntry* copy);
    bool GetCurrentEntry(PlaylistEntry* copy);
    // The current entry's position in playlist order; -1 when there is none.
    int32_t GetCurrentIndex();
    // kErrorInvalidParameter (nothing changes) for an index that names no entry.
    int32_t SetCurrentIndex(int32_t index);
    // One step; `userAction` wraps around whatever the repeat mode.
    int32_t Next(bool userAction);
    int32_t Previous(bool userAction);
    bool HasNext();
    int32_t SetShuffle(bool shuffle);
    bool GetShuffle();
    int32_t GetRepeatMode();
    // Nothing in the saver changes it: the mode is kRepeatAll for the whole run.
    void SetRepeatMode(int32_t mode);
    // Whether a metadata worker is still running.
    bool IsLookingUp();
    // False when the playlist got no mutex: then no other thread may touch it.
    bool Ready() const { return mutex_.Ready(); }

    // One shuffle of `items`: for k = 1 to n - 1, j = the next value of
    // `random` modulo k, swap k and j, so every item moves.
    template <class T>
    static void ShuffleItems(std::vector<T>& items, RandomSource& random);

    const std::vector<PlaylistFormatDesc>& Formats() const { return formats_; }
    const std::vector<PortableDeviceDesc>& Devices() const { return devices_; }

private:
    struct LookupWorker;

    void LoadPlugins();
    PlaylistEntryId NewIdLocked();
    int32_t InsertEntryLocked(PlaylistEntry* entry, int32_t position, bool lookup);
    // Next (direction 1) and Previous (-1).
    int32_t Step(int32_t direction, bool userAction);
    void SetCurrentInternal(int32_t index);
    int32_t CurrentIndexLocked() const;
    PlaylistEntry* CurrentEntryLocked() const;
    void LookupEntries(const std::vector<PlaylistEntry*>& entries);
    // Joins and frees the workers that have finished.
    void ReapWorkersLocked();
    static void LookupThread(void* argument);
    void RunLookup(LookupWorker* worker);
    void Post(Event* event);

    EngineContext* const context_;
    Mutex mutex_;                          // guards everything below but the plug-in lists, which stay as built
    std::vector<PlaylistEntry*> entries_;  // owned
    std::vector<PlaylistEntry*> order_;
    int32_t current_ = -1;  // in order_ while shuffling, else in entries_
    bool shuffle_ = false;
    int32_t repeatMode_ = kRepeatAll;
    PlaylistEntryId nextId_ = 1;
    // The shuffle's own generator: the C runtime's is the window thread's.
    CrtRandom random_;
    std::vector<std::unique_ptr<LookupWorker>> workers_;

    std::unique_ptr<PluginRegistry> formatPlugins_;
    std::unique_ptr<PluginRegistry> devicePlugins_;
    std::unique_ptr<PluginRegistry> metadataPluginLibraries_;
    std::vector<std::unique_ptr<MetadataPlugin>> metadataPlugins_;
    std::vector<std::unique_ptr<PlaylistFormatPlugin>> formatObjects_;
    std::vector<std::unique_ptr<DevicePlugin>> deviceObjects_;
    std::vector<PlaylistFormatDesc> formats_;
    std::vector<PortableDeviceDesc> devices_;
};

template <class T>
void Playlist::ShuffleItems(std::vector<T>& items, RandomSource& random) {
    for (size_t k = 1; k < items.size(); ++k) {
        const size_t j = size_t(random.next()) % k;
        std::swap(items[k], items[j]);
    }
}
