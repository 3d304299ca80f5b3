// The screen saver's way to the music engine (with spectrumsource.h, the
// spectrum the panel shows): an interface that posts commands, opens the
// "Open Audio File" dialog and copies the now-playing status, and the calls
// that make the music player and end it.
#pragma once

#include <cstdint>

// What the music panel shows. The title, the length and the track fields
// change when a song starts, the elapsed fields while it plays.
struct NowPlayingStatus {
    static constexpr int kTitleSize = 260;

    int32_t totalFrames = 0;
    float secondsPerFrame = 0;
    int32_t trackCount = 0;
    int32_t trackNumber = 0;  // from 1
    int32_t lengthSeconds = 0;
    int32_t lengthHours = 0;
    int32_t lengthMinutes = 0;
    int32_t lengthSecondsOfMinute = 0;
    char title[kTitleSize] = {};
    int32_t elapsedHours = 0;
    int32_t elapsedMinutes = 0;
    int32_t elapsedSecondsOfMinute = 0;
    float elapsedSeconds = 0;
};
static_assert(sizeof(NowPlayingStatus) == 308, "the music panel reads this record as it stands");

class Mp3PlayerInterface {
public:
    virtual ~Mp3PlayerInterface() = default;
    // Nothing in the saver calls these two.
    virtual int32_t WaitForExit() = 0;
    virtual int32_t SignalExit() = 0;
    // Each posts its command to the player and returns at once.
    virtual int32_t Stop() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Next() = 0;
    virtual int32_t Previous() = 0;
    virtual int32_t Play() = 0;
    // A modal file dialog on the caller's thread; the chosen files replace the playlist and play.
    virtual int32_t OpenFiles(uintptr_t ownerWindow) = 0;
    // The whole record when a different song is playing than the one the
    // record holds, else only its elapsed fields.
    virtual int32_t CopyStatus(NowPlayingStatus* status) = 0;
};

// A music player for the list of NUL-terminated paths ended by an empty one
// (null or empty: an empty playlist); `window` is the host's top-level
// window for the sound output. The player lives until shutdownMp3Players;
// null only when memory is exhausted.
Mp3PlayerInterface* createMp3Player(const char* fileList, uintptr_t window = 0);

// How long the end of the music may take when the saver ends.
inline constexpr uint32_t kMusicShutdownMilliseconds = 1500;

// Ends the process's music: stops the song, finishes the engine's quit
// handshake and joins its threads, waiting at most `milliseconds`, then
// frees every player made. False when the engine did not finish in time:
// it is then left as it is.
bool shutdownMp3Players(uint32_t milliseconds);
