/*
 * Checks the matrix and vector helpers against results worked out by hand, comparing within a
 * small tolerance. Vectors are rows multiplied from the left: translation sits in the fourth row,
 * and in a product the left factor acts first. Where the elements themselves are not listed, a
 * matrix is judged by where it sends a point or by its product with its inverse.
 */
#include "drawing/mathlib.h"

#include <gtest/gtest.h>

namespace {

// Fills row by row: the value at position i lands in row i / 4 and column i % 4, so position 13
// goes to m[3][1]. Pass no more than 16 values, as a 17th would index a fifth row.
Matrix fromRows(std::initializer_list<float> v) {
    Matrix r;
    int i = 0;
    for (float f : v) {
        r.m[i / 4][i % 4] = f;
        ++i;
    }
    return r;
}

void expectNear(const Matrix& a, const Matrix& b, float tol = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
}

void expectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(MathLib, InverseOfScaleThenTranslate) {
    // p -> (2x + 1, 4y + 2, z/2 + 3); inverse by hand: (x/2 - 1/2, y/4 - 1/2, 2z - 6).
    const Matrix m = matrixScaling(2, 4, 0.5f) * matrixTranslation(1, 2, 3);
    Matrix inv;
    ASSERT_TRUE(matrixInverse(m, inv));
    expectNear(inv, fromRows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -0.5f, -0.5f, -6, 1}));
}

TEST(MathLib, InverseOfShearsAndProjection) {
    Matrix inv;
    // A shear is undone by the same entry with its sign turned: 2 becomes -2 and 3 becomes -3. The
    // 3 stands in the fourth column, so an inverse that took that column to be 0, 0, 0, 1 would
    // fail here.
    ASSERT_TRUE(matrixInverse(fromRows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}), inv));
    expectNear(inv, fromRows({1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, -3, 0, 0, 0, 1}));

    // A projection has no zero determinant; its inverse must undo it.
    const Matrix p = matrixPerspectiveOffCenterLH(-1, 1, -0.75f, 0.75f, 0.5f, 100);
    ASSERT_TRUE(matrixInverse(p, inv));
    expectNear(p * inv, matrixIdentity(), 1e-4f);

    // A rigid motion: rotation transposed, position brought back.
    const Matrix r = matrixRotationY(0.7f) * matrixRotationX(-0.3f) * matrixTranslation(50, -20, 7);
    ASSERT_TRUE(matrixInverse(r, inv));
    expectNear(transformCoord(Vector3(50, -20, 7), inv), Vector3(0, 0, 0), 1e-4f);
    expectNear(r * inv, matrixIdentity());
}

TEST(MathLib, InverseRefusesSingularMatrices) {
    // Starts as a recognisable translation because a refused inverse must leave the output alone;
    // the last check covers all three refusals.
    Matrix out = matrixTranslation(9, 9, 9);
    EXPECT_FALSE(matrixInverse(matrixScaling(1, 0, 1), out));
    EXPECT_FALSE(matrixInverse(Matrix{}, out));
    Matrix nan = matrixIdentity();
    // Ordered and equality comparisons with NaN are false, so a plain test for a zero determinant
    // would let this matrix through.
    nan.m[0][0] = std::nanf("");
    EXPECT_FALSE(matrixInverse(nan, out));
    expectNear(out, matrixTranslation(9, 9, 9));
}

TEST(MathLib, OffCentreProjectionByHand) {
    const Matrix p = matrixPerspectiveOffCenterLH(0, 2, 0, 1, 1, 10);
    // Width 2, height 1, near 1 and far 10 give scales 2 * 1 / 2 = 1 and 2 * 1 / 1 = 2, centre
    // shifts -(0 + 2) / 2 = -1 and -(0 + 1) / 1 = -1, and a depth scale of 10 / (10 - 1). The 1 in
    // the fourth column copies z into w.
    expectNear(p, fromRows({1, 0, 0, 0, 0, 2, 0, 0, -1, -1, 10.0f / 9, 1, 0, 0, -10.0f / 9, 0}));
    // Near bottom-left corner and far top-right corner of the volume.
    expectNear(transformCoord(Vector3(0, 0, 1), p), Vector3(-1, -1, 0));
    expectNear(transformCoord(Vector3(20, 10, 10), p), Vector3(1, 1, 1));
    const Vector4 h = transformVector(Vector3(1, 0.5f, 4), p);
    EXPECT_FLOAT_EQ(h.w, 4);
}

TEST(MathLib, RotationsTurnLeftHanded) {
    expectNear(transformNormal(Vector3(0, 0, 1), matrixRotationY(kPi / 2)), Vector3(1, 0, 0));
    expectNear(transformNormal(Vector3(0, 1, 0), matrixRotationX(kPi / 2)), Vector3(0, 0, 1));
    expectNear(transformNormal(Vector3(1, 0, 0), matrixRotationZ(kPi / 2)), Vector3(0, 1, 0));

    // Axes of length 2 and 3 must turn by the same angle as unit axes, so the length may not leak
    // into the matrix.
    expectNear(matrixRotationAxis(Vector3(2, 0, 0), 0.4f), matrixRotationX(0.4f));
    expectNear(matrixRotationAxis(Vector3(0, 3, 0), -1.1f), matrixRotationY(-1.1f));
    expectNear(matrixRotationAxis(Vector3(0, 0, 1), 2.0f), matrixRotationZ(2.0f));
    // A third of a turn about the diagonal cycles the axes.
    const Matrix cyc = matrixRotationAxis(Vector3(1, 1, 1), 2 * kPi / 3);
    expectNear(transformNormal(Vector3(1, 0, 0), cyc), Vector3(0, 1, 0));
    expectNear(transformNormal(Vector3(0, 1, 0), cyc), Vector3(0, 0, 1));
    // A zero axis has no direction to turn about and gives the identity instead of NaN.
    expectNear(matrixRotationAxis(Vector3(), 1.0f), matrixIdentity());
}

TEST(MathLib, MultiplyAppliesLeftFirst) {
    // Translate then rotate: (1,0,0) -> (1,0,1) -> (1,0,-1) after a quarter turn about y.
    const Matrix tr = matrixTranslation(0, 0, 1) * matrixRotationY(kPi / 2);
    expectNear(transformCoord(Vector3(1, 0, 0), tr), Vector3(1, 0, -1));
    // The other order turns (1,0,0) to (0,0,-1) first, and the translation then brings it to the
    // origin.
    const Matrix rt = matrixRotationY(kPi / 2) * matrixTranslation(0, 0, 1);
    expectNear(transformCoord(Vector3(1, 0, 0), rt), Vector3(0, 0, 0));
}

TEST(MathLib, VectorHelpers) {
    expectNear(vectorNormalize(Vector3(3, 0, 4)), Vector3(0.6f, 0, 0.8f));
    expectNear(vectorNormalize(Vector3()), Vector3());
    expectNear(cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
    const Matrix m = matrixScaling(2, 3, 4) * matrixTranslation(100, 200, 300);
    // A direction takes the scale only, while a point takes the translation too: 1 * 2 + 100 =
    // 102.
    expectNear(transformNormal(Vector3(1, 1, 1), m), Vector3(2, 3, 4));
    expectNear(transformCoord(Vector3(1, 1, 1), m), Vector3(102, 203, 304));
}

}  // namespace
