/*
 * Checks the input state kept between window messages. KeyState holds separate entries for keys
 * that are down and characters that were typed; is-calls only look, while take-calls also clear,
 * so that a key press acts once. MouseState is fed raw messages and keeps the last position, the
 * last movement and a set of button and drag flags, each message building on the state the earlier
 * ones left.
 */
#include "input/keystate.h"
#include "input/mousestate.h"
#include "input/windowmessages.h"

#include <gtest/gtest.h>

TEST(KeyState, TablesStartClearAndIgnoreCodesBeyondTheTable) {
    KeyState keys;
    for (unsigned c = 0; c < KeyState::kTableSize; ++c) {
        // ASSERT stops at the first entry that is set, instead of reporting every later code as
        // well.
        ASSERT_FALSE(keys.isDown(c));
        ASSERT_FALSE(keys.isTyped(c));
    }
    keys.press(256);
    keys.type(0x1234);
    EXPECT_FALSE(keys.isDown(256));
    EXPECT_FALSE(keys.isTyped(0x1234));
    EXPECT_FALSE(keys.takeDown(300));
}

TEST(KeyState, OneShotTakeClearsOnlyItsEntry) {
    KeyState keys;
    keys.press('F');
    keys.press(vk::kShift);
    keys.type('=');
    keys.type('-');
    EXPECT_TRUE(keys.takeDown('F'));
    EXPECT_FALSE(keys.takeDown('F'));      // acted once
    EXPECT_TRUE(keys.isDown(vk::kShift));  // state readers never clear
    EXPECT_TRUE(keys.isDown(vk::kShift));
    EXPECT_TRUE(keys.takeTyped('='));
    EXPECT_FALSE(keys.isTyped('='));
    EXPECT_TRUE(keys.isTyped('-'));
    // Auto-repeat sets the entry again, and it acts again.
    keys.press('F');
    EXPECT_TRUE(keys.takeDown('F'));
}

// A typed character outlives the release of a key, so it can still be taken afterwards.
TEST(KeyState, ReleaseClearsTheDownEntryOnly) {
    KeyState keys;
    keys.press(vk::kUp);
    keys.type('u');
    keys.release(vk::kUp);
    EXPECT_FALSE(keys.isDown(vk::kUp));
    EXPECT_TRUE(keys.isTyped('u'));
}

namespace {
// Packs a point as mouse messages carry it, x in the low 16 bits and y in the high 16. The masks
// keep a negative x from spilling into y: (-1, -2) becomes 0xFFFEFFFF.
intptr_t packPoint(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
}  // namespace

TEST(MouseState, MoveRecordsPositionAndDelta) {
    MouseState m;
    m.handleMessage(nullptr, kMsgMouseMove, 0, packPoint(100, 50));
    m.handleMessage(nullptr, kMsgMouseMove, 0, packPoint(90, 70));
    EXPECT_EQ(m.x, 90);
    EXPECT_EQ(m.y, 70);
    EXPECT_EQ(m.dx, -10);
    EXPECT_EQ(m.dy, 20);
    // Other messages leave the delta alone.
    m.handleMessage(nullptr, kMsgKeyDown, 0, 0);
    EXPECT_EQ(m.dx, -10);
    EXPECT_EQ(m.flags, 0);
}

// Each 16-bit half is read without a sign, so -1 arrives as 65536 - 1 = 65535.
TEST(MouseState, NegativeClientCoordinatesReadAsLargePositive) {
    MouseState m;
    m.handleMessage(nullptr, kMsgMouseMove, 0, packPoint(-1, -2));
    EXPECT_EQ(m.x, 65535);
    EXPECT_EQ(m.y, 65534);
}

// A drag bit needs a held button and a move that changes the position. Pressing the right button
// during a left drag adds only its button bit; its drag bit waits for the next real move.
// Releasing a button clears both of its bits and leaves the other button's alone.
TEST(MouseState, DragBitsFollowHeldButtonsAndMoves) {
    struct Step {
        unsigned message;
        int x, y;
        int flagsAfter;
    };
    // The steps run in order on one MouseState, so inserting or moving a row changes what the
    // later ones expect.
    const Step steps[] = {
        {kMsgMouseMove, 10, 10, 0},
        {kMsgLeftButtonDown, 0, 0, MouseState::kLeftButton},
        {kMsgMouseMove, 10, 10, MouseState::kLeftButton},  // same place: no drag
        {kMsgMouseMove, 12, 10, MouseState::kLeftButton | MouseState::kLeftDrag},
        {kMsgRightButtonDown, 0, 0, MouseState::kLeftButton | MouseState::kLeftDrag | MouseState::kRightButton},
        {kMsgMouseMove, 13, 11,
         MouseState::kLeftButton | MouseState::kLeftDrag | MouseState::kRightButton | MouseState::kRightDrag},
        {kMsgLeftButtonUp, 0, 0, MouseState::kRightButton | MouseState::kRightDrag},
        {kMsgMiddleButtonDown, 0, 0, MouseState::kRightButton | MouseState::kRightDrag},  // ignored
        {kMsgRightButtonUp, 0, 0, 0},
        // A lost capture or focus: the release may never come, so every button is up.
        {kMsgLeftButtonDown, 0, 0, MouseState::kLeftButton},
        {kMsgMouseMove, 20, 10, MouseState::kLeftButton | MouseState::kLeftDrag},
        {kMsgCaptureChanged, 0, 0, 0},
        {kMsgMouseMove, 30, 10, 0},
        {kMsgRightButtonDown, 0, 0, MouseState::kRightButton},
        {kMsgMouseMove, 31, 10, MouseState::kRightButton | MouseState::kRightDrag},
        {kMsgKillFocus, 0, 0, 0},
        {kMsgMouseMove, 40, 10, 0},
    };
    MouseState m;
    int i = 0;
    for (const Step& s : steps) {
        // Button messages carry point (0, 0) here. If a press updated the position, the following
        // move to (10, 10) would count as a drag, which the third step rules out.
        m.handleMessage(nullptr, s.message, 0, s.message == kMsgMouseMove ? packPoint(s.x, s.y) : 0);
        EXPECT_EQ(m.flags, s.flagsAfter) << "step " << i;
        ++i;
    }
}
