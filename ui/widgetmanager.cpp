/*
 * Owns the widgets of the interface, sends them the mouse, draws them and stores their layout.
 * creation_ owns them in the order they were added, while front_ holds the same count_ widgets as
 * plain pointers from front to back; captureIndex_ and frontIndex_ are places in front_ and must
 * follow its changes. restoreDevice works out the view's scale, which the mouse and clamping code
 * use, and until it has run render animates but draws nothing. saveState and loadState pass the
 * layout through LayoutRecord, which calls each widget's save or load.
 */
#include "ui/widgetmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "coms/bytestream.h"
#include "coms/configbase.h"
#include "coms/glyphatlasfont.h"
#include "coms/packarchive.h"
#include "coms/shared.h"
#include "coms/textureregistry.h"
#include "coms/viewfrustum.h"
#include "input/windowmessages.h"
#include "ui/hudgauge.h"
#include "ui/listwindow.h"

WidgetManager* activeWidgetManager = nullptr;

namespace {

constexpr unsigned kFirstMouseMessage = kMsgMouseMove;
constexpr unsigned kLastMouseMessage = kMsgMouseWheel;
constexpr float kAnimationStep = 0.1f;
// Layout constants of the block; written for older readers, read by none.
constexpr float kBlockConstants[] = {1.0f, 0.5f, 0.25f, 0.005f, 0.05f, 0.55f, 0.3f, 0.66f};

// The layout in the saved-record framing; the payload is the block and the
// widgets' records.
class LayoutRecord final : public SettingsRecord {
public:
    explicit LayoutRecord(WidgetManager& manager)
        : SettingsRecord(kLayoutBlockSize, kLayoutRecordTag), manager_(manager) {}

    void writePayload(ByteWriter& out, int32_t& length) override {
        // The length is measured from the writer, so it covers the block and the child records
        // however long each one is.
        const std::size_t start = out.written();
        manager_.writeBlock(out);
        for (int i = 0; i < manager_.count(); ++i) {
            int32_t written = 0;
            manager_.widget(i)->save(out, written);
        }
        length = static_cast<int32_t>(out.written() - start);
    }

    int restorePayload(ByteReader& in, int32_t& consumed) override {
        consumed = 0;
        if (in.remaining() < static_cast<std::size_t>(kLayoutBlockSize)) return kRecordDamaged;
        const uint8_t* block = in.current();
        // The second word of the block is its size, as writeBlock stores it. On a mismatch the
        // children would be sought at the wrong place, so no widget is touched and loadState
        // reports the layout as ignored.
        ByteReader word(block + 4, 4);
        if (word.i32() != kLayoutBlockSize) {
            blockMismatch = true;
        } else {
            const uint8_t* children = block + kLayoutBlockSize;
            const std::size_t size = in.remaining() - static_cast<std::size_t>(kLayoutBlockSize);
            // Each widget searches the children from the first one on, so the order in the file
            // need not match the order of creation. A widget without a record keeps its state. The
            // clamp uses the present view, not the saved one.
            for (int i = 0; i < manager_.count(); ++i) {
                Widget& w = *manager_.widget(i);
                if (manager_.restoreWidget(w, children, size) == kLoadRestored)
                    w.clampToView(manager_.tanX(), manager_.tanY());
            }
        }
        // The whole rest counts as used, including children that no widget took.
        consumed = static_cast<int32_t>(in.remaining());
        in.skip(in.remaining());
        return 0;
    }

    bool blockMismatch = false;

protected:
    // The layout is the file's last record: a file cut inside it keeps the
    // widgets whose records came before the cut.
    bool readsCutRecord() const override { return true; }

private:
    WidgetManager& manager_;
};

}  // namespace

// Takes x from the low and y from the high 16 bits of lParam. Client sizes of 0 make
// handleMouseMessage skip its scaling to the viewport.
void pointerFromMessage(void*, unsigned, std::intptr_t lParam, ClientPointer& out) {
    const auto bits = static_cast<uint32_t>(lParam);
    out.x = static_cast<int>(bits & 0xFFFFu);
    out.y = static_cast<int>(bits >> 16);
    out.clientWidth = 0;
    out.clientHeight = 0;
}

WidgetManager::WidgetManager() {
    activeWidgetManager = this;
    auto help = std::make_unique<TextViewer>(this);
    help->create(kWidgetText, 25, 25, 0.001f, 50, 0x9090A0F0, 0xFFA0FFFF, 0xFFFFFFFF);
    help->id = kHelpViewerId;
    // Taken before the move, which empties help. helpViewer_ is not an owner and remove clears it
    // along with the widget.
    TextViewer* kept = help.get();
    if (add(std::move(help)) >= 0) helpViewer_ = kept;
    if (textureRegistry)
        iconAtlas_ =
            textureRegistry->add(kIconAtlasName, 1, kFormatA4R4G4B4, kRegistryAlphaTexture | kRegistryInvertedAlpha);
}

WidgetManager::~WidgetManager() {
    invalidateDevice();
    // The widgets go while the manager's members and the global pointer are still in place. The
    // global is cleared only if it still names this manager, so one created later stays active.
    for (auto& w : creation_) w.reset();
    if (activeWidgetManager == this) activeWidgetManager = nullptr;
}

Widget* WidgetManager::widget(int i) const {
    return i >= 0 && i < count_ ? creation_[static_cast<std::size_t>(i)].get() : nullptr;
}

Widget* WidgetManager::front(int i) const {
    return i >= 0 && i < count_ ? front_[static_cast<std::size_t>(i)] : nullptr;
}

// When ids repeat, the widget added first is the one found.
Widget* WidgetManager::find(int32_t id) const {
    for (int i = 0; i < count_; ++i)
        if (creation_[static_cast<std::size_t>(i)]->id == id) return creation_[static_cast<std::size_t>(i)].get();
    return nullptr;
}

int WidgetManager::indexInFront(const Widget* w) const {
    for (int i = 0; i < count_; ++i)
        if (front_[static_cast<std::size_t>(i)] == w) return i;
    return -1;
}

// The widget joins at the back of the drawing order, so the places already stored in captureIndex_
// and frontIndex_ stay right. The result is its creation index; on -1 the widget passed in is
// destroyed.
int WidgetManager::add(std::unique_ptr<Widget> w) {
    if (!w || count_ >= kWidgetCapacity) return -1;
    front_[static_cast<std::size_t>(count_)] = w.get();
    creation_[static_cast<std::size_t>(count_)] = std::move(w);
    return count_++;
}

void WidgetManager::remove(int32_t id) {
    int c = 0;
    while (c < count_ && creation_[static_cast<std::size_t>(c)]->id != id) ++c;
    if (c == count_) return;
    // The chooser goes before the widget whose colours it edits.
    if (id != kColorChooserId) {
        ColorChooser* chooser = colorChooser();
        if (chooser && chooser->targetWidget() == creation_[static_cast<std::size_t>(c)].get()) {
            closeColorChooser();
            // Closing the chooser may have shifted the creation indexes, so the search starts
            // over. The chooser is gone by then, which ends the recursion.
            remove(id);
            return;
        }
    }
    // Keeps the widget alive until the function returns, so the two comparisons with its address
    // below come before its destruction.
    std::unique_ptr<Widget> gone = std::move(creation_[static_cast<std::size_t>(c)]);
    const int z = indexInFront(gone.get());
    for (int i = c; i + 1 < count_; ++i)
        creation_[static_cast<std::size_t>(i)] = std::move(creation_[static_cast<std::size_t>(i + 1)]);
    for (int i = z; i + 1 < count_; ++i) front_[static_cast<std::size_t>(i)] = front_[static_cast<std::size_t>(i + 1)];
    --count_;
    front_[static_cast<std::size_t>(count_)] = nullptr;
    // The indexes name places in the front-to-back order: those behind the
    // removed one move up, the removed one's own are gone.
    auto fix = [z](int& index) {
        if (index == z)
            index = -1;
        else if (index > z)
            --index;
    };
    fix(captureIndex_);
    fix(frontIndex_);
    // Without its widget a capture would send the mouse to whatever now has that place.
    if (captureIndex_ < 0) capturing_ = false;
    if (helpViewer_ == gone.get()) helpViewer_ = nullptr;
}

// Null when no widget has the id and also when the one that has it is of another class.
ColorChooser* WidgetManager::colorChooser() const { return dynamic_cast<ColorChooser*>(find(kColorChooserId)); }

void WidgetManager::openColorChooser(uint32_t* const* colours, int count, Widget* target) {
    // There is one chooser at a time, so an open one closes even if the new request is then
    // refused.
    closeColorChooser();
    if (!colours || count < 1 || count > kColorChooserMaxColours) return;
    for (int i = 0; i < count; ++i)
        if (!colours[i]) return;
    if (count_ >= kWidgetCapacity) return;
    auto chooser = std::make_unique<ColorChooser>(this);
    chooser->setTargets(colours, count, target);
    chooser->create(kWidgetText, 9, 15, 0.001f, count, 0x9090A0F0, 0xFFA0FFFF, 0xFFFFFFFF);
    chooser->id = kColorChooserId;
    const int at = add(std::move(chooser));
    if (at < 0) return;
    // add put the chooser last, so bringing it to place 0 moves each of the others back by one. A
    // captured widget at place 0 is at 1 afterwards, hence the two corrections.
    moveInFront(at, 0);
    // The places behind the front moved one back.
    if (captureIndex_ >= 0 && captureIndex_ < at) ++captureIndex_;
    if (frontIndex_ >= 0 && frontIndex_ < at) ++frontIndex_;
}

// Destroys the chooser at once, so it must not run inside the chooser's own handler.
// chooserClosePending_ puts it off until handleMouseMessage has the handler's result. With no
// chooser open only the flag changes.
void WidgetManager::closeColorChooser() {
    chooserClosePending_ = false;
    remove(kColorChooserId);
}

// Takes a creation index, not a place in front_. In an atlas of n cells a side, column 1 spans u
// from 1/n to 2/n. The four corners follow the vertex order top-left, bottom-left, top-right,
// bottom-right.
void WidgetManager::setIconCell(int creationIndex, int column, int row) {
    Widget* w = widget(creationIndex);
    if (!w || w->glyphCapacity < 4) return;
    WidgetVertex* q = w->glyphVertices();
    const float cells = static_cast<float>(kIconAtlasCells);
    const float u0 = static_cast<float>(column) / cells, u1 = static_cast<float>(column + 1) / cells;
    const float v0 = static_cast<float>(row) / cells, v1 = static_cast<float>(row + 1) / cells;
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v0, v1, v0, v1};
    for (int k = 0; k < 4; ++k) {
        q[k].u = us[k];
        q[k].v = vs[k];
    }
    // Widget::draw skips the glyph layer while this is 0, so the icon shows from here on.
    w->textVertexCount = 4;
}

void WidgetManager::pointerInView(float& x, float& y, float& scale) const {
    x = pointerX_;
    y = pointerY_;
    scale = pixelScale_;
}

// Keeps the pointers it is given, so view and font must stay valid until invalidateDevice or the
// next restore. view is read anew in each frame and may change in between.
void WidgetManager::restoreDevice(RenderDevice& device, const Matrix* view, RenderTexture* font, float fieldOfView) {
    invalidateDevice();
    restored_ = true;
    view_ = view;
    fontTexture_ = font;
    int w = 0, h = 0;
    if (!device.viewportSize(w, h) || w < 0 || h < 0) w = h = 0;
    viewportWidth_ = w;
    viewportHeight_ = h;
    halfWidth_ = w / 2;
    halfHeight_ = h / 2;
    font_ = activeFont;
    // Half the horizontal field of view. At 90 degrees and 800 x 600, tanX is 1, tanY 0.75 and
    // pixelScale 1 / 400 = 0.0025; 300 pixels of half height times that scale give 0.75 again, so
    // one scale serves both axes.
    const float t = std::tan(clampFieldOfView(fieldOfView) / 2);
    tanX_ = t;
    // A viewport under 2 pixels wide has no half width to divide by.
    tanY_ = w > 0 ? t * static_cast<float>(h) / static_cast<float>(w) : t;
    pixelScale_ = t / static_cast<float>(std::max(halfWidth_, 1));
    // Whatever lies outside this view comes back into it: after a resize, and
    // also at the first restore or after one with no viewport. A view without
    // area would squeeze every widget onto its edge, so it moves none.
    if (w > 0 && h > 0)
        for (int i = 0; i < count_; ++i) creation_[static_cast<std::size_t>(i)]->clampToView(tanX_, tanY_);
    HudGauge::prepareCompass(font_);
    iconLoaded_ = renderTextureOf(iconAtlas_) != nullptr;
    // Comes after font_ is set, because the help text is laid out through it. If the file is
    // missing or empty, the word "Help" stands in for it.
    if (helpViewer_) {
        // Read again at every restore: the text is laid out with this device's font.
        helpViewer_->setTitle("Help");
        FileBuffer readme;
        if (packArchive && packArchive->find("readme.txt", readme) != kNotFound && !readme.empty())
            helpViewer_->setWrappedText(readme.data(), 1, 1);
        else
            helpViewer_->setWrappedText("Help", 1, 1);
    }
}

// Lets go of borrowed pointers and frees nothing; the widgets keep their state for the next
// restore.
void WidgetManager::invalidateDevice() {
    restored_ = false;
    view_ = nullptr;
    fontTexture_ = nullptr;
    iconLoaded_ = false;
    font_ = nullptr;
}

Matrix WidgetManager::inverseView() const {
    Matrix inverse = matrixIdentity();
    // With no view, or one that has no inverse, the widgets are placed as if the view were the
    // identity.
    if (view_ && !matrixInverse(*view_, inverse)) inverse = matrixIdentity();
    return inverse;
}

void WidgetManager::render(RenderDevice& device, float dt) {
    for (int i = 0; i < count_; ++i) {
        Widget& w = *creation_[static_cast<std::size_t>(i)];
        if (w.animating == 1) w.animate(kAnimationStep);  // 0.3 of the way per frame, whatever the frame time
    }
    // Emptied before the check, so a frame without a device leaves no old triangles in the list.
    drawList_.clear();
    if (!restored_) return;
    const Matrix toWorld = inverseView();
    // From the back to the front, so the widget at place 0 is painted last and covers the others.
    for (int i = count_ - 1; i >= 0; --i) front_[static_cast<std::size_t>(i)]->draw(drawList_, toWorld, dt);
    submit(device, drawList_);
}

void WidgetManager::submit(RenderDevice& device, const UiDrawList& list) const {
    if (restored_) submitDrawList(device, list, {fontTexture_, renderTextureOf(iconAtlas_)});
}

// Moves one widget and shifts those between; at most one of the loops runs. Taking place 2 to 0
// turns A B C D into C A B D. Both places must be valid, and the caller has to correct the stored
// indexes.
void WidgetManager::moveInFront(int from, int to) {
    Widget* w = front_[static_cast<std::size_t>(from)];
    for (int i = from; i > to; --i) front_[static_cast<std::size_t>(i)] = front_[static_cast<std::size_t>(i - 1)];
    for (int i = from; i < to; ++i) front_[static_cast<std::size_t>(i)] = front_[static_cast<std::size_t>(i + 1)];
    front_[static_cast<std::size_t>(to)] = w;
}

// Returns 1 when a widget took the message. A widget that is hit comes forward with any mouse
// message in the range, including a plain movement.
int WidgetManager::handleMouseMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (currentRunMode == kModeFullScreen) return 0;
    if (message == kMsgCaptureChanged || message == kMsgKillFocus) {
        // The release may never come: no widget keeps the mouse or its press.
        for (int i = 0; i < count_; ++i) creation_[static_cast<std::size_t>(i)]->endPress();
        capturing_ = false;
        captureIndex_ = -1;
        return 0;
    }
    if (message < kFirstMouseMessage || message > kLastMouseMessage) return 0;

    ClientPointer p;
    locator_(window, message, lParam, p);
    // The back buffer need not have the client area's size.
    float x = static_cast<float>(p.x);
    float y = static_cast<float>(p.y);
    // With a client area 400 wide and a viewport of 800, x 100 becomes 200. A size that is not
    // known leaves the coordinate as it is.
    if (p.clientWidth > 0 && viewportWidth_ > 0)
        x = x * static_cast<float>(viewportWidth_) / static_cast<float>(p.clientWidth);
    if (p.clientHeight > 0 && viewportHeight_ > 0)
        y = y * static_cast<float>(viewportHeight_) / static_cast<float>(p.clientHeight);
    // Gives the pointer at unit depth with the origin in the middle and y upwards. Pixel 600 of
    // 800 at a scale of 0.0025 gives 0.5.
    pointerX_ = (x - static_cast<float>(halfWidth_)) * pixelScale_;
    pointerY_ = (static_cast<float>(halfHeight_) - y) * pixelScale_;

    int at = -1;
    // A captured widget gets the message without a hit test, so a fast drag does not lose it when
    // the pointer runs ahead.
    if (capturing_ && captureIndex_ >= 0 && captureIndex_ < count_) {
        at = captureIndex_;
    } else {
        // Runs from the front, so the topmost widget under the pointer wins.
        for (int i = 0; i < count_; ++i) {
            if (front_[static_cast<std::size_t>(i)]->hitTest(pointerX_, pointerY_)) {
                at = i;
                break;
            }
        }
    }
    if (at < 0) {
        frontIndex_ = -1;
        capturing_ = false;
        captureIndex_ = -1;
        return 0;
    }
    Widget* target = front_[static_cast<std::size_t>(at)];
    // The colour chooser stays in front of the widget it edits.
    const bool chooserInFront = front_[0]->id == kColorChooserId && target != front_[0];
    // Place 1 is right behind the chooser. The target cannot be at place 0 in that case, so this
    // never moves it backwards.
    const int to = chooserInFront ? 1 : 0;
    moveInFront(at, to);
    frontIndex_ = to;

    // A handler must not destroy its own widget, because target is used after the return. The
    // chooser therefore only asks to be closed.
    const bool dragging = target->handleMouse(window, message, wParam, lParam) != 0;
    if (chooserClosePending_) {
        // The chooser asked to close from its own handler, which has now returned.
        const bool closingTarget = target->id == kColorChooserId;
        closeColorChooser();
        // The target no longer exists here, so its place must not be looked up and the capture
        // ends.
        if (closingTarget) {
            capturing_ = false;
            captureIndex_ = -1;
            frontIndex_ = -1;
            return 1;
        }
    }
    if (dragging) {
        capturing_ = true;
        // Looked up again instead of using to, since the handler or the closing of the chooser may
        // have changed the order.
        captureIndex_ = indexInFront(target);
    } else {
        capturing_ = false;
        captureIndex_ = -1;
    }
    return 1;
}

// Mode 0 hides, 1 shows and 2 switches; another value changes nothing.
void WidgetManager::showHelp(int mode) {
    if (!helpViewer_) return;
    if (mode == 0)
        helpViewer_->flags &= ~kWidgetVisible;
    else if (mode == 1)
        helpViewer_->flags |= kWidgetVisible;
    else if (mode == 2)
        helpViewer_->flags ^= kWidgetVisible;
}

// The writes add up to 160 bytes. restorePayload looks for the first child kLayoutBlockSize bytes
// in, so a field added or dropped here must keep the two equal. Only the size in the second word
// is read back.
void WidgetManager::writeBlock(ByteWriter& out) const {
    // Words not read back are written as the values they stand for, or 0
    // where they held run-time references.
    out.writeU32(0);
    out.writeI32(kLayoutBlockSize);
    out.writeU32(0);
    out.writeI32(kWidgetCapacity);
    out.writeZeros(3 * 4);
    out.writeI32(count_);
    out.writeZeros(2 * 4);
    out.writeI32(halfWidth_);
    out.writeI32(halfHeight_);
    out.writeU32(0);
    out.writeF32(pixelScale_);
    out.writeZeros(2 * 4);  // frame-time values
    out.writeF32(pointerX_);
    out.writeF32(pointerY_);
    out.writeF32(tanX_);
    out.writeF32(tanY_);
    out.writeF32(-tanX_);
    out.writeF32(-tanY_);
    for (float c : kBlockConstants) out.writeF32(c);
    out.writeI32(captureIndex_);
    out.writeI32(frontIndex_);
    out.writeZeros(8 * 4);
}

// Offers w one child after another until it takes one. The stored length counts the whole child
// including its own 4 bytes, so plain widget records of 124 bytes lie at offsets 0, 124, 248. At
// most count_ children are offered.
int WidgetManager::restoreWidget(Widget& w, const uint8_t* children, std::size_t size) const {
    std::size_t offset = 0;
    int result = kLoadNotThisWidget;
    for (int offered = 0; offered < count_ && size - offset >= 4; ++offered) {
        ByteReader head(children + offset, 4);
        const int32_t total = head.i32();
        // A child that does not fit the layout record hides where the next one starts.
        if (total < 5 || static_cast<std::size_t>(total) > size - offset) break;
        result = w.load(children + offset, static_cast<std::size_t>(total));
        if (result == kLoadRestored || result == kLoadNotAWidget) break;
        offset += static_cast<std::size_t>(total);
    }
    return result;
}

int WidgetManager::saveState(uint8_t* out, std::size_t capacity, int32_t& length) {
    length = 0;
    // The chooser is a passing window that edits another widget, so it is closed rather than
    // stored. It is gone from the screen as well, even if the save then fails.
    closeColorChooser();
    // The record is built here first, so a buffer that is too small stays untouched and the call
    // returns -1 with length 0.
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    LayoutRecord record(*this);
    int32_t total = 0;
    record.serialize(writer, total);
    if (!out || bytes.size() > capacity) return -1;
    std::memcpy(out, bytes.data(), bytes.size());
    length = total;
    return 0;
}

// kLayoutRestored says that the layout was read, not that each widget found its record in it.
int WidgetManager::loadState(const uint8_t* data, std::size_t length) {
    ByteReader in(data, length);
    LayoutRecord record(*this);
    int32_t advance = 0;
    const int result = record.deserialize(in, advance);
    if (result == kRecordForeignTag) return kLayoutForeign;
    if (result != kRecordOk || record.blockMismatch) return kLayoutIgnored;
    return kLayoutRestored;
}
