/*
 * Checks the saver's decisions as plain functions, without a window or device: messages, key codes
 * and modes go in, and a verdict comes back for the caller to act on. What must last between
 * messages belongs to the caller and is changed in place: the KeyState tables by applyKeyMessage,
 * the maximised flag by sizeMessagePostsExitSizeMove. The effect of a key message goes on to
 * applicationInterrupts, whose answer has to agree with the framework's endingActionFor.
 */
#include "source/saverapp_rules.h"

#include <gtest/gtest.h>

#include "framework/frameworkrules.h"
#include "input/mousestate.h"

TEST(SaverAppRules, DeviceSettingTable) {
    const uint32_t vs11 = vertexShaderVersion(1, 1);
    const uint32_t vs10 = vertexShaderVersion(1, 0);
    const uint32_t vs20 = vertexShaderVersion(2, 0);
    struct Case {
        uint32_t vs;
        uint32_t flags;
        bool accepted;
    };
    // Software processing is accepted whatever the shader version, even 0. Mixed processing needs
    // at least 1.1, while hardware processing and flags of 0 are refused. An extra bit such as
    // multithreaded does not change the verdict, so the flags have to be tested by bit and not
    // compared whole.
    const Case cases[] = {
        {0, kCreateSoftwareVertexProcessing, true},
        {vs20, kCreateSoftwareVertexProcessing, true},
        {vs11, kCreateMixedVertexProcessing, true},
        {vs20, kCreateMixedVertexProcessing, true},
        {vs10, kCreateMixedVertexProcessing, false},
        {0, kCreateMixedVertexProcessing, false},
        {vs20, kCreateHardwareVertexProcessing, false},
        {vs20, kCreateHardwareVertexProcessing | kCreatePureDevice, false},
        {vs20, 0, false},
        {vs10, kCreateSoftwareVertexProcessing | kCreateMultithreaded, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptsDeviceSetting(c.vs, c.flags), c.accepted) << std::hex << c.vs << " " << c.flags;
}

TEST(SaverAppRules, KeyMessagesFillTheTables) {
    KeyState keys;
    KeyMessageEffect e = applyKeyMessage(keys, kMsgKeyDown, vk::kUp);
    EXPECT_FALSE(e.interrupt);
    EXPECT_FALSE(e.interactive);
    EXPECT_TRUE(keys.isDown(vk::kUp));
    applyKeyMessage(keys, kMsgKeyUp, vk::kUp);
    EXPECT_FALSE(keys.isDown(vk::kUp));

    e = applyKeyMessage(keys, kMsgKeyDown, vk::kEscape);
    EXPECT_TRUE(e.interrupt);
    EXPECT_TRUE(keys.isDown(vk::kEscape));  // set in every case
    e = applyKeyMessage(keys, kMsgKeyDown, vk::kF1);
    EXPECT_TRUE(e.interactive);
    EXPECT_FALSE(e.interrupt);
    EXPECT_TRUE(keys.isDown(vk::kF1));

    applyKeyMessage(keys, kMsgChar, '=');
    EXPECT_TRUE(keys.isTyped('='));
    EXPECT_FALSE(keys.isDown('='));
    // Codes beyond the tables are not stored, whatever their size.
    applyKeyMessage(keys, kMsgChar, 0x1F600);
    applyKeyMessage(keys, kMsgKeyDown, ~std::uintptr_t(0));
    // Cut to its low byte, 0x1F600 would be 0 and mark the first cell. The code therefore has to
    // be compared with the table size at full width before it serves as an index.
    for (unsigned c = 0; c < KeyState::kTableSize; ++c) {
        if (c == '=') continue;
        EXPECT_FALSE(keys.isTyped(c)) << c;
    }
    // Other messages leave the tables alone.
    applyKeyMessage(keys, kMsgLeftButtonDown, 'A');
    EXPECT_FALSE(keys.isDown('A'));
}

TEST(SaverAppRules, ActivityResetsIdleForKeysButtonsAndMoves) {
    EXPECT_TRUE(isUserActivity(kMsgKeyDown));
    EXPECT_TRUE(isUserActivity(kMsgLeftButtonDown));
    EXPECT_TRUE(isUserActivity(kMsgRightButtonDown));
    EXPECT_TRUE(isUserActivity(kMsgMiddleButtonDown));
    EXPECT_TRUE(isUserActivity(kMsgMouseMove));
    EXPECT_FALSE(isUserActivity(kMsgKeyUp));
    // The key press that leads to a character has already counted as activity, so the character
    // message need not.
    EXPECT_FALSE(isUserActivity(kMsgChar));
    EXPECT_FALSE(isUserActivity(kMsgLeftButtonUp));
}

TEST(SaverAppRules, ViewStateIsSavedAfterTestAndInteractiveRuns) {
    EXPECT_TRUE(savesViewState(kModeTest, 0));
    EXPECT_TRUE(savesViewState(kModeFullScreen, 1));
    // The second value is a flag where anything but zero counts, so 3 serves as well as 1. Test
    // mode saves even with 0.
    EXPECT_TRUE(savesViewState(kModePreview, 3));
    EXPECT_FALSE(savesViewState(kModeFullScreen, 0));
    EXPECT_FALSE(savesViewState(kModePreview, 0));
}

TEST(SaverAppRules, WindowIsShownAtTheSecondFrameKeepingMaximised) {
    EXPECT_EQ(showAtFrame(0, false), FrameShow::kNone);
    EXPECT_EQ(showAtFrame(1, false), FrameShow::kNormal);
    EXPECT_EQ(showAtFrame(1, true), FrameShow::kMaximised);
    EXPECT_EQ(showAtFrame(2, true), FrameShow::kNone);
}

TEST(SaverAppRules, MaximiseAndRestoreEachAskForOneResize) {
    int maximised = 0;
    EXPECT_FALSE(sizeMessagePostsExitSizeMove(kSizeRestored, maximised));
    EXPECT_TRUE(sizeMessagePostsExitSizeMove(kSizeMaximised, maximised));
    // The flag is both input and output: maximising sets it and restoring clears it, so a repeated
    // restored message finds 0 and asks for nothing. Windows also sends restored during an
    // ordinary drag, which ends with an exit message of its own.
    EXPECT_EQ(maximised, 1);
    EXPECT_TRUE(sizeMessagePostsExitSizeMove(kSizeRestored, maximised));
    EXPECT_EQ(maximised, 0);
    EXPECT_FALSE(sizeMessagePostsExitSizeMove(kSizeRestored, maximised));
    EXPECT_FALSE(sizeMessagePostsExitSizeMove(1 /* minimised */, maximised));
}

// Escape asks for the user interrupt once per press, in every mode: either
// the application or the framework's ending rules ask, never both (a second
// request would show a refused Windows 9x password prompt again at once).
TEST(SaverAppRules, EscapeAsksForTheInterruptOnce) {
    KeyState keys;
    for (RunMode mode : {kModePreview, kModeFullScreen, kModeTest}) {
        for (bool interactive : {false, true}) {
            SaverFrameworkState state;
            state.runMode = mode;
            const KeyMessageEffect effect = applyKeyMessage(keys, kMsgKeyDown, vk::kEscape);
            ASSERT_TRUE(effect.interrupt);
            // The sum shows both ways to go wrong: 0 would mean that Escape is lost, 2 that both
            // sides ask. Which side asks is left open here.
            const int requests =
                int(applicationInterrupts(effect, state, interactive)) +
                int(endingActionFor(state, kMsgKeyDown, vk::kEscape, 0, interactive) == EndingAction::kUserInterrupt);
            EXPECT_EQ(requests, 1) << "mode " << mode << (interactive ? " interactive" : "");
        }
    }
    // Other keys leave the application out of it.
    SaverFrameworkState test;
    test.runMode = kModeTest;
    EXPECT_FALSE(applicationInterrupts(applyKeyMessage(keys, kMsgKeyDown, 'A'), test, false));
}
