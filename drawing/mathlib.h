// Small vector and matrix math for the scene, in Direct3D 9's conventions:
// row vectors (point x matrix), left-handed, and a Matrix laid out exactly like
// D3DMATRIX (row-major, rows right, up, forward, position), so a Matrix can go
// to SetTransform through a reinterpret_cast.
#pragma once

#include <cmath>
#include <numbers>

// The one pi of float code; double code takes std::numbers::pi.
constexpr float kPi = std::numbers::pi_v<float>;

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

constexpr float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(const Vector3& v) { return std::sqrt(dot(v, v)); }

// A zero vector stays zero.
inline Vector3 vectorNormalize(const Vector3& v) {
    const float len = length(v);
    return len > 0 ? v / len : Vector3{};
}

inline bool isFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Matrix {
    float m[4][4] = {};

    Vector3 row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    void setRow(int i, const Vector3& v) {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }

    // Rows 0 to 3 are the right, up and forward axes and the position.
    Vector3 right() const { return row(0); }
    Vector3 up() const { return row(1); }
    Vector3 forward() const { return row(2); }
    Vector3 position() const { return row(3); }
    void setPosition(const Vector3& p) { setRow(3, p); }
};

static_assert(sizeof(Matrix) == 64, "Matrix must match D3DMATRIX");

inline bool isFinite(const Matrix& a) {
    for (const auto& r : a.m)
        for (float v : r)
            if (!std::isfinite(v)) return false;
    return true;
}

inline Matrix matrixIdentity() {
    Matrix r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1;
    return r;
}

// a then b: a point transformed by the result is transformed by a first.
inline Matrix matrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

inline Matrix operator*(const Matrix& a, const Matrix& b) { return matrixMultiply(a, b); }

// General inverse by cofactors. Returns false (and leaves out alone) when the
// matrix is singular or not finite.
inline bool matrixInverse(const Matrix& a, Matrix& out) {
    const float* s = &a.m[0][0];
    float inv[16];
    inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] +
             s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
    inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] -
             s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
    inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] +
             s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
    inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] -
              s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
    inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] -
             s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
    inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] +
             s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
    inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] -
             s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
    inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] +
              s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
    inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
             s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
    inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] -
             s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
    inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] +
              s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
    inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] -
              s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
    inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] -
             s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
    inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
             s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
    inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
              s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
    inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] + s[8] * s[1] * s[6] -
              s[8] * s[2] * s[5];

    const float det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
    if (det == 0 || !std::isfinite(det)) return false;
    const float k = 1.0f / det;
    for (int i = 0; i < 16; ++i) (&out.m[0][0])[i] = inv[i] * k;
    return true;
}

// A rigid frame from its axes and position.
inline Matrix matrixFromAxes(const Vector3& right, const Vector3& up, const Vector3& forward, const Vector3& position) {
    Matrix r = matrixIdentity();
    r.setRow(0, right);
    r.setRow(1, up);
    r.setRow(2, forward);
    r.setPosition(position);
    return r;
}

inline Matrix matrixTranslation(float x, float y, float z) {
    Matrix r = matrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

inline Matrix matrixScaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1;
    return r;
}

// Rotations turn clockwise when looking along the axis toward the origin
// (left-handed): about x, +y turns toward +z; about y, +z toward +x; about z,
// +x toward +y.
inline Matrix matrixRotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

inline Matrix matrixRotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

inline Matrix matrixRotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r = matrixIdentity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// Same sense as the single-axis rotations; the axis need not be normalised.
// A zero axis gives the identity.
inline Matrix matrixRotationAxis(const Vector3& axis, float angle) {
    const Vector3 a = vectorNormalize(axis);
    if (a.x == 0 && a.y == 0 && a.z == 0) return matrixIdentity();
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix r = matrixIdentity();
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y + s * a.z;
    r.m[0][2] = t * a.x * a.z - s * a.y;
    r.m[1][0] = t * a.x * a.y - s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z + s * a.x;
    r.m[2][0] = t * a.x * a.z + s * a.y;
    r.m[2][1] = t * a.y * a.z - s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    return r;
}

// Left-handed off-centre perspective: view-space z in [zn, zf] maps to depth
// [0, 1], x in [l, r] and y in [b, t] at z = zn to [-1, 1].
inline Matrix matrixPerspectiveOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    Matrix p;
    p.m[0][0] = 2 * zn / (r - l);
    p.m[1][1] = 2 * zn / (t - b);
    p.m[2][0] = (l + r) / (l - r);
    p.m[2][1] = (t + b) / (b - t);
    p.m[2][2] = zf / (zf - zn);
    p.m[2][3] = 1;
    p.m[3][2] = zn * zf / (zn - zf);
    return p;
}

// Direction: rotation and scale only, no translation.
inline Vector3 transformNormal(const Vector3& v, const Matrix& a) {
    return {v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0], v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1],
            v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2]};
}

// Point (w = 1) to homogeneous result.
inline Vector4 transformVector(const Vector3& v, const Matrix& a) {
    Vector4 r;
    r.x = v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0] + a.m[3][0];
    r.y = v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1] + a.m[3][1];
    r.z = v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2] + a.m[3][2];
    r.w = v.x * a.m[0][3] + v.y * a.m[1][3] + v.z * a.m[2][3] + a.m[3][3];
    return r;
}

// Point (w = 1), projected back by w; a w of 0 gives the unprojected point.
inline Vector3 transformCoord(const Vector3& v, const Matrix& a) {
    const Vector4 h = transformVector(v, a);
    if (h.w == 0) return {h.x, h.y, h.z};
    return {h.x / h.w, h.y / h.w, h.z / h.w};
}
