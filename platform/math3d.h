#pragma once
#include <cstddef>
#include <cstdint>

// The program's 3D math: vectors, 4x4 matrices, quaternions and planes with
// the conventions the drawing code is written in: row vectors (v' = v x M),
// A x B applies A first, translation in the fourth row, left-handed
// coordinates (x east, y up, z north), projection depth 0..1.
//
// Angles are radians. A rotation by a positive angle about an axis turns
// clockwise when looking along the axis toward the origin (left-handed), so
// rotation_y(pi/2) takes +z (north) to +x (east).

struct vec2 {
    float x = 0, y = 0;
};

struct vec3 {
    float x = 0, y = 0, z = 0;
    constexpr vec3() = default;
    constexpr vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr vec3 operator+(const vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr vec3 operator-(const vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr vec3 operator-() const { return {-x, -y, -z}; }
    constexpr vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    vec3& operator+=(const vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3& operator-=(const vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};
constexpr vec3 operator*(float s, const vec3& v) { return v * s; }

struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// m[row][col]; a point p transforms as p' = (p, 1) x M.
struct mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct quat {
    float x = 0, y = 0, z = 0, w = 1;
};

// a x + b y + c z + d = 0
struct plane {
    float a = 0, b = 0, c = 0, d = 0;
};

// ---- vec2 -------------------------------------------------------------------

constexpr float vec2_dot(const vec2& a, const vec2& b) { return a.x * b.x + a.y * b.y; }
float vec2_length(const vec2& v);

// ---- vec3 -------------------------------------------------------------------

constexpr float vec3_dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr vec3 vec3_cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float vec3_length_sq(const vec3& v) { return vec3_dot(v, v); }
float vec3_length(const vec3& v);
// v / |v|; the zero vector stays zero.
vec3 vec3_normalize(const vec3& v);
// a + s (b - a)
constexpr vec3 vec3_lerp(const vec3& a, const vec3& b, float s) {
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}
// Componentwise minimum and maximum.
vec3 vec3_minimize(const vec3& a, const vec3& b);
vec3 vec3_maximize(const vec3& a, const vec3& b);
// The unit right axis of a frame looking along the unit `forward` with
// `up` as its vertical: normalise(up x forward). When up is zero or parallel
// to forward (looking straight up or down with up = +y, up equal to forward
// or to its opposite) another reference axis takes up's place: for a
// vertical forward the z axis, signed like the up of an eye that pitched from
// facing north (-z looking up, +z looking down); otherwise the y axis.
vec3 vec3_right_axis(const vec3& forward, const vec3& up);
// (v, 1) x M.
vec4 vec3_transform(const vec3& v, const mat4& m);
// (v, 1) x M, divided by the resulting w (a point through a projection too).
vec3 vec3_transform_coord(const vec3& v, const mat4& m);
// (v, 0) x M: a direction, the translation row plays no part.
vec3 vec3_transform_normal(const vec3& v, const mat4& m);

// ---- vec4 -------------------------------------------------------------------

constexpr float vec4_dot(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// v x M.
vec4 vec4_transform(const vec4& v, const mat4& m);

// ---- mat4 -------------------------------------------------------------------

constexpr mat4 mat4_identity() { return mat4{}; }
bool mat4_is_identity(const mat4& m);
// a x b: transforms by a, then by b.
mat4 mat4_multiply(const mat4& a, const mat4& b);
inline mat4 operator*(const mat4& a, const mat4& b) { return mat4_multiply(a, b); }
mat4 mat4_transpose(const mat4& m);
// Determinant of the whole 4x4 matrix.
float mat4_determinant(const mat4& m);
// Inverse of m into out. A singular matrix (determinant 0) gives false and
// leaves out unchanged. determinant, when given, receives m's determinant.
bool mat4_inverse(const mat4& m, mat4* out, float* determinant = nullptr);

mat4 mat4_translation(float x, float y, float z);
inline mat4 mat4_translation(const vec3& t) { return mat4_translation(t.x, t.y, t.z); }
mat4 mat4_scaling(float sx, float sy, float sz);
mat4 mat4_rotation_x(float angle);
mat4 mat4_rotation_y(float angle);
mat4 mat4_rotation_z(float angle);
// Rotation by angle about axis (normalised first).
mat4 mat4_rotation_axis(const vec3& axis, float angle);
// Roll about z, then pitch about x, then yaw about y:
// rotation_z(roll) x rotation_x(pitch) x rotation_y(yaw).
mat4 mat4_rotation_yaw_pitch_roll(float yaw, float pitch, float roll);
// Rotation matrix of a unit quaternion.
mat4 mat4_rotation_quaternion(const quat& q);

// View matrix of an eye at `eye` looking at `at`, with `up` giving the
// vertical. When up is parallel to the view direction the right axis comes
// from another reference axis (vec3_right_axis).
mat4 mat4_look_at_lh(const vec3& eye, const vec3& at, const vec3& up);
// Perspective projection, vertical field of view fovy, depth 0 at zn, 1 at zf.
mat4 mat4_perspective_fov_lh(float fovy, float aspect, float zn, float zf);
mat4 mat4_ortho_lh(float w, float h, float zn, float zf);
mat4 mat4_ortho_off_center_lh(float l, float r, float b, float t, float zn, float zf);
// Reflection about a plane (normalised first).
mat4 mat4_reflect(const plane& p);

// The sides of the clip volume of view_projection (row vectors, depth 0..1)
// that all eight corners of the box lo..hi lie beyond, as bits: 1 left,
// 2 right, 4 bottom, 8 top, 16 near, 32 far. A box with any bit set cannot
// reach a pixel.
enum : uint32_t { clip_left = 1, clip_right = 2, clip_bottom = 4, clip_top = 8, clip_near = 16, clip_far = 32 };
uint32_t box_beyond_clip_sides(const mat4& view_projection, const vec3& lo, const vec3& hi);

// ---- quat -------------------------------------------------------------------

constexpr quat quat_identity() { return quat{}; }
constexpr float quat_dot(const quat& a, const quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float quat_length(const quat& q);
constexpr quat quat_conjugate(const quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
// q / |q|; the zero quaternion stays zero.
quat quat_normalize(const quat& q);
// The rotation a followed by b (the order of matrix products: the matrix of
// quat_multiply(a, b) is matrix(a) x matrix(b)).
quat quat_multiply(const quat& a, const quat& b);
// Rotation by angle about axis (normalised first).
quat quat_rotation_axis(const vec3& axis, float angle);
// The same rotation as mat4_rotation_yaw_pitch_roll.
quat quat_rotation_yaw_pitch_roll(float yaw, float pitch, float roll);
// The rotation of a matrix's upper 3x3 part (a pure rotation).
quat quat_from_matrix(const mat4& m);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc;
// nearly equal rotations are interpolated linearly.
quat quat_slerp(const quat& a, const quat& b, float t);

// ---- plane ------------------------------------------------------------------

// The plane through point with the given normal (used as given).
plane plane_from_point_normal(const vec3& point, const vec3& normal);
// The plane through three points, normal = normalise((p2 - p1) x (p3 - p1)).
plane plane_from_points(const vec3& p1, const vec3& p2, const vec3& p3);
// All four coefficients divided by the normal's length; a zero normal gives 0.
plane plane_normalize(const plane& p);
// a x + b y + c z + d w.
constexpr float plane_dot(const plane& p, const vec4& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w; }
// a x + b y + c z + d: the signed distance for a normalised plane.
constexpr float plane_dot_coord(const plane& p, const vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }
// a x + b y + c z.
constexpr float plane_dot_normal(const plane& p, const vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }
// Where the (endless) line through p1 and p2 meets the plane; false when the
// line runs parallel to it (out unchanged).
bool plane_intersect_line(const plane& p, const vec3& p1, const vec3& p2, vec3* out);
// The plane as a row vector (a, b, c, d) times m. To move a plane by a
// transform T, pass the transpose of T's inverse.
plane plane_transform(const plane& p, const mat4& m);

// ---- bounding volumes --------------------------------------------------------

// Box of `count` positions, the first at `first`, each `stride` bytes after the
// previous one (vertex records with the position first). false when count is
// 0 or a pointer is null.
bool compute_bounding_box(const void* first, size_t count, size_t stride, vec3* box_min, vec3* box_max);
// Sphere of the same positions: centre = their average, radius = the largest
// distance of a position from it. false when count is 0 or a pointer is null.
bool compute_bounding_sphere(const void* first, size_t count, size_t stride, vec3* centre, float* radius);
// Vertex normals of an indexed triangle list: each vertex's normal is the
// normalised sum of the unit normals of the faces that use it, a face's
// normal being normalise((B - A) x (C - A)) (clockwise corners seen from
// the front give a normal toward the viewer). Positions are read at offset 0
// of each `stride`-byte vertex record, normals written at `normal_offset`.
// A vertex no face uses gets a zero normal. Faces with an index out of range
// are skipped and make the result false.
bool compute_vertex_normals(void* vertices, size_t vertex_count, size_t stride, size_t normal_offset,
                            const uint16_t* indices, size_t face_count);
bool compute_vertex_normals(void* vertices, size_t vertex_count, size_t stride, size_t normal_offset,
                            const uint32_t* indices, size_t face_count);
