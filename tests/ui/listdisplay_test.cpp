// The list parts: scrolling through the ring of row slots, cell alignment,
// selection, the slider's thumb and the parts' colour records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coms/bytestream.h"
#include "tests/ui/uifixture.h"
#include "ui/listdisplay.h"

namespace {

class ListParts : public UiTest {
protected:
    // A list of 25 visible rows one unit apart, showing the position (from 1) in column 1.
    ListDisplay& makeList(int rows) {
        list_.setManager(manager_.get());
        const float fractions[3] = {0.1f, 0.8f, 0.1f};
        list_.init(10, 24, 3, 50, 25, 40, fractions);
        auto t = std::make_unique<TableData>(2, rows);
        for (int i = 0; i < rows; ++i) {
            const int32_t words[2] = {100 + i, i};
            t->addRow(words);
        }
        list_.setTable(std::move(t));
        return list_;
    }

    std::string slotText(ListDisplay& p, int j) {
        const int slot = p.slotOf(j);
        return MonospaceFont::textOf(p.slotGlyphs(slot), p.slotVertexCounts[static_cast<std::size_t>(slot)] / 4);
    }

    ListDisplay list_;
};

TEST_F(ListParts, ScrollingTable) {
    struct Step {
        int mode;
        float amount;
        int top;
        float offset;
        int ring;
        int laidOut;  // row slots laid out again
    };
    // 40 rows, 25 visible, pitch 1: the last top row is 16.
    const Step steps[] = {
        {0, -0.5f, 0, 0.5f, 0, 0},   // under a row: the rows only move
        {0, -0.7f, 1, 0.2f, 1, 1},   // one boundary: one row, the ring turns by one
        {1, -50, 0, 0.7f, 0, 1},     // back across it: a negative offset rounds down
        {1, 3000, 16, 0, 0, 25},     // past the end: stops at the last top row
        {0, -0.5f, 16, 0, 0, 0},     // at the end nothing moves further
        {0, 2.5f, 13, 0.5f, 22, 3},  // three rows back
        {1, -2000, 0, 0, 9, 13},     // past the start: stops at 0
        {0, 1000, 0, 0, 0, 25},      // a whole page or more: the ring starts again
    };
    ListDisplay& p = makeList(40);
    ASSERT_FLOAT_EQ(p.rowPitch, 1);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " amount " << s.amount);
        for (auto& n : p.slotVertexCounts) n = -4;  // a slot laid out again no longer holds this
        p.scroll(0, s.amount, s.mode);
        EXPECT_EQ(p.table()->topRow, s.top);
        EXPECT_NEAR(p.scrollOffset, s.offset, 1e-4f);
        EXPECT_EQ(p.ringStart, s.ring);
        int laid = 0;
        for (int n : p.slotVertexCounts)
            if (n != -4) ++laid;
        EXPECT_EQ(laid, s.laidOut);
        for (int j = 0; j < p.visibleRows; ++j) {
            if (p.slotVertexCounts[static_cast<std::size_t>(p.slotOf(j))] == -4) continue;
            const int row = s.top + j;
            EXPECT_EQ(slotText(p, j), row < 40 ? std::to_string(row + 1) : "") << "visible row " << j;
        }
    }
    // After all of it, every visible row shows its row, or nothing past the table.
    p.refresh();
    for (int j = 0; j < p.visibleRows; ++j) EXPECT_EQ(slotText(p, j), std::to_string(j + 1));
}

TEST_F(ListParts, FewRowsNeverScrollAndEmptySlotsStayEmpty) {
    ListDisplay& p = makeList(20);
    for (float amount : {-3.0f, 5.0f, -30.0f}) {
        p.scroll(0, amount, 0);
        EXPECT_EQ(p.table()->topRow, 0);
        EXPECT_EQ(p.scrollOffset, 0);
        EXPECT_EQ(p.ringStart, 0);
    }
    EXPECT_EQ(slotText(p, 19), "20");
    EXPECT_EQ(slotText(p, 20), "");
    ListDisplay bare;
    bare.setManager(manager_.get());
    bare.init(10, 24, 1, 50, 25, 40, nullptr);
    bare.scroll(0, 5, 0);  // no table: nothing moves
    EXPECT_EQ(bare.scrollOffset, 0);
}

TEST_F(ListParts, SelectionTogglesAndRowsWithoutItemsDoNothing) {
    ListDisplay& p = makeList(3);
    int column = -1, row = -1;
    ASSERT_EQ(p.cellAt(5, -1.5f, column, row), 1);  // row 1, the middle column
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 101);
    EXPECT_EQ(p.selectedRow, 1);
    EXPECT_EQ(p.selectedItem, 101);
    p.cellAt(5, -1.5f, column, row);
    EXPECT_EQ(p.selectedRow, -1);
    EXPECT_EQ(p.selectedItem, -1);
    p.cellAt(5, -2.5f, column, row);
    p.cellAt(5, -6.5f, column, row);  // beyond the three rows: the selection stays
    EXPECT_EQ(row, -1);
    EXPECT_EQ(p.selectedItem, 102);
    EXPECT_EQ(p.cellAt(11, -1, column, row), 0);  // outside
    p.cellAt(0.5f, -1.5f, column, row);           // the margin column gives the plain row
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(p.selectedItem, 102);
}

TEST_F(ListParts, CellAlignment) {
    // One row one unit high: a glyph is 0.5 wide; column 1 spans 1 to 5.
    struct Case {
        std::string cell;
        float left;   // first glyph's left edge
        float right;  // last glyph's right edge
        bool twoRows;
    };
    const Case cases[] = {
        {"\x01"
         "ab",
         1, 2, false},
        {"\x02"
         "ab",
         4, 5, false},
        {"ab", 2.5f, 3.5f, false},
        {std::string(12, 'c'), 1, 5, false},  // 1.5 widths: squeezed
        {std::string(16, 'd'), 1, 0, true},   // 2 widths: two rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        ListDisplay p;
        p.setManager(manager_.get());
        const float fractions[4] = {0.1f, 0.4f, 0.4f, 0.1f};
        p.init(10, 1, 4, 1, 1, 200, fractions);
        p.setTable(TableData::singleRow({c.cell.c_str(), "z"}));
        const WidgetVertex* g = p.slotGlyphs(0);
        const int glyphs = p.slotVertexCounts[0] / 4;
        const bool marked = c.cell[0] == 1 || c.cell[0] == 2;
        const int shown = static_cast<int>(c.cell.size()) - (marked ? 1 : 0);
        ASSERT_EQ(glyphs, shown + 1);  // and the "z" of column 2
        EXPECT_EQ(MonospaceFont::charOf(g + 4 * shown), 'z');
        EXPECT_NEAR(g[0].x, c.left, 1e-4f);
        if (!c.twoRows) {
            EXPECT_NEAR(g[4 * (shown - 1) + 2].x, c.right, 1e-4f);
            EXPECT_NEAR(g[0].y, 0, 1e-4f);
        } else {
            // The second row starts at the column's left edge, below the first.
            int second = 0;
            for (int i = 1; i < shown; ++i)
                if (g[4 * i].x < g[4 * (i - 1)].x) second = i;
            ASSERT_GT(second, 0);
            EXPECT_NEAR(g[4 * second].x, 1, 1e-4f);
            EXPECT_LT(g[4 * second].y, g[0].y);
            for (int i = 0; i < shown; ++i) EXPECT_LE(g[4 * i + 2].x, 5 + 1e-4f);
        }
    }
}

TEST_F(ListParts, VerticalSliderFollowsTheList) {
    ListDisplay& p = makeList(30);
    ListSlider s;
    s.setManager(manager_.get());
    const float one = 1;
    s.init(1, 24, 1, 1, 1, 40, &one);
    s.referTable(p.table());
    s.linkedRows = p.visibleRows;
    s.scroll(0, 0, 1);
    const float travel = 24 - s.thumbSize();
    EXPECT_FLOAT_EQ(s.thumb().position.y, 0);
    for (int row = 1; row <= 6; ++row) {
        p.scroll(0, 100, 1);
        s.scroll(0, 0, 1);
        EXPECT_NEAR(s.thumb().position.y, -travel * static_cast<float>(row) / 7, 1e-4f);
    }
    // Dragging the thumb by a quarter of the slider asks the list for 7/4 rows.
    s.scroll(0, 0, 1);
    const float before = s.sliderPosition;
    s.scroll(0, 6, 0);
    EXPECT_NEAR(s.sliderPosition, std::min(before + 0.25f, 1.0f), 1e-5f);
    EXPECT_NEAR(s.lastDelta, (s.sliderPosition - before) * 700, 1e-3f);
    int column = -1, row = 9;
    ASSERT_EQ(s.cellAt(0.5f, -20, column, row), 1);
    EXPECT_EQ(row, -1);  // above the thumb, which sits at the bottom now
    s.cellAt(0.5f, -23.5f, column, row);
    EXPECT_EQ(row, 0);
}

TEST_F(ListParts, ColourRecords) {
    ListDisplay& p = makeList(3);
    p.setColumnColors(1, 0xFF8040C0, kSetBackground | 0x80);
    EXPECT_EQ(p.colourTable[2], 0xFF8040C0u);
    EXPECT_EQ(p.colourTable[3], 0xFF3F1F5Fu);  // each channel x 127 / 256, truncated
    p.setColumnColors(2, 0xFF00FF00, kSetText);
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    int32_t length = 0;
    p.save(out, length);
    ASSERT_EQ(length, 22 + 12 * 3);
    ASSERT_EQ(bytes.size(), 58u);

    ListDisplay q;
    q.setManager(manager_.get());
    const float fractions[3] = {1, 1, 1};
    q.init(5, 5, 3, 2, 2, 8, fractions);
    int32_t consumed = 0;
    std::vector<uint8_t> other = bytes;
    other[10] = 'X';
    EXPECT_EQ(q.load(other.data(), other.size(), consumed), kPartOtherRecord);
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 4);
    longer[0] = static_cast<uint8_t>(longer.size());
    EXPECT_EQ(q.load(longer.data(), longer.size(), consumed), kPartDamaged);
    EXPECT_EQ(q.load(bytes.data(), bytes.size() - 1, consumed), kPartDamaged);  // cut short
    EXPECT_EQ(q.colourTable[2], 0u);
    EXPECT_EQ(q.load(bytes.data(), bytes.size(), consumed), kPartRestored);
    EXPECT_EQ(consumed, 58);
    EXPECT_EQ(q.colourTable, p.colourTable);
    q.refresh();
    EXPECT_EQ(q.columnQuads()[4].colour, 0xFF8040C0u);
    EXPECT_EQ(q.columnQuads()[5].colour, 0xFF3F1F5Fu);

    // The slider's record carries its thumb; a list record does not load into it.
    ListSlider s, t;
    for (ListSlider* x : {&s, &t}) {
        x->setManager(manager_.get());
        x->init(1, 5, 1, 1, 1, 4, nullptr);
    }
    s.thumb().borderColour = 0x12345678;
    bytes.clear();
    ByteWriter sliderOut(bytes);
    s.save(sliderOut, length);
    ASSERT_EQ(length, 44 + 12);
    EXPECT_EQ(t.load(bytes.data(), bytes.size(), consumed), kPartRestored);
    EXPECT_EQ(t.thumb().borderColour, 0x12345678u);
    std::vector<uint8_t> listRecord;
    ByteWriter listOut(listRecord);
    q.save(listOut, length);
    EXPECT_NE(t.load(listRecord.data(), listRecord.size(), consumed), kPartRestored);
}

}  // namespace
