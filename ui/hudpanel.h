// The head-up display: the seven gauges, registered with the widget manager
// (which owns them), fed every frame from the camera, the throttle of the
// followed unit and the information line, and shown or hidden together.
#pragma once

#include <array>
#include <cstdint>

class HudGauge;
class WidgetManager;

// What the gauges read of the camera: heights in metres, speed in metres per
// second, angles in radians, the view number 0 (free) to 7.
struct HudCamera {
    float eyeHeight = 0;
    float lowestEyeHeight = 0;  // ground plus the camera's clearance
    float speed = 0;
    float heading = 0;
    float pitch = 0;
    float roll = 0;
    int viewNumber = 0;
};

// HudPanel::command codes and what data points at.
constexpr int kHudCamera = 1;    // const HudCamera*
constexpr int kHudThrottle = 2;  // const float*, 0 to 1
constexpr int kHudInfo = 3;      // const char*
constexpr int kHudShow = 4;      // const int*: 0 hides, 1 shows, 2 or more toggles

constexpr int kHudGaugeCount = 7;
constexpr std::uint32_t kGaugeBackground = 0x90808080;
constexpr std::uint32_t kGaugeBorder = 0xFFA0A0A0;
constexpr std::uint32_t kGaugeTextColour = 0xFF80FFFF;

class HudPanel {
public:
    // Creates the gauges in id order and adds them to the manager.
    explicit HudPanel(WidgetManager& manager);
    // The gauges stay with the manager.
    virtual ~HudPanel();

    HudPanel(const HudPanel&) = delete;
    HudPanel& operator=(const HudPanel&) = delete;

    // Returns 0; a null data does nothing.
    int command(int code, const void* data);

    // Gauge i has the id kGaugeAltitude + i; null when the manager was full.
    HudGauge* gauge(int index) const;
    int viewNumber() const { return viewNumber_; }

private:
    std::array<HudGauge*, kHudGaugeCount> gauges_{};
    int viewNumber_ = 0;
};
