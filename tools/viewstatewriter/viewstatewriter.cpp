// Writes a view-state file "Fennick.ini" the way the saver writes it when a
// run ends: the camera's record, then, with --demo-layout, the widget layout of
// the demo data, which places the gauges (hidden until "D") and the music
// panel's widgets (no code places them by itself).
//
//   viewstatewriter [--eye X,Y,Z] [--view INDEX] [--demo-layout] OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "source/camera.h"
#include "source/saverapp_viewstate.h"
#include "ui/hudgauge.h"
#include "ui/hudpanel.h"
#include "ui/listwindow.h"
#include "ui/mp3panelwidgets.h"
#include "ui/widgetmanager.h"

namespace {

struct Placement {
    int32_t id;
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

int usage() {
    std::fprintf(stderr, "usage: viewstatewriter [--eye X,Y,Z] [--view INDEX] [--demo-layout] OUT\n");
    return 2;
}

bool parseEye(const char* text, float eye[3]) {
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        eye[i] = std::strtof(text, &end);
        if (end == text || *end != (i < 2 ? ',' : '\0')) return false;
        text = end + 1;
    }
    return true;
}

// The demo layout's widget records, or false with a message.
bool demoLayout(std::vector<uint8_t>& widgets) {
    WidgetManager manager;
    HudPanel hud(manager);
    for (const PanelWidgetSpec& entry : kMp3PanelWidgets) {
        auto w = std::make_unique<Widget>(&manager);
        w->create(entry.kind, entry.width, entry.height, 0.005f, kMp3PanelChars, entry.background, entry.border,
                  entry.textColour);
        w->id = entry.id;
        manager.add(std::move(w));
    }
    for (const Placement& p : kDemoLayout) {
        Widget* w = manager.find(p.id);
        if (!w) {
            std::fprintf(stderr, "viewstatewriter: no widget %d\n", static_cast<int>(p.id));
            return false;
        }
        w->position = w->target = p.target;
        w->animating = 0;
        if (!p.visible) w->flags &= ~kWidgetVisible;
    }
    // The help viewer waits for F1.
    if (Widget* help = manager.helpViewer()) help->flags &= ~kWidgetVisible;
    widgets.assign(kViewStateCapacity, 0);
    int32_t length = 0;
    if (manager.saveState(widgets.data(), widgets.size(), length) != 0) {
        std::fprintf(stderr, "viewstatewriter: the layout does not fit\n");
        return false;
    }
    widgets.resize(static_cast<std::size_t>(length));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Camera camera;
    const char* out = nullptr;
    bool withLayout = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--eye") == 0 && hasValue) {
            float eye[3];
            if (!parseEye(argv[++i], eye)) return usage();
            // Where a free flight would have left the camera: every matrix of the record there.
            camera.worldMatrix = matrixTranslation(eye[0], eye[1], eye[2]);
            camera.previousWorldMatrix = camera.chaseTarget = camera.viewOrientation = camera.worldMatrix;
        } else if (std::strcmp(argv[i], "--view") == 0 && hasValue) {
            char* end = nullptr;
            const long view = std::strtol(argv[++i], &end, 10);
            if (*end || view < 0 || view >= Camera::kViewCount) return usage();
            camera.viewIndex = static_cast<int>(view);
        } else if (std::strcmp(argv[i], "--demo-layout") == 0) {
            withLayout = true;
        } else if (argv[i][0] != '-' && !out) {
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (!out) return usage();
    std::vector<uint8_t> widgets;
    if (withLayout && !demoLayout(widgets)) return 1;
    CameraRecord record(camera);
    std::vector<uint8_t> file;
    if (!encodeViewState(record, widgets.empty() ? nullptr : widgets.data(), widgets.size(), file) ||
        !writeViewStateFile(out, file.data(), file.size(), standardFileSteps())) {
        std::fprintf(stderr, "viewstatewriter: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
