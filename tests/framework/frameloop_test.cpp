#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using Log = std::vector<std::string>;

class DevicesTest : public ::testing::Test {
protected:
    ~DevicesTest() override { freeAdapterRecords(state); }

    void make(RunMode mode, int monitors) {
        state.runMode = mode;
        state.monitorCount = monitors;
        state.mainWindow = fakeWindow(0);
        for (int i = 0; i < monitors; ++i) {
            state.monitors[i].monitor = fakeMonitor(i);
            state.monitors[i].window = fakeWindow(i);
            state.monitors[i].rect = ScreenRect{i * 1280, 0, i * 1280 + 1280, 1024};
            FakeAdapter a;
            a.monitor = fakeMonitor(i);
            a.modes = standardModes();
            host.direct3d.adapters.push_back(a);
        }
    }
    void build() {
        ASSERT_EQ(buildDeviceList(state, host.direct3d, host), kResultOk);
        state.direct3d = fakeDirect3DObject();
    }
    void setUpRunning(RunMode mode) {
        make(mode, 1);
        build();
        setupDevices(state, host);
        ASSERT_FALSE(state.errorMode);
        host.log.clear();
    }

    SaverFrameworkState state;
    FakeHost host;
};

TEST_F(DevicesTest, FullScreenMakesOneDeviceOnTheFirstHardwareMonitor) {
    make(kModeFullScreen, 2);
    host.direct3d.adapters[0].hardware = false;  // software only on the first
    host.direct3d.adapters[0].software = true;
    build();
    setupDevices(state, host);
    EXPECT_FALSE(state.errorMode);
    ASSERT_EQ(state.slotCount, 1);
    EXPECT_EQ(state.slots[0].adapterOrdinal, 1);
    EXPECT_EQ(state.slots[0].monitorIndex, 1);
    EXPECT_EQ(state.slots[0].presentParameters.deviceWindow, fakeWindow(1));
    EXPECT_TRUE(state.adapters[0]->leaveBlack);
    EXPECT_FALSE(state.adapters[1]->leaveBlack);
    EXPECT_TRUE(state.slots[0].persistentCreated && state.slots[0].volatileCreated);
    const Log expected = {"createDevice", "afterCreated",     "refreshMonitors",
                          "select 0",     "createPersistent", "createVolatile"};
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(state.windowed, 0);
}

TEST_F(DevicesTest, FailedCreationTriesLowerModesThenGivesUp) {
    make(kModeFullScreen, 1);
    build();
    // Desktop 1280x1024 X8R8G8B8 fails, then the same size in 16 bits works.
    host.createResults = {kResultFail};
    setupDevices(state, host);
    ASSERT_EQ(state.slotCount, 1);
    ASSERT_EQ(host.createdWith.size(), 2u);
    EXPECT_EQ(host.createdWith[0].backBufferFormat, kFormatX8R8G8B8);
    EXPECT_EQ(host.createdWith[1].backBufferFormat, kFormatR5G6B5);
    EXPECT_EQ(host.createdWith[1].backBufferWidth, 1280u);
    EXPECT_EQ(state.adapters[0]->storedWidth, 0u);  // the lower mode is not stored
}

TEST_F(DevicesTest, EveryModeFailingEntersTheErrorMode) {
    make(kModeFullScreen, 1);
    build();
    host.afterCreatedResult = kResultFail;
    setupDevices(state, host);
    EXPECT_TRUE(state.errorMode);
    EXPECT_EQ(state.errorCode, kErrCreateDeviceFailed);
    EXPECT_EQ(state.slotCount, 0);
    EXPECT_EQ(host.count("createDevice"), 8);  // every listed mode once
    EXPECT_EQ(host.count("releaseDevice"), 8);
    EXPECT_EQ(host.count("createPersistent"), 0);
}

TEST_F(DevicesTest, DisabledHardwareWithoutSoftwareShowsTheErrorBox) {
    make(kModeFullScreen, 1);
    build();
    state.adapters[0]->disableHardware = 1;
    setupDevices(state, host);
    EXPECT_EQ(state.slotCount, 0);
    EXPECT_TRUE(state.errorMode);
    EXPECT_EQ(state.errorCode, kErrNoCompatibleDevice);

    // In a window the same setting leaves no kind either.
    freeAdapterRecords(state);
    state = SaverFrameworkState{};
    host = FakeHost{};
    make(kModeTest, 1);
    build();
    state.adapters[0]->disableHardware = 1;
    setupDevices(state, host);
    EXPECT_TRUE(state.errorMode);
    EXPECT_EQ(state.errorCode, kErrCreateDeviceFailed);
}

TEST_F(DevicesTest, WindowedErrorsByMode) {
    make(kModePreview, 1);
    build();
    host.createResults = {kResultFail};
    setupDevices(state, host);
    EXPECT_EQ(state.errorCode, kErrPreviewDeviceFailed);
    EXPECT_EQ(state.slotCount, 0);
    EXPECT_EQ(host.count("createDevice failed"), 1);  // no lower-mode retry in a window
    EXPECT_EQ(host.count("afterCreated"), 0);
}

TEST_F(DevicesTest, WindowedDeviceKeepsItsRealBackBufferSize) {
    host.client = ScreenRect{0, 0, 1024, 0};
    make(kModeTest, 1);
    build();
    host.client = ScreenRect{0, 0, 1016, 741};
    setupDevices(state, host);
    ASSERT_EQ(state.slotCount, 1);
    EXPECT_EQ(state.windowed, 1);
    EXPECT_EQ(host.createdWith[0].backBufferWidth, 0u);
    EXPECT_EQ(state.slots[0].presentParameters.backBufferWidth, 1016u);
    EXPECT_EQ(state.slots[0].presentParameters.backBufferHeight, 741u);
    EXPECT_EQ(state.windowClientRect.width(), 1016);
}

TEST_F(DevicesTest, FailingResourcesEnterTheErrorMode) {
    make(kModeTest, 1);
    build();
    host.volatileResult = kResultFail;
    setupDevices(state, host);
    EXPECT_EQ(state.errorCode, kErrDeviceObjectsFailed);
    EXPECT_TRUE(state.slots[0].persistentCreated);
    EXPECT_FALSE(state.slots[0].volatileCreated);
}

TEST_F(DevicesTest, FrameDrawsThenPresents) {
    setUpRunning(kModeTest);
    EXPECT_EQ(renderFrame(state, host), 0);
    const Log expected = {"advance", "select 0", "draw", "select 0", "present"};
    EXPECT_EQ(host.log, expected);
}

TEST_F(DevicesTest, LostDeviceEndsTheFrameAtOnce) {
    setUpRunning(kModeTest);
    host.levels = {CooperativeLevel::kLost};
    renderFrame(state, host);
    const Log expected = {"advance", "select 0"};
    EXPECT_EQ(host.log, expected);
    EXPECT_FALSE(state.errorMode);
    EXPECT_TRUE(state.slots[0].volatileCreated);
}

TEST_F(DevicesTest, NotResetDeviceIsResetAndRestored) {
    setUpRunning(kModeTest);
    const int reads = host.direct3d.desktopReads;
    host.levels = {CooperativeLevel::kNotReset};
    renderFrame(state, host);
    const Log expected = {"advance",        "select 0", "releaseVolatile", "reset",
                          "createVolatile", "draw",     "select 0",        "present"};
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(host.direct3d.desktopReads, reads + 1);  // in a window the desktop mode is read again
    EXPECT_TRUE(state.slots[0].volatileCreated);
    EXPECT_FALSE(state.errorMode);
}

TEST_F(DevicesTest, FailedResetEntersTheErrorModeWithoutDrawing) {
    for (bool resetFails : {true, false}) {
        SCOPED_TRACE(resetFails ? "reset fails" : "resources fail");
        freeAdapterRecords(state);
        state = SaverFrameworkState{};
        host = FakeHost{};
        setUpRunning(kModeFullScreen);
        const int reads = host.direct3d.desktopReads;
        host.levels = {CooperativeLevel::kNotReset};
        if (resetFails)
            host.resetResult = kResultFail;
        else
            host.volatileResult = kResultFail;
        renderFrame(state, host);
        EXPECT_TRUE(state.errorMode);
        EXPECT_EQ(state.errorCode, 0);  // no code of its own
        EXPECT_EQ(host.count("draw"), 0);
        EXPECT_EQ(host.count("present"), 0);
        EXPECT_FALSE(state.slots[0].volatileCreated);
        EXPECT_EQ(host.direct3d.desktopReads, reads);  // full screen: not read again
    }
}

TEST_F(DevicesTest, ReleaseUndoesWhatWasMadeAndTheObjectOnce) {
    setUpRunning(kModeTest);
    releaseDevices(state, host);
    releaseDevices(state, host);
    const Log expected = {"select 0", "releaseVolatile", "destroyPersistent", "releaseDevice", "releaseDirect3D"};
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(state.slotCount, 0);
    EXPECT_EQ(state.device, nullptr);
}

TEST_F(DevicesTest, WindowResetAroundTheVolatileResources) {
    setUpRunning(kModeTest);
    state.slots[0].presentParameters.backBufferWidth = 800;
    EXPECT_EQ(resetWindowedDevice(state, host), kResultOk);
    const Log expected = {"select 0", "releaseVolatile", "reset", "createVolatile"};
    EXPECT_EQ(host.log, expected);
    host.resetResult = kResultFail;
    EXPECT_TRUE(failed(resetWindowedDevice(state, host)));
    EXPECT_TRUE(state.errorMode);
    EXPECT_FALSE(state.slots[0].volatileCreated);
}

}  // namespace
