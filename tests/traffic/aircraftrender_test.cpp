// What an aircraft draws: the body at a level of detail by apparent size,
// nothing outside the view, and its fire, propeller and rotor parts.
#include <gtest/gtest.h>

#include <numbers>

#include "coms/viewfrustum.h"
#include "tests/traffic/worldfixtures.h"

namespace {

using fixtures::flyingType;

// One record for the three kinds of draw call, so a single list also shows the order between them.
// Fields that a call has no value for are set to 0.
struct Drawn {
    int mesh;  // 0 body, 1 and 2 the spinners, -1 fire
    int level;
    Matrix transform;
    float length;
};

// Stands in for the real renderer and keeps a copy of each matrix, so a later change to the
// aircraft does not alter what was recorded.
class Recorder : public UnitRenderer {
public:
    void drawUnit(const Unit& unit, int level) override { drawn.push_back({0, level, unit.world, 0}); }
    void drawSpinner(int mesh, const Matrix& m) override { drawn.push_back({mesh, 0, m, 0}); }
    void drawFire(const Matrix& m, float length) override { drawn.push_back({-1, 0, m, length}); }
    std::vector<Drawn> drawn;
};

class AircraftRender : public fixtures::World {
protected:
    void SetUp() override {
        World::SetUp();
        UnitTypeSource parts = flyingType("parts.cu", 200);
        // Drops the parts that come with the type, so the positions in the recorded list depend on
        // the ones below alone.
        parts.parts.clear();
        // Uneven scale, so it shows that the fire takes x for all directions.
        parts.parts.push_back({{-5, 0, 0}, {}, {2, 3, 4}, kPartFire | kPartSmoke});
        parts.parts.push_back({{6, 0, 0}, {}, {9, 9, 9}, kPartPropeller});
        parts.parts.push_back({{0, 2, 0}, {0, 0, 0.3f}, {1, 1, 1}, kPartMainRotor});
        parts.parts.push_back({{0, 3, 0}, {0, 0, 0.3f}, {1, 1, 1}, kPartMainRotor});
        // Placed between the main rotors on purpose, to show its effect on the sign of the one
        // after it.
        parts.parts.push_back({{-8, 1, 0}, {0, 0, 0.2f}, {1, 1, 1}, kPartTailRotor});
        parts.parts.push_back({{0, 4, 0}, {0, 0, 0.3f}, {1, 1, 1}, kPartMainRotor});
        parts.parts.push_back({{1, 1, 1}, {}, {1, 1, 1}, kPartSmoke});
        make({parts});
        // The camera at the origin looking along +z.
        cameraWorldMatrix = matrixIdentity();
        // Updated after the camera matrix is set, so that culling works from the new view.
        frustum_.update();
    }

    // Radius and propeller angle are fixed here because the expected levels and rotations are
    // worked out from 10 and 1.
    Aircraft& at(const Vector3& p) {
        Aircraft& a = spawnAircraft("parts.cu", p);
        a.radius = 10;
        a.propellerAngle = 1;
        return a;
    }

    // Takes its copy of the global camera matrix before SetUp overwrites it.
    SavedGlobal<Matrix> camera_{cameraWorldMatrix};
    ViewFrustum frustum_{640, 480, 1.5708f};
};

TEST_F(AircraftRender, LevelByApparentSize) {
    struct Case {
        float distance;
        int level;
    };
    // With a radius of 10 the ratio of size to distance falls from 0.2 to 0.0005; level -1 means
    // too small to draw.
    const Case cases[] = {{50, 0}, {150, 1}, {500, 2}, {5000, 3}, {20000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(aircraftDetailLevel(10, {0, 0, c.distance}, {}), c.level);
        Aircraft& a = at({0, 0, c.distance});
        Recorder r;
        a.render(r);
        if (c.level < 0) {
            EXPECT_TRUE(r.drawn.empty());
        } else {
            // Ends the test on an empty list, where reading the first entry would be invalid.
            ASSERT_FALSE(r.drawn.empty());
            EXPECT_EQ(r.drawn[0].mesh, 0);
            EXPECT_EQ(r.drawn[0].level, c.level);
        }
    }
}

TEST_F(AircraftRender, NothingOutsideTheViewOrWhenDestroyed) {
    Recorder r;
    at({0, 0, -200}).render(r);  // behind the camera
    // In front of the camera and at a distance that is drawn otherwise, so the missing hit points
    // are the sole reason for drawing nothing.
    Aircraft& dead = at({0, 0, 200});
    dead.hitPoints = 0;
    dead.render(r);
    EXPECT_TRUE(r.drawn.empty());
}

TEST_F(AircraftRender, PartsInOrderWithRotorSigns) {
    Aircraft& a = at({0, 0, 100});
    a.fireTimer = 0.5f;
    Recorder r;
    a.render(r);
    // The body and six of the seven parts; the part with smoke alone draws nothing.
    ASSERT_EQ(r.drawn.size(), 7u);
    const Matrix& w = a.world;
    // Fire: uniform scale by scale.x, length sin(fireTimer) + 20.
    EXPECT_EQ(r.drawn[1].mesh, -1);
    EXPECT_FLOAT_EQ(r.drawn[1].length, std::sin(0.5f) + 20);
    // A point at -1 is scaled by 2 and moved by -5, which puts it at -7 on the aircraft's x axis.
    const Vector3 tip = transformCoord({-1, 0, 0}, r.drawn[1].transform);
    const Vector3 expectTip = transformCoord({-5 - 2, 0, 0}, w);
    EXPECT_LT(length(tip - expectTip), 1e-3f);
    // Propeller: unscaled, spun about x by the angle before it advanced.
    EXPECT_EQ(r.drawn[2].mesh, kPropellerMesh);
    const Vector3 blade = transformCoord({0, 1, 0}, r.drawn[2].transform);
    // Turning (0, 1, 0) by 1 about x gives (0, cos 1, sin 1). The part's scale of 9 would put the
    // tip nine times as far out.
    const Vector3 expectBlade = transformCoord({6, std::cos(1.0f), std::sin(1.0f)}, w);
    EXPECT_LT(length(blade - expectBlade), 1e-3f);
    // Main rotors alternate their mount angle; the tail rotor between flips it too.
    struct Rotor {
        int draw;
        float angle;
        Matrix mount;
        float y;
        float x;
    };
    // The propeller used angle 1, and each spinning part adds 0.5 after its turn, hence 1.5 to
    // 3.0. The mount signs run minus, plus, then the tail rotor's flip, then plus again; without
    // that flip the last one would be minus.
    const Rotor rotors[] = {
        {3, 1.5f, matrixRotationZ(-0.3f), 2, 0},
        {4, 2.0f, matrixRotationZ(0.3f), 3, 0},
        {5, 2.5f, matrixRotationY(0.2f), 1, -8},
        {6, 3.0f, matrixRotationZ(0.3f), 4, 0},
    };
    for (const Rotor& rotor : rotors) {
        SCOPED_TRACE(rotor.draw);
        EXPECT_EQ(r.drawn[size_t(rotor.draw)].mesh, kRotorMesh);
        // The spin comes first, so that it turns the rotor about its own axis before it is tilted,
        // moved to its place and carried along by the aircraft.
        const Matrix expect = matrixRotationX(rotor.angle) * rotor.mount * matrixTranslation(rotor.x, rotor.y, 0) * w;
        // Lies on none of the axes, so a wrong turn about any of them moves it.
        const Vector3 probe{0.3f, 0.7f, -0.2f};
        EXPECT_LT(length(transformCoord(probe, r.drawn[size_t(rotor.draw)].transform) - transformCoord(probe, expect)),
                  1e-3f);
    }
    EXPECT_FLOAT_EQ(a.propellerAngle, 1 + 5 * 0.5f);
}

TEST_F(AircraftRender, PropellerAngleWraps) {
    Aircraft& a = at({0, 0, 100});
    a.propellerAngle = 6.0f;
    Recorder r;
    a.render(r);
    EXPECT_LE(a.propellerAngle, 6.283f);
    // Five spinning parts add 2.5, and one turn is taken off: 8.5 - 6.283 = 2.217.
    EXPECT_NEAR(a.propellerAngle, 6.0f + 2.5f - 6.283f, 1e-4f);
}

}  // namespace
