// The widget layout as the view-state file hands it over. No input may
// crash or overrun, leave a widget with a place that is not a number or out
// of view (a list window by its own, looser rule), bring back more of its
// flags than visible and toggled, change its kind, or fail to read back the
// same from what it then writes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "drawing/recordingdevice.h"
#include "ui/hudpanel.h"
#include "ui/listwindow.h"
#include "ui/widgetmanager.h"

namespace {

constexpr std::size_t kMaxInput = 100000;  // the largest view-state file read

std::unique_ptr<WidgetManager> makeManager(std::unique_ptr<HudPanel>& hud) {
    auto m = std::make_unique<WidgetManager>();
    RecordingDevice device;
    device.setViewportSize(640, 480);
    m->restoreDevice(device, nullptr, nullptr, 1.5708f);
    hud = std::make_unique<HudPanel>(*m);
    for (int32_t id : {512, 11}) {
        auto w = std::make_unique<Widget>(m.get());
        w->create(id == 512 ? kWidgetIcon : kWidgetText, 1.6f, 0.25f, 0.005f, 50, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF);
        w->id = id;
        m->add(std::move(w));
    }
    return m;
}

void check(const WidgetManager& m) {
    const uint32_t run = ~kWidgetRestoredFlags & ~kWidgetActive;
    for (int i = 0; i < m.count(); ++i) {
        const Widget& w = *m.widget(i);
        if (!isFinite(w.target) || !isFinite(w.position)) std::abort();
        if (!(w.flags & kWidgetActive) || (w.flags & run)) std::abort();
        if (w.kind != (w.id == 512 ? kWidgetIcon : kWidgetText)) std::abort();
        if (!(w.width > 0 && w.width <= kLayoutMaxSize && w.height > 0 && w.height <= kLayoutMaxSize)) std::abort();
        if (w.highlight < 0 || w.highlight > kWidgetMaxHighlight) std::abort();
        const float ax = m.tanX() * w.target.z, ay = m.tanY() * w.target.z;
        const float slack = 1e-3f * (1 + ax + ay);
        if (dynamic_cast<const ListWindow*>(&w)) {
            // A list window may leave the view but for a tenth of it (or the whole view, where that is less).
            const float inX = std::min(w.target.x + w.width, ax) - std::max(w.target.x, -ax);
            const float inY = std::min(w.target.y, ay) - std::max(w.target.y - w.height, -ay);
            if (inX < std::min(0.1f * w.width, 2 * ax) - slack) std::abort();
            if (inY < std::min(0.1f * w.height, 2 * ay) - slack) std::abort();
            continue;
        }
        if (w.target.x < -ax - slack || w.target.y > ay + slack) std::abort();
        if (w.target.x > ax - w.width + slack && w.target.x > -ax + slack) std::abort();
        if (w.target.y < w.height - ay - slack && w.target.y < ay - slack) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    // Exactly the bytes given, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    std::unique_ptr<HudPanel> hud;
    auto m = makeManager(hud);
    m->loadState(bytes.data(), bytes.size());
    check(*m);

    std::vector<uint8_t> saved(kMaxInput);
    int32_t length = 0;
    if (m->saveState(saved.data(), saved.size(), length) != 0) std::abort();
    std::unique_ptr<HudPanel> hud2;
    auto again = makeManager(hud2);
    if (again->loadState(saved.data(), static_cast<std::size_t>(length)) != kLayoutRestored) std::abort();
    for (int i = 0; i < m->count(); ++i) {
        const Widget& a = *m->widget(i);
        const Widget& b = *again->widget(i);
        if (a.target.x != b.target.x || a.target.y != b.target.y || a.target.z != b.target.z) std::abort();
        if ((a.flags & kWidgetRestoredFlags) != (b.flags & kWidgetRestoredFlags)) std::abort();
        if (a.width != b.width || a.height != b.height || a.textColour != b.textColour) std::abort();
    }
    hud.reset();
    hud2.reset();
    return 0;
}
