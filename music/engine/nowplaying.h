// The now-playing status as a music facade keeps it: written from the
// Player's events on its event thread, copied on the window thread, both
// under a small lock of its own, so a copy never sees half a title.
#pragma once

#include <mutex>

#include "music/engine/mp3playerinterface.h"

class Event;

class NowPlaying {
public:
    // Takes what the track information, the stream format and the elapsed time carry; other events change nothing.
    void Update(const Event* event);
    // As Mp3PlayerInterface::CopyStatus. The music panel is the one reader:
    // the last whole copy tells which song its record holds.
    void CopyTo(NowPlayingStatus* record);

private:
    std::mutex mutex_;
    NowPlayingStatus status_;
    // One more with every song that starts; a copy whose serial is behind
    // takes the whole record, also when two songs have the same length and place.
    uint32_t serial_ = 0;
    uint32_t copiedSerial_ = 0;
};
