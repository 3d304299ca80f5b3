/*
 * Checks how fake adapters become a list of device kinds and display modes, and how an adapter, a
 * mode and the presentation settings are then picked from it. Most tests set up monitors and
 * adapters, change what a fake reports, build the list into the shared state and then query the
 * records. Some edit the fakes and build again on the same state, so a build also has to replace
 * the results of the one before. Others call a single chooser directly with hand-made input and
 * need no list.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace {

// One monitor per fake adapter, linked by monitor handle.
void addMonitors(SaverFrameworkState& state_, int count) {
    state_.monitorCount = count;
    // Each record is reset before it is filled, so nothing from an earlier use stays behind. The
    // monitors stand side by side: number 1 covers x from 1280 to 2560.
    for (int i = 0; i < count; ++i) {
        state_.monitors[i] = MonitorRecord{};
        state_.monitors[i].monitor = fakeMonitor(i);
        state_.monitors[i].window = fakeWindow(i);
        state_.monitors[i].rect = ScreenRect{i * 1280, 0, i * 1280 + 1280, 1024};
    }
}

// The index has to match a monitor made by addMonitors for the two to be linked. Fields not set
// here keep the fake's defaults, and the tests then change the few they are about.
FakeAdapter standardAdapter(int monitor) {
    FakeAdapter a;
    a.monitor = fakeMonitor(monitor);
    a.modes = standardModes();
    return a;
}

class DeviceListTest : public ::testing::Test {
protected:
    // The build leaves adapter records in the state that have to be freed explicitly. Doing it in
    // the destructor covers tests that stop early at a failed ASSERT as well.
    ~DeviceListTest() override { freeAdapterRecords(state_); }
    HResult build() { return buildDeviceList(state_, d3d_, filter_); }
    SaverFrameworkState state_;
    FakeDirect3D d3d_;
    FakeFilter filter_;
};

TEST_F(DeviceListTest, ModesKeptSortedAndLinked) {
    addMonitors(state_, 1);
    d3d_.adapters = {standardAdapter(0)};
    ASSERT_EQ(build(), kResultOk);
    ASSERT_EQ(state_.adapterCount, 1);
    const AdapterRecord& a = *state_.adapters[0];
    EXPECT_EQ(a.monitorIndex, 0);
    EXPECT_EQ(state_.monitors[0].adapterOrdinal, 0);
    ASSERT_EQ(a.kindCount, 1);  // hardware only; the reference kind is never listed
    const DeviceKindRecord& k = a.kinds[0];
    EXPECT_EQ(k.deviceType, kDeviceHardware);
    EXPECT_TRUE(k.windowedCapable);
    EXPECT_TRUE(a.hardwarePresent && a.hardwareUsable);
    EXPECT_FALSE(a.softwarePresent || a.softwareUsable);
    // 320x240 dropped, refresh-rate duplicates kept once: 4 sizes x 2 formats.
    ASSERT_EQ(k.modeCount, 8);
    const unsigned widths[] = {640, 640, 800, 800, 1024, 1024, 1280, 1280};
    // Same size: the higher format code first, so R5G6B5 (23) before X8R8G8B8 (22).
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(k.modes[i].width, widths[i]) << i;
        EXPECT_EQ(k.modes[i].depthStencilFormat, kFormatD16) << i;  // first acceptable candidate
        EXPECT_EQ(k.modes[i].behaviourFlags, kCreateHardwareVertexProcessing) << i;
    }
    // Each size takes two neighbouring entries: the 16-bit one at the even index, the 32-bit one
    // right after it. Walking down by index therefore meets the 32-bit format of a size before its
    // 16-bit one.
    for (int i = 0; i < 8; i += 2) {
        EXPECT_EQ(k.modes[i].format, kFormatR5G6B5) << i;
        EXPECT_EQ(k.modes[i + 1].format, kFormatX8R8G8B8) << i;
    }
}

TEST_F(DeviceListTest, BehaviourFlagsFollowTheCapsAndTheVeto) {
    struct Case {
        uint32_t devCaps;
        uint32_t shader;
        bool saverVeto;
        uint32_t expected;
    };
    // The first three cases follow the caps alone. The pure device flag is added when the caps
    // offer it next to hardware transform and light, and with neither cap software processing is
    // left.
    const Case cases[] = {
        {kDevCapsHardwareTransformAndLight | kDevCapsPureDevice, vertexShaderVersion(2, 0), false,
         kCreateHardwareVertexProcessing | kCreatePureDevice},
        {kDevCapsHardwareTransformAndLight, vertexShaderVersion(2, 0), false, kCreateHardwareVertexProcessing},
        {0, 0, false, kCreateSoftwareVertexProcessing},
        // The saver's own veto: mixed with shader 1.1, else software.
        {kDevCapsHardwareTransformAndLight | kDevCapsPureDevice, vertexShaderVersion(1, 1), true,
         kCreateMixedVertexProcessing},
        {kDevCapsHardwareTransformAndLight, vertexShaderVersion(1, 0), true, kCreateSoftwareVertexProcessing},
    };
    for (const Case& c : cases) {
        DeviceCaps caps;
        caps.devCaps = c.devCaps;
        caps.vertexShaderVersion = c.shader;
        // The filter is shared by all cases, so the veto is set on every pass, false included;
        // otherwise it would carry over from one case to the next.
        filter_.softwareOrMixedOnly = c.saverVeto;
        uint32_t flags = 0;
        ASSERT_TRUE(chooseBehaviourFlags(state_, filter_, caps, kFormatX8R8G8B8, flags));
        EXPECT_EQ(flags, c.expected) << c.devCaps << " " << c.shader;
    }
    // With the filter rejecting everything, even software processing is no way out, and the
    // function reports failure instead of returning some default flags.
    filter_.rejectAll = true;
    uint32_t flags = 0;
    EXPECT_FALSE(chooseBehaviourFlags(state_, filter_, DeviceCaps{}, kFormatX8R8G8B8, flags));
}

TEST_F(DeviceListTest, UnusableKindsAreDropped) {
    addMonitors(state_, 3);
    d3d_.adapters = {standardAdapter(0), standardAdapter(1), standardAdapter(2)};
    // Adapter 0: only modes below 640x400.
    d3d_.adapters[0].modes = {DisplayMode{320, 240, 60, kFormatX8R8G8B8}, DisplayMode{640, 399, 60, kFormatX8R8G8B8}};
    // Adapter 1: no depth format at all; and software present but vetoed.
    d3d_.adapters[1].depthFormats = {};
    d3d_.adapters[1].software = true;
    // Adapter 2: X8R8G8B8 (also the desktop format) not usable: no windowed device.
    d3d_.adapters[2].unusableFormats = {kFormatX8R8G8B8};
    ASSERT_EQ(build(), kResultOk);
    // 640x399 misses the minimum height by a single line, so both modes fall away and the kind
    // goes with them. The adapter still records that the hardware was present; usable is a
    // separate flag that needs a kind to survive.
    EXPECT_EQ(state_.adapters[0]->kindCount, 0);
    EXPECT_TRUE(state_.adapters[0]->hardwarePresent);
    EXPECT_FALSE(state_.adapters[0]->hardwareUsable);
    EXPECT_EQ(state_.adapters[1]->kindCount, 0);
    EXPECT_TRUE(state_.adapters[1]->softwarePresent);
    EXPECT_FALSE(state_.adapters[1]->softwareUsable);
    ASSERT_EQ(state_.adapters[2]->kindCount, 1);
    EXPECT_FALSE(state_.adapters[2]->kinds[0].windowedCapable);
    EXPECT_EQ(state_.adapters[2]->kinds[0].modeCount, 4);  // the 16-bit modes only
    // The kind stays listed because its 16-bit modes still work full screen, but a windowed device
    // depends on the desktop format. The result -1 means no kind, so a caller has to check it
    // before using it as an index.
    EXPECT_EQ(windowedKindIndex(state_, *state_.adapters[2]), -1);
}

TEST_F(DeviceListTest, DepthFormatsInOrderWithinTheMinimums) {
    // No list is built here: the function asks the fake directly, so changes to the depth formats
    // count from the next call on.
    d3d_.adapters = {standardAdapter(0)};
    PixelFormat depth = kFormatUnknown;
    d3d_.adapters[0].depthFormats = {kFormatD32, kFormatD15S1, kFormatD24X8};
    ASSERT_TRUE(findDepthStencilFormat(state_, d3d_, 0, kDeviceHardware, kFormatX8R8G8B8, depth));
    EXPECT_EQ(depth, kFormatD24X8);  // D15S1 is below the 16-bit minimum
    state_.minStencilBits = 4;       // D24X8 has no stencil bits
    EXPECT_FALSE(findDepthStencilFormat(state_, d3d_, 0, kDeviceHardware, kFormatX8R8G8B8, depth));
    // D24X4S4 has exactly 4 stencil bits, which shows that the minimum is inclusive.
    d3d_.adapters[0].depthFormats = {kFormatD32, kFormatD24X4S4};
    ASSERT_TRUE(findDepthStencilFormat(state_, d3d_, 0, kDeviceHardware, kFormatX8R8G8B8, depth));
    EXPECT_EQ(depth, kFormatD24X4S4);
    // The stencil minimum of 4 is still in force, and D32 has depth bits only, so nothing
    // acceptable is left.
    d3d_.adapters[0].depthFormats = {kFormatD32};
    EXPECT_FALSE(findDepthStencilFormat(state_, d3d_, 0, kDeviceHardware, kFormatX8R8G8B8, depth));
}

TEST_F(DeviceListTest, BestAdapterPrefersFirstHardwareElseLastSoftware) {
    addMonitors(state_, 3);
    d3d_.adapters = {standardAdapter(0), standardAdapter(1), standardAdapter(2)};
    for (auto& a : d3d_.adapters) {
        a.hardware = false;
        a.software = true;
    }
    ASSERT_EQ(build(), kResultOk);
    int best = -1;
    ASSERT_TRUE(findBestAdapter(state_, best));
    EXPECT_EQ(best, 2);  // the last software one

    // Adapter 0 still offers software and comes first, but a software find does not end the
    // search. Adapter 1 is the first with hardware and wins, although adapter 2 has it too.
    d3d_.adapters[1].hardware = true;
    d3d_.adapters[2].hardware = true;
    ASSERT_EQ(build(), kResultOk);
    ASSERT_TRUE(findBestAdapter(state_, best));
    EXPECT_EQ(best, 1);  // the first hardware one, at once

    // This third build must not leave usable flags over from the second, or an adapter would still
    // be found.
    for (auto& a : d3d_.adapters) a.hardware = a.software = false;
    ASSERT_EQ(build(), kResultOk);
    EXPECT_FALSE(findBestAdapter(state_, best));
    EXPECT_FALSE(anyUsableAdapter(state_));
}

TEST_F(DeviceListTest, FullScreenModeChoice) {
    addMonitors(state_, 1);
    d3d_.adapters = {standardAdapter(0)};
    d3d_.adapters[0].desktop = DisplayMode{1024, 768, 60, kFormatR5G6B5};
    ASSERT_EQ(build(), kResultOk);
    AdapterRecord& a = *state_.adapters[0];
    const DeviceKindRecord& k = a.kinds[0];
    // The choice is made anew on every call from the record's current fields, so the edits below
    // take effect without another build.
    auto chosen = [&] { return k.modes[fullScreenModeIndex(a, k)]; };

    // Desktop size, 32-bit preferred over the desktop's own 16-bit format.
    EXPECT_EQ(chosen().width, 1024u);
    EXPECT_EQ(chosen().format, kFormatX8R8G8B8);

    // A stored mode that exists.
    a.storedWidth = 800;
    a.storedHeight = 600;
    a.storedFormat = kFormatR5G6B5;
    EXPECT_EQ(chosen().width, 800u);
    EXPECT_EQ(chosen().format, kFormatR5G6B5);

    // A stored mode the adapter no longer lists: the desktop size.
    a.storedWidth = 1600;
    a.storedHeight = 1200;
    a.storedFormat = kFormatX8R8G8B8;
    EXPECT_EQ(chosen().width, 1024u);

    // No entry of the desktop size: entry 0.
    a.storedWidth = 0;
    a.desktopMode = DisplayMode{1920, 1080, 60, kFormatX8R8G8B8};
    EXPECT_EQ(fullScreenModeIndex(a, k), 0);
}

TEST_F(DeviceListTest, FullScreenKindChoice) {
    addMonitors(state_, 1);
    d3d_.adapters = {standardAdapter(0)};
    d3d_.adapters[0].software = true;
    ASSERT_EQ(build(), kResultOk);
    AdapterRecord& a = *state_.adapters[0];
    ASSERT_EQ(a.kindCount, 2);
    EXPECT_EQ(a.kinds[fullScreenKindIndex(state_, a)].deviceType, kDeviceHardware);
    // The flag is read when a kind is chosen, not when the list is built: the hardware kind stays
    // in the list and is passed over, both full screen and windowed.
    a.disableHardware = 1;
    EXPECT_EQ(a.kinds[fullScreenKindIndex(state_, a)].deviceType, kDeviceSoftware);
    EXPECT_EQ(a.kinds[windowedKindIndex(state_, a)].deviceType, kDeviceSoftware);
    // Shortening the count hides the software entry without a rebuild. With the remaining kind
    // disabled, both choosers have to answer -1.
    a.kindCount = 1;  // hardware only, and disabled
    EXPECT_EQ(fullScreenKindIndex(state_, a), -1);
    EXPECT_EQ(windowedKindIndex(state_, a), -1);
}

TEST_F(DeviceListTest, LowerModeWalk) {
    DeviceKindRecord k;
    const std::pair<unsigned, unsigned> sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // Filled by hand in the order the built list keeps: sizes ascending, and within a size the
    // 16-bit format first. This gives indices 0 to 7.
    for (auto [w, h] : sizes) {
        k.modes[k.modeCount++] = ModeEntry{w, h, kFormatR5G6B5, 0, kFormatD16};
        k.modes[k.modeCount++] = ModeEntry{w, h, kFormatX8R8G8B8, 0, kFormatD16};
    }
    k.chosenMode = 7;  // 1280x1024 X8R8G8B8
    // Each successful call moves chosenMode to the next lower entry, and the call at the lowest
    // entry returns false and ends the loop. The starting mode is not recorded because the first
    // step comes before the first push, so 8 entries give 7 steps.
    std::vector<std::pair<unsigned, PixelFormat>> walk;
    while (findLowerMode(k)) walk.emplace_back(k.modes[k.chosenMode].width, k.modes[k.chosenMode].format);
    const std::vector<std::pair<unsigned, PixelFormat>> expected = {
        {1280, kFormatR5G6B5}, {1024, kFormatX8R8G8B8}, {1024, kFormatR5G6B5}, {800, kFormatX8R8G8B8},
        {800, kFormatR5G6B5},  {640, kFormatX8R8G8B8},  {640, kFormatR5G6B5},
    };
    EXPECT_EQ(walk, expected);
}

TEST_F(DeviceListTest, WindowedFormatAndPresentation) {
    addMonitors(state_, 1);
    d3d_.adapters = {standardAdapter(0)};
    d3d_.adapters[0].desktop = DisplayMode{1024, 768, 60, kFormatR5G6B5};
    d3d_.adapters[0].unusableFormats = {kFormatR5G6B5};
    ASSERT_EQ(build(), kResultOk);
    // The desktop format is unusable, so no windowed device at all.
    EXPECT_EQ(windowedKindIndex(state_, *state_.adapters[0]), -1);

    // The list of unusable formats is replaced, not extended, so a 16-bit desktop format passes
    // again. The windowed device then takes the desktop's format for both the display and the back
    // buffer.
    d3d_.adapters[0].unusableFormats = {kFormatA8R8G8B8};
    d3d_.adapters[0].desktop = DisplayMode{1024, 768, 60, kFormatX1R5G5B5};
    d3d_.adapters[0].modes.push_back(DisplayMode{1024, 768, 60, kFormatX1R5G5B5});
    ASSERT_EQ(build(), kResultOk);
    ASSERT_EQ(windowedKindIndex(state_, *state_.adapters[0]), 0);
    WindowedFormat format;
    ASSERT_EQ(chooseWindowedFormat(state_, d3d_, filter_, 0, format), kResultOk);
    EXPECT_EQ(format.displayFormat, kFormatX1R5G5B5);
    EXPECT_EQ(format.backBufferFormat, kFormatX1R5G5B5);

    state_.mainWindow = fakeWindow(7);
    PresentParameters pp;
    fillWindowedPresent(state_, format, pp);
    EXPECT_EQ(pp.backBufferWidth, 0u);  // the window's client size
    EXPECT_EQ(pp.backBufferCount, 1u);
    EXPECT_EQ(pp.windowed, 1);
    EXPECT_EQ(pp.deviceWindow, fakeWindow(7));
    EXPECT_EQ(pp.presentationInterval, kPresentIntervalImmediate);
    EXPECT_EQ(pp.autoDepthStencilFormat, kFormatD16);

    // The same parameters are reused and still hold the windowed values, so the full-screen fill
    // has to overwrite them: the back buffer count goes from 1 to 2 and the interval from
    // immediate to one. The window now comes from the adapter record instead of the main window.
    const ModeEntry mode{800, 600, kFormatX8R8G8B8, kCreateSoftwareVertexProcessing, kFormatD24S8};
    state_.adapters[0]->deviceWindow = fakeWindow(3);
    fillFullScreenPresent(state_, *state_.adapters[0], mode, pp);
    EXPECT_EQ(pp.backBufferWidth, 800u);
    EXPECT_EQ(pp.backBufferCount, 2u);
    EXPECT_EQ(pp.windowed, 0);
    EXPECT_EQ(pp.deviceWindow, fakeWindow(3));
    EXPECT_EQ(pp.presentationInterval, kPresentIntervalOne);
    EXPECT_EQ(pp.autoDepthStencilFormat, kFormatD24S8);
    EXPECT_EQ(pp.swapEffect, kSwapEffectDiscard);
}

TEST(BackBufferAspect, ZeroHeightNeverDivides) {
    PresentParameters pp;
    pp.backBufferWidth = 800;
    pp.backBufferHeight = 0;
    // A height of 0 gives the neutral ratio 1. Otherwise the ratio is width over height, 800 / 400
    // = 2.
    EXPECT_EQ(backBufferAspect(pp), 1.0f);
    pp.backBufferHeight = 400;
    EXPECT_EQ(backBufferAspect(pp), 2.0f);
}

}  // namespace
