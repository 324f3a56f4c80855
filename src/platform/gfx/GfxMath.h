#pragma once
// Vectors and 4 x 4 matrices in the renderer's conventions: row vectors
// (v' = v * M), left-handed view and projection, depth 0 to 1. All in single
// precision, as the drawing code expects its numbers to come out.

#include <cstdint>

namespace gfx {

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
    bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0.f, y = 0.f, z = 0.f, w = 0.f;
    bool operator==(const Vec4&) const = default;
};

struct Matrix {
    float m[4][4] = {{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}, {0.f, 0.f, 0.f, 1.f}};
    bool operator==(const Matrix&) const = default;
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.f, maxZ = 1.f;
    bool operator==(const Viewport&) const = default;
};

Matrix MatrixIdentity();
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// False (and out unchanged) when the matrix has no inverse.
bool MatrixInverse(const Matrix& in, Matrix& out);

float Vec3Length(const Vec3& v);
Vec3 Vec3Normalize(const Vec3& v);
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
float Vec3Dot(const Vec3& a, const Vec3& b);
// (v, 1) * m, divided by the resulting w.
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m);
// A screen point with its viewport depth back to the space before world,
// view and projection.
Vec3 Vec3Unproject(const Vec3& v, const Viewport& vp, const Matrix& projection, const Matrix& view,
                   const Matrix& world);

} // namespace gfx
