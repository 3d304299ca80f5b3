/*
 * Builds windows out of list parts and passes input on to them. A hit test records the part under
 * the pointer, a button press latches it for drags, and wheel turns and clicks act on the hovered
 * one. Lists and sliders are scrolled in pairs, and in the text viewer both read one table that
 * the list owns. The colour chooser writes through pointers into colours held elsewhere and has
 * the target window rebuilt after each change. Parts are owned in the order they were added, which
 * also decides hit tests and the saved record, while a separate order governs drawing.
 */
#include "ui/listwindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "coms/bytestream.h"
#include "ui/uidrawlist.h"
#include "ui/widgetmanager.h"

namespace {

constexpr float kWindowStart[3] = {1, 8, 30};
// A restored window is placed at this depth, while its target holds the stored place.
constexpr float kLoadDepth = 100;

// Compares the tag that follows the 4-byte length without regard to case. The size is checked
// first, so a short record is refused before any byte is read; the tag's closing NUL is not
// compared.
bool tagIsListWindow(const uint8_t* record, std::size_t size) {
    constexpr std::size_t n = sizeof kListWindowRecordTag - 1;
    if (size < 4 + n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(record[4 + i]));
        const int b = std::tolower(static_cast<unsigned char>(kListWindowRecordTag[i]));
        if (a != b) return false;
    }
    return true;
}

// The bounds are inclusive; NaN and infinities fail.
bool finiteIn(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

// A list part placed in the window's frame.
template <class Part>
std::unique_ptr<Part> makePart(WidgetManager* manager, int32_t kind, float x, float y, float w, float h,
                               std::initializer_list<float> fractions, int slots, int visible, int verticesPerSlot) {
    // The manager is set before init because layouts read their font from it. The column count is
    // the number of fractions, and f dies on return, so init must not keep the pointer it is
    // given.
    auto p = std::make_unique<Part>();
    p->setManager(manager);
    std::vector<float> f(fractions);
    p->init(w, h, static_cast<int>(f.size()), slots, visible, verticesPerSlot, f.data());
    p->partKind = kind;
    p->offset = {x, y, 0};
    return p;
}

// Colours go to columns 0, 1, 2 and so on; shade is the low byte of the flags and shades the
// bottom colour.
void colourColumns(ListDisplay& p, std::initializer_list<uint32_t> colours, int shade) {
    int c = 0;
    for (uint32_t colour : colours) p.setColumnColors(c++, colour, kSetBackground | shade);
}

}  // namespace

// --- ListWindow ----------------------------------------------------------

ListWindow::ListWindow(WidgetManager* manager) : Widget(manager), windowFont(manager ? manager->font() : nullptr) {}

ListWindow::~ListWindow() = default;

// Any index outside the parts gives null, which covers the -1 that hoverPart and activePart hold
// when there is no part.
ListDisplay* ListWindow::part(int i) const {
    return i >= 0 && i < partCount() ? parts_[static_cast<std::size_t>(i)].get() : nullptr;
}

int ListWindow::partIndex(const ListDisplay* p) const {
    for (int i = 0; i < partCount(); ++i)
        if (parts_[static_cast<std::size_t>(i)].get() == p) return i;
    return -1;
}

// Takes ownership. When the window is full the part is destroyed and null comes back. The returned
// pointer stays valid as more parts are added, since the vector moves only the owning pointers.
ListDisplay* ListWindow::addPart(std::unique_ptr<ListDisplay> p) {
    if (!p || partCount() >= kListWindowMaxParts) return nullptr;
    parts_.push_back(std::move(p));
    return parts_.back().get();
}

// Must run before any part is added. Clearing parts_ destroys the old parts, so every raw pointer
// and index that refers to them is reset along with it.
void ListWindow::startCreate(int32_t widgetKind) {
    kind = widgetKind;
    position = target = {kWindowStart[0], kWindowStart[1], kWindowStart[2]};
    highlight = 1;
    flags = kWidgetVisible | kWidgetActive;
    animating = 1;
    parts_.clear();
    drawOrder_.clear();
    titlePart = listPart = footerPart = nullptr;
    sliderPart = nullptr;
    hoverPart = activePart = -1;
    vertices.clear();  // a list window's face is its parts
    glyphCapacity = 0;
    textVertexCount = 0;
}

// Scales the pointer from unit depth to the window's depth, then takes the window's top left
// corner as origin. With position (1, 8, 30) a pointer at (0.1, 0.2) becomes (3 - 1, 6 - 8) = (2,
// -2): y is negative inside the window.
void ListWindow::pointerInFrame(float& px, float& py) const {
    float x = 0, y = 0, scale = 0;
    if (owner()) owner()->pointerInView(x, y, scale);
    px = x * position.z - position.x;
    py = y * position.z - position.y;
}

// Only parts in drawOrder_ are refreshed, so a part left out of it would keep its old layout.
void ListWindow::rebuildGeometry() {
    for (ListDisplay* p : drawOrder_) p->refresh();
}

int ListWindow::onLeftDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    Widget::onLeftDown(window, message, wParam, lParam);
    // Latched here so that a drag stays with the part it began on, even when the pointer moves
    // over another.
    activePart = hoverPart;
    return 0;
}

int ListWindow::onRightDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    Widget::onRightDown(window, message, wParam, lParam);
    activePart = hoverPart;
    return 0;
}

int ListWindow::onLeftDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                           int dy) {
    // Marks the press as a drag, so the release that ends it is not taken for a click.
    flags |= kWidgetLeftDragged;
    // View units per pixel at the window's depth, so that the content keeps pace with the pointer
    // at any distance.
    const float s = (owner() ? owner()->pixelScale() : 0) * position.z;
    const float x = static_cast<float>(dx) * s, y = static_cast<float>(dy) * s;
    ListDisplay* active = part(activePart);
    if (active && active == listPart) {
        listPart->scroll(x, y, 0);
        if (sliderPart) sliderPart->scroll(0, 0, 1);
    } else if (active && active == sliderPart) {
        // The slider must scroll first: lastDelta is its result, in hundredths of a row, and is
        // what the list then moves by.
        sliderPart->scroll(x, y, 0);
        if (listPart) listPart->scroll(0, sliderPart->lastDelta, 1);
    } else {
        Widget::onLeftDrag(window, message, wParam, lParam, dx, dy);
    }
    return 0;
}

int ListWindow::onRightDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                            int dy) {
    return Widget::onRightDrag(window, message, wParam, lParam, dx, dy);
}

int ListWindow::onBothDrag(void*, unsigned, std::uintptr_t, std::intptr_t, int, int dy) {
    flags |= kWidgetLeftDragged | kWidgetRightDragged;
    // A pixel is worth 0.1 units of depth. For a window 20 high the depth stays between 6 and 60,
    // and dragging 10 pixels down brings it 1 unit nearer.
    position.z = std::clamp(position.z - 0.1f * static_cast<float>(dy), 0.3f * height, 3 * height);
    // Set before clampToView, which works out the view's extent from target.z.
    target.z = position.z;
    if (owner()) clampToView(owner()->tanX(), owner()->tanY());
    return 0;
}

int ListWindow::onWheel(void*, unsigned, std::uintptr_t wParam, std::intptr_t) {
    // The wheel distance is the signed high word: 0xFF88 must become -120, not 65416, or turning
    // one way would jump far in the other.
    const auto high = static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFFu));
    const float w = static_cast<float>(high) * (owner() ? owner()->pixelScale() : 0) * position.z;
    ListDisplay* over = hoveredPart();
    if (over && over == listPart) {
        listPart->scroll(0, w, 0);
        if (sliderPart) sliderPart->scroll(0, 0, 1);
    } else if (over && over == sliderPart) {
        // The slider takes a tenth of the distance with the sign turned, since its scroll is in
        // thumb travel rather than in rows moved up.
        sliderPart->scroll(0, -0.1f * w, 0);
        if (listPart) listPart->scroll(0, sliderPart->lastDelta, 1);
    }
    return 0;
}

void ListWindow::clampToView(float tanX, float tanY) {
    // The position is the top left corner, and ax is half the view's width at the target depth.
    // With tanX 0.5, depth 30 and width 20, ax is 15 and x is held in -33 to 13: at -33 the right
    // edge lies at -13, 2 units inside the view.
    const float ax = tanX * target.z, ay = tanY * target.z;
    // A tenth of the window always stays in view.
    target.x = std::clamp(target.x, -ax - 0.9f * width, ax - 0.1f * width);
    target.y = std::clamp(target.y, 0.1f * height - ay, 0.9f * height + ay);
    animating = 1;
}

// Takes a pointer at unit depth and scales it as pointerInFrame does. The bounds are strict, so a
// point exactly on the edge is outside.
int ListWindow::hitTest(float x, float y) {
    if (!shown()) return 0;
    const float X = x * position.z, Y = y * position.z;
    if (position.x < X && X < position.x + width && position.y - height < Y && Y < position.y) {
        const float px = X - position.x, py = Y - position.y;
        // The first part that accepts the point wins, so where parts overlap the one added earlier
        // takes the pointer. The chooser relies on this for its sliders, which lie over its
        // background.
        for (int i = 0; i < partCount(); ++i) {
            ListDisplay* p = parts_[static_cast<std::size_t>(i)].get();
            if (p->hitTest(px, py)) {
                if (hoverPart != i)
                    if (ListDisplay* previous = part(hoverPart)) previous->hoverFlags &= ~ListDisplay::kHovered;
                hoverPart = i;
                flags |= kWidgetHovered;
                return 1;
            }
        }
        // Inside the window but on no part, the window does not count as hovered.
        hoverPart = -1;
        flags &= ~kWidgetHovered;
        return 0;
    }
    if (flags & kWidgetHovered) {
        flags &= ~kWidgetHovered;
        if (ListDisplay* p = part(hoverPart)) p->hoverFlags &= ~ListDisplay::kHovered;
    }
    return 0;
}

int ListWindow::onRightUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    ListDisplay* p = hoveredPart();
    // A release that ends a drag opens nothing. The drag flags are therefore tested here and the
    // right one cleared only at the end.
    if (p && !(flags & (kWidgetLeftDragged | kWidgetRightDragged)) && owner()) {
        float px = 0, py = 0;
        pointerInFrame(px, py);
        int c = 0, r = 0;
        if (p->cellAt(px, py, c, r)) {
            uint32_t* table = p->colourTable.data();
            const int n = p->columnCount;
            // Row 0 of a slider is its thumb, whose colours belong to a widget of its own; other
            // rows are the track, which offers only its background pair.
            if (p == sliderPart && r == 0) {
                Widget& t = sliderPart->thumb();
                uint32_t* colours[] = {&t.backgroundTop, &t.backgroundBottom, &t.borderColour};
                owner()->openColorChooser(colours, 3, this);
            } else if (p == sliderPart) {
                uint32_t* colours[] = {&table[0], &table[1]};
                owner()->openColorChooser(colours, 2, this);
            } else if (c >= 0 && c < n) {
                // The table holds a top and bottom colour per column, then one text colour per
                // column. With 5 columns, column 2 uses entries 4, 5 and 12. The chooser gets
                // pointers into this vector, so it must not be resized while they are in use.
                uint32_t* colours[] = {&table[2 * c], &table[2 * c + 1], &table[2 * n + c]};
                owner()->openColorChooser(colours, 3, this);
            }
        }
    }
    flags &= ~(kWidgetRightDown | kWidgetRightDragged);
    animating = 1;
    return 0;
}

void ListWindow::draw(UiDrawList& list, const Matrix& inverseView, float dt) {
    if (!shown()) return;
    const Matrix m = matrixTranslation(position.x, position.y, position.z) * inverseView;
    for (ListDisplay* p : drawOrder_) p->draw(list, m);
    // A new window starts with highlight at 1, so its highlight is drawn even before the pointer
    // reaches it.
    if ((flags & kWidgetHovered) || highlight > 0) {
        list.setTexture(UiTexture::kNone);
        list.setWorld(m);
        drawHighlight(list, dt);
    }
}

int ListWindow::save(ByteWriter& out, int32_t& length) {
    // The record is built in a buffer of its own, because the length at its front is known only
    // once every part has been written.
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    w.writeI32(0);
    w.writeBytes(kListWindowRecordTag, sizeof kListWindowRecordTag);
    w.writeI32(id);
    w.writeU32(reserved);
    w.writeU32(flags);
    // The target is stored, not the position, so a window saved in mid-move comes back at its
    // destination.
    w.writeF32(target.x);
    w.writeF32(target.y);
    w.writeF32(target.z);
    w.writeF32(width);
    w.writeF32(height);
    w.writeU32(backgroundTop);
    w.writeU32(backgroundBottom);
    w.writeU32(textColour);
    w.writeU32(borderColour);
    // Parts carry no index in this loop; load matches them by order alone, so changing the order
    // in which a window adds its parts breaks its saved records.
    for (auto& p : parts_) {
        int32_t n = 0;
        p->save(w, n);
    }
    length = static_cast<int32_t>(bytes.size());
    w.patchU32(0, static_cast<uint32_t>(length));
    out.writeBytes(bytes.data(), bytes.size());
    return 0;
}

// The head is read into locals and checked in full before any member changes, so a refused record
// leaves the window as it was. Sizes and depth are tested in the negated form so that NaN is
// refused too.
int ListWindow::load(const uint8_t* record, std::size_t size) {
    if (!record || size < static_cast<std::size_t>(kListWindowRecordHead) || !tagIsListWindow(record, size))
        return kLoadNotThisWidget;
    ByteReader in(record, size);
    const int32_t total = in.i32();
    in.skip(sizeof kListWindowRecordTag);
    const int32_t storedId = in.i32();
    if (storedId != id) return kLoadNotThisWidget;
    // The parts are read only inside the window's own record.
    if (total < kListWindowRecordHead || static_cast<std::size_t>(total) > size) return kLoadNotThisWidget;
    const uint32_t storedReserved = in.u32();
    const uint32_t storedFlags = in.u32();
    Vector3 t;
    t.x = in.f32();
    t.y = in.f32();
    t.z = in.f32();
    const float w = in.f32(), h = in.f32();
    uint32_t colours[4];
    for (uint32_t& c : colours) c = in.u32();
    if (!in.ok()) return kLoadNotThisWidget;
    if (!finiteIn(t.x, -kLayoutMaxOffset, kLayoutMaxOffset) || !finiteIn(t.y, -kLayoutMaxOffset, kLayoutMaxOffset) ||
        !(t.z > 0 && t.z <= kLayoutMaxDepth) || !(w > 0 && w <= kLayoutMaxSize) || !(h > 0 && h <= kLayoutMaxSize))
        return kLoadNotThisWidget;
    reserved = storedReserved;
    // Only the bits in kWidgetRestoredFlags come from the record; the other flags keep their
    // present state.
    flags = (flags & ~kWidgetRestoredFlags) | (storedFlags & kWidgetRestoredFlags);
    target = t;
    width = w;
    height = h;
    backgroundTop = colours[0];
    backgroundBottom = colours[1];
    textColour = colours[2];
    borderColour = colours[3];

    std::size_t at = static_cast<std::size_t>(kListWindowRecordHead);
    const std::size_t end = static_cast<std::size_t>(total);
    for (auto& p : parts_) {
        // The subtraction cannot wrap: at starts no higher than end, and each step is at most what
        // remains.
        if (end - at < 4) break;
        ByteReader head(record + at, 4);
        const int32_t stored = head.i32();
        if (stored < 5 || static_cast<std::size_t>(stored) > end - at) break;  // the rest cannot be framed
        int32_t consumed = 0;
        // The result is ignored. A part that refuses its record keeps its colours, and advancing
        // by the stored length still puts the next part at its own record.
        p->load(record + at, static_cast<std::size_t>(stored), consumed);
        at += static_cast<std::size_t>(stored);
    }
    position = {0, 0, kLoadDepth};
    animating = 1;
    rebuildGeometry();
    return kLoadRestored;
}

// A row outside the table is kept as selectedRow, while selectedItem becomes -1.
void ListWindow::selectRow(int row) {
    if (!listPart || !listPart->table()) return;
    listPart->selectedRow = row;
    listPart->selectedItem = listPart->table()->itemId(row);
}

// Does nothing for a plain list window; TextViewer has the version that fills rows.
void ListWindow::setWrappedText(const char*, int, int) {}

// --- TextViewer ----------------------------------------------------------

TextViewer::TextViewer(WidgetManager* manager) : ListWindow(manager) {}

void TextViewer::create(int32_t widgetKind, float w, float h, float, int, uint32_t, uint32_t, uint32_t) {
    startCreate(widgetKind);
    width = w;
    height = h;
    // One row's height: title and footer take one each and the list the other 25, which matches
    // its 25 visible rows. With h = 27 every row is 1 high.
    const float d = h / 27;
    WidgetManager* m = owner();
    auto list = makePart<ListDisplay>(m, kPartList, 0, -d, w - d, h - 2 * d, {0.003f, 0.06f, 0.93f, 0.03f, 0.003f}, 50,
                                      25, 400);
    colourColumns(*list, {0xF0FFFFFF, 0x80F0F080, 0xA080F0F0, 0x80F08090, 0xF0F0F0F0}, 0x80);
    auto title = makePart<ListDisplay>(m, kPartTitle, 0, 0, w, d, {0.003f, 0.09f, 0.9625f, 0.09f, 0.005f}, 1, 1, 200);
    colourColumns(*title, {0xF0FFFFFF, 0xA0F08080, 0xF0908080, 0xF0FF9090, 0xF0FFFFFF}, 0x80);
    // Column 3 holds "Close", because singleRow puts its first cell in column 1. setTitle and
    // onLeftUp depend on the same index.
    title->columnHover[3] = 1;
    auto footer = makePart<ListDisplay>(m, kPartFooter, 0, -(h - d), w, d, {0.003f, 0.9625f, 0.005f}, 1, 1, 400);
    colourColumns(*footer, {0xF0FFFFFF, 0xF08080F0, 0xF0FFFFFF}, 0x80);
    auto slider = makePart<ListSlider>(m, kPartSlider, w - d, -d, d, h - 2 * d, {1.0f}, 1, 1, 40);
    colourColumns(*slider, {0xF0FFFFFF}, 0x80);
    // Read before the list is moved into addPart, after which the local pointer is null.
    slider->linkedRows = list->visibleRows;
    listPart = addPart(std::move(list));
    titlePart = addPart(std::move(title));
    footerPart = addPart(std::move(footer));
    sliderPart = static_cast<ListSlider*>(addPart(std::move(slider)));
    drawOrder_ = {listPart, titlePart, footerPart, sliderPart};
}

void TextViewer::setTitle(const char* title) {
    if (!titlePart) return;
    titlePart->setTable(TableData::singleRow({"Line", title ? title : "", "Close"}));
}

// Characters per line, from the list's width measured in row heights: width 27 and pitch 1 give
// 75.6, cut to 75 before the clamp. Without a usable pitch it is 1, and a non-finite value is
// replaced before the cast, which would be undefined for it.
int TextViewer::lineLength() const {
    if (!listPart || !(listPart->rowPitch > 0)) return 1;
    const float l = listPart->width / listPart->rowPitch * 2.8f;
    return std::clamp(static_cast<int>(std::isfinite(l) ? l : 1), 1, kTextViewerMaxLine);
}

// Wraps the text into rows of the list's table, each row holding the offset of its NUL-terminated
// string. Text is added after the existing rows unless reset is set or there is no table yet. It
// stops quietly when rows or text space run out, so the end of a long text may be dropped.
void TextViewer::setWrappedText(const char* text, int mark, int reset) {
    if (!listPart) return;
    if (!listPart->table() || reset) {
        auto t = std::make_unique<TableData>(3, kTextViewerMaxRows, textCapacity);
        t->columnTypes[2] = kColumnString;
        listPart->setTable(std::move(t));
        textUsed = 0;
    }
    TableData& t = *listPart->table();
    const int L = lineLength();
    const std::size_t markBytes = mark ? 1 : 0;
    const char* s = text ? text : "";
    const std::size_t length = std::strlen(s);
    std::size_t p = 0;
    while (p < length && t.rowCount < kTextViewerMaxRows && textUsed + static_cast<std::size_t>(L) < textCapacity) {
        const std::size_t left = length - p;
        std::size_t n = std::min(static_cast<std::size_t>(L), left);
        const void* cr = std::memchr(s + p, '\r', n);
        if (cr) {
            // The line ends after the CR and the character after it, where there is one.
            n = std::min(static_cast<std::size_t>(static_cast<const char*>(cr) - (s + p)) + 2, left);
        } else if (n >= static_cast<std::size_t>(L) && s[p + n - 1] != ' ') {
            // Break after the last space within the last 20 characters, else at L - 19.
            std::size_t cut = 0;
            // With L = 75 this tries indices 73 down to 55. A space at 60 gives a row of 61
            // characters that keeps the space, so the next row starts with a word; with none the
            // row has 56. When L is 19 or less and no space is found, the row stays L long.
            for (std::size_t i = n - 1; i-- > 0 && i + 1 > static_cast<std::size_t>(std::max(L - 20, 0));) {
                if (s[p + i] == ' ') {
                    cut = i + 1;
                    break;
                }
            }
            if (cut == 0 && L - 19 >= 1) cut = static_cast<std::size_t>(L - 19);
            if (cut > 0) n = cut;
        }
        // The mark, the characters and the NUL must fit.
        if (textUsed + markBytes + n + 1 > textCapacity) break;
        const int32_t index = t.rowCount;
        const int32_t words[3] = {index, index, static_cast<int32_t>(textUsed)};
        // The row is added before its text, so a full table leaves no stray text behind.
        if (!t.addRow(words)) break;
        // Brings the text to exactly textUsed bytes, so that what is appended begins at the offset
        // just stored in the row.
        t.text.resize(textUsed);
        // The mark becomes the string's first byte, where a cell's alignment may be set.
        if (mark) t.text.push_back(static_cast<char>(mark));
        t.text.insert(t.text.end(), s + p, s + p + n);
        t.text.push_back('\0');
        textUsed = t.text.size();
        p += n;
    }
    // The list may have just been given a new table, so the slider is pointed at it before its
    // scroll below; it does not own the table.
    if (sliderPart) sliderPart->referTable(&t);
    // Table position, slot ring and smooth offset all return to the top before the rows are
    // filled.
    t.topRow = 0;
    listPart->ringStart = 0;
    listPart->scrollOffset = 0;
    for (int j = 0; j < listPart->visibleRows; ++j) listPart->fillRow(j);
    if (sliderPart) sliderPart->scroll(0, 0, 1);
    if (footerPart) {
        char footer[48];
        // Counts every row in the table, including those from earlier calls.
        std::snprintf(footer, sizeof footer, "Total %d lines", t.rowCount);
        footerPart->setTable(TableData::singleRow({footer}));
    }
}

int TextViewer::onLeftUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    ListDisplay* p = hoveredPart();
    if (p && !(flags & kWidgetLeftDragged)) {
        float px = 0, py = 0;
        pointerInFrame(px, py);
        int c = 0, r = 0;
        if (p->cellAt(px, py, c, r)) {
            if (p->partKind == kPartTitle && c == 3) {
                flags &= ~kWidgetVisible;
            } else if (p == sliderPart && (r == 1 || r == -1) && listPart) {
                // A click on the track beside the thumb moves one page less two rows, so two rows
                // stay in sight: with 25 visible rows it scrolls 23, or 2300 hundredths, in the
                // direction of r.
                listPart->scroll(0, static_cast<float>((listPart->visibleRows - 2) * r * 100), 1);
                sliderPart->scroll(0, 0, 1);
            }
        }
    }
    animating = 1;
    flags &= ~(kWidgetLeftDown | kWidgetLeftDragged);
    return 0;
}

// --- ColorChooser --------------------------------------------------------

ColorChooser::ColorChooser(WidgetManager* manager) : ListWindow(manager) {}

// Call before create, which limits its colours to this count and reads their values. The pointers
// themselves are kept, so the colours must outlive their use here.
void ColorChooser::setTargets(uint32_t* const* colours, int count, Widget* target) {
    colourCount_ = colours ? std::clamp(count, 0, kColorChooserMaxColours) : 0;
    for (int i = 0; i < colourCount_; ++i) targets_[static_cast<std::size_t>(i)] = colours[i];
    target_ = target;
}

// Channels run alpha, red, green, blue, and the sliders are parts 0 to 4n - 1: colour 1, channel 2
// is part 6. The cast holds because create adds the sliders before any other part.
ListSlider* ColorChooser::channelSlider(int colour, int channel) const {
    if (colour < 0 || colour >= colourCount_ || channel < 0 || channel > 3) return nullptr;
    return static_cast<ListSlider*>(part(4 * colour + channel));
}

void ColorChooser::create(int32_t widgetKind, float w, float, float, int count, uint32_t, uint32_t, uint32_t) {
    startCreate(widgetKind);
    colourCount_ = std::clamp(std::min(count, colourCount_), 0, kColorChooserMaxColours);
    const float r = w / 22;
    width = w;
    // Title and footer take a row each and every colour five, with one row to spare: three colours
    // make 18 rows.
    height = static_cast<float>(5 * colourCount_ + 3) * r;
    WidgetManager* m = owner();
    static constexpr uint32_t kChannelColour[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int k = 0; k < colourCount_; ++k) {
        const uint32_t colour = *targets_[static_cast<std::size_t>(k)];
        for (int c = 0; c < 4; ++c) {
            // Channels are 1.1 rows apart within a block of five: colour 1, channel 2 sits at -7r
            // - 2.2r = -9.2r.
            const float y = static_cast<float>(-2 - 5 * k) * r - 1.1f * static_cast<float>(c) * r;
            auto s = makePart<ListSlider>(m, kPartSlider, 1.5f * r, y, w - 3 * r, r, {1.0f}, 1, 1, 4);
            s->linkedRows = 10;
            s->setColumnColors(0, 0xF0FFFFFF, kSetBackground | 0x80);
            WidgetVertex* q = s->columnQuads();
            q[0].colour = q[1].colour = 0xFF000000;
            q[2].colour = q[3].colour = kChannelColour[c];
            const int shift = 24 - 8 * c;
            // Starts the slider at the channel's present value: a byte of 0x80 gives 128 / 255,
            // about 0.502.
            s->scroll(static_cast<float>((colour >> shift) & 0xFF) / 255.0f, 0, 1);
            addPart(std::move(s));
        }
    }
    auto title = makePart<ListDisplay>(m, kPartTitle, 0, 0, w, r, {0.003f, 0.9625f, 0.09f, 0.005f}, 1, 1, 200);
    colourColumns(*title, {0xF0FFFFFF, 0xA0F08080, 0xF0908080, 0xF0FFFFFF}, 0x80);
    // Column 2 is "Close", the second cell of the row set below, and the column onLeftUp tests.
    title->columnHover[2] = 1;
    title->setTable(TableData::singleRow({"Change Color", "Close"}));
    auto background = makePart<ListDisplay>(m, kPartList, 0, -r, w, height - 2 * r,
                                            {0.003f, 0.03f, 0.93f, 0.03f, 0.003f}, 50, 25, 400);
    colourColumns(*background, {0xF0FFFFFF, 0x80F0F080, 0xFFC0C0C0, 0x80F08090, 0xF0F0F0F0}, 0);
    auto footer = makePart<ListDisplay>(m, kPartFooter, 0, -(height - r), w, r, {0.003f, 0.9625f, 0.005f}, 1, 1, 400);
    colourColumns(*footer, {0xF0FFFFFF, 0xF08080F0, 0xF0FFFFFF}, 0x80);
    titlePart = addPart(std::move(title));
    ListDisplay* back = addPart(std::move(background));
    footerPart = addPart(std::move(footer));
    // The background comes before the sliders here but after them in parts_, so they are drawn
    // later yet hit first. With n colours the window needs room for 4n + 3 parts.
    drawOrder_ = {titlePart, back, footerPart};
    for (int i = 0; i < 4 * colourCount_; ++i) drawOrder_.push_back(part(i));
}

int ColorChooser::onLeftDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                             int dy) {
    if (activePart >= 0 && activePart < 4 * colourCount_) {
        flags |= kWidgetLeftDragged;
        const float s = position.z * (owner() ? owner()->pixelScale() : 0);
        auto* slider = static_cast<ListSlider*>(part(activePart));
        slider->scroll(static_cast<float>(dx) * s, static_cast<float>(dy) * s, 0);
        // Four parts per colour: part 6 is colour 1, channel 2, so its shift is 8 and it edits
        // green.
        uint32_t* colour = targets_[static_cast<std::size_t>(activePart / 4)];
        const int shift = 24 - 8 * (activePart % 4);
        // The factor 255.5 keeps a byte from slipping down by one when the cast truncates: 128 /
        // 255 gives 128.25 and so 128. A full slider gives 255.5, which the clamp holds at 255.
        const auto byte = static_cast<uint32_t>(std::clamp(slider->sliderPosition * 255.5f, 0.0f, 255.0f));
        *colour = (*colour & ~(0xFFu << shift)) | (byte << shift);
        if (target_) target_->rebuildGeometry();
        return 0;
    }
    return Widget::onLeftDrag(window, message, wParam, lParam, dx, dy);
}

int ColorChooser::onLeftUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    ListDisplay* p = hoveredPart();
    if (p && p == titlePart && !(flags & kWidgetLeftDragged)) {
        float px = 0, py = 0;
        pointerInFrame(px, py);
        int c = 0, r = 0;
        if (p->cellAt(px, py, c, r) && c == 2) {
            // Dropped at once, so the closing chooser no longer refers to the window it was
            // editing.
            target_ = nullptr;
            flags &= ~kWidgetVisible;
            // Deleted by the manager once this handler has returned.
            if (owner()) owner()->requestChooserClose();
            return 0;
        }
    }
    animating = 1;
    flags &= ~(kWidgetLeftDown | kWidgetLeftDragged);
    return 0;
}

// Unlike ListWindow's version it opens no chooser, so a right click here cannot replace the
// colours being edited.
int ColorChooser::onRightUp(void*, unsigned, std::uintptr_t, std::intptr_t) {
    flags &= ~(kWidgetRightDown | kWidgetRightDragged);
    animating = 1;
    return 0;
}
