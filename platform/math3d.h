#pragma once
// The program's 3D math: vectors, 4x4 matrices, quaternions and planes with
// the conventions the drawing code is written in: row vectors (v' = v x M),
// A x B applies A first, translation in the fourth row, left-handed
// coordinates (x east, y up, z north), projection depth 0..1.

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
