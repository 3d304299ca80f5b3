/*
 * Lays out table rows as glyph quads and draws them over coloured column backgrounds, with frames
 * for the hovered and the selected row. TableData holds the rows as words and their strings in one
 * text buffer. ListDisplay keeps each visible row in a vertex slot; the slots form a ring starting
 * at ringStart, so scroll moves topRow and ringStart together and refills just the rows that come
 * into view. ListSlider reuses the backgrounds and the colour record but shows a thumb instead of
 * rows. init sizes the buffers and has to come before the other calls.
 */
#include "ui/listdisplay.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "coms/bytestream.h"
#include "coms/configbase.h"
#include "ui/uidrawlist.h"
#include "ui/widget.h"
#include "ui/widgetmanager.h"

namespace {

constexpr uint32_t kFrameOuter = 0x00A0A0A0;

WidgetVertex vertex(float x, float y, uint32_t colour) { return {x, y, 0, colour, 0, 0}; }

// Scales each colour channel by (255 - s) / 256 and keeps the alpha: with s 55 a channel of 255
// becomes 199.
uint32_t shaded(uint32_t colour, int s) {
    const uint32_t k = static_cast<uint32_t>(255 - s);
    const uint32_t r = ((colour >> 16) & 0xFF) * k / 256;
    const uint32_t g = ((colour >> 8) & 0xFF) * k / 256;
    const uint32_t b = (colour & 0xFF) * k / 256;
    return (colour & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// The tag stored in a record matches over the reader's own tag, ignoring case.
bool tagMatches(const uint8_t* record, std::size_t size, const char* tag, std::size_t tagBytes) {
    if (size < 4 + tagBytes) return false;
    const char* stored = reinterpret_cast<const char*>(record) + 4;
    // tagBytes counts the final NUL, which is left out of the comparison, so a longer stored tag
    // that begins with this one matches too.
    for (std::size_t i = 0; i + 1 < tagBytes; ++i) {
        const auto a = static_cast<unsigned char>(stored[i]);
        const auto b = static_cast<unsigned char>(tag[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

}  // namespace

// --- TableData -----------------------------------------------------------

TableData::TableData(int columns, int rowCapacity, std::size_t textCapacity)
    : columnCount(std::max(columns, 0)),
      columnTypes(static_cast<std::size_t>(std::max(columns, 2)), 0),
      rowWords_(std::max(columns, 2)),
      rowCapacity_(std::max(rowCapacity, 0)) {
    // Word 0 is the item id and word 1 a number, so a row has two words even in a table of fewer
    // columns.
    columnTypes[0] = kColumnUnsigned;
    columnTypes[1] = kColumnUnsigned;
    // addRow stops at this capacity, so the pointers that row returned stay valid while it adds
    // rows.
    rowStorage.reserve(static_cast<std::size_t>(rowCapacity_) * static_cast<std::size_t>(rowWords_));
    rowsById.reserve(static_cast<std::size_t>(rowCapacity_));
    rows.reserve(static_cast<std::size_t>(rowCapacity_));
    text.reserve(textCapacity);
}

TableData::~TableData() = default;

// Packs the cells one after another with their NULs; a null cell becomes an empty string. The
// extra column stands for column 0, which fillRow does not show.
std::unique_ptr<TableData> TableData::singleRow(const std::vector<const char*>& cells) {
    auto t = std::make_unique<TableData>(static_cast<int>(cells.size()) + 1, 1);
    for (const char* c : cells) {
        const char* s = c ? c : "";
        t->text.insert(t->text.end(), s, s + std::strlen(s) + 1);
    }
    // No row words are stored: with one visible row fillRow reads the text directly, and row(0)
    // answers null.
    t->rowCount = 1;
    return t;
}

int32_t TableData::itemId(int index) const {
    const int32_t* r = row(index);
    return r ? r[0] : -1;
}

const int32_t* TableData::row(int index) const {
    if (index < 0 || index >= rowCount || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    const std::size_t at =
        static_cast<std::size_t>(rows[static_cast<std::size_t>(index)]) * static_cast<std::size_t>(rowWords_);
    if (at + static_cast<std::size_t>(rowWords_) > rowStorage.size()) return nullptr;
    return rowStorage.data() + at;
}

bool TableData::addRow(const int32_t* words) {
    if (rowCount >= rowCapacity_) return false;
    rowStorage.insert(rowStorage.end(), words, words + rowWords_);
    rowsById.push_back(rowCount);
    rows.push_back(rowCount);
    ++rowCount;
    return true;
}

const char* TableData::textAt(int32_t at) const {
    if (at < 0 || static_cast<std::size_t>(at) >= text.size()) return "";
    // Every string is stored with its NUL; the last byte of a filled text is one.
    if (!std::memchr(text.data() + at, 0, text.size() - static_cast<std::size_t>(at))) return "";
    return text.data() + at;
}

// --- ListDisplay ---------------------------------------------------------

ListDisplay::ListDisplay() = default;

ListDisplay::~ListDisplay() = default;

void ListDisplay::init(float w, float h, int columns, int slots, int visible, int verticesPerSlot,
                       const float* fractions) {
    width = w;
    height = h;
    columnCount = std::max(columns, 1);
    slotCapacity = std::max(slots, 1);
    visibleRows = std::clamp(visible, 1, slotCapacity);
    slotVertexCapacity = std::max(verticesPerSlot, 0) / 4 * 4;
    selectedRow = selectedItem = -1;
    scrollOffset = 0;
    ringStart = 0;
    ownedTable_.reset();
    table_ = nullptr;
    columnHover.assign(static_cast<std::size_t>(columnCount), 0);
    // Two background colours for each column, top and bottom, then one text colour each: with 3
    // columns the text colours start at entry 6.
    colourTable.assign(static_cast<std::size_t>(3 * columnCount), 0);
    std::fill(colourTable.begin() + 2 * columnCount, colourTable.end(), kDefaultPartText);

    columnFractions.assign(static_cast<std::size_t>(columnCount), 0);
    float sum = 0;
    for (int c = 0; c < columnCount; ++c) {
        const float f = fractions ? fractions[c] : 1.0f;
        // Widths are shares of the sum: 1, 1, 2 become 0.25, 0.25, 0.5. Unusable fractions count
        // as 0, and if that leaves nothing the columns are equally wide.
        columnFractions[static_cast<std::size_t>(c)] = std::isfinite(f) && f > 0 ? f : 0;
        sum += columnFractions[static_cast<std::size_t>(c)];
    }
    for (float& f : columnFractions) f = sum > 0 ? f / sum : 1.0f / static_cast<float>(columnCount);
    // One row less than is laid out fills the height; the spare one covers the gap at the bottom
    // when the list is scrolled by part of a row.
    setupGeometry(static_cast<float>(std::max(visibleRows - 1, 1)));
}

void ListDisplay::setupGeometry(float rowDivisor) {
    rowPitch = height / rowDivisor;
    glyphRowHeight = 0.95f * rowPitch;
    // The column quads come first and the slots after them: with 3 columns, slot s begins at 12 +
    // s * slotVertexCapacity.
    const std::size_t quads = static_cast<std::size_t>(4 * columnCount);
    vertices.assign(quads + static_cast<std::size_t>(slotCapacity) * static_cast<std::size_t>(slotVertexCapacity),
                    WidgetVertex{0, 0, 0, 0xFFFFFFFF, 0, 0});
    for (int c = 0; c < columnCount; ++c) {
        const float l = columnLeft(c);
        const float r = l + columnWidth(c);
        WidgetVertex* q = vertices.data() + 4 * c;
        q[0] = {l, 0, 0, 0, 0, 0};
        q[1] = {l, -height, 0, 0, 0, 1};
        q[2] = {r, 0, 0, 0, 1, 0};
        q[3] = {r, -height, 0, 0, 1, 1};
    }
    slotVertices.resize(static_cast<std::size_t>(slotCapacity));
    slotVertexCounts.assign(static_cast<std::size_t>(slotCapacity), 0);
    for (int s = 0; s < slotCapacity; ++s)
        slotVertices[static_cast<std::size_t>(s)] = static_cast<int32_t>(quads) + s * slotVertexCapacity;
}

float ListDisplay::columnLeft(int column) const {
    float x = 0;
    for (int c = 0; c < column && c < columnCount; ++c) x += width * columnFractions[static_cast<std::size_t>(c)];
    return x;
}

float ListDisplay::columnWidth(int column) const {
    if (column < 0 || column >= columnCount) return 0;
    return width * columnFractions[static_cast<std::size_t>(column)];
}

int ListDisplay::slotOf(int j) const {
    const int v = std::max(visibleRows, 1);
    // The second modulus keeps the slot from being negative; with 5 rows and ringStart 3, row 4
    // lies in slot 2.
    return ((j + ringStart) % v + v) % v;
}

uint32_t ListDisplay::setColumnColors(int c, uint32_t colour, int flags) {
    if (c < 0 || c >= columnCount) return colour;
    // The low byte of flags is how much darker the bottom edge gets. A background request returns
    // here, so a text flag in the same call has no effect.
    if (flags & kSetBackground) {
        const uint32_t bottom = shaded(colour, flags & 0xFF);
        colourTable[static_cast<std::size_t>(2 * c)] = colour;
        colourTable[static_cast<std::size_t>(2 * c + 1)] = bottom;
        WidgetVertex* q = vertices.data() + 4 * c;
        q[0].colour = q[2].colour = colour;
        q[1].colour = q[3].colour = bottom;
        return bottom;
    }
    // Rows already laid out keep their old colour until they are filled again.
    if (flags & kSetText) textColours()[c] = colour;
    return colour;
}

// Copies the colour table into the vertices and refills the rows. load changes the table only, so
// this has to follow it before the colours show.
void ListDisplay::refresh() {
    for (int c = 0; c < columnCount; ++c) {
        WidgetVertex* q = vertices.data() + 4 * c;
        q[0].colour = q[2].colour = colourTable[static_cast<std::size_t>(2 * c)];
        q[1].colour = q[3].colour = colourTable[static_cast<std::size_t>(2 * c + 1)];
    }
    layoutVisibleRows(0, visibleRows);
}

void ListDisplay::layoutVisibleRows(int first, int count) {
    for (int j = first; j < first + count && j < visibleRows; ++j) fillRow(j);
}

// Takes ownership and frees the former table. The view starts at the new table's own topRow; a
// null table empties the rows. The selection is left as it was.
void ListDisplay::setTable(std::unique_ptr<TableData> t) {
    ownedTable_ = std::move(t);
    table_ = ownedTable_.get();
    ringStart = 0;
    scrollOffset = 0;
    layoutVisibleRows(0, visibleRows);
}

void ListDisplay::fillRow(int j) {
    if (j < 0 || j >= visibleRows) return;
    const int slot = slotOf(j);
    // Emptied first, so each early return below leaves a blank row instead of old glyphs.
    slotVertexCounts[static_cast<std::size_t>(slot)] = 0;
    const GlyphAtlasFont* font = manager_ ? manager_->font() : nullptr;
    const TableData* t = table_;
    if (!t || !font || slotVertexCapacity < 4) return;
    const int k = std::min(columnCount, t->columnCount);
    WidgetVertex* base = slotGlyphs(slot);
    int used = 0;  // vertices
    char number[32];

    const int32_t* row = nullptr;
    const char* cell = nullptr;  // the single-row part's next cell
    if (visibleRows == 1) {
        cell = t->text.empty() ? nullptr : t->text.data();
    } else {
        row = t->row(t->topRow + j);
        if (!row) return;
    }
    const char* textEnd = t->text.data() + t->text.size();
    for (int i = 1; i < k; ++i) {
        const char* s = "";
        int alignment = 0;
        if (row) {
            const int32_t word = i < t->rowWords() ? row[i] : 0;
            switch (t->columnTypes[static_cast<std::size_t>(i)]) {
                case kColumnUnsigned:
                    // Column 1 counts from 0 in the table and from 1 on the screen.
                    std::snprintf(number, sizeof number, "%d", i == 1 ? word + 1 : word);
                    s = number;
                    break;
                case kColumnFloat:
                    std::snprintf(number, sizeof number, "%.3f", static_cast<double>(std::bit_cast<float>(word)));
                    s = number;
                    break;
                case kColumnSigned:
                    std::snprintf(number, sizeof number, "%d", word);
                    s = number;
                    break;
                case kColumnString:
                    s = t->textAt(word);
                    break;
                case kColumnWhole:
                    std::snprintf(number, sizeof number, "%.0f", static_cast<double>(std::bit_cast<float>(word)));
                    s = number;
                    break;
                default:
                    s = "";
            }
            // Only strings can begin with an alignment mark; it is read and then skipped so that
            // it is not drawn.
            if (t->columnTypes[static_cast<std::size_t>(i)] == kColumnString &&
                (*s == kAlignLeft || *s == kAlignRight)) {
                alignment = *s;
                ++s;
            }
        } else {
            if (!cell || cell >= textEnd) break;
            const void* nul = std::memchr(cell, 0, static_cast<std::size_t>(textEnd - cell));
            if (!nul) break;
            s = cell;
            cell = static_cast<const char*>(nul) + 1;
            if (*s == kAlignLeft || *s == kAlignRight) {
                alignment = *s;
                ++s;
            }
        }
        // What is left of the slot in characters: 40 vertices with 32 used leave room for 2, and a
        // longer text is cut.
        const int room = (slotVertexCapacity - used) / 4;
        if (room <= 0) break;
        int count = static_cast<int>(strnlen(s, static_cast<std::size_t>(room)));
        if (count == 0) continue;
        WidgetVertex* g = base + used;
        font->layoutText(0, 0, rowPitch, g, s, count);
        if (count <= 0) continue;
        alignCell(columnLeft(i), columnWidth(i), g, count, alignment);
        const uint32_t colour = textColours()[i];
        for (int v = 0; v < 4 * count; ++v) {
            g[v].z = 0;
            g[v].colour = colour;
        }
        used += 4 * count;
    }
    slotVertexCounts[static_cast<std::size_t>(slot)] = used;
}

void ListDisplay::alignCell(float left, float cw, WidgetVertex* g, int count, int alignment) const {
    if (count <= 0) return;
    const float align = alignment == kAlignRight ? 1.0f : alignment == kAlignLeft ? 0.0f : 0.5f;
    const float L = glyphRowHeight;
    fitGlyphRow(g, count, cw, {align, 0.8f, L, 0.15f * L, 0.35f * L});
    // The row was laid out and fitted from x 0, so the column's left edge is added last.
    for (int i = 0; i < 4 * count; ++i) g[i].x += left;
}

void ListDisplay::scroll(float, float amount, int mode) {
    TableData* t = table_;
    if (!t || !std::isfinite(amount) || !(rowPitch > 0)) return;
    const int V = visibleRows;
    // The last topRow: with 20 rows and 6 visible it is 15, which puts rows 15 to 19 in the 5
    // places that fit the height.
    const int maxTop = t->rowCount - V + 1;
    if (maxTop < 0) {
        ringStart = 0;
        scrollOffset = 0;
        t->topRow = 0;
        layoutVisibleRows(0, V);
        return;
    }
    // Mode 1 counts amount in hundredths of a row, the unit of the slider's lastDelta: 250 is two
    // and a half rows down.
    if (mode == 1)
        scrollOffset += amount * rowPitch * 0.01f;
    else
        scrollOffset -= amount;
    // Whole rows crossed, rounded down also for a negative offset.
    int k = static_cast<int>(std::clamp(std::floor(scrollOffset / rowPitch), -1e6f, 1e6f));
    if (scrollOffset >= 0 && t->topRow >= maxTop) {
        k = 0;
        scrollOffset = 0;
        t->topRow = maxTop;
    }
    if (k == 0) return;
    // Leaves the part of a row not yet crossed: pitch 0.5 and offset -0.1 give k -1 and a
    // remainder of 0.4.
    scrollOffset -= static_cast<float>(k) * rowPitch;
    // A jump of a whole view or more leaves no row to keep, so all are filled and the ring starts
    // afresh.
    if (k >= V || k <= -V) {
        const int top = std::clamp(t->topRow + k, 0, maxTop);
        if (top == 0 || top == maxTop) scrollOffset = 0;
        t->topRow = top;
        ringStart = 0;
        layoutVisibleRows(0, V);
    } else if (k > 0) {
        if (t->topRow + k > maxTop) {
            k = maxTop - t->topRow;
            scrollOffset = 0;
        }
        t->topRow += k;
        // Rows that stay keep their slots because ringStart moves by the same k; with 6 rows and k
        // 2, just rows 4 and 5 are filled.
        ringStart = ((ringStart + k) % V + V) % V;
        layoutVisibleRows(V - k, k);
    } else {
        // With topRow 1 and k -3, k becomes -1 and one row is filled at the top; with topRow 0
        // nothing moves and the offset is dropped.
        if (t->topRow + k < 0) {
            k = -t->topRow;
            scrollOffset = 0;
        }
        t->topRow += k;
        ringStart = ((ringStart + k) % V + V) % V;
        layoutVisibleRows(0, -k);
    }
}

bool ListDisplay::inside(float x, float y) const {
    return offset.x < x && x < offset.x + width && offset.y - height < y && y < offset.y;
}

int ListDisplay::columnAtX(float x) const {
    float right = offset.x;
    for (int c = 0; c < columnCount; ++c) {
        right += columnWidth(c);
        if (right > x) return c;
    }
    return columnCount - 1;
}

int ListDisplay::hitTest(float x, float y) {
    if (!inside(x, y)) {
        hoverFlags &= ~kHovered;
        return 0;
    }
    hoverFlags |= kHovered;
    hoverColumn = columnAtX(x);
    // With pitch 0.5, a point 1.2 below the top and an offset of 0.4, the row is 3.
    hoverRow = rowPitch > 0 ? static_cast<int32_t>((offset.y - y + scrollOffset) / rowPitch) : 0;
    return 1;
}

// Answers 0 outside the list and 1 inside. In the inner columns row receives the item's id and the
// selection is toggled; in the first and last column, without a table or below the last full row,
// row is just the visible row's number.
int ListDisplay::cellAt(float x, float y, int& column, int& row) {
    if (!inside(x, y)) return 0;
    column = columnAtX(x);
    const int r = rowPitch > 0 ? static_cast<int>((offset.y - y + scrollOffset) / rowPitch) : 0;
    if (table_ && column != 0 && column != columnCount - 1 && r < visibleRows - 1) {
        const int item = table_->topRow + r;
        const int32_t id = table_->itemId(item);
        row = id;
        if (id < 0) return 1;  // no item there: nothing to select
        if (id == selectedItem) {
            selectedRow = selectedItem = -1;
        } else {
            selectedRow = item;
            selectedItem = id;
        }
        return 1;
    }
    row = r;
    return 1;
}

void ListDisplay::drawCellFrame(UiDrawList& list, float x, float y, float w, float h, uint32_t colour) const {
    // The frame is four quads around the cell, top, right, bottom and left, running from the given
    // colour at the edge to alpha 0 at distance m.
    const float m = std::max(0.9f * h, 0.2f);
    const float l = x, r = x + w, t = y, b = y - h;
    const WidgetVertex v[16] = {
        vertex(l - m, t + m, kFrameOuter),
        vertex(l, t, colour),
        vertex(r + m, t + m, kFrameOuter),
        vertex(r, t, colour),
        vertex(r, t, colour),
        vertex(r, b, colour),
        vertex(r + m, t + m, kFrameOuter),
        vertex(r + m, b - m, kFrameOuter),
        vertex(l, b, colour),
        vertex(l - m, b - m, kFrameOuter),
        vertex(r, b, colour),
        vertex(r + m, b - m, kFrameOuter),
        vertex(l - m, t + m, kFrameOuter),
        vertex(l - m, b - m, kFrameOuter),
        vertex(l, t, colour),
        vertex(l, b, colour),
    };
    list.addTriangles(v, 16, widgetQuadIndices.data(), 8);
}

void ListDisplay::draw(UiDrawList& list, const Matrix& window) {
    list.setTexture(UiTexture::kNone);
    list.setWorld(matrixTranslation(offset.x, offset.y, offset.z) * window);
    list.addTriangles(vertices.data(), 4 * columnCount, widgetQuadIndices.data(), 2 * columnCount);
    if ((hoverFlags & kHovered) && hoverColumn >= 0 && hoverColumn < columnCount &&
        columnHover[static_cast<std::size_t>(hoverColumn)]) {
        const float y = scrollOffset - static_cast<float>(hoverRow) * rowPitch;
        if (visibleRows > 1)
            drawCellFrame(list, 0, y, width, rowPitch, kHoverFrameColour);
        else
            drawCellFrame(list, columnLeft(hoverColumn), y, columnWidth(hoverColumn), rowPitch, kHoverFrameColour);
    }
    if (table_ && selectedRow >= 0) {
        // selectedRow is a place in the table, so the frame travels with its row and is left out
        // once that row is scrolled away.
        const int r = selectedRow - table_->topRow;
        if (r >= 0 && r < visibleRows)
            drawCellFrame(list, 0, scrollOffset - static_cast<float>(r) * rowPitch, width, rowPitch,
                          kSelectionFrameColour);
    }
    list.setTexture(UiTexture::kFont);
    for (int j = 0; j < visibleRows; ++j) {
        const int slot = slotOf(j);
        const int n = slotVertexCounts[static_cast<std::size_t>(slot)] / 4 * 4;
        if (n <= 0) continue;
        list.setWorld(
            matrixTranslation(offset.x, offset.y + scrollOffset - static_cast<float>(j) * rowPitch, offset.z) * window);
        const WidgetVertex* g = slotGlyphs(slot);
        // The shared index table covers kWidgetQuadCount quads, so a longer row is sent in
        // batches; c vertices are c / 4 quads and so c / 2 triangles.
        for (int start = 0; start < n; start += 4 * kWidgetQuadCount) {
            const int c = std::min(n - start, 4 * kWidgetQuadCount);
            list.addTriangles(g + start, c, widgetQuadIndices.data(), c / 2);
        }
    }
}

// Writes the total length, the tag with its NUL, the colour table and the extra words. The length
// counts its own 4 bytes, as loadTagged expects.
int ListDisplay::saveTagged(ByteWriter& out, int32_t& length, const char* tag, std::size_t tagBytes,
                            const uint32_t* extra, int extraWords) {
    const int32_t total =
        static_cast<int32_t>(4 + tagBytes + 4 * colourTable.size() + 4 * static_cast<std::size_t>(extraWords));
    out.writeI32(total);
    out.writeBytes(tag, tagBytes);
    for (uint32_t c : colourTable) out.writeU32(c);
    for (int i = 0; i < extraWords; ++i) out.writeU32(extra[i]);
    length = total;
    return 0;
}

// consumed is set to the length stated in the record before that length is checked, so it is
// proven only with kPartRestored.
int ListDisplay::loadTagged(const uint8_t* record, std::size_t size, int32_t& consumed, const char* tag,
                            std::size_t tagBytes, uint32_t* extra, int extraWords) {
    consumed = 0;
    if (!record || size < 4) return kPartDamaged;
    ByteReader head(record, 4);
    consumed = head.i32();
    if (!tagMatches(record, size, tag, tagBytes)) return kPartOtherRecord;
    const std::size_t expected = 4 + tagBytes + 4 * colourTable.size() + 4 * static_cast<std::size_t>(extraWords);
    // An exact length is asked for, so a record saved with another number of columns is refused
    // before a colour changes.
    if (consumed < 0 || static_cast<std::size_t>(consumed) != expected || size < expected) return kPartDamaged;
    ByteReader in(record + 4 + tagBytes, expected - 4 - tagBytes);
    for (uint32_t& c : colourTable) c = in.u32();
    for (int i = 0; i < extraWords; ++i) extra[i] = in.u32();
    return kPartRestored;
}

int ListDisplay::save(ByteWriter& out, int32_t& length) {
    return saveTagged(out, length, kListDisplayRecordTag, sizeof kListDisplayRecordTag, nullptr, 0);
}

int ListDisplay::load(const uint8_t* record, std::size_t size, int32_t& consumed) {
    // "savecblistdisplay" also begins the slider's tag: the length tells them apart.
    return loadTagged(record, size, consumed, kListDisplayRecordTag, sizeof kListDisplayRecordTag, nullptr, 0);
}

// --- ListSlider ----------------------------------------------------------

ListSlider::ListSlider() = default;

ListSlider::~ListSlider() = default;

void ListSlider::init(float w, float h, int columns, int slots, int visible, int verticesPerSlot,
                      const float* fractions) {
    ListDisplay::init(w, h, columns, slots, visible, verticesPerSlot, fractions);
    partKind = kPartSlider;
    // The slider has no spare row, so its pitch divides by all visible rows. This replaces the
    // geometry made by the base.
    setupGeometry(static_cast<float>(std::max(visibleRows, 1)));
    vertical = w > h ? 0 : 1;
    const float side = 0.96f * (vertical ? w : h);
    thumb_ = std::make_unique<Widget>(manager_);
    thumb_->create(kWidgetText, side, side, 0.001f, 0, 0xFF80FFA0, 0xFF506070, 0xFFFFFFFF);
    thumb_->position = thumb_->target = vertical ? Vector3{0, -h / 2, 0} : Vector3{0, 0, 0};
    thumb_->animating = 0;
    thumb_->setText("", 0);
}

float ListSlider::thumbSize() const { return thumb_ ? thumb_->width : 0; }

void ListSlider::refresh() {
    for (int c = 0; c < columnCount; ++c) {
        WidgetVertex* q = vertices.data() + 4 * c;
        q[0].colour = q[2].colour = colourTable[static_cast<std::size_t>(2 * c)];
        q[1].colour = q[3].colour = colourTable[static_cast<std::size_t>(2 * c + 1)];
    }
    if (thumb_) thumb_->rebuildGeometry();
}

// The thumb travels the length minus its own size: height 5 and thumb 0.5 run y from 0 to -4.5.
// The target follows, so that nothing is left to animate.
void ListSlider::placeThumb() {
    if (!thumb_) return;
    if (vertical)
        thumb_->position.y = -(height - thumb_->height) * sliderPosition;
    else
        thumb_->position.x = (width - thumb_->width) * sliderPosition;
    thumb_->target = thumb_->position;
}

// Moves the thumb: in mode 1 to a given place, the table's topRow when vertical and a itself when
// horizontal, otherwise by a distance. Only a distance sets lastDelta.
void ListSlider::scroll(float a, float amount, int mode) {
    if (!thumb_) return;
    const float old = sliderPosition;
    if (vertical) {
        const TableData* t = table_;
        // 20 rows with 6 linked give 16. Without a table this is 0, so the return below also
        // guards the uses of t.
        const int b = t ? t->rowCount - linkedRows + 2 : 0;
        if (b < 1) {
            sliderPosition = 0;
            thumb_->position.y = 0;
            thumb_->target = thumb_->position;
            return;
        }
        if (mode == 1) {
            sliderPosition = std::clamp(static_cast<float>(t->topRow) / static_cast<float>(b), 0.0f, 1.0f);
        } else if (std::isfinite(amount) && height > 0) {
            sliderPosition = std::clamp(sliderPosition + amount / height, 0.0f, 1.0f);
            // Taken after the clamp, so pushing against an end gives 0. A quarter of the way with
            // b 16 gives 400, four rows for ListDisplay::scroll in mode 1.
            lastDelta = (sliderPosition - old) * static_cast<float>(b) * 100;
        }
    } else {
        // The horizontal slider has no table to measure and counts as if it had 100 rows.
        const int b = 102 - linkedRows;
        if (b < 1) {
            sliderPosition = 0;
            thumb_->position.x = 0;
            thumb_->target = thumb_->position;
            return;
        }
        if (mode == 1) {
            if (std::isfinite(a)) sliderPosition = std::clamp(a, 0.0f, 1.0f);
        } else if (std::isfinite(a) && width > 0) {
            sliderPosition = std::clamp(sliderPosition + a / width, 0.0f, 1.0f);
            lastDelta = (sliderPosition - old) * static_cast<float>(b) * 100;
        }
    }
    placeThumb();
}

// Tells on which side of the thumb's centre a point lies: row is 1 below or to the left, -1 above
// or to the right, and 0 within a fifth of the thumb's size.
int ListSlider::cellAt(float x, float y, int& column, int& row) {
    if (!inside(x, y) || !thumb_) return 0;
    column = 0;
    const float s = thumb_->width;
    float d;
    if (vertical)
        d = (offset.y + thumb_->position.y - s / 2) - y;
    else
        d = (offset.x + thumb_->position.x + s / 2) - x;
    const float e = 0.2f * s;
    row = d > e ? 1 : d < -e ? -1 : 0;
    return 1;
}

void ListSlider::draw(UiDrawList& list, const Matrix& window) {
    const Matrix world = matrixTranslation(offset.x, offset.y, offset.z) * window;
    list.setTexture(UiTexture::kNone);
    list.setWorld(world);
    list.addTriangles(vertices.data(), 4 * columnCount, widgetQuadIndices.data(), 2 * columnCount);
    if (!thumb_) return;
    thumb_->draw(list, world, 0.1f);
    if (hoverFlags & kHovered)
        thumb_->flags |= kWidgetHovered;
    else
        thumb_->flags &= ~kWidgetHovered;
}

int ListSlider::save(ByteWriter& out, int32_t& length) {
    uint32_t words[4] = {};
    if (thumb_) {
        words[0] = thumb_->backgroundTop;
        words[1] = thumb_->backgroundBottom;
        words[2] = thumb_->textColour;
        words[3] = thumb_->borderColour;
    }
    // load reads the four words in this order; without a thumb they are zeros and the length stays
    // the same.
    return saveTagged(out, length, kListSliderRecordTag, sizeof kListSliderRecordTag, words, 4);
}

int ListSlider::load(const uint8_t* record, std::size_t size, int32_t& consumed) {
    uint32_t words[4] = {};
    const int r = loadTagged(record, size, consumed, kListSliderRecordTag, sizeof kListSliderRecordTag, words, 4);
    if (r == kPartRestored && thumb_) {
        thumb_->backgroundTop = words[0];
        thumb_->backgroundBottom = words[1];
        thumb_->textColour = words[2];
        thumb_->borderColour = words[3];
    }
    return r;
}
