// A widget on its own: gliding to its target, staying in view, the edges of
// its rectangle and its glow.
#include <gtest/gtest.h>

#include <limits>

#include "tests/ui/uifixture.h"

namespace {

class WidgetBehaviour : public UiTest {};

TEST_F(WidgetBehaviour, GlidesAFixedShareOfTheWayEachFrame) {
    struct Case {
        float step;
        Vector3 from, to;
        Vector3 after;
        int animating;
    };
    const Case cases[] = {
        // 3 x step of x and y, 0.3 of z whatever the step.
        {0.1f, {0, 0, 10}, {10, -10, 20}, {3, -3, 13}, 1},
        {0.2f, {0, 0, 10}, {10, -10, 20}, {6, -6, 13}, 1},
        // An axis within 0.0001 of its target snaps; all three end the glide.
        {0.1f, {5, 5, 5}, {5.00005f, 4.99995f, 5.00009f}, {5.00005f, 4.99995f, 5.00009f}, 0},
        {0.1f, {5, 5, 5}, {5.00005f, 4.99995f, 6}, {5.00005f, 4.99995f, 5.3f}, 1},
    };
    for (const Case& c : cases) {
        Widget& w = addWidget(static_cast<int32_t>(&c - cases), 1, 1, c.from);
        w.target = c.to;
        w.animating = 1;
        w.animate(c.step);
        EXPECT_FLOAT_EQ(w.position.x, c.after.x);
        EXPECT_FLOAT_EQ(w.position.y, c.after.y);
        EXPECT_FLOAT_EQ(w.position.z, c.after.z);
        EXPECT_EQ(w.animating, c.animating);
    }
    // The manager glides only the widgets that animate, by its fixed step.
    Widget& still = addWidget(90, 1, 1, {0, 0, 10});
    still.target = {1, 1, 11};
    Widget& moving = addWidget(91, 1, 1, {0, 0, 10});
    moving.target = {1, 1, 11};
    moving.animating = 1;
    render(0.5f);
    EXPECT_FLOAT_EQ(still.position.x, 0);
    EXPECT_FLOAT_EQ(moving.position.x, 0.3f);
}

TEST_F(WidgetBehaviour, ClampKeepsTheTargetInView) {
    struct Case {
        Vector3 target;
        float width, height;
        Vector3 clamped;
    };
    // tanX 1 and tanY 0.75 at depth 10: x from -10 to 10, y from -7.5 to 7.5.
    const Case cases[] = {
        {{-2, 2, 10}, 3, 2, {-2, 2, 10}},     // inside
        {{-20, 2, 10}, 3, 2, {-10, 2, 10}},   // left
        {{9, 2, 10}, 3, 2, {7, 2, 10}},       // right edge on the border
        {{0, 9, 10}, 3, 2, {0, 7.5f, 10}},    // top
        {{0, -7, 10}, 3, 2, {0, -5.5f, 10}},  // bottom edge on the border
        {{5, 0, 10}, 30, 2, {-10, 0, 10}},    // wider than the view: the left bound wins
        {{0, 5, 10}, 1, 20, {0, 7.5f, 10}},   // higher than the view: the top bound wins
    };
    for (const Case& c : cases) {
        Widget& w = addWidget(static_cast<int32_t>(&c - cases), c.width, c.height, c.target);
        w.clampToView(manager_->tanX(), manager_->tanY());
        EXPECT_NEAR(w.target.x, c.clamped.x, 1e-5f);
        EXPECT_NEAR(w.target.y, c.clamped.y, 1e-5f);
        EXPECT_EQ(w.animating, 1);
    }
}

TEST_F(WidgetBehaviour, AResizedViewBringsTheWidgetsBackIntoIt) {
    struct Case {
        const char* what;
        Vector3 target;  // in the first view: y from -7.5 to 7.5 at depth 10
        int width, height;
        Vector3 after;
    };
    const Case cases[] = {
        {"top, in a lower view", {0, 7.5f, 10}, 800, 300, {0, 3.75f, 10}},
        {"bottom, in a lower view", {-2, -5.5f, 10}, 800, 300, {-2, 2 - 3.75f, 10}},
        {"in both views", {1, 1, 10}, 800, 300, {1, 1, 10}},
        {"top, in a taller view", {0, 7.5f, 10}, 400, 600, {0, 7.5f, 10}},
        {"the same size again", {0, 7.5f, 10}, 800, 600, {0, 7.5f, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore(kViewportWidth, kViewportHeight);
        Widget& w = addWidget(static_cast<int32_t>(&c - cases), 3, 2, c.target);
        restore(c.width, c.height);
        EXPECT_NEAR(w.target.x, c.after.x, 1e-5f);
        EXPECT_NEAR(w.target.y, c.after.y, 1e-5f);
        EXPECT_EQ(w.target.z, c.after.z);
        manager_->remove(w.id);
    }
}

TEST_F(WidgetBehaviour, EveryRestoreWithAViewBringsTheWidgetsIntoIt) {
    struct Case {
        const char* what;
        int width, height;  // the restore before the one of this fixture's size (0 by 0: none)
        bool first;         // the widget is there before any restore
    };
    // The view of 800 x 600 at depth 10: x from -10 to 7, y from -5.5 to 7.5 for a widget of 3 x 2.
    const Case cases[] = {
        {"the first restore", 0, 0, true},
        {"after a zero-size viewport", 0, 0, false},
        {"after a viewport without height", 800, 0, false},
        {"after a viewport without width", 0, 600, false},
        {"the same size again, placed outside since", 800, 600, false},
    };
    const Vector3 outside = {12, 9, 10};
    const Vector3 inView = {7, 7.5f, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeManager();
        Widget* w = nullptr;
        if (c.first) {
            w = &addWidget(1, 3, 2, outside);
        } else {
            restore(c.width, c.height);
            w = &addWidget(1, 3, 2, outside);
            if (c.width == 0 || c.height == 0) {
                // A view without area is no place to squeeze the widget into.
                restore(c.width, c.height);
                EXPECT_EQ(w->target.x, outside.x);
                EXPECT_EQ(w->target.y, outside.y);
            }
        }
        restore(kViewportWidth, kViewportHeight);
        EXPECT_NEAR(w->target.x, inView.x, 1e-5f);
        EXPECT_NEAR(w->target.y, inView.y, 1e-5f);
        EXPECT_EQ(w->target.z, inView.z);
        EXPECT_EQ(w->animating, 1);
    }
}

TEST_F(WidgetBehaviour, TheRectangleEdgesAreOutside) {
    // At depth 10 the pointer at unit depth is a tenth of the view-space point.
    Widget& w = addWidget(1, 3, 2, {-2, 2, 10});
    struct Case {
        float x, y;
        int hit;
    };
    const Case cases[] = {
        {-0.05f, 0.1f, 1}, {-0.2f, 0.1f, 0},     {0.1f, 0.1f, 0},     {-0.05f, 0.2f, 0},
        {-0.05f, 0.0f, 0}, {-0.199f, 0.199f, 1}, {0.099f, 0.001f, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ((w.flags & kWidgetHovered) != 0, c.hit == 1);
    }
}

TEST_F(WidgetBehaviour, GlowGrowsWhileHoveredAndFades) {
    Widget& w = addWidget(1, 1, 0.5f, {0, 0, 10});
    UiDrawList list;
    struct Step {
        bool hovered;
        float dt;
        int highlight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {
        {true, 0.05f, 1500}, {true, 0.1f, 4500}, {true, 0.1f, 5000},    // at most 5000
        {false, 0.5f, 4000}, {false, nan, 4000}, {false, 1e30f, 2000},  // a frame time past a second counts as one
        {false, 2.0f, 0},    {false, 0.1f, 0},
    };
    for (const Step& s : steps) {
        if (s.hovered)
            w.flags |= kWidgetHovered;
        else
            w.flags &= ~kWidgetHovered;
        w.drawHighlight(list, s.dt);
        EXPECT_EQ(w.highlight, s.highlight);
    }
    // The glow's margin reaches 0.1 x height (at least 0.1) at full glow; pressed it turns red.
    w.highlight = 5000;
    w.flags |= kWidgetHovered | kWidgetLeftDown;
    list.clear();
    w.drawHighlight(list, 0);
    ASSERT_EQ(list.commands().size(), 1u);
    const std::vector<WidgetVertex> glow =
        drawnVertices(list, list.commands()[0]);  // quad 0 (top): outer, outer, inner, inner, outer, inner
    EXPECT_FLOAT_EQ(glow[0].x, -0.1f);
    EXPECT_FLOAT_EQ(glow[0].y, 0.1f);
    EXPECT_EQ(glow[0].colour, 0x00A0F0FFu);
    EXPECT_EQ(glow[2].colour, 0xC0F0A0A0u);
}

TEST_F(WidgetBehaviour, ALoadedWidgetFliesInFromBehindTheCentre) {
    WidgetManager source;
    source.remove(kHelpViewerId);
    auto w = std::make_unique<Widget>(&source);
    w->create(kWidgetText, 1, 1, 0, 4, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF);
    w->id = 7;
    w->target = {3, 2, 20};
    source.add(std::move(w));
    std::vector<uint8_t> bytes(1024);
    int32_t length = 0;
    ASSERT_EQ(source.saveState(bytes.data(), bytes.size(), length), 0);

    Widget& loaded = addWidget(7, 1, 1, {-5, -5, 10});
    ASSERT_EQ(manager_->loadState(bytes.data(), static_cast<std::size_t>(length)), kLayoutRestored);
    EXPECT_FLOAT_EQ(loaded.position.x, 0);
    EXPECT_FLOAT_EQ(loaded.position.y, 0);
    EXPECT_FLOAT_EQ(loaded.position.z, 100);
    for (int frame = 0; frame < 200 && loaded.animating; ++frame) render(0.02f);
    EXPECT_EQ(loaded.animating, 0);
    EXPECT_FLOAT_EQ(loaded.position.x, 3);
    EXPECT_FLOAT_EQ(loaded.position.y, 2);
    EXPECT_FLOAT_EQ(loaded.position.z, 20);
}

TEST_F(WidgetBehaviour, TheManagerHoldsAtMostFiftyWidgets) {
    for (int i = 0; i < kWidgetCapacity; ++i) addWidget(i + 1, 1, 1, {0, 0, 10});
    auto extra = std::make_unique<Widget>(manager_.get());
    extra->create(kWidgetText, 1, 1, 0, 4, 0, 0, 0);
    extra->id = 99;
    EXPECT_EQ(manager_->add(std::move(extra)), -1);
    EXPECT_EQ(manager_->count(), kWidgetCapacity);
    EXPECT_EQ(manager_->find(99), nullptr);
    manager_->remove(25);
    EXPECT_EQ(manager_->count(), kWidgetCapacity - 1);
    EXPECT_EQ(manager_->widget(24)->id, 26);  // later ones move up
}

}  // namespace
