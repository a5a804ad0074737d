// The boat, route, view and panel accessors of app/world_boats.h over the
// program's scene.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "boats/weapon.h"
#include "graphics/mesh.h"
#include "tests/world/scene_fixture.h"

namespace {

using scene_test::SceneWorld;

void set_route(std::initializer_list<std::pair<float, float>> pts) {
    waypoint_count = 0;
    for (auto [x, y] : pts)
        add_waypoint(x, y);
}

TEST_F(SceneWorld, RouteHoldsSixtyThreePoints) {
    start({"Test"});
    for (int i = 0; i < 64; ++i)
        add_waypoint(static_cast<float>(i), 1.0f);
    EXPECT_EQ(waypoint_count, 63);
    EXPECT_EQ(waypoint_x[62], 62.0f);
    EXPECT_EQ(scene.boats[0]->next_waypoint, 1);  // set by the first point
    remove_last_waypoint();
    EXPECT_EQ(waypoint_count, 62);
    waypoint_count = 0;
    remove_last_waypoint();
    EXPECT_EQ(waypoint_count, 0);
}

TEST_F(SceneWorld, TriangleTurnsKeepOneSignAndFlipWhenReversed) {
    start({"Test"});
    // Counter-clockwise in column/row coordinates.
    set_route({{0, 0}, {10, 0}, {0, 10}});
    float first_sign = 0;
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(waypoint_turn[k], 0.0f);
        if (k == 0)
            first_sign = std::copysign(1.0f, waypoint_turn[0]);
        EXPECT_EQ(std::copysign(1.0f, waypoint_turn[k]), first_sign) << k;
    }
    EXPECT_GT(first_sign, 0.0f);
    // The first turn comes in from the last point: (0,0)-(0,10) then (10,0)-(0,0).
    EXPECT_FLOAT_EQ(waypoint_turn[0], 0 * 0 - (-10) * 10);
    waypoint_flags[1] = 1;
    scene.boats[0]->next_waypoint = 2;
    reverse_route();
    EXPECT_EQ(waypoint_x[0], 0.0f);
    EXPECT_EQ(waypoint_y[0], 10.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT(waypoint_turn[k], 0.0f) << k;
        EXPECT_EQ(waypoint_flags[k], 0) << k;
    }
    EXPECT_EQ(scene.boats[0]->next_waypoint, 0);
    set_route({{5, 5}});
    EXPECT_EQ(waypoint_turn[0], 0.0f);
}

TEST_F(SceneWorld, WaypointPositionIsMetresFromTheMapCentre) {
    map_center_column = 500;
    map_center_row = 520;
    map_cell_size = 100.0f;
    set_route({{512, 510}});
    float x = 0, z = 0;
    ASSERT_TRUE(get_waypoint_position(0, &x, &z));
    EXPECT_FLOAT_EQ(x, 1200.0f);
    EXPECT_FLOAT_EQ(z, -1000.0f);
    EXPECT_FALSE(get_waypoint_position(64, &x, &z));
    map_center_column = map_center_row = 512;
    map_cell_size = 1852.0f;
}

TEST_F(SceneWorld, CompassPanelOpensAndCloses) {
    start({});
    select_panel(2);
    EXPECT_EQ(open_panel, 2);
    EXPECT_TRUE(scene.panel_frame.enabled);
    EXPECT_STREQ(scene.panel_file, "panels\\compass.cfg");
    select_panel(2);
    EXPECT_EQ(open_panel, 0);
    EXPECT_FALSE(scene.panel_frame.enabled);
}

// The own boat's panel choice is the panel set that opens: select_panel,
// a change of boat and the boat's own choice all load it into the scene's
// panel set, and a missing file is logged once.
TEST_F(SceneWorld, TheBoatsPanelChoiceOpensThatPanelSet) {
    dir_.write("panels/default.cfg", "cockpit panel_name\n2 panel_scale\n");
    dir_.write("panels/sails.cfg", "sails panel_name\n3 panel_scale\n");
    dir_.write("boats/Other/panel.cfg", "own panel_name\n4 panel_scale\n");
    start({"Test", "Other"});
    scene.load_panel_set("panels/none.cfg");  // whatever a test before left
    scene.board_boat(0);
    select_panel(1);
    EXPECT_STREQ(scene.panel_file, "panels\\default.cfg");
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 2.0f);
    EXPECT_STREQ(scene.panel_model, "cockpit");
    EXPECT_TRUE(scene.panel_frame.enabled);

    // The boat's own choice, made by the boat.
    scene.boats[0]->load_panel(3);
    EXPECT_STREQ(scene.panel_file, "panels\\sails.cfg");
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 3.0f);

    // The own boat becomes another type in place: its panel file opens.
    change_boat("Other", 0);
    EXPECT_STREQ(scene.panel_file, "boats\\Other\\panel.cfg");
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 4.0f);
    EXPECT_STREQ(scene.panel_model, "own");

    // A panel set that is not there: one log line, an empty set.
    log_clear();
    select_panel(4);
    EXPECT_STREQ(scene.panel_file, "panels\\dive.cfg");
    EXPECT_STREQ(scene.panel_model, "");
    const std::string log = log_text;
    const std::string line = "Failed to load panels\\dive.cfg";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(SceneWorld, ClosestApproach) {
    start({"Test", "Test"});
    scene.board_boat(0);
    boat& own = *scene.boats[0];
    boat& other = *scene.boats[1];
    own.body_frame->set_position(0, 0, 0);
    // Head on: the other boat 100 m ahead, 10 m to the side, coming back
    // at 5 m/s while the own boat makes 5 m/s.
    other.body_frame->set_position(10, 0, 100);
    other.body_frame->set_orientation(3.14159265f, 0, 0);
    own.speed = 5.0f;
    other.speed = 5.0f;
    float d = 0, t = 0;
    ASSERT_TRUE(compute_cpa(1, &d, &t));
    EXPECT_NEAR(d, 10.0f, 0.05f);
    EXPECT_NEAR(t, 10.0f, 0.05f);
    // Moving apart: not closing.
    other.body_frame->set_orientation(0, 0, 0);
    other.speed = 8.0f;
    EXPECT_FALSE(compute_cpa(1, &d, &t));
    // Same course and speed: never closer.
    other.speed = 5.0f;
    EXPECT_FALSE(compute_cpa(1, &d, &t));
    EXPECT_FALSE(compute_cpa(0, &d, &t));   // itself
    EXPECT_FALSE(compute_cpa(7, &d, &t));   // no such boat
}

// The closest approach follows d + w t with w = v_other - v_own and
// t = -(d.w)/|w|^2, on the water's plane: a crossing case where the own
// boat's own motion matters, and heights that play no part.
TEST_F(SceneWorld, ClosestApproachOfACrossingOnTheWatersPlane) {
    start({"Test", "Test"});
    scene.board_boat(0);
    boat& own = *scene.boats[0];
    boat& other = *scene.boats[1];
    // Own: north at 4 m/s from the origin. Other: 300 m east, 100 m north,
    // heading west at 3 m/s, and 2 m higher on a wave.
    own.body_frame->set_position(0, 0, 0);
    own.body_frame->set_orientation(0, 0, 0);
    other.body_frame->set_position(300, 2, 100);
    other.body_frame->set_orientation(-1.5707963f, 0, 0);
    own.speed = 4.0f;
    other.speed = 3.0f;
    // d = (300, 100), w = (-3, 0) - (0, 4) = (-3, -4): t = 1300 / 25 = 52 s,
    // d + w t = (144, -108): 180 m.
    float d = 0, t = 0;
    ASSERT_TRUE(compute_cpa(1, &d, &t));
    EXPECT_NEAR(t, 52.0f, 0.05f);
    EXPECT_NEAR(d, 180.0f, 0.1f);
    // The own boat still: w = (-3, 0), t = 100 s, d + w t = (0, 100).
    own.speed = 0.0f;
    ASSERT_TRUE(compute_cpa(1, &d, &t));
    EXPECT_NEAR(t, 100.0f, 0.05f);
    EXPECT_NEAR(d, 100.0f, 0.1f);
    // Both still: no relative motion, no approach.
    other.speed = 0.0f;
    EXPECT_FALSE(compute_cpa(1, &d, &t));
    // Head on, the other 2 m higher on a wave: they meet (0 m), in 10 s.
    other.body_frame->set_position(0, 2, 100);
    other.body_frame->set_orientation(3.14159265f, 0, 0);
    own.speed = other.speed = 5.0f;
    ASSERT_TRUE(compute_cpa(1, &d, &t));
    EXPECT_NEAR(t, 10.0f, 0.01f);
    EXPECT_LT(d, 0.05f);
}

TEST_F(SceneWorld, BadSlotsReadNothingAndChangeNothing) {
    start({"Test"});
    for (int i : {-1, 1, 24, 1000000}) {
        EXPECT_EQ(get_boat_name(i), nullptr) << i;
        EXPECT_EQ(boat_fuel_ptr(i), nullptr);
        EXPECT_EQ(boat_autopilot_flag(i), nullptr);
        EXPECT_EQ(get_boat_track_point(i, 0), nullptr);
        EXPECT_EQ(get_boat_track_count(i), 0);
        EXPECT_EQ(get_boat_heading(i), 0.0f);
        float p[3] = {7, 7, 7};
        EXPECT_FALSE(get_boat_position(i, p));
        EXPECT_EQ(p[0], 7.0f);
        set_boat_heading(i, 1.0f);
        set_boat_position(i, p);
        boat_apply_dampening(i);
        EXPECT_FALSE(board_boat(i));
    }
    EXPECT_EQ(get_boat_track_point(0, boat_track_capacity), nullptr);
    EXPECT_STREQ(get_boat_name(0), "Test");
}

TEST_F(SceneWorld, DampeningRaisesSmallStabilitiesKeepingTheirSign) {
    start({"Test"});
    boat& b = *scene.boats[0];
    struct row {
        float in, out;
    } rows[] = {{0.0f, 0.25f}, {0.1f, 0.25f}, {-0.1f, -0.25f}, {-0.25f, -0.25f}, {2.0f, 2.0f}};
    for (const row& r : rows) {
        b.stability_sails = b.stability_body = r.in;
        boat_apply_dampening(0);
        EXPECT_FLOAT_EQ(b.stability_sails, r.out) << r.in;
        EXPECT_FLOAT_EQ(b.stability_body, r.out) << r.in;
    }
    b.pitch_dampening = 0.3f;
    boat_apply_dampening(0);
    EXPECT_FLOAT_EQ(b.body_frame->pitch_damping, 3.0f);
}

TEST_F(SceneWorld, BoardingByIndexWritesTheStatusLine) {
    start({"Test", "Other"});
    ASSERT_TRUE(board_boat(1));
    EXPECT_STREQ(status_text, "Onboard Other 2");
    EXPECT_EQ(get_own_boat_number(), 2);
    scene.boats[0]->owner_id = 7;
    ASSERT_TRUE(board_boat(0));
    EXPECT_STREQ(status_text, "Guest on Test 1");
    EXPECT_FALSE(board_boat(5));
    EXPECT_FALSE(has_current_boat());
}

TEST_F(SceneWorld, AddedBoatStandsAtTheFreeCameraFacingItsWay) {
    start({});
    main_camera.set_position(30, 50, -20);
    main_camera.set_orientation(1.0f, 0, 0);
    add_boat("Test", true);
    ASSERT_EQ(scene.boat_count, 1);
    const vec3 p = scene.boats[0]->body_frame->world_position();
    EXPECT_NEAR(p.x, 30.0f, 1e-3f);
    EXPECT_NEAR(p.z, -20.0f, 1e-3f);
    EXPECT_NEAR(scene.boats[0]->heading, 1.0f, 1e-5f);
    // Aboard a boat the next one goes within 1000 m of the map centre.
    scene.board_boat(0);
    add_boat("Other", true);
    ASSERT_EQ(scene.boat_count, 2);
    const vec3 q = scene.boats[1]->body_frame->world_position();
    EXPECT_LE(std::fabs(q.x), 1000.0f);
    EXPECT_LE(std::fabs(q.z), 1000.0f);
}

TEST_F(SceneWorld, AimMarkOnlyForATargetInFrontOfTheCamera) {
    start({"Test", "Other"});
    scene.board_boat(0);
    boat& own = *scene.boats[0];
    auto* w = new weapon;
    own.stations[0] = w;
    own.store_count = 1;
    own.current_station = 1;
    float x = 0, y = 0;
    EXPECT_FALSE(aim_own_weapon(&x, &y));  // no target
    frame target;
    w->target = &target;
    const vec3 eye = main_camera.world_position();
    const vec3 fwd{main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
    target.set_position(eye.x + fwd.x * 50, eye.y + fwd.y * 50, eye.z + fwd.z * 50);
    ASSERT_TRUE(aim_own_weapon(&x, &y));
    EXPECT_NEAR(x, 0.0f, 1e-3f);
    EXPECT_NEAR(y, 0.0f, 1e-3f);
    target.set_position(eye.x - fwd.x * 50, eye.y - fwd.y * 50, eye.z - fwd.z * 50);
    x = y = 9.0f;
    EXPECT_FALSE(aim_own_weapon(&x, &y));  // behind: no mark, nothing written
    EXPECT_EQ(x, 9.0f);
    w->target = nullptr;
}

// The once-a-second auto-target first stops the boat's weapons (targets,
// burst, firing); a guided station then aims at the last boat ahead of it,
// a gun finds nothing by itself.
TEST_F(SceneWorld, AutoTargetStopsTheWeaponsThenAimsAGuidedStation) {
    start({"Test", "Other", "Other"});
    boat& own = *scene.boats[0];
    place_boat(0, 0.0f, 0.0f);
    place_boat(1, 0.0f, 300.0f);   // dead ahead
    place_boat(2, 300.0f, -50.0f); // abeam: outside the cone
    for (boat* b : {scene.boats[0], scene.boats[1], scene.boats[2]})
        b->body_frame->update_transform();
    auto* w = new weapon;
    own.stations[0] = w;
    own.store_count = 1;
    own.current_station = 1;
    ASSERT_EQ(create_mesh(own.model_frame, &w->base), 0);
    w->surface_weapon = 0;
    own.model_frame->update_transform();
    frame stale;
    for (const uint8_t guided : {0, 1}) {
        w->guided = guided;
        w->target = &stale;
        own.burst_count = 2;
        own.next_fire_ms = 123;
        own.firing = 1;
        boat_auto_target(0);
        EXPECT_EQ(own.burst_count, 0) << int(guided);
        EXPECT_EQ(own.next_fire_ms, 0u) << int(guided);
        EXPECT_EQ(own.firing, 0) << int(guided);
        EXPECT_EQ(w->target, guided ? scene.boats[1]->eye_frame : nullptr) << int(guided);
    }
    w->target = nullptr;
}

TEST_F(SceneWorld, TowsSetAndReleased) {
    start({"Test", "Test", "Test"});
    set_tow(0, 2);
    EXPECT_EQ(scene.boats[0]->tow_number, 3);
    set_tow(1, 1);
    set_tow(1, 5);
    EXPECT_EQ(scene.boats[1]->tow_number, 0);
    set_tow(-1, 0);
    EXPECT_EQ(scene.boats[0]->tow_number, 0);
}

}  // namespace

namespace {

using scene_test::SceneWorld;

TEST_F(SceneWorld, WrapAnglesKeepsCameraAndMouseTogether) {
    main_camera.smoothed_view_yaw = 3.3f;
    mouse.view_yaw = 3.4f;
    mouse.committed_yaw = -680.0f;  // 3.4 / -0.005
    main_camera.smoothed_view_pitch = -3.2f;
    mouse.view_pitch = -3.2f;
    mouse.committed_pitch = 1280.0f;
    wrap_angles();
    const float two_pi = 6.2831853f;
    EXPECT_NEAR(main_camera.smoothed_view_yaw, 3.3f - two_pi, 1e-5f);
    EXPECT_NEAR(mouse.view_yaw, 3.4f - two_pi, 1e-5f);
    // The drag still gives the same angle: committed x gain = view yaw.
    EXPECT_NEAR(mouse.committed_yaw * mouse.yaw_gain, mouse.view_yaw, 1e-3f);
    EXPECT_NEAR(mouse.view_pitch, -3.2f + two_pi, 1e-5f);
    EXPECT_NEAR(mouse.committed_pitch * mouse.pitch_gain, mouse.view_pitch, 1e-3f);
}

}  // namespace
