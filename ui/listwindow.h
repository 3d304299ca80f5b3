// Widgets assembled from list parts: the help viewer, which word-wraps a
// text into numbered lines, and the colour chooser, which edits a few ARGB
// colours of another widget with one slider per channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/listdisplay.h"
#include "ui/widget.h"

constexpr int kListWindowMaxParts = 32;
constexpr int32_t kListWindowRecordHead = 68;
constexpr int kTextViewerMaxRows = 1000;
constexpr std::size_t kTextViewerCapacity = 100000;
constexpr int kTextViewerMaxLine = 100;
constexpr int kColorChooserMaxColours = 7;  // 4 sliders each, with three more parts within 32

class ListWindow : public Widget {
public:
    explicit ListWindow(WidgetManager* owner);
    ~ListWindow() override;

    void rebuildGeometry() override;
    int onRightUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onLeftDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onRightDown(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onLeftDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                   int dy) override;
    int onRightDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                    int dy) override;
    int onBothDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                   int dy) override;
    int onWheel(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void clampToView(float tanX, float tanY) override;
    int hitTest(float x, float y) override;
    void draw(UiDrawList& list, const Matrix& inverseView, float dt) override;
    int save(ByteWriter& out, int32_t& length) override;
    int load(const uint8_t* record, std::size_t size) override;
    virtual void selectRow(int row);
    virtual void setWrappedText(const char* text, int mark, int reset);

    int partCount() const { return static_cast<int>(parts_.size()); }
    ListDisplay* part(int i) const;
    int partIndex(const ListDisplay* p) const;
    // The pointer in the window's frame.
    void pointerInFrame(float& px, float& py) const;

    int32_t hoverPart = -1;
    int32_t activePart = -1;
    ListDisplay* titlePart = nullptr;
    ListDisplay* listPart = nullptr;
    ListDisplay* footerPart = nullptr;
    ListSlider* sliderPart = nullptr;
    const GlyphAtlasFont* windowFont = nullptr;

protected:
    // Takes the part (at most 32) and returns it; it goes to the end of the saved order.
    ListDisplay* addPart(std::unique_ptr<ListDisplay> part);
    ListDisplay* hoveredPart() const { return part(hoverPart); }
    // The common start of create.
    void startCreate(int32_t kind);

    std::vector<std::unique_ptr<ListDisplay>> parts_;
    std::vector<ListDisplay*> drawOrder_;
};

class TextViewer : public ListWindow {
public:
    explicit TextViewer(WidgetManager* owner);

    // Uses kind, width and height only.
    void create(int32_t kind, float width, float height, float spare, int maxChars, uint32_t background,
                uint32_t border, uint32_t textColour) override;
    int onLeftUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void setWrappedText(const char* text, int mark, int reset) override;
    virtual void setTitle(const char* title);

    // Characters per line of the list.
    int lineLength() const;

    std::size_t textCapacity = kTextViewerCapacity;
    std::size_t textUsed = 0;
};

class ColorChooser : public ListWindow {
public:
    explicit ColorChooser(WidgetManager* owner);

    // The colours to edit and the widget showing them; set before create.
    void setTargets(uint32_t* const* colours, int count, Widget* target);
    // Uses kind, width and the count (maxChars) only; the height follows from the count.
    void create(int32_t kind, float width, float height, float spare, int count, uint32_t background, uint32_t border,
                uint32_t textColour) override;
    int onLeftUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onRightUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onLeftDrag(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam, int dx,
                   int dy) override;

    Widget* targetWidget() const { return target_; }
    void forgetTarget() { target_ = nullptr; }
    int colourCount() const { return colourCount_; }
    uint32_t* colourTarget(int i) const {
        return i >= 0 && i < colourCount_ ? targets_[static_cast<std::size_t>(i)] : nullptr;
    }
    ListSlider* channelSlider(int colour, int channel) const;

private:
    std::array<uint32_t*, 16> targets_{};
    int colourCount_ = 0;
    Widget* target_ = nullptr;
};
