// What stands behind Mp3PlayerInterface: each facade makes the engine's
// shared context with its preference store and log, reaches the process's
// one Player, hands it the file list, registers as its user interface and
// keeps the now-playing status from the events it is told of.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "music/engine/events.h"
#include "music/engine/mp3playerinterface.h"
#include "music/engine/nowplaying.h"

class EngineLog;
class Player;
class PrefStore;
class Semaphore;
struct EngineContext;

class Mp3PlayerFacade final : public Mp3PlayerInterface, public PlayerUi {
public:
    // The result buffer of the file dialog, in characters.
    static constexpr uint32_t kDialogBufferSize = 33280;
    // Longest path a selection hands on; longer ones are refused, never cut.
    static constexpr size_t kMaximumPathLength = 259;

    // Null when memory is exhausted or no Player can be made.
    static Mp3PlayerFacade* Create(const char* fileList, uintptr_t window);
    // Stops the Player first when it still runs (as shutdownMp3Players, for
    // kMusicShutdownMilliseconds); when it does not end in time, the facade
    // leaves the Player and keeps nothing of it.
    ~Mp3PlayerFacade() override;

    int32_t WaitForExit() override;
    int32_t SignalExit() override;
    int32_t Stop() override;
    int32_t Pause() override;
    int32_t Next() override;
    int32_t Previous() override;
    int32_t Play() override;
    int32_t OpenFiles(uintptr_t ownerWindow) override;
    int32_t CopyStatus(NowPlayingStatus* status) override;

    // On the Player's event thread.
    int32_t PostEvent(const Event* event) override;

    // The dialog's result as a list of NUL-terminated paths ended by an
    // empty one: one full path, or a folder followed by names. Paths of more
    // than kMaximumPathLength characters are left out; empty when nothing is left.
    static std::string SelectionToFileList(const char* result, size_t size, uint32_t fileOffset);

    static bool ShutdownAll(uint32_t milliseconds);

private:
    Mp3PlayerFacade(std::unique_ptr<EngineContext> context, std::unique_ptr<PrefStore> prefs,
                    std::unique_ptr<EngineLog> log);
    bool Start(const char* fileList);
    int32_t Post(EventType type);
    // Quits and deletes the Player within `milliseconds`; every facade forgets it then.
    static bool StopPlayer(Player* player, uint32_t milliseconds);

    std::unique_ptr<EngineContext> context_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<EngineLog> log_;
    std::atomic<Player*> player_{nullptr};
    std::atomic<Semaphore*> exitSemaphore_{nullptr};  // the Player's, from the moment it was handed over
    NowPlaying status_;
};

// Shows the system's "Open Audio File" dialog for several files, modal on
// the caller's thread, and leaves the process's current folder as it was.
// False when cancelled (also when the choice does not fit the buffer).
bool showOpenAudioDialog(uintptr_t ownerWindow, std::vector<char>* result, uint32_t* fileOffset);
