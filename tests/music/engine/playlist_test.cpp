// The playlist: what adding, inserting and removing announce, where the
// current entry goes with each move in every repeat mode, shuffling that
// keeps the current entry, and the metadata workers (one per batch).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "coms/crtrandom.h"
#include "music/engine/engineerror.h"
#include "music/engine/playlist.h"
#include "tests/rig/savedglobal.h"
#include "tests/music/engine/pipelinerig.h"

namespace {

// The playlist events received so far, metadata updates apart (their
// worker runs on its own thread), as (type, entry id) pairs.
std::vector<std::pair<EventType, PlaylistEntryId>> announced(RecordingPlayer& player) {
    std::vector<std::pair<EventType, PlaylistEntryId>> out;
    player.ForEach([&](const Received& r) {
        if (r.type == kEventEntryUpdated) return;
        // Several event types pass through here. One that is not an EntryEvent is kept with id 0,
        // so comparing sizes still notices it.
        const auto* entry = dynamic_cast<const EntryEvent*>(r.event.get());
        out.emplace_back(r.type, entry ? entry->entry : 0);
    });
    return out;
}

// The ids come in the order the workers reported them, which can differ from playlist order
// between batches, so callers compare them as a multiset or count them. The static_cast relies on
// every kEventEntryUpdated carrying an EntryEvent.
std::vector<PlaylistEntryId> updatedIds(RecordingPlayer& player) {
    std::vector<PlaylistEntryId> out;
    player.ForEach([&](const Received& r) {
        if (r.type == kEventEntryUpdated) out.push_back(static_cast<const EntryEvent*>(r.event.get())->entry);
    });
    return out;
}

// Polls once a millisecond and gives up after ten seconds, so a look-up that never ends fails the
// calling assertion instead of hanging the run. The steady clock keeps the limit independent of
// changes to the system time.
bool lookupsEnd(Playlist& list) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (list.IsLookingUp()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns 0 where the list has no entry at that index, the same value announced() uses for events
// without an entry.
PlaylistEntryId idAt(Playlist& list, int32_t index) {
    PlaylistEntry entry;
    return list.EntryAt(index, &entry) ? entry.id : 0;
}

PlaylistEntryId currentId(Playlist& list) {
    PlaylistEntry entry;
    return list.GetCurrentEntry(&entry) ? entry.id : 0;
}

// Members are destroyed in reverse order: the list goes before the rig whose context it points to,
// and random_ goes last, after everything that might use the process generator.
class PlaylistTest : public ::testing::Test {
protected:
    SavedGlobal<CrtRandom> random_{processRandom()};
    EngineRig firstRig_;
    EngineContext& first_ = firstRig_.context;
    std::unique_ptr<Playlist> list_ = std::make_unique<Playlist>(&first_);
};

TEST_F(PlaylistTest, AddingToAnEmptyListMakesTheFirstCurrentAndAnnouncesEachEntryTwice) {
    for (const char* url : {"a.mp3", "b.mp3", "c.mp3"}) ASSERT_EQ(list_->AddItem(url), kErrorSuccess);
    ASSERT_TRUE(lookupsEnd(*list_));
    const PlaylistEntryId a = idAt(*list_, 0), b = idAt(*list_, 1), c = idAt(*list_, 2);
    // The first add announces the new current entry before it announces the entry itself. The
    // later adds leave the current entry alone, so only one kEventCurrentEntry is expected.
    const std::vector<std::pair<EventType, PlaylistEntryId>> expected = {
        {kEventCurrentEntry, a}, {kEventEntryAdded, a}, {kEventEntryAdded, b}, {kEventEntryAdded, c}};
    EXPECT_EQ(announced(firstRig_.player), expected);
    const std::vector<PlaylistEntryId> updated = updatedIds(firstRig_.player);
    // Each AddItem is a batch with its own worker, so the three updates may arrive in any order. A
    // multiset ignores the order but still fails if an entry is updated twice.
    EXPECT_EQ(std::multiset<PlaylistEntryId>(updated.begin(), updated.end()),
              (std::multiset<PlaylistEntryId>{a, b, c}));
    EXPECT_EQ(list_->GetCurrentIndex(), 0);
    PlaylistEntry entry;
    ASSERT_TRUE(list_->EntryAt(1, &entry));
    EXPECT_EQ(entry.url, "b.mp3");
    EXPECT_EQ(entry.lookupState, kLookupIdle);
    // With three entries the valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside on
    // either side.
    EXPECT_FALSE(list_->EntryAt(3, &entry));
    EXPECT_FALSE(list_->EntryAt(-1, &entry));
    EXPECT_EQ(list_->AddItem(nullptr), kErrorInvalidParameter);
    EXPECT_EQ(list_->AddEntry(nullptr, true), kErrorInvalidParameter);
}

TEST_F(PlaylistTest, MovesFollowTheRepeatMode) {
    struct Case {
        const char* name;
        int32_t repeat;
        int32_t from;
        bool next;  // else previous
        bool user;
        int32_t to;
        bool hasNext;  // afterwards
    };
    // Each list holds three entries. At index 2 a next by the user wraps to 0 even without repeat,
    // while the same move made automatically stays at 2. In these rows hasNext is false only when
    // the move ends at index 2 with no repeat; the other two modes always have a next entry.
    const Case cases[] = {
        {"next inside the list", Playlist::kRepeatNone, 0, true, false, 1, true},
        {"next at the end, repeat all: wraps", Playlist::kRepeatAll, 2, true, false, 0, true},
        {"next at the end, no repeat: stays", Playlist::kRepeatNone, 2, true, false, 2, false},
        {"next, repeat one: stays", Playlist::kRepeatOne, 1, true, false, 1, true},
        {"next by the user, repeat one: moves", Playlist::kRepeatOne, 1, true, true, 2, true},
        {"next by the user at the end, no repeat: wraps", Playlist::kRepeatNone, 2, true, true, 0, true},
        {"previous at the start, no repeat: stays", Playlist::kRepeatNone, 0, false, false, 0, true},
        {"previous by the user at the start, no repeat", Playlist::kRepeatNone, 0, false, true, 2, false},
        {"previous by the user at the start, repeat one", Playlist::kRepeatOne, 0, false, true, 2, true},
        {"previous at the start, repeat all", Playlist::kRepeatAll, 0, false, false, 2, true},
        {"previous inside the list", Playlist::kRepeatAll, 2, false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig and list of its own for each case keeps the events and the current index of one
        // case out of the next.
        EngineRig rig;
        Playlist list(&rig.context);
        for (const char* url : {"a", "b", "c"}) list.AddItem(url);
        ASSERT_TRUE(lookupsEnd(list));
        list.SetRepeatMode(c.repeat);
        ASSERT_EQ(list.SetCurrentIndex(c.from), kErrorSuccess);
        // Counted after SetCurrentIndex, so that whatever the set-up announced is left out and the
        // single event expected below belongs to the move.
        const size_t before = announced(rig.player).size();
        ASSERT_EQ(c.next ? list.Next(c.user) : list.Previous(c.user), kErrorSuccess);
        EXPECT_EQ(list.GetCurrentIndex(), c.to);
        EXPECT_EQ(list.HasNext(), c.hasNext);
        // The current entry is announced even when it did not change.
        const auto events = announced(rig.player);
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back(), std::make_pair(kEventCurrentEntry, idAt(list, c.to)));
    }
}

TEST_F(PlaylistTest, AnIndexOutsideTheListChangesNothing) {
    for (const char* url : {"a", "b", "c"}) list_->AddItem(url);
    ASSERT_TRUE(lookupsEnd(*list_));
    const size_t before = announced(firstRig_.player).size();
    EXPECT_EQ(list_->SetCurrentIndex(3), kErrorInvalidParameter);
    EXPECT_EQ(list_->SetCurrentIndex(-1), kErrorInvalidParameter);
    EXPECT_EQ(list_->GetCurrentIndex(), 0);
    EXPECT_EQ(announced(firstRig_.player).size(), before);
    // Moves on an empty list leave no current entry and announce nothing.
    Playlist empty(&first_);
    // A move with nothing to move to still counts as success; the index of -1 is what shows that
    // there is no current entry.
    EXPECT_EQ(empty.Next(true), kErrorSuccess);
    EXPECT_EQ(empty.GetCurrentIndex(), -1);
    EXPECT_FALSE(empty.GetCurrentEntry(nullptr));
    EXPECT_EQ(announced(firstRig_.player).size(), before);
}

TEST_F(PlaylistTest, InsertingKeepsTheCurrentEntryInEitherOrder) {
    for (bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled" : "in order");
        // Seeded before the list is made, because the list takes its generator's starting state at
        // that point. The shuffled round then draws the same order on each run.
        crtSrand(7);
        EngineRig rig;
        Playlist list(&rig.context);
        for (const char* url : {"a", "b", "c"}) list.AddItem(url);
        ASSERT_TRUE(lookupsEnd(list));
        list.SetShuffle(shuffled);
        ASSERT_EQ(list.SetCurrentIndex(1), kErrorSuccess);
        const PlaylistEntryId current = currentId(list);
        // SetCurrentIndex takes a place in the playlist, not in the drawn order, so index 1 must
        // name the same entry in both rounds.
        ASSERT_EQ(current, idAt(list, 1));
        ASSERT_EQ(list.AddItemAt("new", 0), kErrorSuccess);
        EXPECT_EQ(currentId(list), current);
        EXPECT_EQ(list.GetCurrentIndex(), 2) << "the current entry moved one place down the playlist";
        PlaylistEntry first;
        ASSERT_TRUE(list.EntryAt(0, &first));
        EXPECT_EQ(first.url, "new");
        // Beyond the end is the end.
        ASSERT_EQ(list.AddItemAt("last", 99), kErrorSuccess);
        PlaylistEntry last;
        // The first insert made four entries, at 0 to 3, so an insert at 99 is brought back to the
        // end and lands at 4.
        ASSERT_TRUE(list.EntryAt(4, &last));
        EXPECT_EQ(last.url, "last");
        EXPECT_EQ(currentId(list), current);
        ASSERT_TRUE(lookupsEnd(list));
    }
}

TEST_F(PlaylistTest, ShuffleMovesEveryItemAndKeepsTheCurrentEntry) {
    for (uint32_t seed : {1u, 2u, 12345u}) {
        CrtRandom random(seed);
        std::vector<int> two = {0, 1};
        Playlist::ShuffleItems(two, random);
        // Two items have only one order in which neither keeps its place, so the result is the
        // same for every seed.
        EXPECT_EQ(two, (std::vector<int>{1, 0}));
        std::vector<int> items = {0, 1, 2, 3, 4, 5, 6};
        Playlist::ShuffleItems(items, random);
        for (int i = 0; i < int(items.size()); ++i) EXPECT_NE(items[size_t(i)], i) << "seed " << seed;
        // As many distinct values as items means that none was duplicated or lost while they were
        // exchanged.
        EXPECT_EQ(std::set<int>(items.begin(), items.end()).size(), items.size());
    }

    // The list's generator starts from the C runtime's state where the list
    // is made; the player's thread shuffles, and the window thread's
    // generator is never drawn from.
    crtSrand(99);
    list_ = std::make_unique<Playlist>(&first_);
    // Taken after the list is made, so the comparison further down covers all the adding,
    // shuffling and moving done from here on.
    const uint32_t windowState = processRandom().currentState();
    for (const char* url : {"a", "b", "c", "d", "e"}) list_->AddItem(url);
    ASSERT_TRUE(lookupsEnd(*list_));
    ASSERT_EQ(list_->SetCurrentIndex(3), kErrorSuccess);
    const PlaylistEntryId current = currentId(*list_);
    ASSERT_EQ(list_->SetShuffle(true), kErrorSuccess);
    EXPECT_TRUE(list_->GetShuffle());
    EXPECT_EQ(currentId(*list_), current);
    // The index counts places in the playlist. Shuffling changes only the order of play, so the
    // current entry stays at 3.
    EXPECT_EQ(list_->GetCurrentIndex(), 3);
    // A pass through the shuffled order meets every entry once.
    std::set<PlaylistEntryId> met = {current};
    // Four moves plus the starting entry make five visits, so the set reaches five only if no
    // entry comes up twice.
    for (int i = 0; i < 4; ++i) {
        list_->Next(false);
        met.insert(currentId(*list_));
    }
    EXPECT_EQ(met.size(), 5u);
    EXPECT_EQ(processRandom().currentState(), windowState);
    // The moves have changed the current entry since shuffling began. Switching shuffle off must
    // keep this one and not go back to the earlier one.
    const PlaylistEntryId later = currentId(*list_);
    ASSERT_EQ(list_->SetShuffle(false), kErrorSuccess);
    EXPECT_EQ(currentId(*list_), later);
    bool told = false;
    firstRig_.player.ForEach([&](const Received& r) { told |= r.type == kEventShuffleChanged; });
    EXPECT_TRUE(told);
}

// Holds every look-up of the url "wait" until it is let go, records each
// look-up's thread and fills the first text with the url.
struct LookupGate {
    // The mutex guards the three fields below. The condition variable serves both directions: the
    // worker signals that it is waiting, and the test signals that the gate is open.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool waiting = false;
    std::vector<std::thread::id> threads;
};
// The plugin is created without arguments, so it reaches the gate through this pointer. The
// fixture sets it before the list exists and clears it after the list is gone.
LookupGate* gate = nullptr;

class GateMetadata final : public MetadataPlugin {
public:
    int32_t ReadMetadata(const char* url, TrackMetadata* metadata) override {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->threads.push_back(std::this_thread::get_id());
        if (std::string(url) == "wait") {
            gate->waiting = true;
            gate->changed.notify_all();
            // Waiting releases the mutex, so the test can take it to read waiting or set open.
            // With the predicate, a gate that is already open lets the look-up straight through.
            gate->changed.wait(lock, [] { return gate->open; });
        }
        metadata->texts[0] = std::string("title of ") + url;
        return 0;
    }
    int32_t GetPriority() override { return 1; }
};

// Expands "*.cvl" into the songs "one", "two", "three".
class ListFormat final : public PlaylistFormatPlugin {
public:
    int32_t GetFormat(Format* format, int32_t index) override {
        // There is a single format, at index 0; any other index gets a nonzero result.
        if (index != 0) return 1;
        // In upper case while the test adds "songs.cvl", so the extension has to match without
        // regard to case.
        format->extension = "CVL";
        format->description = "song list";
        return 0;
    }
    // The path is ignored, so no such file need exist. The entries are allocated here and handed
    // over through the vector; nothing in this class deletes them.
    int32_t ReadPlaylist(const char*, std::vector<PlaylistEntry*>* entries, int32_t, int32_t) override {
        for (const char* url : {"one", "two", "three"}) {
            auto* entry = new PlaylistEntry;
            entry->url = url;
            entries->push_back(entry);
        }
        return 0;
    }
};

class PluginPlaylistTest : public ::testing::Test {
protected:
    PluginPlaylistTest() {
        gate = &gate_;
        auto metadata = std::make_unique<PluginRegistry>();
        metadata->Add(
            new PluginEntry("gate.cvm", "gate.cvm", [](EngineContext*) -> PluginObject* { return new GateMetadata; }));
        auto formats = std::make_unique<PluginRegistry>();
        formats->Add(
            new PluginEntry("list.cvf", "list.cvf", [](EngineContext*) -> PluginObject* { return new ListFormat; }));
        list_ = std::make_unique<Playlist>(&rig_.context, std::move(formats), std::move(metadata), nullptr);
    }
    // The gate is opened first because a test may stop at a failed assertion with a worker still
    // held at "wait". The lock is dropped before the list is destroyed, since that worker needs
    // the mutex to leave its wait. The pointer is cleared last, as a running look-up still reads
    // it.
    ~PluginPlaylistTest() override {
        {
            std::lock_guard<std::mutex> lock(gate_.mutex);
            gate_.open = true;
        }
        gate_.changed.notify_all();
        list_.reset();
        gate = nullptr;
    }

    SavedGlobal<CrtRandom> random_{processRandom()};
    LookupGate gate_;
    EngineRig rig_;
    std::unique_ptr<Playlist> list_;
};

TEST_F(PluginPlaylistTest, ABatchIsLookedUpByOneWorkerAndAnnouncedInPlaylistOrder) {
    ASSERT_EQ(list_->AddItemsAt({"x", "y", "z"}, 0), kErrorSuccess);
    ASSERT_TRUE(lookupsEnd(*list_));
    {
        std::lock_guard<std::mutex> lock(gate_.mutex);
        ASSERT_EQ(gate_.threads.size(), 3u);
        // Three look-ups but one distinct thread id: the whole batch ran on the same worker.
        EXPECT_EQ(std::set<std::thread::id>(gate_.threads.begin(), gate_.threads.end()).size(), 1u);
    }
    const auto events = announced(rig_.player);
    ASSERT_EQ(events.size(), 4u);
    // Event 0 is the new current entry, so the entry at index i is told by event i + 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[size_t(i + 1)], std::make_pair(kEventEntryAdded, idAt(*list_, i)));
    PlaylistEntry entry;
    ASSERT_TRUE(list_->EntryAt(2, &entry));
    EXPECT_EQ(entry.metadata.texts[0], "title of z");

    // A list file becomes its songs, told in playlist order whatever the drawn order.
    crtSrand(3);
    list_->SetShuffle(true);
    ASSERT_EQ(list_->AddItem("songs.cvl"), kErrorSuccess);
    ASSERT_EQ(list_->Count(), 6);
    const EntriesAddedEvent* added = rig_.player.First<EntriesAddedEvent>(kEventEntriesAdded);
    ASSERT_NE(added, nullptr);
    // The three songs follow x, y and z, so they take indexes 3 to 5. Shuffle is on here, which
    // would show up if the event used the drawn order.
    EXPECT_EQ(added->entries, (std::vector<PlaylistEntryId>{idAt(*list_, 3), idAt(*list_, 4), idAt(*list_, 5)}));
    ASSERT_TRUE(list_->EntryAt(3, &entry));
    EXPECT_EQ(entry.url, "one");
    // A name without a claimed extension is a song of its own.
    EXPECT_EQ(list_->ReadPlaylistFile("plain.mp3", nullptr, 0, 0), kErrorFormatNotSupported);
    EXPECT_EQ(list_->ReadPlaylistFile("noextension", nullptr, 0, 0), kErrorFormatNotSupported);
    ASSERT_TRUE(lookupsEnd(*list_));
}

TEST_F(PluginPlaylistTest, RemovingDuringALookupLeavesThatEntryToItsWorker) {
    ASSERT_EQ(list_->AddItem("a"), kErrorSuccess);
    ASSERT_EQ(list_->AddItem("c"), kErrorSuccess);
    ASSERT_TRUE(lookupsEnd(*list_));
    ASSERT_EQ(list_->AddItemAt("wait", 1), kErrorSuccess);
    {
        std::unique_lock<std::mutex> lock(gate_.mutex);
        // Waits until the worker is inside the look-up; otherwise the removal could come before it
        // and the case would not be tested. The predicate also covers a signal sent before this
        // wait began.
        ASSERT_TRUE(gate_.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate_.waiting; }));
    }
    // The ids are read now because after RemoveAll there are no entries left to ask.
    const PlaylistEntryId a = idAt(*list_, 0), pending = idAt(*list_, 1), c = idAt(*list_, 2);
    ASSERT_EQ(list_->RemoveAll(), kErrorSuccess);
    EXPECT_EQ(list_->Count(), 0);
    EXPECT_EQ(list_->GetCurrentIndex(), -1);
    const EntriesRemovedEvent* removed = rig_.player.First<EntriesRemovedEvent>(kEventEntriesRemoved);
    ASSERT_NE(removed, nullptr);
    // Entries leave from the end towards the start, so each reported index is still right when the
    // removals are applied in this order.
    EXPECT_EQ(removed->entries, (std::vector<PlaylistEntryId>{c, pending, a}));
    EXPECT_EQ(removed->indexes, (std::vector<int32_t>{2, 1, 0}));
    {
        std::lock_guard<std::mutex> lock(gate_.mutex);
        gate_.open = true;
    }
    gate_.changed.notify_all();
    ASSERT_TRUE(lookupsEnd(*list_));
    // Its look-up ended after it left: no update is told, and the leak checker sees it deleted.
    const std::vector<PlaylistEntryId> updated = updatedIds(rig_.player);
    EXPECT_EQ(std::count(updated.begin(), updated.end(), pending), 0);
}

TEST(PlaylistPreferences, TheShuffleFlagComesFromThePreferencesAndGoesBack) {
    EngineRig rig;
    // Stored before the list is made, because the list picks the flag up when it is constructed.
    ASSERT_EQ(rig.prefs.SetBool("PlaylistShuffle", true), kErrorSuccess);
    {
        Playlist list(&rig.context);
        EXPECT_TRUE(list.GetShuffle());
        EXPECT_EQ(list.GetRepeatMode(), Playlist::kRepeatAll);
        list.SetShuffle(false);
    }
    // Starts as the opposite of the expected value, so a read that left it untouched would fail
    // the check.
    bool shuffle = true;
    ASSERT_EQ(rig.prefs.GetBool("PlaylistShuffle", &shuffle), kErrorSuccess);
    EXPECT_FALSE(shuffle);
    int32_t repeat = 0;
    // The test never sets this key or changes the mode, so the value read back shows that the list
    // stores its repeat mode as well.
    ASSERT_EQ(rig.prefs.GetInt("PlaylistRepeat", &repeat), kErrorSuccess);
    EXPECT_EQ(repeat, Playlist::kRepeatAll);
}

}  // namespace
