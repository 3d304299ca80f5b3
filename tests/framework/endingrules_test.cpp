/*
 * Checks the ending of a saver run in two stages: the rule that turns one window message into an
 * ending action, and the functions that carry the ending out. EndingTest sends single messages to
 * endingActionFor and compares the returned action. InterruptTest prepares a state with one device
 * and calls userInterrupt or endSaver on a FakeHost, whose log then shows which calls were made
 * and in what order. The mouse rule keeps its last position in the global lastMousePosition, so
 * EndingTest holds that in a SavedGlobal and resets it before each test.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "tests/rig/savedglobal.h"

namespace {

// Packs a position as a mouse message carries it, x in the low 16 bits and y in the high 16. The
// masks keep the sign bits of a negative x out of y's half: point(-3, -4) gives 0xFFFCFFFD.
MessageLParam point(int x, int y) {
    return static_cast<MessageLParam>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

class EndingTest : public ::testing::Test {
protected:
    // No test here moves to (-1, -1), so the first move of a test counts as a new position.
    void SetUp() override { lastMousePosition[0] = lastMousePosition[1] = -1; }
    EndingAction act(unsigned message, MessageWParam w = 0, MessageLParam l = 0) {
        return endingActionFor(state_, message, w, l, interactive_);
    }
    // Members are constructed before SetUp runs, so this takes the value from before the reset to
    // -1.
    SavedGlobal<decltype(lastMousePosition)> mouse_{lastMousePosition};
    SaverFrameworkState state_;
    bool interactive_ = false;
};

TEST_F(EndingTest, WhichInputEndsWhichMode) {
    using A = EndingAction;
    const A I = A::kUserInterrupt;
    const A N = A::kNone;
    // The key column covers ordinary and system keys, click covers all three buttons. Messages
    // with the same answer in every mode have no column.
    struct Case {
        RunMode mode;
        bool interactive;
        bool passwordLoaded;
        A key, click, deactivate, suspend;
    };
    const Case cases[] = {
        {kModeFullScreen, false, false, I, I, I, I},
        {kModeFullScreen, true, false, N, N, I, I},  // after F1: only Escape (the app), deactivation, suspend
        {kModeFullScreen, false, true, I, I, I, N},  // with the password check a suspend does not end
        {kModeTest, false, false, N, N, N, I},
        {kModeTest, true, false, N, N, N, I},
        // Preview: the rules ask, userInterrupt ignores it (the host ends a preview).
        {kModePreview, false, false, I, I, I, I},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " interactive " << c.interactive);
        state_.runMode = c.mode;
        // Only a non-null value is wanted, so the address of a data object serves. It is no
        // function and must not be called.
        state_.verifyPassword = c.passwordLoaded ? reinterpret_cast<void*>(&lastMousePosition) : nullptr;
        interactive_ = c.interactive;
        EXPECT_EQ(act(kMsgKeyDown, 'A'), c.key);
        EXPECT_EQ(act(kMsgSysKeyDown, 0x12), c.key);
        for (unsigned button : {kMsgLeftButtonDown, kMsgRightButtonDown, kMsgMiddleButtonDown})
            EXPECT_EQ(act(button), c.click);
        // The first parameter of this message is 0 when the application loses activation and 1
        // when it gains it; only the loss may end a run.
        EXPECT_EQ(act(kMsgActivateApp, 0), c.deactivate);
        EXPECT_EQ(act(kMsgActivateApp, 1), N);
        EXPECT_EQ(act(kMsgPowerBroadcast, kPowerQuerySuspend), c.suspend);
        EXPECT_EQ(act(kMsgPowerBroadcast, 7), N);
        // Destruction gives kEndSaver in every row, even where all other input is ignored, so
        // neither mode nor password check can hold it back.
        EXPECT_EQ(act(kMsgDestroy), A::kEndSaver);
        EXPECT_EQ(act(0x000F), N);  // paint
    }
}

TEST_F(EndingTest, SixthDistinctMousePositionEnds) {
    state_.runMode = kModeFullScreen;
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(act(kMsgMouseMove, 0, point(10 * i, 20)), EndingAction::kNone) << i;
        EXPECT_EQ(act(kMsgMouseMove, 0, point(10 * i, 20)), EndingAction::kNone) << "repeat " << i;
    }
    // Ten messages have arrived but only five positions: a repeat of the last position does not
    // count.
    EXPECT_EQ(state_.mouseMoveCounter, 5u);
    // The sixth position ends the run. Its negative coordinates also check the sign: read as
    // unsigned halves they would be stored as 65533 and 65532.
    EXPECT_EQ(act(kMsgMouseMove, 0, point(-3, -4)), EndingAction::kUserInterrupt);
    EXPECT_EQ(lastMousePosition[0], -3);
    EXPECT_EQ(lastMousePosition[1], -4);
}

TEST_F(EndingTest, MouseMovesNeverEndTestOrInteractiveRuns) {
    // The first round is a plain test run, the second a full-screen run made interactive. Fifty
    // different positions are far beyond the limit of six, and the counter must not even start.
    for (bool f1 : {false, true}) {
        state_ = SaverFrameworkState{};
        state_.runMode = f1 ? kModeFullScreen : kModeTest;
        interactive_ = f1;
        for (int i = 0; i < 50; ++i) EXPECT_EQ(act(kMsgMouseMove, 0, point(i, i)), EndingAction::kNone);
        EXPECT_EQ(state_.mouseMoveCounter, 0u);
    }
}

class InterruptTest : public ::testing::Test {
protected:
    // One slot with a device and both resource groups marked as created, so that every release
    // step has something to do. The width 1280 is a mark by which a recreated device can be
    // recognised.
    void running(RunMode mode) {
        state_.runMode = mode;
        state_.direct3d = fakeDirect3DObject();
        state_.slotCount = 1;
        state_.slots[0].device = fakeDevice(1);
        state_.slots[0].persistentCreated = 1;
        state_.slots[0].volatileCreated = 1;
        state_.slots[0].presentParameters.backBufferWidth = 1280;
    }
    void runningWithPasswordCheck() {
        running(kModeFullScreen);
        state_.windows9x = 1;
        state_.verifyPassword = reinterpret_cast<void*>(&lastMousePosition);
    }
    SaverFrameworkState state_;
    FakeHost host_;
};

TEST_F(InterruptTest, ActsOnlyInTestAndFullScreen) {
    for (RunMode mode : {kModePreview, kModeConfigure, kModeChangePassword}) {
        state_ = SaverFrameworkState{};
        host_ = FakeHost{};
        running(mode);
        userInterrupt(state_, host_, host_);
        EXPECT_TRUE(host_.log.empty()) << mode;
    }
    state_ = SaverFrameworkState{};
    // The host is not replaced here: its log is still empty from the last round of the loop. With
    // a password check already running, further input must not start a second ending.
    running(kModeFullScreen);
    state_.passwordCheckRunning = 1;
    userInterrupt(state_, host_, host_);
    EXPECT_TRUE(host_.log.empty());
}

TEST_F(InterruptTest, EndSaverRunsOnceInOrder) {
    running(kModeFullScreen);
    userInterrupt(state_, host_, host_);  // a key
    endSaver(state_, host_, host_);       // WM_DESTROY of the main window
    endSaver(state_, host_, host_);       // and of the next one
    userInterrupt(state_, host_, host_);
    // Resources go before the device that owns them, the device before Direct3D, and quit comes
    // last. The three later calls must add nothing.
    const std::vector<std::string> expected = {"saverRunning off",
                                               "select 0",
                                               "releaseVolatile",
                                               "destroyPersistent",
                                               "releaseDevice",
                                               "releaseDirect3D",
                                               "shutdownScene",
                                               "freePasswordLibrary",
                                               "quit"};
    EXPECT_EQ(host_.log, expected);
}

TEST_F(InterruptTest, TestModeEndsWithoutTouchingTheSaverRunningState) {
    running(kModeTest);
    userInterrupt(state_, host_, host_);
    EXPECT_EQ(host_.count("saverRunning off"), 0);
    EXPECT_EQ(host_.count("quit"), 1);
}

TEST_F(InterruptTest, Windows9xPasswordAccepted) {
    runningWithPasswordCheck();
    host_.passwordAnswer = 1;
    userInterrupt(state_, host_, host_);
    // The device is gone before the windows are shown for the password. Unlike a plain ending,
    // "saverRunning off" waits for the accepted answer, and the ending that follows does not
    // release the device a second time.
    const std::vector<std::string> expected = {"select 0",
                                               "releaseVolatile",
                                               "destroyPersistent",
                                               "releaseDevice",
                                               "showWindows",
                                               "verify (running)",
                                               "saverRunning off",
                                               "releaseDirect3D",
                                               "shutdownScene",
                                               "freePasswordLibrary",
                                               "quit"};
    EXPECT_EQ(host_.log, expected);
    EXPECT_FALSE(state_.passwordCheckRunning);
}

TEST_F(InterruptTest, Windows9xPasswordRefusedRecreatesTheDevices) {
    runningWithPasswordCheck();
    // passwordAnswer is left at 0, a refusal. Moves counted before the check must not help to end
    // the resumed run, so the counter has to return to 0.
    state_.mouseMoveCounter = 9;
    userInterrupt(state_, host_, host_);
    EXPECT_EQ(host_.count("quit"), 0);
    EXPECT_EQ(host_.count("hideCursor"), 1);
    EXPECT_EQ(state_.mouseMoveCounter, 0u);
    ASSERT_EQ(host_.createdWith.size(), 1u);
    EXPECT_EQ(host_.createdWith[0].backBufferWidth, 1280u);  // the stored presentation parameters
    EXPECT_TRUE(state_.slots[0].persistentCreated && state_.slots[0].volatileCreated);
    EXPECT_NE(state_.slots[0].device, nullptr);
    EXPECT_FALSE(state_.errorMode);

    // A second refusal whose device cannot be made again: the error mode.
    host_.createResults = {kResultFail};
    userInterrupt(state_, host_, host_);
    EXPECT_TRUE(state_.errorMode);
    EXPECT_EQ(state_.errorCode, kErrCreateDeviceFailed);
    EXPECT_EQ(host_.count("quit"), 0);
}

TEST_F(InterruptTest, PasswordCheckOnlyOnWindows9xFullScreen) {
    struct Case {
        int windows9x;
        RunMode mode;
        bool have;
        uint32_t value;
        bool wants;
    };
    // Only the first row meets all conditions. In the third, have is false, so the 1 in value must
    // be ignored.
    const Case cases[] = {
        {1, kModeFullScreen, true, 1, true},   {1, kModeFullScreen, true, 0, false},
        {1, kModeFullScreen, false, 1, false}, {0, kModeFullScreen, true, 1, false},
        {1, kModeTest, true, 1, false},        {1, kModePreview, true, 1, false},
    };
    for (const Case& c : cases) {
        state_.windows9x = c.windows9x;
        state_.runMode = c.mode;
        EXPECT_EQ(wantsPasswordCheck(state_, c.have, c.value), c.wants) << c.windows9x << c.mode << c.have << c.value;
    }
    EXPECT_TRUE(isWindows9xPlatform(1));
    EXPECT_FALSE(isWindows9xPlatform(2));  // the NT family
}

}  // namespace
