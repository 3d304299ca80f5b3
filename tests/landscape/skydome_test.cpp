// The sky: the sun's height by the date, the meshes' indices and facing, the
// colours, the glow, and the states its drawing leaves for the frame.
#include "landscape/skydome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coms/crtrandom.h"
#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "tests/landscape/terrainfixtures.h"

namespace {

// Degrees per radian, 180 / pi.
constexpr float kDegrees = 57.2957795f;

// Gives the same number on every draw and counts the draws, so a test can choose the outcome of a
// random choice and also check how often the sky asks.
class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(int v) : value(v) {}
    int next() override {
        ++draws;
        return value;
    }
    int value;
    int draws = 0;
};

// A unit vector: the squares sum to sin² + cos² of alpha. The height is sin(45°) * sin(alpha), so
// the sun never stands above 45 degrees, which it reaches at alpha = 90°. At alpha = 0 it lies on
// the horizon, at z = -1.
Vector3 sunDirectionOf(float alpha) {
    const float h = kPi / 4;
    return {std::cos(h) * std::sin(alpha), std::sin(h) * std::sin(alpha), -std::cos(alpha)};
}

// The clock is given the address of the date, so the test moves time by writing to date.date.
// Constructing a dome already sets the shared sunLight, which is why the loop can check it without
// drawing.
TEST(SkyDome, SunStandsHigherTowardsSummer) {
    DateClock date;
    FrameClock clock(&date);
    FixedRandom random(1);
    struct Case {
        int month, day;
        float degrees;
    };
    const Case cases[] = {{12, 21, 36.5f}, {1, 1, 39.4f}, {3, 21, 42.8f}, {6, 1, 44.5f}};
    for (const Case& c : cases) {
        date.date = {c.month, c.day};
        SkyDome sky(SkySettings{}, &clock, random);
        EXPECT_NEAR(sky.sunElevation() * kDegrees, c.degrees, 0.15f) << c.month << "/" << c.day;
        // The light shines from the sun: its direction is the sun's, negated.
        const Vector3 s = sunDirectionOf(sky.sunAngle());
        EXPECT_NEAR(sunLight.direction.x, -s.x, 1e-5f);
        EXPECT_NEAR(sunLight.direction.y, -s.y, 1e-5f);
        EXPECT_NEAR(sunLight.direction.z, -s.z, 1e-5f);
        // Ties the two accessors together: sin(elevation) must equal sin(45°) * sin(sunAngle).
        EXPECT_NEAR(std::asin(s.y) * kDegrees, c.degrees, 0.15f);
    }
    // A run that passes into a new month moves the sun at the next frame.
    date.date = {3, 31};
    SkyDome sky(SkySettings{}, &clock, random);
    RecordingDevice device;
    // Must be read before drawDome, since that call is what notices the new month and moves the
    // sun.
    const float before = sky.sunElevation();
    date.date = {4, 1};
    sky.drawDome(device);
    EXPECT_GT(sky.sunElevation(), before);
    EXPECT_NEAR(sunLight.direction.y, -sunDirectionOf(sky.sunAngle()).y, 1e-5f);
}

// Every index names a vertex of its mesh, no triangle is degenerate, and
// seen from the eye at the dome's foot every dome and ring triangle is
// clockwise, so that counter-clockwise culling keeps them.
TEST(SkyDome, MeshesStayInsideTheirVerticesAndFaceTheEye) {
    FixedRandom random(1);
    SkyDome sky(SkySettings{}, nullptr, random);
    // The meshes have different vertex types, so each row carries a function that fetches a
    // position. The lambdas capture nothing and therefore convert to plain function pointers.
    // Positions are looked up only when called, so the loop after render sees the vertices as
    // drawing left them.
    struct Mesh {
        const char* name;
        const Vector3* (*position)(const SkyDome&, int);
        const uint16_t* indices;
        int triangles, vertices;
    };
    const auto dome = [](const SkyDome& s, int i) { return &s.domeVertices()[i].position; };
    const auto horizon = [](const SkyDome& s, int i) { return &s.horizonVertices()[i].position; };
    const auto disc = [](const SkyDome& s, int i) { return &s.sunDiscVertices()[i].position; };
    const auto glow = [](const SkyDome& s, int i) { return &s.sunGlowVertices()[i].position; };
    const Mesh meshes[] = {
        {"dome", dome, sky.domeIndices(), kDomeTriangles, kDomeVertices},
        {"horizon", horizon, sky.horizonIndices(), sky.horizonTriangles(), kHorizonVertices},
        {"disc", disc, sky.sunDiscIndices(), kSunDiscTriangles, kSunDiscVertices},
        {"glow", glow, sky.sunGlowIndices(), kSunGlowTriangles, kSunGlowVertices},
    };
    EXPECT_EQ(sky.horizonTriangles(), 44);

    // The ring's border: a square of 28 points at ground height around the eye.
    Vector3 border[kHorizonBorderPoints];
    const float half = 280000;
    for (int i = 0; i < kHorizonBorderPoints; ++i) {
        // The sides take 8, 6, 8 and 6 points: sides 0 and 2 own both their corners (k = 0 to 7),
        // sides 1 and 3 only the inner points (k = 1 to 6), so no corner appears twice. Points lie
        // 80000 apart: i = 7 is the corner (280000, 280000) in x and z, and i = 8 has k = 1, t =
        // -200000, giving (200000, 280000).
        const int side = i < 8 ? 0 : i < 14 ? 1 : i < 22 ? 2 : 3;
        const int k = side == 0 ? i : side == 1 ? i - 8 + 1 : side == 2 ? i - 14 : i - 22 + 1;
        const float t = -half + 2 * half * float(k) / 7;
        border[i] = side == 0   ? Vector3{half, 300, t}
                    : side == 1 ? Vector3{-t, 300, half}
                    : side == 2 ? Vector3{-half, 300, -t}
                                : Vector3{t, 300, -half};
    }
    RecordingDevice device;
    // Render reads the camera from this global, so it is set first. With x and z at zero the
    // ring's own coordinates equal world coordinates, and its vertices can be compared with the
    // eye directly.
    cameraWorldMatrix = matrixTranslation(0, 1500, 0);
    sky.render(device, border);
    const Vector3 eye{0, 1500, 0};

    for (const Mesh& m : meshes) {
        std::vector<int> used(size_t(m.vertices), 0);
        for (int t = 0; t < m.triangles; ++t) {
            Vector3 p[3];
            for (int k = 0; k < 3; ++k) {
                const int index = m.indices[3 * t + k];
                // An assertion that ends the test, because the index is used next to address both
                // the counters and the vertices.
                ASSERT_LT(index, m.vertices) << m.name << " triangle " << t;
                ++used[size_t(index)];
                p[k] = *m.position(sky, index);
            }
            // For a triangle that looks clockwise in these left-handed axes this normal points at
            // the viewer; its length is twice the area, so zero means degenerate.
            const Vector3 normal = cross(p[1] - p[0], p[2] - p[0]);
            EXPECT_GT(length(normal), 0) << m.name << " triangle " << t;
            // Disc and glow are exempt here because their stored vertices are not yet turned
            // towards the sun. The disc is checked below from its recorded draw.
            const bool seen = m.name == std::string("dome") || m.name == std::string("horizon");
            EXPECT_TRUE(!seen || dot(normal, eye - p[0]) > 0) << m.name << " triangle " << t << " faces away";
        }
        for (int v = 0; v < m.vertices; ++v) EXPECT_GT(used[size_t(v)], 0) << m.name << " vertex " << v;
    }
    // The disc, turned towards the sun, faces the eye too.
    const RecordedDraw* discDraw = nullptr;
    for (const RecordedDraw& d : device.draws())
        if (d.vertexCount == kSunDiscVertices) discDraw = &d;
    ASSERT_NE(discDraw, nullptr);
    for (int t = 0; t < kSunDiscTriangles; ++t) {
        // Recorded triangles are already in world space, so the eye's world position applies
        // without a transform.
        const RecordedTriangle& tri = device.triangles()[size_t(discDraw->firstTriangle + t)];
        const Vector3 normal = cross(tri.v[1].position - tri.v[0].position, tri.v[2].position - tri.v[0].position);
        EXPECT_GT(dot(normal, eye - tri.v[0].position), 0) << "disc triangle " << t;
    }
}

TEST(SkyDome, ColoursComeFromTheSettingsAndOneRunIn128IsRose) {
    const SkySettings settings{0xff304090, 0xff3070cf, 0xff8040ff};
    // 128 * 77 is a multiple of 128 and selects the rose horizon; 5 is not and leaves the colours
    // of the settings.
    FixedRandom plain(5), rose(128 * 77);
    SkyDome sky(settings, nullptr, plain);
    EXPECT_EQ(plain.draws, 1);
    EXPECT_EQ(sky.horizonColour1(), 0xff3070cfu);
    EXPECT_EQ(sky.horizonColour2(), 0xff3070cfu);
    // The sun colour 0xff8040ff splits into red 0x80 = 128, green 0x40 = 64 and blue 0xff = 255,
    // each divided by 255. Its alpha byte is not carried over: the fourth component stays 0.
    EXPECT_FLOAT_EQ(sunLight.diffuse[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(sunLight.diffuse[1], 64 / 255.0f);
    EXPECT_FLOAT_EQ(sunLight.diffuse[2], 1.0f);
    EXPECT_EQ(sunLight.diffuse[3], 0);
    EXPECT_EQ(sunLight.type, kLightDirectional);
    // The sky colour rules at the zenith, the horizon colour at the horizon.
    const DomeVertex& zenith = sky.domeVertices()[0];
    const DomeVertex& edge = sky.domeVertices()[15];
    EXPECT_NEAR(zenith.position.y, 382483, 1);
    EXPECT_NEAR(edge.position.x, 623845, 1);
    EXPECT_NEAR(edge.position.y, 0, 0.1f);
    // Diffuse carries the sky colour and specular the horizon colour, in opposite shares. At the
    // zenith red 0x30 = 48 becomes 46 with 1 of specular; at the edge diffuse is black and
    // specular 2f6fce is one step below the horizon's 3070cf in each channel.
    EXPECT_EQ(zenith.diffuse, 0xff2e3d8au);
    EXPECT_EQ(zenith.specular, 0x00010307u);
    EXPECT_EQ(edge.diffuse, 0xff000000u);
    EXPECT_EQ(edge.specular, 0x002f6fceu);

    SkyDome pink(settings, nullptr, rose);
    EXPECT_EQ(pink.horizonColour1(), kRoseHorizon1);
    EXPECT_EQ(pink.horizonColour2(), kRoseHorizon2);
}

TEST(SkyDome, GlowGrowsTowardsTheSunAndShinesMostInADarkSky) {
    struct Brightness {
        uint32_t sky, fog;
        uint32_t glow;
    };
    // The glow is an opaque grey with q in all three channels: 255 is 0xff, 120 is 0x78, and the
    // defaults fall between at 0xd0 = 208.
    const Brightness cases[] = {
        {0xff000000, 0xff000000, 0xffffffff},  // dark: q = 255
        {0xffffffff, 0xffffffff, 0xff787878},  // white: q = 120
        {0xff304090, 0xff3070cf, 0xffd0d0d0},  // the defaults
    };
    FixedRandom random(1);
    for (const Brightness& c : cases) {
        SkyDome sky(SkySettings{c.sky, c.fog, 0xffffffff}, nullptr, random);
        EXPECT_EQ(sky.glowColour(), c.glow) << std::hex << c.sky;
    }
    SkyDome sky(SkySettings{}, nullptr, random);
    RecordingDevice device;
    cameraWorldMatrix = matrixTranslation(100, 500, -300);
    const Vector3 s = sunDirectionOf(sky.sunAngle());
    struct View {
        Vector3 forward;
        float g;
    };
    // Looking away from the sun and looking straight down give the same value, the floor below
    // which the glow does not shrink.
    const View views[] = {{s, 0.195f}, {-s, kSmallestGlow}, {Vector3{0, -1, 0}, kSmallestGlow}};
    for (const View& v : views) {
        // The glow scale is worked out during drawDome from this global axis, so the axis is set
        // before each draw and the scale read after it.
        cameraForwardAxis = v.forward;
        sky.drawDome(device);
        EXPECT_NEAR(sky.glowScale(), v.g, 1e-4f);
        // The rays are drawn at g times their length.
        EXPECT_NEAR(length(sky.sunGlowVertices()[2].position), v.g * length(sky.sunGlowVertices()[66].position), 1);
    }
}

TEST(SkyDome, DrawingLeavesTheFrameItsFogLightAndBlending) {
    FixedRandom random(1);
    SkyDome sky(SkySettings{}, nullptr, random);
    // The two projections differ only in the far plane. The dome's rim, some 623845 from its
    // centre, lies beyond 550000 and needs the farther one. Element [3][2] depends on near and
    // far, so it tells them apart.
    Matrix nearProjection = matrixPerspectiveOffCenterLH(-1, 1, -1, 1, 0.5f, 550000);
    Matrix farProjection = matrixPerspectiveOffCenterLH(-1, 1, -1, 1, 0.5f, 1750000);
    sky.setProjections(nearProjection, farProjection);
    cameraWorldMatrix = matrixTranslation(1000, 800, 2000);
    cameraForwardAxis = {0, 0, 1};
    Vector3 border[kHorizonBorderPoints];
    // Each point has its own height, so a border point copied to the wrong vertex shows up: point
    // 5 must arrive with y = 50.
    for (int i = 0; i < kHorizonBorderPoints; ++i) border[i] = {float(i), 10.0f * float(i), -float(i)};
    RecordingDevice device;
    sky.render(device, border);

    // The draws are indexed up to 3 below, so a wrong count has to stop the test here.
    ASSERT_EQ(device.drawCount(), 4);
    const auto& draws = device.draws();
    // Dome, disc, glow, ring: the dome and the ring with the far projection,
    // none with the depth test or fog.
    EXPECT_EQ(draws[0].vertexCount, kDomeVertices);
    EXPECT_EQ(draws[0].format, kDomeVertexFormat);
    EXPECT_EQ(draws[3].vertexCount, kHorizonVertices);
    for (const RecordedDraw& d : draws) {
        EXPECT_EQ(d.fog, 0u);
        EXPECT_EQ(d.projection.m[3][2], farProjection.m[3][2]);
    }
    EXPECT_EQ(draws[0].depthTest, 0u);
    EXPECT_EQ(draws[2].depthTest, 0u);
    EXPECT_EQ(draws[3].depthTest, 0u);
    // A destination factor of one adds the disc's light to the dome already drawn behind it.
    EXPECT_EQ(draws[1].sourceBlend, kBlendSourceColour);
    EXPECT_EQ(draws[1].destinationBlend, kBlendOne);
    // The ring stands around the eye on the terrain's border points.
    EXPECT_EQ(draws[3].world.m[3][0], 1000.0f);
    // The ring follows the eye in x and z but not in height, because the border points already
    // carry absolute heights.
    EXPECT_EQ(draws[3].world.m[3][1], 0.0f);
    const RecordedTriangle& first = device.triangles()[size_t(draws[3].firstTriangle)];
    // Vertex 28 is the first after the 28 border points, and the first triangle uses it as its
    // second corner. The recorded position includes the world matrix, hence the added 1000.
    EXPECT_EQ(first.v[1].position.x, sky.horizonVertices()[28].position.x + 1000);
    EXPECT_EQ(sky.horizonVertices()[5].position.y, 50.0f);
    // The sun's disc sits 40 km from the eye along the sun's direction.
    const Vector3 s = sunDirectionOf(sky.sunAngle());
    EXPECT_NEAR(draws[1].world.m[3][0], 1000 + 40000 * s.x, 0.5f);
    EXPECT_NEAR(draws[1].world.m[3][1], 800 + 40000 * s.y, 0.5f);
    EXPECT_NEAR(draws[1].world.m[3][2], 2000 + 40000 * s.z, 0.5f);

    // What the rest of the frame inherits.
    EXPECT_EQ(device.renderState(kStateDepthTest), 1u);
    EXPECT_EQ(device.renderState(kStateRangeFog), 1u);
    // Fog takes the horizon's colour, so distant fogged ground blends into the ring behind it.
    EXPECT_EQ(device.renderState(kStateFogColour), sky.horizonColour1());
    EXPECT_EQ(device.renderState(kStateAmbient), kSkyAmbient);
    EXPECT_EQ(device.renderState(kStateAlphaBlend), 1u);
    // Ordinary alpha blending has to replace the additive blending used for the disc.
    EXPECT_EQ(device.renderState(kStateSourceBlend), kBlendSourceAlpha);
    EXPECT_EQ(device.renderState(kStateDestinationBlend), kBlendInverseSourceAlpha);
    EXPECT_EQ(device.lightIndex(), 0);
    EXPECT_EQ(device.light().direction.y, sunLight.direction.y);
    // Render ends on the near projection, although all four of its draws used the far one.
    EXPECT_EQ(device.transform(TransformKind::kProjection).m[3][2], nearProjection.m[3][2]);
}

}  // namespace
