// What the widgets draw: one pass with its own states, back to front, and
// frames that land on screen exactly where the pointer hits them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/ui/uifixture.h"

namespace {

class WidgetDraw : public UiTest {};

// A camera somewhere in the world, turned and tilted.
Matrix cameraView() {
    const Matrix world = matrixRotationX(-0.2f) * matrixRotationY(0.7f) * matrixTranslation(1200, 350, -800);
    Matrix view;
    EXPECT_TRUE(matrixInverse(world, view));
    return view;
}

struct Pixel {
    float x, y;
};

// As the camera projects: the horizontal field of view, aspect = width / height.
Pixel project(const Vector3& local, const Matrix& world, const Matrix& view, float fov, int width, int height) {
    const float w = std::tan(fov / 2) * 0.5f;
    const float h = w * static_cast<float>(height) / static_cast<float>(width);
    const Matrix projection = matrixPerspectiveOffCenterLH(-w, w, -h, h, 0.5f, 550000.0f);
    const Vector3 ndc = transformCoord(local, world * view * projection);
    return {(ndc.x + 1) / 2 * static_cast<float>(width), (1 - ndc.y) / 2 * static_cast<float>(height)};
}

TEST_F(WidgetDraw, ProjectedCornersAreTheHitRectangle) {
    struct Case {
        int width, height;
        float fov;
        Vector3 at;
        float w, h;
    };
    const Case cases[] = {
        {800, 600, kRightAngle, {-2, 2, 10}, 3, 2},
        {1024, 768, kRightAngle, {4.5f, -1, 15}, 0.5f, 0.25f},
        {640, 400, 1.0472f, {-12, 6, 40}, 5.5f, 0.35f},
        {801, 599, 1.2f, {0.3f, 0.1f, 5}, 1.6f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.at.x << "," << c.at.y);
        manager_ = std::make_unique<WidgetManager>();
        manager_->remove(kHelpViewerId);
        RecordingUiRenderer& r = restore(c.width, c.height, c.fov);
        r.view = cameraView();
        Widget& w = addWidget(1, c.w, c.h, c.at);
        manager_->render(0.02f);
        ASSERT_FALSE(r.draws.empty());
        const RecordingUiRenderer::Draw& frame = r.draws.front();
        ASSERT_EQ(frame.vertexCount, kWidgetFrameVertices);
        // Quad 0 is the background: top-left, top-right, bottom-left, then bottom-right last.
        const WidgetVertex* v = frame.vertices.data();
        const Vector3 corners[4] = {
            {v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}, {v[2].x, v[2].y, v[2].z}, {v[5].x, v[5].y, v[5].z}};
        const float inwardX[4] = {1, -1, 1, -1};
        const float inwardY[4] = {1, 1, -1, -1};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const Pixel p = project(corners[k], frame.world, r.view, c.fov, c.width, c.height);
            const int inX = static_cast<int>(std::lround(p.x + 2 * inwardX[k]));
            const int inY = static_cast<int>(std::lround(p.y + 2 * inwardY[k]));
            const int outX = static_cast<int>(std::lround(p.x - 2 * inwardX[k]));
            const int outY = static_cast<int>(std::lround(p.y - 2 * inwardY[k]));
            EXPECT_EQ(mouse(kMsgMouseMove, inX, inY), 1);
            EXPECT_TRUE(w.flags & kWidgetHovered);
            EXPECT_EQ(mouse(kMsgMouseMove, outX, outY), 0);
            EXPECT_FALSE(w.flags & kWidgetHovered);
            // Off along one edge only, still outside.
            EXPECT_EQ(mouse(kMsgMouseMove, outX, inY), 0);
            EXPECT_EQ(mouse(kMsgMouseMove, inX, outY), 0);
        }
    }
}

TEST_F(WidgetDraw, OnePassBackToFrontWithTheLayersTextures) {
    Widget& back = addWidget(1, 3, 2, {-2, 2, 10});
    Widget& front = addWidget(2, 3, 2, {0, 1, 10});
    auto icon = std::make_unique<Widget>(manager_.get());
    icon->create(kWidgetIcon, 0.5f, 0.25f, 0.005f, 4, 0x90808080, 0xFFA0A0A0, 0xFF80FFFF);
    icon->id = 3;
    icon->position = icon->target = {5, 0, 10};
    manager_->add(std::move(icon));
    manager_->setIconCell(2, 1, 2);
    ASSERT_EQ(back.setText("AB", 0), 1);
    // The front one is hovered: it glows.
    mouse(kMsgMouseMove, pixelX(2, 10), pixelY(0, 10));
    ASSERT_EQ(manager_->front(0), &front);
    renderer_->draws.clear();
    manager_->render(0.02f);

    EXPECT_EQ(renderer_->passes, 1);
    EXPECT_FALSE(renderer_->inPass);
    EXPECT_EQ(renderer_->outOfRangeIndices, 0);
    std::vector<int> frameOrder;
    int glowDraws = 0;
    for (const auto& d : renderer_->draws) {
        EXPECT_TRUE(d.insidePass);
        ASSERT_EQ(d.primitive, RecordingUiRenderer::Primitive::kTriangles);
        // The frame sits where its world matrix puts the widget's corner (the view is the identity).
        const int id = d.world.m[3][0] == -2 ? 1 : d.world.m[3][0] == 0 ? 2 : 3;
        if (d.vertexCount == kWidgetFrameVertices) {
            EXPECT_EQ(d.texture, UiTexture::kNone);
            EXPECT_EQ(d.vertices.size(), 30u);
            frameOrder.push_back(id);
        } else if (d.vertexCount == 16) {
            EXPECT_EQ(d.texture, UiTexture::kNone);
            EXPECT_EQ(id, 2);
            ++glowDraws;
        } else {
            EXPECT_EQ(d.texture, id == 3 ? UiTexture::kIcon : UiTexture::kFont);
            EXPECT_EQ(d.vertices.size(), id == 3 ? 6u : 12u);
        }
    }
    EXPECT_EQ(frameOrder, (std::vector<int>{3, 1, 2}));  // front to back: 2, 1, 3
    EXPECT_EQ(glowDraws, 1);
    EXPECT_GT(front.highlight, 0);
    // The icon quad shows cell (1, 2) of the 4 x 4 atlas.
    const WidgetVertex* q = manager_->widget(2)->glyphVertices();
    EXPECT_FLOAT_EQ(q[0].u, 0.25f);
    EXPECT_FLOAT_EQ(q[0].v, 0.5f);
    EXPECT_FLOAT_EQ(q[3].u, 0.5f);
    EXPECT_FLOAT_EQ(q[3].v, 0.75f);
}

TEST_F(WidgetDraw, HiddenOrInactiveWidgetsNeitherDrawNorHit) {
    Widget& w = addWidget(1, 3, 2, {-2, 2, 10});
    for (std::uint32_t off : {kWidgetVisible, kWidgetActive}) {
        w.flags = (kWidgetVisible | kWidgetActive) & ~off;
        renderer_->draws.clear();
        manager_->render(0.02f);
        EXPECT_TRUE(renderer_->draws.empty());
        EXPECT_EQ(mouse(kMsgMouseMove, pixelX(-1, 10), pixelY(1, 10)), 0);
    }
}

TEST_F(WidgetDraw, TheIconAtlasComesWithTheDevice) {
    EXPECT_EQ(renderer_->iconName, kIconAtlasName);
    EXPECT_TRUE(manager_->iconAtlasLoaded());
    manager_->invalidateDevice();
    EXPECT_FALSE(manager_->hasDevice());
    EXPECT_EQ(manager_->font(), nullptr);
    auto missing = std::make_unique<RecordingUiRenderer>(800, 600);
    missing->iconAvailable = false;
    manager_->restoreDevice(std::move(missing), kRightAngle);
    EXPECT_FALSE(manager_->iconAtlasLoaded());
    EXPECT_EQ(manager_->font(), font_.get());
}

}  // namespace
