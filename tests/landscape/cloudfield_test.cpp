#include "landscape/cloudfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "coms/crtrandom.h"
#include "drawing/recordingdevice.h"

namespace {

const Matrix kIdentity = matrixIdentity();
constexpr float kW = kCloudCellsAcross * kCloudCellSize;

// Every number 0: every scattered cloud wants cell (0, 0) at 4000 m, where
// three fit.
class ZeroRandom final : public RandomSource {
public:
    int next() override { return 0; }
};

// Eight distinct stand-ins for the cloud textures.
struct FakeTextures {
    RenderTexture* at(int i) const { return reinterpret_cast<RenderTexture*>(const_cast<char*>(bytes + i)); }
    void give(CloudField& f) const {
        RenderTexture* t[kCloudKinds];
        for (int i = 0; i < kCloudKinds; ++i) t[i] = at(i);
        f.setTextures(t);
    }
    char bytes[kCloudKinds] = {};
};

// A field of the scene's shape, with textures, that holds room for
// `capacity` clouds, the first three of them at the origin.
struct SmallField {
    explicit SmallField(int capacity, uint32_t colour = 0xffffffff)
        : field(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, capacity, colour, &zero) {
        textures.give(field);
    }
    ZeroRandom zero;
    CloudField field;
    FakeTextures textures;
};

// The ids a whole-grid query returns, with their counts.
std::map<int, int> idsInGrid(CloudField& f) {
    std::vector<int> out(kMaxClouds * 2);
    const int n = f.grid().query(0, 0, kCloudCellsAcross, kCloudCellsDown, out.data(), int(out.size()));
    std::map<int, int> ids;
    for (int i = 0; i < n; ++i) ++ids[out[size_t(i)]];
    return ids;
}

int alphaOf(uint32_t colour) { return int(colour >> 24); }

// Where each drawn triangle's quad stands: the middle of its longest edge,
// the quad's diagonal. The clouds are drawn in world metres.
std::vector<Vector3> quadCentres(const RecordingDevice& device) {
    std::vector<Vector3> out;
    for (const RecordedTriangle& t : device.triangles()) {
        int longest = 0;
        float most = -1;
        for (int e = 0; e < 3; ++e) {
            const float l = length(t.v[(e + 1) % 3].position - t.v[e].position);
            if (l > most) {
                most = l;
                longest = e;
            }
        }
        out.push_back((t.v[longest].position + t.v[(longest + 1) % 3].position) * 0.5f);
    }
    return out;
}

// The quad centres' horizontal places, to the metre.
std::set<std::pair<long, long>> placesOf(const RecordingDevice& device) {
    std::set<std::pair<long, long>> places;
    for (const Vector3& c : quadCentres(device)) places.insert({std::lround(c.x), std::lround(c.z)});
    return places;
}

TEST(CloudField, AmountIsClampedToOneToFiveHundredTimesFour) {
    const struct {
        int amount, clouds;
    } cases[] = {{-5, 4}, {0, 4}, {1, 4}, {200, 800}, {500, 2000}, {501, 2000}, {1 << 30, 2000}};
    for (const auto& c : cases) EXPECT_EQ(cloudsForAmount(c.amount), c.clouds) << c.amount;
    // More than 2000 requested still makes at most 2000.
    CrtRandom random(3);
    CloudField f(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, 5000, 0xffffffff, &random);
    // 5000 asked, 2000 tried; some land in full cells and are not made.
    EXPECT_LE(f.cloudCount(), kMaxClouds);
    EXPECT_GT(f.cloudCount(), kMaxClouds * 8 / 10);
}

TEST(CloudField, ScatterDrawsFourNumbersPerCloudInTheFieldsRanges) {
    CrtRandom random(99), replay(99);
    CloudField f(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, 40, 0xff808080, &random);
    ASSERT_EQ(f.cloudCount(), 40);
    for (int id = 1; id <= 40; ++id) {
        const int r1 = replay.next(), r2 = replay.next(), r3 = replay.next(), r4 = replay.next();
        const Cloud* c = f.cloud(id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->id, id);
        EXPECT_FLOAT_EQ(c->x, float(r1) * kW / 32767.0f);
        EXPECT_FLOAT_EQ(c->y, float(r2) * 0.1678518f + 4000);
        EXPECT_FLOAT_EQ(c->z, -(float(r3) * kW / 32767.0f));
        EXPECT_EQ(c->kind, r4 & 7);
        EXPECT_GE(c->y, 4000);
        EXPECT_LE(c->y, 9500.5f);
        int cx = -1, cz = -1;
        f.cellOf(&cx, &cz, id);
        EXPECT_EQ(cx, std::min(int(c->x / kCloudCellSize), 31));
        EXPECT_EQ(cz, std::min(int(-c->z / kCloudCellSize), 31));
        EXPECT_EQ(c->vertices[0].diffuse, 0xff808080u);
    }
    EXPECT_EQ(f.cloud(0), nullptr);
    EXPECT_EQ(f.cloud(41), nullptr);
    EXPECT_EQ(f.wind(), kCloudWind);
}

TEST(CloudField, RefusedCloudsLeaveNoGapInTheIds) {
    SmallField small(16);
    CloudField& f = small.field;
    // Every scattered cloud went to (0, 0): three fit in its list, the
    // other thirteen were refused.
    EXPECT_EQ(f.cloudCount(), 3);
    EXPECT_EQ(f.addCloud(100, 5000, -100, 1), 1);  // the cell is full
    EXPECT_EQ(f.cloudCount(), 3);
    EXPECT_EQ(f.addCloud(20000, 5000, -100, 2), 0);
    ASSERT_EQ(f.cloudCount(), 4);
    EXPECT_EQ(f.cloud(4)->cellX, 2);
    EXPECT_EQ(f.cloud(4)->kind, 2);
    EXPECT_EQ(idsInGrid(f), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

// Where one cloud, alone at (x, altitude, z), is drawn from an eye at
// horizontal distance dist along +x.
struct OneCloud {
    explicit OneCloud(uint32_t colour = 0xffffffff) : small(1, colour) {
        f = &small.field;
        f->setWind(0);
        c = f->cloud(1);
        c->x = 150000;
        c->z = -150000;
        c->y = 6000;
        // Moved by hand: registered again in its new cell.
        f->grid().remove(0, 0, 1);
        c->cellX = f->shape().cellX(c->x);
        c->cellZ = f->shape().cellZ(c->z);
        f->grid().insert(c->cellX, c->cellZ, 1);
    }
    const RecordedDraw& drawAt(float dist) {
        device.clearLists();
        f->render(device, c->x - dist, c->z, 1.0f / 60);
        EXPECT_EQ(device.draws().size(), 1u) << dist;
        return device.draws().at(0);
    }
    std::vector<int> alphas() const {
        std::vector<int> a;
        for (const RecordedTriangle& t : device.triangles())
            for (const RecordedVertex& v : t.v) a.push_back(alphaOf(v.diffuse));
        return a;
    }
    SmallField small;
    CloudField* f = nullptr;
    Cloud* c = nullptr;
    RecordingDevice device;
};

TEST(CloudField, BandsChooseTheQuadsTheirAlphasAndTheHeight) {
    OneCloud one;
    const struct {
        float dist;
        int vertices, triangles;
        int flatAlpha, facingAlpha;  // -1: that quad is not drawn
    } cases[] = {
        {4000, 4, 4, 255, -1},   {5000, 8, 6, 255, 0},    {7500, 8, 6, 255, 127},
        {10000, 8, 6, 255, 255}, {20000, 8, 6, 255, 255}, {30000, 8, 6, 254, 255},
        {35000, 8, 6, 127, 255}, {40000, 4, 2, -1, 255},  {60000, 4, 2, -1, 255},
    };
    for (const auto& k : cases) {
        const RecordedDraw& d = one.drawAt(k.dist);
        EXPECT_EQ(d.vertexCount, k.vertices) << k.dist;
        EXPECT_EQ(d.triangleCount, k.triangles) << k.dist;
        EXPECT_EQ(d.format, kCloudVertexFormat);
        EXPECT_EQ(d.stride, 24);
        EXPECT_EQ(d.fog, 0u);
        EXPECT_EQ(d.textures[0], one.small.textures.at(one.c->kind));
        // The distance is horizontal plus 0.1 m; far clouds sink.
        const float dist = k.dist + 0.1f;
        const float h = dist < 10000 ? 6000.0f : 6000.0f * 160000 / (dist + 150000);
        EXPECT_EQ(std::memcmp(&d.world, &kIdentity, sizeof(Matrix)), 0) << k.dist;
        for (const Vector3& centre : quadCentres(one.device)) {
            EXPECT_NEAR(centre.y, h, 0.01f) << k.dist;
            EXPECT_NEAR(centre.x, one.c->x, 0.02f) << k.dist;
            EXPECT_NEAR(centre.z, one.c->z, 0.02f) << k.dist;
        }
        // The vertices as drawn: the horizontal quad lies at the cloud's
        // height, the facing one reaches 2000 m above and below it.
        std::set<int> flat, facing;
        for (const RecordedTriangle& t : one.device.triangles())
            for (const RecordedVertex& v : t.v)
                (std::fabs(v.position.y - h) < 0.5f ? flat : facing).insert(alphaOf(v.diffuse));
        EXPECT_EQ(flat, k.flatAlpha < 0 ? std::set<int>{} : std::set<int>{k.flatAlpha}) << k.dist;
        EXPECT_EQ(facing, k.facingAlpha < 0 ? std::set<int>{} : std::set<int>{k.facingAlpha}) << k.dist;
    }
}

TEST(CloudField, CameraJumpsLeaveNoQuadAtAStaleAlpha) {
    // Far out the horizontal quad fades to 0, near in the facing one: a
    // jump across the bands brings both back whole.
    const struct {
        float from, to;
        int vertices;
        int alpha;  // of every vertex drawn after the jump
    } jumps[] = {{39999, 20000, 8, 255},
                 {50000, 20000, 8, 255},
                 {5001, 20000, 8, 255},
                 {4000, 20000, 8, 255},
                 {50000, 3000, 4, 255}};
    for (const auto& j : jumps) {
        OneCloud one;
        one.drawAt(j.from);
        const RecordedDraw& d = one.drawAt(j.to);
        EXPECT_EQ(d.vertexCount, j.vertices);
        for (int a : one.alphas()) EXPECT_EQ(a, j.alpha) << j.from << " -> " << j.to;
    }
}

TEST(CloudField, FadesScaleWithTheCloudColoursAlpha) {
    OneCloud one(0x80a0b0c0);
    one.drawAt(20000);
    for (const RecordedTriangle& t : one.device.triangles())
        for (const RecordedVertex& v : t.v) EXPECT_EQ(v.diffuse, 0x80a0b0c0u);
    one.drawAt(7500);
    const std::vector<int> drawn = one.alphas();
    const std::set<int> a(drawn.begin(), drawn.end());
    EXPECT_EQ(a, (std::set<int>{0x80, 0x40}));
}

TEST(CloudField, FacingQuadStandsAcrossTheLineOfSight) {
    OneCloud one;
    for (float bearing : {0.3f, 1.7f, 3.0f, 4.4f, 5.9f}) {
        one.device.clearLists();
        const float eyeX = one.c->x - 20000 * std::cos(bearing), eyeZ = one.c->z - 20000 * std::sin(bearing);
        one.f->render(one.device, eyeX, eyeZ, 0);
        const Cloud& c = *one.c;
        const Vector3 across = c.vertices[4].position - c.vertices[5].position;
        EXPECT_NEAR(across.x * std::cos(bearing) + across.z * std::sin(bearing), 0, 1) << bearing;
        EXPECT_NEAR(length(Vector3{across.x, 0, across.z}), 11000, 1) << bearing;
        // Its front faces the eye: clockwise as the eye sees it, the winding
        // Direct3D keeps (left-handed, so the cross product points at the eye).
        const RecordedTriangle& t = one.device.triangles().back();
        const Vector3 normal = cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position);
        const Vector3 toEye = Vector3{eyeX, 0, eyeZ} - t.v[0].position;
        EXPECT_GT(dot(normal, toEye), 0) << bearing;
    }
}

TEST(CloudField, WithoutTheCloudSheetCloudsDriftUndrawn) {
    SmallField small(3);
    CloudField& f = small.field;
    f.setTextures(nullptr);  // no "pack\\clouds.bmp"
    const float x = f.cloud(1)->x;
    RecordingDevice device;
    f.render(device, 0, 0, 1);
    EXPECT_TRUE(device.draws().empty());
    EXPECT_EQ(f.frameStats().drawn, 0);
    EXPECT_EQ(f.frameStats().drifted, 3);
    EXPECT_NEAR(f.cloud(1)->x - x, 40, 0.05f);
}

TEST(CloudField, DriftGrowsWithAltitudeAndTheFrameTimeStopsAtTenSeconds) {
    const struct {
        float dt, altitude, moved;
    } cases[] = {{1, 4000, 40}, {1, 9500, 95}, {2, 5000, 100}, {10, 5000, 500}, {100, 5000, 500}, {-3, 5000, 0}};
    for (const auto& k : cases) {
        OneCloud one;
        one.c->y = k.altitude;
        one.f->setWind(50);
        const float x = one.c->x, z = one.c->z;
        RecordingDevice device;
        one.f->render(device, x, z, k.dt);
        EXPECT_NEAR(one.c->x - x, k.moved, 0.05f) << k.dt << " " << k.altitude;
        EXPECT_NEAR(one.c->z - z, k.moved, 0.05f) << k.dt << " " << k.altitude;
    }
}

TEST(CloudField, WrapsAtTheFieldsEdgesIntoTheFirstCells) {
    OneCloud one;
    one.f->setWind(50);
    Cloud& c = *one.c;
    one.f->grid().remove(c.cellX, c.cellZ, 1);
    c.x = kW - 10;
    c.z = -20;
    c.y = 5000;  // 50 m in a second
    c.cellX = 31;
    c.cellZ = 0;
    ASSERT_EQ(one.f->grid().insert(31, 0, 1), kGridDone);
    RecordingDevice device;
    one.f->render(device, 0, 0, 1);
    EXPECT_NEAR(c.x, 40, 0.05f);
    EXPECT_NEAR(c.z, 30 - kW, 0.05f);
    EXPECT_EQ(c.cellX, 0);
    EXPECT_EQ(c.cellZ, 31);
    EXPECT_EQ(idsInGrid(*one.f), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(one.f->grid().remove(0, 31, 1), kGridDone);
    // Against the wind the other way round.
    ASSERT_EQ(one.f->grid().insert(0, 31, 1), kGridDone);
    one.f->setWind(-50);
    one.f->render(device, 0, 0, 1);
    EXPECT_NEAR(c.x, kW - 10, 0.05f);
    EXPECT_NEAR(c.z, -20, 0.05f);
    EXPECT_EQ(c.cellX, 31);
    EXPECT_EQ(c.cellZ, 0);
    // A position on the far edge still maps into the grid.
    EXPECT_EQ(one.f->shape().cellX(kW), 31);
    EXPECT_EQ(one.f->shape().cellZ(-kW), 31);
}

TEST(CloudField, MoveIntoAFullCellKeepsTheCloudWhereTheGridHoldsIt) {
    // Clouds 1 to 3 fill cell (0, 0); cloud 4 drifts into it against the
    // wind from cell (1, 0), is refused, and stays registered in (1, 0).
    SmallField small(4);
    CloudField& f = small.field;
    ASSERT_EQ(f.addCloud(kCloudCellSize + 20, 5000, -100, 3), 0);
    Cloud& c = *f.cloud(4);
    f.setWind(-50);
    for (Cloud* other : {f.cloud(1), f.cloud(2), f.cloud(3)}) other->y = 0;  // they stay put
    RecordingDevice device;
    for (int frame = 1; frame <= 2; ++frame) {
        f.render(device, c.x, c.z, 1);
        EXPECT_EQ(f.frameStats().refusedMoves, 1) << frame;
        EXPECT_NEAR(c.x, kCloudCellSize + 20 - 50 * frame, 0.05f);  // the position moves on
        EXPECT_NEAR(c.z, -100 - 50 * frame, 0.05f);
        EXPECT_EQ(c.cellX, 1);  // the registration does not
        int cx = -1, cz = -1;
        f.cellOf(&cx, &cz, 4);
        EXPECT_EQ(cx, 1);
        EXPECT_EQ(cz, 0);
        EXPECT_EQ(idsInGrid(f), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    }
    EXPECT_EQ(f.grid().remove(1, 0, 4), kGridDone);
    EXPECT_EQ(idsInGrid(f), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(CloudField, CloudAtTheSeamIsDrawnTwiceButDriftsOnce) {
    OneCloud one;
    one.f->setWind(50);
    Cloud& c = *one.c;
    one.f->grid().remove(c.cellX, c.cellZ, 1);
    // Window origin cell 4: coarse slot 0 (cells 0 to 7) lies on the seam.
    c.x = 2.5f * kCloudCellSize;
    c.z = -2.5f * kCloudCellSize;
    c.y = 5000;
    c.cellX = 2;
    c.cellZ = 2;
    ASSERT_EQ(one.f->grid().insert(2, 2, 1), kGridDone);
    const float eyeX = 20.5f * kCloudCellSize, eyeZ = -20.5f * kCloudCellSize;
    RecordingDevice device;
    const float x = c.x;
    one.f->render(device, eyeX, eyeZ, 1);
    EXPECT_EQ(one.f->frameStats().drawn, 4);  // all four rectangles overlap slot 0
    EXPECT_EQ(one.f->frameStats().drifted, 1);
    EXPECT_NEAR(c.x - x, 50, 0.05f);
    const long x0 = std::lround(c.x), z0 = std::lround(c.z), w = std::lround(kW);
    EXPECT_EQ(placesOf(device),
              (std::set<std::pair<long, long>>{{x0, z0}, {x0 + w, z0}, {x0, z0 - w}, {x0 + w, z0 - w}}));
}

// The C generator with every fourth number (the kind) made 0.
class OneKindRandom final : public RandomSource {
public:
    int next() override { return ++n_ % 4 == 0 ? 0 : random_.next(); }

private:
    CrtRandom random_{17};
    int n_ = 0;
};

TEST(CloudField, CloudsInARowWithOneTextureShareADrawInTheirOrder) {
    // Eye over cell (16, 16): the window is the whole grid in one query,
    // so the clouds come in the order a whole-grid query gives.
    CrtRandom mixed(4);
    OneKindRandom oneKind;
    const struct {
        const char* name;
        RandomSource* random;
    } cases[] = {{"eight kinds", &mixed}, {"one kind, fuller than a batch", &oneKind}};
    for (const auto& k : cases) {
        CloudField f(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, 400, 0xffffffff, k.random);
        FakeTextures textures;
        textures.give(f);
        f.setWind(0);
        std::vector<int> order(kMaxClouds);
        order.resize(size_t(f.grid().query(0, 0, kCloudCellsAcross, kCloudCellsDown, order.data(), kMaxClouds)));
        ASSERT_EQ(int(order.size()), f.cloudCount()) << k.name;
        RecordingDevice device;
        const float eyeX = 16.5f * kCloudCellSize, eyeZ = -16.5f * kCloudCellSize;
        f.render(device, eyeX, eyeZ, 0);

        // Each cloud's triangles by its band: both quads, the horizontal
        // one near, the facing one far.
        const auto trianglesOf = [&](const Cloud& c) {
            const float dist = std::hypot(c.x - eyeX, c.z - eyeZ) + 0.1f;
            return dist < kCloudFacingFadeStart ? 4 : dist < kCloudFlatFadeEnd ? 6 : 2;
        };
        // The draws a draw per cloud becomes: a new one where the kind
        // changes or the batch has no room for the cloud's quads.
        struct Run {
            int kind, clouds, vertices, indices;
        };
        std::vector<Run> runs;
        for (int id : order) {
            const Cloud& c = *f.cloud(id);
            const int triangles = trianglesOf(c), vertices = triangles == 6 ? 8 : 4;
            if (runs.empty() || runs.back().kind != c.kind || runs.back().vertices + vertices > kCloudBatchClouds * 8 ||
                runs.back().indices + 3 * triangles > kCloudBatchClouds * kCloudIndexCount)
                runs.push_back({c.kind, 0, 0, 0});
            ++runs.back().clouds;
            runs.back().vertices += vertices;
            runs.back().indices += 3 * triangles;
        }
        ASSERT_EQ(device.draws().size(), runs.size()) << k.name;
        EXPECT_EQ(f.frameStats().draws, int(runs.size())) << k.name;
        EXPECT_EQ(f.frameStats().drawn, f.cloudCount()) << k.name;
        if (k.random == &oneKind) {
            EXPECT_GT(runs.size(), 1u) << k.name << ": no batch was full";
        }

        // Every triangle in the clouds' order, each under its own texture.
        const std::vector<Vector3> centres = quadCentres(device);
        size_t t = 0;
        for (size_t r = 0, next = 0; r < runs.size(); ++r) {
            const RecordedDraw& d = device.draws()[r];
            EXPECT_EQ(d.textures[0], textures.at(runs[r].kind)) << k.name << " draw " << r;
            EXPECT_EQ(std::memcmp(&d.world, &kIdentity, sizeof(Matrix)), 0) << k.name;
            for (int c = 0; c < runs[r].clouds; ++c, ++next) {
                const Cloud& cloud = *f.cloud(order[next]);
                for (int i = 0, triangles = trianglesOf(cloud); i < triangles; ++i, ++t) {
                    ASSERT_LT(t, centres.size()) << k.name;
                    EXPECT_EQ(device.triangles()[t].draw, int(r)) << k.name;
                    EXPECT_NEAR(centres[t].x, cloud.x, 0.05f) << k.name << " cloud " << cloud.id;
                    EXPECT_NEAR(centres[t].z, cloud.z, 0.05f) << k.name << " cloud " << cloud.id;
                }
            }
        }
        EXPECT_EQ(t, centres.size()) << k.name;
    }
}

TEST(CloudField, WindowFollowsTheEyeAcrossCopiesOfTheField) {
    // Wherever the eye is, each cloud is drawn in the copy of the field
    // that puts it within the 32 x 32 cells around the eye.
    CrtRandom random(5);
    CloudField f(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, 60, 0xffffffff, &random);
    FakeTextures textures;
    textures.give(f);
    f.setWind(0);
    RecordingDevice device;
    const float eyes[][2] = {{0, 0}, {1e6f, -3e5f}, {-7e5f, 2.2e6f}, {-1.44e5f, 1.44e5f}, {4e7f, -4e7f}};
    for (const auto& eye : eyes) {
        device.clearLists();
        f.render(device, eye[0], eye[1], 0);
        for (const Vector3& centre : quadCentres(device)) {
            const float dx = centre.x - eye[0], dz = centre.z - eye[1];
            // Inside the window, give or take the slots it overlaps partly.
            EXPECT_LT(std::fabs(dx), 25 * kCloudCellSize) << eye[0] << " " << eye[1];
            EXPECT_LT(std::fabs(dz), 25 * kCloudCellSize) << eye[0] << " " << eye[1];
        }
        EXPECT_GE(f.frameStats().drawn, f.cloudCount());
        EXPECT_EQ(f.frameStats().drifted, f.cloudCount());
    }
}

TEST(CloudField, ManyFramesKeepEveryIdOnceAtItsRegisteredCell) {
    // 2000 clouds, 10,000 frames, the eye jumping now and then, frame times
    // up to well past the ten-second limit, the wind turning: the grid must
    // hold every id exactly once, in the cell the cloud says.
    CrtRandom random(2026);
    CloudField f(kCloudCellsAcross, kCloudCellsDown, kCloudCellSize, kMaxClouds, 0xffffffff, &random);
    // The scatter's tries leave some cells full and some clouds unmade; more
    // tries fill the field up to 2000.
    std::mt19937 place(3);
    std::uniform_real_distribution<float> across(0, kW);
    while (f.cloudCount() < kMaxClouds) f.addCloud(across(place), 6000, -across(place), int(place() & 7));
    FakeTextures textures;
    textures.give(f);
    RecordingDevice device(0, false);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> anywhere(-2e6f, 2e6f);
    float eyeX = 1000, eyeZ = 1000;
    long long refused = 0, background = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        if (frame % 97 == 0) {
            eyeX = anywhere(rng);
            eyeZ = anywhere(rng);
        }
        if (frame % 1000 == 0) f.setWind(frame % 2000 == 0 ? 50.0f : -80.0f);
        eyeX += 30;
        const float dt = frame % 500 == 499 ? 40.0f : (frame % 7 == 0 ? 0.5f : 1.0f / 30);
        device.clearLists();
        f.render(device, eyeX, eyeZ, dt);
        refused += f.frameStats().refusedMoves;
        background += f.frameStats().background;
        ASSERT_GE(f.frameStats().drawn, kMaxClouds) << frame;
        if (frame % 1000 == 999) {
            const std::map<int, int> ids = idsInGrid(f);
            ASSERT_EQ(int(ids.size()), kMaxClouds) << frame;
            for (const auto& [id, n] : ids) ASSERT_EQ(n, 1) << "id " << id << " frame " << frame;
        }
    }
    EXPECT_GT(refused, 0) << "no move was refused: the walk did not test that path";
    EXPECT_EQ(background, 0) << "the 32 x 32 window draws every cloud";
    for (int id = 1; id <= f.cloudCount(); ++id) {
        const Cloud& c = *f.cloud(id);
        ASSERT_GE(c.x, 0);
        ASSERT_LT(c.x, kW);
        ASSERT_LE(c.z, 0);
        ASSERT_GT(c.z, -kW);
        int cx = -1, cz = -1;
        f.cellOf(&cx, &cz, id);
        ASSERT_EQ(cx, c.cellX);
        ASSERT_EQ(cz, c.cellZ);
        // Removing each id at its registered cell succeeds (removal compares
        // ids, so an id held elsewhere is not found) ...
        ASSERT_EQ(f.grid().remove(c.cellX, c.cellZ, id), kGridDone) << "id " << id;
    }
    // ... and leaves nothing behind.
    EXPECT_TRUE(idsInGrid(f).empty());
}

TEST(CloudField, BackgroundPassDriftsTheCloudsOutsideALargerWindow) {
    // 64 x 64 cells: the window sees a quarter; the others drift 100 a
    // frame with the time gathered for their batch.
    CrtRandom random(8);
    CloudField f(64, 64, kCloudCellSize, 300, 0xffffffff, &random);
    ASSERT_EQ(f.cloudCount(), 300);
    FakeTextures textures;
    textures.give(f);
    std::vector<float> x0(301);
    for (int id = 1; id <= 300; ++id) x0[size_t(id)] = f.cloud(id)->x;
    RecordingDevice device(0, false);
    const int frames = 9;
    std::vector<int> timesDrawn(301);
    for (int i = 0; i < frames; ++i) {
        device.clearLists();
        f.render(device, 16 * kCloudCellSize, -16 * kCloudCellSize, 1);
        EXPECT_LE(f.frameStats().background, kCloudBatchSize);
        EXPECT_GT(f.frameStats().drawn, 0);
        EXPECT_LT(f.frameStats().drawn, 300);
        // The window pass stamps what it drifted and drew this frame.
        for (int id = 1; id <= 300; ++id) timesDrawn[size_t(id)] += f.cloud(id)->driftedFrame == unsigned(i + 1);
    }
    const float w = 64 * kCloudCellSize;
    int inView = 0, outOfView = 0;
    for (int id = 1; id <= 300; ++id) {
        const Cloud& c = *f.cloud(id);
        float moved = c.x - x0[size_t(id)];
        if (moved < 0) moved += w;
        const float perSecond = c.y * 0.01f;
        if (timesDrawn[size_t(id)] == frames) {
            ++inView;
            EXPECT_NEAR(moved, perSecond * frames, 0.5f) << id;
        } else if (timesDrawn[size_t(id)] == 0) {
            ++outOfView;
            EXPECT_GT(moved, 0) << id << ": never drifted";
            EXPECT_LE(moved, perSecond * (frames + 3)) << id;
        }
    }
    EXPECT_GT(inView, 0);
    EXPECT_GT(outOfView, 0);
}

}  // namespace
