/*
 * Keeps the same owned entries in two vectors, one in playlist order and one in drawn order, with
 * a single index into whichever is active. Additions end in AddEntry, InsertEntryLocked or
 * AddEntries, which number the entries, put them in both vectors, start a metadata worker on
 * request and post events. Workers run the plug-ins without the mutex and take it to store each
 * result. Methods holding the mutex call others that lock it again, so it must let the same thread
 * lock it twice.
 */
#include "music/engine/playlist.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/prefstore.h"
#include "music/engine/thread.h"
#include "music/engine/newsmall.h"

// One batch of entries and the thread that reads their metadata. The thread gets this object's
// bare address, so it stays on the heap, held by workers_, until the thread is joined.
struct Playlist::LookupWorker {
    Playlist* playlist = nullptr;
    std::vector<PlaylistEntry*> entries;  // each pending: only this worker deletes it
    Thread* thread = nullptr;
    std::atomic<bool> done{false};
};

namespace {

constexpr const char* kPluginFolder = "plugins";

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 127 may be; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <class T>
int32_t positionOf(const std::vector<T*>& items, const T* item) {
    const auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : int32_t(found - items.begin());
}

// The new plug-in object of the library at `index` when it is of kind T (the
// caller's); otherwise null, and the library leaves the registry, which unloads it.
template <class T>
T* makePlugin(PluginRegistry& registry, int32_t index, EngineContext* context) {
    std::unique_ptr<PluginObject> object(registry.GetAt(index)->Initialize(context));
    // A null from Initialize takes the same way out as an object of the wrong kind, since
    // dynamic_cast of null is null.
    auto* plugin = dynamic_cast<T*>(object.get());
    if (plugin) {
        object.release();
        return plugin;
    }
    object.reset();  // its code goes with the library
    registry.RemoveAt(index);
    return nullptr;
}

}  // namespace

// The delegate gets three empty registries and so loads nothing; LoadPlugins runs once, after the
// three scans have filled them.
Playlist::Playlist(EngineContext* context)
    : Playlist(context, std::make_unique<PluginRegistry>(), std::make_unique<PluginRegistry>(),
               std::make_unique<PluginRegistry>()) {
    PrefStore* prefs = context_ ? context_->prefs : nullptr;
    PluginScanner(kPluginFolder, "*.cvf").Scan(formatPlugins_.get(), prefs);
    PluginScanner(kPluginFolder, "*.cvm").Scan(metadataPluginLibraries_.get(), prefs);
    PluginScanner(kPluginFolder, "*.cvd").Scan(devicePlugins_.get(), prefs);
    LoadPlugins();
}

Playlist::Playlist(EngineContext* context, std::unique_ptr<PluginRegistry> formats,
                   std::unique_ptr<PluginRegistry> metadata, std::unique_ptr<PluginRegistry> devices)
    : context_(context),
      // Taken on the creating thread (the window thread builds the player),
      // so the shuffle follows the start-up's seed without drawing from it.
      random_(processRandom().currentState()),
      formatPlugins_(formats ? std::move(formats) : std::make_unique<PluginRegistry>()),
      devicePlugins_(devices ? std::move(devices) : std::make_unique<PluginRegistry>()),
      metadataPluginLibraries_(metadata ? std::move(metadata) : std::make_unique<PluginRegistry>()) {
    // Read into a local, so that a failed read leaves shuffle_ at its default of false.
    bool shuffle = false;
    if (context_ && context_->prefs && context_->prefs->GetPlaylistShuffle(&shuffle) == kErrorSuccess) {
        shuffle_ = shuffle;
    }
    // Registries handed in are loaded here; the scanning constructor loads after its scans.
    if (formatPlugins_->GetCount() || devicePlugins_->GetCount() || metadataPluginLibraries_->GetCount()) {
        LoadPlugins();
    }
}

// Runs only from the constructors, before a worker can exist: RunLookup walks metadataPlugins_
// without the mutex, so the list must not change later.
void Playlist::LoadPlugins() {
    metadataPlugins_.clear();
    formatObjects_.clear();
    deviceObjects_.clear();
    formats_.clear();
    devices_.clear();
    // `i` moves on only after a success. A failed library has been removed, which brings the next
    // one to the same index: when 1 of 0, 1, 2 fails, the former 2 is tried as 1.
    for (int32_t i = 0; i < metadataPluginLibraries_->GetCount();) {
        auto* plugin = makePlugin<MetadataPlugin>(*metadataPluginLibraries_, i, context_);
        if (!plugin) continue;
        metadataPlugins_.emplace_back(plugin);
        ++i;
    }
    // Sets the order in which RunLookup calls the plug-ins on one shared record, so a later one
    // sees what earlier ones wrote. Equal priorities keep their library order: 5, 1, 5 run as
    // second, first, third.
    std::stable_sort(metadataPlugins_.begin(), metadataPlugins_.end(),
                     [](const auto& a, const auto& b) { return a->GetPriority() < b->GetPriority(); });
    for (int32_t i = 0; i < formatPlugins_->GetCount();) {
        auto* plugin = makePlugin<PlaylistFormatPlugin>(*formatPlugins_, i, context_);
        if (!plugin) continue;
        ++i;
        formatObjects_.emplace_back(plugin);
        PlaylistFormatPlugin::Format format;
        for (int32_t index = 0; plugin->GetFormat(&format, index) == 0; ++index) {
            formats_.push_back({format.extension, format.description, plugin});
            // Starts the next query from empty texts, so nothing from the previous format carries
            // over if the plug-in fills in only some of them.
            format = {};
        }
    }
    for (int32_t i = 0; i < devicePlugins_->GetCount();) {
        auto* plugin = makePlugin<DevicePlugin>(*devicePlugins_, i, context_);
        if (!plugin) continue;
        const PluginEntry* library = devicePlugins_->GetAt(i++);
        deviceObjects_.emplace_back(plugin);
        DevicePlugin::Device device;
        for (int32_t index = 0; plugin->GetDevice(&device, index) == 0; ++index) {
            devices_.push_back({device, library->Name()});
            device = {};
        }
    }
}

// Workers still post events while they are being joined, so the context and its event target must
// outlive this call.
Playlist::~Playlist() {
    std::vector<std::unique_ptr<LookupWorker>> workers;
    {
        MutexLock lock(mutex_);
        workers.swap(workers_);
    }
    // A worker still needs the mutex for its last entries: joined without it.
    for (auto& worker : workers) {
        worker->thread->Join();
        delete worker->thread;
    }
    // Only after the joins, since a worker may be reading any pending entry until then. order_
    // holds the same pointers and is merely cleared.
    for (PlaylistEntry* entry : entries_) delete entry;
    entries_.clear();
    order_.clear();
    // Every plug-in object goes while the library that made it is still loaded.
    formats_.clear();
    devices_.clear();
    metadataPlugins_.clear();
    formatObjects_.clear();
    deviceObjects_.clear();
    if (context_ && context_->prefs) {
        context_->prefs->SetPlaylistShuffle(shuffle_);
        context_->prefs->SetPlaylistRepeat(repeatMode_);
    }
    formatPlugins_.reset();
    metadataPluginLibraries_.reset();
    devicePlugins_.reset();
}

// Takes the event over in both branches; callers must not touch it afterwards.
void Playlist::Post(Event* event) {
    EventTarget* target = context_ ? context_->eventTarget : nullptr;
    if (target) {
        target->PostEvent(event);
    } else {
        delete event;
    }
}

PlaylistEntryId Playlist::NewIdLocked() { return nextId_++; }

int32_t Playlist::AddItem(const char* url) {
    if (!url) return kErrorInvalidParameter;
    // Without a list, ReadPlaylistFile adds the file's entries itself. When it answers an error,
    // even for an extension some format claims, the url goes on to join as a plain entry.
    if (ReadPlaylistFile(url, nullptr, 0, 0) == kErrorSuccess) return kErrorSuccess;
    PlaylistEntry* entry = new (std::nothrow) PlaylistEntry;
    if (!entry) return kErrorAllocationFailed;
    entry->url = url;
    return AddEntry(entry, true);
}

int32_t Playlist::AddItemAt(const char* url, int32_t position) {
    if (!url) return kErrorInvalidParameter;
    // Entries from a playlist file go to the end of the list; `position` counts only for a single
    // entry.
    if (ReadPlaylistFile(url, nullptr, 0, 0) == kErrorSuccess) return kErrorSuccess;
    PlaylistEntry* entry = new (std::nothrow) PlaylistEntry;
    if (!entry) return kErrorAllocationFailed;
    entry->url = url;
    return InsertEntry(entry, position, true);
}

int32_t Playlist::AddItemsAt(const std::vector<std::string>& urls, int32_t position) {
    // Held for the whole batch, so no other thread can remove an entry in `added` before
    // LookupEntries gets it.
    MutexLock lock(mutex_);
    std::vector<PlaylistEntry*> added;
    int32_t code = kErrorSuccess;
    for (const std::string& url : urls) {
        if (url.empty() || url.size() > kMaximumUrlLength) {
            // A refused url doesn't stop the batch: the rest still join, and the error is answered
            // at the end.
            code = kErrorInvalidParameter;
            continue;
        }
        if (ReadPlaylistFile(url.c_str(), nullptr, 0, 0) == kErrorSuccess) continue;
        PlaylistEntry* entry = new (std::nothrow) PlaylistEntry;
        if (!entry) {
            code = kErrorAllocationFailed;
            break;
        }
        entry->url = url;
        // A position past the end still keeps the order: with four entries and position 10, the
        // first url lands at 4 and the next, asked for at 11, at 5.
        const int32_t at = position < 0 ? -1 : position++;  // -1: at the end
        InsertEntryLocked(entry, at, false);
        added.push_back(entry);
    }
    LookupEntries(added);
    return code;
}

int32_t Playlist::AddEntry(PlaylistEntry* entry, bool lookup) {
    if (!entry) return kErrorInvalidParameter;
    MutexLock lock(mutex_);
    entry->id = NewIdLocked();
    entries_.push_back(entry);
    order_.push_back(entry);
    // The first entry of an empty list becomes current, and that event is posted before the one
    // for the addition.
    if (current_ == -1) SetCurrentInternal(0);
    // The worker may start at once but needs the mutex to store its result, so its update event
    // follows the added event below.
    if (lookup) LookupEntries({entry});
    Post(NewSmall<EntryAddedEvent>(entry->id, this));
    return kErrorSuccess;
}

int32_t Playlist::InsertEntry(PlaylistEntry* entry, int32_t position, bool lookup) {
    if (!entry) return kErrorInvalidParameter;
    MutexLock lock(mutex_);
    return InsertEntryLocked(entry, position, lookup);
}

int32_t Playlist::InsertEntryLocked(PlaylistEntry* entry, int32_t position, bool lookup) {
    const int32_t count = int32_t(entries_.size());
    // Any position outside 0 to count means the end.
    if (position < 0 || position > count) position = count;
    entry->id = NewIdLocked();
    entries_.insert(entries_.begin() + position, entry);
    order_.push_back(entry);
    // Without shuffle, an insertion at or before the current index moves it along: with current 2,
    // inserting at 2 makes it 3, while inserting at 3 leaves it at 2.
    if (current_ == -1) {
        SetCurrentInternal(0);
    } else if (!shuffle_ && position <= current_) {
        // The same entry stays current. While shuffling the current index
        // points into the shuffled order, which only grew at its end.
        SetCurrentInternal(current_ + 1);
    }
    if (lookup) LookupEntries({entry});
    Post(NewSmall<EntryAddedEvent>(entry->id, this));
    return kErrorSuccess;
}

int32_t Playlist::AddEntries(std::vector<PlaylistEntry*>* entries, bool lookup) {
    if (!entries) return kErrorInvalidParameter;
    MutexLock lock(mutex_);
    std::vector<PlaylistEntry*> added;
    for (PlaylistEntry* entry : *entries) {
        if (!entry) continue;
        entry->id = NewIdLocked();
        entries_.push_back(entry);
        added.push_back(entry);
    }
    // Only the new entries are drawn and then appended, so the existing shuffled order and an
    // index into it stay valid.
    std::vector<PlaylistEntry*> drawn = added;
    ShuffleItems(drawn, random_);
    order_.insert(order_.end(), drawn.begin(), drawn.end());
    if (current_ == -1 && !entries_.empty()) SetCurrentInternal(0);
    if (lookup) LookupEntries(added);
    EntriesAddedEvent* event = NewSmall<EntriesAddedEvent>(this);
    if (event) {
        // The entries have already joined, so running out of memory while listing their ids gives
        // up the event instead of leaving by an exception.
        try {
            for (const PlaylistEntry* entry : added) event->entries.push_back(entry->id);
        } catch (const std::bad_alloc&) {
            delete event;
            event = nullptr;
        }
    }
    Post(event);
    return kErrorSuccess;
}

int32_t Playlist::RemoveAll() {
    MutexLock lock(mutex_);
    EntriesRemovedEvent* event = NewSmall<EntriesRemovedEvent>(this);
    // Runs from the back, so the event lists indexes as 2, 1, 0 for three entries; removing them
    // one by one in that order keeps each remaining index right.
    for (int32_t i = int32_t(entries_.size()) - 1; i >= 0; --i) {
        PlaylistEntry* entry = entries_[size_t(i)];
        if (event) {
            try {
                event->entries.push_back(entry->id);
                event->indexes.push_back(i);
            } catch (const std::bad_alloc&) {
                delete event;
                event = nullptr;
            }
        }
        // A worker may be reading a pending entry without the mutex, so it can't be deleted here.
        // The mark passes it to RunLookup, which deletes it when its turn comes.
        if (entry->lookupState == kLookupPending) {
            entry->lookupState = kLookupRemoved;
        } else {
            delete entry;
        }
    }
    entries_.clear();
    order_.clear();
    current_ = -1;
    Post(event);
    return kErrorSuccess;
}

int32_t Playlist::ReadPlaylistFile(const char* url, std::vector<PlaylistEntry*>* entries, int32_t first,
                                   int32_t second) {
    if (!url) return kErrorInvalidParameter;
    const std::string text(url);
    // Everything after the last dot counts as the extension: "a.b.pls" gives "pls", but
    // "list.pls?x=1" gives "pls?x=1". The first format that matches, in load order, wins.
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) return kErrorFormatNotSupported;
    const std::string extension = text.substr(dot + 1);
    PlaylistFormatPlugin* plugin = nullptr;
    for (const PlaylistFormatDesc& format : formats_) {
        if (sameTextIgnoringCase(format.extension, extension)) {
            plugin = format.plugin;
            break;
        }
    }
    if (!plugin) return kErrorFormatNotSupported;
    // Entries read into the caller's list don't join the playlist: they get no id, no event and no
    // look-up.
    if (entries) return plugin->ReadPlaylist(url, entries, first, second);
    std::vector<PlaylistEntry*> read;
    const int32_t code = plugin->ReadPlaylist(url, &read, first, second);
    // Done even when the plug-in answers an error, because `read` holds bare pointers and entries
    // left in it would leak.
    if (!read.empty()) AddEntries(&read, true);
    return code;
}

int32_t Playlist::Count() {
    MutexLock lock(mutex_);
    return int32_t(entries_.size());
}

bool Playlist::EntryAt(int32_t index, PlaylistEntry* copy) {
    MutexLock lock(mutex_);
    if (index < 0 || index >= int32_t(entries_.size())) return false;
    // Copied under the mutex, since a worker may be about to replace the metadata. A null `copy`
    // only asks whether the entry exists.
    if (copy) *copy = *entries_[size_t(index)];
    return true;
}

// The answer is good only while the caller holds the mutex; after that RemoveAll may delete the
// entry.
PlaylistEntry* Playlist::CurrentEntryLocked() const {
    const std::vector<PlaylistEntry*>& active = shuffle_ ? order_ : entries_;
    if (current_ < 0 || current_ >= int32_t(active.size())) return nullptr;
    return active[size_t(current_)];
}

bool Playlist::GetCurrentEntry(PlaylistEntry* copy) {
    MutexLock lock(mutex_);
    const PlaylistEntry* entry = CurrentEntryLocked();
    if (!entry) return false;
    if (copy) *copy = *entry;
    return true;
}

// Translates from the shuffled order when needed: with entries A, B, C, order C, A, B and current_
// 1, the current entry is A and the answer 0.
int32_t Playlist::CurrentIndexLocked() const {
    if (entries_.empty()) return -1;
    if (!shuffle_) return current_;
    const PlaylistEntry* entry = CurrentEntryLocked();
    return entry ? positionOf(entries_, entry) : -1;
}

int32_t Playlist::GetCurrentIndex() {
    MutexLock lock(mutex_);
    return CurrentIndexLocked();
}

int32_t Playlist::SetCurrentIndex(int32_t index) {
    MutexLock lock(mutex_);
    if (index < 0 || index >= int32_t(entries_.size())) return kErrorInvalidParameter;
    // The reverse translation: in order C, A, B, index 2 (C) becomes 0. Both vectors hold the same
    // entries, so the search finds it.
    if (shuffle_) index = positionOf(order_, entries_[size_t(index)]);
    SetCurrentInternal(index);
    return kErrorSuccess;
}

// `index` must already refer to the active vector. The event goes out even when the entry is the
// same as before, so a repeated song is announced again.
void Playlist::SetCurrentInternal(int32_t index) {
    current_ = index;
    if (index == -1) return;
    const PlaylistEntry* entry = CurrentEntryLocked();
    if (entry) Post(NewSmall<CurrentEntryEvent>(entry->id, this));
}

int32_t Playlist::Next(bool userAction) { return Step(1, userAction); }

int32_t Playlist::Previous(bool userAction) { return Step(-1, userAction); }

int32_t Playlist::Step(int32_t direction, bool userAction) {
    MutexLock lock(mutex_);
    const int32_t count = int32_t(entries_.size());
    if (count == 0) {
        current_ = -1;
        return kErrorSuccess;
    }
    int32_t c = current_;
    // Under kRepeatOne an automatic step keeps the index, while a user's step moves as in the
    // other modes.
    if (repeatMode_ != kRepeatOne || userAction) {
        const int32_t to = c + direction;
        if (to >= 0 && to < count) {
            // With five entries, Next from 4 gives 5, which is out of range and wraps to 0;
            // Previous from 0 wraps to 4. An automatic step under kRepeatNone stays where it is.
            c = to;
        } else if (repeatMode_ == kRepeatAll || userAction) {
            // Each wrap draws a new order. The index chosen next is a place in that new order, so
            // the song just played may come up again.
            if (shuffle_) ShuffleItems(order_, random_);
            c = direction > 0 ? 0 : count - 1;
        }
    }
    SetCurrentInternal(c);
    return kErrorSuccess;
}

bool Playlist::HasNext() {
    MutexLock lock(mutex_);
    if (repeatMode_ == kRepeatOne || repeatMode_ == kRepeatAll) return true;
    // The cast keeps the subtraction signed: an empty list compares -1 < -1, whereas an unsigned
    // size minus 1 would be huge.
    return current_ < int32_t(entries_.size()) - 1;
}

int32_t Playlist::SetShuffle(bool shuffle) {
    MutexLock lock(mutex_);
    // Must come before the flag changes, because shuffle_ decides which vector current_ points
    // into.
    const PlaylistEntry* remembered = CurrentEntryLocked();
    shuffle_ = shuffle;
    if (shuffle_) ShuffleItems(order_, random_);
    // Only the index changes, not the song, so no current-entry event is posted. If B was at 1 and
    // the draw puts it at 2, current_ becomes 2.
    if (remembered) current_ = positionOf(shuffle_ ? order_ : entries_, remembered);
    Post(NewSmall<ShuffleChangedEvent>(shuffle_, this));
    return kErrorSuccess;
}

bool Playlist::GetShuffle() {
    MutexLock lock(mutex_);
    return shuffle_;
}

int32_t Playlist::GetRepeatMode() {
    MutexLock lock(mutex_);
    return repeatMode_;
}

void Playlist::SetRepeatMode(int32_t mode) {
    MutexLock lock(mutex_);
    if (mode >= kRepeatNone && mode <= kRepeatAll) repeatMode_ = mode;
}

bool Playlist::IsLookingUp() {
    MutexLock lock(mutex_);
    // Finished workers stay in the vector until the next look-up reaps them, so its size alone
    // would not tell.
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& worker) { return !worker->done; });
}

void Playlist::LookupEntries(const std::vector<PlaylistEntry*>& entries) {
    // A worker would share the entries without a lock.
    if (!Ready()) return;
    MutexLock lock(mutex_);
    ReapWorkersLocked();
    auto worker = std::unique_ptr<LookupWorker>(new (std::nothrow) LookupWorker);
    if (!worker) return;
    worker->playlist = this;
    for (PlaylistEntry* entry : entries) {
        // A pending entry already belongs to another worker; taking it twice would let two threads
        // own it.
        if (entry && entry->lookupState == kLookupIdle) {
            entry->lookupState = kLookupPending;
            worker->entries.push_back(entry);
        }
    }
    if (worker->entries.empty()) return;
    worker->thread = NewPlatformThread();
    // The thread may start before push_back. Moving the unique_ptr leaves the worker's address
    // unchanged, and the mutex hides the gap from other threads.
    if (worker->thread && worker->thread->Create(LookupThread, worker.get())) {
        workers_.push_back(std::move(worker));
        return;
    }
    // No worker: the entries are not being looked up after all.
    delete worker->thread;
    // Left pending, these entries would be marked by RemoveAll for a worker that doesn't exist,
    // and never deleted.
    for (PlaylistEntry* entry : worker->entries) entry->lookupState = kLookupIdle;
}

void Playlist::ReapWorkersLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // A running worker must be skipped, not joined: the caller holds the mutex, which that
        // worker needs to finish, so both would wait forever.
        if (!(*it)->done) {
            ++it;
            continue;
        }
        (*it)->thread->Join();
        delete (*it)->thread;
        it = workers_.erase(it);
    }
}

void Playlist::LookupThread(void* argument) {
    auto* worker = static_cast<LookupWorker*>(argument);
    worker->playlist->RunLookup(worker);
}

void Playlist::RunLookup(LookupWorker* worker) {
    for (PlaylistEntry* entry : worker->entries) {
        // A pending entry is never deleted by anyone else, so it is read without the mutex.
        TrackMetadata metadata = entry->metadata;
        // Runs on a local copy without the mutex, so slow plug-ins don't block the playlist.
        // Several workers may call the same plug-in object at once.
        for (const auto& plugin : metadataPlugins_) plugin->ReadMetadata(entry->url.c_str(), &metadata);
        MutexLock lock(mutex_);
        // Checked under the mutex, as RemoveAll may have marked the entry while the plug-ins ran.
        // It has left both vectors by then, so this is its last pointer in use.
        if (entry->lookupState == kLookupRemoved) {
            delete entry;
            continue;
        }
        entry->metadata = std::move(metadata);
        // Gives the entry back to the playlist: once the mutex is released, RemoveAll may delete
        // it, so its id goes into the event before that.
        entry->lookupState = kLookupIdle;
        Post(NewSmall<EntryUpdatedEvent>(entry->id, this));
    }
    // Set after the last lock is released, so ReapWorkersLocked, joining with the mutex held,
    // never waits for a worker that still needs it.
    worker->done = true;
}
