// The camera's saved image: layout, round trip and the mending of damage.
#include "tests/source/camera_test_fixture.h"

#include <cstring>
#include <random>
#include <vector>

#include "coms/bytestream.h"

namespace {

// The writer appends to the vector, so its final size is the image size. EXPECT is used because
// ASSERT needs a function that returns void.
std::vector<uint8_t> imageOf(const Camera& camera_) {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    EXPECT_TRUE(camera_.writePayload(out));
    return bytes;
}

// The copy avoids reading a float through a byte pointer, which may be misaligned.
float floatAt(const std::vector<uint8_t>& b, size_t offset) {
    float v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Puts the number together from its lowest byte upward, the reverse of putInt.
int32_t intAt(const std::vector<uint8_t>& b, size_t offset) {
    return int32_t(uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
                   uint32_t(b[offset + 3]) << 24);
}

// Copies the bit pattern unchanged, so NaN and infinity can be planted in an image.
void putFloat(std::vector<uint8_t>& b, size_t offset, float v) { std::memcpy(b.data() + offset, &v, 4); }

void putInt(std::vector<uint8_t>& b, size_t offset, int32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Byte offsets of the fields that the tests read or damage.
constexpr size_t kHold = 76, kFollow = 96, kWorld = 128, kOrientation = 320, kView = 400, kViews = 404;
// A saved view takes 68 bytes: a 4-byte distance, then 16 floats of matrix. View 3 starts at 404 +
// 3 x 68 = 608, and its matrix at 612.
constexpr size_t viewOffset(int i) { return kViews + 68 * size_t(i); }

void expectMatrixEq(const Matrix& a, const Matrix& b, float tol) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

// The fields get different values, so that a value written at a wrong offset shows up.
TEST_F(CameraTest, ImageLayout) {
    camera_.viewOrientation = matrixRotationY(0.5f) * matrixTranslation(1200, 340, 5600);
    camera_.worldMatrix = camera_.viewOrientation;
    camera_.holdAltitude = 777;
    camera_.followDistance = 123;
    camera_.viewIndex = 5;
    camera_.savedViews[3].followDistance = 250;
    const auto b = imageOf(camera_);
    ASSERT_EQ(b.size(), size_t(Camera::kImageSize));
    EXPECT_EQ(intAt(b, 4), 1328);
    EXPECT_EQ(intAt(b, 12), 0x26);  // forward: Up
    // Key codes take 4 bytes apiece from offset 12, so entry 12 lies at 12 + 48 = 60.
    EXPECT_EQ(intAt(b, 12 + 4 * 12), 'R');
    EXPECT_EQ(floatAt(b, kHold), 777);
    EXPECT_EQ(floatAt(b, kFollow), 123);
    // The eye: the world matrix's position row, and the view orientation's.
    EXPECT_EQ(floatAt(b, kWorld + 48), 1200);
    // The matrix is stored row by row, 16 bytes a row, so the position row starts at +48 with y at
    // +52 and z at +56.
    EXPECT_EQ(floatAt(b, kWorld + 52), 340);
    EXPECT_EQ(floatAt(b, kWorld + 56), 5600);
    EXPECT_EQ(floatAt(b, kOrientation + 48), 1200);
    EXPECT_EQ(floatAt(b, kOrientation + 56), 5600);
    EXPECT_EQ(intAt(b, kView), 5);
    EXPECT_EQ(floatAt(b, viewOffset(3)), 250);
    EXPECT_EQ(floatAt(b, viewOffset(3) + 4), 1);  // identity orientation
    // The field of view follows the eight saved views directly: 404 + 8 x 68 = 948.
    EXPECT_EQ(floatAt(b, 948), camera_.fieldOfView);
}

TEST_F(CameraTest, WriteFailsCleanlyIntoASmallBuffer) {
    uint8_t small[1000];
    ByteWriter out(small, sizeof small);
    EXPECT_FALSE(camera_.writePayload(out));
    // A buffer of exactly the image size must be enough; this catches a limit check that is off by
    // one.
    uint8_t exact[Camera::kImageSize];
    ByteWriter fits(exact, sizeof exact);
    EXPECT_TRUE(camera_.writePayload(fits));
}

TEST_F(CameraTest, RoundTripRestoresTheReadFields) {
    camera_.viewOrientation = matrixRotationX(0.2f) * matrixRotationY(2.0f) * matrixTranslation(-300, 900, 41000);
    camera_.holdAltitude = 640;
    camera_.followDistance = 75;
    // The current orientation differs from the one stored for view 6, so restoring must keep the
    // two apart.
    camera_.viewIndex = 6;
    for (int i = 0; i < Camera::kViewCount; ++i) {
        camera_.savedViews[i].followDistance = 40.0f + i;
        camera_.savedViews[i].orientation = matrixRotationZ(0.1f * i) * matrixTranslation(float(i), 10, 20);
    }
    const auto b = imageOf(camera_);

    Camera restored;
    ByteReader in(b.data(), b.size());
    ASSERT_EQ(restored.restorePayload(in), 0);
    // The reader must end right behind the image, because other data may follow it.
    EXPECT_EQ(in.position(), size_t(Camera::kImageSize));
    EXPECT_EQ(restored.viewIndex, 6);
    EXPECT_EQ(restored.holdAltitude, 640);
    EXPECT_EQ(restored.followDistance, 75);
    // A small tolerance is needed because restoring makes the rows orthonormal again, which can
    // change the last digits.
    expectMatrixEq(restored.viewOrientation, camera_.viewOrientation, 1e-5f);
    for (int i = 0; i < Camera::kViewCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(restored.savedViews[i].followDistance, 40.0f + i);
        expectMatrixEq(restored.savedViews[i].orientation, camera_.savedViews[i].orientation, 1e-5f);
    }
    // What is not read back keeps the live values.
    expectVectorNear(restored.eyePosition(), {50000, 5000, 50000}, 0);
}

TEST_F(CameraTest, SavedFreeViewIsWhereTheNextRunStarts) {
    keyState.press(vk::kUp);
    fly(2);
    keyState.clearAll();
    const Vector3 eye = camera_.eyePosition();
    // Two seconds from rest with a 2 s time constant cover about 200 x (1 - 0.632) = 74 m. The
    // check makes sure that the eye has really left its default place.
    ASSERT_GT(eye.z, 50050);
    const auto b = imageOf(camera_);
    EXPECT_EQ(floatAt(b, kWorld + 56), eye.z);

    Camera next;
    FakeCameraWorld ground;
    next.setWorld(&ground);
    ByteReader in(b.data(), b.size());
    ASSERT_EQ(next.restorePayload(in), 0);
    next.holdAltitude = eye.y;  // hold it still for the comparison
    // Restoring leaves the eye alone; the first update moves it to the saved view orientation.
    next.update(0.01f);
    expectVectorNear(next.eyePosition(), eye, 0.05f);
}

TEST_F(CameraTest, DamagedImagesAreMended) {
    const float nan = std::nanf("");
    // For integer fields the value is converted to int32. 2e9 still fits, below the limit of
    // 2147483647.
    struct Case {
        const char* name;
        size_t offset;
        bool isInt;
        float value;
        // what to check afterwards
        int view;
        float follow, hold;
    };
    // A bad view becomes 0, a bad follow distance 90 and a bad hold altitude 0, while the two
    // undamaged fields keep 3, 75 or 640. View 7 and a hold altitude of exactly 30000 are the last
    // valid values and must stay.
    const Case cases[] = {
        {"view 8", kView, true, 8, 0, 75, 640},
        {"view -1", kView, true, -1, 0, 75, 640},
        {"view huge", kView, true, 2e9f, 0, 75, 640},
        {"view 7 kept", kView, true, 7, 7, 75, 640},
        {"follow NaN", kFollow, false, nan, 3, 90, 640},
        {"follow negative", kFollow, false, -5, 3, 90, 640},
        {"follow huge", kFollow, false, 1e9f, 3, 90, 640},
        {"follow infinite", kFollow, false, INFINITY, 3, 90, 640},
        {"hold NaN", kHold, false, nan, 3, 75, 0},
        {"hold above ceiling", kHold, false, 1e6f, 3, 75, 0},
        {"hold far below", kHold, false, -1e7f, 3, 75, 0},
        {"hold at ceiling kept", kHold, false, 30000, 3, 75, 30000},
    };
    camera_.holdAltitude = 640;
    camera_.followDistance = 75;
    camera_.viewIndex = 3;
    const auto good = imageOf(camera_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so faults don't add up.
        auto b = good;
        if (c.isInt)
            putInt(b, c.offset, int32_t(c.value));
        else
            putFloat(b, c.offset, c.value);
        Camera restored;
        ByteReader in(b.data(), b.size());
        ASSERT_EQ(restored.restorePayload(in), 0);
        EXPECT_EQ(restored.viewIndex, c.view);
        EXPECT_EQ(restored.followDistance, c.follow);
        EXPECT_EQ(restored.holdAltitude, c.hold);
        // A restored index must be usable for loading and storing views.
        restored.selectView(restored.viewIndex);
        keyState.press('C');
        // C must lead to a follow view from whatever index was restored: 0 and 7 both go to 1, and
        // 3 goes to 4.
        restored.update(0.01f);
        EXPECT_GE(restored.viewIndex, 1);
        EXPECT_LE(restored.viewIndex, 7);
    }
}

TEST_F(CameraTest, DamagedMatricesAreMended) {
    const auto good = imageOf(camera_);
    const float nan = std::nanf("");

    // Non-finite entries: the saved view falls back to identity, the view
    // orientation to the live world matrix.
    auto b = good;
    // The 4 skips the distance. Float 5 is m[1][1], and float 13 in the next line is m[3][1], the
    // height: a bad position discards the matrix just as a bad axis does.
    putFloat(b, viewOffset(2) + 4 + 4 * 5, nan);
    putFloat(b, viewOffset(4) + 4 + 4 * 13, INFINITY);
    putFloat(b, viewOffset(6) + 4, nan);
    putFloat(b, viewOffset(6), nan);  // its distance too
    putFloat(b, kOrientation + 4 * 2, -INFINITY);
    Camera restored;
    // A live matrix unlike both the default and the identity shows where the fallback comes from.
    restored.worldMatrix = matrixTranslation(4, 5, 6);
    ByteReader in(b.data(), b.size());
    ASSERT_EQ(restored.restorePayload(in), 0);
    for (int i : {2, 4, 6}) expectMatrixEq(restored.savedViews[i].orientation, matrixIdentity(), 0);
    EXPECT_EQ(restored.savedViews[6].followDistance, 90);
    expectMatrixEq(restored.viewOrientation, matrixTranslation(4, 5, 6), 0);

    // Finite but bent: rows re-orthonormalised, fourth column restored,
    // positions out of range moved to (0, 100, 0).
    b = good;
    // Forward is merely too long, so its direction must survive. The up row loses its lean, and
    // the fourth column returns to 0, 0, 0, 1.
    Matrix bent = matrixIdentity();
    bent.setRow(0, {3, 0, 0});
    bent.setRow(1, {0.2f, 2, 0});  // leans toward right, longer than 1
    bent.setRow(2, {0, 0, 5});
    bent.m[0][3] = 7;
    bent.m[3][3] = 9;
    bent.setPosition({1e12f, 0, 0});
    Matrix flat = matrixIdentity();
    flat.setRow(1, {0, 0, 1});  // up along forward: no right axis
    flat.setPosition({0, 0, 0});
    for (int i = 0; i < 16; ++i) {
        putFloat(b, viewOffset(1) + 4 + 4 * size_t(i), (&bent.m[0][0])[i]);
        putFloat(b, viewOffset(3) + 4 + 4 * size_t(i), (&flat.m[0][0])[i]);
    }
    Camera mended;
    ByteReader in2(b.data(), b.size());
    ASSERT_EQ(mended.restorePayload(in2), 0);
    const Matrix& m1 = mended.savedViews[1].orientation;
    expectOrthonormal(m1);
    expectVectorNear(m1.forward(), {0, 0, 1}, 1e-5f);
    EXPECT_EQ(m1.m[0][3], 0);
    EXPECT_EQ(m1.m[3][3], 1);
    expectVectorNear(m1.position(), {0, 100, 0}, 0);
    const Matrix& m3 = mended.savedViews[3].orientation;
    // With up along forward their cross product is zero, so no right axis can be derived and (1,
    // 0, 0) takes its place.
    expectVectorNear(m3.right(), {1, 0, 0}, 0);
    expectOrthonormal(m3);
    // The position written was the origin, and it is replaced as well. The identity fallback
    // above, in contrast, keeps its zero position.
    expectVectorNear(m3.position(), {0, 100, 0}, 0);
}

TEST_F(CameraTest, ShortImageChangesNothing) {
    camera_.viewIndex = 4;
    auto b = imageOf(camera_);
    Camera restored;
    // Nothing at all, a cut just before the view number, and one byte short of complete.
    for (size_t size : {size_t(0), size_t(400), size_t(Camera::kImageSize - 1)}) {
        ByteReader in(b.data(), size);
        EXPECT_EQ(restored.restorePayload(in), -1) << size;
        // A failed restore must take no bytes from the reader. The same camera is used for each
        // size, so even a partial change would be noticed here or in the next pass.
        EXPECT_EQ(in.position(), 0u);
        EXPECT_EQ(restored.viewIndex, 0);
        expectVectorNear(restored.viewOrientation.position(), {50000, 5000, 50000}, 0);
    }
    // Extra bytes after the image belong to whoever reads next.
    b.resize(b.size() + 10, 0xAB);
    ByteReader in(b.data(), b.size());
    // The camera that refused the short images must still accept a complete one.
    EXPECT_EQ(restored.restorePayload(in), 0);
    EXPECT_EQ(in.remaining(), 10u);
    EXPECT_EQ(restored.viewIndex, 4);
}

TEST_F(CameraTest, ArbitraryBytesLeaveAUsableCamera) {
    // Random images, random floats at the read fields, and raw bit patterns
    // (NaNs, infinities, denormals): whatever comes back must fly.
    std::mt19937 rng(1234);
    // The fixed seed gives the same byte sequence on each run, so a failing round can be repeated
    // by its number.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> b(Camera::kImageSize);
        for (auto& byte : b) byte = uint8_t(rng());
        // Odd rounds replace the raw bits from the hold altitude onward with finite but senseless
        // numbers, which pass a test for NaN and have to be caught by the range checks.
        if (round % 2) {
            std::uniform_real_distribution<float> any(-1e6f, 1e6f);
            for (size_t off = kHold; off + 4 <= b.size(); off += 4) putFloat(b, off, any(rng));
            // Gives -5 to 14, so valid views and bad ones on both sides occur. It must come after
            // the loop, which would overwrite it.
            putInt(b, kView, int32_t(rng() % 20) - 5);
        }
        Camera restored;
        restored.setWorld(&world_);
        ByteReader in(b.data(), b.size());
        ASSERT_EQ(restored.restorePayload(in), 0);
        ASSERT_GE(restored.viewIndex, 0);
        ASSERT_LT(restored.viewIndex, Camera::kViewCount);
        restored.selectView(restored.viewIndex);
        // Twenty frames let a bad value that survived restoring spread into the matrices and
        // angles checked below.
        for (int frame = 0; frame < 20; ++frame) {
            restored.followView(matrixTranslation(100, 200, 300), 4, nullptr);
            restored.update(0.05f);
            // The keys are pressed after this frame's update, so the view change and the held Up
            // key act from frame 11 on.
            if (frame == 10) {
                keyState.press('C');
                keyState.press(vk::kUp);
            }
        }
        // Up is still held at this point and would carry over into the next round's camera.
        keyState.clearAll();
        EXPECT_TRUE(isFinite(restored.worldMatrix));
        EXPECT_TRUE(isFinite(restored.viewMatrix));
        EXPECT_TRUE(std::isfinite(restored.heading) && std::isfinite(restored.pitch) && std::isfinite(restored.roll));
        // The saved views must be finite too, since C or F could load one later.
        for (const auto& view : restored.savedViews) {
            EXPECT_TRUE(isFinite(view.orientation));
            EXPECT_TRUE(std::isfinite(view.followDistance));
        }
    }
}

}  // namespace
