// What the widgets draw: one draw list back to front, submitted in one pass
// that leaves the device's states as it found them, and frames that land on
// screen exactly where the pointer hits them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/ui/uifixture.h"

namespace {

// Checks that widgets appear on screen where the pointer finds them and that drawing them leaves
// the device's state alone. The tests place widgets through the fixture's manager, render a frame
// and compare two records of it: the draw list, with geometry and world matrices, and the
// recording device, with the states in force at each draw. Mouse messages go to the same manager,
// so drawn corners and hit results can be held against each other. A new manager needs a restore
// of its own before it can draw.
class WidgetDraw : public UiTest {
protected:
    // Its address stands for the scene's texture and differs from the font and icon tags, so a
    // texture left behind by the pass cannot pass for the restored one.
    int sceneTag_ = 0;
};

// A camera somewhere in the world, turned and tilted.
Matrix cameraView() {
    // Row vectors: the camera is tilted, then turned, then moved to its place. The view is the
    // inverse of that placement, so a widget fixed in view space needs a world matrix that undoes
    // it.
    const Matrix world = matrixRotationX(-0.2f) * matrixRotationY(0.7f) * matrixTranslation(1200, 350, -800);
    Matrix view;
    EXPECT_TRUE(matrixInverse(world, view));
    return view;
}

// Kept in fractions of a pixel, so that the two-pixel margins are measured from the exact corner
// and rounded only once.
struct Pixel {
    float x, y;
};

// As the camera projects: the horizontal field of view, aspect = width / height.
Pixel project(const Vector3& local, const Matrix& world, const Matrix& view, float fov, int width, int height) {
    // Half the view's width on the near plane: the tangent of half the angle times the near
    // distance 0.5.
    const float w = std::tan(fov / 2) * 0.5f;
    const float h = w * static_cast<float>(height) / static_cast<float>(width);
    const Matrix projection = matrixPerspectiveOffCenterLH(-w, w, -h, h, 0.5f, 550000.0f);
    const Vector3 ndc = transformCoord(local, world * view * projection);
    // Maps -1..1 to pixels and turns y downwards. With 800 x 600 and tanX 1, the view-space corner
    // (-2, 2, 10) has ndc (-0.2, 0.267) and lands on pixel (320, 220).
    return {(ndc.x + 1) / 2 * static_cast<float>(width), (1 - ndc.y) / 2 * static_cast<float>(height)};
}

// Projects the background's corners independently of the manager's pointer arithmetic, then moves
// the mouse two pixels to either side of each one. A drawn frame and a hit rectangle that drift
// apart by more than the margin fail here.
TEST_F(WidgetDraw, ProjectedCornersAreTheHitRectangle) {
    struct Case {
        int width, height;
        float fov;
        Vector3 at;
        float w, h;
    };
    // The third case is the tightest: 0.35 high at depth 40 is about 4.8 pixels, so two pixels
    // inward plus half a pixel of rounding still lies inside. Smaller or more distant widgets
    // would need a smaller margin.
    const Case cases[] = {
        {800, 600, kRightAngle, {-2, 2, 10}, 3, 2},
        {1024, 768, kRightAngle, {4.5f, -1, 15}, 0.5f, 0.25f},
        {640, 400, 1.0472f, {-12, 6, 40}, 5.5f, 0.35f},
        {801, 599, 1.2f, {0.3f, 0.1f, 5}, 1.6f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.at.x << "," << c.at.y);
        makeManager();
        restore(c.width, c.height, c.fov);
        // Set after the restore, which was handed only the address of view_, and before the render
        // that has to use it.
        view_ = cameraView();
        Widget& w = addWidget(1, c.w, c.h, c.at);
        render(0.02f);
        ASSERT_FALSE(drawn().commands().empty());
        const UiDrawCommand& frame = drawn().commands().front();
        ASSERT_EQ(frame.vertexCount, kWidgetFrameVertices);
        // Quad 0 is the background: top-left, top-right, bottom-left, then bottom-right last.
        const std::vector<WidgetVertex> v = drawnVertices(drawn(), frame);
        const Vector3 corners[4] = {
            {v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}, {v[2].x, v[2].y, v[2].z}, {v[5].x, v[5].y, v[5].z}};
        // Signs that lead from each corner into the rectangle, in the order of corners. Screen y
        // grows downwards, so the top corners go inward with +1.
        const float inwardX[4] = {1, -1, 1, -1};
        const float inwardY[4] = {1, 1, -1, -1};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const Pixel p = project(corners[k], frame.world, view_, c.fov, c.width, c.height);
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

// Three overlapping concerns in one frame: the order of the layers, the states each draw sees, and
// the states left afterwards. The scene's values are chosen to differ from those the pass needs,
// such as depth test 1 against 0, so a missing restore shows.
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
    // The pointer went to pixel (480, 300), the point (2, 0) at depth 10. It lies within the front
    // widget's x from 0 to 3 but right of the back one's edge at x = 1, so only one widget can be
    // hit.
    ASSERT_EQ(manager_->front(0), &front);
    // What the scene left set: the pass changes it and puts it back.
    device_->setRenderState(kStateDepthTest, 1);
    device_->setRenderState(kStateLighting, 1);
    device_->setRenderState(kStateAlphaBlend, 0);
    device_->setRenderState(kStateCullMode, 3);
    device_->setStageState(1, kStageColourOp, kOpModulate);
    RenderTexture* sceneTexture = fakeTexture(sceneTag_);
    device_->setTexture(0, sceneTexture);
    render(0.02f);

    const std::vector<UiDrawCommand>& commands = drawn().commands();
    // Must stop the test on failure: the loop below uses one index for both lists.
    ASSERT_EQ(device_->draws().size(), commands.size());
    EXPECT_EQ(device_->refusedCount(), 0);
    EXPECT_EQ(device_->keptStates(), 0);
    EXPECT_EQ(device_->renderState(kStateDepthTest), 1u);
    EXPECT_EQ(device_->renderState(kStateLighting), 1u);
    EXPECT_EQ(device_->renderState(kStateAlphaBlend), 0u);
    EXPECT_EQ(device_->renderState(kStateCullMode), 3u);
    EXPECT_EQ(device_->stageState(1, kStageColourOp), kOpModulate);
    EXPECT_EQ(device_->texture(0), sceneTexture);
    std::vector<int> frameOrder;
    int glowDraws = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const UiDrawCommand& d = commands[i];
        const RecordedDraw& onDevice = device_->draws()[i];
        // Blended over the scene without its depth test, the second stage off.
        EXPECT_EQ(onDevice.depthTest, 0u);
        EXPECT_EQ(onDevice.alphaBlend, 1u);
        EXPECT_EQ(onDevice.sourceBlend, kBlendSourceAlpha);
        EXPECT_EQ(onDevice.destinationBlend, kBlendInverseSourceAlpha);
        EXPECT_EQ(onDevice.stage1ColourOp, kOpDisable);
        EXPECT_EQ(onDevice.vertexCount, d.vertexCount);
        EXPECT_EQ(onDevice.world.m[3][0], d.world.m[3][0]);
        const RenderTexture* bound = d.texture == UiTexture::kFont   ? fontTexture()
                                     : d.texture == UiTexture::kIcon ? iconTexture()
                                                                     : nullptr;
        // An untextured layer has to bind null itself, or it would draw with the texture of the
        // scene or of the layer before it.
        EXPECT_EQ(onDevice.textures[0], bound);
        EXPECT_EQ(onDevice.stage0ColourOp, bound ? kOpModulate : kOpSelectArg2);
        ASSERT_EQ(d.primitive, UiPrimitive::kTriangles);
        // The frame sits where its world matrix puts the widget's corner (the view is the identity).
        const int id = d.world.m[3][0] == -2 ? 1 : d.world.m[3][0] == 0 ? 2 : 3;
        // The widgets' x of -2, 0 and 5 tell whose layer this is, and the vertex count tells which
        // layer. Another widget at one of these x would break the lookup.
        if (d.vertexCount == kWidgetFrameVertices) {
            EXPECT_EQ(d.texture, UiTexture::kNone);
            EXPECT_EQ(d.indexCount, 30);
            frameOrder.push_back(id);
        } else if (d.vertexCount == 16) {
            EXPECT_EQ(d.texture, UiTexture::kNone);
            EXPECT_EQ(id, 2);
            ++glowDraws;
        } else {
            // Two glyphs of "AB" make 12 indices, the single icon quad 6. The front widget has no
            // text, so a text layer from it would fail the count.
            EXPECT_EQ(d.texture, id == 3 ? UiTexture::kIcon : UiTexture::kFont);
            EXPECT_EQ(d.indexCount, id == 3 ? 6 : 12);
        }
    }
    EXPECT_EQ(frameOrder, (std::vector<int>{3, 1, 2}));  // front to back: 2, 1, 3
    EXPECT_EQ(glowDraws, 1);
    EXPECT_GT(front.highlight, 0);
    // The icon quad shows cell (1, 2) of the 4 x 4 atlas.
    const WidgetVertex* q = manager_->widget(2)->glyphVertices();
    // Column 1 of 4 spans u from 1/4 to 2/4 and row 2 spans v from 2/4 to 3/4; vertices 0 and 3
    // are opposite corners of the quad.
    EXPECT_FLOAT_EQ(q[0].u, 0.25f);
    EXPECT_FLOAT_EQ(q[0].v, 0.5f);
    EXPECT_FLOAT_EQ(q[3].u, 0.5f);
    EXPECT_FLOAT_EQ(q[3].v, 0.75f);
}

TEST_F(WidgetDraw, HiddenOrInactiveWidgetsNeitherDrawNorHit) {
    Widget& w = addWidget(1, 3, 2, {-2, 2, 10});
    for (uint32_t off : {kWidgetVisible, kWidgetActive}) {
        // Clears one flag and sets the other, so each flag alone has to be enough to suppress the
        // widget.
        w.flags = (kWidgetVisible | kWidgetActive) & ~off;
        render(0.02f);
        EXPECT_TRUE(drawn().commands().empty());
        EXPECT_TRUE(device_->draws().empty());
        // The point (-1, 1) is well inside the rectangle, so a miss can only come from the cleared
        // flag.
        EXPECT_EQ(mouse(kMsgMouseMove, pixelX(-1, 10), pixelY(1, 10)), 0);
    }
}

// The manager's constructor registers the atlas, since the fixture can bind a texture to entry 0
// before any restore. Losing the device must also drop the font and stop drawing.
TEST_F(WidgetDraw, TheIconAtlasComesWithTheDevice) {
    ASSERT_EQ(registry_->count(), 1);
    const TextureEntry& atlas = *registry_->entry(0);
    EXPECT_STREQ(atlas.name, kIconAtlasName);
    EXPECT_EQ(atlas.format, kFormatA4R4G4B4);
    EXPECT_EQ(atlas.flags, kRegistryAlphaTexture | kRegistryInvertedAlpha);
    EXPECT_TRUE(manager_->iconAtlasLoaded());
    manager_->invalidateDevice();
    EXPECT_FALSE(manager_->hasDevice());
    EXPECT_EQ(manager_->font(), nullptr);
    render(0.02f);
    EXPECT_TRUE(device_->draws().empty());
    // The second argument leaves the atlas entry unbound. The font must still arrive with the
    // restore, as the two do not depend on each other.
    makeManager(false, false);
    restore(800, 600);
    EXPECT_FALSE(manager_->iconAtlasLoaded());
    EXPECT_EQ(manager_->font(), font_.get());
}

}  // namespace
