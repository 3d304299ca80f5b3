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
    // As Mp3PlayerInterface::CopyStatus.
    void CopyTo(NowPlayingStatus* record);

private:
    std::mutex mutex_;
    NowPlayingStatus status_;
};
