// The camera without a device: following modes, smoothing, ground
// clearance, the water flag, near-plane rule, frustum test, picking rays
// and keys.
#include <cmath>

#include "graphics/d3d_app.h"
#include "platform/messages.h"
#include "tests/graphics/camera_fixture.h"

using namespace camera_test;

namespace {

constexpr float pi = 3.14159265358979f;

void expect_vec_near(const vec3& a, const vec3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

void key(uintptr_t code) { main_camera.on_key(nullptr, plat::wm::keydown, code, 0); }
void wheel(int delta, uintptr_t flags) {
    uintptr_t wp = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | flags;
    main_camera.on_key(nullptr, plat::wm::mousewheel, wp, 0);
}

// A frame placed at p with a bounding radius and its eye distance measured.
struct placed : frame {
    placed(vec3 p, float radius) {
        local_radius = world_radius = radius;
        set_position(p.x, p.y, p.z);
        cull();
    }
};

}  // namespace

// ---- Following modes -----------------------------------------------------------

TEST_F(CameraWorld, ViewAnglesAreSmoothedAndTinyValuesDropToZero) {
    camera& c = main_camera;
    c.update(0.5f, -1.0f);
    EXPECT_FLOAT_EQ(c.smoothed_view_pitch, 0.1f);
    EXPECT_FLOAT_EQ(c.smoothed_view_yaw, -0.2f);
    c.update(0.5f, -1.0f);
    EXPECT_FLOAT_EQ(c.smoothed_view_pitch, 0.1f + 0.08f);
    // 0.2 x 0.004 = 0.0008 is below 0.001 and becomes 0.
    c.smoothed_view_pitch = c.smoothed_view_yaw = 0;
    c.update(0.004f, 0.006f);
    EXPECT_EQ(c.smoothed_view_pitch, 0.0f);
    EXPECT_FLOAT_EQ(c.smoothed_view_yaw, 0.0012f);
}

TEST_F(CameraWorld, FreeCameraTurnsWithTheNegatedAnglesAndMovesAlongItsAxes) {
    camera& c = main_camera;
    c.fov = 0.7f;
    c.move_steps[2] = 10.0f;  // forward; decays to 9 before use
    c.update(0.5f, 1.0f);      // smoothed pitch 0.1, yaw 0.2
    mat4 expect = mat4_rotation_yaw_pitch_roll(-0.2f, -0.1f, 0.0f);
    expect_vec_near(row_of(c.world, 2), row_of(expect, 2), 1e-5f, "forward");
    expect_vec_near(c.world_position(), row_of(expect, 2) * 9.0f, 1e-4f, "moved along the new forward axis");
    // The view matrix, the eye position and the fov copy follow at once.
    vec3 back = vec3_transform_coord(c.world_position(), c.world_inverse);
    expect_vec_near(back, {0, 0, 0}, 1e-4f, "view matrix");
    EXPECT_FALSE(c.inverse_stale);
    expect_vec_near(eye_position, c.world_position(), 0, "eye position");
    EXPECT_EQ(camera_fov, 0.7f);
    // Pitch and heading matrices without roll; their product is the
    // camera's own rotation here (it has no roll).
    mat4 o = c.orientation_matrix;
    for (int r = 0; r < 3; ++r)
        expect_vec_near(row_of(o, r), row_of(c.world, r), 1e-5f, "orientation matrix");
    EXPECT_NEAR(c.heading_matrix.m[2][0], std::sin(-0.2f), 1e-5f);
}

TEST_F(CameraWorld, LookAtTargetFacesIt) {
    camera& c = main_camera;
    frame target;
    target.set_position(10, 0, 10);
    c.target = &target;
    c.look_at_target = 1;
    c.update(0.3f, 0.3f);  // the view angles do not turn a camera that faces its target
    expect_vec_near(row_of(c.world, 2), vec3_normalize({1, 0, 1}), 1e-5f, "faces the target");
}

TEST_F(CameraWorld, OrbitFollowsTheTargetAndKeepsAtLeastTwoMetres) {
    camera& c = main_camera;
    frame target;
    target.set_position(5, 0, 5);
    c.target = &target;
    c.look_at_target = 0;
    c.update(0, 0);
    // Behind the target along its heading (north), at the orbit distance.
    expect_vec_near(c.world_position(), {5, 0, -5}, 1e-4f, "behind the target");
    expect_vec_near(row_of(c.world, 2), {0, 0, 1}, 1e-6f, "looking along the target's heading");

    // The target turns east: the tracked heading follows at 2 x smoothed step a frame.
    target.set_orientation(pi / 2, 0, 0);
    c.update(0, 0);
    EXPECT_NEAR(c.tracked_heading, pi / 2 * 0.2f, 1e-5f);
    for (int i = 0; i < 200; ++i)
        c.update(0, 0);
    EXPECT_NEAR(c.tracked_heading, pi / 2, 1e-4f);
    expect_vec_near(c.world_position(), {-5, 0, 5}, 1e-3f, "west of the target");

    // The forward step pulls the orbit in, never closer than 2 m.
    c.move_steps[2] = 100.0f;
    c.update(0, 0);
    EXPECT_EQ(c.orbit_distance, 2.0f);
    EXPECT_NEAR(vec3_length(c.world_position() - target.world_position()), 2.0f, 1e-4f);
}

TEST_F(CameraWorld, OrbitTurnsTheShortWayAcrossPlusMinusPi) {
    camera& c = main_camera;
    frame target;
    c.target = &target;
    c.tracked_heading = 3.1f;
    target.set_orientation(-3.1f, 0, 0);
    c.update(0, 0);
    // The difference -6.2 wraps to +0.083; the heading grows past 3.1 (and
    // wraps past pi) instead of swinging back through 0.
    EXPECT_NEAR(c.tracked_heading, 3.1f + (2 * pi - 6.2f) * 0.2f, 1e-4f);
    for (int i = 0; i < 3; ++i)
        c.update(0, 0);
    EXPECT_GT(std::fabs(c.tracked_heading), 3.1f);
}

TEST_F(CameraWorld, OrbitOfAScaledTargetUsesItsTrueAttitude) {
    camera& c = main_camera;
    frame target;
    target.set_orientation(0, -0.4f, 0);  // nose up 0.4
    target.set_scale(3, 3, 3);  // an unnormalised axis would give asin(1.17)
    c.target = &target;
    for (int i = 0; i < 200; ++i)
        c.update(0, 0);
    EXPECT_NEAR(c.tracked_pitch, 0.4f, 1e-4f);
    EXPECT_TRUE(std::isfinite(c.world.m[3][0]) && std::isfinite(c.world.m[3][1]));
}

TEST_F(CameraWorld, RidingCameraTurnsWithBothAnglesAndMovesAlongItsOwnAxes) {
    camera& c = main_camera;
    frame boat;
    boat.set_position(0, 10, 0);
    boat.add_child(&c);
    // Yaw and pitch both reach the riding camera.
    c.update(-0.5f, -2.5f);  // smoothed pitch -0.1, yaw -0.5
    mat4 expect = mat4_rotation_yaw_pitch_roll(0.5f, 0.1f, 0.0f);
    expect_vec_near(row_of(c.local, 2), row_of(expect, 2), 1e-5f, "riding forward axis");

    // Facing east, a forward step moves it east (once along its axis, not
    // turned twice).
    c.smoothed_view_pitch = 0;
    c.smoothed_view_yaw = -pi / 2;
    c.update(0, -pi / 2);
    c.set_position(0, 0, 0);
    c.move_steps[2] = 1.0f;
    c.update(0, -pi / 2);
    EXPECT_GT(c.local.m[3][0], 0.85f);
    EXPECT_NEAR(c.local.m[3][2], 0.0f, 1e-3f);
    // Riding cameras are not lifted above the ground.
    make_land(50);
    c.update(0, 0);
    EXPECT_LT(c.world.m[3][1], 50.0f);
    boat.remove_child(&c);
}

// ---- Ground and water ---------------------------------------------------------

TEST_F(CameraWorld, FreeAndOrbitingCamerasKeepTwiceTheNearPlaneAboveGround) {
    camera& c = main_camera;
    make_land(30);
    c.set_position(0, 10, 0);
    c.update(0, 0);
    EXPECT_FLOAT_EQ(c.ground_height, 30.0f);
    EXPECT_FLOAT_EQ(c.world.m[3][1], 32.0f);
    EXPECT_FLOAT_EQ(eye_position.y, 32.0f);
    // Higher up it stays where it is.
    c.set_position(0, 40, 0);
    c.update(0, 0);
    EXPECT_FLOAT_EQ(c.world.m[3][1], 40.0f);
    // Orbiting a target on the ground: lifted too.
    frame target;
    target.set_position(0, 30, 0);
    c.target = &target;
    c.near_plane = 0.5f;
    c.update(0, 0);
    EXPECT_FLOAT_EQ(c.world.m[3][1], 31.0f);
}

TEST_F(CameraWorld, NoLandMeansNoGroundToKeepAbove) {
    camera& c = main_camera;
    c.set_position(0, -500, 0);
    c.update(0, 0);
    EXPECT_FLOAT_EQ(c.world.m[3][1], -500.0f);
}

TEST_F(CameraWorld, AboveWaterIsStrictlyAboveTheSurfaceUnderTheEye) {
    camera& c = main_camera;
    make_sea(1.0f);
    for (auto& r : water->heights)
        for (float& h : r)
            h = 0.5f;  // the surface at 1.5 everywhere
    struct {
        float y;
        uint8_t above;
    } table[] = {{2.0f, 1}, {1.5f, 0}, {1.0f, 0}, {-3.0f, 0}};
    for (auto& t : table) {
        c.set_position(0, t.y, 0);
        c.update(0, 0);
        EXPECT_FLOAT_EQ(c.water_height, 1.5f);
        EXPECT_EQ(camera_above_water, t.above) << t.y;
    }
}

TEST_F(CameraWorld, NearPlaneFollowsTheEyeHeightAboveWaterOrGround) {
    camera& c = main_camera;
    const float realistic = 1.0f / 3.28084f;
    struct row {
        float scale, sea_level, land, y;
        float eye, near_plane;
    } table[] = {
        {1.0f, 0.0f, NAN, 50.0f, 50.0f, 1.0f},           // the world scale is larger
        {realistic, 0.0f, NAN, 50.0f, 50.0f, 0.5f},      // 50 m above the water: 0.5 m
        {realistic, 0.0f, NAN, 300.0f, 300.0f, 3.0f},
        {realistic, 5.0f, NAN, 105.0f, 100.0f, 1.0f},    // from the tide's level
        {realistic, 0.0f, 20.0f, 70.0f, 50.0f, 0.5f},    // land above the sea: from the ground
        {realistic, 0.0f, -40.0f, 50.0f, 50.0f, 0.5f},   // sea bed below: from the water
        {realistic, 0.0f, NAN, -10.0f, -10.0f, realistic},  // under water
    };
    for (const row& t : table) {
        SCOPED_TRACE(testing::Message() << "y " << t.y << " land " << t.land);
        reset_camera();
        world_scale = t.scale;
        make_sea(t.sea_level);
        if (std::isnan(t.land))
            world_land = nullptr;
        else
            make_land(t.land);
        c.set_position(0, t.y, 0);
        c.update(0, 0);
        c.set_view_for_pass(view_pass_normal);
        EXPECT_NEAR(c.clearance, t.eye, 1e-4f);
        EXPECT_NEAR(eye_height, t.eye, 1e-4f);
        EXPECT_NEAR(c.near_plane, t.near_plane, 1e-5f);
        // The projection's own near plane, and the children's at the world scale.
        EXPECT_NEAR(-c.projection.m[3][2] / c.projection.m[2][2], t.near_plane, 1e-3f * t.near_plane);
        EXPECT_NEAR(-c.near_projection.m[3][2] / c.near_projection.m[2][2], t.scale, 1e-3f * t.scale);
    }
}

TEST_F(CameraWorld, EyeHeightIsTakenFromTheTopMostFrame) {
    camera& c = main_camera;
    make_sea(0);
    frame boat;
    boat.set_position(0, 100, 0);
    boat.add_child(&c);
    c.set_position(0, 2, 0);
    c.set_view_for_pass(view_pass_normal);
    EXPECT_FLOAT_EQ(eye_height, 100.0f);
    boat.remove_child(&c);
}

TEST_F(CameraWorld, ViewConeWidensWithTheAspect) {
    camera& c = main_camera;
    c.viewport.width = 640;
    c.viewport.height = 480;
    c.fov = 0.8f;
    c.set_view_for_pass(view_pass_normal);
    EXPECT_FLOAT_EQ(c.aspect, 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(c.view_cone, 0.8f * 0.78f * (640.0f / 480.0f));
    c.viewport.width = 300;
    c.set_view_for_pass(view_pass_normal);
    EXPECT_FLOAT_EQ(c.view_cone, 0.8f * 0.78f);  // a tall view keeps fov x 0.78
}

// ---- Visibility ------------------------------------------------------------------

TEST_F(CameraWorld, SphereVisibleTable) {
    camera& c = main_camera;
    c.update(0, 0);  // at the origin looking north: view space = world space
    c.view_cone = 1.0f;
    struct row {
        vec3 p;
        float radius;
        bool visible;
        const char* what;
    } table[] = {
        {{0, 0, -3}, 2.5f, true, "behind, but the eye is within 1.5 radii"},
        {{0, 0, -3}, 1.9f, false, "behind, the eye outside 1.5 radii"},
        {{0, 0, 0.005f}, 0, false, "nearer than 0.01 in front"},
        {{0, 0, 0.01f}, 0, true, "at 0.01 on the axis: inside the cone"},
        {{0.02f, 0, 0.01f}, 0, false, "at 0.01 but outside the cone"},
        {{9.9f, 0, 10}, 0, true, "just inside sideways"},
        {{-10.1f, 0, 10}, 0, false, "just outside sideways"},
        {{10.4f, 0, 10}, 0.5f, true, "outside, but its radius reaches in"},
        {{0, 7.4f, 10}, 0, true, "inside vertically (4/3 narrower)"},
        {{0, -7.6f, 10}, 0, false, "outside vertically"},
        {{0, 0, 90000}, 0, true, "far ahead"},
    };
    for (const row& t : table) {
        placed f(t.p, t.radius);
        EXPECT_EQ(c.sphere_visible(&f), t.visible) << t.what;
    }
    placed behind({0, 0, -50}, 1);
    behind.never_cull = true;
    EXPECT_TRUE(c.sphere_visible(&behind));
    behind.never_cull = false;
    EXPECT_FALSE(c.sphere_visible(&behind));
    culling_disabled = 1;
    EXPECT_TRUE(c.sphere_visible(&behind));
    culling_disabled = 0;

    // A turned and moved camera: the same tests in its own view space.
    c.set_position(100, 0, 0);
    c.set_orientation(pi / 2, 0, 0);  // looking east
    placed east({200, 0, 0}, 0), west({0, 0, 0}, 0);
    EXPECT_TRUE(c.sphere_visible(&east));
    EXPECT_FALSE(c.sphere_visible(&west));
}

TEST_F(CameraWorld, WithinViewRadiusIsACircularConeInFront) {
    camera& c = main_camera;
    c.update(0, 0);
    c.view_cone = 1.0f;
    EXPECT_TRUE(c.within_view_radius(0.6f, 0.6f, 1.0f));   // 0.85 from the axis
    EXPECT_FALSE(c.within_view_radius(0.8f, 0.8f, 1.0f));  // 1.13
    // Behind the eye or level with it: never.
    EXPECT_FALSE(c.within_view_radius(0.1f, 0.0f, -1.0f));
    EXPECT_FALSE(c.within_view_radius(0.0f, 0.0f, 0.0f));
}

// ---- Picking -----------------------------------------------------------------------

TEST_F(CameraWorld, PickRayThroughTheCentreIsTheForwardAxisAndCornersMapToTheFrustum) {
    camera& c = main_camera;
    const auto saved = present_parameters;
    present_parameters.back_buffer_width = 640;
    present_parameters.back_buffer_height = 480;
    c.viewport.width = 640;
    c.viewport.height = 480;
    c.set_position(3, 4, 5);
    c.update(0.6f, 1.4f);
    c.set_view_for_pass(view_pass_normal);

    vec3 dir, origin;
    EXPECT_TRUE(c.pick_ray(&dir, &origin, 320, 240));
    EXPECT_EQ(dir, row_of(c.world, 2));
    EXPECT_EQ(origin, c.world_position());

    // A point along the ray through a pixel lands on that pixel.
    const mat4 view_proj = c.world_inverse * c.projection;
    struct {
        int px, py;
    } pixels[] = {{0, 0}, {639, 0}, {100, 400}, {640, 480}};
    for (auto& p : pixels) {
        c.pick_ray(&dir, &origin, p.px, p.py);
        vec3 ndc = vec3_transform_coord(origin + dir * 7.0f, view_proj);
        EXPECT_NEAR(ndc.x, 2.0f * p.px / 640 - 1, 1e-4f) << p.px;
        EXPECT_NEAR(ndc.y, 1 - 2.0f * p.py / 480, 1e-4f) << p.py;
    }
    float x = 0, y = 0;
    c.screen_to_ndc(&x, &y, 160, 360);
    EXPECT_FLOAT_EQ(x, -0.5f);
    EXPECT_FLOAT_EQ(y, -0.5f);
    present_parameters = saved;
}

// ---- Keys ----------------------------------------------------------------------------

TEST_F(CameraWorld, ZoomKeysStopAtTheirLimits) {
    camera& c = main_camera;
    for (int i = 0; i < 200; ++i)
        key('Z');
    EXPECT_FLOAT_EQ(c.fov, 0.01f);
    for (int i = 0; i < 300; ++i)
        key('X');
    EXPECT_FLOAT_EQ(c.fov, 2.0f);
    // Shift + wheel keeps the fov within 0.1 .. 1.0 whichever way it turns.
    wheel(120, plat::mk::shift);
    EXPECT_FLOAT_EQ(c.fov, 1.0f);
    wheel(120, plat::mk::shift);
    EXPECT_NEAR(c.fov, 0.88f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        wheel(120, plat::mk::shift);
    EXPECT_FLOAT_EQ(c.fov, 0.1f);
    wheel(-240, plat::mk::shift);
    EXPECT_NEAR(c.fov, 0.34f, 1e-6f);
    for (int i = 0; i < 10; ++i)
        wheel(-240, plat::mk::shift);
    EXPECT_FLOAT_EQ(c.fov, 1.0f);
    EXPECT_EQ(c.move_steps[2], 0.0f);  // a Shift wheel does not move
}

TEST_F(CameraWorld, MoveKeysAddTheStepForTheMode) {
    camera& c = main_camera;
    smoothed_step = 0.04f;
    frame boat, target;
    struct row {
        uintptr_t code;
        int mode;  // 0 free, 1 riding, 2 orbiting, 3 facing the target
        int index;
        float sign;
    } table[] = {
        {35, 0, 2, -1}, {36, 0, 2, +1}, {96, 0, 1, -1}, {110, 0, 1, +1}, {97, 0, 0, -1}, {99, 0, 0, +1},
        {103, 0, 2, -1}, {105, 0, 2, +1}, {36, 1, 2, +1}, {103, 1, 2, -1}, {103, 2, 3, -1}, {105, 2, 3, +1},
        {36, 2, 2, +1}, {105, 3, 2, +1},
    };
    for (const row& t : table) {
        reset_camera();
        c.target = (t.mode >= 2) ? &target : nullptr;
        c.look_at_target = t.mode == 3;
        if (t.mode == 1)
            boat.add_child(&c);
        key(t.code);
        const float step = 0.04f * (t.mode == 1 ? 0.25f : 2.5f);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.move_steps[i], i == t.index ? t.sign * step : 0.0f)
                << "key " << t.code << " mode " << t.mode << " step " << i;
        c.detach();
    }
    // Keys outside 35..110 and other keys inside it do nothing.
    reset_camera();
    for (uintptr_t code : {34u, 98u, 100u, 111u, 65u})
        key(code);
    for (float s : c.move_steps)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c.fov, 1.0f);
}

TEST_F(CameraWorld, WheelMovesForwardSlowerWithControl) {
    camera& c = main_camera;
    smoothed_step = 0.1f;  // free camera: step 0.25
    wheel(120, 0);
    EXPECT_FLOAT_EQ(c.move_steps[2], 120 * 0.25f * 0.05f);
    wheel(-120, plat::mk::control);
    EXPECT_FLOAT_EQ(c.move_steps[2], 120 * 0.25f * 0.05f - 120 * 0.25f * 0.02f);
}

TEST_F(CameraWorld, WindowFlagsBlockTheKeys) {
    camera& c = main_camera;
    gui_zoom_block = 1;
    key('Z');
    key('X');
    EXPECT_EQ(c.fov, 1.0f);
    key(36);  // other keys still work
    EXPECT_GT(c.move_steps[2], 0.0f);
    wheel(120, plat::mk::shift);  // the wheel's zoom is not blocked
    EXPECT_NEAR(c.fov, 0.88f, 1e-6f);

    reset_camera();
    gui_zoom_block = 0;
    gui_keyboard_capture = 1;
    key(36);
    key('Z');
    wheel(120, 0);
    wheel(120, plat::mk::shift);
    EXPECT_EQ(c.fov, 1.0f);
    for (float s : c.move_steps)
        EXPECT_EQ(s, 0.0f);
}

TEST_F(CameraWorld, MoveStepsDecayEachFrame) {
    camera& c = main_camera;
    c.move_steps[0] = 1.0f;
    c.update(0, 0);
    c.update(0, 0);
    EXPECT_FLOAT_EQ(c.move_steps[0], 0.81f);
    EXPECT_NEAR(c.world.m[3][0], 0.9f + 0.81f, 1e-5f);
}

// ---- The camera's light ----------------------------------------------------------------

TEST_F(CameraWorld, ToggleLightMakesAndRemovesAFarReachingChild) {
    camera& c = main_camera;
    EXPECT_TRUE(c.toggle_light());
    ASSERT_NE(c.own_light, nullptr);
    EXPECT_EQ(c.light_on, 1);
    EXPECT_EQ(c.child_count, 1);
    EXPECT_EQ(c.own_light->parent, &c);
    EXPECT_FLOAT_EQ(c.own_light->record.range, 10000.0f);
    EXPECT_FLOAT_EQ(c.own_light->record.attenuation1, 0.002f);
    const uint32_t index = c.own_light->device_index;
    EXPECT_EQ(light_pool[index], 1);
    EXPECT_TRUE(c.toggle_light());
    EXPECT_EQ(c.own_light, nullptr);
    EXPECT_EQ(c.light_on, 0);
    EXPECT_EQ(c.child_count, 0);
    EXPECT_EQ(light_pool[index], 0);

    // Releasing the camera's children takes the light with them; the next
    // toggle starts afresh rather than touching the deleted light.
    c.toggle_light();
    c.release();
    EXPECT_EQ(c.own_light, nullptr);
    EXPECT_TRUE(c.toggle_light());
    ASSERT_NE(c.own_light, nullptr);
    EXPECT_EQ(c.light_on, 1);
}
