#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "devices/controllers.h"
#include "tests/world/scene_fixture.h"

namespace {

using scene_test::counting_animal;
using scene_test::SceneWorld;

counting_animal* animal_at(int i) { return static_cast<counting_animal*>(scene.animals[i]); }

TEST_F(SceneWorld, BoatListTakesTwentyFourAndIgnoresBadNames) {
    start({});
    for (const char* bad : {static_cast<const char*>(nullptr), "", "Missing"})
        scene.add_boat(bad);
    EXPECT_EQ(scene.boat_count, 0);
    for (int i = 0; i < 25; ++i)
        scene.add_boat(i % 2 ? "Other" : "Test");
    ASSERT_EQ(scene.boat_count, 24);
    for (int i = 0; i < 24; ++i) {
        ASSERT_NE(scene.boats[i], nullptr);
        EXPECT_EQ(scene.boats[i]->slot_index, i);
    }
    // List numbers are 1..count, the 24th included.
    EXPECT_EQ(get_boat_by_number(24), scene.boats[23]);
    EXPECT_EQ(get_boat_by_number(1), scene.boats[0]);
    for (int n : {0, 25, -1})
        EXPECT_EQ(get_boat_by_number(n), nullptr) << n;
}

TEST_F(SceneWorld, AnimalListTakesSixtyFourAndRemovesByName) {
    start({});
    scene.add_animal("Missing");
    scene.add_animal("");
    EXPECT_EQ(scene.animal_count, 0);
    for (int i = 0; i < 65; ++i)
        scene.add_animal(("fish" + std::to_string(i)).c_str());
    ASSERT_EQ(scene.animal_count, 64);
    EXPECT_STREQ(get_animal_name(63), "fish63");
    EXPECT_EQ(get_animal_name(64), nullptr);
    scene.remove_animal("FISH10");  // names compare without case
    EXPECT_EQ(scene.animal_count, 63);
    EXPECT_STREQ(get_animal_name(10), "fish11");
    scene.remove_animal("nobody");
    EXPECT_EQ(scene.animal_count, 63);
}

TEST_F(SceneWorld, CompactingClosesEveryGap) {
    start({"Test", "Test", "Test", "Test", "Test"});
    for (int i = 0; i < 6; ++i)
        scene.add_animal("a");
    // Two adjacent gaps and one more, in each list.
    for (int i : {1, 2, 4}) {
        delete scene.boats[i];
        scene.boats[i] = nullptr;
        delete scene.animals[i];
        scene.animals[i] = nullptr;
    }
    scene.compact_boats();
    scene.compact_animals();
    ASSERT_EQ(scene.boat_count, 2);
    ASSERT_EQ(scene.animal_count, 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(scene.boats[i], nullptr);
        EXPECT_EQ(scene.boats[i]->slot_index, i);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(scene.animals[i], nullptr);
    EXPECT_EQ(scene.boats[2], nullptr);
    EXPECT_EQ(scene.animals[3], nullptr);
}

TEST_F(SceneWorld, RemovingTheOwnBoatReelectsAnotherOwnBoat) {
    start({"Test", "Test", "Other"});
    scene.board_boat(1);
    ASSERT_EQ(scene.own_boat, scene.boats[1]);
    boat* other_own = scene.boats[2];
    other_own->is_own = 1;  // e.g. a peer's boat marked as ours by a cruise
    scene.remove_boat(1);
    EXPECT_EQ(scene.boat_count, 2);
    EXPECT_EQ(scene.own_boat, other_own);
    EXPECT_EQ(other_own->slot_index, 1);
    EXPECT_EQ(main_camera.parent, nullptr);  // the camera left the removed boat
    // Out-of-range removals change nothing.
    scene.remove_boat(2);
    scene.remove_boat(-1);
    EXPECT_EQ(scene.boat_count, 2);
}

TEST_F(SceneWorld, TowNumbersFollowTheirBoatsWhenOneIsRemoved) {
    start({"Test", "Test", "Test", "Test"});
    boat* towed = scene.boats[2];
    scene.boats[3]->tow_number = 3;  // boat 4 tows boat 3
    scene.boats[0]->tow_number = 2;  // boat 1 tows boat 2, which goes
    scene.remove_boat(1);
    ASSERT_EQ(scene.boat_count, 3);
    EXPECT_EQ(scene.boats[1], towed);
    EXPECT_EQ(scene.boats[2]->tow_number, 2);  // still the same boat
    EXPECT_EQ(scene.boats[0]->tow_number, 0);  // its tow line went with the boat
}

TEST_F(SceneWorld, ShutdownEmptiesTheLists) {
    start({"Test", "Other"});
    scene.add_animal("a");
    scene.board_boat(0);
    ASSERT_TRUE(scene.shutdown());
    EXPECT_EQ(scene.boat_count, 0);
    EXPECT_EQ(scene.animal_count, 0);
    EXPECT_EQ(scene.own_boat, nullptr);
    EXPECT_FALSE(scene.initialized);
    for (boat* b : scene.boats)
        EXPECT_EQ(b, nullptr);
}

TEST_F(SceneWorld, BoardingTheNearestBoatKeepsTheLowerIndexOnTies) {
    start({"Test", "Test", "Test", "Test"});
    place_boat(0, 500, 0);
    place_boat(1, 0, 40);
    place_boat(2, 40, 0);  // as near as boat 1
    place_boat(3, 0, -300);
    main_camera.set_position(0, 0, 0);
    scene.board_boat(-1);
    EXPECT_EQ(scene.own_boat, scene.boats[1]);
    EXPECT_EQ(main_camera.parent, scene.boats[1]->eye_frame);
    EXPECT_EQ(scene.boats[1]->is_own, 1);
    // Boarding the camera's neighbour: boat 3.
    scene.place_view(true);
    main_camera.set_position(0, 5, -290);
    scene.board_boat(99);
    EXPECT_EQ(scene.own_boat, scene.boats[3]);
    EXPECT_EQ(scene.boats[1]->is_own, 0);
    EXPECT_EQ(scene.boats[1]->auto_pilot, 1);
    EXPECT_EQ(scene.boats[1]->auto_sail, 1);
}

TEST_F(SceneWorld, LeavingABoatKeepsTheCameraPoseAndTheBoatSailsOn) {
    start({"Test"});
    scene.boats[0]->body_frame->set_orientation(0.7f, 0, 0);
    scene.board_boat(0);
    scene.boats[0]->auto_pilot = 0;
    scene.boats[0]->heading = 0.7f;
    mouse.view_yaw = 0.3f;
    mouse.view_pitch = -0.2f;
    for (int i = 0; i < 40; ++i)
        main_camera.update(mouse.view_pitch, mouse.view_yaw);
    // The pilot leaves with the helm hard over and the elevators down.
    scene.boats[0]->rudder_filter = 0.9f;
    scene.boats[0]->elevator_filter = -0.5f;
    const mat4 before = main_camera.world;
    scene.place_view(true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(main_camera.world.m[r][c], before.m[r][c], 1e-4f) << r << "," << c;
    // The free camera goes on looking the same way.
    main_camera.update(mouse.view_pitch, mouse.view_yaw);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(main_camera.world.m[2][c], before.m[2][c], 1e-3f) << c;
    EXPECT_EQ(main_camera.parent, nullptr);
    EXPECT_EQ(scene.own_boat, nullptr);
    boat& b = *scene.boats[0];
    EXPECT_EQ(b.is_own, 0);
    EXPECT_EQ(b.auto_pilot, 1);
    EXPECT_EQ(b.auto_sail, 1);
    EXPECT_FLOAT_EQ(b.autopilot_course, 0.7f);
    // Its control filters start again from rest.
    EXPECT_EQ(b.rudder_filter, 0.0f);
    EXPECT_EQ(b.elevator_filter, 0.0f);
}

TEST_F(SceneWorld, ChaseViewFollowsTheEyeAndPilotViewReturns) {
    start({"Test"});
    scene.board_boat(0);
    mouse.view_yaw = 0.4f;
    scene.place_view(false);
    EXPECT_EQ(main_camera.target, scene.boats[0]->eye_frame);
    EXPECT_FLOAT_EQ(main_camera.orbit_distance, scene.boats[0]->hull_size);
    EXPECT_FLOAT_EQ(mouse.view_yaw, -0.4f);
    EXPECT_EQ(scene.own_boat, scene.boats[0]);
    scene.pilot_view();
    EXPECT_EQ(main_camera.parent, scene.boats[0]->eye_frame);
    EXPECT_EQ(main_camera.target, nullptr);
    EXPECT_FLOAT_EQ(mouse.view_yaw, 0.0f);
}

TEST_F(SceneWorld, PairStepVisitsEveryOrderedPair) {
    start({"Test"});
    scene.update();
    EXPECT_EQ(scene.pair_steps, 0);
    scene.add_boat("Test");
    scene.add_boat("Other");
    scene.update();
    EXPECT_EQ(scene.pair_steps, 6);
}

TEST_F(SceneWorld, DeadAnimalsLeaveOneAtATime) {
    start({});
    for (int i = 0; i < 4; ++i)
        scene.add_animal("a");
    animal* last = scene.animals[3];
    scene.animals[1]->dead = 1;
    scene.animals[2]->dead = 1;
    scene.update();
    // The second dead one moved into slot 1 and waits for the next frame.
    ASSERT_EQ(scene.animal_count, 3);
    EXPECT_TRUE(scene.animals[1]->dead);
    EXPECT_EQ(animal_at(0)->updates, 1);
    EXPECT_EQ(static_cast<counting_animal*>(last)->updates, 1);
    scene.update();
    EXPECT_EQ(scene.animal_count, 2);
    EXPECT_EQ(scene.animals[1], last);
}

TEST_F(SceneWorld, SoundStepRunsEveryHundredMillisecondsOfTicks) {
    start({"Test"});
    scene.add_animal("a");
    const uint32_t before = scene.sound_steps;
    // 60 frames of 20 ms: the step runs on the first frame past 100 ms
    // after the last one, so every sixth frame.
    uint32_t last_step_tick = 0;
    for (int f = 0; f < 60; ++f) {
        tick_ms += 20;
        const uint32_t steps = scene.sound_steps;
        scene.update();
        if (scene.sound_steps != steps) {
            if (last_step_tick)
                EXPECT_EQ(tick_ms - last_step_tick, 120u);
            last_step_tick = tick_ms;
        }
    }
    EXPECT_EQ(scene.sound_steps - before, 10u);
    EXPECT_EQ(animal_at(0)->sound_updates, 10);
    // The listener faces where the camera looks.
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ((&scene.listener_front.x)[c], main_camera.world.m[2][c]);
}

TEST_F(SceneWorld, FrozenFramesMoveNothingButTheCamera) {
    start({"Test"});
    scene.add_animal("a");
    for (int f = 0; f < 5; ++f)
        scene.update();
    const vec3 boat_at = scene.boats[0]->body_frame->world_position();
    const mat4 boat_pose = scene.boats[0]->body_frame->world;
    const float wave_time = scene.sea.wave_time;
    const int updates = animal_at(0)->updates;
    const uint32_t sounds = scene.sound_steps;
    time_scale = 0.0f;
    mouse.view_yaw = 1.0f;
    const vec3 look_before = {main_camera.world.m[2][0], 0, main_camera.world.m[2][2]};
    for (int f = 0; f < 30; ++f) {
        tick_ms += 20;
        scene.update_frozen();
    }
    const vec3 boat_now = scene.boats[0]->body_frame->world_position();
    EXPECT_EQ(boat_now.x, boat_at.x);
    EXPECT_EQ(boat_now.y, boat_at.y);
    EXPECT_EQ(boat_now.z, boat_at.z);
    EXPECT_EQ(scene.boats[0]->body_frame->world.m[0][1], boat_pose.m[0][1]);
    EXPECT_EQ(scene.sea.wave_time, wave_time);
    EXPECT_EQ(animal_at(0)->updates, updates);
    EXPECT_EQ(scene.sound_steps, sounds);
    EXPECT_GT(std::fabs(main_camera.world.m[2][0] - look_before.x), 0.5f);  // it turned
}

TEST_F(SceneWorld, LeftDragFliesTheFreeCameraForward) {
    start({"Test"});
    auto send = [](uint32_t msg, int x, int y, uintptr_t b) {
        mouse.handle_message(nullptr, msg, b, plat::make_lparam(x, y));
    };
    send(plat::wm::mousemove, 50, 100, 0);
    send(plat::wm::lbuttondown, 50, 100, plat::mk::lbutton);
    send(plat::wm::mousemove, 50, 50, plat::mk::lbutton);  // 50 pixels up
    mouse.handle_message(nullptr, plat::wm::keydown, 'A', 0);  // a key between changes nothing
    time_scale = 2.0f;
    scene.update();
    // max(2, 1) x 5 x (-50) x (-0.002), decayed once by the camera's update.
    EXPECT_NEAR(main_camera.move_steps[2], 1.0f * 0.9f, 1e-5f);
    // Aboard a boat the drag steers instead.
    scene.board_boat(0);
    send(plat::wm::mousemove, 50, 40, plat::mk::lbutton);
    scene.update();
    EXPECT_EQ(main_camera.move_steps[2], 0.0f);
    // Frozen and aboard (camera on its eye), nothing moves the camera either.
    time_scale = 0.0f;
    scene.update_frozen();
    EXPECT_EQ(main_camera.move_steps[2], 0.0f);
    send(plat::wm::lbuttonup, 50, 40, 0);
}

// The camera axes of the controllers' poll ("Yaw Camera", "Tilt Camera",
// "Zoom Camera" on controller 0's X, Y and Z) turn and zoom the view, each
// only beyond a tenth.
TEST_F(SceneWorld, JoystickAxesActOnlyBeyondATenth) {
    start({});
    struct saved_controllers {
        ~saved_controllers() {
            reset_controller_state();
            joystick_live = 0;
        }
    } restore;
    joystick_live = 1;
    controller_stored_flags[0] = 7;  // X, Y, Z
    axis_assignment[4] = 1;
    axis_assignment[5] = 2;
    axis_assignment[6] = 3;
    struct row {
        float axis;
        bool moves;
    } rows[] = {{0.1f, false}, {-0.1f, false}, {0.05f, false}, {0.2f, true}, {-0.5f, true}};
    for (const row& r : rows) {
        mouse.view_yaw = mouse.view_pitch = 0.0f;
        main_camera.fov = 1.0f;
        for (int a = 0; a < 3; ++a)
            controller_axis[0][a] = r.axis;
        scene.update();
        EXPECT_EQ(joystick_view.yaw_bound && joystick_view.pitch_bound && joystick_view.fov_bound, true);
        EXPECT_EQ(mouse.view_yaw != 0.0f, r.moves) << r.axis;
        EXPECT_EQ(mouse.view_pitch != 0.0f, r.moves) << r.axis;
        EXPECT_EQ(main_camera.fov != 1.0f, r.moves) << r.axis;
    }
    // The stick to the right looks right (the view yaw falls), forward looks
    // down; frozen, the axes still turn the view.
    for (int a = 0; a < 3; ++a)
        controller_axis[0][a] = 0.0f;
    controller_axis[0][0] = 0.9f;
    controller_axis[0][1] = 0.9f;
    mouse.view_yaw = mouse.view_pitch = 0.0f;
    time_scale = 0.0f;
    scene.update_frozen();
    EXPECT_LT(mouse.view_yaw, 0.0f);
    EXPECT_LT(mouse.view_pitch, 0.0f);
    time_scale = 1.0f;
    // An axis of no camera function does nothing.
    axis_assignment[4] = 0;
    mouse.view_yaw = 0.0f;
    scene.update();
    EXPECT_EQ(joystick_view.yaw_bound, 0);
    EXPECT_EQ(mouse.view_yaw, 0.0f);
}

TEST_F(SceneWorld, UnderwaterGlareFactorIsClampedTenRunningTwentyFiveFrozen) {
    start({});
    scene.sea.wave_height = 1000.0f;  // a wild sea: the factor reaches its cap
    water_turbulence = 1.0f;
    main_camera.set_position(0, -200, 0);  // far below the surface
    scene.update();
    ASSERT_FALSE(camera_above_water);
    EXPECT_FLOAT_EQ(scene.glare_factor, 10.0f);
    EXPECT_TRUE(scene.sky.underwater_shine.enabled);
    main_camera.set_position(0, -200, 0);  // the camera lifts itself over the open sea's ground
    scene.update_frozen();
    ASSERT_FALSE(camera_above_water);
    EXPECT_FLOAT_EQ(scene.glare_factor, 25.0f);
    // Above the water the glare is left where it was.
    main_camera.set_position(0, 50, 0);
    scene.glare_factor = -1.0f;
    scene.update();
    EXPECT_EQ(scene.glare_factor, -1.0f);
}

TEST_F(SceneWorld, RealisticBoatScaleSetsTimeAndWorldScale) {
    struct row {
        uint8_t realistic;
        float time, world;
    } rows[] = {{1, 1.0f, 1.0f / 3.28084f}, {0, 3.0f, 1.0f}};
    for (const row& r : rows) {
        options.realistic_boat_scale = r.realistic;
        apply_boat_scale_option();
        EXPECT_FLOAT_EQ(time_scale, r.time);
        EXPECT_FLOAT_EQ(world_scale, r.world);
    }
}

TEST_F(SceneWorld, PanelSetFileReadsItsPairsAndSkipsUnknownKeys) {
    start({});
    dir_.write("panels/set.cfg",
               "3 panel_number\ncockpit3 panel_3\nother panel_4\n2.5 panel_scale\n1 panel_x\n-2 PANEL_Y\n"
               "7 panel_z\n9 wobble\n1 panel_dx\n0 panel_dy\n0 panel_dz\n");
    ASSERT_TRUE(scene.load_panel_set("panels/set.cfg"));
    EXPECT_STREQ(scene.panel_model, "cockpit3");
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 2.5f);
    EXPECT_FLOAT_EQ(scene.panel_place.pos.y, -2.0f);
    EXPECT_FLOAT_EQ(scene.panel_place.dir.x, 1.0f);
    EXPECT_EQ(scene.panel_frame.parent, &main_camera);
    EXPECT_EQ(main_camera.children[0], &scene.panel_frame);
    EXPECT_FALSE(scene.panel_frame.enabled);  // no panel open
    // The cockpit panel hangs under the riding frame at the file's placement
    // (its own files are missing here: logged, nothing loaded).
    EXPECT_STREQ(scene.panel.name, "cockpit3");
    ASSERT_NE(scene.panel.root, nullptr);
    EXPECT_EQ(scene.panel.root->parent, &scene.panel_frame);
    EXPECT_FLOAT_EQ(scene.panel.position[1], -2.0f);
    EXPECT_FLOAT_EQ(scene.panel.direction[0], 1.0f);
    EXPECT_FLOAT_EQ(scene.panel.scale, 2.5f);
    EXPECT_NE(std::string(log_text).find("Failed to load panels\\cockpit3\\panel.cfg"), std::string::npos);
    // The same name again (any case) changes nothing.
    scene.panel_place.scale = 9.0f;
    EXPECT_TRUE(scene.load_panel_set("PANELS/SET.CFG"));
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 9.0f);

    // With realistic boat scale the placement shrinks with the world.
    options.realistic_boat_scale = 1;
    world_scale = 0.5f;
    ASSERT_TRUE(scene.load_panel_set(nullptr));
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 1.25f);
    EXPECT_FLOAT_EQ(scene.panel_place.pos.z, 3.5f);
    options.realistic_boat_scale = 0;
    world_scale = 1.0f;

    log_clear();
    EXPECT_FALSE(scene.load_panel_set("panels/none.cfg"));
    EXPECT_NE(std::string(log_text).find("Failed to load panels/none.cfg"), std::string::npos);
    EXPECT_STREQ(scene.panel_model, "");
    EXPECT_FLOAT_EQ(scene.panel_place.scale, 1.0f);
    // Without a file the panel gets an unattached root and nothing more.
    ASSERT_NE(scene.panel.root, nullptr);
    EXPECT_EQ(scene.panel.root->parent, nullptr);
    EXPECT_EQ(scene.panel.item_count, 0);
}

TEST_F(SceneWorld, SunRayOffsetsLieWithinTenAndStartUpRegistersTheCamera) {
    for (int i = 0; i < scene.offset_count; ++i) {
        EXPECT_LE(std::fabs(scene.offset_x[i]), 10.0f);
        EXPECT_LE(std::fabs(scene.offset_z[i]), 10.0f);
    }
    EXPECT_EQ(scene.offset_count, 12);
    EXPECT_NE(scene.offset_x[0], scene.offset_x[1]);
    start({});
    EXPECT_TRUE(scene.initialized);
    EXPECT_EQ(world_sea, &scene.sea);
    EXPECT_EQ(world_land, &scene.land);
    EXPECT_FLOAT_EQ(main_camera.world.m[3][1], 10.0f);
    bool registered = false;
    for (int i = 0; i < scene.land.registered_count; ++i)
        registered = registered || scene.land.registered_objects[i] == &main_camera;
    EXPECT_TRUE(registered);
    EXPECT_STREQ(start_boat_name, "[NULL]");
    EXPECT_STREQ(start_scenery_name, "[NULL]");
    // The projective matrix takes clip (-1, 1) to texture (0, 0), (1, -1) to (1, 1).
    const vec3 a = vec3_transform_coord({-1, 1, 0}, projective_texture_matrix);
    const vec3 b = vec3_transform_coord({1, -1, 0}, projective_texture_matrix);
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
}

}  // namespace
