/*
 * Owns the pool of smoke trails and the engine flame, and draws the trails together with a few
 * ribbons at fixed places. setup() comes first: it chooses the trail capacity, empties the pool,
 * fills the flame's mesh and registers the textures. allocTrail() then hands out trails that the
 * pool keeps owning, and render() draws them in the order they were given. The ribbons live
 * outside the object, so a later setup() or another instance uses the same ones.
 */
#include "traffic/trailsystem.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "coms/textureregistry.h"
#include "drawing/renderdevice.h"
#include "traffic/ribbon.h"
#include "traffic/trailstrip.h"

TrailSystem* trailSystem = nullptr;

namespace {

// The fixed ribbons, built by the first setup and kept for the process.
struct FixedRibbons {
    std::unique_ptr<Ribbon> wide;
    std::unique_ptr<Ribbon> lower;
    std::unique_ptr<Ribbon> upper;
    std::unique_ptr<SplineLoop> loop;
};
FixedRibbons fixedRibbons;

std::unique_ptr<Ribbon> verticalRing(float centreY, float halfWidth) {
    constexpr double pi = std::numbers::pi;
    std::vector<Vector3> points(200);
    // 200 steps of 1.8 degrees make one turn of radius 15; the last point stops one step short of
    // the first.
    for (int j = 0; j < 200; ++j)
        points[j] = {static_cast<float>(720 + 15 * std::cos(j * pi / 100)),
                     static_cast<float>(centreY + 15 * std::sin(j * pi / 100)), 1395.0f};
    return std::make_unique<Ribbon>(200, points.data(), halfWidth);
}

void buildFixedRibbons() {
    // loop is assigned last, so finding it set means the other three ribbons exist too.
    if (fixedRibbons.loop) return;
    constexpr double pi = std::numbers::pi;
    std::vector<Vector3> circle(2000);
    for (int i = 0; i < 2000; ++i)
        circle[i] = {static_cast<float>(1500 * std::cos(i * pi / 1000)), 1800.0f,
                     static_cast<float>(1500 * std::sin(i * pi / 1000))};
    fixedRibbons.wide = std::make_unique<Ribbon>(2000, circle.data(), 0.1f);
    fixedRibbons.lower = verticalRing(1112, 2.0f);
    // The lower ring reaches from y = 1097 to 1127 and this one from 1127 to 1157, so the two
    // touch.
    fixedRibbons.upper = verticalRing(1142, 3.0f);
    fixedRibbons.loop = std::make_unique<SplineLoop>();
}

}  // namespace

TrailSystem::TrailSystem() { trailSystem = this; }

TrailSystem::~TrailSystem() {
    // A newer instance may have published itself since; its pointer must survive this one's end.
    if (trailSystem == this) trailSystem = nullptr;
}

void TrailSystem::setup(int length) {
    buildFixedRibbons();
    if (length >= 0 && length <= 10) smokeTrailCapacity = 4 << length;
    // Replacing the array destroys the trails of an earlier setup(), so pointers from allocTrail()
    // do not outlive this call.
    trails_ = std::make_unique<std::unique_ptr<SmokeTrail>[]>(kTrailPoolSize);
    capacity_ = kTrailPoolSize;
    count_ = 0;

    constexpr double pi = std::numbers::pi;
    fire_[0] = {-10, 0, 0, 0x00FFFFFFu, 0.95f, 0.5f};
    fire_[1] = {0, 0, 0, 0x8FFFFFFFu, 0.15f, 0.5f};
    for (int k = 0; k < kFireRingVertices; ++k)
        fire_[k + 2] = {0,
                        static_cast<float>(std::sin(k * pi / 8)),
                        static_cast<float>(std::cos(k * pi / 8)),
                        0xFFFFFFFFu,
                        0.45f,
                        k % 2 == 0 ? 0.52f : 0.5f};
    // Each step adds one triangle to the tip (vertex 0) and one to the centre of the ring (vertex
    // 1). Step 15 joins vertex 17 back to vertex 2, which closes the ring.
    for (int k = 0; k < kFireRingVertices; ++k) {
        const auto a = static_cast<uint16_t>(k + 2);
        const auto b = static_cast<uint16_t>(k == kFireRingVertices - 1 ? 2 : k + 3);
        uint16_t* t = &fireIndices_[6 * k];
        t[0] = 0;
        t[1] = a;
        t[2] = b;
        t[3] = 1;
        t[4] = a;
        t[5] = b;
    }

    if (textureRegistry) {
        fireTexture_ = textureRegistry->add(kFireTextureName, 1, kFormatA8R8G8B8, 0);
        smokeTexture_ = textureRegistry->add(kSmokeTextureName, 1, kFormatA8R8G8B8, kRegistryAlphaTexture);
    }
}

SmokeTrail* TrailSystem::allocTrail() {
    // Before setup() the capacity is 0, so this returns null then as well.
    if (count_ >= capacity_) return nullptr;
    trails_[count_] = std::make_unique<SmokeTrail>(smokeTrailCapacity);
    return trails_[count_++].get();
}

void TrailSystem::setClock(uint32_t now, float frameTime) {
    trailClock = now;
    trailFrameTime = frameTime;
}

void TrailSystem::render(RenderDevice& device) {
    // Strip vertices already hold world positions, so a transform left by an earlier model would
    // displace them.
    device.setTransform(TransformKind::kWorld, matrixIdentity());
    // Unlit, unfogged, blended over what is behind them, without depth writes
    // (on again after).
    setBlendedUnlitStates(device, false, false);
    modulateTextureByDiffuse(device, 0);
    device.setTexture(0, renderTextureOf(smokeTexture_));
    for (int i = 0; i < count_; ++i) trails_[i]->render(device);
    if (fixedRibbons.wide) {
        fixedRibbons.wide->render(device);
        fixedRibbons.lower->render(device);
        fixedRibbons.upper->render(device);
        fixedRibbons.loop->render(device);
    }
    device.setStageState(0, kStageColourOp, kOpModulate);
    device.setRenderState(kStateDepthWrite, 1);
}

void TrailSystem::drawFire(RenderDevice& device, float length) {
    // Replaces the tip position from setup(); the ring stays at x = 0 with radius 1, so the
    // caller's world transform sets the width.
    fire_[0].x = -length;
    device.setTexture(0, renderTextureOf(fireTexture_));
    device.setRenderState(kStateAlphaBlend, 1);
    device.setRenderState(kStateLighting, 0);
    // The source is multiplied by itself and added to the picture: a value of 0.5 adds 0.25, and
    // black adds nothing.
    device.setRenderState(kStateSourceBlend, kBlendSourceColour);
    device.setRenderState(kStateDestinationBlend, kBlendOne);
    device.setRenderState(kStateDepthWrite, 0);
    TriangleList list;
    list.vertices = fire_;
    list.vertexCount = kFireVertices;
    list.stride = sizeof(FireVertex);
    // FireVertex has the same 24-byte layout as TrailVertex, so the format fits both; a change to
    // one needs the other checked.
    list.format = kTrailVertexFormat;
    list.indices = fireIndices_;
    list.triangleCount = kFireIndices / 3;
    device.drawTriangles(list);
    // These are fixed values, not the caller's saved states; alpha blending stays on and the fire
    // texture stays bound.
    device.setRenderState(kStateLighting, 1);
    device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
    device.setRenderState(kStateDepthWrite, 1);
}
