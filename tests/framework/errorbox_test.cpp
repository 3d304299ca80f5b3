/*
 * Checks how an error is shown: which text belongs to a result code, how the error box moves
 * inside an area, and what a whole error frame does to devices and windows. The stepErrorBox tests
 * pass the elapsed seconds directly and so can name exact positions. The errorFrame tests set the
 * clock of a FakeHost by hand, in milliseconds, and clear the global lastErrorFrameTime first,
 * holding it in a SavedGlobal.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "tests/rig/savedglobal.h"

namespace {

TEST(ErrorText, TextIdPerCode) {
    // Codes without a text of their own, and even 0, fall back to the generic text, so there is
    // something to show for each of them.
    const std::pair<HResult, int> cases[] = {
        {kResultFail, IDS_ERROR_GENERIC},
        {kErrNoDirect3D, IDS_ERROR_NODIRECT3D},
        {kErrNoCompatibleDevice, IDS_ERROR_NOCOMPATIBLEDEVICE},
        {kErrResizeFailed, IDS_ERROR_RESIZE},
        {kErrDeviceObjectsFailed, IDS_ERROR_GENERIC},
        {kErrCreateDeviceFailed, IDS_ERROR_CREATEDEVICE},
        {kErrPreviewDeviceFailed, IDS_ERROR_PREVIEWDEVICE},
        {kResultOutOfMemory, IDS_ERROR_OUTOFMEMORY},
        {kErrNoUsableDeviceKind, IDS_ERROR_GENERIC},
        {0, IDS_ERROR_GENERIC},
    };
    for (auto [code, id] : cases) EXPECT_EQ(errorTextId(code), id) << std::hex << code;
}

TEST(ErrorBox, StartsCentredAndBouncesOffTheEdges) {
    MonitorRecord m;
    const ScreenRect area{0, 0, 1000, 600};
    // The first step on a fresh record only places the box: (1000 - 300) / 2 = 350 and (600 - 150)
    // / 2 = 225. The speeds per second are a tenth of the width and a twentieth of the height.
    ErrorBoxUpdate u = stepErrorBox(m, area, false, 0.0f);
    EXPECT_TRUE(u.repaintWhole);
    EXPECT_EQ(m.boxX, 350.0f);
    EXPECT_EQ(m.boxY, 225.0f);
    EXPECT_EQ(m.boxWidth, 300.0f);
    EXPECT_EQ(m.boxHeight, 150.0f);
    EXPECT_EQ(m.boxSpeedX, 100.0f);
    EXPECT_EQ(m.boxSpeedY, 30.0f);

    // One second: 100 px right, 30 px down; both rectangles repainted.
    u = stepErrorBox(m, area, false, 1.0f);
    EXPECT_TRUE(u.repaintRects);
    EXPECT_EQ(u.oldRect.left, 350);
    EXPECT_EQ(u.newRect.left, 450);
    EXPECT_EQ(u.newRect.top, 255);
    EXPECT_EQ(u.newRect.right, 750);

    // A step that would pass the right edge turns round first.
    m.boxX = 650.0f;
    u = stepErrorBox(m, area, false, 1.0f);
    EXPECT_EQ(m.boxSpeedX, -100.0f);
    EXPECT_EQ(m.boxX, 550.0f);
    // And the left edge.
    m.boxX = 50.0f;
    stepErrorBox(m, area, false, 1.0f);
    EXPECT_EQ(m.boxSpeedX, 100.0f);
    EXPECT_EQ(m.boxX, 150.0f);
    // The bottom and the top.
    m.boxY = 440.0f;
    stepErrorBox(m, area, false, 1.0f);
    EXPECT_EQ(m.boxSpeedY, -30.0f);
    EXPECT_EQ(m.boxY, 410.0f);
    m.boxY = 10.0f;
    stepErrorBox(m, area, false, 1.0f);
    EXPECT_EQ(m.boxSpeedY, 30.0f);
    EXPECT_EQ(m.boxY, 40.0f);

    // Less than a pixel: nothing to repaint.
    u = stepErrorBox(m, area, false, 0.001f);
    EXPECT_FALSE(u.repaintRects || u.repaintWhole);
}

TEST(ErrorBox, StaysInsideOverManySteps) {
    MonitorRecord m;
    const ScreenRect area{0, 0, 1280, 1024};
    stepErrorBox(m, area, false, 0.0f);
    // At 128 px a second these steps cover about 32000 px sideways in 980 px of room, so the box
    // turns many times. The 0.01 in the limits allows for float rounding.
    for (int i = 0; i < 5000; ++i) {
        stepErrorBox(m, area, false, 0.05f);
        ASSERT_GE(m.boxX, -0.01f);
        ASSERT_LE(m.boxX + m.boxWidth, 1280.01f);
        ASSERT_GE(m.boxY, -0.01f);
        ASSERT_LE(m.boxY + m.boxHeight, 1024.01f);
    }
}

TEST(ErrorBox, PreviewFillsTheWindowAndStands) {
    MonitorRecord m;
    const ScreenRect area{0, 0, 152, 112};
    EXPECT_TRUE(stepErrorBox(m, area, true, 0.0f).repaintWhole);
    EXPECT_EQ(m.boxWidth, 152.0f);
    EXPECT_EQ(m.boxHeight, 112.0f);
    const ErrorBoxUpdate u = stepErrorBox(m, area, true, 1.0f);
    EXPECT_FALSE(u.repaintRects || u.repaintWhole);
    EXPECT_EQ(m.boxX, 0.0f);
}

TEST(ErrorFrame, ReleasesDevicesFillsTextOnceAndMovesEveryBox) {
    SaverFrameworkState state;
    FakeHost host;
    const SavedGlobal<uint32_t> restore(lastErrorFrameTime);
    lastErrorFrameTime = 0;
    state.runMode = kModeFullScreen;
    state.errorMode = 1;
    state.errorCode = kErrCreateDeviceFailed;
    state.direct3d = fakeDirect3DObject();
    // Three monitors, but the loop below gives a window to only two of them.
    state.monitorCount = 3;
    for (int i = 0; i < 2; ++i) {
        state.monitors[i].window = fakeWindow(i);
        state.monitors[i].rect = ScreenRect{i * 1000, 0, i * 1000 + 1000, 600};
    }
    state.slotCount = 1;
    state.slots[0].device = fakeDevice(1);
    state.slots[0].volatileCreated = 1;

    host.clock = 5000;
    errorFrame(state, host, host);
    EXPECT_EQ(state.slotCount, 0);
    EXPECT_EQ(host.count("releaseVolatile"), 1);
    EXPECT_EQ(host.count("releaseDirect3D"), 1);
    // The fake host writes the text id into the string, so this shows which id was chosen.
    EXPECT_STREQ(state.errorText, "text 3103");
    EXPECT_EQ(host.count("invalidate all"), 2);  // the third monitor has no window
    EXPECT_EQ(state.monitors[2].boxWidth, 0.0f);

    host.log.clear();
    host.clock = 5500;  // half a second later: 50 px
    errorFrame(state, host, host);
    EXPECT_EQ(host.count("errorText"), 0);
    EXPECT_EQ(host.count("releaseVolatile"), 0);
    // Two windows, each with the old and the new rectangle of its box.
    EXPECT_EQ(host.count("invalidate rect"), 4);
    // 350 + 50, relative to the window: the second monitor starts at 1000 on the desktop, but its
    // box does not.
    EXPECT_EQ(state.monitors[1].boxX, 400.0f);
}

// The window of preview and test may have another size by the time the error
// mode floats its box (a maximised test window given back its own size, a
// resized one): the box keeps to the client area the window has now.
TEST(ErrorFrame, WindowedBoxKeepsToTheWindowsClientAreaNow) {
    struct Case {
        const char* what;
        RunMode mode;
        ScreenRect stored;  // the client rectangle kept when the window was made
        ScreenRect now;     // the client rectangle the window has
    };
    const Case cases[] = {
        {"test window shown maximised, then its own size", kModeTest, {0, 0, 1024, 768}, {0, 0, 600, 400}},
        {"test window made larger", kModeTest, {0, 0, 600, 400}, {0, 0, 900, 700}},
        {"preview window", kModePreview, {0, 0, 640, 480}, {0, 0, 152, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaverFrameworkState state;
        FakeHost host;
        const SavedGlobal<uint32_t> restore(lastErrorFrameTime);
        lastErrorFrameTime = 0;
        state.runMode = c.mode;
        state.errorMode = 1;
        state.monitorCount = 1;
        state.mainWindow = state.monitors[0].window = fakeWindow(0);
        // This rectangle and the stored client rectangle both differ from the present one in every
        // row, so using either by mistake fails the test.
        state.monitors[0].rect = ScreenRect{0, 0, 1024, 768};
        state.windowClientRect = c.stored;
        host.client = c.now;
        const float w = static_cast<float>(c.now.width()), h = static_cast<float>(c.now.height());

        host.clock = 1000;
        errorFrame(state, host, host);
        // A reference, so the checks in the loop below see the position after each frame.
        const MonitorRecord& m = state.monitors[0];
        if (c.mode == kModePreview) {
            EXPECT_EQ(m.boxWidth, w);
            EXPECT_EQ(m.boxHeight, h);
            continue;
        }
        // For the 600 by 400 window this means a start at (150, 125) with speeds of 60 and 20 px a
        // second.
        EXPECT_EQ(m.boxX, (w - 300) / 2);
        EXPECT_EQ(m.boxY, (h - 150) / 2);
        EXPECT_EQ(m.boxSpeedX, w * 0.1f);
        EXPECT_EQ(m.boxSpeedY, h * 0.05f);
        for (int i = 0; i < 2000; ++i) {
            host.clock += 50;
            errorFrame(state, host, host);
            ASSERT_GE(m.boxX, -0.01f) << "frame " << i;
            ASSERT_LE(m.boxX + m.boxWidth, w + 0.01f) << "frame " << i;
            ASSERT_GE(m.boxY, -0.01f) << "frame " << i;
            ASSERT_LE(m.boxY + m.boxHeight, h + 0.01f) << "frame " << i;
        }
    }
}

}  // namespace
