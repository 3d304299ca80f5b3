/*
 * Checks how screen settings travel between a SaverFrameworkState and a fake registry key, and
 * what the settings dialog derives from them. The fixture builds the state that each test then
 * alters: two adapters with known modes, plus a monitor without an adapter. One test writes that
 * state out and reads it into a second one, another reads hand-made keys, and the rest work on
 * adapter records directly, covering mode choice, help and status texts and the adapter shown
 * first.
 */
#include <gtest/gtest.h>

#include "fakes.h"

namespace {

class ScreenSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_.monitorCount = 3;
        for (int i = 0; i < 2; ++i) {
            state_.monitors[i].monitor = fakeMonitor(i);
            state_.monitors[i].adapterOrdinal = i;
            state_.adapters[i] = new AdapterRecord();
            state_.adapters[i]->monitorIndex = i;
            // Gives the adapters different identifiers, 0xA0 and 0xA1 in the first byte, since a
            // read compares the stored identifier with this one before it accepts most values.
            state_.adapters[i]->identifier.deviceIdentifier[0] = static_cast<uint8_t>(0xA0 + i);
            DeviceKindRecord& k = state_.adapters[i]->kinds[0];
            // Tests address these modes by position: index 0 is 640x480 in 16 bits, index 1 is
            // 800x600 in 32 bits. Reordering them breaks the mode choice test.
            k.modes[k.modeCount++] = ModeEntry{640, 480, kFormatR5G6B5, 0, kFormatD16};
            k.modes[k.modeCount++] = ModeEntry{800, 600, kFormatX8R8G8B8, 0, kFormatD16};
            state_.adapters[i]->kindCount = 1;
            state_.adapters[i]->hardwarePresent = state_.adapters[i]->hardwareUsable = 1;
        }
        state_.adapterCount = 2;
        state_.monitors[2].adapterOrdinal = -1;  // no adapter: no subkey
    }
    // Releases the records SetUp allocated, so a test must not free those in state_ itself.
    ~ScreenSettingsTest() override { freeAdapterRecords(state_); }
    SaverFrameworkState state_;
};

TEST_F(ScreenSettingsTest, RoundTrip) {
    state_.allScreensSame = 1;
    state_.adapters[0]->leaveBlack = 1;
    state_.adapters[0]->storedWidth = 800;
    state_.adapters[0]->storedHeight = 600;
    state_.adapters[0]->storedFormat = kFormatX8R8G8B8;
    state_.adapters[1]->disableHardware = 1;
    FakeRegistryKey key;
    writeScreenSettings(state_, key);
    EXPECT_EQ(key.dwords.at("AllScreensSame"), 1u);
    // Three monitors give two subkeys, because the third has adapter ordinal -1.
    ASSERT_EQ(key.subkeys.size(), 2u);
    // Subkey names count from 1, so adapter 0 is found under "Screen 1".
    const FakeRegistryKey& screen1 = *key.subkeys.at("Screen 1");
    EXPECT_EQ(screen1.dwords.at("Width"), 800u);
    EXPECT_EQ(screen1.dwords.at("Format"), static_cast<uint32_t>(kFormatX8R8G8B8));
    EXPECT_EQ(screen1.binaries.at("Adapter ID").size(), 16u);
    EXPECT_EQ(key.subkeys.at("Screen 2")->dwords.at("Disable Hardware"), 1u);

    SaverFrameworkState fresh;
    fresh.monitorCount = state_.monitorCount;
    for (int i = 0; i < 3; ++i) fresh.monitors[i] = state_.monitors[i];
    fresh.adapterCount = 2;
    for (int i = 0; i < 2; ++i) {
        fresh.adapters[i] = new AdapterRecord();
        // Without the matching identifier the read would restore only leaveBlack, and the size
        // checks below would fail.
        fresh.adapters[i]->identifier = state_.adapters[i]->identifier;
    }
    readScreenSettings(fresh, key);
    EXPECT_EQ(fresh.allScreensSame, 1);
    EXPECT_EQ(fresh.adapters[0]->leaveBlack, 1);
    EXPECT_EQ(fresh.adapters[0]->storedWidth, 800u);
    EXPECT_EQ(fresh.adapters[0]->storedHeight, 600u);
    EXPECT_EQ(fresh.adapters[0]->storedFormat, kFormatX8R8G8B8);
    EXPECT_EQ(fresh.adapters[1]->disableHardware, 1);
    EXPECT_EQ(fresh.adapters[1]->storedWidth, 0u);
    // The fixture frees only state_, so this second set of records is released here.
    freeAdapterRecords(fresh);
}

TEST_F(ScreenSettingsTest, ValuesOfAnotherAdapterKeepOnlyLeaveBlack) {
    FakeRegistryKey key;
    auto& screen = key.subkeys["Screen 1"];
    screen = std::make_shared<FakeRegistryKey>();
    uint8_t other[16] = {0x55};
    screen->writeBinary("Adapter ID", other, 16);
    screen->writeDword("Leave Black", 1);
    screen->writeDword("Disable Hardware", 1);
    screen->writeDword("Width", 1024);
    readScreenSettings(state_, key);
    EXPECT_EQ(state_.adapters[0]->leaveBlack, 1);
    EXPECT_EQ(state_.adapters[0]->disableHardware, 0);
    EXPECT_EQ(state_.adapters[0]->storedWidth, 0u);

    // An all-zero identifier means any adapter; a missing value changes nothing.
    uint8_t any[16] = {};
    screen->writeBinary("Adapter ID", any, 16);
    // No "Height" value was ever written, so 77 must survive the read.
    state_.adapters[0]->storedHeight = 77;
    readScreenSettings(state_, key);
    EXPECT_EQ(state_.adapters[0]->disableHardware, 1);
    EXPECT_EQ(state_.adapters[0]->storedWidth, 1024u);
    EXPECT_EQ(state_.adapters[0]->storedHeight, 77u);

    // An identifier of the wrong length counts as none.
    screen->binaries["Adapter ID"].resize(8);
    // Cleared so that the 1024 expected below can come only from this read and not from the one
    // before.
    state_.adapters[0]->storedWidth = 0;
    readScreenSettings(state_, key);
    EXPECT_EQ(state_.adapters[0]->storedWidth, 1024u);
}

TEST_F(ScreenSettingsTest, ModeChoiceAndItsComboItem) {
    AdapterRecord& a = *state_.adapters[0];
    EXPECT_EQ(storedModeItem(a), 0);  // Automatic
    // The choice is a zero-based index into the modes, while combo item 0 is taken by Automatic.
    // Index 1 therefore stores 800x600 and comes back as item 2, and -1 clears the stored size and
    // returns to item 0.
    applyModeChoice(a, 1);
    EXPECT_EQ(a.storedWidth, 800u);
    EXPECT_EQ(a.storedFormat, kFormatX8R8G8B8);
    EXPECT_EQ(storedModeItem(a), 2);
    applyModeChoice(a, -1);
    EXPECT_EQ(a.storedWidth, 0u);
    EXPECT_EQ(storedModeItem(a), 0);
    // Width and height match the second mode but the format does not, so the lookup falls back to
    // item 0: all three must agree.
    a.storedWidth = 800;
    a.storedHeight = 600;
    a.storedFormat = kFormatR5G6B5;  // not listed in that format
    EXPECT_EQ(storedModeItem(a), 0);
    EXPECT_EQ(modeColorBits(kFormatX8R8G8B8), 32);
    EXPECT_EQ(modeColorBits(kFormatR8G8B8), 32);
    EXPECT_EQ(modeColorBits(kFormatX1R5G5B5), 16);
}

TEST_F(ScreenSettingsTest, HelpAndStatusTexts) {
    // help is an offset from IDS_HELP_FIRST and also labels a failing row; status is a complete
    // string id.
    struct Case {
        int hwPresent, hwDisabled, hwUsable, swPresent, swUsable;
        int help, status;
    };
    // Disabling hardware outranks its being usable: row 7 has both kinds usable, yet its status is
    // software. With hardware disabled and software unusable, as in row 8, the status is none.
    const Case cases[] = {
        {1, 0, 1, 0, 0, 0, IDS_STATUS_HARDWARE}, {1, 0, 0, 1, 1, 1, IDS_STATUS_SOFTWARE},
        {1, 0, 0, 1, 0, 2, IDS_STATUS_NONE},     {1, 0, 0, 0, 0, 3, IDS_STATUS_NONE},
        {0, 0, 0, 1, 1, 4, IDS_STATUS_SOFTWARE}, {0, 1, 0, 1, 0, 5, IDS_STATUS_NONE},
        {0, 0, 0, 0, 0, 6, IDS_STATUS_NONE},     {1, 1, 1, 1, 1, 7, IDS_STATUS_SOFTWARE},
        {1, 1, 1, 1, 0, 8, IDS_STATUS_NONE},     {1, 1, 0, 0, 0, 9, IDS_STATUS_NONE},
    };
    AdapterRecord& a = *state_.adapters[0];
    for (const Case& c : cases) {
        a.hardwarePresent = c.hwPresent;
        a.disableHardware = c.hwDisabled;
        a.hardwareUsable = c.hwUsable;
        a.softwarePresent = c.swPresent;
        a.softwareUsable = c.swUsable;
        EXPECT_EQ(displayHelpTextId(state_, &a, 0), IDS_HELP_FIRST + c.help) << c.help;
        EXPECT_EQ(renderingStatusTextId(a), c.status) << c.help;
    }
    // No monitor handle or no adapter.
    EXPECT_EQ(displayHelpTextId(state_, nullptr, 0), IDS_HELP_FIRST + 6);
    // The record still holds the last row, which gave offset 9, so offset 6 here can come only
    // from the missing monitor handle.
    state_.monitors[0].monitor = nullptr;
    EXPECT_EQ(displayHelpTextId(state_, &a, 0), IDS_HELP_FIRST + 6);
}

// Usable hardware beats usable software, even on a later monitor. Adapter 1 wins while its
// hardware works; once that is off, adapter 0 wins through software alone.
TEST_F(ScreenSettingsTest, DialogShowsTheBestAdapter) {
    state_.adapters[0]->hardwareUsable = 0;
    state_.adapters[0]->softwareUsable = 1;
    // Starts at an impossible index, so the check for 1 proves that the call wrote it.
    int monitor = -1;
    EXPECT_EQ(displaySettingsAdapter(state_, &monitor), state_.adapters[1]);
    EXPECT_EQ(monitor, 1);
    state_.adapters[1]->hardwareUsable = 0;
    EXPECT_EQ(displaySettingsAdapter(state_, &monitor), state_.adapters[0]);
    state_.adapters[0]->softwareUsable = 0;
    EXPECT_EQ(displaySettingsAdapter(state_, &monitor), state_.adapters[0]);  // none usable: monitor 0's
    EXPECT_EQ(monitor, 0);
}

}  // namespace
