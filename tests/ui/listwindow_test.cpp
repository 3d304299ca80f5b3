// The list windows: the help viewer's word wrap and its clicks, and the
// colour chooser opened by a right click and closed from its own cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/uifixture.h"
#include "ui/listwindow.h"

namespace {

constexpr std::uintptr_t kL = kMouseKeyLeft;
constexpr std::uintptr_t kR = kMouseKeyRight;

class ListWindows : public UiTest {
protected:
    ListWindows() : UiTest(true) {}

    TextViewer& help() { return *manager_->helpViewer(); }

    // The text of each row of the viewer's list, without the mark byte.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const TableData* t = help().listPart->table();
        for (int i = 0; i < t->rowCount; ++i) {
            const char* s = t->textAt(t->row(i)[2]);
            EXPECT_EQ(s[0], kAlignLeft);
            out.emplace_back(s + 1);
        }
        return out;
    }

    std::string footer() {
        ListDisplay& f = *help().footerPart;
        return MonospaceFont::textOf(f.slotGlyphs(0), f.slotVertexCounts[0] / 4);
    }

    // The pixel at the middle of a part's cell of a window that stands still.
    void cellPixel(const ListWindow& w, const ListDisplay& p, int column, int& x, int& y) {
        const float vx = w.position.x + p.offset.x + p.columnLeft(column) + p.columnWidth(column) / 2;
        const float vy = w.position.y + p.offset.y - std::min(p.rowPitch, p.height) / 2;
        x = pixelX(vx, w.position.z);
        y = pixelY(vy, w.position.z);
    }

    void click(unsigned down, unsigned up, std::uintptr_t button, int x, int y) {
        mouse(kMsgMouseMove, x, y);
        mouse(down, x, y, button);
        mouse(up, x, y);
    }

    static void settle(Widget& w) {
        w.position = w.target;
        w.animating = 0;
    }
};

TEST_F(ListWindows, WrapTable) {
    const int L = help().lineLength();
    ASSERT_EQ(L, 69);  // 25 x 25: the list is 24.07 wide with rows 0.9645 apart
    const std::string word(L - 15, 'w');
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string x(2 * L, 'x');
    const Case cases[] = {
        {"ab\r\ncd", {"ab\r\n", "cd"}},
        {"ab\r", {"ab\r"}},      // a final CR: nothing read past the end
        {"ab\ncd", {"ab\ncd"}},  // LF alone ends no line
        {x, {x.substr(0, L - 19), x.substr(0, L - 19), x.substr(0, 2 * L - 2 * (L - 19))}},
        // A space within the last 20 characters: the line ends after it.
        {word + " " + std::string(40, 'y'), {word + " ", std::string(40, 'y')}},
        // A space earlier than that does not count.
        {std::string(10, 'a') + " " + std::string(2 * L, 'b'),
         {std::string(10, 'a') + " " + std::string(L - 19 - 11, 'b'), std::string(L - 19, 'b'),
          std::string(2 * L - (L - 19 - 11) - (L - 19), 'b')}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        help().setWrappedText(c.text.c_str(), 1, 1);
        EXPECT_EQ(lines(), c.expected);
        EXPECT_EQ(footer(), "Total " + std::to_string(c.expected.size()) + " lines");
    }
    // Numbers count from 1.
    help().setWrappedText("one\r\ntwo", 1, 1);
    ListDisplay& list = *help().listPart;
    const int slot = list.slotOf(1);
    EXPECT_EQ(MonospaceFont::textOf(list.slotGlyphs(slot), list.slotVertexCounts[static_cast<std::size_t>(slot)] / 4),
              "2two");  // the mark byte only aligns
}

TEST_F(ListWindows, WrappingStopsAtTheTextCapacity) {
    const std::string text(5000, 'q');
    for (std::size_t capacity : {std::size_t{200}, std::size_t{120}, std::size_t{51}}) {
        SCOPED_TRACE(capacity);
        help().textCapacity = capacity;
        help().setWrappedText(text.c_str(), 1, 1);
        const TableData& t = *help().listPart->table();
        EXPECT_LE(t.text.size(), capacity);
        EXPECT_EQ(help().textUsed, t.text.size());
        // Each kept line is the mark, 50 characters and the NUL.
        EXPECT_EQ(static_cast<std::size_t>(t.rowCount), capacity > 69 ? (capacity - 69 - 1) / 52 + 1 : 0);
        EXPECT_EQ(footer(), "Total " + std::to_string(t.rowCount) + " lines");
    }
}

TEST_F(ListWindows, HelpViewerFromTheRestoreAndItsCloseCell) {
    // No archive: the text is the title itself.
    EXPECT_EQ(lines(), std::vector<std::string>{"Help"});
    TextViewer& h = help();
    settle(h);
    EXPECT_TRUE(h.shown());
    int x = 0, y = 0;
    cellPixel(h, *h.titlePart, 3, x, y);
    click(kMsgLeftButtonDown, kMsgLeftButtonUp, kL, x, y);
    EXPECT_FALSE(h.flags & kWidgetVisible);
    manager_->showHelp(2);
    EXPECT_TRUE(h.flags & kWidgetVisible);

    // Paging below the thumb moves the list down by 23 rows.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line\r\n";
    h.setWrappedText(text.c_str(), 1, 1);
    settle(h);
    ListSlider& s = *h.sliderPart;
    const float vx = h.position.x + s.offset.x + s.width / 2;
    const float vy = h.position.y + s.offset.y - 0.8f * s.height;
    click(kMsgLeftButtonDown, kMsgLeftButtonUp, kL, pixelX(vx, h.position.z), pixelY(vy, h.position.z));
    EXPECT_EQ(h.listPart->table()->topRow, 23);
    EXPECT_NEAR(s.sliderPosition, 23.0f / (60 - 25 + 2), 1e-5f);
}

TEST_F(ListWindows, ChooserOpensOnARightClickAndClosesFromItsOwnCell) {
    Widget& w = addWidget(7, 3, 2, {-10, -5, 30});
    const int wx = pixelX(-9, 30), wy = pixelY(-6, 30);
    click(kMsgRightButtonDown, kMsgRightButtonUp, kR, wx, wy);
    auto* chooser = dynamic_cast<ColorChooser*>(manager_->find(kColorChooserId));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(manager_->front(0), chooser);
    EXPECT_EQ(chooser->colourCount(), 4);
    EXPECT_EQ(chooser->partCount(), 4 * 4 + 3);
    EXPECT_EQ(chooser->colourTarget(0), &w.backgroundTop);
    EXPECT_FLOAT_EQ(chooser->height, 23 * 9.0f / 22);
    settle(*chooser);

    // The red slider of the top colour, dragged to its right end.
    ListSlider& red = *chooser->channelSlider(0, 1);
    const float rz = chooser->position.z;
    const int sx = pixelX(chooser->position.x + red.offset.x + 0.2f, rz);
    const int sy = pixelY(chooser->position.y + red.offset.y - red.height / 2, rz);
    mouse(kMsgMouseMove, sx, sy);
    mouse(kMsgLeftButtonDown, sx, sy, kL);
    mouse(kMsgMouseMove, sx + 5, sy, kL);
    mouse(kMsgMouseMove, sx + 400, sy, kL);
    mouse(kMsgLeftButtonUp, sx + 400, sy);
    EXPECT_EQ((w.backgroundTop >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ(w.backgroundTop & 0xFF00FFFF, 0x90008080u);  // the other channels kept
    EXPECT_EQ(w.vertices[0].colour, w.backgroundTop);      // the widget shows it at once
    EXPECT_FLOAT_EQ(red.sliderPosition, 1);

    // A right click on the chooser opens none on it.
    int cx = 0, cy = 0;
    cellPixel(*chooser, *chooser->titlePart, 1, cx, cy);
    click(kMsgRightButtonDown, kMsgRightButtonUp, kR, cx, cy);
    EXPECT_EQ(manager_->find(kColorChooserId), chooser);

    const int before = manager_->count();
    cellPixel(*chooser, *chooser->titlePart, 2, cx, cy);
    click(kMsgLeftButtonDown, kMsgLeftButtonUp, kL, cx, cy);
    EXPECT_EQ(manager_->find(kColorChooserId), nullptr);
    EXPECT_EQ(manager_->count(), before - 1);
    // The next press reaches the widget behind.
    mouse(kMsgMouseMove, wx, wy);
    mouse(kMsgLeftButtonDown, wx, wy, kL);
    EXPECT_TRUE(w.flags & kWidgetLeftDown);
}

TEST_F(ListWindows, ChooserOfAListCellAndItsTargetGoingAway) {
    TextViewer& h = help();
    settle(h);
    std::string text;
    for (int i = 0; i < 5; ++i) text += "row\r\n";
    h.setWrappedText(text.c_str(), 1, 1);
    ListDisplay& list = *h.listPart;
    const float vx = h.position.x + list.offset.x + list.columnLeft(2) + 1;
    const float vy = h.position.y + list.offset.y - 1.5f * list.rowPitch;
    const int x = pixelX(vx, h.position.z), y = pixelY(vy, h.position.z);
    click(kMsgRightButtonDown, kMsgRightButtonUp, kR, x, y);
    auto* chooser = dynamic_cast<ColorChooser*>(manager_->find(kColorChooserId));
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->colourCount(), 3);
    EXPECT_EQ(chooser->colourTarget(0), &list.colourTable[4]);
    EXPECT_EQ(chooser->colourTarget(2), &list.colourTable[2 * 5 + 2]);
    EXPECT_EQ(list.selectedRow, 1);  // the right click also selects the row
    *chooser->colourTarget(0) = 0xFF112233;
    h.rebuildGeometry();
    EXPECT_EQ(list.columnQuads()[8].colour, 0xFF112233u);

    // A chooser with no room for its parts opens with at most 7 colours.
    uint32_t many[8] = {};
    uint32_t* addresses[8];
    for (int i = 0; i < 8; ++i) addresses[i] = &many[i];
    manager_->openColorChooser(addresses, 8, &h);
    EXPECT_EQ(manager_->find(kColorChooserId), nullptr);
    manager_->openColorChooser(addresses, 7, &h);
    chooser = dynamic_cast<ColorChooser*>(manager_->find(kColorChooserId));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->partCount(), 31);

    // Its target goes: the chooser goes first.
    manager_->remove(kHelpViewerId);
    EXPECT_EQ(manager_->find(kColorChooserId), nullptr);
    EXPECT_EQ(manager_->helpViewer(), nullptr);
    render(0.02f);
}

TEST_F(ListWindows, DepthAndViewBounds) {
    TextViewer& h = help();
    settle(h);
    mouseState = MouseState();
    for (int dy : {-1000, 1000}) {
        h.onBothDrag(nullptr, kMsgMouseMove, kL | kR, 0, 0, dy);
        EXPECT_FLOAT_EQ(h.position.z, dy < 0 ? 75 : 7.5f);
    }
    h.target = {-1000, 0, 30};
    h.clampToView(manager_->tanX(), manager_->tanY());
    EXPECT_FLOAT_EQ(h.target.x + h.width, -30 + 0.1f * h.width);
}

TEST_F(ListWindows, LayoutRecordRoundTrip) {
    TextViewer& h = help();
    h.listPart->setColumnColors(2, 0xFF010203, kSetBackground);
    h.sliderPart->thumb().borderColour = 0xFF0A0B0C;
    h.target = {2, 3, 40};
    std::vector<uint8_t> bytes(4096);
    int32_t length = 0;
    ASSERT_EQ(manager_->saveState(bytes.data(), bytes.size(), length), 0);
    bytes.resize(static_cast<std::size_t>(length));

    WidgetManager other;
    RecordingDevice device;
    device.setViewportSize(kViewportWidth, kViewportHeight);
    other.restoreDevice(device, nullptr, nullptr, kRightAngle);
    TextViewer& o = *other.helpViewer();
    ASSERT_EQ(other.loadState(bytes.data(), bytes.size()), kLayoutRestored);
    EXPECT_EQ(o.listPart->colourTable[4], 0xFF010203u);
    EXPECT_EQ(o.listPart->columnQuads()[8].colour, 0xFF010203u);
    EXPECT_EQ(o.sliderPart->thumb().borderColour, 0xFF0A0B0Cu);
    EXPECT_FLOAT_EQ(o.target.x, 2);
    EXPECT_FLOAT_EQ(o.target.z, 40);

    // A part record cut inside the window's record is not read past it.
    std::vector<uint8_t> cut = bytes;
    const std::size_t tagAt = std::string(cut.begin(), cut.end()).find("savecbuttonlist");
    ASSERT_NE(tagAt, std::string::npos);
    const std::size_t windowAt = tagAt - 4;
    cut[windowAt] = static_cast<uint8_t>(68 + 10);  // the window claims only 10 bytes of parts
    cut[windowAt + 1] = 0;
    WidgetManager third;
    TextViewer& t = *third.helpViewer();
    const uint32_t kept = t.listPart->colourTable[4];
    third.loadState(cut.data(), cut.size());
    EXPECT_EQ(t.listPart->colourTable[4], kept);
}

}  // namespace
