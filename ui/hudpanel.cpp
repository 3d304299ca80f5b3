/*
 * Feeds the seven gauges. Each gauge is given to the manager and only a plain pointer is kept, so
 * the manager must outlive the panel's use of them. The overloads of command pass on one kind of
 * input each; the camera one also stores the view number that the throttle one prints, so it
 * should run first in a frame.
 */
#include "ui/hudpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ui/hudgauge.h"
#include "ui/widgetmanager.h"

namespace {

struct GaugeSize {
    float width;
    float height;
};
constexpr GaugeSize kGaugeSizes[kHudGaugeCount] = {
    {0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f}, {2.5f, 0.35f}, {5.5f, 0.35f},
};

}  // namespace

HudPanel::HudPanel(WidgetManager& manager) {
    for (int i = 0; i < kHudGaugeCount; ++i) {
        auto gauge = std::make_unique<HudGauge>(&manager);
        gauge->create(kWidgetText, kGaugeSizes[i].width, kGaugeSizes[i].height, 0.005f, kGaugeChars, kGaugeBackground,
                      kGaugeBorder, kGaugeTextColour);
        gauge->id = kGaugeAltitude + i;
        HudGauge* kept = gauge.get();
        // A refused gauge leaves its entry null, which is why the commands test each pointer.
        if (manager.add(std::move(gauge)) >= 0) gauges_[static_cast<std::size_t>(i)] = kept;
    }
}

HudPanel::~HudPanel() = default;

HudGauge* HudPanel::gauge(int index) const {
    return index >= 0 && index < kHudGaugeCount ? gauges_[static_cast<std::size_t>(index)] : nullptr;
}

void HudPanel::command(const HudCamera& camera) {
    if (HudGauge* g = gauge(0)) g->update(camera.eyeHeight, camera.lowestEyeHeight);
    if (HudGauge* g = gauge(1)) g->update(camera.speed, 0);
    if (HudGauge* g = gauge(2)) g->update(camera.heading, camera.roll);
    if (HudGauge* g = gauge(3)) g->update(camera.pitch, 0);
    viewNumber_ = camera.viewNumber;
}

void HudPanel::command(float throttle) {
    // Guarded before it becomes an integer.
    throttle = std::isfinite(throttle) ? std::clamp(throttle, 0.0f, 1.0f) : 0.0f;
    char text[32];
    // 100.5 lifts the product above the whole percent before the cast cuts it: 0.5 gives 50.25 and
    // shows 50, 1 shows 100.
    std::snprintf(text, sizeof text, "C%d P%2d", viewNumber_, static_cast<int>(throttle * 100.5f));
    if (HudGauge* g = gauge(5)) g->setText(text, 0);
}

void HudPanel::command(const char* info) {
    if (!info) return;
    if (HudGauge* g = gauge(6)) g->setText(info, 0);
}

void HudPanel::command(HudShow show) {
    bool visible = show == HudShow::kShow;
    // Without an altitude gauge a toggle shows the others.
    if (show == HudShow::kToggle) visible = !(gauge(0) && (gauge(0)->flags & kWidgetVisible));
    for (HudGauge* g : gauges_) {
        if (!g) continue;
        if (visible)
            g->flags |= kWidgetVisible;
        else
            g->flags &= ~kWidgetVisible;
    }
}
