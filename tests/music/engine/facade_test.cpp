// The music facade: the now-playing status and its copy, the file dialog's
// selection turned into a file list, and a whole player over the real
// stages, which ends within its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/engine/events.h"
#include "music/engine/mp3playerfacade.h"
#include "music/engine/nowplaying.h"
#include "music/engine/player.h"
#include "music/engine/playlist.h"
#include "tests/rig/faultplan.h"

namespace {

using namespace std::chrono_literals;

// The event is made with new and belongs to the caller; in these tests update() deletes it.
TrackInfoEvent* track(float seconds, const std::string& path, int32_t number = 1, int32_t count = 3) {
    auto* event = new TrackInfoEvent;
    event->lengthSeconds = seconds;
    event->SetPath(path.c_str());
    event->trackNumber = number;
    event->trackCount = count;
    return event;
}

// Update leaves the event with its caller. Deleting it at once means the status must have copied
// what it needs, the path included.
void update(NowPlaying& status, Event* event) {
    status.Update(event);
    delete event;
}

TEST(NowPlaying, TheTrackInformationFillsLengthPlaceAndTitle) {
    struct Case {
        float seconds;
        int32_t whole, hours, minutes, secondsOfMinute;
    };
    // Fractions are dropped, not rounded: 3725.9 gives 3725 = 1 * 3600 + 2 * 60 + 5, and 59.99
    // stays at 59. A negative length, NaN and a number too large for an int32_t all count as 0.
    const Case cases[] = {
        {3725.9f, 3725, 1, 2, 5},
        {59.99f, 59, 0, 0, 59},
        {0.5f, 0, 0, 0, 0},
        {-3.0f, 0, 0, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0},
        {1e30f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        NowPlaying status;
        update(status, track(c.seconds, "C:\\music\\a.mp3", 2, 7));
        NowPlayingStatus record;
        status.CopyTo(&record);
        EXPECT_EQ(record.lengthSeconds, c.whole);
        EXPECT_EQ(record.lengthHours, c.hours);
        EXPECT_EQ(record.lengthMinutes, c.minutes);
        EXPECT_EQ(record.lengthSecondsOfMinute, c.secondsOfMinute);
        EXPECT_EQ(record.trackNumber, 2);
        EXPECT_EQ(record.trackCount, 7);
        EXPECT_STREQ(record.title, "C:\\music\\a.mp3");
    }
    NowPlaying status;
    // 300 characters still fit the event's own path, which holds 511, so the cut to 259 happens in
    // the status.
    const std::string path(300, 'p');
    update(status, track(1, path));
    NowPlayingStatus record;
    status.CopyTo(&record);
    EXPECT_EQ(std::strlen(record.title), 259u);
    EXPECT_EQ(std::string(record.title), path.substr(0, 259));
}

TEST(NowPlaying, ACopyTakesTheWholeRecordOnlyWhenTheSongChanged) {
    NowPlaying status;
    NowPlayingStatus record;
    // A mark in the caller's record: it survives a copy of the elapsed fields and is overwritten
    // by a copy of the whole record.
    std::strcpy(record.title, "kept");
    ElapsedTimeEvent* elapsed = new ElapsedTimeEvent;
    elapsed->minutes = 1;
    elapsed->seconds = 2;
    elapsed->elapsedSeconds = 62;
    update(status, elapsed);
    // Nothing has started yet: both records are of "no song", so only the time moves.
    status.CopyTo(&record);
    EXPECT_STREQ(record.title, "kept");
    EXPECT_EQ(record.elapsedMinutes, 1);
    EXPECT_EQ(record.elapsedSecondsOfMinute, 2);
    EXPECT_EQ(record.elapsedSeconds, 62.0f);

    // A track event followed by its format event stands for the start of a song, and the pair is
    // repeated for each new song below.
    update(status, track(10, "first.mp3", 1, 2));
    auto* format = new MpegFormatEvent;
    format->totalFrames = 383;
    format->secondsPerFrame = 0.026f;
    update(status, format);
    status.CopyTo(&record);
    EXPECT_STREQ(record.title, "first.mp3");
    EXPECT_EQ(record.totalFrames, 383);
    EXPECT_EQ(record.secondsPerFrame, 0.026f);

    // Within the song only the elapsed fields come across.
    std::strcpy(record.title, "mine");
    // Nothing was updated since the last copy, so the record already belongs to this song and the
    // mark must stay.
    status.CopyTo(&record);
    EXPECT_STREQ(record.title, "mine");

    // The next song has the same length and the same count: its title comes all the same.
    update(status, track(10, "second.mp3", 2, 2));
    // Frame count, length and track count equal those of the first song, so none of them can be
    // what tells the two apart.
    format = new MpegFormatEvent;
    format->totalFrames = 383;
    update(status, format);
    status.CopyTo(&record);
    EXPECT_STREQ(record.title, "second.mp3");
    EXPECT_EQ(record.trackNumber, 2);

    // A new list puts a song of that length at the same place: still a new title.
    update(status, track(10, "other.mp3", 2, 2));
    // Now the track number is the same as well. Deciding by comparing these values would keep the
    // old title on the screen.
    format = new MpegFormatEvent;
    format->totalFrames = 383;
    update(status, format);
    status.CopyTo(&record);
    EXPECT_STREQ(record.title, "other.mp3");
}

TEST(NowPlaying, ACopyNeverSeesHalfATitle) {
    NowPlaying status;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Both titles fill the whole field with one letter, so a copy taken in the middle of an
        // update would show two letters.
        const std::string a(259, 'a'), b(259, 'b');
        for (int i = 0; !stop; ++i) update(status, track(1, i % 2 ? a : b));
    });
    const auto limit = std::chrono::steady_clock::now() + 300ms;
    int copies = 0;
    while (std::chrono::steady_clock::now() < limit) {
        NowPlayingStatus record;  // a fresh record takes the whole status
        status.CopyTo(&record);
        const std::string title(record.title);
        // The writer may not have made its first update yet; such a copy proves nothing and is not
        // counted.
        if (title.empty()) continue;
        ASSERT_EQ(title.size(), 259u);
        ASSERT_EQ(title.find_first_not_of(title[0]), std::string::npos) << "a title of two songs";
        ++copies;
    }
    // The writer loops until it sees this flag, so it must be set before the join or the join
    // would never return.
    stop = true;
    writer.join();
    // Without this the test would pass even if every copy had come back empty.
    EXPECT_GT(copies, 0);
}

// The dialog's answer: the texts, each ended by NUL, and the offset of the first file name.
struct Selection {
    // NULs stand inside the text, so the buffer must be handled with its size and not as a C
    // string.
    std::string buffer;
    uint32_t fileOffset;
};

// The path stays in one piece. For C:\music\a.mp3 the last backslash is at 8, so the offset is 9
// and the character before it is a backslash.
Selection single(const std::string& path) { return {path + '\0', uint32_t(path.rfind('\\') + 1)}; }

// The folder has its own NUL, then come the names and one more NUL as the end. For C:\music the
// offset is again 9, but the character before it is a NUL; that is what differs from a single
// file.
Selection several(const std::string& folder, const std::vector<std::string>& names) {
    Selection s{folder + '\0', uint32_t(folder.size() + 1)};
    for (const std::string& name : names) s.buffer += name + '\0';
    s.buffer += '\0';
    return s;
}

// Splits a list at its NULs and stops at the empty path or the end. Each path needs its NUL within
// the list, because the step to the next one searches for it.
std::vector<std::string> pathsOf(const std::string& list) {
    std::vector<std::string> paths;
    for (size_t at = 0; at < list.size() && list[at]; at = list.find('\0', at) + 1) {
        paths.emplace_back(list.c_str() + at);
    }
    return paths;
}

TEST(OpenFiles, TheSelectionBecomesAListOfWholePaths) {
    const std::string longName(250, 'n');
    struct Case {
        const char* name;
        Selection selection;
        std::vector<std::string> paths;
    };
    // The root of a drive already ends in a backslash, so joining must not add a second one there,
    // while C:\music needs one.
    const Case cases[] = {
        {"one file", single("C:\\music\\a.mp3"), {"C:\\music\\a.mp3"}},
        {"two files", several("C:\\music", {"a.mp3", "b.mp3"}), {"C:\\music\\a.mp3", "C:\\music\\b.mp3"}},
        {"the root of a drive", several("C:\\", {"a.mp3", "b.mp3"}), {"C:\\a.mp3", "C:\\b.mp3"}},
        {"a path too long is left out, the others stay",
         several("C:\\music", {longName + ".mp3", "b.mp3"}),
         {"C:\\music\\b.mp3"}},
        {"one file too long", single("C:\\" + longName + "\\" + longName + ".mp3"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = Mp3PlayerFacade::SelectionToFileList(
            c.selection.buffer.data(), c.selection.buffer.size(), c.selection.fileOffset);
        EXPECT_EQ(pathsOf(list), c.paths);
        if (!c.paths.empty()) {
            ASSERT_GE(list.size(), 2u);
            // One NUL ends the last path and the other is the empty path.
            EXPECT_EQ(list.substr(list.size() - 2), std::string(2, '\0')) << "the list ends in an empty path";
        } else {
            // With no path left the result has no characters at all, not even the closing NULs.
            EXPECT_TRUE(list.empty());
        }
    }
    // Answers that are no selection at all.
    const std::string unended = "C:\\music\\a.mp3";
    // The offset 9 is right for this path, so the missing NUL at the end is the only reason to
    // refuse it.
    EXPECT_TRUE(Mp3PlayerFacade::SelectionToFileList(unended.data(), unended.size(), 9).empty());
    const Selection two = several("C:\\music", {"a.mp3"});
    // An offset of 0 leaves no room for a folder before the file name, and 999 lies far behind the
    // 16 characters of this buffer.
    EXPECT_TRUE(Mp3PlayerFacade::SelectionToFileList(two.buffer.data(), two.buffer.size(), 0).empty());
    EXPECT_TRUE(Mp3PlayerFacade::SelectionToFileList(two.buffer.data(), two.buffer.size(), 999).empty());
    EXPECT_TRUE(Mp3PlayerFacade::SelectionToFileList(nullptr, 10, 1).empty());
}

// Hears the Player next to the facade and answers its quit query.
class Listener final : public PlayerUi {
public:
    explicit Listener(Player* player) : player_(player) {}
    // The event is only borrowed for the call, so what is needed later, its type or its text, is
    // copied.
    int32_t PostEvent(const Event* event) override {
        if (!event) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        // The answer is a new event handed to the Player. It is posted with mutex_ held, so the
        // Player must not call this listener on the same thread before its PostEvent returns: the
        // mutex cannot be locked twice.
        if (event->type == kEventQueryQuit) player_->PostEvent(new Event(kEventReadyToQuit));
        // Only these three types are recorded, which lets the test compare the whole sequence
        // without other events getting in between.
        if (event->type == kEventSongDone || event->type == kEventPlaylistDone || event->type == kEventPlaying) {
            heard_.push_back(event->type);
        }
        if (event->type == kEventErrorText) last_ = static_cast<const TextEvent*>(event)->text;
        changed_.notify_all();
        return 0;
    }
    // Searches everything heard so far, so an event that arrived before the wait began counts too.
    // Returns false if 20 seconds pass without it.
    bool WaitFor(EventType type) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 20s,
                                 [&] { return std::find(heard_.begin(), heard_.end(), type) != heard_.end(); });
    }
    std::vector<EventType> Heard() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }
    std::string Last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }

private:
    Player* const player_;
    // Guards heard_ and last_, which the Player's calls write while the test reads them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventType> heard_;
    std::string last_;
};

TEST(Mp3PlayerFacade, ARealPlayerGoesThroughItsListOnceAndEndsInTime) {
    Mp3PlayerInterface* music = createMp3Player(nullptr);
    ASSERT_NE(music, nullptr);
    Player* player = Player::Existing();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetPlaylist()->Count(), 0) << "no list is an empty playlist";
    // The Player is given a pointer to this local object and the test never unregisters it, so the
    // shutdown below has to end the Player before the test returns.
    Listener listener(player);
    ASSERT_EQ(player->RegisterUi(&listener), 0);

    // As the file dialog hands them over: files that are not there.
    const std::string list = std::string("missing-one.mp3") + '\0' + "missing-two.mp3" + '\0' + '\0';
    player->PlayFiles(list.c_str(), true);
    ASSERT_TRUE(listener.WaitFor(kEventPlaylistDone));
    // A file that cannot be opened still ends as a song, once each, and no kEventPlaying appears.
    // A second pass through the list would add to this sequence.
    EXPECT_EQ(listener.Heard(), (std::vector<EventType>{kEventSongDone, kEventSongDone, kEventPlaylistDone}));
    EXPECT_EQ(listener.Last(), Player::kNoSongPlayedText);
    EXPECT_EQ(player->State(), kStateStopped);
    NowPlayingStatus status;
    EXPECT_EQ(music->CopyStatus(&status), 0);
    EXPECT_EQ(status.trackCount, 0) << "nothing started";

    // A second facade reaches the same Player.
    Mp3PlayerInterface* second = createMp3Player(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Player::Existing(), player);

    const auto started = std::chrono::steady_clock::now();
    // One call ends the Player that both facades share, and it reports success only through its
    // result, so the time is checked separately.
    ASSERT_TRUE(shutdownMp3Players(kMusicShutdownMilliseconds));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kMusicShutdownMilliseconds));
    EXPECT_EQ(Player::Existing(), nullptr);

    // After the end a new player can be made, and ended, again.
    Mp3PlayerInterface* again = createMp3Player(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(Player::Existing(), nullptr);
    // The new player has no list, and Play still reports no error.
    EXPECT_EQ(again->Play(), 0);
    ASSERT_TRUE(shutdownMp3Players(kMusicShutdownMilliseconds));
    EXPECT_EQ(Player::Existing(), nullptr);
}

// The saver asks for a player and draws on whatever it gets: one that plays,
// or none when the engine could not make its threads and locks.
TEST(Mp3PlayerFacade, WithoutItsThreadsThereIsNoPlayerAndTheSaverGoesOn) {
    // Counts the runs in which the failing call left the engine without a player.
    int none = 0;
    // The body runs once for each planned failure, so every path through it must leave no Player
    // behind, or the next run would find the old one.
    runFaultPlan("music start", {FaultKind::kThread}, [&] {
        Mp3PlayerInterface* music = createMp3Player(nullptr);
        if (!music) {
            ++none;
            EXPECT_EQ(Player::Existing(), nullptr) << "a Player that did not start stayed";
            // Leaves this run only; the plan goes on with the next failure.
            return;
        }
        Player* player = Player::Existing();
        ASSERT_NE(player, nullptr);
        // A failure the start could not survive must give null above, never a facade over a Player
        // that stands still.
        EXPECT_TRUE(player->IsRunning()) << "the saver was handed a player that cannot play";
        EXPECT_EQ(music->Play(), 0);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(shutdownMp3Players(kMusicShutdownMilliseconds));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kMusicShutdownMilliseconds));
        EXPECT_EQ(Player::Existing(), nullptr);
    });
    // At least one failure must really have prevented the start, otherwise the branch without a
    // player was never tested.
    EXPECT_GT(none, 0);
}

}  // namespace
