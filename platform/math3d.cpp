/*
 * Vector, matrix, quaternion and plane math for row vectors multiplied on the left of 4x4 matrices
 * (v * M), with the translation in row 3, and left-handed view and projection matrices that map
 * depth to 0..1. The matrix builders start from a default mat4 and set only the entries that
 * differ. Inversion goes through a double-precision adjugate. The bounding and normal functions
 * read each position as three floats at the start of a vertex, vertices stride bytes apart.
 */
#include "platform/math3d.h"

#include <cmath>
#include <cstring>
#include <vector>

float vec2_length(const vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float vec3_length(const vec3& v) { return std::sqrt(vec3_length_sq(v)); }

vec3 vec3_normalize(const vec3& v) {
    // A zero vector normalises to zero instead of to NaN.
    float len = vec3_length(v);
    if (len == 0.0f)
        return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

vec3 vec3_minimize(const vec3& a, const vec3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}

vec3 vec3_maximize(const vec3& a, const vec3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

vec4 vec3_transform(const vec3& v, const mat4& m) {
    const auto& e = m.m;
    // The point is taken with w = 1, so row 3 adds the translation; the w of the result is kept
    // for projection.
    return {v.x * e[0][0] + v.y * e[1][0] + v.z * e[2][0] + e[3][0],
            v.x * e[0][1] + v.y * e[1][1] + v.z * e[2][1] + e[3][1],
            v.x * e[0][2] + v.y * e[1][2] + v.z * e[2][2] + e[3][2],
            v.x * e[0][3] + v.y * e[1][3] + v.z * e[2][3] + e[3][3]};
}

vec3 vec3_transform_coord(const vec3& v, const mat4& m) {
    vec4 r = vec3_transform(v, m);
    // Divides by the projected w, so the caller keeps w non-zero; with a perspective matrix, w is
    // the view depth.
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

vec3 vec3_transform_normal(const vec3& v, const mat4& m) {
    const auto& e = m.m;
    // A direction ignores row 3 and the w column, so translation leaves it unchanged.
    return {v.x * e[0][0] + v.y * e[1][0] + v.z * e[2][0],
            v.x * e[0][1] + v.y * e[1][1] + v.z * e[2][1],
            v.x * e[0][2] + v.y * e[1][2] + v.z * e[2][2]};
}

vec4 vec4_transform(const vec4& v, const mat4& m) {
    const auto& e = m.m;
    vec4 r;
    r.x = v.x * e[0][0] + v.y * e[1][0] + v.z * e[2][0] + v.w * e[3][0];
    r.y = v.x * e[0][1] + v.y * e[1][1] + v.z * e[2][1] + v.w * e[3][1];
    r.z = v.x * e[0][2] + v.y * e[1][2] + v.z * e[2][2] + v.w * e[3][2];
    r.w = v.x * e[0][3] + v.y * e[1][3] + v.z * e[2][3] + v.w * e[3][3];
    return r;
}

// ---- mat4 -------------------------------------------------------------------

bool mat4_is_identity(const mat4& m) {
    // Exact comparison: any rounding error makes a matrix not the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

mat4 mat4_multiply(const mat4& a, const mat4& b) {
    mat4 out;
    // Row r of a times column c of b, so with row vectors v * (a * b) applies a first and b after.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                          a.m[r][3] * b.m[3][c];
    return out;
}

mat4 mat4_transpose(const mat4& m) {
    mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    return out;
}

namespace {

// Cofactor expansion in double precision: adjugate into adj (row-major,
// adj = transpose of the cofactor matrix), determinant returned.
double adjugate(const mat4& mat, double adj[4][4]) {
    double a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = mat.m[i / 4][i % 4];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    for (int i = 0; i < 16; ++i)
        adj[i / 4][i % 4] = inv[i];
    // Expands along the first row: each element of row 0 times its cofactor, which sits in column
    // 0 of the adjugate.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float mat4_determinant(const mat4& m) {
    double adj[4][4];
    return static_cast<float>(adjugate(m, adj));
}

bool mat4_inverse(const mat4& m, mat4* out, float* determinant) {
    double adj[4][4];
    double det = adjugate(m, adj);
    float detf = static_cast<float>(det);
    if (determinant)
        *determinant = detf;
    // The test uses the float determinant, so a determinant that underflows or overflows float
    // counts as singular; the determinant is stored before the test either way.
    if (detf == 0.0f || !std::isfinite(detf))
        return false;
    if (out) {
        // Each entry is divided in double by the unrounded determinant, then rounded once.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out->m[r][c] = static_cast<float>(adj[r][c] / det);
    }
    return true;
}

mat4 mat4_translation(float x, float y, float z) {
    mat4 out;
    // Row 3 is the row the point's w multiplies, so these three entries add the offset to every
    // point.
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

mat4 mat4_scaling(float sx, float sy, float sz) {
    mat4 out;
    out.m[0][0] = sx;
    out.m[1][1] = sy;
    out.m[2][2] = sz;
    return out;
}

mat4 mat4_rotation_x(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    mat4 out;
    // Row vectors: the y axis (row 1) turns toward +z, so a quarter turn takes (0,1,0) to (0,0,1).
    out.m[1][1] = c;
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
    return out;
}

mat4 mat4_rotation_y(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    mat4 out;
    // A quarter turn takes (1,0,0) to row 0, (0,0,-1).
    out.m[0][0] = c;
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
    return out;
}

mat4 mat4_rotation_z(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    mat4 out;
    // A quarter turn takes (1,0,0) to row 0, (0,1,0).
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

mat4 mat4_rotation_axis(const vec3& axis, float angle) {
    // The axis is normalised first, so its length does not matter; a zero axis leaves only
    // cos(angle) on the diagonal.
    vec3 v = vec3_normalize(axis);
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    mat4 out;
    out.m[0][0] = t * v.x * v.x + c;
    out.m[0][1] = t * v.x * v.y + s * v.z;
    out.m[0][2] = t * v.x * v.z - s * v.y;
    out.m[1][0] = t * v.x * v.y - s * v.z;
    out.m[1][1] = t * v.y * v.y + c;
    out.m[1][2] = t * v.y * v.z + s * v.x;
    out.m[2][0] = t * v.x * v.z + s * v.y;
    out.m[2][1] = t * v.y * v.z - s * v.x;
    out.m[2][2] = t * v.z * v.z + c;
    return out;
}

mat4 mat4_rotation_yaw_pitch_roll(float yaw, float pitch, float roll) {
    // rotation_z(roll) x rotation_x(pitch) x rotation_y(yaw), written out.
    float sy = std::sin(yaw), cy = std::cos(yaw);
    float sp = std::sin(pitch), cp = std::cos(pitch);
    float sr = std::sin(roll), cr = std::cos(roll);
    mat4 out;
    // With pitch and roll zero this reduces to mat4_rotation_y(yaw).
    out.m[0][0] = cr * cy + sr * sp * sy;
    out.m[0][1] = sr * cp;
    out.m[0][2] = sr * sp * cy - cr * sy;
    out.m[1][0] = cr * sp * sy - sr * cy;
    out.m[1][1] = cr * cp;
    out.m[1][2] = sr * sy + cr * sp * cy;
    out.m[2][0] = cp * sy;
    out.m[2][1] = -sp;
    out.m[2][2] = cp * cy;
    return out;
}

mat4 mat4_rotation_quaternion(const quat& q) {
    mat4 out;
    // The formula does not normalise q; it gives a rotation only for a quaternion of unit length.
    out.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    out.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    out.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    out.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    out.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    out.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    out.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    out.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    out.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return out;
}

vec3 vec3_right_axis(const vec3& f, const vec3& up) {
    // up × f is the right axis in this left-handed frame: f = (0,0,1) with up (0,1,0) gives
    // (1,0,0).
    vec3 r = vec3_cross(up, f);
    float len = vec3_length(r);
    // Taken as parallel when the cross product is below a millionth of up's length.
    if (len > 0.0f && len > 1e-6f * vec3_length(up))
        return r / len;
    // A replacement up that cannot be parallel: the z axis when f is within 45 degrees of
    // vertical, else y. Looking straight up, f = (0,1,0) takes (0,0,-1) and gives the right axis
    // (1,0,0).
    vec3 ref = std::fabs(f.y) > 0.7071f ? vec3{0, 0, f.y > 0 ? -1.0f : 1.0f} : vec3{0, 1, 0};
    return vec3_normalize(vec3_cross(ref, f));
}

mat4 mat4_look_at_lh(const vec3& eye, const vec3& at, const vec3& up) {
    // An eye at the origin looking along +z with up +y gives the identity.
    vec3 z = vec3_normalize(at - eye);
    vec3 x = vec3_right_axis(z, up);
    // z and x are unit and perpendicular, so their cross product is the unit up axis without
    // normalising.
    vec3 y = vec3_cross(z, x);
    mat4 out;
    out.m[0][0] = x.x; out.m[0][1] = y.x; out.m[0][2] = z.x;
    out.m[1][0] = x.y; out.m[1][1] = y.y; out.m[1][2] = z.y;
    out.m[2][0] = x.z; out.m[2][1] = y.z; out.m[2][2] = z.z;
    // Each translation entry is the eye's coordinate on that axis, negated, so the eye maps to the
    // origin.
    out.m[3][0] = -vec3_dot(x, eye);
    out.m[3][1] = -vec3_dot(y, eye);
    out.m[3][2] = -vec3_dot(z, eye);
    return out;
}

uint32_t box_beyond_clip_sides(const mat4& view_projection, const vec3& lo, const vec3& hi) {
    const float* m = &view_projection.m[0][0];
    int beyond[6] = {};
    // The eight corners are numbered by bits: bit 0 picks hi.x, bit 1 hi.y, bit 2 hi.z.
    for (int k = 0; k < 8; ++k) {
        const float x = (k & 1) ? hi.x : lo.x, y = (k & 2) ? hi.y : lo.y, z = (k & 4) ? hi.z : lo.z;
        const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float cz = x * m[2] + y * m[6] + z * m[10] + m[14];
        const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
        // Clip-space tests, one per side: 0 left, 1 right, 2 bottom, 3 top, 4 near (z < 0), 5 far
        // (z > w).
        beyond[0] += cx < -cw;
        beyond[1] += cx > cw;
        beyond[2] += cy < -cw;
        beyond[3] += cy > cw;
        beyond[4] += cz < 0.0f;
        beyond[5] += cz > cw;
    }
    uint32_t sides = 0;
    // A side's bit is set only when all eight corners lie beyond that one plane, which proves the
    // box out of view; a box outside yet straddling several planes gets no bit.
    for (int i = 0; i < 6; ++i)
        if (beyond[i] == 8)
            sides |= 1u << i;
    return sides;
}

mat4 mat4_perspective_fov_lh(float fovy, float aspect, float zn, float zf) {
    // A fovy of pi/2 gives ys = 1, so x and y equal to the depth map to 1 after the divide.
    float ys = 1.0f / std::tan(fovy * 0.5f);
    mat4 out;
    out.m[0][0] = ys / aspect;
    out.m[1][1] = ys;
    // Depth comes out as z' / w = 0 at zn and 1 at zf, with w taking the view z through column 3.
    out.m[2][2] = zf / (zf - zn);
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zn * zf / (zf - zn);
    out.m[3][3] = 0.0f;
    return out;
}

mat4 mat4_ortho_lh(float w, float h, float zn, float zf) {
    mat4 out;
    out.m[0][0] = 2.0f / w;
    out.m[1][1] = 2.0f / h;
    // Depth becomes (z - zn) / (zf - zn): 0 at zn, 1 at zf; x of ±w/2 and y of ±h/2 map to ±1.
    out.m[2][2] = 1.0f / (zf - zn);
    out.m[3][2] = zn / (zn - zf);
    return out;
}

mat4 mat4_ortho_off_center_lh(float l, float r, float b, float t, float zn, float zf) {
    mat4 out;
    out.m[0][0] = 2.0f / (r - l);
    out.m[1][1] = 2.0f / (t - b);
    out.m[2][2] = 1.0f / (zf - zn);
    // Moves the centre to 0: x = l gives 2l/(r-l) + (l+r)/(l-r) = -1, and x = r gives 1.
    out.m[3][0] = (l + r) / (l - r);
    out.m[3][1] = (t + b) / (b - t);
    out.m[3][2] = zn / (zn - zf);
    return out;
}

mat4 mat4_reflect(const plane& p) {
    // Normalised first so d is a distance; the 3x3 part is the identity minus twice n times n, and
    // row 3 moves points by -2d along n.
    plane n = plane_normalize(p);
    const float v[3] = {n.a, n.b, n.c};
    mat4 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = (r == c ? 1.0f : 0.0f) - 2.0f * v[r] * v[c];
        out.m[3][r] = -2.0f * n.d * v[r];
    }
    return out;
}

// ---- quat -------------------------------------------------------------------

float quat_length(const quat& q) { return std::sqrt(quat_dot(q, q)); }

quat quat_normalize(const quat& q) {
    float len = quat_length(q);
    // A zero quaternion normalises to zeros instead of to NaN.
    if (len == 0.0f)
        return {0, 0, 0, 0};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

quat quat_multiply(const quat& a, const quat& b) {
    // The Hamilton product b a: rotation a first, then b.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
            b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
            b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

quat quat_rotation_axis(const vec3& axis, float angle) {
    vec3 v = vec3_normalize(axis);
    float s = std::sin(angle * 0.5f);
    // Half angles: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
    return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}

quat quat_rotation_yaw_pitch_roll(float yaw, float pitch, float roll) {
    float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    // From half angles: yaw alone turns about y, pitch alone about x, roll alone about z.
    return {sy * cp * sr + cy * sp * cr,
            sy * cp * cr - cy * sp * sr,
            cy * cp * sr - sy * sp * cr,
            cy * cp * cr + sy * sp * sr};
}

quat quat_from_matrix(const mat4& mat) {
    const auto& m = mat.m;
    float trace = m[0][0] + m[1][1] + m[2][2];
    quat q;
    // Divides by the largest of 4w, 4x, 4y or 4z so s stays away from zero: the identity has trace
    // 3, s = 4, w = 1 and x = y = z = 0.
    if (trace > 0.0f) {
        float s = 2.0f * std::sqrt(trace + 1.0f);  // 4 w
        q.w = 0.25f * s;
        // These differences match the row-vector layout of mat4_rotation_quaternion: m[1][2] -
        // m[2][1] there is 4xw, so dividing by 4w gives x.
        q.x = (m[1][2] - m[2][1]) / s;
        q.y = (m[2][0] - m[0][2]) / s;
        q.z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);  // 4 x
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
        q.w = (m[1][2] - m[2][1]) / s;
    } else if (m[1][1] >= m[2][2]) {
        float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);  // 4 y
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
        q.w = (m[2][0] - m[0][2]) / s;
    } else {
        float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);  // 4 z
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
        q.w = (m[0][1] - m[1][0]) / s;
    }
    return q;
}

quat quat_slerp(const quat& a, const quat& b, float t) {
    float sign = 1.0f;
    float ka = 1.0f - t, kb = t;
    float dot = quat_dot(a, b);
    // q and -q are one rotation; flipping b's sign when the dot is negative takes the shorter arc.
    if (dot < 0.0f) {
        sign = -1.0f;
        dot = -dot;
    }
    // Near-equal rotations (1 - dot at most 0.001) keep the linear weights 1 - t and t, since
    // sin(theta) is near zero; the result is then close to, not exactly, unit length.
    if (1.0f - dot > 0.001f) {
        float theta = std::acos(dot);
        float st = std::sin(theta);
        ka = std::sin(theta * ka) / st;
        kb = std::sin(theta * kb) / st;
    }
    kb *= sign;
    return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w};
}

// ---- plane ------------------------------------------------------------------

plane plane_from_point_normal(const vec3& point, const vec3& normal) {
    // The plane holds n·x + d = 0, so d = -n·point; the normal is used as given, not normalised.
    return {normal.x, normal.y, normal.z, -vec3_dot(point, normal)};
}

plane plane_from_points(const vec3& p1, const vec3& p2, const vec3& p3) {
    // The normal follows the winding p1, p2, p3; collinear points give a zero normal and so the
    // all-zero plane.
    vec3 n = vec3_normalize(vec3_cross(p2 - p1, p3 - p1));
    return plane_from_point_normal(p1, n);
}

plane plane_normalize(const plane& p) {
    float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (len == 0.0f)
        return {0, 0, 0, 0};
    return {p.a / len, p.b / len, p.c / len, p.d / len};
}

bool plane_intersect_line(const plane& p, const vec3& p1, const vec3& p2, vec3* out) {
    vec3 dir = p2 - p1;
    float denom = plane_dot_normal(p, dir);
    // A line parallel to the plane has no single crossing.
    if (denom == 0.0f)
        return false;
    // Solving n·(p1 + s·dir) + d = 0 gives s = -t, hence the minus below; the line is unbounded,
    // so the crossing may lie outside p1..p2.
    float t = (p.d + plane_dot_normal(p, p1)) / denom;
    if (out)
        *out = p1 - dir * t;
    return true;
}

plane plane_transform(const plane& p, const mat4& m) {
    // The plane is a row (a, b, c, d) times m; to follow points moved by a matrix, m must be that
    // matrix's inverse transpose.
    vec4 r = vec4_transform(vec4{p.a, p.b, p.c, p.d}, m);
    return {r.x, r.y, r.z, r.w};
}

// ---- bounding volumes --------------------------------------------------------

namespace {

vec3 read_position(const void* first, size_t i, size_t stride) {
    float f[3];
    // memcpy reads the floats whatever the alignment of the vertex data.
    std::memcpy(f, static_cast<const unsigned char*>(first) + i * stride, sizeof f);
    return {f[0], f[1], f[2]};
}

}  // namespace

bool compute_bounding_box(const void* first, size_t count, size_t stride, vec3* box_min, vec3* box_max) {
    if (!first || !box_min || !box_max || count == 0)
        return false;
    // Seeded with the first point, so no sentinel values are needed.
    vec3 lo = read_position(first, 0, stride), hi = lo;
    for (size_t i = 1; i < count; ++i) {
        vec3 p = read_position(first, i, stride);
        lo = vec3_minimize(lo, p);
        hi = vec3_maximize(hi, p);
    }
    *box_min = lo;
    *box_max = hi;
    return true;
}

bool compute_bounding_sphere(const void* first, size_t count, size_t stride, vec3* centre, float* radius) {
    if (!first || !centre || !radius || count == 0)
        return false;
    vec3 sum;
    for (size_t i = 0; i < count; ++i)
        sum += read_position(first, i, stride);
    // The centre is the mean of the points and the radius the distance to the farthest one. The
    // sphere holds every point but is not always the smallest: points at 0, 0 and 3 on x give
    // centre 1 and radius 2.
    vec3 c = sum / static_cast<float>(count);
    float r2 = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        float d2 = vec3_length_sq(read_position(first, i, stride) - c);
        if (d2 > r2)
            r2 = d2;
    }
    *centre = c;
    *radius = std::sqrt(r2);
    return true;
}

namespace {

template <class Index>
bool vertex_normals(void* vertices, size_t vertex_count, size_t stride, size_t normal_offset, const Index* indices,
                    size_t face_count) {
    // The stride must hold the normal at normal_offset and the position in its first 12 bytes.
    if (!vertices || (!indices && face_count > 0) || stride < normal_offset + 3 * sizeof(float) ||
        stride < 3 * sizeof(float))
        return false;
    bool ok = true;
    std::vector<vec3> sums(vertex_count);
    for (size_t f = 0; f < face_count; ++f) {
        size_t i[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
        // A face with an index past the vertices is skipped while the rest still count; the call
        // then returns false after writing every normal.
        if (i[0] >= vertex_count || i[1] >= vertex_count || i[2] >= vertex_count) {
            ok = false;
            continue;
        }
        vec3 a = read_position(vertices, i[0], stride);
        vec3 b = read_position(vertices, i[1], stride);
        vec3 c = read_position(vertices, i[2], stride);
        // Each face normal is made unit before summing, so adjacent faces weigh the same whatever
        // their area; a degenerate triangle adds zero.
        vec3 n = vec3_normalize(vec3_cross(b - a, c - a));
        for (size_t k : i)
            sums[k] += n;
    }
    auto* bytes = static_cast<unsigned char*>(vertices);
    for (size_t v = 0; v < vertex_count; ++v) {
        // Every vertex's normal field is written, whether or not any face uses it.
        vec3 n = vec3_normalize(sums[v]);
        const float f[3] = {n.x, n.y, n.z};
        std::memcpy(bytes + v * stride + normal_offset, f, sizeof f);
    }
    return ok;
}

}  // namespace

bool compute_vertex_normals(void* vertices, size_t vertex_count, size_t stride, size_t normal_offset,
                            const uint16_t* indices, size_t face_count) {
    // 16-bit and 32-bit index buffers share one template.
    return vertex_normals(vertices, vertex_count, stride, normal_offset, indices, face_count);
}

bool compute_vertex_normals(void* vertices, size_t vertex_count, size_t stride, size_t normal_offset,
                            const uint32_t* indices, size_t face_count) {
    return vertex_normals(vertices, vertex_count, stride, normal_offset, indices, face_count);
}
