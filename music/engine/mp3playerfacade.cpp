/*
 * Carries the saver's commands to the process's one Player and ends that Player in order. Create
 * builds the engine's context, lists the facade and starts the Player; commands then go out as
 * posted events, while the Player's own events come back through PostEvent into status_, which
 * CopyStatus reads. The list of facades, guarded by facadesMutex, lets StopPlayer find the exit
 * semaphore and clear the facades' pointers before it deletes the Player. A facade whose Player is
 * gone still takes commands and does nothing with them.
 */
#include "music/engine/mp3playerfacade.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "music/engine/enginecontext.h"
#include "music/engine/enginelog.h"
#include "music/engine/player.h"
#include "music/engine/registryprefstore.h"
#include "music/engine/semaphore.h"
#include "music/engine/newsmall.h"

namespace {

// Guards the list alone: player_ and exitSemaphore_ are atomics, which the command methods read
// without this lock.
std::mutex facadesMutex;
std::vector<Mp3PlayerFacade*> facades;  // every facade made and not yet deleted, oldest first

// The Player hears none of the saver's own switches: its command line is the program's name alone.
char programName[] = "corvanel";
char* commandLine[] = {programName, nullptr};

}  // namespace

Mp3PlayerInterface* createMp3Player(const char* fileList, uintptr_t window) {
    return Mp3PlayerFacade::Create(fileList, window);
}

bool shutdownMp3Players(uint32_t milliseconds) { return Mp3PlayerFacade::ShutdownAll(milliseconds); }

Mp3PlayerFacade::Mp3PlayerFacade(std::unique_ptr<EngineContext> context, std::unique_ptr<PrefStore> prefs,
                                 std::unique_ptr<EngineLog> log)
    : context_(std::move(context)), prefs_(std::move(prefs)), log_(std::move(log)) {
    // The context holds plain pointers to objects this facade owns, so the three must live equally
    // long: the destructor either frees them together or leaves them all behind.
    context_->prefs = prefs_.get();
    context_->log = log_.get();
}

Mp3PlayerFacade* Mp3PlayerFacade::Create(const char* fileList, uintptr_t window) {
    std::unique_ptr<EngineContext> context(new (std::nothrow) EngineContext);
    if (!context) return nullptr;
    context->window = window;
    std::unique_ptr<PrefStore> prefs(new (std::nothrow) RegistryPrefStore);
    std::unique_ptr<EngineLog> log(new (std::nothrow) EngineLog("varnmp3.log"));
    if (!prefs || !log) return nullptr;
    Mp3PlayerFacade* facade = new (std::nothrow) Mp3PlayerFacade(std::move(context), std::move(prefs), std::move(log));
    if (!facade) return nullptr;
    {
        std::lock_guard<std::mutex> lock(facadesMutex);
        try {
            facades.push_back(facade);
        } catch (const std::bad_alloc&) {
            delete facade;
            return nullptr;
        }
    }
    // A failed start may already have reached a Player; the facade's destructor then finds it in
    // player_ and ends it.
    if (!facade->Start(fileList)) {
        delete facade;
        return nullptr;
    }
    return facade;
}

bool Mp3PlayerFacade::Start(const char* fileList) {
    Player* player = Player::Instance(context_.get());
    if (!player) return false;
    // Stored before anything else can fail, so that the destructor knows which Player to stop.
    player_ = player;
    Semaphore* exit = new (std::nothrow) Semaphore(0);
    if (exit && !exit->Ready()) {
        // The shutdown then watches the event thread alone.
        delete exit;
        exit = nullptr;
    }
    if (exit) {
        player->SetExitSemaphore(exit);
        exitSemaphore_ = exit;
    }
    player->ParseCommandLine(1, commandLine);
    // A Player without its event thread plays nothing: the saver goes on without one.
    return player->Run(fileList, this);
}

Mp3PlayerFacade::~Mp3PlayerFacade() {
    {
        // The lock is dropped before StopPlayer, which takes it again. As this facade is off the
        // list by then, StopPlayer finds an exit semaphore only through another facade of the same
        // Player, and otherwise polls IsRunning until the deadline.
        std::lock_guard<std::mutex> lock(facadesMutex);
        std::erase(facades, this);
    }
    if (Player* player = player_) {
        if (!StopPlayer(player, kMusicShutdownMilliseconds)) {
            // The engine still runs and may use this context: it stays.
            player->UnregisterUi(this);
            (void)context_.release();
            (void)prefs_.release();
            (void)log_.release();
        }
    }
}

// Posts the quit, waits for the event thread to end and only then deletes the Player. On false
// nothing has been cleared or deleted, so the facades still point to a Player that exists. A
// Player that isn't running is deleted without any wait.
bool Mp3PlayerFacade::StopPlayer(Player* player, uint32_t milliseconds) {
    if (player->IsRunning()) {
        // One deadline covers both waits below, so together they keep to the caller's limit; the
        // steady clock isn't moved by changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        player->PostQuit();
        Semaphore* exit = nullptr;
        {
            // Held for the search only, not during the wait, so that other threads can use the
            // list while the engine finishes.
            std::lock_guard<std::mutex> lock(facadesMutex);
            for (Mp3PlayerFacade* facade : facades) {
                if (facade->player_ == player && facade->exitSemaphore_) {
                    exit = facade->exitSemaphore_;
                    break;
                }
            }
        }
        if (exit) {
            // Only the rest of the time is spent here: with a limit of 1500 ms and 20 ms gone, the
            // semaphore is waited for at most 1480 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() > 0 && exit->WaitFor(int32_t(left.count()))) exit->Signal();  // for any other waiter
        }
        // The semaphore is signalled just before the event thread ends.
        while (player->IsRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (player->IsRunning()) return false;
    }
    {
        // The pointers go before the Player does, so a command that comes later reads null and
        // returns 0.
        std::lock_guard<std::mutex> lock(facadesMutex);
        for (Mp3PlayerFacade* facade : facades) {
            if (facade->player_ != player) continue;
            facade->player_ = nullptr;
            facade->exitSemaphore_ = nullptr;
        }
    }
    delete player;
    return true;
}

bool Mp3PlayerFacade::ShutdownAll(uint32_t milliseconds) {
    // The Player is stopped while the facades are still listed, since its semaphore is found
    // through them. It also leaves player_ null in them, so the deletes below have no Player to
    // stop again.
    if (Player* player = Player::Existing()) {
        if (!StopPlayer(player, milliseconds)) return false;
    }
    std::vector<Mp3PlayerFacade*> all;
    {
        std::lock_guard<std::mutex> lock(facadesMutex);
        // The list is emptied under the lock and the facades are deleted outside it, because each
        // destructor takes the same lock.
        all.swap(facades);
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
    return true;
}

int32_t Mp3PlayerFacade::Post(EventType type) {
    // One read of the atomic serves both the test and the call; a second read could give null
    // after the test had passed.
    Player* player = player_;
    if (!player) return 0;
    return player->PostEvent(NewSmall<Event>(type));
}

int32_t Mp3PlayerFacade::WaitForExit() {
    // Without a semaphore, because none could be made or the Player has ended, this returns at
    // once.
    if (Semaphore* exit = exitSemaphore_) exit->Wait();
    return 0;
}

int32_t Mp3PlayerFacade::SignalExit() {
    if (Semaphore* exit = exitSemaphore_) exit->Signal();
    return 0;
}

int32_t Mp3PlayerFacade::Stop() { return Post(kEventStop); }
int32_t Mp3PlayerFacade::Pause() { return Post(kEventPause); }
int32_t Mp3PlayerFacade::Next() { return Post(kEventNext); }
int32_t Mp3PlayerFacade::Previous() { return Post(kEventPrevious); }
int32_t Mp3PlayerFacade::Play() { return Post(kEventPlay); }

int32_t Mp3PlayerFacade::OpenFiles(uintptr_t ownerWindow) {
    std::vector<char> result;
    uint32_t fileOffset = 0;
    if (!showOpenAudioDialog(ownerWindow, &result, &fileOffset)) return 0;
    const std::string list = SelectionToFileList(result.data(), result.size(), fileOffset);
    // Read after the dialog has closed: it may stay open for long, and a Player stopped meanwhile
    // shows here as null.
    Player* player = player_;
    if (player && !list.empty()) player->PlayFiles(list.c_str(), true);
    return 0;
}

int32_t Mp3PlayerFacade::CopyStatus(NowPlayingStatus* status) {
    status_.CopyTo(status);
    return 0;
}

// Answers the Player's question whether it may quit at once, by posting the ready event back, so
// the shutdown doesn't wait on the window thread. Other events only update the status; the event
// is read and not kept.
int32_t Mp3PlayerFacade::PostEvent(const Event* event) {
    if (!event) return 0;
    if (event->type == kEventQueryQuit) {
        if (Player* player = player_) player->PostEvent(NewSmall<Event>(kEventReadyToQuit));
        return 0;
    }
    status_.Update(event);
    return 0;
}

// Tells the two forms apart by the character before fileOffset. "C:\Music\a.mp3" with offset 9 has
// a backslash there and is one path; "C:\Music", NUL, "a.mp3", NUL, "b.mp3" and two NULs, also
// with offset 9, has a NUL there and gives "C:\Music\a.mp3" and "C:\Music\b.mp3".
std::string Mp3PlayerFacade::SelectionToFileList(const char* result, size_t size, uint32_t fileOffset) {
    std::string list;
    // An offset of 0 would make the test below read in front of the buffer, and one at or past the
    // size would read behind it.
    if (!result || size == 0 || fileOffset == 0 || fileOffset >= size) return list;
    const char* end = result + size;
    // The texts of the result, each ended by NUL; an unended one is dropped.
    auto textAt = [end](const char* at, std::string* text) {
        const char* stop = std::find(at, end, '\0');
        if (stop == end) return false;
        text->assign(at, stop);
        return true;
    };
    std::string first;
    if (!textAt(result, &first) || first.empty()) return list;
    if (result[fileOffset - 1] != '\0') {
        // One file: the whole path.
        if (first.size() <= kMaximumPathLength) list.append(first).push_back('\0');
    } else {
        const std::string& folder = first;
        const bool rooted = folder.back() == '\\';  // a drive's root ends in its own backslash
        std::string name;
        // Starts behind the folder's NUL and steps over each name and its NUL; an empty name or
        // the buffer's end stops it.
        for (const char* at = result + folder.size() + 1; at < end && *at; at += name.size() + 1) {
            if (!textAt(at, &name)) break;
            std::string path = folder;
            if (!rooted) path.push_back('\\');
            path += name;
            if (path.size() <= kMaximumPathLength) list.append(path).push_back('\0');
        }
    }
    // This second NUL is the empty entry that ends the list. A list with no paths stays empty,
    // which OpenFiles takes as nothing to play.
    if (!list.empty()) list.push_back('\0');
    return list;
}

#ifndef _WIN32
// There is no file dialog without Windows.
bool showOpenAudioDialog(uintptr_t, std::vector<char>*, uint32_t*) { return false; }
#endif
