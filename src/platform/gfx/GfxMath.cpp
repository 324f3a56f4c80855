/*
 * Builds and applies 4 x 4 matrices for row vectors: translations sit in the bottom row, and v *
 * (a * b) applies a first, then b. The three rotations share one plane helper. The perspective and
 * look-at matrices follow the left-handed, depth 0 to 1 conventions. MatrixInverse serves
 * Vec3Unproject, which maps a viewport point back through world, view and projection. No state is
 * kept between calls.
 */
#include "platform/gfx/GfxMath.h"

#include <cmath>
#include <utility>

namespace gfx {

Matrix MatrixIdentity() { return Matrix{}; }

Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z)
{
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

namespace {

// A rotation by angle in the plane of axes a and b, turning a towards b, for
// row vectors (left-handed, as the device's conventions are).
Matrix PlaneRotation(float angle, int a, int b)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix r;
    r.m[a][a] = c;
    r.m[a][b] = s;
    r.m[b][a] = -s;
    r.m[b][b] = c;
    return r;
}

} // namespace

Matrix MatrixRotationX(float angle) { return PlaneRotation(angle, 1, 2); }
// The axes are given as 2 then 0, so Y turns z towards x, in the same cyclic order as X (y to z)
// and Z (x to y).
Matrix MatrixRotationY(float angle) { return PlaneRotation(angle, 2, 0); }
Matrix MatrixRotationZ(float angle) { return PlaneRotation(angle, 0, 1); }

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    // The cotangent of half the vertical field: a fovY of pi/2 gives 1, so a point 45 degrees off
    // the axis lands on the top edge.
    const float yScale = 1.f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    Matrix r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // Depth becomes zFar * (z - zNear) / (zFar - zNear) over w = z. z = zNear gives 0, and z =
    // zFar gives zFar / zFar = 1.
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    r.m[3][3] = 0.f;
    return r;
}

Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up)
{
    const Vec3 z = Vec3Normalize(Vec3{at.x - eye.x, at.y - eye.y, at.z - eye.z});
    // An up parallel to the view direction makes this cross product zero, and Normalize then
    // returns a zero x axis.
    const Vec3 x = Vec3Normalize(Vec3Cross(up, z));
    // Needs no normalizing, since z and x are unit length and perpendicular.
    const Vec3 y = Vec3Cross(z, x);
    Matrix r;
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x; r.m[0][3] = 0.f;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y; r.m[1][3] = 0.f;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z; r.m[2][3] = 0.f;
    // The eye's coordinate on each new axis, negated, so that the eye maps to the origin.
    r.m[3][0] = -Vec3Dot(x, eye);
    r.m[3][1] = -Vec3Dot(y, eye);
    r.m[3][2] = -Vec3Dot(z, eye);
    r.m[3][3] = 1.f;
    return r;
}

bool MatrixInverse(const Matrix& in, Matrix& out)
{
    // Gauss-Jordan elimination with partial pivoting, in double for a
    // stable result that is then stored in single precision.
    double a[4][8];
    // The left half starts as the matrix and the right half as identity; once the left has become
    // identity, the right holds the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = in.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Choosing the largest entry in the column limits rounding. A zero there means the whole
        // column is zero from this row down.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (a[pivot][col] == 0.0) return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        const double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            // Rows already zero in this column need no elimination.
            if (r == col || a[r][col] == 0.0) continue;
            const double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

float Vec3Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vec3 Vec3Normalize(const Vec3& v)
{
    const float len = Vec3Length(v);
    if (len == 0.f) return Vec3{};
    return Vec3{v.x / len, v.y / len, v.z / len};
}

Vec3 Vec3Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Vec3TransformCoord(const Vec3& v, const Matrix& m)
{
    const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
    const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
    const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
    const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
    // A w of zero, a point on the eye plane under perspective, returns the undivided coordinates
    // instead of infinities.
    if (w == 0.f) return Vec3{x, y, z};
    return Vec3{x / w, y / w, z / w};
}

Vec3 Vec3Unproject(const Vec3& v, const Viewport& vp, const Matrix& projection, const Matrix& view,
                   const Matrix& world)
{
    Matrix inv;
    const Matrix m = MatrixMultiply(MatrixMultiply(world, view), projection);
    // A singular combined matrix gives the zero vector.
    if (!MatrixInverse(m, inv)) return Vec3{};
    // For a viewport at 0,0 of size 800 x 600, x = 400 maps to 0, and y = 0 maps to 1 because
    // screen rows run downwards. Depth from minZ to maxZ maps to 0 to 1.
    const Vec3 ndc{(v.x - static_cast<float>(vp.x)) * 2.f / static_cast<float>(vp.width) - 1.f,
                   1.f - (v.y - static_cast<float>(vp.y)) * 2.f / static_cast<float>(vp.height),
                   (v.z - vp.minZ) / (vp.maxZ - vp.minZ)};
    return Vec3TransformCoord(ndc, inv);
}

} // namespace gfx
