// The music panel: six icon buttons that send player commands, six text
// fields (elapsed time, length, track number, title, clock, progress) and
// two frames over which 32 spectrum bars per channel stand.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "music/engine/mp3playerinterface.h"
#include "music/engine/spectrumsource.h"
#include "ui/mp3panelwidgets.h"
#include "ui/uidrawlist.h"
#include "ui/widget.h"

class WidgetManager;

using LocalClock = std::tm (*)();
std::tm systemLocalTime();

constexpr int kSpectrumBars = 32;

// A widget whose left release sends the player command of its id.
class PlayerButton : public Widget {
public:
    PlayerButton(WidgetManager* owner, Mp3PlayerInterface* player) : Widget(owner), player_(player) {}
    int onLeftUp(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

    // "Open Files" runs after the mouse dispatch: the click only asks for
    // it, and the poster (when set) posts the window a message to run it.
    bool takeOpenFilesRequest(void*& window);
    static void (*openFilesPoster)(void* window);

private:
    Mp3PlayerInterface* player_;
    bool openFilesRequested_ = false;
    void* openFilesWindow_ = nullptr;
};

class Mp3Panel {
public:
    // player may be null (the panel then stays hidden). The widgets are added to the manager.
    Mp3Panel(WidgetManager& manager, bool showButtons, Mp3PlayerInterface* player,
             SpectrumSource spectrum = DecoderSpectrum(), LocalClock clock = systemLocalTime);
    virtual ~Mp3Panel();

    Mp3Panel(const Mp3Panel&) = delete;
    Mp3Panel& operator=(const Mp3Panel&) = delete;

    // The per-frame work, in the scene's update: visibility, texts and bars.
    void update(float dt);
    // The bars of the last update over the two frames with the scene's
    // depth test (before the widgets, whose frames are laid over them).
    void render(RenderDevice& device);
    void setVisible(int show);
    void updateStatus();
    void updateSpectrum(float dt);
    // Runs a pending "Open Files" (outside the mouse dispatch); true when one ran.
    bool runPendingOpenFiles();

    Widget* widget(int i) const;
    const std::array<float, 64>& bandLevels() const { return levels_; }
    const std::array<float, 64>& barHeights() const { return heights_; }
    int lastSlot() const { return lastSlot_; }
    int leftBarCount() const { return leftCount_; }
    int rightBarCount() const { return rightCount_; }
    const UiDrawList& barList() const { return barList_; }
    const std::array<SpectrumBarVertex, 8 * kSpectrumBars>& leftBars() const { return leftBars_; }
    const std::array<SpectrumBarVertex, 8 * kSpectrumBars>& rightBars() const { return rightBars_; }
    const std::array<uint16_t, 36 * kSpectrumBars>& leftIndices() const { return leftIndices_; }
    const std::array<uint16_t, 36 * kSpectrumBars>& rightIndices() const { return rightIndices_; }

    static constexpr float kLevelGain = 0.001f;
    static constexpr float kFallSpeed = 5.0f;

private:
    void buildBars();
    void buildWidgets();

    WidgetManager& manager_;
    bool showButtons_;
    Mp3PlayerInterface* player_;
    SpectrumSource spectrum_;
    LocalClock clock_;
    std::array<Widget*, kMp3PanelWidgetCount> widgets_{};
    NowPlayingStatus status_;  // the player copies into it: whole when the song changed
    char shownTitle_[NowPlayingStatus::kTitleSize] = {};
    int shownCount_ = -1;
    int shownSecond_ = -1;
    int shownTrack_ = -1;
    std::array<float, 64> levels_{};
    std::array<float, 64> heights_{};
    int lastSlot_ = 0;
    int leftCount_ = 0;
    int rightCount_ = 0;
    UiDrawList barList_;  // the bars of the last render
    std::array<SpectrumBarVertex, 8 * kSpectrumBars> leftBars_{};
    std::array<SpectrumBarVertex, 8 * kSpectrumBars> rightBars_{};
    std::array<uint16_t, 36 * kSpectrumBars> leftIndices_{};
    std::array<uint16_t, 36 * kSpectrumBars> rightIndices_{};
};
