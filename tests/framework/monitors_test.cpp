/*
 * Turns lists of made-up display devices into monitor records and checks which devices get a
 * record, where its rectangle lies and whether it gets a monitor handle. The fake source answers
 * by index and notes each rectangle it is asked about, so a test can also tell which devices were
 * looked up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"

namespace {

class FakeDisplays : public DisplayDeviceSource {
public:
    std::vector<DisplayDeviceInfo> devices;
    std::vector<ScreenRect> asked;
    bool displayDevice(int index, DisplayDeviceInfo& info) override {
        // An index past the end answers false, which tells the caller that the list is finished.
        if (index >= static_cast<int>(devices.size())) return false;
        info = devices[index];
        return true;
    }
    MonitorHandle monitorFromRect(const ScreenRect& r) override {
        asked.push_back(r);
        // The rectangle is noted first, so handles are numbered from 1 in the order of asking.
        return fakeMonitor(static_cast<int>(asked.size()));
    }
};

// Both strings are cut to their buffers by snprintf, so a name of any length may be passed.
DisplayDeviceInfo device(const char* name, bool attached, bool primary, int x, int y, int w, int h,
                         bool mirror = false) {
    DisplayDeviceInfo d;
    std::snprintf(d.deviceString, sizeof d.deviceString, "%s", name);
    std::snprintf(d.monitorString, sizeof d.monitorString, "%s monitor", name);
    d.attached = attached;
    d.primary = primary;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.mirroring = mirror;
    return d;
}

TEST(Monitors, RecordsFromDisplayDevices) {
    FakeDisplays displays;
    displays.devices = {
        device("Primary", true, true, 50, 50, 1280, 1024),  // primary: origin forced to 0, 0
        device("Mirror", true, false, 0, 0, 800, 600, true),
        device("Second", true, false, 1280, -200, 1024, 768),
        device("Detached", false, false, 0, 0, 0, 0),
    };
    MonitorRecord records[kMaxMonitors];
    const int count = fillMonitorRecords(displays, records, kMaxMonitors);
    // Four devices less the mirroring one; the detached one still counts.
    ASSERT_EQ(count, 3);  // the mirroring driver is skipped

    EXPECT_STREQ(records[0].adapterDescription, "Primary");
    EXPECT_STREQ(records[0].monitorDescription, "Primary monitor");
    // The device says 50, but the right edge is 1280 and not 1330, so the size is kept while the
    // origin moves.
    EXPECT_EQ(records[0].rect.left, 0);
    EXPECT_EQ(records[0].rect.right, 1280);
    EXPECT_EQ(records[0].rect.bottom, 1024);
    // No adapter is matched yet; building the device list does that later.
    EXPECT_EQ(records[0].adapterOrdinal, -1);
    EXPECT_NE(records[0].monitor, nullptr);

    EXPECT_STREQ(records[1].adapterDescription, "Second");
    EXPECT_EQ(records[1].rect.left, 1280);
    EXPECT_EQ(records[1].rect.top, -200);
    // Left 1280 plus width 1024 gives 2304, and top -200 plus height 768 gives 568.
    EXPECT_EQ(records[1].rect.right, 2304);
    EXPECT_EQ(records[1].rect.bottom, 568);

    // Not attached: a record without a monitor handle (so no window).
    EXPECT_STREQ(records[2].adapterDescription, "Detached");
    EXPECT_EQ(records[2].monitor, nullptr);
    // Only the two attached, non-mirroring devices are looked up.
    EXPECT_EQ(displays.asked.size(), 2u);
}

TEST(Monitors, AtMostNineAndLongNamesCut) {
    FakeDisplays displays;
    const std::string longName(300, 'n');
    for (int i = 0; i < 12; ++i)
        displays.devices.push_back(device(longName.c_str(), true, i == 0, i * 100, 0, 100, 100));
    MonitorRecord records[kMaxMonitors];
    // Twelve devices are offered, and the array's size ends the filling at nine.
    EXPECT_EQ(fillMonitorRecords(displays, records, kMaxMonitors), 9);
    // The name of 300 characters is cut to 127, and the terminator follows.
    EXPECT_EQ(std::strlen(records[8].adapterDescription), 127u);
}

}  // namespace
