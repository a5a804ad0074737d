#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "platform/math3d.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float tol = 1e-5f;

void expect_vec(const vec3& a, const vec3& b, float eps = tol) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void expect_mat(const mat4& a, const mat4& b, float eps = tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "row " << r << " col " << c;
}

void expect_quat(const quat& a, const quat& b, float eps = tol) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

// Same rotation: q and -q.
void expect_same_rotation(const quat& a, const quat& b, float eps = tol) {
    quat nb = quat_dot(a, b) < 0 ? quat{-b.x, -b.y, -b.z, -b.w} : b;
    expect_quat(a, nb, eps);
}

mat4 make(std::initializer_list<float> v) {
    mat4 m;
    int i = 0;
    for (float f : v) {
        m.m[i / 4][i % 4] = f;
        ++i;
    }
    return m;
}

bool all_finite(const mat4& m) {
    for (auto& row : m.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    return true;
}

}  // namespace

TEST(Math3d, VectorBasics) {
    EXPECT_FLOAT_EQ(vec3_dot({1, 2, 3}, {4, -5, 6}), 12.0f);
    expect_vec(vec3_cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expect_vec(vec3_cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
    expect_vec(vec3_cross({2, 3, 4}, {5, 6, 7}), {3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5});
    EXPECT_FLOAT_EQ(vec3_length({3, 4, 12}), 13.0f);
    EXPECT_FLOAT_EQ(vec3_length_sq({3, 4, 12}), 169.0f);
    expect_vec(vec3_normalize({0, 3, 4}), {0, 0.6f, 0.8f});
    expect_vec(vec3_normalize({0, 0, 0}), {0, 0, 0});  // zero stays zero, no NaN
    expect_vec(vec3_lerp({1, 2, 3}, {3, 6, -1}, 0.25f), {1.5f, 3, 2});
    expect_vec(vec3_minimize({1, 5, -2}, {3, 0, -1}), {1, 0, -2});
    expect_vec(vec3_maximize({1, 5, -2}, {3, 0, -1}), {3, 5, -1});
    EXPECT_FLOAT_EQ(vec2_length({6, 8}), 10.0f);
    EXPECT_FLOAT_EQ(vec4_dot({1, 2, 3, 4}, {1, 1, 1, 2}), 14.0f);
}

TEST(Math3d, TransformsUseRowVectors) {
    // Rows: x axis, y axis, z axis, translation, with a w column.
    mat4 m = make({1, 2, 3, 0,
                   4, 5, 6, 0,
                   7, 8, 9, 0,
                   10, 20, 30, 2});
    vec4 t = vec3_transform({1, 1, 1}, m);
    EXPECT_FLOAT_EQ(t.x, 1 + 4 + 7 + 10);
    EXPECT_FLOAT_EQ(t.y, 2 + 5 + 8 + 20);
    EXPECT_FLOAT_EQ(t.z, 3 + 6 + 9 + 30);
    EXPECT_FLOAT_EQ(t.w, 2);
    expect_vec(vec3_transform_coord({1, 1, 1}, m), {11, 17.5f, 24});
    expect_vec(vec3_transform_normal({1, 1, 1}, m), {12, 15, 18});
    vec4 v = vec4_transform({0, 0, 0, 1}, m);
    EXPECT_FLOAT_EQ(v.x, 10);
    EXPECT_FLOAT_EQ(v.w, 2);
}

TEST(Math3d, ElementaryMatrices) {
    struct Case {
        const char* name;
        mat4 m;
        vec3 in, out;
    };
    const Case cases[] = {
        {"translation", mat4_translation(1, -2, 3), {1, 1, 1}, {2, -1, 4}},
        {"scaling", mat4_scaling(2, 3, -1), {1, 1, 1}, {2, 3, -1}},
        // Left-handed: a positive angle about x turns +y toward +z.
        {"rot x", mat4_rotation_x(pi / 2), {0, 1, 0}, {0, 0, 1}},
        {"rot x z", mat4_rotation_x(pi / 2), {0, 0, 1}, {0, -1, 0}},
        // ...about y turns +z (north) toward +x (east).
        {"rot y", mat4_rotation_y(pi / 2), {0, 0, 1}, {1, 0, 0}},
        {"rot y x", mat4_rotation_y(pi / 2), {1, 0, 0}, {0, 0, -1}},
        // ...about z turns +x toward +y.
        {"rot z", mat4_rotation_z(pi / 2), {1, 0, 0}, {0, 1, 0}},
        {"rot z 30", mat4_rotation_z(pi / 6), {2, 0, 0}, {std::sqrt(3.0f), 1, 0}},
        // A third of a turn about (1, 1, 1) cycles the axes x -> y -> z.
        {"axis 111", mat4_rotation_axis({1, 1, 1}, 2 * pi / 3), {1, 0, 0}, {0, 1, 0}},
        {"axis 222", mat4_rotation_axis({2, 2, 2}, 2 * pi / 3), {0, 1, 0}, {0, 0, 1}},
        {"axis -y", mat4_rotation_axis({0, -3, 0}, pi / 2), {0, 0, 1}, {-1, 0, 0}},
        // Yaw 90: north becomes east; pitch 90: the forward axis dips down.
        {"yaw", mat4_rotation_yaw_pitch_roll(pi / 2, 0, 0), {0, 0, 1}, {1, 0, 0}},
        {"pitch", mat4_rotation_yaw_pitch_roll(0, pi / 2, 0), {0, 0, 1}, {0, -1, 0}},
        {"roll", mat4_rotation_yaw_pitch_roll(0, 0, pi / 2), {1, 0, 0}, {0, 1, 0}},
        // Roll first, then pitch, then yaw: x -> y (roll) -> z (pitch) -> x (yaw).
        {"ypr order", mat4_rotation_yaw_pitch_roll(pi / 2, pi / 2, pi / 2), {1, 0, 0}, {1, 0, 0}},
        // y -> -x (roll) -> -x (pitch) -> +z (yaw).
        {"ypr order y", mat4_rotation_yaw_pitch_roll(pi / 2, pi / 2, pi / 2), {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_vec(vec3_transform_coord(c.in, c.m), c.out);
    }
}

TEST(Math3d, AxisAndYawPitchRollMatchTheirDefinitions) {
    // Axis rotation about a unit axis equals the elementary rotations.
    for (float a : {-2.0f, 0.3f, 1.0f, 3.0f}) {
        expect_mat(mat4_rotation_axis({1, 0, 0}, a), mat4_rotation_x(a));
        expect_mat(mat4_rotation_axis({0, 5, 0}, a), mat4_rotation_y(a));
        expect_mat(mat4_rotation_axis({0, 0, 0.5f}, a), mat4_rotation_z(a));
    }
    const float ypr[][3] = {{0.3f, -0.7f, 1.1f}, {2.5f, 0.1f, -0.4f}, {-1.2f, 1.4f, 3.0f}};
    for (auto& a : ypr) {
        mat4 ref = mat4_rotation_z(a[2]) * mat4_rotation_x(a[1]) * mat4_rotation_y(a[0]);
        expect_mat(mat4_rotation_yaw_pitch_roll(a[0], a[1], a[2]), ref);
        expect_mat(mat4_rotation_quaternion(quat_rotation_yaw_pitch_roll(a[0], a[1], a[2])), ref);
    }
}

TEST(Math3d, MultiplyAppliesTheLeftMatrixFirst) {
    // Move by (1, 0, 0), then turn 90 degrees about y: (1, 0, 0) -> (0, 0, -1).
    mat4 tr = mat4_translation(1, 0, 0) * mat4_rotation_y(pi / 2);
    expect_vec(vec3_transform_coord({0, 0, 0}, tr), {0, 0, -1});
    mat4 rt = mat4_rotation_y(pi / 2) * mat4_translation(1, 0, 0);
    expect_vec(vec3_transform_coord({0, 0, 0}, rt), {1, 0, 0});
    // A hand-computed product.
    mat4 a = make({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
    mat4 b = make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 1, 0, 1});
    expect_mat(mat4_multiply(a, b), make({2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 6, 1, 0, 1}));
    expect_mat(mat4_transpose(a), make({1, 0, 0, 3, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(mat4_is_identity(mat4_identity()));
    EXPECT_FALSE(mat4_is_identity(a));
}

TEST(Math3d, Inverse) {
    // (scale then move)^-1 = move back then unscale.
    mat4 m = mat4_scaling(2, 4, 8) * mat4_translation(1, 2, 3);
    mat4 inv;
    float det = 0;
    ASSERT_TRUE(mat4_inverse(m, &inv, &det));
    EXPECT_FLOAT_EQ(det, 64.0f);
    expect_mat(inv, make({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1}));

    const mat4 cases[] = {
        mat4_rotation_yaw_pitch_roll(0.4f, -1.1f, 2.0f) * mat4_translation(100, -5, 30),
        make({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 5, 6, 7, 1}),
        mat4_perspective_fov_lh(1.0f, 1.5f, 0.5f, 1000.0f),
        make({1, 2, 3, 4, 0, 1, 2, 3, 1, 0, 1, 2, 2, 1, 0, 1}),
    };
    for (const mat4& c : cases) {
        ASSERT_TRUE(mat4_inverse(c, &inv));
        expect_mat(c * inv, mat4_identity(), 1e-4f);
        expect_mat(inv * c, mat4_identity(), 1e-4f);
    }
    EXPECT_NEAR(mat4_determinant(make({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 5, 6, 7, 1})), 18.0f, 1e-5f);

    // Singular: false, out untouched, determinant 0.
    mat4 keep = mat4_translation(9, 9, 9);
    EXPECT_FALSE(mat4_inverse(mat4_scaling(1, 0, 1), &keep, &det));
    EXPECT_EQ(det, 0.0f);
    expect_mat(keep, mat4_translation(9, 9, 9));
    EXPECT_FALSE(mat4_inverse(make({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}), &keep));
}

TEST(Math3d, LookAt) {
    // Eye 5 south of the origin looking north: plain translation.
    expect_mat(mat4_look_at_lh({0, 0, -5}, {0, 0, 0}, {0, 1, 0}), mat4_translation(0, 0, 5));
    // Facing east, the right hand points south.
    mat4 east = mat4_look_at_lh({0, 0, 0}, {10, 0, 0}, {0, 1, 0});
    expect_vec(vec3_transform_coord({0, 0, -1}, east), {1, 0, 0});
    expect_vec(vec3_transform_coord({10, 0, 0}, east), {0, 0, 10});
    expect_vec(vec3_transform_coord({0, 1, 0}, east), {0, 1, 0});
    // A general eye: the target lies on the view's +z axis at its distance.
    vec3 eye{3, 4, -2}, at{-1, 0, 5};
    mat4 v = mat4_look_at_lh(eye, at, {0, 1, 0});
    expect_vec(vec3_transform_coord(at, v), {0, 0, vec3_length(at - eye)}, 1e-4f);
    expect_vec(vec3_transform_coord(eye, v), {0, 0, 0}, 1e-4f);
}

TEST(Math3d, LookAtDegenerateUpFallsBackToAnotherAxis) {
    struct Case {
        const char* name;
        vec3 eye, at, up;
        vec3 view_up_world;  // the world direction that becomes the view's +y
    };
    const Case cases[] = {
        // Straight up: as an eye that tilted up from facing north; its up is south.
        {"up", {0, 0, 0}, {0, 10, 0}, {0, 1, 0}, {0, 0, -1}},
        // Straight down: its up is north.
        {"down", {1, 5, 1}, {1, -5, 1}, {0, 1, 0}, {0, 0, 1}},
        {"up equal to direction", {0, 0, 0}, {0, 0, 4}, {0, 0, 1}, {0, 1, 0}},
        {"up opposite to direction", {0, 0, 0}, {4, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {"zero up", {0, 0, 0}, {0, 0, 4}, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mat4 v = mat4_look_at_lh(c.eye, c.at, c.up);
        ASSERT_TRUE(all_finite(v));
        // Orthonormal: determinant 1.
        EXPECT_NEAR(mat4_determinant(v), 1.0f, 1e-5f);
        expect_vec(vec3_transform_coord(c.at, v), {0, 0, vec3_length(c.at - c.eye)});
        expect_vec(vec3_transform_normal(c.view_up_world, v), {0, 1, 0});
    }
}

TEST(Math3d, Projections) {
    // Vertical field of view 90 degrees: cot(45) = 1; aspect 2 halves x.
    mat4 p = mat4_perspective_fov_lh(pi / 2, 2.0f, 1.0f, 101.0f);
    expect_mat(p, make({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
    EXPECT_NEAR(vec3_transform_coord({0, 0, 1}, p).z, 0.0f, tol);
    EXPECT_NEAR(vec3_transform_coord({0, 0, 101}, p).z, 1.0f, tol);
    expect_vec(vec3_transform_coord({20, 10, 10}, p), {1, 1, vec3_transform_coord({0, 0, 10}, p).z});

    mat4 o = mat4_ortho_lh(4, 2, 1, 11);
    expect_mat(o, make({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, -0.1f, 1}));
    expect_vec(vec3_transform_coord({2, -1, 11}, o), {1, -1, 1});

    mat4 oc = mat4_ortho_off_center_lh(0, 4, 0, 2, 1, 11);
    expect_vec(vec3_transform_coord({0, 0, 1}, oc), {-1, -1, 0});
    expect_vec(vec3_transform_coord({4, 2, 11}, oc), {1, 1, 1});
    expect_vec(vec3_transform_coord({1, 1.5f, 6}, oc), {-0.5f, 0.5f, 0.5f});
}

TEST(Math3d, Reflect) {
    // The plane y = 2, not normalised: 2 y - 4 = 0.
    mat4 r = mat4_reflect({0, 2, 0, -4});
    expect_mat(r, make({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1}));
    expect_vec(vec3_transform_coord({1, 5, 3}, r), {1, -1, 3});
    // A slanted plane through the origin, x = z: (1, 0, 0) mirrors to (0, 0, 1).
    mat4 s = mat4_reflect({1, 0, -1, 0});
    expect_vec(vec3_transform_coord({1, 0, 0}, s), {0, 0, 1});
    expect_mat(s * s, mat4_identity());
}

TEST(Math3d, Quaternions) {
    // Half a turn about z (axis not unit).
    expect_quat(quat_rotation_axis({0, 0, 2}, pi), {0, 0, 1, 0});
    expect_quat(quat_rotation_axis({1, 0, 0}, pi / 3), {0.5f, 0, 0, std::sqrt(3.0f) / 2});
    EXPECT_FLOAT_EQ(quat_length({1, 2, 2, 4}), 5.0f);
    expect_quat(quat_normalize({1, 2, 2, 4}), {0.2f, 0.4f, 0.4f, 0.8f});
    expect_quat(quat_normalize({0, 0, 0, 0}), {0, 0, 0, 0});
    expect_quat(quat_conjugate({1, 2, 3, 4}), {-1, -2, -3, 4});

    struct AxisAngle {
        vec3 axis;
        float angle;
    };
    const AxisAngle rots[] = {{{1, 0, 0}, 0.5f}, {{0, 1, 0}, -2.0f}, {{1, 2, 3}, 1.3f},
                              {{1, 0, 0}, pi},   {{0, 1, 0}, pi},    {{0, 0, 1}, pi},
                              {{-1, 1, 0.2f}, 3.0f}, {{0, 0, 1}, 0}};
    for (const AxisAngle& r : rots) {
        quat q = quat_rotation_axis(r.axis, r.angle);
        mat4 m = mat4_rotation_axis(r.axis, r.angle);
        expect_mat(mat4_rotation_quaternion(q), m);
        // Back from the matrix, through every branch (trace above and below 0).
        expect_same_rotation(quat_from_matrix(m), q);
    }
    // Multiply: rotation a first, then b, like matrix products.
    quat a = quat_rotation_axis({1, 0, 0}, 0.7f), b = quat_rotation_axis({0, 1, 1}, -1.2f);
    expect_mat(mat4_rotation_quaternion(quat_multiply(a, b)),
               mat4_rotation_quaternion(a) * mat4_rotation_quaternion(b));
    // Two quarter turns about y make a half turn.
    quat qy = quat_rotation_axis({0, 1, 0}, pi / 2);
    expect_same_rotation(quat_multiply(qy, qy), {0, 1, 0, 0});
    // Yaw 90 degrees: (0, sin 45, 0, cos 45).
    expect_quat(quat_rotation_yaw_pitch_roll(pi / 2, 0, 0), {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)});
}

TEST(Math3d, Slerp) {
    quat a = quat_identity();
    quat b = quat_rotation_axis({0, 1, 0}, pi / 2);
    expect_quat(quat_slerp(a, b, 0), a);
    expect_quat(quat_slerp(a, b, 1), b);
    // Halfway: 45 degrees about y.
    expect_quat(quat_slerp(a, b, 0.5f), quat_rotation_axis({0, 1, 0}, pi / 4));
    expect_quat(quat_slerp(a, b, 0.25f), quat_rotation_axis({0, 1, 0}, pi / 8));
    // The opposite sign of b is the same rotation: the shorter arc is taken.
    quat nb{-b.x, -b.y, -b.z, -b.w};
    expect_quat(quat_slerp(a, nb, 0.5f), quat_rotation_axis({0, 1, 0}, pi / 4));
    // Nearly equal rotations are blended linearly (no division by sin 0).
    quat c = quat_rotation_axis({0, 1, 0}, 0.001f);
    quat h = quat_slerp(a, c, 0.5f);
    expect_quat(h, {0.5f * c.x, 0.5f * c.y, 0.5f * c.z, 0.5f + 0.5f * c.w});
    quat same = quat_slerp(b, b, 0.3f);
    expect_quat(same, b);
}

TEST(Math3d, Planes) {
    plane p = plane_from_point_normal({1, 2, 3}, {0, 1, 0});
    EXPECT_FLOAT_EQ(p.d, -2);
    EXPECT_FLOAT_EQ(plane_dot_coord(p, {7, 5, -1}), 3);
    EXPECT_FLOAT_EQ(plane_dot_normal(p, {7, 5, -1}), 5);
    EXPECT_FLOAT_EQ(plane_dot(p, {7, 5, -1, 0}), 5);

    // Clockwise seen from above (origin, north, east: the front-face winding)
    // gives +y.
    plane q = plane_from_points({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    EXPECT_FLOAT_EQ(q.a, 0);
    EXPECT_FLOAT_EQ(q.b, 1);
    EXPECT_FLOAT_EQ(q.c, 0);
    EXPECT_FLOAT_EQ(q.d, -1);

    plane n = plane_normalize({0, 3, 4, 10});
    EXPECT_FLOAT_EQ(n.b, 0.6f);
    EXPECT_FLOAT_EQ(n.c, 0.8f);
    EXPECT_FLOAT_EQ(n.d, 2);
    plane z = plane_normalize({0, 0, 0, 5});
    EXPECT_EQ(z.d, 0);

    // The plane y = 2 meets the line through (0,0,0) and (1,1,0) at (2,2,0),
    // beyond the segment.
    vec3 hit;
    ASSERT_TRUE(plane_intersect_line({0, 1, 0, -2}, {0, 0, 0}, {1, 1, 0}, &hit));
    expect_vec(hit, {2, 2, 0});
    vec3 keep{9, 9, 9};
    EXPECT_FALSE(plane_intersect_line({0, 1, 0, -2}, {0, 0, 0}, {1, 0, 5}, &keep));
    expect_vec(keep, {9, 9, 9});

    // Moving the plane y = 0 up by 3: pass the inverse transpose of the move.
    mat4 inv;
    ASSERT_TRUE(mat4_inverse(mat4_translation(0, 3, 0), &inv));
    plane moved = plane_transform({0, 1, 0, 0}, mat4_transpose(inv));
    EXPECT_FLOAT_EQ(moved.b, 1);
    EXPECT_FLOAT_EQ(moved.d, -3);
    plane raw = plane_transform({1, 2, 3, 4}, make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(raw.a, 5);
    EXPECT_FLOAT_EQ(raw.d, 4);
}

TEST(Math3d, BoundingVolumes) {
    // 32-byte vertex records with the position first.
    struct vertex {
        float pos[3];
        float normal[3];
        float uv[2];
    };
    const vertex v[] = {{{1, 0, 0}, {9, 9, 9}, {0, 0}},
                        {{-1, 0, 0}, {9, 9, 9}, {0, 0}},
                        {{0, 3, 0}, {-9, -9, -9}, {0, 0}},
                        {{0, 1, -4}, {9, 9, 9}, {0, 0}}};
    vec3 lo, hi;
    ASSERT_TRUE(compute_bounding_box(v, 4, sizeof(vertex), &lo, &hi));
    expect_vec(lo, {-1, 0, -4});
    expect_vec(hi, {1, 3, 0});
    vec3 c;
    float r = 0;
    ASSERT_TRUE(compute_bounding_sphere(v, 4, sizeof(vertex), &c, &r));
    expect_vec(c, {0, 1, -1});
    EXPECT_FLOAT_EQ(r, std::sqrt(0.0f + 0 + 9));  // (0,1,-4) is farthest: distance 3
    ASSERT_TRUE(compute_bounding_sphere(v, 1, sizeof(vertex), &c, &r));
    EXPECT_EQ(r, 0.0f);
    EXPECT_FALSE(compute_bounding_box(v, 0, sizeof(vertex), &lo, &hi));
    EXPECT_FALSE(compute_bounding_sphere(v, 0, sizeof(vertex), &c, &r));
    EXPECT_FALSE(compute_bounding_box(nullptr, 4, sizeof(vertex), &lo, &hi));
}

TEST(Math3d, VertexNormals) {
    struct vertex {
        float pos[3];
        float normal[3];
        float uv[2];
    };
    // Two faces of a roof ridge along z: one sloping west, one east, sharing
    // the ridge vertices 0 and 1. Clockwise seen from above.
    vertex v[] = {{{0, 1, 0}, {}, {}}, {{0, 1, 1}, {}, {}}, {{-1, 0, 0}, {}, {}},
                  {{1, 0, 0}, {}, {}}, {{5, 5, 5}, {7, 7, 7}, {}}};
    const uint16_t idx[] = {0, 1, 3, 0, 2, 1};
    ASSERT_TRUE(compute_vertex_normals(v, 5, sizeof(vertex), offsetof(vertex, normal), idx, 2));
    const float h = std::sqrt(0.5f);
    auto normal = [&](int i) { return vec3{v[i].normal[0], v[i].normal[1], v[i].normal[2]}; };
    expect_vec(normal(3), {h, h, 0});   // east face only
    expect_vec(normal(2), {-h, h, 0});  // west face only
    expect_vec(normal(0), {0, 1, 0});   // both: straight up
    expect_vec(normal(1), {0, 1, 0});
    expect_vec(normal(4), {0, 0, 0});   // used by no face

    // An index out of range skips its face and reports false.
    const uint32_t bad[] = {0, 1, 3, 0, 2, 9};
    EXPECT_FALSE(compute_vertex_normals(v, 5, sizeof(vertex), offsetof(vertex, normal), bad, 2));
    expect_vec(normal(0), {h, h, 0});
    expect_vec(normal(2), {0, 0, 0});
    EXPECT_FALSE(compute_vertex_normals(v, 5, 8, 12, idx, 2));  // normal beyond the record
}
