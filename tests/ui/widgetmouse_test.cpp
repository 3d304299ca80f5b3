// The mouse through the widget manager: front-to-back order, capture during
// drags, moving and pushing widgets, and where the pointer lands in view space.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/frameworkrules.h"
#include "tests/ui/uifixture.h"

namespace {

class WidgetMouse : public UiTest {
protected:
    std::vector<int32_t> frontIds() const {
        std::vector<int32_t> ids;
        for (int i = 0; i < manager_->count(); ++i) ids.push_back(manager_->front(i)->id);
        return ids;
    }

    // A new manager with no widget and a mouse that has done nothing.
    void startAgain() {
        makeManager();
        restore(kViewportWidth, kViewportHeight);
        mouseState = MouseState();
    }

    // A message as Windows hands it to the test window: from outside the
    // client area only while the window holds the mouse, which the
    // framework's rule takes and lets go after the widgets have seen it.
    int windowMouse(unsigned message, int x, int y, std::uintptr_t buttons = 0) {
        if (message == kMsgCaptureChanged) windowHolds_ = false;
        const bool inside = x >= 0 && y >= 0 && x < kViewportWidth && y < kViewportHeight;
        const bool pointer = message >= kMsgMouseMove && message <= kMsgMouseWheel;
        if (pointer && !inside && !windowHolds_) return 0;
        const int received = mouse(message, x, y, buttons);
        switch (mouseCaptureFor(static_cast<RunMode>(currentRunMode), message, buttons)) {
            case MouseCapture::kTake:
                windowHolds_ = true;
                break;
            case MouseCapture::kRelease:
                windowHolds_ = false;
                break;
            case MouseCapture::kNone:
                break;
        }
        return received;
    }

    void step(unsigned message, int x, int y, std::uintptr_t buttons, int received, std::vector<int32_t> front,
              int capture) {
        SCOPED_TRACE(testing::Message() << "message " << message << " at " << x << "," << y);
        EXPECT_EQ(mouse(message, x, y, buttons), received);
        EXPECT_EQ(frontIds(), front);
        EXPECT_EQ(manager_->captureIndex(), capture);
        EXPECT_EQ(manager_->capturing(), capture >= 0);
    }

    bool windowHolds_ = false;
};

constexpr std::uintptr_t kL = kMouseKeyLeft;
constexpr std::uintptr_t kR = kMouseKeyRight;

TEST_F(WidgetMouse, ScriptedSequence) {
    // At depth 10 a view unit is 40 pixels; the view's centre is (400, 300).
    Widget& a = addWidget(1, 3, 2, {-2, 2, 10});   // pixels 320-440 x 220-300
    Widget& b = addWidget(2, 3, 2, {0, 1, 10});    // pixels 400-520 x 260-340, under a where they overlap
    Widget& c = addWidget(3, 1, 1, {-6, -3, 10});  // pixels 160-200 x 420-460

    step(kMsgMouseMove, 420, 280, 0, 1, {1, 2, 3}, -1);  // the overlap: the front one
    EXPECT_TRUE(a.flags & kWidgetHovered);
    step(kMsgMouseMove, 500, 320, 0, 1, {2, 1, 3}, -1);  // b alone: brought to the front
    EXPECT_FALSE(a.flags & kWidgetHovered);
    step(kMsgMouseMove, 20, 20, 0, 0, {2, 1, 3}, -1);  // nothing there
    EXPECT_EQ(manager_->frontIndex(), -1);

    // Press in the overlap, now on b; drag it, also out of its rectangle.
    step(kMsgMouseMove, 420, 280, 0, 1, {2, 1, 3}, -1);
    step(kMsgLeftButtonDown, 420, 280, kL, 1, {2, 1, 3}, -1);
    EXPECT_TRUE(b.flags & kWidgetLeftDown);
    EXPECT_EQ(b.animating, 0);
    EXPECT_FLOAT_EQ(b.position.z, 10.001f);  // pressed: slightly back
    const float s = 10.001f / 400;           // view units per pixel at b's depth
    step(kMsgMouseMove, 430, 290, kL, 1, {2, 1, 3}, 0);
    EXPECT_FLOAT_EQ(b.position.x, 10 * s);
    EXPECT_FLOAT_EQ(b.position.y, 1 - 10 * s);
    step(kMsgMouseMove, 100, 550, kL, 1, {2, 1, 3}, 0);  // over nothing, still b's
    EXPECT_FLOAT_EQ(b.position.x, 10 * s - 330 * s);
    EXPECT_FLOAT_EQ(b.position.y, 1 - 270 * s);
    // The target follows, kept in view: the bottom edge on the view's border (tanY 0.75 at depth 10).
    EXPECT_FLOAT_EQ(b.target.x, b.position.x);
    EXPECT_FLOAT_EQ(b.target.y, 2 - 7.5f);
    EXPECT_TRUE(b.flags & kWidgetLeftDragged);
    step(kMsgLeftButtonUp, 100, 550, 0, 1, {2, 1, 3}, -1);  // the release ends the capture
    EXPECT_EQ(b.flags & (kWidgetLeftDown | kWidgetLeftDragged), 0u);
    EXPECT_TRUE(b.flags & kWidgetToggled);  // also after a drag
    EXPECT_EQ(b.animating, 1);

    // Both buttons on c: down the screen brings it nearer, never nearer than 5.
    step(kMsgMouseMove, 180, 440, 0, 1, {3, 2, 1}, -1);
    step(kMsgRightButtonDown, 180, 440, kR, 1, {3, 2, 1}, -1);
    step(kMsgLeftButtonDown, 180, 440, kL | kR, 1, {3, 2, 1}, -1);
    EXPECT_FLOAT_EQ(c.position.z, 10.002f);
    // The drag begins on c; then it stays with c wherever the pointer goes.
    step(kMsgMouseMove, 180, 450, kL | kR, 1, {3, 2, 1}, 0);
    EXPECT_FLOAT_EQ(c.position.z, 10.002f - 0.1f);
    EXPECT_FLOAT_EQ(c.target.z, c.position.z);
    step(kMsgMouseMove, 180, 6000, kL | kR, 1, {3, 2, 1}, 0);
    EXPECT_FLOAT_EQ(c.position.z, 5);  // never nearer than 5
    step(kMsgMouseMove, 180, 0, kL | kR, 1, {3, 2, 1}, 0);
    EXPECT_FLOAT_EQ(c.position.z, 55);  // never further than 55
    step(kMsgMouseMove, 180, 1450, kL | kR, 1, {3, 2, 1}, 0);
    EXPECT_FLOAT_EQ(c.position.z, 55 - 14.5f);
    EXPECT_EQ(c.flags & (kWidgetLeftDragged | kWidgetRightDragged), kWidgetLeftDragged | kWidgetRightDragged);
    step(kMsgRightButtonUp, 180, 1450, kL, 1, {3, 2, 1}, -1);
    EXPECT_EQ(c.flags & (kWidgetRightDown | kWidgetRightDragged), 0u);

    // Messages outside the mouse range and double clicks: no capture, no move.
    EXPECT_EQ(mouse(kMsgKeyDown, 420, 280), 0);
    const Vector3 before = a.position;
    step(0x0203 /* left double click */, 330, 230, kL, 1, {1, 3, 2}, -1);
    EXPECT_EQ(a.position.x, before.x);
}

TEST_F(WidgetMouse, TheColourChooserStaysInFront) {
    addWidget(1, 3, 2, {-2, 2, 10});
    addWidget(2, 3, 2, {0, 1, 10});
    addWidget(kColorChooserId, 1, 1, {-6, -3, 10});  // as the chooser would lie
    step(kMsgMouseMove, 180, 440, 0, 1, {kColorChooserId, 1, 2}, -1);
    step(kMsgMouseMove, 500, 320, 0, 1, {kColorChooserId, 2, 1}, -1);
    step(kMsgLeftButtonDown, 500, 320, kL, 1, {kColorChooserId, 2, 1}, -1);
    EXPECT_EQ(manager_->frontIndex(), 1);
    step(kMsgMouseMove, 505, 325, kL, 1, {kColorChooserId, 2, 1}, 1);
    // The chooser goes during the drag: the capture follows its widget up one place.
    manager_->closeColorChooser();
    EXPECT_EQ(frontIds(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(manager_->captureIndex(), 0);
    EXPECT_EQ(manager_->frontIndex(), 0);
    step(kMsgMouseMove, 510, 330, kL, 1, {2, 1}, 0);
    step(kMsgLeftButtonUp, 510, 330, 0, 1, {2, 1}, -1);
    // The second from the front receives a press on it.
    step(kMsgMouseMove, 330, 230, 0, 1, {1, 2}, -1);
    step(kMsgLeftButtonDown, 330, 230, kL, 1, {1, 2}, -1);
    EXPECT_TRUE(manager_->find(1)->flags & kWidgetLeftDown);
}

TEST_F(WidgetMouse, RemovingAWidgetMendsTheIndexes) {
    struct Case {
        int32_t removed;
        std::vector<int32_t> frontAfter;
        int captureAfter;  // and frontIndex
    };
    const Case cases[] = {
        {2, {1, 3}, -1},     // the dragged widget itself
        {1, {2, 3}, 0},      // one behind it
        {3, {2, 1}, 0},      // the last one
        {99, {2, 1, 3}, 0},  // no such widget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        startAgain();
        for (int i = 0; i < 3; ++i) addWidget(i + 1, 1, 1, {static_cast<float>(-4 + 3 * i), 0, 10});
        const int x = pixelX(-0.5f, 10), y = pixelY(-0.5f, 10);  // the middle of widget 2
        step(kMsgMouseMove, x, y, 0, 1, {2, 1, 3}, -1);
        step(kMsgLeftButtonDown, x, y, kL, 1, {2, 1, 3}, -1);
        step(kMsgMouseMove, x + 4, y, kL, 1, {2, 1, 3}, 0);
        manager_->remove(c.removed);
        EXPECT_EQ(frontIds(), c.frontAfter);
        EXPECT_EQ(manager_->captureIndex(), c.captureAfter);
        EXPECT_EQ(manager_->frontIndex(), c.captureAfter);
        EXPECT_EQ(manager_->capturing(), c.captureAfter >= 0);
        // The drag goes on with the widget that is left, or reaches nothing.
        Widget* dragged = manager_->find(2);
        const float before = dragged ? dragged->position.x : 0;
        EXPECT_EQ(mouse(kMsgMouseMove, x + 8, y - 200, kL), dragged ? 1 : 0);
        if (dragged) {
            EXPECT_GT(dragged->position.x, before);
        }
    }
}

TEST_F(WidgetMouse, ADragEndsWhenTheWindowLetsGoOfTheMouse) {
    struct Case {
        const char* what;
        unsigned message;  // what the window gets in place of a release over it
        int x, y;
        bool click;  // a release: the widget toggles
    };
    const Case cases[] = {
        {"released outside the window, with the capture", kMsgLeftButtonUp, -20, -30, true},
        {"the capture lost", kMsgCaptureChanged, 0, 0, false},
        {"the focus lost", kMsgKillFocus, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAgain();
        Widget& a = addWidget(1, 3, 2, {-2, 2, 10});   // pixels 320-440 x 220-300
        Widget& b = addWidget(2, 1, 1, {-6, -3, 10});  // pixels 160-200 x 420-460
        windowHolds_ = false;
        const std::vector<int32_t> front = {1, 2};
        EXPECT_EQ(windowMouse(kMsgMouseMove, 330, 230), 1);
        EXPECT_EQ(windowMouse(kMsgLeftButtonDown, 330, 230, kL), 1);
        EXPECT_EQ(manager_->captureIndex(), -1);
        EXPECT_EQ(windowMouse(kMsgMouseMove, 340, 240, kL), 1);
        EXPECT_EQ(frontIds(), front);
        EXPECT_EQ(manager_->captureIndex(), 0);
        EXPECT_TRUE(manager_->capturing());
        windowMouse(c.message, c.x, c.y);
        EXPECT_FALSE(manager_->capturing());
        EXPECT_EQ(manager_->captureIndex(), -1);
        EXPECT_EQ(a.flags & (kWidgetLeftDown | kWidgetLeftDragged), 0u);
        EXPECT_EQ((a.flags & kWidgetToggled) != 0, c.click);
        EXPECT_EQ(a.animating, 1);  // glides home from its pressed depth
        // Back without a button: the pointer hovers, the dragged widget stays.
        const float aX = a.position.x;
        step(kMsgMouseMove, 180, 440, 0, 1, {2, 1}, -1);
        EXPECT_TRUE(b.flags & kWidgetHovered);
        EXPECT_EQ(a.position.x, aX);
        step(kMsgLeftButtonDown, 180, 440, kL, 1, {2, 1}, -1);
        EXPECT_TRUE(b.flags & kWidgetLeftDown);
        EXPECT_FALSE(a.flags & kWidgetLeftDown);
    }
}

TEST_F(WidgetMouse, FullScreenRunsPassNothing) {
    Widget& a = addWidget(1, 3, 2, {-2, 2, 10});
    currentRunMode = kModeFullScreen;
    EXPECT_EQ(mouse(kMsgLeftButtonDown, 330, 230, kL), 0);
    EXPECT_EQ(a.flags & (kWidgetLeftDown | kWidgetHovered), 0u);
    currentRunMode = kModePreview;
    EXPECT_EQ(mouse(kMsgLeftButtonDown, 330, 230, kL), 1);
}

// A locator as the Windows one answers: the client area twice the back buffer.
void doubleClient(void*, unsigned message, std::intptr_t lParam, ClientPointer& out) {
    pointerFromMessage(nullptr, message, lParam, out);
    out.clientWidth = 2 * 800;
    out.clientHeight = 2 * 600;
}

TEST_F(WidgetMouse, PointerMapsThroughTheViewport) {
    struct Case {
        const char* what;
        int width, height;
        bool doubled;
        int x, y;
        float pointerX, pointerY;
    };
    const float t = 1;  // tan(45 degrees)
    const Case cases[] = {
        {"centre", 800, 600, false, 400, 300, 0, 0},
        {"right edge", 800, 600, false, 800, 300, t, 0},
        {"top left", 800, 600, false, 0, 0, -t, 0.75f * t},
        // Left of the window the low word reads large.
        {"left of the window", 800, 600, false, -1, 300, (65535 - 400) / 400.0f, 0},
        {"a client area larger than the back buffer", 800, 600, true, 1200, 300, 0.5f, 0.375f},
        {"an odd width", 801, 601, false, 400, 300, 0, 0},
        {"one pixel wide", 1, 600, false, 1, 300, t, 0},
        {"no viewport", 0, 0, false, 5, 7, 5 * t, -7 * t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore(c.width, c.height);
        manager_->setPointerLocator(c.doubled ? doubleClient : nullptr);
        mouse(kMsgMouseMove, c.x, c.y);
        EXPECT_TRUE(std::isfinite(manager_->pixelScale()) && std::isfinite(manager_->tanY()));
        EXPECT_NEAR(manager_->pointerX(), c.pointerX, 1e-4f);
        EXPECT_NEAR(manager_->pointerY(), c.pointerY, 1e-4f);
    }
}

}  // namespace
