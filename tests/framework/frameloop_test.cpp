/*
 * Drives the framework's device code against a fake host, from the device list through set-up,
 * frames and resets to release, then checks the state it leaves and the exact order of calls in
 * the host's log. A test describes monitors and adapters with make, builds the device list, and
 * then sets up the devices, since each step works on what the one before put into state_. Outcomes
 * such as a failed creation or a lost device are scripted on host_ before the call that should
 * meet them.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "tests/rig/faultplan.h"

namespace {

using Log = std::vector<std::string>;

// The adapter records hang off pointers in state_, so a test that starts a second scenario frees
// them before it assigns a fresh state, or the old records would leak.
class DevicesTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so the records are freed on that path
    // too.
    ~DevicesTest() override { freeAdapterRecords(state_); }

    // Adds to the host's adapter list without clearing it, so a repeated scenario needs a fresh
    // host as well as a fresh state. Adapter and monitor with the same index share one fake
    // monitor handle, which is what ties them together.
    void make(RunMode mode, int monitors) {
        state_.runMode = mode;
        state_.monitorCount = monitors;
        state_.mainWindow = fakeWindow(0);
        for (int i = 0; i < monitors; ++i) {
            state_.monitors[i].monitor = fakeMonitor(i);
            state_.monitors[i].window = fakeWindow(i);
            // Monitors stand side by side: monitor 0 covers 0 to 1280 and monitor 1 covers 1280 to
            // 2560.
            state_.monitors[i].rect = ScreenRect{i * 1280, 0, i * 1280 + 1280, 1024};
            FakeAdapter a;
            a.monitor = fakeMonitor(i);
            a.modes = standardModes();
            host_.direct3d.adapters.push_back(a);
        }
    }
    // Needs make first. A failed ASSERT here returns from this helper only, and the calling test
    // carries on.
    void build() {
        ASSERT_EQ(buildDeviceList(state_, host_.direct3d, host_), kResultOk);
        state_.direct3d = fakeDirect3DObject();
    }
    void setUpRunning(RunMode mode) {
        make(mode, 1);
        build();
        setupDevices(state_, host_, host_);
        ASSERT_FALSE(state_.errorMode);
        // The set-up calls are dropped, so an expected log starts with the call under test.
        host_.log.clear();
    }

    SaverFrameworkState state_;
    FakeHost host_;
};

TEST_F(DevicesTest, FullScreenMakesOneDeviceOnTheFirstHardwareMonitor) {
    make(kModeFullScreen, 2);
    // Adapter 0 can still run in software, yet the hardware of adapter 1 wins, which is why the
    // ordinal and monitor index below are 1 while the slot is 0.
    host_.direct3d.adapters[0].hardware = false;  // software only on the first
    host_.direct3d.adapters[0].software = true;
    build();
    setupDevices(state_, host_, host_);
    EXPECT_FALSE(state_.errorMode);
    ASSERT_EQ(state_.slotCount, 1);
    EXPECT_EQ(state_.slots[0].adapterOrdinal, 1);
    EXPECT_EQ(state_.slots[0].monitorIndex, 1);
    EXPECT_EQ(state_.slots[0].presentParameters.deviceWindow, fakeWindow(1));
    // The adapter that got no device is marked to stay black.
    EXPECT_TRUE(state_.adapters[0]->leaveBlack);
    EXPECT_FALSE(state_.adapters[1]->leaveBlack);
    EXPECT_TRUE(state_.slots[0].persistentCreated && state_.slots[0].volatileCreated);
    // The slot is selected before its resources are made, so they are created on the right device;
    // persistent ones come before volatile ones.
    const Log expected = {"createDevice", "afterCreated",     "refreshMonitors",
                          "select 0",     "createPersistent", "createVolatile"};
    EXPECT_EQ(host_.log, expected);
    EXPECT_EQ(state_.windowed, 0);
}

TEST_F(DevicesTest, FailedCreationTriesLowerModesThenGivesUp) {
    make(kModeFullScreen, 1);
    build();
    // Desktop 1280x1024 X8R8G8B8 fails, then the same size in 16 bits works.
    host_.createResults = {kResultFail};
    setupDevices(state_, host_, host_);
    ASSERT_EQ(state_.slotCount, 1);
    // The one scripted failure is used up by the first attempt and the second succeeds. Refused
    // parameters are recorded too, so entry 0 is the desktop mode and entry 1 the 16-bit one.
    ASSERT_EQ(host_.createdWith.size(), 2u);
    EXPECT_EQ(host_.createdWith[0].backBufferFormat, kFormatX8R8G8B8);
    EXPECT_EQ(host_.createdWith[1].backBufferFormat, kFormatR5G6B5);
    EXPECT_EQ(host_.createdWith[1].backBufferWidth, 1280u);
    EXPECT_EQ(state_.adapters[0]->storedWidth, 0u);  // the lower mode is not stored
}

TEST_F(DevicesTest, EveryModeFailingEntersTheErrorMode) {
    make(kModeFullScreen, 1);
    build();
    // The device itself is created here and only the step after it fails, so each attempt has
    // something to release: eight creations, eight releases.
    host_.afterCreatedResult = kResultFail;
    setupDevices(state_, host_, host_);
    EXPECT_TRUE(state_.errorMode);
    EXPECT_EQ(state_.errorCode, kErrCreateDeviceFailed);
    EXPECT_EQ(state_.slotCount, 0);
    EXPECT_EQ(host_.count("createDevice"), 8);  // every listed mode once
    EXPECT_EQ(host_.count("releaseDevice"), 8);
    EXPECT_EQ(host_.count("createPersistent"), 0);
}

TEST_F(DevicesTest, DisabledHardwareWithoutSoftwareShowsTheErrorBox) {
    make(kModeFullScreen, 1);
    build();
    state_.adapters[0]->disableHardware = 1;
    setupDevices(state_, host_, host_);
    EXPECT_EQ(state_.slotCount, 0);
    EXPECT_TRUE(state_.errorMode);
    // Full screen has an error code of its own for finding no usable kind; the windowed case below
    // reports a failed creation instead.
    EXPECT_EQ(state_.errorCode, kErrNoCompatibleDevice);

    // In a window the same setting leaves no kind either.
    freeAdapterRecords(state_);
    // A fresh state and host, or make would add its adapter behind the one already listed.
    state_ = SaverFrameworkState{};
    host_ = FakeHost{};
    make(kModeTest, 1);
    build();
    state_.adapters[0]->disableHardware = 1;
    setupDevices(state_, host_, host_);
    EXPECT_TRUE(state_.errorMode);
    EXPECT_EQ(state_.errorCode, kErrCreateDeviceFailed);
}

TEST_F(DevicesTest, WindowedErrorsByMode) {
    make(kModePreview, 1);
    build();
    host_.createResults = {kResultFail};
    setupDevices(state_, host_, host_);
    EXPECT_EQ(state_.errorCode, kErrPreviewDeviceFailed);
    EXPECT_EQ(state_.slotCount, 0);
    // A refused creation is logged under its own name, so it does not count as a device that needs
    // releasing.
    EXPECT_EQ(host_.count("createDevice failed"), 1);  // no lower-mode retry in a window
    EXPECT_EQ(host_.count("afterCreated"), 0);
}

TEST_F(DevicesTest, WindowedDeviceKeepsItsRealBackBufferSize) {
    host_.client = ScreenRect{0, 0, 1024, 0};
    make(kModeTest, 1);
    build();
    // The client area changes between building the list and setting up, so the checks below pass
    // only if set-up reads it again.
    host_.client = ScreenRect{0, 0, 1016, 741};
    setupDevices(state_, host_, host_);
    ASSERT_EQ(state_.slotCount, 1);
    EXPECT_EQ(state_.windowed, 1);
    // A zero size lets Direct3D take the size of the window; the slot then holds the real 1016 by
    // 741.
    EXPECT_EQ(host_.createdWith[0].backBufferWidth, 0u);
    EXPECT_EQ(state_.slots[0].presentParameters.backBufferWidth, 1016u);
    EXPECT_EQ(state_.slots[0].presentParameters.backBufferHeight, 741u);
    EXPECT_EQ(state_.windowClientRect.width(), 1016);
}

TEST_F(DevicesTest, FailingResourcesEnterTheErrorMode) {
    make(kModeTest, 1);
    build();
    host_.volatileResult = kResultFail;
    setupDevices(state_, host_, host_);
    EXPECT_EQ(state_.errorCode, kErrDeviceObjectsFailed);
    // The flags are kept per kind of resource, so a half-finished set-up still records what has to
    // be destroyed.
    EXPECT_TRUE(state_.slots[0].persistentCreated);
    EXPECT_FALSE(state_.slots[0].volatileCreated);
}

TEST_F(DevicesTest, FrameDrawsThenPresents) {
    setUpRunning(kModeTest);
    renderFrame(state_, host_, host_);
    // The slot is selected again for presenting, since that is a separate pass after drawing.
    const Log expected = {"advance", "select 0", "draw", "select 0", "present"};
    EXPECT_EQ(host_.log, expected);
}

TEST_F(DevicesTest, LostDeviceEndsTheFrameAtOnce) {
    setUpRunning(kModeTest);
    host_.levels = {CooperativeLevel::kLost};
    renderFrame(state_, host_, host_);
    // Time advances before the device is tested, so it goes on while the device is lost.
    const Log expected = {"advance", "select 0"};
    EXPECT_EQ(host_.log, expected);
    EXPECT_FALSE(state_.errorMode);
    // A lost device keeps its resources for now; they are released only when it can be reset.
    EXPECT_TRUE(state_.slots[0].volatileCreated);
}

TEST_F(DevicesTest, NotResetDeviceIsResetAndRestored) {
    setUpRunning(kModeTest);
    const int reads = host_.direct3d.desktopReads;
    host_.levels = {CooperativeLevel::kNotReset};
    renderFrame(state_, host_, host_);
    // Direct3D 9 refuses a reset while volatile resources exist, so they go before it and come
    // back after it, and the same frame is still drawn.
    const Log expected = {"advance",        "select 0", "releaseVolatile", "reset",
                          "createVolatile", "draw",     "select 0",        "present"};
    EXPECT_EQ(host_.log, expected);
    EXPECT_EQ(host_.direct3d.desktopReads, reads + 1);  // in a window the desktop mode is read again
    EXPECT_TRUE(state_.slots[0].volatileCreated);
    EXPECT_FALSE(state_.errorMode);
}

TEST_F(DevicesTest, FailedResetEntersTheErrorModeWithoutDrawing) {
    for (bool resetFails : {true, false}) {
        SCOPED_TRACE(resetFails ? "reset fails" : "resources fail");
        freeAdapterRecords(state_);
        state_ = SaverFrameworkState{};
        host_ = FakeHost{};
        setUpRunning(kModeFullScreen);
        // Taken after set-up, which may read the desktop mode itself, so only reads made by the
        // frame are compared.
        const int reads = host_.direct3d.desktopReads;
        host_.levels = {CooperativeLevel::kNotReset};
        if (resetFails)
            host_.resetResult = kResultFail;
        else
            host_.volatileResult = kResultFail;
        renderFrame(state_, host_, host_);
        EXPECT_TRUE(state_.errorMode);
        EXPECT_EQ(state_.errorCode, 0);  // no code of its own
        EXPECT_EQ(host_.count("draw"), 0);
        EXPECT_EQ(host_.count("present"), 0);
        // Holds in both runs: the resources were released before the reset and never successfully
        // made again.
        EXPECT_FALSE(state_.slots[0].volatileCreated);
        EXPECT_EQ(host_.direct3d.desktopReads, reads);  // full screen: not read again
    }
}

TEST_F(DevicesTest, ReleaseUndoesWhatWasMadeAndTheObjectOnce) {
    setUpRunning(kModeTest);
    releaseDevices(state_, host_, host_);
    // The second call must add nothing to the log, so releasing twice is harmless.
    releaseDevices(state_, host_, host_);
    // The reverse of the order of creation: resources before their device, the device before the
    // Direct3D object.
    const Log expected = {"select 0", "releaseVolatile", "destroyPersistent", "releaseDevice", "releaseDirect3D"};
    EXPECT_EQ(host_.log, expected);
    EXPECT_EQ(state_.slotCount, 0);
    EXPECT_EQ(state_.device, nullptr);
}

TEST_F(DevicesTest, WindowResetAroundTheVolatileResources) {
    setUpRunning(kModeTest);
    state_.slots[0].presentParameters.backBufferWidth = 800;
    EXPECT_EQ(resetWindowedDevice(state_, host_, host_), kResultOk);
    const Log expected = {"select 0", "releaseVolatile", "reset", "createVolatile"};
    EXPECT_EQ(host_.log, expected);
    host_.resetResult = kResultFail;
    // The volatile resources are gone by the time the reset fails, so the flag must stay false or
    // a later release would free them twice.
    EXPECT_TRUE(failed(resetWindowedDevice(state_, host_, host_)));
    EXPECT_TRUE(state_.errorMode);
    EXPECT_FALSE(state_.slots[0].volatileCreated);
}

// Making the device and its resources, then restoring them after a reset,
// with every device call failing in turn: the saver runs with its resources
// or is in the error mode, and the release undoes everything that was made.
TEST_F(DevicesTest, DeviceFaultsRunOrEnterTheErrorModeAndReleaseWhatWasMade) {
    // The body is run repeatedly with a different call failing, so it builds everything anew.
    runFaultPlan("device restore", {FaultKind::kTexture}, [&] {
        freeAdapterRecords(state_);
        state_ = SaverFrameworkState{};
        host_ = FakeHost{};
        make(kModeTest, 1);
        build();
        setupDevices(state_, host_, host_);
        // Set after the set-up, so the same run also takes the frame through a reset.
        host_.levels = {CooperativeLevel::kNotReset};
        renderFrame(state_, host_, host_);
        if (!faultInjected()) {
            EXPECT_FALSE(state_.errorMode);
            EXPECT_EQ(host_.count("present"), 1);
        }
        EXPECT_TRUE(state_.errorMode || state_.slots[0].volatileCreated);
        releaseDevices(state_, host_, host_);
        // Equal counts hold wherever the failure fell: nothing is left behind and nothing is
        // released twice.
        EXPECT_EQ(host_.count("createPersistent"), host_.count("destroyPersistent"));
        EXPECT_EQ(host_.count("createVolatile"), host_.count("releaseVolatile"));
        EXPECT_EQ(host_.count("createDevice"), host_.count("releaseDevice"));
    });
}

}  // namespace
