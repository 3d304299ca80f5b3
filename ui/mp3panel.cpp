/*
 * Runs a music player's on-screen panel: buttons that drive the player, status texts with a
 * progress marker, and two rows of spectrum bars. The constructor builds the bar boxes and hands
 * the widgets to the manager, keeping plain pointers that stay null where a widget was refused.
 * Per frame, update refreshes texts, marker and bar heights, and render then draws the bars from
 * the heights and counts it left. Opening files is split in two: a button release records the
 * request, and runPendingOpenFiles carries it out later, outside message handling.
 */
#include "ui/mp3panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/widgetmanager.h"

namespace {

// Command ids, compared with the id each button takes from the kMp3PanelWidgets table.
constexpr int32_t kPrevious = 512, kPlay = 513, kPause = 514, kStop = 515, kNext = 516, kOpenFiles = 517;
// Positions in widgets_, not ids, so they must follow the order of the kMp3PanelWidgets table.
constexpr int kElapsed = 6, kLength = 7, kNumber = 8, kTitle = 9, kClock = 10, kProgress = 11;
constexpr float kMarkerWidth = 0.05f;
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// NaN, infinite and negative magnitudes become 0, so the logarithm in updateSpectrum gets a valid
// argument.
float usableMagnitude(float m) { return std::isfinite(m) && m > 0 ? m : 0; }

}  // namespace

// Copies the result because std::localtime returns a pointer to shared static storage. If the
// conversion fails, the caller gets an all-zero tm.
std::tm systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm out{};
    if (const std::tm* t = std::localtime(&now)) out = *t;
    return out;
}

// --- PlayerButton --------------------------------------------------------

void (*PlayerButton::openFilesPoster)(void* window) = nullptr;

// A release that ends a drag with either button runs no command. The drag flags therefore have to
// be tested before the left ones are cleared at the end.
int PlayerButton::onLeftUp(void* window, unsigned, std::uintptr_t, std::intptr_t) {
    if (player_ && !(flags & (kWidgetLeftDragged | kWidgetRightDragged))) {
        switch (id) {
            case kPrevious:
                player_->Previous();
                break;
            case kPlay:
                player_->Play();
                break;
            case kPause:
                player_->Pause();
                break;
            case kStop:
                player_->Stop();
                break;
            case kNext:
                player_->Next();
                break;
            case kOpenFiles:
                // The modal dialog would run the saver's messages and frames
                // inside this handler: it opens once the dispatch is over.
                openFilesRequested_ = true;
                openFilesWindow_ = window;
                // Without a poster the request simply waits until runPendingOpenFiles next looks
                // for it.
                if (openFilesPoster) openFilesPoster(window);
                break;
            default:
                break;
        }
    }
    flags &= ~(kWidgetLeftDown | kWidgetLeftDragged);
    animating = 1;
    return 0;
}

// Hands out a request once: the flag is cleared on taking it, and window is left untouched when
// there is none. Several clicks before the take merge into one request with the last window.
bool PlayerButton::takeOpenFilesRequest(void*& window) {
    if (!openFilesRequested_) return false;
    openFilesRequested_ = false;
    window = openFilesWindow_;
    return true;
}

// --- Mp3Panel ------------------------------------------------------------

Mp3Panel::Mp3Panel(WidgetManager& manager, bool showButtons, Mp3PlayerInterface* player, SpectrumSource spectrum,
                   LocalClock clock)
    : manager_(manager), showButtons_(showButtons), player_(player), spectrum_(spectrum), clock_(clock) {
    buildBars();
    buildWidgets();
}

Mp3Panel::~Mp3Panel() = default;

// Gives null for an index out of range as well as for a widget the manager did not accept.
Widget* Mp3Panel::widget(int i) const {
    return i >= 0 && i < kMp3PanelWidgetCount ? widgets_[static_cast<std::size_t>(i)] : nullptr;
}

// Each bar is a box of 8 vertices and 36 indices. Corners 0 to 3 are the base at y = 0 and 4 to 7
// the top, which updateSpectrum relies on when it overwrites the top heights. Bars stand 1/32
// apart and fill three quarters of that step; the left row runs towards negative x and the right
// row is its mirror image.
void Mp3Panel::buildBars() {
    constexpr float a = 1.0f / 32, b = 0.375f / 32, H = 1;
    constexpr uint32_t kFront = 0xCF5FFFDF, kBack = 0xFFFFFF5F, kSpecular = 0x001F1F1F;
    const float corners[8][3] = {{-b, 0, -b}, {-b, 0, b},         {b, 0, b},         {b, 0, -b},
                                 {-b, H, -b}, {-b, 0.95f * H, b}, {b, 0.95f * H, b}, {b, H, -b}};
    constexpr uint16_t kBox[36] = {0, 2, 1, 0, 3, 2, 0, 4, 7, 0, 7, 3, 1, 5, 4, 1, 4, 0,
                                   2, 6, 5, 2, 5, 1, 3, 7, 6, 3, 6, 2, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < kSpectrumBars; ++i) {
        for (int k = 0; k < 8; ++k) {
            SpectrumBarVertex& v = leftBars_[static_cast<std::size_t>(8 * i + k)];
            v.x = corners[k][0] - a * static_cast<float>(i);
            v.y = corners[k][1];
            v.z = corners[k][2];
            v.diffuse = v.z < 0 ? kFront : kBack;
            v.specular = kSpecular;
            SpectrumBarVertex& r = rightBars_[static_cast<std::size_t>(8 * i + k)];
            r = v;
            r.x = -v.x;
        }
        // Shifts the box's indices to the bar's own vertices: corner 7 of bar 2 becomes 7 + 16 =
        // 23.
        for (int k = 0; k < 36; ++k)
            leftIndices_[static_cast<std::size_t>(36 * i + k)] = static_cast<uint16_t>(kBox[k] + 8 * i);
        // Mirrored boxes keep their winding with the last two corners of each triangle swapped.
        for (int t = 0; t < 12; ++t) {
            const std::size_t at = static_cast<std::size_t>(36 * i + 3 * t);
            rightIndices_[at] = leftIndices_[at];
            rightIndices_[at + 1] = leftIndices_[at + 2];
            rightIndices_[at + 2] = leftIndices_[at + 1];
        }
    }
}

void Mp3Panel::buildWidgets() {
    for (int i = 0; i < kMp3PanelWidgetCount; ++i) {
        const PanelWidgetSpec& entry = kMp3PanelWidgets[i];
        auto w = std::make_unique<PlayerButton>(&manager_, player_);
        w->create(entry.kind, entry.width, entry.height, 0.005f, kMp3PanelChars, entry.background, entry.border,
                  entry.textColour);
        w->id = entry.id;
        if (i == kProgress) {
            // The first glyph quad is drawn as part of the frame: the marker.
            w->frameVertexCount = 24;
            // 24 vertices and 12 triangles are six quads; the marker's quad is the one
            // updateStatus moves through glyphVertices().
            w->frameTriangleCount = 12;
            w->textVertexCount = 0;
        }
        // The pointer is taken before the move, since ownership passes to the manager. It is
        // stored only if add reports a valid index.
        Widget* kept = w.get();
        const int at = manager_.add(std::move(w));
        if (at < 0) continue;
        widgets_[static_cast<std::size_t>(i)] = kept;
        // The six buttons take their icons from a grid four cells wide: button 5 gets column 1,
        // row 1.
        if (i < 6) manager_.setIconCell(manager_.count() - 1, i % 4, i / 4);
    }
}

void Mp3Panel::setVisible(int show) {
    for (Widget* w : widgets_) {
        if (!w) continue;
        if (show)
            w->flags |= kWidgetVisible | kWidgetActive;
        else
            w->flags &= ~(kWidgetVisible | kWidgetActive);
    }
}

void Mp3Panel::update(float dt) {
    if (!showButtons_ || !player_) {
        setVisible(0);
        return;
    }
    setVisible(1);
    updateStatus();
    updateSpectrum(dt);
}

void Mp3Panel::render(RenderDevice& device) {
    // Cleared before the early return, so no bars of an earlier frame stay in the list.
    barList_.clear();
    if (!manager_.hasDevice() || !showButtons_ || !player_) return;
    const Matrix inverseView = manager_.inverseView();
    struct Side {
        Widget* frame;
        float across;  // where the lowest band stands, as a share of the width
        int count;
        const SpectrumBarVertex* bars;
        const uint16_t* indices;
    };
    const Side sides[2] = {{widgets_[12], 0.95f, leftCount_, leftBars_.data(), leftIndices_.data()},
                           {widgets_[13], 0.05f, rightCount_, rightBars_.data(), rightIndices_.data()}};
    for (const Side& s : sides) {
        if (!s.frame || !(s.frame->flags & kWidgetActive) || s.count <= 0) continue;
        const Vector3& p = s.frame->position;
        const float W = s.frame->width, H = s.frame->height;
        // Scales the unit bars first, then moves them to the frame, then goes through the inverse
        // view so that they stay fixed to the viewer. A bar of height 1 rises 0.18 of the frame's
        // height from a base 0.95 of that height below the frame's position.
        barList_.setWorld(matrixScaling(W, 0.18f * H, W) * matrixTranslation(p.x + s.across * W, p.y - 0.95f * H, p.z) *
                          inverseView);
        barList_.addBars(s.bars, 8 * s.count, s.indices, 12 * s.count);
    }
    // The bars hide what lies behind them and write their depth.
    device.setRenderState(kStateDepthWrite, 1);
    manager_.submit(device, barList_);
}

// Call this outside message dispatch, as the player's dialog may run its own message loop. The
// request is taken before the player is checked, so without a player it is dropped rather than
// kept.
bool Mp3Panel::runPendingOpenFiles() {
    auto* open = dynamic_cast<PlayerButton*>(widgets_[5]);
    void* window = nullptr;
    if (!open || !open->takeOpenFilesRequest(window) || !player_) return false;
    player_->OpenFiles(reinterpret_cast<std::uintptr_t>(window));
    return true;
}

void Mp3Panel::updateStatus() {
    if (!player_) return;
    // The record is kept: the player fills in only the elapsed time while the song stays.
    player_->CopyStatus(&status_);
    NowPlayingStatus& s = status_;
    s.title[NowPlayingStatus::kTitleSize - 1] = '\0';  // whatever the player left there
    // Everything below runs only when the seconds figure changes, which spares rebuilding the
    // texts every frame.
    if (s.elapsedSecondsOfMinute == shownSecond_) return;
    shownSecond_ = s.elapsedSecondsOfMinute;
    char text[96];
    if (Widget* w = widgets_[kElapsed]) {
        std::snprintf(text, sizeof text, "Elapsed %d:%d:%d", s.elapsedHours, s.elapsedMinutes,
                      s.elapsedSecondsOfMinute);
        w->setText(text, 0);
    }
    if (Widget* w = widgets_[kProgress]; w && w->glyphVertices()) {
        // The 0.001 keeps a zero length from dividing by zero. With width 1 and 50 of 100 seconds
        // played, the marker's left edge lands at about 0.457.
        float p = w->width * s.elapsedSeconds * 0.915f / (static_cast<float>(s.lengthSeconds) + 0.001f);
        // Kept on the widget whatever the status says.
        p = std::isfinite(p) ? std::clamp(p, 0.0f, std::max(w->width - kMarkerWidth, 0.0f)) : 0;
        WidgetVertex* q = w->glyphVertices();
        // Only x changes: the first two vertices are the marker's left edge, the other two its
        // right edge.
        q[0].x = q[1].x = p;
        q[2].x = q[3].x = p + kMarkerWidth;
    }
    // A new list (Open Files) may start again at the same number: its count or title tells it apart.
    if (s.trackNumber != shownTrack_ || s.trackCount != shownCount_ || std::strcmp(s.title, shownTitle_) != 0) {
        shownTrack_ = s.trackNumber;
        shownCount_ = s.trackCount;
        std::memcpy(shownTitle_, s.title, sizeof shownTitle_);
        if (Widget* w = widgets_[kLength]) {
            std::snprintf(text, sizeof text, "Total time %d:%d:%d", s.lengthHours, s.lengthMinutes,
                          s.lengthSecondsOfMinute);
            w->setText(text, 0);
        }
        if (Widget* w = widgets_[kNumber]) {
            std::snprintf(text, sizeof text, "Number %d of %d", s.trackNumber, s.trackCount);
            w->setText(text, 0);
        }
        if (Widget* w = widgets_[kTitle]) w->setText(status_.title, 0);
    }
    if (Widget* w = widgets_[kClock]) {
        // With no clock set, the zeroed tm prints as "0:0:0 Sun,1900-1-0".
        const std::tm t = clock_ ? clock_() : std::tm{};
        const char* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDayNames[t.tm_wday] : "";
        std::snprintf(text, sizeof text, "%d:%d:%d %s,%d-%d-%d", t.tm_hour, t.tm_min, t.tm_sec, day, t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday);
        w->setText(text, 0);
    }
}

void Mp3Panel::updateSpectrum(float dt) {
    const int slot = spectrum_.HeardSlot();
    // A slot is read once, when it first becomes the heard one. With a negative slot the previous
    // levels stay in force.
    if (slot >= 0 && slot != lastSlot_) {
        lastSlot_ = slot;
        float row[kSpectrumBands];
        spectrum_.CopySlot(slot, row);
        for (int b = 0; b < kSpectrumBands; ++b)
            levels_[static_cast<std::size_t>(b)] = std::log1p(kLevelGain * usableMagnitude(row[b]));
    }
    // An unusable or negative frame time gives no fall, so heights stay finite and cannot grow
    // through a negative step.
    const float fall = std::isfinite(dt) && dt > 0 ? kFallSpeed * dt : 0;
    for (int b = 0; b < 64; ++b) {
        float& h = heights_[static_cast<std::size_t>(b)];
        const float level = levels_[static_cast<std::size_t>(b)];
        // Bars jump up at once but sink gradually, stopping at the current level. With height 1,
        // level 0.4 and a fall of 0.1, the next height is 0.9.
        h = level > h ? level : std::max(h - fall, level);
    }
    leftCount_ = rightCount_ = 0;
    for (int b = 0; b < kSpectrumBars; ++b) {
        const float l = heights_[static_cast<std::size_t>(b)];
        // The first 32 heights feed the left row and the next 32 the right.
        const float r = heights_[static_cast<std::size_t>(32 + b)];
        for (int k = 4; k < 8; ++k) {
            leftBars_[static_cast<std::size_t>(8 * b + k)].y = l;
            rightBars_[static_cast<std::size_t>(8 * b + k)].y = r;
        }
        // The count reaches up to the last bar above 0.01, so shorter ones before it are still
        // drawn: if only bars 0 and 5 are tall, six are submitted. A silent side ends at 0 and
        // render skips it.
        if (l > 0.01f) leftCount_ = b + 1;
        if (r > 0.01f) rightCount_ = b + 1;
    }
}
