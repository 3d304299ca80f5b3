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

// What HudPanel::command does with the gauges' visibility.
enum class HudShow {
    kHide,
    kShow,
    kToggle
};

constexpr int kHudGaugeCount = 7;
constexpr uint32_t kGaugeBackground = 0x90808080;
constexpr uint32_t kGaugeBorder = 0xFFA0A0A0;
constexpr uint32_t kGaugeTextColour = 0xFF80FFFF;

class HudPanel {
public:
    // Creates the gauges in id order and adds them to the manager.
    explicit HudPanel(WidgetManager& manager);
    // The gauges stay with the manager.
    virtual ~HudPanel();

    HudPanel(const HudPanel&) = delete;
    HudPanel& operator=(const HudPanel&) = delete;

    // The Scene feeds the first three every frame and the last at "D":
    // the four tapes from the camera, and its view number for the view gauge;
    void command(const HudCamera& camera);
    // the view gauge, "C<view> P<throttle in percent>", throttle 0 to 1;
    void command(float throttle);
    // the information line (a null text changes nothing);
    void command(const char* info);
    // all seven gauges hidden, shown or toggled (hidden when the altitude
    // gauge is visible, else shown); only their visible bit changes.
    void command(HudShow show);

    // Gauge i has the id kGaugeAltitude + i; null when the manager was full.
    HudGauge* gauge(int index) const;
    int viewNumber() const { return viewNumber_; }

private:
    std::array<HudGauge*, kHudGaugeCount> gauges_{};
    int viewNumber_ = 0;
};
