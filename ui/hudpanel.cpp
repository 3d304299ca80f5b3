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
        if (manager.add(std::move(gauge)) >= 0) gauges_[static_cast<std::size_t>(i)] = kept;
    }
}

HudPanel::~HudPanel() = default;

HudGauge* HudPanel::gauge(int index) const {
    return index >= 0 && index < kHudGaugeCount ? gauges_[static_cast<std::size_t>(index)] : nullptr;
}

int HudPanel::command(int code, const void* data) {
    if (!data) return 0;
    switch (code) {
        case kHudCamera: {
            const auto& c = *static_cast<const HudCamera*>(data);
            if (HudGauge* g = gauge(0)) g->update(c.eyeHeight, c.lowestEyeHeight);
            if (HudGauge* g = gauge(1)) g->update(c.speed, 0);
            if (HudGauge* g = gauge(2)) g->update(c.heading, c.roll);
            if (HudGauge* g = gauge(3)) g->update(c.pitch, 0);
            viewNumber_ = c.viewNumber;
            break;
        }
        case kHudThrottle: {
            float throttle = *static_cast<const float*>(data);
            // Guarded before it becomes an integer.
            throttle = std::isfinite(throttle) ? std::clamp(throttle, 0.0f, 1.0f) : 0.0f;
            char text[32];
            std::snprintf(text, sizeof text, "C%d P%2d", viewNumber_, static_cast<int>(throttle * 100.5f));
            if (HudGauge* g = gauge(5)) g->setText(text, 0);
            break;
        }
        case kHudInfo:
            if (HudGauge* g = gauge(6)) g->setText(static_cast<const char*>(data), 0);
            break;
        case kHudShow: {
            const int mode = *static_cast<const int*>(data);
            if (mode < 0) break;
            bool show = mode == 1;
            if (mode >= 2) show = !(gauge(0) && (gauge(0)->flags & kWidgetVisible));
            for (HudGauge* g : gauges_) {
                if (!g) continue;
                if (show)
                    g->flags |= kWidgetVisible;
                else
                    g->flags &= ~kWidgetVisible;
            }
            break;
        }
        default:
            break;
    }
    return 0;
}
