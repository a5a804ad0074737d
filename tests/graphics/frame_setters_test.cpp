/*
 * Tests for how a frame's setters build its local matrix and how the world matrix and cached
 * inverse follow from it, plus the small matrix accessors. The matrices use rows: a point maps as
 * x*row0 + y*row1 + z*row2 + row3, so rows 0 to 2 are the frame's right, up and forward axes,
 * scaled by their lengths, and row 3 is its position. Orientation checks therefore read rows and
 * compare them with expected axis vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/frame.h"
#include "graphics/matrix_helpers.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Each component of a unit vector at 45 degrees between two axes, about 0.7071.
const float c45 = std::sqrt(0.5f);

void expect_vec(const vec3& a, const vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Only the first three columns: for rows 0 to 2 an axis, for row 3 the translation.
vec3 row(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

void expect_rows(const mat4& m, const vec3& r1, const vec3& r2, const vec3& r3) {
    expect_vec(row(m, 0), r1);
    expect_vec(row(m, 1), r2);
    expect_vec(row(m, 2), r3);
}

// Used after degenerate inputs such as zero vectors, where a division by a zero length would leave
// NaN or infinity in the matrix.
bool finite(const mat4& m) {
    for (auto& r : m.m)
        for (float f : r)
            if (!std::isfinite(f))
                return false;
    return true;
}

}  // namespace

TEST(FrameSetters, PositionMovesAndTurns) {
    frame f;
    f.set_position(1, 2, 3);
    expect_vec(f.world_position(), {1, 2, 3});
    f.set_orientation(pi / 2, 0, 0);  // facing east, position kept
    expect_vec(f.world_position(), {1, 2, 3});
    expect_vec(row(f.world, 2), {1, 0, 0});
    // Moves along the frame's own forward axis, now (1,0,0): x goes from 1 to 4.
    f.translate_local(0, 0, 3);  // forward, along its own axis
    expect_vec(f.world_position(), {4, 2, 3});
    f.move_by(1, 1, 1);  // in the parent's axes
    expect_vec(f.world_position(), {5, 3, 4});
    // Turns compose with the current orientation rather than replacing it: a second quarter yaw
    // turns the forward axis from east to (0,0,-1).
    f.rotate(pi / 2, 0, 0);  // a further quarter turn about its own y: south
    expect_vec(row(f.world, 2), {0, 0, -1});
    expect_vec(f.world_position(), {5, 3, 4});
    // Pitch about its own x axis after the yaw: nose down, heading kept.
    f.rotate(0, pi / 4, 0);
    // A forward of (0,0,-1) pitched down 45 degrees keeps its heading and gains a negative y:
    // (0,-c45,-c45).
    expect_vec(row(f.world, 2), {0, -c45, -c45});
}

TEST(FrameSetters, OrientationKeepsTheScaleOfAScaledFrame) {
    frame plain;
    plain.set_position(7, 8, 9);
    plain.set_orientation(0.3f, -0.2f, 0.9f);
    mat4 expected = mat4_rotation_yaw_pitch_roll(0.3f, -0.2f, 0.9f);
    expected.m[3][0] = 7;
    expected.m[3][1] = 8;
    expected.m[3][2] = 9;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(plain.local.m[r][c], expected.m[r][c], 1e-6f);

    frame twice;
    twice.scale(2, 2, 2);
    twice.set_orientation(pi / 2, 0, 0);
    // The rotation rows are multiplied by the kept axis lengths: right (0,0,-1) times 2 and
    // forward (1,0,0) times 2.
    expect_rows(twice.local, {0, 0, -2}, {0, 2, 0}, {2, 0, 0});

    frame uneven;
    uneven.scale(3, 1, 0.5f);
    uneven.set_orientation(0, 0, pi / 2);
    // Each axis keeps its own length: a roll of a quarter turn carries the x axis of length 3 onto
    // (0,3,0), while z keeps 0.5.
    expect_rows(uneven.local, {0, 3, 0}, {-1, 0, 0}, {0, 0, 0.5f});
}

TEST(FrameSetters, ScaleMultipliesSetScaleSets) {
    frame a;
    a.scale(2, 2, 2);
    a.scale(2, 2, 2);
    EXPECT_TRUE(a.scaled);
    // scale multiplies onto the current lengths, so two doublings give an x axis of length 4.
    EXPECT_FLOAT_EQ(vec3_length(row(a.world, 0)), 4);

    frame b;
    b.set_orientation(0.5f, 0.2f, 0);
    b.set_scale(2, 2, 2);
    b.set_scale(2, 3, 2);
    EXPECT_TRUE(b.scaled);
    // set_scale replaces the lengths (2 and 3, not 4 and 6), and dividing forward by its length 2
    // gives back the unit rotation axis, so orientation survives.
    EXPECT_FLOAT_EQ(vec3_length(row(b.world, 0)), 2);
    EXPECT_FLOAT_EQ(vec3_length(row(b.world, 1)), 3);
    expect_vec(row(b.world, 2) / 2, row(mat4_rotation_yaw_pitch_roll(0.5f, 0.2f, 0), 2));

    // A zero axis stays zero instead of becoming NaN.
    frame z;
    z.local = mat4_scaling(0, 1, 1);
    z.set_scale(2, 2, 2);
    EXPECT_TRUE(finite(z.local));
    // The zero x row stays zero, while the other two rows are set to length 2.
    expect_rows(z.local, {0, 0, 0}, {0, 2, 0}, {0, 0, 2});

    // no_scale blocks both, without even an update.
    frame n;
    n.no_scale = true;
    n.local.m[3][0] = 5;
    n.scale(2, 2, 2);
    n.set_scale(3, 3, 3);
    EXPECT_FALSE(n.scaled);
    EXPECT_EQ(n.local.m[0][0], 1);
    // The world translation is still 0 although local was set to 5, so no world update ran.
    EXPECT_EQ(n.world.m[3][0], 0);
}

TEST(FrameSetters, ResetTransform) {
    frame f;
    f.set_position(1, 2, 3);
    f.scale(2, 2, 2);
    f.upright = true;
    f.axis_aligned = true;
    f.enabled = false;
    f.set_velocity(1, 0, 0);
    f.set_axis_rotation(0, 1, 0, 2);
    f.reset_transform();
    EXPECT_TRUE(mat4_is_identity(f.local));
    EXPECT_TRUE(mat4_is_identity(f.world));
    EXPECT_TRUE(f.enabled);
    EXPECT_FALSE(f.upright || f.axis_aligned || f.scaled || f.moving || f.spinning);
    EXPECT_EQ(f.spin_rate, 0);
    expect_vec(f.velocity, {0, 0, 0});
}

TEST(FrameSetters, VelocityAndSpinFlags) {
    frame f;
    f.set_velocity(0, 0, -1);
    EXPECT_TRUE(f.moving);
    f.set_velocity(0, 0, 0);
    EXPECT_FALSE(f.moving);
    f.set_axis_rotation(1, 0, 0, 0.5f);
    EXPECT_TRUE(f.spinning);
    expect_vec(f.spin_axis, {1, 0, 0});
    f.set_axis_rotation(1, 0, 0, 0);
    EXPECT_FALSE(f.spinning);
}

TEST(FrameSetters, SetDirection) {
    struct Case {
        const char* name;
        vec3 d, u;
        vec3 r1, r2, r3;
    };
    // Each direction is normalised to the forward row; up only picks the right axis, and when it
    // is zero or parallel a fallback axis is used.
    const Case cases[] = {
        {"east", {5, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"up equal to direction", {0, 0, 2}, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"zero direction and up", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Parallel cases that would leave a zero right axis: another
        // reference axis, matching a frame pitched from facing north.
        {"up opposite to direction", {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"straight down", {0, -3, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"straight up", {0, 3, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame f;
        f.set_position(4, 5, 6);
        f.set_direction(c.d.x, c.d.y, c.d.z, c.u.x, c.u.y, c.u.z);
        ASSERT_TRUE(finite(f.local));
        expect_rows(f.world, c.r1, c.r2, c.r3);
        expect_vec(f.world_position(), {4, 5, 6});
    }
    // Straight down is what set_orientation gives for a pitch of 90 degrees.
    frame a, b;
    a.set_direction(0, -1, 0, 0, 1, 0);
    b.set_orientation(0, pi / 2, 0);
    for (int r = 0; r < 3; ++r)
        expect_vec(row(a.local, r), row(b.local, r));

    // A scaled frame keeps its axis lengths.
    frame s;
    s.scale(2, 3, 4);
    s.set_direction(1, 0, 0, 0, 1, 0);
    // Axis lengths 2, 3 and 4 stay on right, up and forward after the turn to face east.
    expect_rows(s.local, {0, 0, -2}, {0, 3, 0}, {4, 0, 0});
}

TEST(FrameSetters, LookAt) {
    frame target;
    struct Case {
        const char* name;
        vec3 target;
        vec3 r1, r2, r3;
    };
    const Case cases[] = {
        {"north-east", {10, 0, 10}, {c45, 0, -c45}, {0, 1, 0}, {c45, 0, c45}},
        {"above", {0, 10, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"below", {0, -10, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame f;
        // The world rows below are unit length: look_at discards the scale.
        f.scale(2, 2, 2);  // the scale is not kept
        target.set_position(c.target.x, c.target.y, c.target.z);
        f.look_at(&target);
        ASSERT_TRUE(finite(f.world));
        expect_rows(f.world, c.r1, c.r2, c.r3);
    }

    // With a parent: the world axes face the target, the world position stays.
    frame parent, child;
    parent.add_child(&child);
    // Rows apply left to right: the quarter turn maps the child's (0,0,1) to (1,0,0), then the
    // translation adds 5, giving (6,0,0).
    parent.local = mat4_rotation_y(pi / 2) * mat4_translation(5, 0, 0);
    parent.update_transform();
    child.set_position(0, 0, 1);
    expect_vec(child.world_position(), {6, 0, 0});
    target.set_position(6, 0, -10);
    child.look_at(&target);
    // The target lies straight south of (6,0,0), so forward is (0,0,-1) in world axes even though
    // the parent is rotated.
    expect_rows(child.world, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    expect_vec(child.world_position(), {6, 0, 0});

    // A target at the frame's own position leaves the axes as they were.
    frame g;
    g.set_orientation(1, 0, 0);
    target.set_position(0, 0, 0);
    g.look_at(&target);
    // The forward row still matches the yaw of 1 set before.
    expect_vec(row(g.world, 2), row(mat4_rotation_y(1), 2));
    g.look_at(nullptr);
    parent.release();
}

TEST(FrameSetters, ConversionsUseTheInverseRecomputedWhenStale) {
    frame f;
    f.set_orientation(pi / 2, 0, 0);
    f.set_position(10, 0, 0);
    // Any change of the transform marks the cached inverse stale.
    EXPECT_TRUE(f.inverse_stale);

    // Facing east, the right axis is (0,0,-1); the offset (0,0,5) from the position dots to -5 on
    // it.
    vec3 p{10, 0, 5};  // 5 north of the frame, which faces east: on its left
    f.world_to_local_point(p);
    expect_vec(p, {-5, 0, 0});
    EXPECT_FALSE(f.inverse_stale);

    // The stored inverse is used while it is not stale.
    f.world.m[3][0] = 1000;
    vec3 q{10, 0, 5};
    f.world_to_local_point(q);
    expect_vec(q, {-5, 0, 0});

    // The position becomes (10,0,1), so the offset to p is (0,0,4) and local x is -4.
    f.move_by(0, 0, 1);  // stale again: recomputed
    EXPECT_TRUE(f.inverse_stale);
    vec3 r{10, 0, 5};
    f.world_to_local_point(r);
    expect_vec(r, {-4, 0, 0});

    vec3 d{0, 0, 1};
    // Directions ignore translation: (0,0,1) dotted with the right axis gives -1.
    f.world_to_local_dir(d);
    expect_vec(d, {-1, 0, 0});

    frame other;
    other.set_position(10, 2, 5);
    vec3 out;
    // to_local rotates the offset (0,2,4) into the frame's axes; offset_to below returns the same
    // offset in world axes.
    f.to_local(&other, &out);
    expect_vec(out, {-4, 2, 0});
    f.offset_to(&other, &out);
    expect_vec(out, {0, 2, 4});
}

TEST(MatrixHelpers, ReadRowsElementsAndTransformPoints) {
    mat4 m;
    float v = 1;
    for (auto& r : m.m)
        for (float& e : r)
            e = v++;  // 1..16, row after row
    // Row-vector convention: 1*m00 + 2*m10 + 3*m20 + m30 = 1 + 10 + 27 + 13 = 51.
    EXPECT_FLOAT_EQ(transform_x(1, 2, 3, m), 1 * 1 + 2 * 5 + 3 * 9 + 13);
    EXPECT_FLOAT_EQ(transform_y(1, 2, 3, m), 1 * 2 + 2 * 6 + 3 * 10 + 14);
    EXPECT_FLOAT_EQ(transform_z(1, 2, 3, m), 1 * 3 + 2 * 7 + 3 * 11 + 15);
    vec3 out;
    transform_point(&out, 1, 2, 3, m);
    expect_vec(out, {51, 58, 65});
    matrix_get_row1(&out, m);
    expect_vec(out, {1, 2, 3});
    matrix_get_row2(&out, m);
    expect_vec(out, {5, 6, 7});
    matrix_get_row3(&out, m);
    expect_vec(out, {9, 10, 11});
    matrix_get_translation(&out, m);
    expect_vec(out, {13, 14, 15});
    // The two digits are a 1-based row and column, so matrix_get_21 reads m[1][0], which holds 5.
    const float elements[] = {matrix_get_21(m), matrix_get_22(m), matrix_get_23(m),
                              matrix_get_31(m), matrix_get_32(m), matrix_get_33(m),
                              matrix_get_41(m), matrix_get_42(m), matrix_get_43(m)};
    const float expected[] = {5, 6, 7, 9, 10, 11, 13, 14, 15};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(elements[i], expected[i]) << i;
}
