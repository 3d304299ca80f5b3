// What events own and copy, and the two event families kept apart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "music/engine/events.h"

namespace {

// A frame event can go neither to the Player nor to a user interface, and
// the two sets of type numbers do not compare.
static_assert(!std::is_convertible_v<FrameEvent*, Event*>);
static_assert(!std::is_convertible_v<Event*, FrameEvent*>);
static_assert(!std::is_convertible_v<FrameEventType, EventType>);
// An event type does not turn into a number by itself, which is why the next check needs its
// casts.
static_assert(!std::is_convertible_v<EventType, int32_t>);
// The two families reuse the same numbers, so a bare number cannot tell a frame event from a
// player event; only the C++ types keep them apart.
static_assert(static_cast<int32_t>(kFrameEventNumber) == static_cast<int32_t>(kEventStop));

// Counts its own deletions in an int of the test, which has to outlive the event because the
// destructor writes to it.
class CountedFormat final : public MpegFormatEvent {
public:
    explicit CountedFormat(int* deleted) : deleted_(deleted) {}
    ~CountedFormat() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(Events, TrackInfoOwnsItsSubEventsAndCutsItsPath) {
    int deleted = 0;
    auto* info = new TrackInfoEvent;
    // Adding hands the format event over: the test does not delete it.
    ASSERT_TRUE(info->AddSubEvent(new CountedFormat(&deleted)));
    delete info;
    EXPECT_EQ(deleted, 1) << "deleting the track event deletes its format event";

    // This one lives on the stack, so a track event that deleted it would be deleting memory that
    // never came from new.
    CountedFormat kept(&deleted);
    {
        TrackInfoEvent keeping;
        keeping.AddSubEvent(&kept);
        // The flag is read when the track event is destroyed, so it has to be set before the block
        // ends.
        keeping.keepSubEvents = true;
    }
    EXPECT_EQ(deleted, 1) << "unless it keeps them";

    TrackInfoEvent track;
    // The path is 3 + 600 + 4 = 607 characters; the first 511 stay, so the extension is lost.
    const std::string longPath = "C:\\" + std::string(600, 'a') + ".mp3";
    track.SetPath(longPath.c_str());
    EXPECT_EQ(std::string(track.path), longPath.substr(0, 511));
    track.SetPath("C:\\music\\a.mp3");
    EXPECT_STREQ(track.path, "C:\\music\\a.mp3");
    // Null clears the path set just before instead of leaving it in place.
    track.SetPath(nullptr);
    EXPECT_STREQ(track.path, "");
}

TEST(Events, TextsAndGainsAreCopies) {
    char message[] = "Internal playback error.";
    std::unique_ptr<ErrorTextEvent> error(ErrorTextEvent::Create(message));
    std::unique_ptr<StatusTextEvent> status(StatusTextEvent::Create("Filling the buffer..."));
    // The source is overwritten except for its closing NUL, so an event that only pointed at it
    // would now read as a row of x.
    std::memset(message, 'x', sizeof message - 1);
    ASSERT_TRUE(error && status);
    EXPECT_EQ(error->text, "Internal playback error.");
    EXPECT_EQ(error->type, kEventErrorText);
    EXPECT_EQ(status->text, "Filling the buffer...");
    EXPECT_EQ(status->type, kEventStatusText);

    float gains[32];
    // Steps of a half are exact in a float, so the last gain, 31 * 0.5 = 15.5, can be compared for
    // equality.
    for (int i = 0; i < 32; ++i) gains[i] = 0.5f * float(i);
    EqualizerEvent equalizer(gains, true, true);
    for (float& g : gains) g = -1;
    EXPECT_EQ(equalizer.gains[31], 15.5f);
    EXPECT_EQ(equalizer.gains[0], 0.0f);
}

}  // namespace
