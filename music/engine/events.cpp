/*
 * Holds the event code that allocates, copies or deletes. The text factories turn a failed
 * allocation into null, so their callers meet no exception, and a TrackInfoEvent deletes the
 * sub-events it took unless keepSubEvents hands them on.
 */
#include "music/engine/events.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "coms/faultpoint.h"

TrackInfoEvent::~TrackInfoEvent() {
    if (keepSubEvents) return;
    for (Event* event : subEvents) delete event;
}

bool TrackInfoEvent::AddSubEvent(Event* event) {
    try {
        subEvents.push_back(event);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TrackInfoEvent::SetPath(const char* text) {
    // One byte of path stays free for the terminator: 600 characters are cut to 511 and the zero
    // goes to path[511]. Null gives an empty path.
    const size_t length = text ? std::min(std::strlen(text), size_t(kPathLength)) : 0;
    if (length) std::memcpy(path, text, length);
    path[length] = '\0';
}

ErrorTextEvent* ErrorTextEvent::Create(const char* text) {
    if (faultAt(FaultKind::kSmallAllocation)) return nullptr;
    try {
        return new ErrorTextEvent(text);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

StatusTextEvent* StatusTextEvent::Create(const char* text) {
    if (faultAt(FaultKind::kSmallAllocation)) return nullptr;
    try {
        return new StatusTextEvent(text);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

EqualizerEvent::EqualizerEvent(const float* bandGains, bool isEnabled, bool givesGains)
    : Event(kEventEqualizer), enabled(isEnabled), setsGains(givesGains) {
    if (bandGains) std::copy(bandGains, bandGains + 32, gains);
}
