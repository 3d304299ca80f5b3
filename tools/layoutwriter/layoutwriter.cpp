// Writes the demo data's "Fennick.ini": the camera as it starts, then a
// widget layout that places the gauges (hidden until "D") and the music
// panel's widgets, which no code places by itself.
//
//   layoutwriter OUT
#include <cstdio>
#include <memory>
#include <vector>

#include "source/camera.h"
#include "source/saverapp_viewstate.h"
#include "ui/hudgauge.h"
#include "ui/hudpanel.h"
#include "ui/mp3panelwidgets.h"
#include "ui/widgetmanager.h"

namespace {

struct Placement {
    std::int32_t id;
    Vector3 target;
    bool visible;
};

// View-space places at the default 90-degree view. Everything keeps inside
// the view for aspects from 4:3 to 16:9, so the places read back unchanged.
const Placement kDemoLayout[] = {
    {kGaugeAltitude, {8.0f, 0.125f, 15}, false},
    {kGaugeSpeed, {-8.5f, 0.125f, 15}, false},
    {kGaugeHeading, {-0.25f, 6.0f, 15}, false},
    {kGaugePitch, {4.0f, 0.125f, 15}, false},
    {kGaugeSpare, {-0.25f, -5.0f, 15}, false},
    {kGaugeView, {-12.0f, -6.5f, 15}, false},
    {kGaugeInfo, {-2.75f, -7.0f, 15}, false},
    // The player buttons in a row, the spectrum frames above them and the
    // text fields in a column at the right.
    {512, {0.0f, -3.9f, 8}, true},
    {513, {0.6f, -3.9f, 8}, true},
    {514, {1.2f, -3.9f, 8}, true},
    {515, {1.8f, -3.9f, 8}, true},
    {516, {2.4f, -3.9f, 8}, true},
    {517, {3.0f, -3.9f, 8}, true},
    {518, {6.3f, -1.6f, 8}, true},
    {519, {6.3f, -1.9f, 8}, true},
    {520, {6.3f, -2.2f, 8}, true},
    {521, {6.3f, -2.5f, 8}, true},
    {522, {6.3f, -2.8f, 8}, true},
    {kPanelProgressId, {6.3f, -3.1f, 8}, true},
    {524, {0.0f, -2.9f, 8}, true},
    {525, {3.1f, -2.9f, 8}, true},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layoutwriter OUT\n");
        return 2;
    }
    WidgetManager manager;
    HudPanel hud(manager);
    for (const PanelWidgetSpec& spec : kMp3PanelWidgets) {
        auto w = std::make_unique<Widget>(&manager);
        w->create(spec.kind, spec.width, spec.height, 0.005f, kMp3PanelChars, spec.background, spec.border,
                  spec.textColour);
        w->id = spec.id;
        manager.add(std::move(w));
    }
    for (const Placement& p : kDemoLayout) {
        Widget* w = manager.find(p.id);
        if (!w) {
            std::fprintf(stderr, "layoutwriter: no widget %d\n", static_cast<int>(p.id));
            return 1;
        }
        w->position = w->target = p.target;
        w->animating = 0;
        if (!p.visible) w->flags &= ~kWidgetVisible;
    }

    std::vector<std::uint8_t> widgets(kViewStateCapacity);
    std::int32_t length = 0;
    if (manager.saveState(widgets.data(), widgets.size(), length) != 0) {
        std::fprintf(stderr, "layoutwriter: the layout does not fit\n");
        return 1;
    }
    Camera camera;
    CameraRecord record(camera);
    std::vector<std::uint8_t> file;
    if (!encodeViewState(record, widgets.data(), static_cast<std::size_t>(length), file) ||
        !writeViewStateFile(argv[1], file.data(), file.size(), standardFileSteps())) {
        std::fprintf(stderr, "layoutwriter: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
