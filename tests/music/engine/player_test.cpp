// The Player's state machine over stages that do nothing by themselves: the
// test ends songs and makes stages fail, sends late events of pipelines that
// are gone, and quits while a song plays. A recording user interface hears
// what the Player tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "music/engine/decoderstage.h"
#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/inputstage.h"
#include "music/engine/mp3decoder.h"
#include "music/engine/outputstage.h"
#include "music/engine/player.h"
#include "music/engine/playlist.h"
#include "music/engine/preftable.h"
#include "music/engine/registryprefstore.h"
#include "music/engine/semaphore.h"
#include "tests/music/engine/pipelinerig.h"
#include "tests/rig/faultplan.h"
#include "tests/rig/scratchdir.h"

namespace {

using namespace std::chrono_literals;

// How the fake pipeline of a url behaves when the Player builds it.
enum class Song {
    // Also the answer for a url that no test has registered, see SongOf.
    kPlays,
    kReportsAndFails,  // as a file that cannot be opened: an error text, a stop, a failed set-up
    kFailsSilently,    // as a decoder thread that could not start: a failed set-up only
};

// Declared ahead because FakeOutput keeps a reference to the factory while the factory creates
// FakeOutputs. The FakeOutput members that call the factory are therefore defined after both
// classes.
class FakeFactory;

// Succeeds at whatever it is asked, so whether a pipeline can be set up is decided by
// FakeOutput::SetUrl.
class FakeInput final : public InputStage {
public:
    explicit FakeInput(EngineContext* context) : InputStage(context) {}
    int32_t Open() override { return kErrorSuccess; }
    const char* GetUrl() override { return url_.c_str(); }
    int32_t Prepare(PullBuffer**) override { return kErrorSuccess; }
};

// Its overrides return at once and decode nothing, so a song lasts until the test ends it.
class FakeDecoder final : public DecoderStage {
public:
    explicit FakeDecoder(EngineContext* context) : DecoderStage(context) {}
    int32_t Prepare(PullBuffer*, EventBuffer**) override { return kErrorSuccess; }
    int32_t SeekToFrame(int32_t) override { return kErrorSuccess; }
    int32_t InitializeDecoder() override { return kErrorSuccess; }
    int32_t EnableEqualizer(int32_t) override { return kErrorSuccess; }
    int32_t SetEqualizer(const float*) override { return kErrorSuccess; }
    std::vector<std::string> SupportedExtensions() override { return {}; }
    int32_t GetSongLength(const char*) override { return 0; }
    int32_t CanDecode() override { return kErrorSuccess; }
    int32_t ExtractMediaInfo() override { return kErrorSuccess; }
};

// The stage the tests steer. It tells the factory when it gets its url, when it is resumed and
// when it is deleted, and it fails its set-up if the factory says so for that url. Tests also post
// events through it, as a real output would.
class FakeOutput final : public OutputStage {
public:
    FakeOutput(EngineContext* context, FakeFactory& factory) : OutputStage(context), factory_(factory) {}
    ~FakeOutput() override;

    int32_t Init(const PcmFormat&) override { return 0; }
    int32_t GetVolume() override { return 0; }
    int32_t SetVolume(int32_t) override { return 0; }
    int32_t Reset(bool) override { return 0; }
    int32_t SetUrl(const char* url) override;
    int32_t Resume() override;

    // What the real stages post, stamped with this pipeline's number.
    void Post(Event* event) { PipelineStage::Post(event); }

    // Public so that a test can ask which song the live pipeline plays.
    std::string url;

private:
    // Not owned. The factory must outlive the stage, whose destructor still calls it, so tests
    // declare the factory before the Player.
    FakeFactory& factory_;
};

// Makes the fake stages and keeps what became of each pipeline.
class FakeFactory final : public PipelineFactory {
public:
    // The record of one pipeline. It stays after the stage is deleted, so a test can look back at
    // songs that are gone.
    struct Built {
        std::string url;
        // The number the pipeline's events are stamped with. A test copies it onto an event to
        // make it look like one from that pipeline.
        uint32_t generation = 0;
        // False until SetUrl has run, and false again once the output is deleted.
        bool alive = false;
        bool resumed = false;
    };

    // Inputs and decoders are handed out without a record; a pipeline is tracked by its output
    // alone.
    InputStage* NewInput(EngineContext* context) override { return new FakeInput(context); }
    DecoderStage* NewDecoder(EngineContext* context) override { return new FakeDecoder(context); }
    OutputStage* NewOutput(EngineContext* context) override {
        auto* output = new FakeOutput(context, *this);
        // Both vectors grow under one lock, so an index into one names the same pipeline in the
        // other.
        std::lock_guard<std::mutex> lock(mutex_);
        outputs_.push_back(output);
        built_.push_back({});
        return output;
    }

    // Has to come before the Player builds the song, because SetUrl looks the behaviour up at that
    // moment.
    void SetSong(const std::string& url, Song song) {
        std::lock_guard<std::mutex> lock(mutex_);
        songs_[url] = song;
    }
    Song SongOf(const std::string& url) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = songs_.find(url);
        return found == songs_.end() ? Song::kPlays : found->second;
    }
    void Named(FakeOutput* output, const std::string& url, uint32_t generation) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The output was entered by NewOutput, so the search finds it.
        Built& built = built_[indexOf(output)];
        built.url = url;
        built.generation = generation;
        built.alive = true;
    }
    void Resumed(FakeOutput* output) {
        std::lock_guard<std::mutex> lock(mutex_);
        built_[indexOf(output)].resumed = true;
    }
    // The entry is kept and only its pointer cleared. That leaves the other indexes as they are,
    // and a later output allocated at the same address cannot be mistaken for this one.
    void Gone(FakeOutput* output) {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t index = indexOf(output);
        built_[index].alive = false;
        outputs_[index] = nullptr;
    }

    // The urls of every pipeline set up so far, in order.
    std::vector<std::string> Urls() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> urls;
        // A song built again is listed again: playing "a" twice gives "a", "a".
        for (const Built& b : built_) urls.push_back(b.url);
        return urls;
    }
    // Returns a copy, so the caller can read it without the lock while the Player goes on
    // building.
    std::vector<Built> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return built_;
    }
    // The pipeline still alive, or null; there is at most one.
    FakeOutput* Live() {
        std::lock_guard<std::mutex> lock(mutex_);
        FakeOutput* live = nullptr;
        for (size_t i = 0; i < outputs_.size(); ++i) {
            // Passes over deleted outputs and those that have not been given their url yet.
            if (!outputs_[i] || !built_[i].alive) continue;
            EXPECT_EQ(live, nullptr) << "two pipelines alive";
            live = outputs_[i];
        }
        // The pointer is good only as long as the Player keeps this pipeline, so tests let the
        // Player settle before they ask for it.
        return live;
    }

private:
    // Takes no lock itself, because its callers already hold mutex_ and a std::mutex cannot be
    // locked twice by one thread. An unknown output would give the size of the vector, which is no
    // valid index, so callers must pass one that is still listed.
    size_t indexOf(FakeOutput* output) {
        return size_t(std::find(outputs_.begin(), outputs_.end(), output) - outputs_.begin());
    }

    // Guards the three containers below, which the Player's calls change while the test reads
    // them.
    std::mutex mutex_;
    std::map<std::string, Song> songs_;
    std::vector<FakeOutput*> outputs_;  // null once deleted
    std::vector<Built> built_;
};

// BeginExit is called here, while the object is still a whole FakeOutput; once this body ends,
// virtual calls no longer reach its overrides. The factory then drops its pointer, so Live cannot
// return a half-destroyed output.
FakeOutput::~FakeOutput() {
    BeginExit();
    factory_.Gone(this);
}

int32_t FakeOutput::SetUrl(const char* text) {
    url = text;
    // Registered before the outcome is chosen, so a song that fails also appears in Urls. The
    // tests count attempts that way.
    factory_.Named(this, url, Generation());
    switch (factory_.SongOf(url)) {
        case Song::kPlays:
            return kErrorSuccess;
        case Song::kReportsAndFails:
            ReportError("The file %s could not be opened.", text);
            return kErrorUnknown;
        case Song::kFailsSilently:
            return kErrorDecoderThreadFailed;
    }
    // Reached only by a value that is none of the enumerators.
    return kErrorUnknown;
}

// Leaves a mark and then does what the base class does. A song built while the Player is paused is
// not resumed, and its unset mark shows that.
int32_t FakeOutput::Resume() {
    factory_.Resumed(this);
    return OutputStage::Resume();
}

// Types the Player sends of its own, and the barrier the tests pass through it.
constexpr EventType kBarrier = EventType(33);

// Decides what RecordingUi keeps in order and what it only counts. Track info and elapsed times
// belong here so that a late one reaching the interface shows up as a notice and fails the test.
bool isPlayerNotice(EventType type) {
    switch (type) {
        case kEventQueryQuit:
        case kEventPlaylistDone:
        case kEventSongDone:
        case kEventStopped:
        case kEventPaused:
        case kEventPlaying:
        case kEventErrorText:
        case kEventTrackInfo:
        case kEventElapsedTime:
            return true;
        default:
            return false;
    }
}

// Hears the Player; answers a quit query as the facade does.
class RecordingUi final : public PlayerUi {
public:
    // With false the interface hears the quit query but leaves it unanswered.
    explicit RecordingUi(bool answersQuit = true) : answersQuit_(answersQuit) {}

    // Has to happen before Settle, which posts through this pointer, and before a quit, which
    // would go unanswered without it.
    void Attach(Player* player) { player_ = player; }

    // Only reads the event: it copies the type, and the text of an error, and neither keeps nor
    // deletes it.
    int32_t PostEvent(const Event* event) override {
        if (!event) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (event->type == kBarrier) {
            // On the event thread: nothing queued behind the barrier means the
            // Player has no chain of its own events still running.
            idleAtBarrier_ = player_ && !player_->HasPendingEvents();
            ++barriers_;
        } else if (isPlayerNotice(event->type)) {
            notices_.push_back(event->type);
            if (event->type == kEventErrorText) texts_.push_back(static_cast<const TextEvent*>(event)->text);
        } else {
            // Counted although no test looks at them singly, because Settle takes anything heard
            // as a sign that the Player is still busy.
            ++others_;
        }
        // Wakes both Settle and WaitFor; each checks its own condition again under the lock.
        changed_.notify_all();
        if (event->type == kEventQueryQuit && answersQuit_ && player_) player_->PostEvent(new Event(kEventReadyToQuit));
        return 0;
    }

    // Until everything the Player was sent before, and all it posted to
    // itself on the way, has been handled. A barrier is served once the
    // events before it are; what those post comes after it. No handler here
    // posts an event that, quietly handled, posts another, so two barriers
    // in a row with nothing told between them mean the Player is idle.
    // A round is quiet when its barrier finds the queue empty and nothing was
    // heard since the round before: a song that fails posts its successor
    // before the barrier is served, so a running chain is never quiet.
    void Settle() {
        int quiet = 0;
        size_t heard = 0;
        // The limit turns a list that never comes to rest, such as one that fails and restarts for
        // ever, into a failed test instead of a hang.
        for (int round = 0; round < 1000 && quiet < 2; ++round) {
            int seen;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Read before the barrier is posted. Read afterwards, it might already include
                // this barrier, and the wait below would then be for one that never comes.
                seen = barriers_;
            }
            // Posted with mutex_ released, since the interface needs that lock to record the
            // barrier.
            player_->PostEvent(new Event(kBarrier));
            std::unique_lock<std::mutex> lock(mutex_);
            // A failed ASSERT leaves only Settle; the calling test runs on with the failure noted.
            ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return barriers_ > seen; })) << "the Player is stuck";
            const size_t now = notices_.size() + others_;
            // The first round only sets the count to compare with, so at least three barriers
            // pass. With two notices waiting, round 0 sets `heard` to 2, round 1 makes `quiet` 1
            // and round 2 makes it 2. An event heard in between, or a queue that is not empty,
            // starts the count again from 0.
            quiet = idleAtBarrier_ && now == heard && round > 0 ? quiet + 1 : 0;
            heard = now;
        }
        ASSERT_EQ(quiet, 2) << "the Player never settled";
    }
    bool WaitFor(EventType type, std::chrono::milliseconds limit = 10s) {
        // Looks through the notices not yet taken, so one that came before the call counts too,
        // while one removed by Take does not. Gives false when the limit passes.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return std::find(notices_.begin(), notices_.end(), type) != notices_.end(); });
    }
    // The notices heard since the last call.
    std::vector<EventType> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<EventType> out;
        // Swapping empties the list, so each call starts where the last one stopped. Settle is not
        // disturbed, as it counts afresh on every call.
        out.swap(notices_);
        return out;
    }
    // Take does not clear these, so the last one is the newest text since the interface was made.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    const bool answersQuit_;
    // Not owned, and null until Attach.
    Player* player_ = nullptr;
    // Guards the members below, which are written as the Player delivers events and read by the
    // test.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventType> notices_;
    std::vector<std::string> texts_;
    size_t others_ = 0;  // playlist events
    int barriers_ = 0;
    // Whether the Player's queue was empty when the latest barrier was served.
    bool idleAtBarrier_ = false;
};

// A file list as the facade hands it over: NUL-terminated paths, then an empty one.
std::string fileList(const std::vector<std::string>& paths) {
    // {"a", "b"} becomes the five bytes a, NUL, b, NUL, NUL. The string carries the inner NULs,
    // but a reader of c_str() stops at the first empty path, so an empty entry among the paths
    // would cut the list short.
    std::string list;
    for (const std::string& path : paths) list.append(path).push_back('\0');
    list.push_back('\0');
    return list;
}

// One Player with its fake factory and recording interface. Tests that go through several cases
// build their own Player for each and take only the preferences and the log from here.
class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() : prefs_(table_, registry_, nullptr), log_("") {
        context_.prefs = &prefs_;
        context_.log = &log_;
        player_ = std::make_unique<Player>(&context_, factory_);
        ui_.Attach(player_.get());
    }
    // The Player goes first, while the interface, factory and context it works with still exist.
    ~PlayerTest() override { player_.reset(); }

    // Runs the Player and throws away what it says while starting, so a test sees only the answers
    // to its own commands. An empty list is passed as null.
    void Start(const std::vector<std::string>& paths) {
        const std::string list = fileList(paths);
        ASSERT_TRUE(player_->Run(paths.empty() ? nullptr : list.c_str(), &ui_));
        ui_.Settle();
        ui_.Take();
    }
    // Goes straight to the Player without passing through a stage, as a user's command does, and
    // so gets no pipeline number.
    void Send(EventType type) { player_->PostEvent(new Event(type)); }
    // The live pipeline ends its song, as the output does after its last sound.
    void Finish() {
        // Needs a settled Player, since a song still being changed could leave no live output or
        // one about to be deleted. Posting through the stage stamps the event with the pipeline's
        // number, so the Player takes it for the current song.
        FakeOutput* live = factory_.Live();
        ASSERT_NE(live, nullptr) << "no song plays";
        live->Post(new Event(kEventSongDone));
    }
    // A context of its own for each extra Player, because a Player writes into it:
    // ParseCommandLine changes argc, for one.
    EngineContext NewContext() {
        EngineContext context;
        context.prefs = &prefs_;
        context.log = &log_;
        return context;
    }

    // The order of these members matters. The preference store refers to the table and registry,
    // the context points to the store and the log, and the Player uses the context and factory.
    // Members are built from the top down and destroyed from the bottom up, so each outlives what
    // depends on it.
    PrefTable table_;
    NoRegistry registry_;
    RegistryPrefStore prefs_;
    EngineLog log_;
    EngineContext context_;
    FakeFactory factory_;
    RecordingUi ui_;
    std::unique_ptr<Player> player_;
};

// Each case starts a new Player on the songs a, b and c with the first one current, sends its
// steps one at a time, and then compares the notices, the pipelines built and the final state.
TEST_F(PlayerTest, CommandsMoveThePlayStateAndThePipeline) {
    enum Step {
        kPlay,
        kPause,
        kStop,
        kNext,
        kPrevious,
        kFinish
    };
    // What the user sends for each step before kFinish.
    const EventType kCommands[] = {kEventPlay, kEventPause, kEventStop, kEventNext, kEventPrevious};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<EventType> heard;
        // One url for each pipeline set up, so a song started twice is listed twice and a move
        // while stopped adds nothing.
        std::vector<std::string> built;
        int32_t state;
        int32_t current;
        bool live;  // a pipeline remains
    };
    // Going on to another song always tells "stopped" before "playing". In the paused case, b is
    // announced as playing and then paused again, although its output is never resumed. Moving
    // back from index 0 gives 2, the last of the three songs.
    const std::vector<Case> cases = {
        {"play", {kPlay}, {kEventPlaying}, {"a"}, kStatePlaying, 0, true},
        {"pause and play again",
         {kPlay, kPause, kPlay},
         {kEventPlaying, kEventPaused, kEventPlaying},
         {"a"},
         kStatePlaying,
         0,
         true},
        {"stop", {kPlay, kStop}, {kEventPlaying, kEventStopped}, {"a"}, kStateStopped, 0, false},
        {"play while playing starts the song again",
         {kPlay, kPlay},
         {kEventPlaying, kEventStopped, kEventPlaying},
         {"a", "a"},
         kStatePlaying,
         0,
         true},
        {"next while stopped moves only the list", {kNext}, {}, {}, kStateStopped, 1, false},
        {"previous while stopped wraps", {kPrevious}, {}, {}, kStateStopped, 2, false},
        {"next while playing",
         {kPlay, kNext},
         {kEventPlaying, kEventStopped, kEventPlaying},
         {"a", "b"},
         kStatePlaying,
         1,
         true},
        {"next while paused keeps the new song paused",
         {kPlay, kPause, kNext},
         {kEventPlaying, kEventPaused, kEventStopped, kEventPlaying, kEventPaused},
         {"a", "b"},
         kStatePaused,
         1,
         true},
        {"previous while playing wraps",
         {kPlay, kPrevious},
         {kEventPlaying, kEventStopped, kEventPlaying},
         {"a", "c"},
         kStatePlaying,
         2,
         true},
        {"the end of each song starts the next, the last the first",
         {kPlay, kFinish, kFinish, kFinish},
         {kEventPlaying, kEventStopped, kEventSongDone, kEventPlaying, kEventStopped, kEventSongDone, kEventPlaying,
          kEventStopped, kEventSongDone, kEventPlaying},
         {"a", "b", "c", "a"},
         kStatePlaying,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the Player so that they are destroyed after it.
        FakeFactory factory;
        RecordingUi ui;
        EngineContext context = NewContext();
        Player player(&context, factory);
        ui.Attach(&player);
        const std::string list = fileList({"a", "b", "c"});
        ASSERT_TRUE(player.Run(list.c_str(), &ui));
        ui.Settle();
        ui.Take();
        for (Step step : c.steps) {
            if (step == kFinish) {
                FakeOutput* live = factory.Live();
                ASSERT_NE(live, nullptr);
                live->Post(new Event(kEventSongDone));
            } else {
                // The step is the index into kCommands, so both must keep the same order. kFinish
                // has no entry there and is handled above.
                player.PostEvent(new Event(kCommands[step]));
            }
            // Settling after every step lets the next one act on a finished change; kFinish, for
            // instance, needs the new song's output to be alive.
            ui.Settle();
        }
        EXPECT_EQ(ui.Take(), c.heard);
        EXPECT_EQ(factory.Urls(), c.built);
        EXPECT_EQ(player.State(), c.state);
        EXPECT_EQ(player.GetPlaylist()->GetCurrentIndex(), c.current);
        EXPECT_EQ(factory.Live() != nullptr, c.live);
        // The song that stays plays, or waits paused without a sound.
        if (c.live) {
            // The mark is never taken back once set, so this comparison suits only cases that do
            // not end paused on a song that had already played. The one case ending paused is on
            // b, which was never resumed.
            EXPECT_EQ(factory.All().back().resumed, c.state == kStatePlaying);
        }
    }
}

// Start passes null for the list here, and the Play that follows builds no pipeline and tells the
// interface nothing.
TEST_F(PlayerTest, PlayWithAnEmptyPlaylistDoesNothing) {
    Start({});
    Send(kEventPlay);
    ui_.Settle();
    EXPECT_TRUE(ui_.Take().empty());
    EXPECT_TRUE(factory_.Urls().empty());
    EXPECT_EQ(player_->State(), kStateStopped);
}

TEST_F(PlayerTest, LateEventsOfADroppedPipelineChangeNothing) {
    // One round for each type a stage may still have on its way when its pipeline is dropped.
    for (EventType late : {kEventSongDone, kEventStopAfterError, kEventTrackInfo, kEventElapsedTime, kEventErrorText}) {
        SCOPED_TRACE(int(late));
        FakeFactory factory;
        RecordingUi ui;
        EngineContext context = NewContext();
        Player player(&context, factory);
        ui.Attach(&player);
        const std::string list = fileList({"a", "b", "c"});
        ASSERT_TRUE(player.Run(list.c_str(), &ui));
        player.PostEvent(new Event(kEventPlay));
        ui.Settle();
        // Taken while "a" is the only pipeline; its record would still be there after the move to
        // "b".
        const uint32_t first = factory.All().at(0).generation;
        player.PostEvent(new Event(kEventNext));
        ui.Settle();
        ui.Take();
        ASSERT_EQ(factory.Urls(), (std::vector<std::string>{"a", "b"}));

        // An error text has to be a real text event, because RecordingUi casts by type and would
        // read a text that a plain Event does not have.
        Event* event = late == kEventTrackInfo   ? new TrackInfoEvent
                       : late == kEventErrorText ? ErrorTextEvent::Create("late")
                                                 : new Event(late);
        // Stamped by hand with the number of "a", whose output is already deleted and can post
        // nothing itself.
        event->generation = first;
        player.PostEvent(event);
        ui.Settle();
        EXPECT_TRUE(ui.Take().empty()) << "a late event reached the user interface or moved the player";
        // An end of song taken at its word would have built "c" and moved the index to 2.
        EXPECT_EQ(factory.Urls(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(player.State(), kStatePlaying);
        EXPECT_EQ(player.GetPlaylist()->GetCurrentIndex(), 1);
        ASSERT_NE(factory.Live(), nullptr);
        EXPECT_EQ(factory.Live()->url, "b");
    }
}

TEST_F(PlayerTest, AnEndThatMeetsANextMovesOnce) {
    Start({"a", "b", "c"});
    Send(kEventPlay);
    ui_.Settle();
    // The song ends just as the user asks for the next one.
    const uint32_t first = factory_.All().at(0).generation;
    Send(kEventNext);
    // Posted right behind the Next with no settling between them, so the Player finds both waiting
    // or nearly so. By the time it reaches this one, "a" has been replaced and its number is out
    // of date. If both counted, "c" would be built as well.
    Event* done = new Event(kEventSongDone);
    done->generation = first;
    player_->PostEvent(done);
    ui_.Settle();
    EXPECT_EQ(factory_.Urls(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(player_->GetPlaylist()->GetCurrentIndex(), 1);
    EXPECT_EQ(player_->State(), kStatePlaying);
}

// Each song is tried once, whether or not its stage reports the failure, and then the Player gives
// up with a text of its own.
TEST_F(PlayerTest, AListWhoseSongsAllFailStopsAfterOnePass) {
    for (Song failure : {Song::kReportsAndFails, Song::kFailsSilently}) {
        const bool reports = failure == Song::kReportsAndFails;
        SCOPED_TRACE(reports ? "the stage reports" : "nothing is reported");
        FakeFactory factory;
        RecordingUi ui;
        EngineContext context = NewContext();
        Player player(&context, factory);
        ui.Attach(&player);
        for (const char* url : {"a", "b", "c"}) factory.SetSong(url, failure);
        const std::string list = fileList({"a", "b", "c"});
        ASSERT_TRUE(player.Run(list.c_str(), &ui));
        player.PostEvent(new Event(kEventPlay));
        ui.Settle();
        std::vector<EventType> expected;
        // With reports this makes 3 times 2 notices plus the closing 2, so 8; without them 3 plus
        // 2, so 5. No "playing" or "stopped" is expected, as no song ever started.
        for (int i = 0; i < 3; ++i) {
            if (reports) expected.push_back(kEventErrorText);
            expected.push_back(kEventSongDone);
        }
        expected.push_back(kEventErrorText);
        expected.push_back(kEventPlaylistDone);
        EXPECT_EQ(ui.Take(), expected);
        EXPECT_EQ(ui.Texts().back(), Player::kNoSongPlayedText);
        EXPECT_EQ(factory.Urls(), (std::vector<std::string>{"a", "b", "c"})) << "one attempt per song";
        EXPECT_EQ(player.State(), kStateStopped);
        // The third failure brings the list round to its first song again.
        EXPECT_EQ(player.GetPlaylist()->GetCurrentIndex(), 0);
        EXPECT_EQ(factory.Live(), nullptr);

        // Asked again, the player tries the list once more.
        player.PostEvent(new Event(kEventPlay));
        ui.Settle();
        // Three attempts from the first pass and three from the second: giving up does not bar the
        // songs from another try.
        EXPECT_EQ(factory.Urls().size(), 6u);
        EXPECT_EQ(ui.Take().back(), kEventPlaylistDone);
    }
}

// Three set-ups fail in this test, as many as the list has songs, yet the Player goes on. The
// failure of "bad" before "good" played no longer counts afterwards, and "worse" and "bad" make
// only two in a row.
TEST_F(PlayerTest, FailingSongsAmongGoodOnesAreSkipped) {
    factory_.SetSong("bad", Song::kReportsAndFails);
    factory_.SetSong("worse", Song::kFailsSilently);
    Start({"bad", "good", "worse"});
    Send(kEventPlay);
    ui_.Settle();
    ASSERT_NE(factory_.Live(), nullptr);
    EXPECT_EQ(factory_.Live()->url, "good");
    Finish();
    ui_.Settle();
    // "worse" and "bad" fail, and the list comes round to "good" again.
    EXPECT_EQ(factory_.Urls(), (std::vector<std::string>{"bad", "good", "worse", "bad", "good"}));
    EXPECT_EQ(player_->State(), kStatePlaying);
}

// With a single song the stage's own error text is the only one expected; the closing text of the
// longer list does not come here.
TEST_F(PlayerTest, TheOnlySongFailingStopsWithItCurrent) {
    factory_.SetSong("only", Song::kReportsAndFails);
    Start({"only"});
    Send(kEventPlay);
    ui_.Settle();
    // It never played, so there is no "stopped".
    EXPECT_EQ(ui_.Take(), (std::vector<EventType>{kEventErrorText, kEventSongDone, kEventPlaylistDone}));
    EXPECT_EQ(factory_.Urls(), (std::vector<std::string>{"only"}));
    EXPECT_EQ(player_->GetPlaylist()->GetCurrentIndex(), 0);
}

TEST_F(PlayerTest, QuitWhilePlayingStopsTheSongAndEndsTheEventThread) {
    Semaphore* exit = new Semaphore(0);
    // Set before the Player runs, so it is in place when the quit arrives.
    player_->SetExitSemaphore(exit);
    Start({"a", "b"});
    Send(kEventPlay);
    ui_.Settle();
    ui_.Take();
    ASSERT_NE(factory_.Live(), nullptr);
    // Sets off the whole handshake: the song is stopped, the interface is asked, its answer goes
    // back as kEventReadyToQuit, and the semaphore is raised.
    Send(kEventQuit);
    ASSERT_TRUE(exit->WaitFor(10000)) << "the quit handshake did not finish";
    // The semaphore may be raised a little before the event thread is gone, so the thread is given
    // up to ten seconds more.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (player_->IsRunning() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(player_->IsRunning());
    EXPECT_TRUE(player_->HasQuit());
    EXPECT_EQ(factory_.Live(), nullptr) << "the song's pipeline outlived the quit";
    // The order matters here: the song has stopped before the interface is asked.
    EXPECT_EQ(ui_.Take(), (std::vector<EventType>{kEventStopped, kEventQueryQuit}));
}

TEST_F(PlayerTest, QuitWaitsForEveryUserInterface) {
    RecordingUi silent(false);
    silent.Attach(player_.get());
    // A second interface next to ui_, which Run is given in Start, so the quit needs two answers.
    ASSERT_EQ(player_->RegisterUi(&silent), kErrorSuccess);
    EXPECT_EQ(player_->RegisterUi(nullptr), Player::kRefused);
    Start({"a"});
    Send(kEventQuit);
    ASSERT_TRUE(silent.WaitFor(kEventQueryQuit));
    // Lets the answer from ui_ be handled, so the check below sees a Player that has one answer
    // and still lacks the other.
    ui_.Settle();
    EXPECT_TRUE(player_->IsRunning()) << "one interface has not answered yet";
    // Stands in for the answer the silent interface did not give.
    Send(kEventReadyToQuit);
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (player_->IsRunning() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(player_->HasQuit());
}

TEST_F(PlayerTest, ReplacingThePlaylistWhilePlayingPlaysTheNewFirstSong) {
    Start({"a", "b"});
    Send(kEventPlay);
    ui_.Settle();
    const std::string list = fileList({"x", "y"});
    player_->PlayFiles(list.c_str(), true);
    ui_.Settle();
    EXPECT_EQ(factory_.Urls(), (std::vector<std::string>{"a", "x"}));
    // Two songs, not four: the new list takes the place of the old one.
    EXPECT_EQ(player_->GetPlaylist()->Count(), 2);
    EXPECT_EQ(player_->State(), kStatePlaying);
    // A path too long for the engine is left out, never cut.
    const std::string tooLong(Player::kMaximumPathLength + 1, 'p');
    const std::string withLong = fileList({tooLong, "z"});
    player_->PlayFiles(withLong.c_str(), true);
    ui_.Settle();
    EXPECT_EQ(player_->GetPlaylist()->Count(), 1);
    EXPECT_EQ(factory_.Urls().back(), "z");
}

TEST_F(PlayerTest, TheSaversSwitchesAddNothingAndChangeNothing) {
    // The first word of each line is the program name. The separate values, "1234" and "42", must
    // not be taken for songs either.
    const std::vector<std::vector<std::string>> lines = {{"corvanel.scr", "/s"},       {"corvanel.scr", "/p", "1234"},
                                                         {"corvanel.scr", "/c:5678"},  {"corvanel.scr", "/t"},
                                                         {"corvanel.scr", "/a", "42"}, {"corvanel.scr", "-play"},
                                                         {"corvanel.scr", "/PLAY"}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.back());
        FakeFactory factory;
        EngineContext context = NewContext();
        Player player(&context, factory);
        std::vector<char*> argv;
        // argv wants writable pointers. They point into `lines`, which outlives the Player.
        for (const std::string& word : line) argv.push_back(const_cast<char*>(word.c_str()));
        EXPECT_TRUE(player.ParseCommandLine(int(argv.size()), argv.data()));
        EXPECT_EQ(player.GetPlaylist()->Count(), 0);
        EXPECT_FALSE(player.GetPlaylist()->GetShuffle());
        EXPECT_EQ(context.flags, 0u);
        // The whole line is kept in the context, including the switches that had no effect.
        EXPECT_EQ(context.argc, int(line.size()));
    }
    FakeFactory factory;
    EngineContext context = NewContext();
    Player player(&context, factory);
    // The option is in capitals on purpose, as case makes no difference to it.
    std::string words[] = {"music", "-SHUFFLE", "http://radio.example/stream", "-ui"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    // The words are handled from left to right, and a failure does not undo them: the shuffle and
    // the stream before "-ui" remain in force.
    EXPECT_FALSE(player.ParseCommandLine(4, argv)) << "an interface option without its name";
    EXPECT_TRUE(player.GetPlaylist()->GetShuffle());
    PlaylistEntry entry;
    ASSERT_TRUE(player.GetPlaylist()->EntryAt(0, &entry));
    EXPECT_EQ(entry.url, "http://radio.example/stream");
}

// With any small allocation failing (the events the Player posts to itself
// and to its interfaces), the end of a song still starts the next one: the
// list never stalls, whatever the interfaces miss hearing.
TEST_F(PlayerTest, WithoutMemoryForItsEventsTheEndOfASongStillStartsTheNext) {
    // The body runs many times with a different allocation failing, so it builds its objects anew
    // each time.
    runFaultPlan("song end", {FaultKind::kSmallAllocation}, [&] {
        FakeFactory factory;
        RecordingUi ui;
        EngineContext context = NewContext();
        Player player(&context, factory);
        ui.Attach(&player);
        const std::string list = fileList({"a", "b"});
        if (!player.Run(list.c_str(), &ui)) {
            // Its quit could not be made: a Player that could not be ended does not start.
            EXPECT_TRUE(faultInjected());
            EXPECT_FALSE(player.IsRunning());
            return;
        }
        player.PostEvent(new Event(kEventPlay));
        ui.Settle();
        FakeOutput* first = factory.Live();
        ASSERT_NE(first, nullptr) << "the first song did not start";
        first->Post(new Event(kEventSongDone));
        ui.Settle();
        EXPECT_EQ(factory.Urls(), (std::vector<std::string>{"a", "b"}));
        ASSERT_NE(factory.Live(), nullptr) << "the list stalled after its first song";
        EXPECT_TRUE(factory.All().back().resumed) << "the next song waits without a sound";
        EXPECT_EQ(player.State(), kStatePlaying);
    });
}

using PlayerStart = ScratchDir;

// Without a thread, a semaphore or a mutex the Player does not start and its
// log says why; it is then deleted cleanly. With them all it plays its list.
TEST_F(PlayerStart, WithoutItsThreadOrLocksThePlayerSaysWhyAndStaysOut) {
    PrefTable table;
    NoRegistry registry;
    RegistryPrefStore prefs(table, registry, nullptr);
    const std::string list = fileList({"a", "b"});
    // Counts the runs in which the Player did not start, so the test cannot pass without one.
    int refused = 0;
    runFaultPlan("player start", {FaultKind::kThread}, [&] {
        // Removes the log of the run before, whose error line would otherwise be found again.
        std::filesystem::remove("player.log");
        bool ran = false;
        {
            // The log lives in this inner block so that it is destroyed before the file is read
            // below.
            EngineLog log("player.log");
            ASSERT_TRUE(log.Open());
            EngineContext context;
            context.prefs = &prefs;
            context.log = &log;
            FakeFactory factory;
            RecordingUi ui;
            auto player = std::make_unique<Player>(&context, factory);
            ui.Attach(player.get());
            ran = player->Run(list.c_str(), &ui);
            if (ran) {
                player->PostEvent(new Event(kEventPlay));
                // Waits for the notice alone, which is told once the first song has started.
                EXPECT_TRUE(ui.WaitFor(kEventPlaying)) << "a Player that started does not play";
                EXPECT_EQ(factory.Urls(), (std::vector<std::string>{"a"}));
            } else {
                ++refused;
                EXPECT_FALSE(player->IsRunning());
                EXPECT_TRUE(factory.Urls().empty()) << "a Player that did not start built a song";
            }
            player.reset();  // bounded: a Player that did not start has nothing to wait for
        }
        std::ifstream in("player.log");
        // The extra parentheses keep this from being read as the declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool said = text.find("Error: No event thread could be made.\n") != std::string::npos;
        // Checks both directions: a Player that stayed out must have said why, and one that ran
        // must not have logged this error.
        EXPECT_EQ(said, !ran) << text;
    });
    EXPECT_GT(refused, 0);
}

}  // namespace
