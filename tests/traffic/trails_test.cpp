// The trail system: bounds levels, smoke trail rings and strips, ribbons and
// the spline loop, the pool, the fire cone, and the clock across its wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "coms/viewfrustum.h"
#include "drawing/recordingdevice.h"
#include "tests/rig/savedglobal.h"
#include "traffic/ribbon.h"
#include "traffic/smoketrail.h"
#include "traffic/trailboundslevel.h"
#include "traffic/trailstrip.h"
#include "traffic/trailsystem.h"

namespace {

// A camera at eye looking along +z, and the trail clock put back afterwards.
class Trails : public ::testing::Test {
protected:
    void look(const Vector3& eye) {
        cameraWorldMatrix = matrixTranslation(eye.x, eye.y, eye.z);
        // The frustum has to be updated after the camera matrix is replaced, or it would still
        // describe the view before the move.
        frustum_.update();
    }

    // Feeds a zigzag in the x-y plane at depth z: steps of step metres
    // turning by +/-30 degrees, so no two steps merge.
    static void zigzag(SmokeTrail& trail, int steps, float z, float step, uint32_t& clock, float x0 = 0) {
        Vector3 at{x0, 0, z};
        for (int i = 0; i < steps; ++i) {
            // 0.5236 rad is 30 degrees. With step 2 a pass moves 1.73 m along x while y goes to 1
            // and back to 0, so 200 steps cover about 346 m.
            const float a = (i % 2 == 0 ? 0.5236f : -0.5236f);
            at += Vector3{std::cos(a), std::sin(a), 0} * step;
            clock += 33;
            // The global clock is moved before the point is added, by 33 ms a step. clock belongs
            // to the caller, so a second path goes on in time where the first one stopped.
            trailClock = clock;
            Vector3 p = at;
            Vector3 v{};
            trail.addPoint(p, v);
        }
    }

    // Feeds a helix round centre: steps turn by about 4 degrees, so none
    // merge, and a whole ring stays in a small space before the eye.
    static void helix(SmokeTrail& trail, int steps, const Vector3& centre, uint32_t& clock) {
        for (int i = 0; i < steps; ++i) {
            // On a radius of 20 m a turn of 0.075 rad is a step of 1.5 m, with about 84 steps to a
            // round. The rise of 0.02 m a step adds up to only 90 m over 4500 steps.
            const float a = 0.075f * float(i);
            clock += 33;
            trailClock = clock;
            Vector3 p = centre + Vector3{20 * std::cos(a), 0.02f * float(i), 20 * std::sin(a)};
            Vector3 v{};
            trail.addPoint(p, v);
        }
    }

    // Checks the strip of the latest render, as TrailStrip's arrays are shared by everything that
    // draws. A fatal failure here leaves only this helper; the calling test runs on.
    static void expectFiniteStrip() {
        for (int i = 0; i < TrailStrip::vertexCount(); ++i) {
            const TrailVertex& v = TrailStrip::vertices()[i];
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u)) << i;
        }
        for (int i = 0; i < TrailStrip::indexCount(); ++i)
            ASSERT_LT(TrailStrip::indices()[i], TrailStrip::vertexCount()) << i;
    }

    // These hold the values the globals had when the test began, so a test may change camera,
    // clock, frame time and capacity without affecting the next one.
    SavedGlobal<Matrix> camera_{cameraWorldMatrix};
    SavedGlobal<uint32_t> clock_{trailClock};
    SavedGlobal<float> frameTime_{trailFrameTime};
    SavedGlobal<int> capacity_{smokeTrailCapacity};
    ViewFrustum frustum_{640, 480, 1.5708f};
};

TEST(TrailBounds, RingPushesReachTheCoarserLevelAndAgeOut) {
    // The second argument is the span as a power of two: the coarse level has 6 entries of 4
    // points, the fine one 9 entries of 2. Each is told of the other, so that a push into the fine
    // level can go on to the coarse one.
    TrailBoundsLevel coarse(6, 2);
    TrailBoundsLevel fine(9, 1);
    fine.link(&coarse, nullptr);
    coarse.link(nullptr, &fine);
    // Before the first push an entry is there but marked unwritten, which is not the same as the
    // null given for a point that has left the ring.
    EXPECT_FLOAT_EQ(fine.get(0)->error0, kTrailBoundsUnwritten);
    // Spans of 2 beginning at 0, 2, 4, ...: every second completes a span of 4.
    for (int i = 0; i < 20; ++i) fine.push(2 * i, float(i), float(i) + 0.5f, float(10 + i));
    // Push i starts at 2 x i, so 38 is the last one, i = 19, with error 19 and radius 10 + 19 =
    // 29.
    const TrailBoundsEntry* e = fine.get(38);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->error0, 19);
    EXPECT_FLOAT_EQ(e->radius, 29);
    EXPECT_FLOAT_EQ(fine.get(35)->error1, 17.5f);  // 35 lies in the span from 34
    // 40 is the span after the last push: inside the ring, but with nothing in it yet.
    EXPECT_FLOAT_EQ(fine.get(40)->error0, kTrailBoundsUnwritten);
    EXPECT_EQ(fine.get(0), nullptr);  // aged out of the ring
    // The span of 4 from 36 merges the pushes from 36 and 38.
    const TrailBoundsEntry* c = coarse.get(36);
    ASSERT_NE(c, nullptr);
    // A coarse error is 1.5 times the sum of the two errors of one fine span: 1.5 x 36.5 = 54.75
    // from the push at 36 and 1.5 x 38.5 = 57.75 from the one at 38. The radius is twice the
    // larger of the two, 2 x 29 = 58.
    EXPECT_FLOAT_EQ(c->error0, 1.5f * (18 + 18.5f));
    EXPECT_FLOAT_EQ(c->error1, 1.5f * (19 + 19.5f));
    EXPECT_FLOAT_EQ(c->radius, 2 * 29);
}

TEST(TrailBounds, AbsoluteSetsCombineAndStayInRange) {
    TrailBoundsLevel coarse(2, 2);
    TrailBoundsLevel fine(4, 1);
    fine.link(&coarse, nullptr);
    // The first argument is a point, not an entry: 1 falls in the span 0 to 1 and 3 in the span 2
    // to 3, which is why point 2 then reads the values set at 3.
    fine.set(1, 1, 1, 3);
    fine.set(3, 2, 2, 5);
    EXPECT_FLOAT_EQ(fine.getAbsolute(2)->error0, 2);
    ASSERT_NE(coarse.getAbsolute(0), nullptr);
    // Both fine spans fill the coarse span 0 to 3: 1.5 x (1 + 1) = 3, 1.5 x (2 + 2) = 6, and twice
    // the larger radius, 2 x 5 = 10.
    EXPECT_FLOAT_EQ(coarse.getAbsolute(0)->error0, 3);
    EXPECT_FLOAT_EQ(coarse.getAbsolute(0)->error1, 6);
    EXPECT_FLOAT_EQ(coarse.getAbsolute(0)->radius, 10);
    // Four entries of two points cover 0 to 7, so 8 is the first point outside.
    EXPECT_EQ(fine.getAbsolute(8), nullptr);
    EXPECT_EQ(fine.getAbsolute(-1), nullptr);
    fine.set(100, 9, 9, 9);  // outside: ignored
    EXPECT_EQ(fine.getAbsolute(100), nullptr);
}

TEST_F(Trails, CapacitiesAndLevels) {
    // This is the capacity a trail falls back on when it is asked for zero or less.
    smokeTrailCapacity = 128;
    struct Case {
        int capacity, ring, head;
    };
    // Up to 8 the trail is all head and has no ring. Above that the head stays at 8 and the ring
    // is the largest power of two that fits, at most 4096: 20 gives 16 and 5000 gives 4096.
    const Case cases[] = {{8, 0, 8}, {3, 0, 3}, {16, 16, 8}, {20, 16, 8}, {5000, 4096, 8}, {0, 128, 8}, {-4, 128, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        SmokeTrail t(c.capacity);
        EXPECT_EQ(t.ringSize(), c.ring);
        EXPECT_EQ(t.headCount(), c.head);
    }
    SmokeTrail t(128);
    // The finest level has a span of 2, so 128 points need 64 entries and one spare. The coarser
    // ones need 32, 16, 8 and 4, with two spare each.
    const int entries[] = {65, 34, 18, 10, 6};
    ASSERT_EQ(t.levelCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.boundsLevel(i).entryCount(), entries[i]);
}

TEST_F(Trails, StraightShortStepsExtendLongStepsAdd) {
    uint32_t clock = 5000;
    SmokeTrail t(16);
    Vector3 at{0, 100, 0};
    // at and clock are captured by reference, so successive feeds continue one path without a jump
    // in place or time.
    auto feed = [&](const Vector3& step, int n) {
        for (int i = 0; i < n; ++i) {
            at += step;
            clock += 33;
            trailClock = clock;
            Vector3 p = at, v = step;
            t.addPoint(p, v);
        }
    };
    feed({0.3f, 0, 0}, 40);
    // One point turned the corner from the start; after it the line only extends.
    const int afterStraight = t.sequence();
    feed({0.3f, 0, 0}, 20);
    EXPECT_EQ(t.sequence(), afterStraight);
    // The newest ring point is drawn along to the oldest head point instead of a new one being
    // stored, so the two parts of the trail join without a gap.
    EXPECT_FLOAT_EQ(t.ringPoint(t.sequence() - 1).position.x, t.headPoint(0).position.x);
    // Steps of 60 m on the same line are added one by one.
    feed({60, 0, 0}, 8 + 5);
    EXPECT_GE(t.sequence(), afterStraight + 5);
}

TEST_F(Trails, CloseZigzagDrawsEveryPointWithTransparentEnds) {
    look({0, 0, -400});
    uint32_t clock = 100000;
    SmokeTrail t(128);
    // 200 steps are more than the 128 ring and 8 head places, so the ring is full and has wrapped.
    zigzag(t, 200, 0, 2, clock, -250);
    RecordingDevice device;
    t.render(device);
    // Every kept ring point and every head point after the oldest.
    const int pairs = t.ringSize() + t.headCount() - 1;
    ASSERT_EQ(TrailStrip::vertexCount(), 2 * pairs);
    EXPECT_EQ(TrailStrip::indexCount(), 6 * (pairs - 1));
    expectFiniteStrip();
    const TrailVertex* v = TrailStrip::vertices();
    // The top byte of the colour is alpha: zero at the first and the last vertex, so the strip has
    // no hard edge at its ends, and above zero in the middle.
    EXPECT_EQ(v[0].diffuse >> 24, 0u);
    EXPECT_EQ(v[2 * pairs - 1].diffuse >> 24, 0u);
    EXPECT_GT(v[pairs].diffuse >> 24, 0u);
    // Older points are wider.
    const float oldest = length(Vector3{v[0].x - v[1].x, v[0].y - v[1].y, v[0].z - v[1].z});
    const int n = 2 * (pairs - 2);
    const float newest = length(Vector3{v[n].x - v[n + 1].x, v[n].y - v[n + 1].y, v[n].z - v[n + 1].z});
    EXPECT_GT(oldest, newest);
    ASSERT_EQ(device.draws().size(), 1u);
    EXPECT_EQ(device.refusedCount(), 0);
    EXPECT_EQ(device.draws()[0].format, kTrailVertexFormat);
}

TEST_F(Trails, FarTrailMergesAndTrailBehindIsCulled) {
    uint32_t clock = 100000;
    SmokeTrail t(128);
    zigzag(t, 400, 0, 2, clock, -200);
    RecordingDevice device;
    look({0, 0, -400});
    t.render(device);
    // The count must be read before the next render, which refills the shared arrays.
    const int near = TrailStrip::vertexCount();
    look({0, 0, -90000});
    t.render(device);
    const int far = TrailStrip::vertexCount();
    // The trail itself is unchanged; from 90 km its small deviations no longer matter, and spans
    // are drawn as one.
    EXPECT_LT(far, near / 2);
    expectFiniteStrip();
    // The camera 1 km past the trail, looking away from it.
    look({0, 0, 1000});
    t.render(device);
    // A ring behind the camera shrinks to a few pairs, while the head may still be drawn in full:
    // at most 2 x (1 + 3 + 8) = 24 vertices instead of 270.
    EXPECT_LE(TrailStrip::vertexCount(), 2 * (1 + 3 + t.headCount()));
    expectFiniteStrip();
}

TEST_F(Trails, TimesWrapAround) {
    // The same path flown at two clocks, one crossing 2^32: the same strip.
    look({0, 0, -400});
    std::vector<TrailVertex> drawn[2];
    // 300 steps of 33 ms take 9900 ms. The second clock starts about 6000 ms before the wrap and
    // so crosses it after some 182 steps, in the middle of the trail. Code that compares times
    // instead of subtracting them would draw a different strip.
    const uint32_t starts[2] = {1000, 0xFFFFFFFFu - 6000};
    for (int k = 0; k < 2; ++k) {
        uint32_t clock = starts[k];
        SmokeTrail t(128);
        zigzag(t, 300, 0, 2, clock, -150);
        RecordingDevice device;
        t.render(device);
        // Copied out, because the second render writes over the same arrays.
        drawn[k].assign(TrailStrip::vertices(), TrailStrip::vertices() + TrailStrip::vertexCount());
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    // Keeps the comparison from passing on two strips that are equal because they are empty.
    ASSERT_GT(drawn[0].size(), 100u);
    for (size_t i = 0; i < drawn[0].size(); ++i) {
        EXPECT_NEAR(drawn[0][i].x, drawn[1][i].x, 1e-3f) << i;
        EXPECT_NEAR(drawn[0][i].y, drawn[1][i].y, 1e-3f) << i;
        EXPECT_EQ(drawn[0][i].diffuse, drawn[1][i].diffuse) << i;
    }
}

TEST_F(Trails, CoincidentPointsAndEyeOnTheLineStayFinite) {
    uint32_t clock = 2000;
    SmokeTrail t(16);
    for (int i = 0; i < 40; ++i) {
        clock += 33;
        trailClock = clock;
        // All points in one place give steps of length zero, which have no direction to normalise;
        // a plain division would fill the strip with NaN.
        Vector3 p{0, 0, 50}, v{};
        t.addPoint(p, v);
    }
    look({0, 0, 0});
    RecordingDevice device;
    t.render(device);
    expectFiniteStrip();
    // The eye on the line of a straight trail.
    SmokeTrail line(16);
    for (int i = 0; i < 40; ++i) {
        clock += 33;
        trailClock = clock;
        // The points run along z from 50 to 167 and the eye is at the origin, so the line of sight
        // and the trail are parallel. Their cross product, the usual way to a strip's width, has
        // no length here.
        Vector3 p{0, 0, 50.0f + 3.0f * float(i)}, v{0, 0, 90};
        line.addPoint(p, v);
    }
    line.render(device);
    EXPECT_GE(TrailStrip::vertexCount(), 4);
    expectFiniteStrip();
}

TEST_F(Trails, PoolAtLengthTenNeverPassesTheArrays) {
    TrailSystem system;
    system.setup(10);
    // A length of 10 selects the largest ring, and setup leaves that size in the global capacity.
    EXPECT_EQ(smokeTrailCapacity, 4096);
    std::vector<SmokeTrail*> trails;
    for (int i = 0; i < kTrailPoolSize; ++i) {
        SmokeTrail* t = system.allocTrail();
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->ringSize(), 4096);
        trails.push_back(t);
    }
    // An exhausted pool answers null, so callers have to check what they get.
    EXPECT_EQ(system.allocTrail(), nullptr);
    // A few full rings are enough: the others are empty or alike.
    uint32_t clock = 10;
    // 4500, 4550 and 4600 steps all exceed the 4096 ring and 8 head places, so these three rings
    // are full. The centres at x = -40, 0 and 40 keep the helices apart.
    for (int k = 0; k < 3; ++k) helix(*trails[k], 4500 + 50 * k, {40.0f * float(k) - 40, 0, 0}, clock);
    look({0, 0, -100});
    RecordingDevice device(0, false);
    system.setClock(clock, 0.033f);
    system.render(device);
    EXPECT_EQ(device.refusedCount(), 0);
    EXPECT_GT(device.drawCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // Rendered again one by one, since after the system's render the arrays hold only the
        // latest strip.
        trails[k]->render(device);
        EXPECT_LE(TrailStrip::vertexCount(), kTrailVertexCapacity);
        EXPECT_LE(TrailStrip::indexCount(), kTrailIndexCapacity);
        // Close enough that no span merges: the largest strip there is.
        EXPECT_EQ(TrailStrip::vertexCount(), 2 * (4096 + 8 - 1));
        expectFiniteStrip();
    }
    EXPECT_EQ(device.refusedCount(), 0);
    // Depth writing has to be on again afterwards, or what is drawn next would leave no depth.
    EXPECT_EQ(device.renderState(kStateDepthWrite), 1u);
}

TEST_F(Trails, DrawBlendedUnlitAndUnfoggedWhateverThePartBeforeLeft) {
    TrailSystem system;
    system.setup(2);
    SmokeTrail* t = system.allocTrail();
    ASSERT_NE(t, nullptr);
    uint32_t clock = 7000;
    zigzag(*t, 12, 0, 3, clock);
    look({0, 0, -100});
    RecordingDevice device;
    // Lit, fogged, unblended, without the depth test.
    device.setRenderState(kStateLighting, 1);
    device.setRenderState(kStateFog, 1);
    device.setRenderState(kStateDepthTest, 0);
    device.setRenderState(kStateAlphaBlend, 0);
    device.setRenderState(kStateSourceBlend, kBlendOne);
    device.setRenderState(kStateDestinationBlend, kBlendOne);
    system.setClock(clock, 0.033f);
    system.render(device);
    ASSERT_FALSE(device.draws().empty());
    // The device starts with the opposite of most of these states, so a draw that relies on what
    // it finds instead of setting its own fails here.
    for (const RecordedDraw& d : device.draws()) {
        EXPECT_EQ(d.depthTest, 1u);
        EXPECT_EQ(d.fog, 0u);
        EXPECT_EQ(d.alphaBlend, 1u);
        EXPECT_EQ(d.sourceBlend, kBlendSourceAlpha);
        EXPECT_EQ(d.destinationBlend, kBlendInverseSourceAlpha);
    }
    // Lighting is left off after the trails, while depth writing is switched back on.
    EXPECT_EQ(device.renderState(kStateLighting), 0u);
    EXPECT_EQ(device.renderState(kStateDepthWrite), 1u);
}

TEST_F(Trails, SetupLengths) {
    struct Case {
        int length, ring, head;
    };
    // Length 2 gives a ring of 16, and 11 and 50 give the default of 128. Length 0 gives no ring
    // and a head of only 4.
    const Case cases[] = {{2, 16, 8}, {11, 128, 8}, {50, 128, 8}, {0, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // setup changes the global capacity, so it is put back for each case; otherwise a case
        // could pass or fail on what the one before it left.
        smokeTrailCapacity = 128;
        TrailSystem system;
        system.setup(c.length);
        SmokeTrail* t = system.allocTrail();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->ringSize(), c.ring);
        EXPECT_EQ(t->headCount(), c.head);
    }
}

TEST_F(Trails, HeadOnlyTrailDraws) {
    look({0, 0, -100});
    uint32_t clock = 7000;
    SmokeTrail t(4);
    zigzag(t, 30, 0, 3, clock);
    RecordingDevice device;
    t.render(device);
    // Without a ring there is no shared point to leave out, so all four head points give a pair.
    EXPECT_EQ(TrailStrip::vertexCount(), 2 * 4);
    expectFiniteStrip();
}

TEST_F(Trails, FireConeTipAndBlendState) {
    TrailSystem system;
    system.setup(2);
    RecordingDevice device;
    system.drawFire(device, 25);
    ASSERT_EQ(device.draws().size(), 1u);
    EXPECT_EQ(device.draws()[0].triangleCount, 32);
    EXPECT_EQ(device.refusedCount(), 0);
    // Starting at 0 is enough, as the tip points towards negative x: a length of 25 puts it at
    // -25.
    float minX = 0;
    for (const RecordedTriangle& t : device.triangles())
        for (const RecordedVertex& v : t.v) minX = std::min(minX, v.position.x);
    EXPECT_FLOAT_EQ(minX, -25);
    // The flame is added to what is behind it, so it can only brighten the picture. Afterwards the
    // usual alpha blending is back, and lighting is on, unlike after the trails.
    EXPECT_EQ(device.draws()[0].sourceBlend, kBlendSourceColour);
    EXPECT_EQ(device.draws()[0].destinationBlend, kBlendOne);
    EXPECT_EQ(device.renderState(kStateSourceBlend), kBlendSourceAlpha);
    EXPECT_EQ(device.renderState(kStateDestinationBlend), kBlendInverseSourceAlpha);
    EXPECT_EQ(device.renderState(kStateAlphaBlend), 1u);
    EXPECT_EQ(device.renderState(kStateLighting), 1u);
    EXPECT_EQ(device.renderState(kStateDepthWrite), 1u);
}

TEST_F(Trails, RibbonPointsAndSetPoints) {
    std::vector<Vector3> points(5000);
    for (int i = 0; i < 5000; ++i) points[i] = {float(i), 0, 0};
    Ribbon big(5000, points.data(), 0.5f);
    // More points than a ribbon can hold are cut off at 4096, not refused.
    EXPECT_EQ(big.count(), 4096);
    RibbonPoint p;
    ASSERT_TRUE(big.pointAt(30, p));
    // The texture coordinate grows by 0.1 per point here: 30 x 0.1 = 3.
    EXPECT_FLOAT_EQ(p.u, 3.0f);
    EXPECT_FLOAT_EQ(p.halfWidth, 0.5f);
    EXPECT_FLOAT_EQ(p.direction.x, 1);
    // An index past the end wraps round, so 4098 is point 2.
    ASSERT_TRUE(big.pointAt(4096 + 2, p));
    EXPECT_FLOAT_EQ(p.position.x, 2);
    // 4090 + 10 runs past 4096, and the whole call is refused: nothing is written, not even the
    // six points that would fit.
    EXPECT_EQ(big.setPoints(10, 4090, points.data()), 0);
    ASSERT_TRUE(big.pointAt(4095, p));
    EXPECT_FLOAT_EQ(p.position.x, 4095);
    // 4094 + 2 ends exactly at 4096 and is accepted. Point 4095 then takes the second source
    // point, whose x is 1.
    EXPECT_EQ(big.setPoints(2, 4094, points.data()), 2);
    ASSERT_TRUE(big.pointAt(4095, p));
    EXPECT_FLOAT_EQ(p.position.x, 1);
}

TEST_F(Trails, RibbonDrawnFirstHasItsStripCoordinates) {
    // A zigzag ribbon close to the eye: one pair per point, v across the strip.
    std::vector<Vector3> points(101);
    for (int i = 0; i <= 100; ++i) points[i] = {float(i) * 2 - 100, (i % 2) * 1.0f, 0};
    Ribbon ribbon(101, points.data(), 1.0f);
    look({0, 0, -150});
    RecordingDevice device;
    ribbon.render(device);
    ASSERT_EQ(TrailStrip::vertexCount(), 2 * 101);
    expectFiniteStrip();
    const TrailVertex* v = TrailStrip::vertices();
    for (int i = 0; i < 101; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].v, 1.0f);
        EXPECT_FLOAT_EQ(v[2 * i + 1].v, 0.0f);
    }
    // Alpha rises from 0x80 at the first pair to 0x90 at the second; v[2] is the first vertex of
    // that second pair.
    EXPECT_EQ(v[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(v[2].diffuse, 0x90FFFFFFu);
    ASSERT_EQ(device.draws().size(), 1u);
    EXPECT_EQ(device.draws()[0].triangleCount, 2 * 100);
}

TEST_F(Trails, SplineLoop) {
    SplineLoop loop;
    ASSERT_NE(loop.ribbon(), nullptr);
    // 96 stretches between 97 records, at 700 / 96 = 7 samples each, make 672.
    EXPECT_EQ(loop.ribbon()->count(), 672);
    RibbonPoint p;
    for (int i = 0; i < 672; ++i) {
        ASSERT_TRUE(loop.pointAt(i, p));
        ASSERT_TRUE(isFinite(p.position)) << i;
        EXPECT_FLOAT_EQ(p.halfWidth, 1.05f);
        const float r = std::hypot(p.position.x, p.position.z);
        EXPECT_GT(r, 1150) << i;
        EXPECT_LT(r, 1850) << i;
        EXPECT_GT(p.position.y, 1550) << i;
        EXPECT_LT(p.position.y, 2050) << i;
    }
    // Consecutive samples lie close: the curve has no jumps, the loop closes.
    for (int i = 0; i < 672; ++i) {
        RibbonPoint a, b;
        loop.pointAt(i, a);
        // For i = 671 the index wraps to sample 0, so the closing gap is measured as well.
        loop.pointAt(i + 1, b);
        EXPECT_LT(length(b.position - a.position), 40) << i;
    }
    look({1500, 1800, -200});
    RecordingDevice device;
    loop.render(device);
    EXPECT_GE(TrailStrip::vertexCount(), 4);
    expectFiniteStrip();

    // A straight run: parameter length 1 and samples on the chord.
    const Vector3 line[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    SplineLoop straight(4, line);
    EXPECT_FLOAT_EQ(straight.record(1).parameterLength, 1);
    EXPECT_FLOAT_EQ(straight.record(1).cx, 0);
    ASSERT_NE(straight.ribbon(), nullptr);
    ASSERT_EQ(straight.ribbon()->count(), 3 * 233);
    // Samples 233 to 465 are the middle stretch, from x = 10 to 20, with a neighbour on both
    // sides. They must be evenly spread: sample 349 lies at 10 + 10 x 116 / 233, about 14.98.
    for (int i = 233; i < 466; ++i) {
        ASSERT_TRUE(straight.pointAt(i, p));
        EXPECT_NEAR(p.position.y, 0, 1e-4f);
        EXPECT_NEAR(p.position.x, 10 + 10.0f * float(i - 233) / 233, 1e-3f) << i;
    }

    const Vector3 one[] = {{1, 2, 3}};
    // One record or none leaves no stretch to sample, so there is no ribbon, and callers must test
    // for null.
    EXPECT_EQ(SplineLoop(1, one).ribbon(), nullptr);
    EXPECT_EQ(SplineLoop(0, nullptr).ribbon(), nullptr);
}

// Returns copies, so the positions before an edit can still be compared after it.
std::vector<Vector3> recordPositions(const SplineLoop& loop) {
    std::vector<Vector3> out;
    for (int i = 0; i < loop.recordCount(); ++i) out.push_back(loop.record(i).position);
    return out;
}

// Compares exactly, without a tolerance, because records that an edit passes over are to keep
// their very values.
void expectSame(const Vector3& a, const Vector3& b, const char* what, int i) {
    EXPECT_EQ(a.x, b.x) << what << " " << i;
    EXPECT_EQ(a.y, b.y) << what << " " << i;
    EXPECT_EQ(a.z, b.z) << what << " " << i;
}

// The ribbon runs through every record: sample i x s is record i.
void expectRibbonThroughRecords(const SplineLoop& loop, const char* what) {
    const int last = loop.recordCount() - 1;
    // Whole division shares about 700 samples among the stretches: 3 give 233 each, 4 give 175 and
    // 97 give 7. At least two records are needed, or this divides by zero. The last record is not
    // compared, as its sample number equals the count and would wrap to the start.
    const int s = 700 / last;
    ASSERT_NE(loop.ribbon(), nullptr) << what;
    ASSERT_EQ(loop.ribbon()->count(), last * s) << what;
    for (int i = 0; i < last; ++i) {
        RibbonPoint p;
        ASSERT_TRUE(loop.pointAt(i * s, p));
        EXPECT_LT(length(p.position - loop.record(i).position), 1e-3f) << what << " record " << i;
    }
}

TEST(SplineLoopEditing, InsertsBesideTheNearestRecord) {
    const SplineLoop builtIn;
    const std::vector<Vector3> p = recordPositions(builtIn);
    // 30 m outwards from the world's axis: off the curve, and away from the
    // loop's other winding.
    const auto out = [](const Vector3& v) { return v + Vector3{v.x, 0, v.z} * (30 / std::hypot(v.x, v.z)); };
    const Vector3 chain[] = {{0, 0, 0}, {10, 0, 3}, {20, 0, 0}, {30, 0, 3}};
    struct Case {
        const char* what;
        bool onChain;
        Vector3 point;
        int index;
    };
    // In the closed loop records 0 and 96 share one place, so the side the point lies on decides:
    // towards record 1 it goes in at 1, towards record 95 at 96, just before the closing record.
    // The open chain has real ends, and a point beyond them becomes the new first record, 0, or
    // the new last one, 4.
    const Case cases[] = {
        {"first, towards the second", false, out(p[0] + (p[1] - p[0]) * 0.3f), 1},
        {"first, towards the one before it", false, out(p[0] + (p[95] - p[0]) * 0.3f), 96},
        {"closing record, towards the one before it", false, p[96] + (p[95] - p[96]) * 0.2f, 96},
        {"middle, towards the one before it", false, out(p[48] + (p[47] - p[48]) * 0.3f), 48},
        {"middle, towards the one after it", false, out(p[48] + (p[49] - p[48]) * 0.3f), 49},
        {"last before the closing one, towards it", false, out(p[95] + (p[96] - p[95]) * 0.3f), 96},
        {"chain's first, beyond it", true, {-4, 0, -1}, 0},
        {"chain's first, towards the second", true, {3, 0, 1}, 1},
        {"chain's last, beyond it", true, {35, 0, 4}, 4},
        {"chain's last, towards the one before it", true, {27, 0, 2}, 3},
    };
    for (const Case& c : cases) {
        auto loop = c.onChain ? std::make_unique<SplineLoop>(4, chain) : std::make_unique<SplineLoop>();
        const std::vector<Vector3> before = recordPositions(*loop);
        ASSERT_EQ(loop->insertNear(c.point), c.index) << c.what;
        const std::vector<Vector3> after = recordPositions(*loop);
        ASSERT_EQ(after.size(), before.size() + 1) << c.what;
        expectSame(after[size_t(c.index)], c.point, c.what, c.index);
        // Records before the new index keep their number and those from it on move up by one:
        // after an insertion at 48 the former record 48 is found at 49.
        for (size_t i = 0; i < before.size(); ++i)
            expectSame(after[i < size_t(c.index) ? i : i + 1], before[i], c.what, int(i));
        expectRibbonThroughRecords(*loop, c.what);
        // The loop still closes on its first record.
        if (!c.onChain) expectSame(after.back(), before.back(), c.what, int(after.size()) - 1);
    }
    // A point that is not finite changes nothing.
    SplineLoop loop;
    // 0 is also the answer for an insertion before a chain's first record, so only the record
    // count shows that nothing was added.
    EXPECT_EQ(loop.insertNear({std::nanf(""), 0, 0}), 0);
    EXPECT_EQ(loop.recordCount(), 97);
}

TEST(SplineLoopEditing, AFullLoopTakesNoMoreRecords) {
    SplineLoop loop;
    // Three insertions take the 97 built-in records to the limit of 100.
    for (int i = 0; i < 3; ++i) EXPECT_GT(loop.insertNear({1500, 1800 + 10.0f * float(i), 40}), 0);
    ASSERT_EQ(loop.recordCount(), 100);
    ASSERT_EQ(loop.ribbon()->count(), 99 * 7);
    const std::vector<Vector3> full = recordPositions(loop);
    RibbonPoint before, after;
    loop.pointAt(5, before);
    // The refusal must not depend on where the point lies, so one far from the loop and one near
    // it are tried.
    for (const Vector3& v : {Vector3{0, 0, 0}, Vector3{1500, 1800, 0}}) {
        EXPECT_EQ(loop.insertNear(v), 0);
        EXPECT_EQ(loop.recordCount(), 100);
    }
    const std::vector<Vector3> same = recordPositions(loop);
    for (size_t i = 0; i < full.size(); ++i) expectSame(same[i], full[i], "full", int(i));
    // The ribbon is compared too, as a refused insertion must not rebuild it from changed records.
    loop.pointAt(5, after);
    expectSame(after.position, before.position, "ribbon", 5);
}

TEST(SplineLoopEditing, MovePointMovesOneRecordAndRebuilds) {
    const Vector3 offset{5, -40, 12};
    struct Case {
        int index;
        int answer;
        std::vector<int> moved;
    };
    // Records 0 and 96 are one place in the closed loop, so moving either moves both and the loop
    // stays closed. Indices just outside 0 to 96 answer 0 and move nothing.
    const Case cases[] = {
        {48, 1, {48}}, {0, 1, {0, 96}}, {96, 1, {0, 96}},  // the closed loop's ends move together
        {-1, 0, {}},   {97, 0, {}},
    };
    for (const Case& c : cases) {
        SplineLoop loop;
        const std::vector<Vector3> before = recordPositions(loop);
        ASSERT_EQ(loop.movePoint(c.index, offset), c.answer) << c.index;
        const std::vector<Vector3> after = recordPositions(loop);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), int(i)) != c.moved.end();
            const Vector3 want = moved ? before[i] + offset : before[i];
            EXPECT_LT(length(after[i] - want), 1e-3f) << c.index << ": record " << i;
        }
        // Runs for the refused moves as well: in both outcomes the ribbon has to match the
        // records.
        expectRibbonThroughRecords(loop, "moved");
    }
    SplineLoop loop;
    // An infinite offset is turned down before it is added, since one such record would spoil the
    // curve on both sides of it.
    EXPECT_EQ(loop.movePoint(3, {std::numeric_limits<float>::infinity(), 0, 0}), 0);
    EXPECT_TRUE(isFinite(loop.record(3).position));
}

}  // namespace
