// The owner and driver of every widget: two lists of at most 50 (creation
// order and front-to-back order), the mouse routed to the widget under the
// pointer with capture during drags, one drawing pass per frame in view
// space, the view scales and the icon atlas of each device, and the widget
// layout as one "savecbuttons" record of the view-state file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/uidrawlist.h"
#include "ui/widget.h"

class ColorChooser;
class GlyphAtlasFont;
class TextViewer;
struct TextureEntry;

constexpr int kWidgetCapacity = 50;
constexpr int32_t kColorChooserId = 0x500;  // never saved
constexpr int32_t kHelpViewerId = 0x501;
constexpr const char* kIconAtlasName = "pack\\button.jpg";
// The icon atlas holds 4 x 4 cells.
constexpr int kIconAtlasCells = 4;

// The layout record: total length, tag, the manager's block, then one
// record per widget in creation order.
constexpr char kLayoutRecordTag[] = "savecbuttons";
constexpr int32_t kLayoutBlockSize = 160;
constexpr int32_t kLayoutHeaderSize = 4 + 13 + kLayoutBlockSize;

// WidgetManager::loadState results.
constexpr int kLayoutRestored = 0;
constexpr int kLayoutIgnored = 1;   // damaged, or a block of another size: every widget keeps its state
constexpr int kLayoutForeign = -1;  // another record

// Where the pointer of a mouse message lies in the window's client area,
// and that area's size (0 when unknown: the viewport's size is taken).
struct ClientPointer {
    int x = 0;
    int y = 0;
    int clientWidth = 0;
    int clientHeight = 0;
};
using PointerLocator = void (*)(void* window, unsigned message, std::intptr_t lParam, ClientPointer& out);
// The words of lParam, both unsigned; no client size. The Windows build
// installs locatePointerWin32 (ui/pointer_win32.h).
void pointerFromMessage(void* window, unsigned message, std::intptr_t lParam, ClientPointer& out);

class WidgetManager {
public:
    // Publishes itself in activeWidgetManager.
    WidgetManager();
    virtual ~WidgetManager();

    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    // Takes the widget; returns its position (the back of the front-to-back
    // order), or -1 with the widget deleted when 50 are held.
    int add(std::unique_ptr<Widget> widget);
    // Takes the widget with that id out of both lists and deletes it.
    void remove(int32_t id);
    // Replaces the colour chooser by one for count (1 to 7) colours of target.
    void openColorChooser(uint32_t* const* colours, int count, Widget* target);
    void closeColorChooser();
    // The chooser's own "Close": it is deleted once its handler has returned.
    void requestChooserClose() { chooserClosePending_ = true; }
    ColorChooser* colorChooser() const;
    // The first glyph quad of that widget shows cell (column, row) of the icon atlas.
    void setIconCell(int creationIndex, int column, int row);
    void pointerInView(float& x, float& y, float& scale) const;

    // The device that was restored, the view transform every frame is drawn
    // with (read at each render; null: the identity), the glyph atlas, and
    // the horizontal field of view in radians. Reads the view scales; the
    // icon atlas is in the texture registry, loaded with the device.
    void restoreDevice(RenderDevice& device, const Matrix* view, RenderTexture* font, float fieldOfView);
    void invalidateDevice();
    // Glides the widgets; with a restored device, fills the draw list back
    // to front and submits it.
    void render(RenderDevice& device, float dt);
    // Submits a list of the widgets' parts (the music panel's bars) with
    // the widgets' textures; nothing without a restored device.
    void submit(RenderDevice& device, const UiDrawList& list) const;
    // The view transform's inverse: view space to world.
    Matrix inverseView() const;
    // 1 when a widget received the message, else 0 (always 0 in the
    // full-screen run, also once it is interactive). A lost capture or focus
    // ends every press and drag.
    int handleMouseMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // 0 hides the help viewer, 1 shows it, 2 toggles it.
    void showHelp(int mode);
    // Writes the whole layout record when it fits capacity: 0 and its
    // length; otherwise nothing is written, length is 0 and the result -1.
    int saveState(uint8_t* out, std::size_t capacity, int32_t& length);
    // record: the layout record and what follows it, length bytes in all.
    int loadState(const uint8_t* record, std::size_t length);

    void setPointerLocator(PointerLocator locator) { locator_ = locator ? locator : pointerFromMessage; }

    int count() const { return count_; }
    Widget* widget(int creationIndex) const;
    // Position 0 is in front.
    Widget* front(int position) const;
    Widget* find(int32_t id) const;
    TextViewer* helpViewer() const { return helpViewer_; }
    int captureIndex() const { return captureIndex_; }
    int frontIndex() const { return frontIndex_; }
    bool capturing() const { return capturing_; }
    int halfWidth() const { return halfWidth_; }
    int halfHeight() const { return halfHeight_; }
    float pixelScale() const { return pixelScale_; }
    float tanX() const { return tanX_; }
    float tanY() const { return tanY_; }
    float pointerX() const { return pointerX_; }
    float pointerY() const { return pointerY_; }
    const GlyphAtlasFont* font() const { return font_; }
    bool hasDevice() const { return restored_; }
    bool iconAtlasLoaded() const { return iconLoaded_; }
    // What the last render drew.
    const UiDrawList& drawList() const { return drawList_; }

    // The manager block of the layout record (kLayoutBlockSize bytes).
    void writeBlock(ByteWriter& out) const;
    // One widget's scan over the child records; returns the last load result.
    int restoreWidget(Widget& widget, const uint8_t* children, std::size_t size) const;

private:
    int indexInFront(const Widget* w) const;
    // Moves the widget at position from to position to, the ones between one place back.
    void moveInFront(int from, int to);

    std::array<std::unique_ptr<Widget>, kWidgetCapacity> creation_;
    std::array<Widget*, kWidgetCapacity> front_{};
    int count_ = 0;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    int halfWidth_ = 0;
    int halfHeight_ = 0;
    float pixelScale_ = 0;
    float pointerX_ = 0;
    float pointerY_ = 0;
    float tanX_ = 0;
    float tanY_ = 0;
    int captureIndex_ = -1;
    int frontIndex_ = -1;
    bool capturing_ = false;
    bool iconLoaded_ = false;
    const GlyphAtlasFont* font_ = nullptr;
    TextViewer* helpViewer_ = nullptr;
    bool chooserClosePending_ = false;
    bool restored_ = false;
    const Matrix* view_ = nullptr;
    RenderTexture* fontTexture_ = nullptr;
    TextureEntry* iconAtlas_ = nullptr;  // null without a registry
    UiDrawList drawList_;
    PointerLocator locator_ = pointerFromMessage;
};

// Published globals: the one manager, set by its constructor and cleared by
// its destructor; nothing reads it (the Scene holds the manager it built).
extern WidgetManager* activeWidgetManager;
