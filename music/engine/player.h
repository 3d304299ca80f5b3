// The engine's core, one per process: it owns the playlist, the current
// song's pipeline and a queue of events served by its own event thread. It
// turns commands (play, stop, pause, next, previous, quit) and notices from
// the stages and the playlist into changes of the pipeline and of its play
// state, and tells every registered user interface what happened.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "music/engine/events.h"
#include "music/engine/lockedqueue.h"
#include "music/engine/mutex.h"
#include "music/engine/propertystore.h"
#include "music/engine/semaphore.h"

class DecoderStage;
class InputStage;
class OutputStage;
class Playlist;
class Thread;
struct EngineContext;
struct PlaylistEntry;

// Makes the three stages of one song's pipeline; each answer is the caller's, null when none can be made.
class PipelineFactory {
public:
    virtual ~PipelineFactory() = default;
    virtual InputStage* NewInput(EngineContext* context) = 0;
    virtual DecoderStage* NewDecoder(EngineContext* context) = 0;
    virtual OutputStage* NewOutput(EngineContext* context) = 0;
};

// The file input, the MPEG audio decoder and the sound card's output.
PipelineFactory& platformPipelineFactory();

enum PlayState : int32_t {
    kStatePaused = 1,
    kStatePlaying = 2,
    kStateStopped = 3,
};

class Player final : public EventTarget, public PropertyAccess, public PropertyObserver {
public:
    // Answer of ServiceEvent for a null event and of RegisterUi without an interface.
    static constexpr int32_t kRefused = 255;
    // Longest path a file list hands over; longer ones are refused, never cut.
    static constexpr size_t kMaximumPathLength = 259;
    // The URL buffer of the command line's files.
    static constexpr size_t kUrlBufferSize = 260;
    static constexpr const char* kNoSongPlayedText = "None of the songs in the playlist could be played.";
    // Logged when Run cannot start the event thread, or the locks it shares are missing.
    static constexpr const char* kNoEventThreadText = "No event thread could be made.";

    // The process's Player, made with `context` and the platform's pipeline
    // on the first call; later calls answer the same Player whatever they pass.
    static Player* Instance(EngineContext* context);
    // The process's Player, or null when none has been made (or it is gone).
    static Player* Existing();

    // A Player of its own over the given pipeline maker (not the process's).
    Player(EngineContext* context, PipelineFactory& factory);
    // Finishes the quit handshake when it has not run (every user interface
    // has to answer it), joins the event thread, and deletes the pipeline, the
    // playlist, the events left and the exit semaphores.
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The Player owns it and signals it once the quit handshake is over;
    // each facade gives one.
    void SetExitSemaphore(Semaphore* semaphore);
    // Options ("help", "import", "play", "save", "shuffle", "ui") and files
    // from argv[1] on, then posts kEventPlay; false after a usage error.
    bool ParseCommandLine(int argc, char** argv);
    // A "http://" or "rtp://" text as it stands, else every file the pattern finds.
    void AddFileOrUrl(const char* text);
    void PrintUsage(const char* programName);
    // Registers the interface, replaces the playlist with the file list
    // (null: an empty playlist), and starts the event thread the first time;
    // later, with the thread already serving, posts kEventPlay. Answers
    // whether the event thread runs.
    bool Run(const char* fileList, PlayerUi* ui);
    // Adds the paths (emptying the playlist first when `replace`) and posts kEventPlay.
    void PlayFiles(const char* fileList, bool replace);
    int32_t RegisterUi(PlayerUi* ui);
    // Takes the interface out of the list; once it returns, nothing more reaches it.
    void UnregisterUi(PlayerUi* ui);

    int32_t PostEvent(Event* event) override;
    // Asks the event thread to quit; the first ask needs no memory.
    void PostQuit();
    bool SetState(int32_t state);
    int32_t State() const { return state_.load(); }
    // To every registered interface; the caller holds the interface lock.
    void BroadcastToUis(const Event* event);
    void Notify(EventType type);
    // 1 when the event thread may end, kRefused for a null event, else 0.
    int32_t ServiceEvent(Event* event);
    // True once the quit handshake is over and the event thread has ended.
    bool HasQuit() const { return ended_.load(); }
    // Whether the event thread has started and not yet ended.
    bool IsRunning();
    // Whether events wait in the queue (a look, already old when it returns).
    bool HasPendingEvents() { return !queue_.IsEmpty(); }
    Playlist* GetPlaylist() const { return playlist_.get(); }

    int32_t GetProperty(const char* name, SharedPropertyValue* value) override;
    int32_t SetProperty(const char* name, std::unique_ptr<PropertyValue> value) override;
    int32_t AddObserver(const char* name, PropertyObserver* observer) override;
    int32_t RemoveObserver(const char* name, PropertyObserver* observer) override;
    int32_t OnPropertyChanged(const char* name, const SharedPropertyValue& value) override { return 1; }

private:
    static void EventThread(void* argument);
    void RunEvents();
    // Paths of a list of NUL-terminated paths ended by an empty one.
    static std::vector<std::string> PathsOf(const char* fileList);
    void AddPaths(const char* fileList);

    void OnStop();
    void OnPlay(EventType type);
    void OnNext();
    void OnPrevious();
    // Both of them: the song in play stops, the list moves, and play goes on as it was.
    void MoveInList(bool forward);
    void OnPause();
    void OnUnpause();
    void OnTogglePause();
    void OnSongDone(EventType type);
    void OnTrackInfo(TrackInfoEvent* event);
    int32_t OnQuit();
    int32_t OnReadyToQuit();
    void CreatePipeline(const PlaylistEntry& entry);
    // Pauses and deletes the pipeline; its late events count as stale from now on.
    void DropPipeline();
    void BroadcastLocked(Event* event);
    // Closes the interfaces and signals the exit semaphores; the event thread ends next.
    void FinishQuit();

    EngineContext* const context_;
    PipelineFactory& factory_;
    PropertyStore propertyStore_;
    bool usagePrinted_ = false;
    const bool autoPlay_ = true;
    std::mutex exitMutex_;  // guards exitSemaphores_
    std::vector<std::unique_ptr<Semaphore>> exitSemaphores_;
    Semaphore queueSemaphore_;
    LockedQueue<Event> queue_{true};
    std::mutex threadMutex_;  // guards eventThread_ and threadStarted_
    Thread* eventThread_ = nullptr;
    bool threadStarted_ = false;
    std::atomic<bool> ended_{false};
    // Made with the Player, so that a quit is never lost for want of memory.
    std::atomic<Event*> quit_{nullptr};
    std::atomic<int32_t> state_{kStateStopped};
    int32_t pendingReplies_ = 0;
    bool quitting_ = false;
    Mutex uiLock_;  // guards uiList_ and closed_; held during every broadcast
    std::vector<PlayerUi*> uiList_;
    bool closed_ = false;  // after the quit handshake nothing more is broadcast
    std::unique_ptr<Playlist> playlist_;

    // Touched on the event thread only.
    OutputStage* pipeline_ = nullptr;  // owns the other two stages
    DecoderStage* decoder_ = nullptr;
    uint32_t lastGeneration_ = 0;  // of the last pipeline made
    uint32_t liveGeneration_ = 0;  // whose events are heard; 0: none
    int32_t failures_ = 0;         // songs in a row that could not be played

    std::vector<std::string> uiNames_;
    int argc_ = 0;
    char** argv_ = nullptr;
};
