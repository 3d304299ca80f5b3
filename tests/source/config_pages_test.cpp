// The dialog pages as data: what they show and what "OK" stores.
#include "source/config.h"
#include "source/resource.h"
#include "tests/coms/fakelistbox.h"

#include <gtest/gtest.h>

TEST(GeneralPage, SeaLevelTextIsClamped) {
    // At most eight characters count: "00000012345" is read as "00000012" and gives 12, where the
    // whole number would give 9999. Leading digits are used, text without digits gives 0, and the
    // result is held between 0 and 9999.
    const std::pair<const char*, int32_t> cases[] = {
        {"-5", 0},      {"12345", 9999},     {"42", 42},          {"abc", 0}, {"", 0},
        {"9999", 9999}, {"123456789", 9999}, {"00000012345", 12}, {"7x", 7},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(generalpage::parseSeaLevel(text), value) << text;
}

// Both directions swap the red and blue bytes. The way out drops alpha and the way back puts in
// 0xff, so a field survives the round trip just when its alpha was 0xff already, as in the four
// colours tried here.
TEST(GeneralPage, ColoursRoundTripThroughTheSystemOrder) {
    EXPECT_EQ(systemColorFromField(0xff123456u), 0x563412u);
    EXPECT_EQ(fieldFromSystemColor(0x563412u), 0xff123456u);
    for (uint32_t c : {0xff304090u, 0xff000000u, 0xffffffffu, 0xff10208fu}) {
        EXPECT_EQ(fieldFromSystemColor(systemColorFromField(c)), c);
    }
    // The dialog only ever hands back 24 bits; alpha is always set.
    EXPECT_EQ(fieldFromSystemColor(0x12000000u | 0x0000ffu), 0xffff0000u);
}

TEST(GeneralPage, OpenAndStore) {
    FakeLister lister;
    lister.folders = {{"tem\\", {{"Alps.tem", false}, {"sub", true}}}};
    GeneralSettings g(&lister);
    std::strcpy(g.terrainMap, "alps.TEM");
    g.fieldOfView = 200;
    generalpage::Values v = generalpage::open(g);
    EXPECT_EQ(g.maps.allChoices(), (std::vector<std::string>{"random", "bmp", "Alps.tem"}));
    // Index 2 is "Alps.tem": the stored "alps.TEM" is matched without regard to case, and the
    // folder "sub" takes no place among the choices.
    EXPECT_EQ(v.mapSelection, 2);
    EXPECT_EQ(v.trackbar[1], 120);
    EXPECT_EQ(v.seaLevelText, "0");
    v.trackbar[0] = 3;
    v.trackbar[4] = 60;
    v.sound = false;
    v.seaLevelText = "-5";
    v.mapSelection = 1;
    generalpage::store(g, v);
    EXPECT_EQ(g.terrainQuality, 3);
    EXPECT_EQ(g.buildingAmount, 60);
    EXPECT_EQ(g.soundOn, 0);
    EXPECT_EQ(g.seaLevel, 0);
    EXPECT_STREQ(g.terrainMap, "bmp");
    v.mapSelection = -1;  // nothing selected keeps the name
    generalpage::store(g, v);
    EXPECT_STREQ(g.terrainMap, "bmp");
    ASSERT_NE(generalpage::colorControl(1005), nullptr);
    EXPECT_TRUE(generalpage::colorControl(1005)->swatch);
    // The entry holds a pointer to member, so a control number leads to the colour inside
    // whichever record is given. A control without a colour, such as 1007, gives null, so test the
    // result before using it.
    EXPECT_EQ(g.*generalpage::colorControl(1058)->field, 0xff304090u);
    EXPECT_EQ(generalpage::colorControl(1007), nullptr);
}

TEST(GeneralPage, MapNamePicksAnyChoiceButRandom) {
    FakeLister lister;
    lister.folders = {{"tem\\", {{"alps.tem", false}, {"dunes.hgt", false}}}};
    CrtRandom random(1);
    GeneralSettings g(&lister, &random);
    // After srand(1): 41, 18467, 6334, 26500, 19169, 15724, 11478; choice r % 3 + 1.
    const char* expect[] = {"dunes.hgt", "dunes.hgt", "alps.tem", "alps.tem", "dunes.hgt", "alps.tem", "bmp"};
    // The choices are "random", "bmp", "alps.tem", "dunes.hgt", and the + 1 steps over "random":
    // 41 % 3 + 1 = 3 is "dunes.hgt", 11478 % 3 + 1 = 1 is "bmp". The pick is not written to
    // terrainMap, or later calls would repeat the first name.
    for (const char* e : expect) EXPECT_STREQ(g.mapName(), e);
    std::strcpy(g.terrainMap, "Random");
    EXPECT_STREQ(g.mapName(), "Random");
    std::strcpy(g.terrainMap, "..\\..\\windows\\evil.tem");
    EXPECT_STREQ(g.mapName(), "evil.tem");
    std::strcpy(g.terrainMap, "..");
    EXPECT_STREQ(g.mapName(), "");
    // No "tem\\" folder: only "bmp" can be picked.
    FakeLister none;
    GeneralSettings flat(&none, &random);
    // With a single choice left, r % 1 + 1 is 1 whatever number the shared generator has reached.
    EXPECT_STREQ(flat.mapName(), "bmp");
}

TEST(AircraftPage, OpenClampsTheLengthAndStoreTakesThePosition) {
    AircraftSettings a;
    aircraftpage::Values v = aircraftpage::open(a);
    EXPECT_TRUE(v.trail);
    EXPECT_EQ(v.length, 10);  // the trackbar cannot show 50
    v.trail = false;
    v.length = 4;
    aircraftpage::store(a, v);
    EXPECT_EQ(a.trail, 0);
    EXPECT_EQ(a.length, 4);
}

TEST(Mp3Page, MaximumTextIsClamped) {
    // Unlike the sea level, the lower bound is 1, so "0", "-3" and text without digits all give 1.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 1}, {"-3", 1}, {"x", 1}, {"250", 250}, {"10000", 9999}, {"123456789", 9999},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(mp3page::parseMaximum(text), value) << text;
}

TEST(Mp3Page, SelectionOpensWithoutStaleIndicesAndStoresAfresh) {
    Mp3ListSettings m;
    for (const char* d : {"C:\\a", "C:\\b", "C:\\c"}) m.directories.addEntry(d);
    m.directoryIndices[0] = 1;
    m.directoryIndices[1] = 5;
    m.directoryIndices[2] = 2;
    m.directoryIndices[3] = -1;
    m.directoryIndices[4] = 0;  // after the end marker
    mp3page::Values v = mp3page::open(m);
    // The three directories have indices 0 to 2. Slot 1 holds 5 and is skipped, slot 2 holds 2 and
    // is kept, and reading ends at the -1 in slot 3, so the 0 behind it does not count.
    EXPECT_EQ(v.selectedDirectories, (std::vector<int>{1, 2}));
    EXPECT_EQ(v.mode, 8);
    EXPECT_EQ(v.maximumText, "99");
    EXPECT_STREQ(mp3page::kModeTexts[8], "Pick from all files randomly");
    v.selectedDirectories = {0, 2};
    v.maximumText = "0";
    v.mode = 3;
    v.showPlayButtons = false;
    mp3page::store(m, v);
    EXPECT_EQ(m.directoryIndices[0], 0);
    EXPECT_EQ(m.directoryIndices[1], 2);
    // The slots after the new selection are filled with -1 to the end, so the old 2 in slot 2
    // cannot come back as a selection.
    for (int i = 2; i < Mp3ListSettings::kDirectorySlots; ++i) ASSERT_EQ(m.directoryIndices[i], -1);
    EXPECT_EQ(m.maxFiles, 1);
    EXPECT_EQ(m.playMode, 3);
    EXPECT_EQ(m.showPlayButtons, 0);
    v.mode = -1;  // nothing selected keeps the mode
    mp3page::store(m, v);
    EXPECT_EQ(m.playMode, 3);
}

TEST(MainPage, ButtonsOpenThePagesAndOkOrCancelClose) {
    using mainpage::Action;
    const std::pair<int, Action> cases[] = {
        {1001, Action::kShowGeneral}, {1032, Action::kShowAircraft}, {1031, Action::kShowMp3List},
        {1028, Action::kShowDisplay}, {1, Action::kClose},           {2, Action::kClose},
        {1500, Action::kNone},
    };
    for (const auto& [id, action] : cases) EXPECT_EQ(mainpage::onCommand(id).action, action) << id;
    EXPECT_EQ(mainpage::onCommand(1).result, 1);
    EXPECT_EQ(mainpage::onCommand(2).result, 0);
}

TEST(ListPages, TheSharedButtonsEditTheSelectedEntries) {
    struct Case {
        int control;
        bool handled;
        const char* order;  // afterwards, with "b" and "d" selected before
    };
    // Selected entries keep their order among themselves: "top" puts b, d before a, c, e, and "up"
    // moves b past a and d past c. The last two controls are not list buttons, so they are
    // reported as not handled and the list stays as it was.
    const Case cases[] = {
        {IDC_LIST_TOP, true, "bdace"},    {IDC_LIST_UP, true, "badce"},       {IDC_LIST_DOWN, true, "acbed"},
        {IDC_LIST_BOTTOM, true, "acebd"}, {IDC_LIST_REMOVE, true, "ace"},     {IDC_LIST_REMOVE_ALL, true, ""},
        {IDC_MP3_OK, false, "abcde"},     {IDC_AIRCRAFT_ADD, false, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        StringList list;
        for (const char* n : {"a", "b", "c", "d", "e"}) list.addEntry(n);
        FakeListBox box;
        list.fillListBox(box);
        // These are rows of the box, so it has to be filled from the list first: row 1 is "b" and
        // row 3 is "d".
        box.selected = {1, 3};
        EXPECT_EQ(applyListCommand(c.control, list, box), c.handled);
        std::string order;
        for (const std::string& e : list.allEntries()) order += e;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(box.lines.size(), order.size()) << "the list box shows the same entries";
    }
}
