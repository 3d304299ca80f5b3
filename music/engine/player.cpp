/*
 * Serves playback commands and stage notices from one queue: PostEvent appends, and RunEvents
 * takes events one at a time on the event thread, so the pipeline and its numbers need no lock.
 * ServiceEvent drops events of earlier songs and routes the others to handlers, which change the
 * pipeline and the play state and broadcast the result under uiLock_. The end of a song comes back
 * as an event too, upon which OnSongDone moves the list and posts the next play. Quitting asks the
 * interfaces first; the last answer signals the exit semaphores and ends the loop.
 */
#include "music/engine/player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "music/engine/decoderstage.h"
#include "music/engine/directsoundoutput.h"
#include "music/engine/enginecontext.h"
#include "music/engine/engineerror.h"
#include "music/engine/enginelog.h"
#include "music/engine/enginesystem.h"
#include "music/engine/fileinput.h"
#include "music/engine/inputstage.h"
#include "music/engine/mp3decoder.h"
#include "music/engine/outputstage.h"
#include "music/engine/paths.h"
#include "music/engine/playlist.h"
#include "music/engine/thread.h"
#include "music/engine/newsmall.h"

namespace {

class SystemPipeline final : public PipelineFactory {
public:
    InputStage* NewInput(EngineContext* context) override { return FileInput::Create(context); }
    DecoderStage* NewDecoder(EngineContext* context) override { return Mp3Decoder::Create(context); }
    OutputStage* NewOutput(EngineContext* context) override { return DirectSoundOutput::Create(context); }
};

// Guards instance. The destructor of Player locks it as well, so a Player must not be deleted by a
// thread that holds it.
std::mutex instanceMutex;
Player* instance = nullptr;

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

std::string lowerCase(const char* text) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Tells which types go to the interfaces unchanged. ServiceEvent asks only after its own cases,
// which is why 55 to 57 and 66 are left out between the ranges. A type in neither place, such as
// 74, ends up logged as unhandled.
bool passesThrough(int32_t type) {
    switch (type) {
        case 28:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37:
        case 44:
        case 46:
        case 76:
        case 78:
        case 80:
        case 81:
            return true;
        default:
            return (type >= 48 && type <= 54) || (type >= 58 && type <= 65) || (type >= 67 && type <= 73);
    }
}

}  // namespace

PipelineFactory& platformPipelineFactory() {
    static SystemPipeline factory;
    return factory;
}

Player* Player::Instance(EngineContext* context) {
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance) {
        // When memory runs out this stays null, the caller gets null, and the next call tries
        // again.
        instance = new (std::nothrow) Player(context, platformPipelineFactory());
    }
    return instance;
}

Player* Player::Existing() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    return instance;
}

Player::Player(EngineContext* context, PipelineFactory& factory)
    : context_(context), factory_(factory), quit_(NewSmall<Event>(kEventQuit)) {
    playlist_ = std::make_unique<Playlist>(context_);
    // Refused: nothing makes that property.
    propertyStore_.AddObserver("OutputVolume", this);
    // A stage copies its event target from the context when it is constructed, so these fields
    // have to be set before the first pipeline is made.
    if (context_) {
        context_->properties = this;
        context_->playlist = playlist_.get();
        context_->eventTarget = this;
        context_->player = this;
    }
}

Player::~Player() {
    bool started;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        started = threadStarted_;
    }
    // A quit is posted only when a thread is there to serve it; without one the join below has
    // nothing to wait for.
    if (started && !ended_) PostQuit();
    if (eventThread_) {
        eventThread_->Join();
        delete eventThread_;
        eventThread_ = nullptr;
    }
    // The join has to come first, because until then the event thread may be using the pipeline.
    // The queue still exists here, so whatever the stages post while they end is collected by
    // RemoveAll below.
    DropPipeline();
    propertyStore_.RemoveObserver("OutputVolume", this);
    // The metadata workers post into the queue until they are joined.
    playlist_.reset();
    queue_.RemoveAll();
    // Still set only when no quit was ever posted; otherwise the queue took the event over and
    // this deletes null.
    delete quit_.exchange(nullptr);
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        if (instance == this) instance = nullptr;
    }
    // Another Player made over the same context has put its own pointers there, and those must
    // stay.
    if (context_ && context_->player == this) {
        context_->properties = nullptr;
        context_->playlist = nullptr;
        context_->eventTarget = nullptr;
        context_->player = nullptr;
    }
}

void Player::SetExitSemaphore(Semaphore* semaphore) {
    if (!semaphore) return;
    std::lock_guard<std::mutex> lock(exitMutex_);
    exitSemaphores_.emplace_back(semaphore);
}

bool Player::ParseCommandLine(int argc, char** argv) {
    argc_ = argc;
    argv_ = argv;
    if (context_) {
        context_->argc = argc;
        context_->argv = argv;
    }
    const char* program = argc > 0 && argv && argv[0] ? argv[0] : "";
    for (int i = 1; argv && i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) continue;
        if (argument[0] != '-' && argument[0] != '/') {
            AddFileOrUrl(argument);
            continue;
        }
        const std::string word = lowerCase(argument + 1);
        // One leading character is already cut off, so "--help" arrives as "-help". Help ends the
        // parsing: later arguments are not read and no play is posted.
        if (word == "help" || word == "-help") {
            PrintUsage(program);
            PostQuit();
            return true;
        }
        if (word == "import") {
            if (i + 1 >= argc || !argv[i + 1]) continue;
            char url[kUrlBufferSize];
            // PathToFileUrl reads the buffer's size from length and overwrites it with the size
            // needed, so it is set anew for each call.
            size_t length = sizeof url;
            if (PathToFileUrl(argv[++i], url, &length) == kErrorSuccess) playlist_->AddItem(url);
        } else if (word == "save") {
            if (context_) context_->flags |= kContextFlagSave;
        } else if (word == "shuffle") {
            // Words that take a value advance i past it: in "-ui main first.mp3" the "main" is
            // stored as a name and the loop goes on with "first.mp3". Any word beginning with "ui"
            // is treated this way.
            playlist_->SetShuffle(true);
        } else if (word.compare(0, 2, "ui") == 0) {
            if (i + 1 >= argc || !argv[i + 1]) {
                PrintUsage(program);
                PostQuit();
                return false;
            }
            uiNames_.emplace_back(argv[++i]);
        }
        // "play" and every other word change nothing.
    }
    // The event thread need not exist yet; the event waits in the queue until Run has started one.
    if (autoPlay_) PostEvent(NewSmall<Event>(kEventPlay));
    return true;
}

void Player::AddFileOrUrl(const char* text) {
    if (!text) return;
    if (startsWithIgnoringCase(text, "http://") || startsWithIgnoringCase(text, "rtp://")) {
        playlist_->AddItem(text);
        return;
    }
    // Checked after the stream prefixes, so the limit of 259 characters applies to file patterns
    // but not to stream addresses.
    if (std::strlen(text) > kMaximumPathLength) {
        if (context_ && context_->log) context_->log->Error("The name %s is too long.\n", text);
        return;
    }
    // The folder part of the pattern is put back before each name found. For "songs\*.mp3" the
    // last separator is at index 5, the folder is "songs\", and the name "a.mp3" gives
    // "songs\a.mp3". Without a separator the folder is empty and MakeAbsolutePath supplies the
    // current one.
    const std::string pattern(text);
    const size_t separator = pattern.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
    for (const std::string& name : platformFindFiles(text)) {
        std::string path = folder + name;
        // A file whose path or URL cannot be made is passed over, and the other matches are still
        // added.
        if (MakeAbsolutePath(path) != kErrorSuccess) continue;
        char url[kUrlBufferSize];
        size_t length = sizeof url;
        if (PathToFileUrl(path.c_str(), url, &length) == kErrorSuccess) playlist_->AddItem(url);
    }
}

bool Player::IsRunning() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    return threadStarted_ && !ended_;
}

void Player::PrintUsage(const char* programName) {
    if (usagePrinted_) return;
    usagePrinted_ = true;
    const char* name = programName ? programName : "";
    std::printf("Music player 1.1, usage:\n\n");
    std::printf("%s [-save] [-ui <interface>] <file or stream> [more files or streams] ...\n\n", name);
    std::printf("For example:\n\n");
    std::printf("   %s -ui main first.mp3 second.mp3\n\n", name);
}

std::vector<std::string> Player::PathsOf(const char* fileList) {
    std::vector<std::string> paths;
    // Each step skips one path and its terminator. For "a.mp3", "b.mp3" and the closing empty path
    // the offsets are 0, 6 and 12, where the loop stops. Without that empty path the walk would
    // run past the list. A null list gives no paths.
    for (const char* path = fileList; path && *path; path += std::strlen(path) + 1) paths.emplace_back(path);
    return paths;
}

void Player::AddPaths(const char* fileList) {
    std::vector<std::string> paths = PathsOf(fileList);
    for (const std::string& path : paths) {
        // This only logs; the path stays in the vector and is handed to the playlist with the
        // others.
        if (path.size() > kMaximumPathLength && context_ && context_->log) {
            context_->log->Error("The path %s is too long to be played.\n", path.c_str());
        }
    }
    playlist_->AddItemsAt(paths, 0);
}

bool Player::Run(const char* fileList, PlayerUi* ui) {
    // Registered before the thread can start, so that the interface misses none of the first
    // broadcasts.
    if (ui) RegisterUi(ui);
    playlist_->RemoveAll();
    AddPaths(fileList);
    // Held until threadStarted_ is set, so two callers cannot both start an event thread.
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (threadStarted_) {
        // A later facade: its list plays from the start.
        if (!ended_) PostEvent(NewSmall<Event>(kEventPlay));
        // A thread that has ended is not started a second time; Run answers false from then on.
        return !ended_;
    }
    // The thread shares the queue, the interfaces and the playlist with the window thread.
    const bool locks =
        queueSemaphore_.Ready() && queue_.Ready() && uiLock_.Ready() && playlist_->Ready() && quit_.load();
    Thread* thread = locks ? NewPlatformThread() : nullptr;
    // On failure threadStarted_ stays false, so a later Run makes a new attempt.
    if (!thread || !thread->Create(EventThread, this)) {
        delete thread;
        if (context_ && context_->log) context_->log->Error("%s\n", kNoEventThreadText);
        return false;
    }
    eventThread_ = thread;
    threadStarted_ = true;
    return true;
}

void Player::PlayFiles(const char* fileList, bool replace) {
    // A null list returns before the playlist is touched, whereas Run takes null as an empty list.
    if (!fileList) return;
    if (replace) playlist_->RemoveAll();
    AddPaths(fileList);
    PostEvent(NewSmall<Event>(kEventPlay));
}

int32_t Player::RegisterUi(PlayerUi* ui) {
    if (!ui) return kRefused;
    MutexLock lock(uiLock_);
    // Duplicates are not filtered: an interface registered twice gets each broadcast twice and
    // counts as two replies at quit. UnregisterUi removes all its entries at once.
    uiList_.push_back(ui);
    return kErrorSuccess;
}

void Player::UnregisterUi(PlayerUi* ui) {
    MutexLock lock(uiLock_);
    uiList_.erase(std::remove(uiList_.begin(), uiList_.end(), ui), uiList_.end());
}

void Player::PostQuit() {
    // The exchange hands the reserved event to exactly one caller, even when several threads ask
    // together. Later asks allocate, and if that fails PostEvent ignores the null.
    Event* quit = quit_.exchange(nullptr);
    PostEvent(quit ? quit : NewSmall<Event>(kEventQuit));
}

// Takes ownership of the event. Null counts as success, so callers can pass the result of NewSmall
// unchecked. The append has to precede the signal, or the woken thread could find the queue empty
// and go back to waiting.
int32_t Player::PostEvent(Event* event) {
    if (!event) return kErrorSuccess;
    queue_.Append(event);
    queueSemaphore_.Signal();
    return kErrorSuccess;
}

// True only when the state really changes. Handlers notify on that answer, so a second stop in a
// row, for instance, is not announced again.
bool Player::SetState(int32_t state) { return state_.exchange(state) != state; }

void Player::BroadcastToUis(const Event* event) {
    if (closed_) return;
    for (PlayerUi* ui : uiList_) ui->PostEvent(event);
}

// Takes the event over and deletes it right after the broadcast, so an interface that needs its
// contents later has to copy them during PostEvent.
void Player::BroadcastLocked(Event* event) {
    {
        MutexLock lock(uiLock_);
        BroadcastToUis(event);
    }
    delete event;
}

void Player::Notify(EventType type) {
    Event* event = NewSmall<Event>(type);
    if (event) BroadcastLocked(event);
}

void Player::EventThread(void* argument) { static_cast<Player*>(argument)->RunEvents(); }

// An event appended between the look at the queue and the wait is not missed, because its signal
// stays in the semaphore and the wait returns at once.
void Player::RunEvents() {
    for (;;) {
        // Surplus signals only repeat the look at an empty queue.
        if (queue_.IsEmpty()) {
            queueSemaphore_.Wait();
            continue;
        }
        Event* event = queue_.Take();
        if (!event) continue;
        if (ServiceEvent(event) == 1) break;
    }
    // Set after FinishQuit has signalled the exit semaphores, so a thread woken by one of them may
    // still see HasQuit answer false for a moment.
    ended_ = true;
}

int32_t Player::ServiceEvent(Event* event) {
    if (!event) return kRefused;
    // With pipeline 5 live, an event stamped 4 is dropped and one stamped 5 is served. Commands
    // carry 0 and pass. After DropPipeline the live number is 0, so every stamped event is stale.
    if (event->generation != 0 && event->generation != liveGeneration_) {
        // A late event of a pipeline that is gone: the song it speaks of is over.
        if (context_ && context_->log) {
            context_->log->Log(kLogMain, "Event %d of an earlier song dropped.\n", int(event->type));
        }
        delete event;
        return 0;
    }
    // Copied because many cases delete the event before their handler runs. Every path below
    // either deletes the event or hands it to a function that does.
    const int32_t type = int32_t(event->type);
    switch (type) {
        case 1:
            delete event;
            OnStop();
            return 0;
        case 2:
        case 6:
            delete event;
            OnPlay(EventType(type));
            return 0;
        case 3:
            delete event;
            OnNext();
            return 0;
        case 4:
            delete event;
            OnPrevious();
            return 0;
        case 5:
            delete event;
            OnPause();
            return 0;
        case 7:
            delete event;
            return OnQuit();
        case 10:
            delete event;
            return OnReadyToQuit();
        case 12:
        case 77:
            delete event;
            OnSongDone(EventType(type));
            return 0;
        case 18:
            OnTrackInfo(static_cast<TrackInfoEvent*>(event));
            return 0;
        case 19:
        case 39:
            // Sound of the song was heard: it counts as played.
            if (type == 19) failures_ = 0;
            // While paused or stopped these two types are swallowed, so a late one does not reach
            // the interfaces.
            if (state_ == kStatePlaying) {
                BroadcastLocked(event);
            } else {
                delete event;
            }
            return 0;
        case 22:
            delete event;
            OnUnpause();
            return 0;
        case 24:
            delete event;
            OnTogglePause();
            return 0;
        case 27:
            if (pipeline_) pipeline_->SeekToFrame(static_cast<SeekEvent*>(event)->frameNumber);
            delete event;
            return 0;
        case 38: {
            const auto* equalizer = static_cast<EqualizerEvent*>(event);
            if (decoder_) {
                if (equalizer->setsGains) {
                    decoder_->SetEqualizer(equalizer->gains);
                } else {
                    decoder_->EnableEqualizer(equalizer->enabled);
                }
            }
            delete event;
            return 0;
        }
        case 40:
            delete event;
            if (pipeline_) {
                VolumeLevelEvent* level = NewSmall<VolumeLevelEvent>(pipeline_->GetVolume());
                if (level) BroadcastLocked(level);
            }
            return 0;
        case 41:
            if (pipeline_) pipeline_->SetVolume(static_cast<SetVolumeEvent*>(event)->percent);
            delete event;
            return 0;
        // Accepted and dropped without a word; without these cases they would be logged as
        // unhandled.
        case 55:
        case 56:
        case 57:
            delete event;
            return 0;
        // Announces the present state again without changing it, which SetState alone would never
        // do.
        case 66:
            delete event;
            if (state_ == kStatePlaying) Notify(kEventPlaying);
            if (state_ == kStateStopped) Notify(kEventStopped);
            if (state_ == kStatePaused) Notify(kEventPaused);
            return 0;
        default:
            break;
    }
    if (passesThrough(type)) {
        // A changed playlist is worth a new pass.
        if (type == 58 || type == 59 || type == 76) failures_ = 0;
        BroadcastLocked(event);
        return 0;
    }
    if (context_ && context_->log) context_->log->Error("Unhandled event type %d\n", type);
    delete event;
    return 0;
}

void Player::DropPipeline() {
    // Cleared even when there is no pipeline: after a failed set-up pipeline_ is null while the
    // number of that attempt is still live.
    liveGeneration_ = 0;
    if (!pipeline_) return;
    pipeline_->Pause();
    delete pipeline_;
    pipeline_ = nullptr;
    // The decoder was deleted along with the output stage that owns it, so the pointer is only
    // cleared.
    decoder_ = nullptr;
}

void Player::OnStop() {
    DropPipeline();
    if (SetState(kStateStopped)) Notify(kEventStopped);
}

void Player::OnPlay(EventType type) {
    if (state_ == kStatePlaying) {
        // The current song starts again from its beginning.
        DropPipeline();
        if (SetState(kStateStopped)) Notify(kEventStopped);
    }
    // A paused song still has its pipeline and simply resumes; a new one is made only after a stop
    // or a restart. If making it fails, the play state stays as it is and the stop event posted by
    // CreatePipeline brings the list onward.
    if (!pipeline_) {
        PlaylistEntry entry;
        if (playlist_->GetCurrentEntry(&entry)) CreatePipeline(entry);
    }
    if (!pipeline_) return;
    // The interfaces hear playing and then paused, but Resume is not called on the pipeline.
    if (type == kEventPlayPaused) {
        if (SetState(kStatePaused)) {
            Notify(kEventPlaying);
            Notify(kEventPaused);
        }
        return;
    }
    pipeline_->Resume();
    if (SetState(kStatePlaying)) Notify(kEventPlaying);
}

void Player::OnNext() { MoveInList(true); }

void Player::OnPrevious() { MoveInList(false); }

void Player::MoveInList(bool forward) {
    // The state has to be read before OnStop overwrites it. Skipping while paused stops the song,
    // moves the list and posts kEventPlayPaused, so the next song is loaded but stays paused. When
    // already stopped, only the list moves.
    const int32_t before = state_;
    // The old song stops at once, so that a late end of it cannot move the list again.
    if (before != kStateStopped) OnStop();
    if (forward)
        playlist_->Next(true);
    else
        playlist_->Previous(true);
    if (before != kStateStopped) PostEvent(NewSmall<Event>(before == kStatePaused ? kEventPlayPaused : kEventPlay));
}

void Player::OnPause() {
    if (pipeline_) pipeline_->Pause();
    if (SetState(kStatePaused)) Notify(kEventPaused);
}

void Player::OnUnpause() {
    if (pipeline_) pipeline_->Resume();
    if (SetState(kStatePlaying)) Notify(kEventPlaying);
}

void Player::OnTogglePause() {
    if (!pipeline_) return;
    if (state_ == kStatePlaying) {
        OnPause();
    } else if (state_ == kStatePaused) {
        OnUnpause();
    }
}

void Player::OnSongDone(EventType type) {
    // Read before the state becomes stopped, so that the next song can come up paused as well.
    const bool wasPaused = state_ == kStatePaused;
    DropPipeline();
    if (SetState(kStateStopped)) Notify(kEventStopped);
    Notify(kEventSongDone);
    if (type == kEventStopAfterError) {
        ++failures_;
        const int32_t mode = playlist_->GetRepeatMode();
        const int32_t count = playlist_->Count();
        // A failing song is not retried for ever.
        if (mode == Playlist::kRepeatOne || (mode == Playlist::kRepeatAll && count == 1)) {
            failures_ = 0;
            playlist_->SetCurrentIndex(0);
            Notify(kEventPlaylistDone);
            return;
        }
        // Every entry failed in a row: one pass is enough.
        if (failures_ >= count) {
            failures_ = 0;
            if (context_ && context_->log) context_->log->Error("%s\n", kNoSongPlayedText);
            playlist_->SetCurrentIndex(0);
            if (ErrorTextEvent* text = ErrorTextEvent::Create(kNoSongPlayedText)) BroadcastLocked(text);
            Notify(kEventPlaylistDone);
            return;
        }
    } else {
        failures_ = 0;
    }
    if (playlist_->HasNext()) {
        playlist_->Next(false);
        const EventType play = wasPaused ? kEventPlayPaused : kEventPlay;
        if (Event* next = NewSmall<Event>(play)) {
            PostEvent(next);
        } else {
            // Without memory for the event the next song starts at once: the list never stalls.
            OnPlay(play);
        }
        return;
    }
    // The list is at its end: it goes back to the first entry and stays stopped, so the next play
    // command starts from the top.
    playlist_->SetCurrentIndex(0);
    Notify(kEventPlaylistDone);
}

void Player::OnTrackInfo(TrackInfoEvent* event) {
    // The index counts from 0 and the number shown from 1. Both values are fetched before uiLock_
    // is taken, so no playlist call runs under that lock.
    const int32_t number = playlist_->GetCurrentIndex() + 1;
    const int32_t count = playlist_->Count();
    {
        MutexLock lock(uiLock_);
        event->trackNumber = number;
        event->trackCount = count;
        BroadcastToUis(event);
        // The parts follow their parent under the same lock, so no other broadcast can come
        // between them.
        for (const Event* sub : event->subEvents) {
            if (sub) BroadcastToUis(sub);
        }
    }
    delete event;
}

int32_t Player::OnQuit() {
    OnStop();
    quitting_ = true;
    Event* query = NewSmall<Event>(kEventQueryQuit);
    bool alone;
    {
        MutexLock lock(uiLock_);
        // Counted under the same lock as the query's broadcast, so the number matches the
        // interfaces that were asked. With two of them the first answer leaves 1 and the loop goes
        // on; the second leaves 0 and ends it. With no interface, or no memory for the query, the
        // quit finishes at once.
        pendingReplies_ = int32_t(uiList_.size());
        alone = uiList_.empty() || !query;
        if (query) BroadcastToUis(query);
    }
    delete query;
    if (!alone) return 0;
    FinishQuit();
    return 1;
}

int32_t Player::OnReadyToQuit() {
    // An answer that comes before any quit was asked for changes nothing.
    if (!quitting_) return 0;
    if (--pendingReplies_ > 0) return 0;
    FinishQuit();
    return 1;
}

void Player::FinishQuit() {
    {
        MutexLock lock(uiLock_);
        // Closed before the semaphores are signalled, so that a thread waiting for the quit can
        // take its interface apart without a further broadcast reaching it.
        closed_ = true;
    }
    std::lock_guard<std::mutex> lock(exitMutex_);
    for (auto& semaphore : exitSemaphores_) semaphore->Signal();
}

void Player::CreatePipeline(const PlaylistEntry& entry) {
    DropPipeline();
    // 0 means "no pipeline", so it is skipped when the counter wraps: after 4294967295 comes 1.
    if (++lastGeneration_ == 0) ++lastGeneration_;
    const uint32_t generation = lastGeneration_;
    // The attempt's own reports (an error and its stop) are heard.
    liveGeneration_ = generation;
    InputStage* input = factory_.NewInput(context_);
    DecoderStage* decoder = factory_.NewDecoder(context_);
    OutputStage* output = factory_.NewOutput(context_);
    int32_t code = kErrorAllocationFailed;
    if (input && decoder && output) {
        PipelineStage* stages[] = {input, decoder, output};
        for (PipelineStage* stage : stages) {
            // Stamped before SetUrl, because a stage may already report an error while it is being
            // set up.
            stage->SetGeneration(generation);
            stage->SetProperties(this);
        }
        decoder->SetInputStage(input);
        decoder->SetOutputStage(output);
        output->SetInputStage(input);
        output->SetDecoderStage(decoder);
        code = output->SetUrl(entry.url.c_str());
        if (code == kErrorSuccess) {
            pipeline_ = output;
            decoder_ = decoder;
            return;
        }
        delete output;  // and the stages it holds
    } else {
        delete output;
        delete decoder;
        delete input;
    }
    if (context_ && context_->log) context_->log->Error("Pipeline set-up failed: %d\n", code);
    // Not every failure is reported by a stage (a decoder thread that could
    // not start says nothing): the song is given up here in any case. A
    // stage's own stop, queued before this one, is heard first and this one
    // is then stale.
    Event* stop = NewSmall<Event>(kEventStopAfterError);
    if (stop) stop->generation = generation;
    PostEvent(stop);
}

int32_t Player::GetProperty(const char* name, SharedPropertyValue* value) {
    return propertyStore_.GetProperty(name, value);
}

int32_t Player::SetProperty(const char* name, std::unique_ptr<PropertyValue> value) {
    // The move passes ownership of the value to the store, so the caller's pointer is empty
    // afterwards.
    return propertyStore_.SetProperty(name, std::move(value));
}

int32_t Player::AddObserver(const char* name, PropertyObserver* observer) {
    return propertyStore_.AddObserver(name, observer);
}

int32_t Player::RemoveObserver(const char* name, PropertyObserver* observer) {
    return propertyStore_.RemoveObserver(name, observer);
}
