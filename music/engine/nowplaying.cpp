/*
 * Keeps the latest song data from the Player's events and hands it to the panel's record. Update
 * writes three separate groups of fields, one for each event type it knows, and raises serial_
 * with each track. CopyTo compares that serial and two fields with the last copy to choose between
 * the whole record and the elapsed time alone.
 */
#include "music/engine/nowplaying.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "music/engine/events.h"

namespace {

// Whole seconds towards zero; a length that is no number or out of range counts as 0.
int32_t wholeSeconds(float seconds) {
    // Written as a negated comparison so that NaN is caught too; the upper bound is 2^31, the
    // first value an int32_t can't hold.
    if (!(seconds >= 0) || seconds >= 2147483648.0f) return 0;
    return int32_t(std::trunc(seconds));
}

}  // namespace

void NowPlaying::Update(const Event* event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(mutex_);
    switch (event->type) {
        case kEventTrackInfo: {
            const auto* track = static_cast<const TrackInfoEvent*>(event);
            status_.lengthSeconds = wholeSeconds(track->lengthSeconds);
            // For 3725 seconds: 3725 / 3600 is 1 hour, 62 - 60 is 2 minutes, and 3725 % 60 is 5
            // seconds.
            status_.lengthHours = status_.lengthSeconds / 3600;
            status_.lengthMinutes = status_.lengthSeconds / 60 - status_.lengthHours * 60;
            status_.lengthSecondsOfMinute = status_.lengthSeconds % 60;
            status_.trackCount = track->trackCount;
            status_.trackNumber = track->trackNumber;
            // The search stops after 259 characters, which leaves room for the NUL; a longer path
            // is cut.
            const char* end = std::find(track->path, track->path + sizeof status_.title - 1, '\0');
            const size_t length = size_t(end - track->path);
            std::memcpy(status_.title, track->path, length);
            status_.title[length] = '\0';
            ++serial_;
            break;
        }
        case kEventElapsedTime: {
            const auto* elapsed = static_cast<const ElapsedTimeEvent*>(event);
            status_.elapsedHours = elapsed->hours;
            status_.elapsedMinutes = elapsed->minutes;
            status_.elapsedSecondsOfMinute = elapsed->seconds;
            status_.elapsedSeconds = elapsed->elapsedSeconds;
            break;
        }
        case kEventMpegFormat: {
            const auto* format = static_cast<const MpegFormatEvent*>(event);
            status_.totalFrames = format->totalFrames;
            status_.secondsPerFrame = format->secondsPerFrame;
            break;
        }
        default:
            break;
    }
}

void NowPlaying::CopyTo(NowPlayingStatus* record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The stream format comes in an event of its own that doesn't raise serial_; comparing
    // totalFrames picks up a new frame count that arrives after the track was copied.
    if (record->trackCount == status_.trackCount && record->totalFrames == status_.totalFrames &&
        copiedSerial_ == serial_) {
        record->elapsedHours = status_.elapsedHours;
        record->elapsedMinutes = status_.elapsedMinutes;
        record->elapsedSecondsOfMinute = status_.elapsedSecondsOfMinute;
        record->elapsedSeconds = status_.elapsedSeconds;
        return;
    }
    *record = status_;
    copiedSerial_ = serial_;
}
