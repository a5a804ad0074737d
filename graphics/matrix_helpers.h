#pragma once
#include "platform/math3d.h"

// Small helpers that read rows and elements of a 4x4 matrix and put a point
// through one: the point is the row vector (x, y, z, 1), so for example
// x' = x m11 + y m21 + z m31 + m41 (elements numbered from 1, row first).

inline float transform_x(float x, float y, float z, const mat4& m) {
    return x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
}
inline float transform_y(float x, float y, float z, const mat4& m) {
    return x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
}
inline float transform_z(float x, float y, float z, const mat4& m) {
    return x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}
inline void transform_point(vec3* out, float x, float y, float z, const mat4& m) {
    *out = {transform_x(x, y, z, m), transform_y(x, y, z, m), transform_z(x, y, z, m)};
}

// The x, y and z axes (rows 1 to 3) and the translation (row 4).
inline void matrix_get_row1(vec3* out, const mat4& m) { *out = {m.m[0][0], m.m[0][1], m.m[0][2]}; }
inline void matrix_get_row2(vec3* out, const mat4& m) { *out = {m.m[1][0], m.m[1][1], m.m[1][2]}; }
inline void matrix_get_row3(vec3* out, const mat4& m) { *out = {m.m[2][0], m.m[2][1], m.m[2][2]}; }
inline void matrix_get_translation(vec3* out, const mat4& m) { *out = {m.m[3][0], m.m[3][1], m.m[3][2]}; }

inline float matrix_get_21(const mat4& m) { return m.m[1][0]; }
inline float matrix_get_22(const mat4& m) { return m.m[1][1]; }
inline float matrix_get_23(const mat4& m) { return m.m[1][2]; }
inline float matrix_get_31(const mat4& m) { return m.m[2][0]; }
inline float matrix_get_32(const mat4& m) { return m.m[2][1]; }
inline float matrix_get_33(const mat4& m) { return m.m[2][2]; }
inline float matrix_get_41(const mat4& m) { return m.m[3][0]; }
inline float matrix_get_42(const mat4& m) { return m.m[3][1]; }
inline float matrix_get_43(const mat4& m) { return m.m[3][2]; }
