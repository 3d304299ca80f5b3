// Everything that happens in the player engine travels as an event: commands
// and notices to the Player (EventTarget), notices from the Player to its user
// interfaces (PlayerUi), and frame events inside the decoded-frame ring from
// the decoder to the output. The two families have types of their own, so a
// frame event can reach neither the Player nor a user interface. The final
// receiver of an event deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DecoderStage;
class InputStage;
class Playlist;

enum class EventType : int32_t {
    kEventStop = 1,
    kEventPlay = 2,
    kEventNext = 3,
    kEventPrevious = 4,
    kEventPause = 5,
    kEventPlayPaused = 6,
    kEventQuit = 7,
    kEventQueryQuit = 8,
    kEventReadyToQuit = 10,
    kEventPlaylistDone = 11,
    kEventSongDone = 12,
    kEventTrackInfo = 18,
    kEventElapsedTime = 19,
    kEventStopped = 20,
    kEventPaused = 21,
    kEventUnpause = 22,
    kEventTogglePause = 24,
    kEventPlaying = 26,
    kEventSeek = 27,
    kEventErrorText = 28,
    kEventMpegFormat = 29,
    kEventShuffleChanged = 34,
    kEventEntryUpdated = 36,
    kEventEqualizer = 38,
    kEventGetVolume = 40,
    kEventSetVolume = 41,
    kEventBufferStatus = 44,
    kEventStatusText = 46,
    kEventVolumeLevel = 47,
    kEventEntryAdded = 58,
    kEventEntriesRemoved = 59,
    kEventCurrentEntry = 60,
    kEventQueryState = 66,
    kEventEntriesAdded = 76,
    kEventStopAfterError = 77,
};
using enum EventType;

enum class FrameEventType : int32_t {
    kFrameEventConfig = 0,
    kFrameEventNumber = 1,
    kFrameEventReset = 2,
    kFrameEventEndOfStream = 3,
};
using enum FrameEventType;

// An event to the Player or from it; a plain event carries only its type.
class Event {
public:
    explicit Event(EventType eventType) : type(eventType) {}
    virtual ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    const EventType type;
    // The pipeline that sent it: each song's stages stamp the number the
    // Player gave them, so that a late event of a dropped pipeline is known
    // as such. 0 for events that no pipeline sent.
    uint32_t generation = 0;
    // The next event in the Player's queue while this one waits there.
    Event* queueNext = nullptr;
};

// An event inside the decoded-frame ring; kFrameEventReset is a plain one.
class FrameEvent {
public:
    explicit FrameEvent(FrameEventType eventType) : type(eventType) {}
    virtual ~FrameEvent() = default;
    FrameEvent(const FrameEvent&) = delete;
    FrameEvent& operator=(const FrameEvent&) = delete;

    const FrameEventType type;
};

struct PcmFormat {
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;       // Hz
    int32_t frameBytes = 0;       // channels x bitsPerSample / 8 x samplesPerFrame
    int32_t samplesPerFrame = 0;  // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
};

// --- frame events ---------------------------------------------------------

class OutputConfigEvent final : public FrameEvent {
public:
    explicit OutputConfigEvent(const PcmFormat& pcm) : FrameEvent(kFrameEventConfig), format(pcm) {}
    const PcmFormat format;
};

class FrameNumberEvent final : public FrameEvent {
public:
    explicit FrameNumberEvent(int32_t number) : FrameEvent(kFrameEventNumber), frameNumber(number) {}
    const int32_t frameNumber;  // the next decoded frame, from 0
};

class EndOfStreamEvent final : public FrameEvent {
public:
    EndOfStreamEvent() : FrameEvent(kFrameEventEndOfStream) {}
};

// --- events with data ------------------------------------------------------

class MpegFormatEvent : public Event {
public:
    MpegFormatEvent() : Event(kEventMpegFormat) {}
    int32_t totalFrames = 0;
    float secondsPerFrame = 0;
    int32_t frameSize = 0;
    int32_t bitrate = 0;  // 0 when the stream has a Xing header
    int32_t sampleRate = 0;
    int32_t layer = 0;    // 1, 2 or 3
    int32_t version = 0;  // 1, 2, or 3 for MPEG 2.5
    int32_t channels = 0;
    int32_t copyStatus = 0;
    int32_t protection = 0;
    int32_t emphasis = 0;
    int32_t mode = 0;
    int32_t modeExtension = 0;
};

class TrackInfoEvent final : public Event {
public:
    static constexpr int kPathLength = 511;

    TrackInfoEvent() : Event(kEventTrackInfo) {}
    // Deletes the sub-events unless keepSubEvents is set.
    ~TrackInfoEvent() override;

    // Takes the sub-event; false (it stays the caller's) when memory runs out.
    bool AddSubEvent(Event* event);
    // Keeps the first kPathLength characters.
    void SetPath(const char* text);

    std::vector<Event*> subEvents;
    float lengthSeconds = 0;
    int32_t trackNumber = 0;  // 1-based, filled in by the Player
    int32_t trackCount = 0;   // filled in by the Player
    char path[kPathLength + 1] = {};
    bool keepSubEvents = false;
};

class ElapsedTimeEvent final : public Event {
public:
    ElapsedTimeEvent() : Event(kEventElapsedTime) {}
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    float elapsedSeconds = 0;
};

// An event that carries its own copy of a text.
class TextEvent : public Event {
public:
    const std::string text;

protected:
    TextEvent(EventType eventType, const char* message) : Event(eventType), text(message ? message : "") {}
};

class ErrorTextEvent final : public TextEvent {
public:
    // Null when memory runs out.
    static ErrorTextEvent* Create(const char* text);

private:
    explicit ErrorTextEvent(const char* message) : TextEvent(kEventErrorText, message) {}
};

class StatusTextEvent final : public TextEvent {
public:
    static StatusTextEvent* Create(const char* text);

private:
    explicit StatusTextEvent(const char* message) : TextEvent(kEventStatusText, message) {}
};

class BufferStatusEvent final : public Event {
public:
    BufferStatusEvent(bool isBuffering, int32_t input, int32_t output)
        : Event(kEventBufferStatus), buffering(isBuffering), inputPercent(input), outputPercent(output) {}
    const bool buffering;
    const int32_t inputPercent;   // fill of the file ring
    const int32_t outputPercent;  // fill of the decoded-frame ring
};

class VolumeLevelEvent final : public Event {
public:
    explicit VolumeLevelEvent(int32_t percent) : Event(kEventVolumeLevel), volume(percent) {}
    const int32_t volume;
};

class SeekEvent final : public Event {
public:
    explicit SeekEvent(int32_t frame) : Event(kEventSeek), frameNumber(frame) {}
    const int32_t frameNumber;
};

class SetVolumeEvent final : public Event {
public:
    explicit SetVolumeEvent(int32_t value) : Event(kEventSetVolume), percent(value) {}
    const int32_t percent;
};

// Carries a copy of the gains, so the sender's array may go at once.
class EqualizerEvent final : public Event {
public:
    EqualizerEvent(const float* bandGains, bool isEnabled, bool givesGains);
    float gains[32] = {};
    const bool enabled;
    const bool setsGains;  // true: hand the gains to the decoder; false: switch the equaliser on or off
};

// Playlist entries travel by id: an entry may be gone by the time its event
// is handled, and an id cannot dangle. The playlist gives each entry an id
// that is never reused, and receivers look entries up through it.
using PlaylistEntryId = uint32_t;

class ShuffleChangedEvent final : public Event {
public:
    ShuffleChangedEvent(bool isShuffled, Playlist* list)
        : Event(kEventShuffleChanged), shuffle(isShuffled), playlist(list) {}
    const bool shuffle;
    Playlist* const playlist;
};

class EntryEvent : public Event {
public:
    const PlaylistEntryId entry;
    Playlist* const playlist;

protected:
    EntryEvent(EventType eventType, PlaylistEntryId id, Playlist* list) : Event(eventType), entry(id), playlist(list) {}
};

class EntryAddedEvent final : public EntryEvent {
public:
    EntryAddedEvent(PlaylistEntryId id, Playlist* list) : EntryEvent(kEventEntryAdded, id, list) {}
};

class EntryUpdatedEvent final : public EntryEvent {
public:
    EntryUpdatedEvent(PlaylistEntryId id, Playlist* list) : EntryEvent(kEventEntryUpdated, id, list) {}
};

class CurrentEntryEvent final : public EntryEvent {
public:
    CurrentEntryEvent(PlaylistEntryId id, Playlist* list) : EntryEvent(kEventCurrentEntry, id, list) {}
};

class EntriesAddedEvent final : public Event {
public:
    explicit EntriesAddedEvent(Playlist* list) : Event(kEventEntriesAdded), playlist(list) {}
    std::vector<PlaylistEntryId> entries;
    Playlist* const playlist;
};

class EntriesRemovedEvent final : public Event {
public:
    explicit EntriesRemovedEvent(Playlist* list) : Event(kEventEntriesRemoved), playlist(list) {}
    std::vector<PlaylistEntryId> entries;  // of entries that are gone
    Playlist* const playlist;
    std::vector<int32_t> indexes;  // their former positions, in the same order
};

// --- delivery --------------------------------------------------------------

// The Player as the receiver of every command and notice.
class EventTarget {
public:
    // Takes the event (null is allowed: a sender out of memory posts null) and answers 0.
    virtual int32_t PostEvent(Event* event) = 0;
    virtual ~EventTarget() = default;
    // The Player keeps no registries of decoders or inputs: both answer null.
    virtual DecoderStage* FindDecoderByExtension(const char* path) { return nullptr; }
    virtual InputStage* FindInputForUrl(const char* url, bool flag) { return nullptr; }
};

// A user interface registered with the Player: handles each event at once, on
// the Player's thread, and does not delete it.
class PlayerUi {
public:
    virtual int32_t PostEvent(const Event* event) = 0;
    // Nothing calls it; it and the destructor after it keep the interface's
    // slot order.
    virtual int32_t Reserved() { return 0; }
    virtual ~PlayerUi() = default;
};
