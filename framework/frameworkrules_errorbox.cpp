/*
 * Shows the error text in a box that drifts over each monitor once the saver is in the error mode.
 * errorFrame runs for each frame: it releases the devices, measures the time step and calls
 * stepErrorBox for every monitor with a window. stepErrorBox only calculates, and its result tells
 * errorFrame which parts of the window to repaint. The box's place and speed are kept in the
 * monitor record between frames.
 */
#include "framework/frameworkrules.h"

#include <algorithm>

// Codes without a text of their own, such as kErrDeviceObjectsFailed, get the generic one.
int errorTextId(HResult code) {
    switch (code) {
        case kErrNoDirect3D:
            return IDS_ERROR_NODIRECT3D;
        case kErrNoCompatibleDevice:
            return IDS_ERROR_NOCOMPATIBLEDEVICE;
        case kErrResizeFailed:
            return IDS_ERROR_RESIZE;
        case kErrCreateDeviceFailed:
            return IDS_ERROR_CREATEDEVICE;
        case kErrPreviewDeviceFailed:
            return IDS_ERROR_PREVIEWDEVICE;
        case kResultOutOfMemory:
            return IDS_ERROR_OUTOFMEMORY;
        default:
            return IDS_ERROR_GENERIC;
    }
}

// Cuts fractions off: a box at 10.7 with width 300 covers 10 to 310.
ScreenRect errorBoxRect(const MonitorRecord& m) {
    ScreenRect r;
    r.left = static_cast<int>(m.boxX);
    r.top = static_cast<int>(m.boxY);
    r.right = static_cast<int>(m.boxX + m.boxWidth);
    r.bottom = static_cast<int>(m.boxY + m.boxHeight);
    return r;
}

// A boxWidth of 0 marks a box that is not placed yet, so the first call places it and later calls
// move it. Speeds are in pixels per second and dt is in seconds.
ErrorBoxUpdate stepErrorBox(MonitorRecord& m, const ScreenRect& area, bool preview, float dt) {
    ErrorBoxUpdate update;
    const float areaWidth = static_cast<float>(area.width());
    const float areaHeight = static_cast<float>(area.height());
    if (m.boxWidth == 0) {
        if (preview) {
            m.boxX = static_cast<float>(area.left);
            m.boxY = static_cast<float>(area.top);
            // At least 1, because a width of 0 would have the box placed and repainted again in
            // every frame.
            m.boxWidth = std::max(areaWidth, 1.0f);
            m.boxHeight = areaHeight;
            m.boxSpeedX = m.boxSpeedY = 0;
        } else {
            m.boxWidth = 300;
            m.boxHeight = 150;
            // Centres the box. In an area of 1920x1080 at the origin it starts at 810, 465 and
            // moves at 192 and 54 pixels per second.
            m.boxX = area.left + (areaWidth - m.boxWidth) / 2;
            m.boxY = area.top + (areaHeight - m.boxHeight) / 2;
            m.boxSpeedX = areaWidth * 0.1f;
            m.boxSpeedY = areaHeight * 0.05f;
        }
        update.repaintWhole = true;
        return update;
    }
    if (preview) return update;
    update.oldRect = errorBoxRect(m);
    const float stepX = m.boxSpeedX * dt;
    const float stepY = m.boxSpeedY * dt;
    // Turns before the step that would cross an edge. With the right edge at 1920, boxX 1619 and a
    // step of 3, the box would reach 1922, so it goes left instead. The sign test keeps a box
    // already past an edge from turning back and forth in every frame.
    if ((m.boxSpeedX > 0 && m.boxX + m.boxWidth + stepX > area.right) ||
        (m.boxSpeedX < 0 && m.boxX + stepX < area.left))
        m.boxSpeedX = -m.boxSpeedX;
    if ((m.boxSpeedY > 0 && m.boxY + m.boxHeight + stepY > area.bottom) ||
        (m.boxSpeedY < 0 && m.boxY + stepY < area.top))
        m.boxSpeedY = -m.boxSpeedY;
    m.boxX += m.boxSpeedX * dt;
    m.boxY += m.boxSpeedY * dt;
    update.newRect = errorBoxRect(m);
    // Compares whole pixels, so a step that stays within the same pixel causes no repaint.
    update.repaintRects = update.newRect.left != update.oldRect.left || update.newRect.top != update.oldRect.top;
    return update;
}

void errorFrame(SaverFrameworkState& state, SaverOperations& app, FrameworkPlatform& platform) {
    // Also covers a failure that came after Direct3D was opened but before any slot was made.
    if (state.slotCount > 0 || state.direct3d) releaseDevices(state, app, platform);

    const uint32_t now = platform.milliseconds();
    // The unsigned difference stays right when the millisecond counter wraps round.
    const float dt = lastErrorFrameTime == 0 ? 0.0f : static_cast<float>(now - lastErrorFrameTime) * 0.001f;
    // A reading of 0 is stored as 1, because 0 is kept for no frame yet.
    lastErrorFrameTime = now ? now : 1;

    // Fetched once and kept, so a later change of the error code does not change a text already
    // shown.
    if (!state.errorText[0]) app.errorMessageFor(state.errorCode, state.errorText, kErrorTextSize);

    const bool preview = state.runMode == kModePreview;
    // The window's client area as it is now: the one kept when the window was
    // made may be stale (a test window shown maximised and then given back its
    // own size), and no device reset follows a resize in the error mode.
    if (state.runMode != kModeFullScreen) state.windowClientRect = platform.mainClientRect(state);
    for (int i = 0; i < state.monitorCount; ++i) {
        MonitorRecord& m = state.monitors[i];
        if (!m.window) continue;
        const ScreenRect area =
            state.runMode == kModeFullScreen ? platform.monitorAreaInWindow(state, i) : state.windowClientRect;
        const ErrorBoxUpdate update = stepErrorBox(m, area, preview, dt);
        if (update.repaintWhole) {
            platform.invalidate(m.window, nullptr);
            platform.updateWindow(m.window);
        } else if (update.repaintRects) {
            // The old place is repainted too, otherwise the box would leave a trail.
            platform.invalidate(m.window, &update.oldRect);
            platform.invalidate(m.window, &update.newRect);
            platform.updateWindow(m.window);
        }
    }
}
