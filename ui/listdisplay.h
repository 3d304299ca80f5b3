// The parts of a list window: a grid of coloured column backgrounds with
// text rows laid out from the font atlas, fed from a row store, scrolling
// smoothly through a ring of row slots; and a slider with a thumb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "coms/glyphatlasfont.h"
#include "drawing/mathlib.h"

class ByteWriter;
class UiDrawList;
class Widget;
class WidgetManager;

// ListDisplay::partKind.
constexpr int32_t kPartTitle = 0;
constexpr int32_t kPartList = 2;
constexpr int32_t kPartFooter = 3;
constexpr int32_t kPartSlider = 4;

// TableData::columnTypes.
constexpr int32_t kColumnUnsigned = 1;  // "%d"; at index 1 the value plus 1
constexpr int32_t kColumnFloat = 2;     // "%.3f"
constexpr int32_t kColumnSigned = 3;    // "%d"
constexpr int32_t kColumnString = 4;    // an offset into the table's text
constexpr int32_t kColumnWhole = 5;     // "%.0f"

// The first byte of a string cell may set its alignment (not shown).
constexpr char kAlignLeft = 1;
constexpr char kAlignRight = 2;

// ListDisplay::setColumnColors flags.
constexpr int kSetBackground = 0x100;  // low byte: shading of the bottom colour
constexpr int kSetText = 0x200;

constexpr uint32_t kHoverFrameColour = 0xC080FFFF;
constexpr uint32_t kSelectionFrameColour = 0xF0FFFF80;
// Text colours are set by no creator; until a layout or the chooser sets them they are white.
constexpr uint32_t kDefaultPartText = 0xFFFFFFFF;

constexpr char kListDisplayRecordTag[] = "savecblistdisplay";
constexpr char kListSliderRecordTag[] = "savecblistdisplayslider";
constexpr int32_t kListDisplayRecordHead = 4 + 18;
constexpr int32_t kListSliderRecordHead = 4 + 24;

// ListDisplay::load results.
constexpr int kPartRestored = 0;
constexpr int kPartOtherRecord = -1;  // another tag: the part keeps its colours
constexpr int kPartDamaged = -2;      // its tag, but not its length: the part keeps its colours

// Rows of 32-bit words: word 0 the row's id, word 1 its position, word i
// (i >= 2) the value of column i (column 1 shows word 1).
class TableData {
public:
    // Room for rowCapacity rows and textCapacity bytes of text.
    TableData(int columns, int rowCapacity = 0, std::size_t textCapacity = 0);
    virtual ~TableData();

    // A table of one row whose cells (column 1 on) are the strings given.
    static std::unique_ptr<TableData> singleRow(const std::vector<const char*>& cells);

    // Word 0 of the row at that display index, -1 outside the rows.
    int32_t itemId(int index) const;
    // The row record at that display index, or null.
    const int32_t* row(int index) const;
    // Appends a row (id, position, then the words of columns 2 on); false when full.
    bool addRow(const int32_t* words);
    // The string at that offset of the text, or "" outside it.
    const char* textAt(int32_t offset) const;
    int rowWords() const { return rowWords_; }
    int rowCapacity() const { return rowCapacity_; }

    int32_t rowCount = 0;
    int32_t topRow = 0;
    int32_t columnCount = 0;
    std::vector<int32_t> columnTypes;
    std::vector<int32_t> rowStorage;  // rowCapacity x rowWords
    std::vector<int32_t> rowsById;    // row record index per id
    std::vector<int32_t> rows;        // row record index per display position
    std::vector<char> text;

private:
    int rowWords_ = 2;
    int rowCapacity_ = 0;
};

class ListDisplay {
public:
    ListDisplay();
    virtual ~ListDisplay();

    ListDisplay(const ListDisplay&) = delete;
    ListDisplay& operator=(const ListDisplay&) = delete;

    // The manager whose font lays out the text (read at every layout).
    void setManager(WidgetManager* manager) { manager_ = manager; }

    virtual void init(float width, float height, int columns, int slots, int visible, int verticesPerSlot,
                      const float* fractions);
    // window: the owner's world transform.
    virtual void draw(UiDrawList& list, const Matrix& window);
    // Mode 0: amount view units (positive moves the rows up); mode 1: amount
    // hundredths of a row (positive moves down the list). a is a slider's.
    virtual void scroll(float a, float amount, int mode);
    virtual void refresh();
    // x, y in the owner's frame; 1 inside with the cell, else 0.
    virtual int cellAt(float x, float y, int& column, int& row);
    virtual int save(ByteWriter& out, int32_t& length);
    // record: size bytes; consumed receives the stored length.
    virtual int load(const uint8_t* record, std::size_t size, int32_t& consumed);

    // Returns the bottom colour.
    uint32_t setColumnColors(int column, uint32_t colour, int flags);
    void fillRow(int visibleRow);
    void alignCell(float left, float columnWidth, WidgetVertex* glyphs, int count, int alignment) const;
    int hitTest(float x, float y);
    void drawCellFrame(UiDrawList& list, float x, float y, float w, float h, uint32_t colour) const;

    // Takes the table; the rows are laid out again.
    void setTable(std::unique_ptr<TableData> table);
    // Shows a table owned elsewhere (a slider and its list).
    void referTable(TableData* table) { table_ = table; }
    TableData* table() const { return table_; }

    float columnLeft(int column) const;
    float columnWidth(int column) const;
    int slotOf(int visibleRow) const;
    WidgetVertex* columnQuads() { return vertices.data(); }
    WidgetVertex* slotGlyphs(int slot) { return vertices.data() + slotVertices[static_cast<std::size_t>(slot)]; }
    uint32_t* textColours() { return colourTable.data() + 2 * columnCount; }

    int32_t partKind = kPartList;
    Vector3 offset{0, 0, 0};
    float width = 0;
    float height = 0;
    uint32_t hoverFlags = 0;
    int32_t hoverColumn = 0;
    int32_t hoverRow = 0;
    int32_t slotCapacity = 0;
    int32_t visibleRows = 0;
    int32_t ringStart = 0;
    int32_t slotVertexCapacity = 0;
    int32_t selectedRow = -1;
    int32_t selectedItem = -1;
    int32_t columnCount = 0;
    std::vector<float> columnFractions;
    std::vector<int32_t> columnHover;
    float scrollOffset = 0;
    float rowPitch = 0;
    float glyphRowHeight = 0;
    std::vector<uint32_t> colourTable;   // pairs, then text colours
    std::vector<WidgetVertex> vertices;  // column quads, then the slots' glyphs
    std::vector<int32_t> slotVertices;
    std::vector<int32_t> slotVertexCounts;

    static constexpr uint32_t kHovered = 0x4;

protected:
    bool inside(float x, float y) const;
    int columnAtX(float x) const;
    void setupGeometry(float rowDivisor);
    void layoutVisibleRows(int first, int count);
    int saveTagged(ByteWriter& out, int32_t& length, const char* tag, std::size_t tagBytes, const uint32_t* extra,
                   int extraWords);
    int loadTagged(const uint8_t* record, std::size_t size, int32_t& consumed, const char* tag, std::size_t tagBytes,
                   uint32_t* extra, int extraWords);

    WidgetManager* manager_ = nullptr;
    std::unique_ptr<TableData> ownedTable_;
    TableData* table_ = nullptr;
};

class ListSlider : public ListDisplay {
public:
    ListSlider();
    ~ListSlider() override;

    void init(float width, float height, int columns, int slots, int visible, int verticesPerSlot,
              const float* fractions) override;
    void draw(UiDrawList& list, const Matrix& window) override;
    void scroll(float a, float amount, int mode) override;
    void refresh() override;
    int cellAt(float x, float y, int& column, int& row) override;
    int save(ByteWriter& out, int32_t& length) override;
    int load(const uint8_t* record, std::size_t size, int32_t& consumed) override;

    Widget& thumb() { return *thumb_; }
    float thumbSize() const;

    int32_t linkedRows = 0;
    int32_t vertical = 1;
    float sliderPosition = 0;
    float lastDelta = 0;

private:
    void placeThumb();
    std::unique_ptr<Widget> thumb_;
};
