/*
 * Draws the sky behind the terrain from meshes that build makes when a dome is constructed.
 * Colours and the light are settled first, because the mesh builders bake them into vertices;
 * later frames change only the ring's border positions and the glow's scaled vertices. Each frame
 * render selects the far projection and calls drawDome, which copies the camera globals into eye_
 * and forward_, recomputes the sun from the date and hands over to drawSunGlow. The ring comes
 * last, using the same eye_. The steps share these members and the device's render states, so
 * their order matters.
 */
#include "landscape/skydome.h"

#include <algorithm>
#include <cmath>

#include "coms/crtrandom.h"
#include "coms/shared.h"
#include "coms/viewfrustum.h"

LightRecord sunLight;
SkyDome* activeSkyDome = nullptr;

namespace {

// Shift 24 selects alpha, 16 red, 8 green and 0 blue.
int channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xff); }

// Each part is masked, not clamped: 256 would wrap to 0, so callers must keep their values within
// 0 to 255.
uint32_t argb(int a, int r, int g, int b) {
    return uint32_t(a & 0xff) << 24 | uint32_t(r & 0xff) << 16 | uint32_t(g & 0xff) << 8 | uint32_t(b & 0xff);
}

// asin that a rounding just past 1 does not turn into NaN.
float safeAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

}  // namespace

SkyDome::SkyDome(const SkySettings& settings, const FrameClock* clock, RandomSource& random)
    : horizonRadius_(kDomeRadius * std::sin(kDomeEdgeAngle)), clock_(clock), settings_(settings) {
    activeSkyDome = this;
    build(random);
}

// A dome constructed later may have replaced this one in the global, and then its pointer must
// survive this destructor.
SkyDome::~SkyDome() {
    if (activeSkyDome == this) activeSkyDome = nullptr;
}

// Both matrices are identity until this is called, so it has to come before the first render.
void SkyDome::setProjections(const Matrix& nearProjection, const Matrix& farProjection) {
    nearProjection_ = nearProjection;
    farProjection_ = farProjection;
}

void SkyDome::build(RandomSource& random) {
    // The reset clears the direction too, so sunFromDate has to follow it.
    sunLight = LightRecord{};
    sunLight.type = kLightDirectional;
    sunLight.diffuse[0] = float(channel(settings_.lightColour, 16)) / 255.0f;
    sunLight.diffuse[1] = float(channel(settings_.lightColour, 8)) / 255.0f;
    sunLight.diffuse[2] = float(channel(settings_.lightColour, 0)) / 255.0f;

    // These must be final before the meshes are built, as all three builders read colour2_.
    colour1_ = colour2_ = settings_.fogColour2;
    // One run in 128 has a rose horizon.
    if ((random.next() & 0x7f) == 0) {
        colour1_ = kRoseHorizon1;
        colour2_ = kRoseHorizon2;
    }
    sunColour_[0] = sunColour_[1] = sunColour_[2] = 1;
    sunFromDate();

    buildDome(settings_);
    buildHorizon();
    buildSun(settings_);
}

void SkyDome::buildDome(const SkySettings& settings) {
    // The profile from the zenith (0) to the horizon (15), weighted towards
    // the horizon colour exponentially.
    const float cosEdge = std::cos(kDomeEdgeAngle);
    // k is the horizon colour's weight out of 256, and it shrinks by a fifth with each step up. At
    // n = 15 it is 255.5, so sky is 0 and the rim is purely colour2_; at the zenith it has fallen
    // to about 8.99, so sky is 247.
    float k = 255.5f;
    for (int n = kDomeProfileVertices - 1; n >= 0; --n) {
        const float a = float(n) * 0.07333334f;
        DomeVertex& v = dome_[n];
        // Subtracting the edge's height puts the rim at y = 0, where the ring's circle lies: n =
        // 15 gives a = 1.1, the edge angle.
        v.position = {kDomeRadius * std::sin(a), kDomeRadius * std::cos(a) - kDomeRadius * cosEdge, 0};
        v.normal = {std::sin(a), std::cos(a), 0};
        const int sky = 255 - int(k);
        v.diffuse = argb(255, (sky * channel(settings.skyColour, 16)) >> 8, (sky * channel(settings.skyColour, 8)) >> 8,
                         (sky * channel(settings.skyColour, 0)) >> 8);
        v.specular = argb(0, int(float(channel(colour2_, 16)) * k) >> 8, int(float(channel(colour2_, 8)) * k) >> 8,
                          int(float(channel(colour2_, 0)) * k) >> 8);
        k *= 0.8f;
    }
    // The other meridians are the first one turned about the y axis. The zenith is stored once, so
    // meridian m starts at 1 + 15 * m and the total is 1 + 15 * 16 = 241 vertices.
    for (int m = 1; m < kDomeMeridians; ++m) {
        const float c = float(m) * kTwoPi / float(kDomeMeridians);
        const float cc = std::cos(c), sc = std::sin(c);
        for (int i = 1; i < kDomeProfileVertices; ++i) {
            const DomeVertex& p = dome_[i];
            DomeVertex& v = dome_[16 + 15 * (m - 1) + (i - 1)];
            v = p;
            v.position = {p.position.x * cc, p.position.y, p.position.x * sc};
            v.normal = {p.normal.x * cc, p.normal.y, p.normal.x * sc};
        }
    }
    int n = 0;
    for (int r = 0; r < kDomeMeridians; ++r) {
        const int a = 1 + 15 * r;
        // The modulo closes the dome: the last meridian, starting at 226, joins the first,
        // starting at 1.
        const int b = 1 + 15 * ((r + 1) % kDomeMeridians);
        const auto tri = [&](int i, int j, int l) {
            domeIndices_[n++] = uint16_t(i);
            domeIndices_[n++] = uint16_t(j);
            domeIndices_[n++] = uint16_t(l);
        };
        // One triangle at the zenith and 14 quads below it make 29 per strip, and 16 * 29 = 464 in
        // total.
        tri(0, a, b);
        for (int i = 0; i < 14; ++i) {
            tri(a + i, b + i + 1, b + i);
            tri(a + i, a + i + 1, b + i + 1);
        }
    }
}

void SkyDome::buildHorizon() {
    for (int j = 0; j < kHorizonCirclePoints; ++j) {
        // The circle starts two steps back, at -45 degrees. The stitching pairs points by index,
        // so the caller's border has to start near that direction and run the same way round.
        const float t = float(j - 2) * kTwoPi / float(kHorizonCirclePoints);
        horizon_[kHorizonBorderPoints + j] = {{horizonRadius_ * std::cos(t), 0, horizonRadius_ * std::sin(t)},
                                              colour2_};
    }
    // Only the colour lasts here; render overwrites these positions before the ring is drawn.
    for (int i = 0; i < kHorizonBorderPoints; ++i) horizon_[i] = {horizon_[kHorizonBorderPoints].position, colour1_};
    // The 28 border points stitched to the 16 circle points in step.
    int n = 0;
    const auto tri = [&](int i, int j, int l) {
        horizonIndices_[n++] = uint16_t(i);
        horizonIndices_[n++] = uint16_t(j);
        horizonIndices_[n++] = uint16_t(l);
    };
    int j = kHorizonBorderPoints;
    for (int h = 1; h < kHorizonBorderPoints; ++h) {
        tri(h, j, h - 1);
        // Moves along the circle whenever its share of the way round, in fifteenths, lags behind
        // the border's, in twenty-sevenths. At h = 3 the circle is at 2/15 = 0.133 against 0.111,
        // so it waits; at h = 4 the border has 0.148 and it advances. The second test keeps j on
        // the last vertex, 43.
        if (float(j - kHorizonBorderPoints) * 0.06666667f < float(h) * 0.037033334f && j + 1 < kHorizonVertices) {
            tri(h, j + 1, j);
            ++j;
        }
    }
    // The last two triangles close the seam between the ends of both loops, giving 27 + 15 + 2 =
    // 44, within kHorizonMaxTriangles.
    tri(0, j, kHorizonBorderPoints - 1);
    tri(0, kHorizonBorderPoints, j);
    horizonIndexCount_ = n;
}

void SkyDome::buildSun(const SkySettings& settings) {
    const uint32_t white = 0xff000000u | uint32_t(int(255 * sunColour_[0])) << 16 |
                           uint32_t(int(255 * sunColour_[1])) << 8 | uint32_t(int(255 * sunColour_[2]));
    // The disc lies in the plane x = 0 around the origin, so drawDome can make it face the eye by
    // turning the x axis towards the sun.
    sunDisc_[0] = {{0, 0, 0}, white};
    for (int i = 0; i < 32; ++i) {
        const float t = float(i) * kPi / 16;
        sunDisc_[1 + i] = {{0, 700 * std::sin(t), -700 * std::cos(t)}, white};
    }
    int n = 0;
    for (int i = 1; i < 32; ++i) {
        sunDiscIndices_[n++] = 0;
        sunDiscIndices_[n++] = uint16_t(i + 1);
        sunDiscIndices_[n++] = uint16_t(i);
    }
    sunDiscIndices_[n++] = 0;
    sunDiscIndices_[n++] = 1;
    sunDiscIndices_[n++] = 32;

    // A dark sky gives the brightest glow.
    float m = 1e30f;
    for (int shift : {16, 8, 0})
        m = std::min(
            m, float(channel(settings.skyColour, shift)) / 255.0f + 0.1f * float(channel(colour2_, shift)) / 255.0f);
    // The default colours have their lowest sum in red, 0.188 + 0.019 = 0.207, which gives q =
    // 208. From m = 0.6 upwards the floor of 120 holds.
    const float q = std::max(120.0f, 255.0f - 225.0f * m);
    // Dividing by the strongest component gives that one the full q and keeps the hue.
    const float top = std::max({sunColour_[0], sunColour_[1], sunColour_[2]});
    const uint32_t glow =
        argb(255, int(q / top * sunColour_[0]), int(q / top * sunColour_[1]), int(q / top * sunColour_[2]));
    sunGlow_[0] = {{0, 0, 0}, glow};
    for (int i = 0; i < 32; ++i) {
        const float t = float(i) * kPi / 16;
        // The sine takes whole radians, so neighbouring rays differ irregularly in length, between
        // 17 and 19 times 8166.67. Their tips have colour 0, which adds nothing under the additive
        // blend, so the rays fade out.
        const float ray = (std::sin(float(2 * i)) + 18) * 8166.6665f;
        sunGlow_[1 + 2 * i] = {{0, 1365 * std::sin(t), -1365 * std::cos(t)}, glow};
        sunGlow_[2 + 2 * i] = {{0, ray * std::sin(t), -ray * std::cos(t)}, 0};
    }
    n = 0;
    for (int i = 0; i < 32; ++i) {
        const int z = 1 + 2 * i;
        // The last sector wraps to the first inner and outer points, 1 and 2.
        const int z2 = i == 31 ? 1 : z + 2;
        const int z3 = i == 31 ? 2 : z + 3;
        const int tris[3][3] = {{0, z2, z}, {z, z2, z3}, {z, z3, z + 1}};
        for (const auto& t : tris)
            for (int k : t) sunGlowIndices_[n++] = uint16_t(k);
    }
    // Keeps the unscaled points 1 to 64 at indices 65 to 128, for drawSunGlow to scale from. The
    // centre needs no copy, being at the origin.
    for (int i = 1; i < kSunGlowVertices; ++i) sunGlow_[kSunGlowVertices - 1 + i] = sunGlow_[i];
}

void SkyDome::sunFromDate() {
    const LocalDate date = clock_ ? clock_->localDate() : LocalDate{};
    // f is roughly the fraction of the year, folded so that it peaks at 0.5 in the middle. Month
    // 6, day 21 gives 204 / 365 = 0.559, folded to 0.441, and an angle of about 0.444 pi. The
    // angle never exceeds 0.458 pi, or 82.5 degrees, and drawDome relies on it staying below a
    // right angle.
    float f = (30.5f * float(date.month) + float(date.day)) * 0.002739726f;
    if (f > 0.5f) f = 1 - f;
    sunAngle_ = (0.25f * f + 0.33333334f) * kPi;
    dayFraction_ = 0.375f;
    // This must match the hour angle drawDome derives from dayFraction_: (0.375 - 0.25) * 2 pi is
    // also pi / 4. The light then points exactly opposite to the drawn sun.
    const float b = kPi / 4;
    sunLight.direction = {-std::cos(b) * std::sin(sunAngle_), -std::sin(b) * std::sin(sunAngle_), std::cos(sunAngle_)};
}

float SkyDome::sunElevation() const { return safeAsin(std::sin(kPi / 4) * std::sin(sunAngle_)); }

// Returns with the near projection, depth testing and range fog set, but with fog itself off and
// alpha blending still on from the glow.
void SkyDome::render(RenderDevice& device, const Vector3* border) {
    device.setLight(0, sunLight);
    device.setTransform(TransformKind::kProjection, farProjection_);
    drawDome(device);

    // border must hold 28 points. They are relative to the eye in x and z only, hence the
    // translation below with y = 0.
    for (int i = 0; i < kHorizonBorderPoints; ++i) horizon_[i].position = border[i];
    device.setTransform(TransformKind::kWorld, matrixTranslation(eye_.x, 0, eye_.z));
    device.setRenderState(kStateDepthTest, 0);
    device.setRenderState(kStateFog, 0);
    device.drawTriangles({horizon_, kHorizonVertices, int(sizeof(PlainVertex)), kPlainVertexFormat, horizonIndices_,
                          horizonIndexCount_ / 3});

    device.setRenderState(kStateDepthTest, 1);
    device.setRenderState(kStateRangeFog, 1);
    device.setTransform(TransformKind::kProjection, nearProjection_);
}

void SkyDome::drawDome(RenderDevice& device) {
    eye_ = cameraWorldMatrix.position();
    forward_ = cameraForwardAxis;
    sunFromDate();

    device.setRenderState(kStateFog, 0);
    device.setRenderState(kStateAmbient, kSkyAmbient);
    // The dome follows the eye horizontally, so the camera never gets nearer to its rim, but it
    // keeps its base at height 0.
    device.setTransform(TransformKind::kWorld, matrixTranslation(eye_.x, 0, eye_.z));
    device.setTexture(0, nullptr);
    device.drawTriangles(
        {dome_, kDomeVertices, int(sizeof(DomeVertex)), kDomeVertexFormat, domeIndices_, kDomeTriangles});
    // The same colour as the ring's border points, so fogged terrain fades towards the colour that
    // starts behind it.
    device.setRenderState(kStateFogColour, colour1_);

    const float h = (dayFraction_ - 0.25f) * kTwoPi;
    const Vector3 s{std::cos(h) * std::sin(sunAngle_), std::sin(h) * std::sin(sunAngle_), -std::cos(sunAngle_)};
    const float flat = std::sqrt(s.x * s.x + s.z * s.z);
    // The arcsine loses the sign of s.z. That works because sunAngle_ stays below a right angle,
    // which keeps s.z negative, so yaw and pitch reproduce s in drawSunGlow.
    sunYaw_ = (flat > 0 ? safeAsin(s.x / flat) : 0.0f) - kHalfPi;
    sunPitch_ = safeAsin(s.y);

    device.setRenderState(kStateAlphaBlend, 1);
    // Each colour is multiplied by itself and added to the sky: white saturates it, while a glow
    // of 208 adds about 170.
    device.setRenderState(kStateSourceBlend, kBlendSourceColour);
    device.setRenderState(kStateDestinationBlend, kBlendOne);
    device.setRenderState(kStateFog, 0);
    const Vector3 at = eye_ + s * kSunDiscDistance;
    device.setTransform(TransformKind::kWorld,
                        matrixRotationZ(sunPitch_) * matrixRotationY(-sunYaw_) * matrixTranslation(at.x, at.y, at.z));
    device.drawTriangles(
        {sunDisc_, kSunDiscVertices, int(sizeof(PlainVertex)), kPlainVertexFormat, sunDiscIndices_, kSunDiscTriangles});

    device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
    device.setRenderState(kStateFog, 0);
    drawSunGlow(device);
}

// Uses eye_, forward_, sunYaw_ and sunPitch_ as drawDome left them, so it has to run after that
// code.
void SkyDome::drawSunGlow(RenderDevice& device) {
    const Vector3 d{std::cos(sunPitch_) * std::cos(sunYaw_), std::sin(sunPitch_),
                    std::cos(sunPitch_) * std::sin(sunYaw_)};
    // With a unit forward_, looking straight at the sun gives (1 - 0.61) * 0.5 = 0.195. The floor
    // of 0.051 takes over once the cosine drops below 0.712, about 45 degrees away; the negated
    // test also catches NaN.
    float g = (dot(forward_, d) - 0.61f) * 0.5f;
    if (!(g >= kSmallestGlow)) g = kSmallestGlow;
    glowScale_ = g;
    for (int i = 1; i < kSunGlowVertices; ++i) {
        // Scaling from the untouched copies keeps the factor from compounding from frame to frame.
        const Vector3& p = sunGlow_[kSunGlowVertices - 1 + i].position;
        sunGlow_[i].position = {0, g * p.y, g * p.z};
    }

    device.setTexture(0, nullptr);
    device.setRenderState(kStateAlphaBlend, 1);
    device.setRenderState(kStateSourceBlend, kBlendSourceColour);
    device.setRenderState(kStateDestinationBlend, kBlendOne);
    device.setRenderState(kStateFog, 0);
    device.setRenderState(kStateDepthTest, 0);
    const Vector3 at = eye_ + d * kSunGlowDistance;
    // The turn about x happens while that is still the glow's own axis, so the rays spin as g
    // changes: from 0.255 radians at the smallest to 0.975 at 0.195.
    device.setTransform(TransformKind::kWorld, matrixScaling(2.5f, 2.5f, 2.5f) * matrixRotationX(5 * g) *
                                                   matrixRotationZ(sunPitch_) * matrixRotationY(-sunYaw_) *
                                                   matrixTranslation(at.x, at.y, at.z));
    device.drawTriangles(
        {sunGlow_, kSunGlowVertices, int(sizeof(PlainVertex)), kPlainVertexFormat, sunGlowIndices_, kSunGlowTriangles});

    device.setRenderState(kStateSourceBlend, kBlendSourceAlpha);
    device.setRenderState(kStateDestinationBlend, kBlendInverseSourceAlpha);
    device.setRenderState(kStateFog, 1);
    device.setRenderState(kStateDepthTest, 1);
}
