// The starter Seaplane on the water through the program's main loop on
// Isle: at rest with its engine off in a 6 m/s wind it stays where it is,
// towed by the Launch it follows on the line, towed through the Launch's
// tight circle it swings round with the line as the Demo does, and towed
// in a storm far beyond what the fog lets the camera see it stays on the
// water, never under the sea bed. Each runs in a child process so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "scene/scene.h"
#include "scenery/land_access.h"
#include "platform/window.h"
#include "state/weather_state.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "world/floater.h"
#include "world/weather.h"

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

constexpr float pi = 3.14159265f;

// An angle wrapped into -pi..pi.
float wrapped(float a) { return std::remainder(a, 2.0f * pi); }

// A key pressed and let go on the program's window, as SDL delivers it.
void press_key(SDL_Scancode sc, int times = 1) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    for (int i = 0; i < times; ++i)
        in.press_key(sc);
}

float ground_at(float x, float z) {
    float g = 0.0f;
    return get_elevation(x, z, &g) ? g : -1000.0f;
}

// Isle with the Demo at the start cell given, in a small window.
bool start_on_isle(std::string& failures, int column, int row) {
    if (!program_test::open_window("seaplane", 160, 120, failures))
        return false;
    gui_root.init();
    program_test::prepare_loop(false);
    options.autopilot_by_default = 0;
    program_test::select_start({.column = column, .row = row});
    CHECK(scene.start_sailing());
    reflection_pass_enabled = refraction_pass_enabled = false;
    messages_enabled = true;
    time_scale = 1.0f;
    main_loop.full_step = true;
    return scene.initialized && scene.boat_count == 1;
}

// The Seaplane, boarded, with its engine off on open water in a 6 m/s wind
// (and the waves it raises): two simulated minutes later it has not crept
// away.
void at_rest_in_the_wind(std::string& failures) {
    if (!start_on_isle(failures, 512, 400))  // some 90 m of water
        return;
    add_boat("Seaplane", false);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2)
        return;
    program_test::place_boat(0, -300.0f, 0.0f, 0.0f);
    program_test::place_boat(1, 0.0f, 0.0f, 0.0f);
    CHECK(board_boat(1));
    boat* plane = scene.boats[1];
    CHECK(plane->can_fly == 1);
    set_wind(6.0f, 0.5f);
    plane->throttle = plane->throttle_left = plane->throttle_right = 0.0f;
    main_loop.run_seconds(10.0f);
    const vec3 start = program_test::on_map(plane->body_frame->world_position());
    float fastest = 0.0f;
    float simulated = 0.0f;
    vec3 last = start;
    while (simulated < 120.0f) {
        const float dt = main_loop.run_seconds(1.0f);
        simulated += dt;
        const vec3 now = program_test::on_map(plane->body_frame->world_position());
        fastest = std::max(fastest, std::hypot(now.x - last.x, now.z - last.z) / std::max(dt, 0.01f));
        last = now;
    }
    const vec3 end = program_test::on_map(plane->body_frame->world_position());
    const float moved = std::hypot(end.x - start.x, end.z - start.z);
    CHECK(fastest < 0.3f);
    CHECK(std::fabs(plane->speed) < 0.3f);
    CHECK(end.y < plane->water_level + 2.0f);  // still on the water
    if (!(fastest < 0.3f) || !(std::fabs(plane->speed) < 0.3f)) {
        char why[160];
        std::snprintf(why, sizeof why, "  moved %.1f m in 120 s, fastest %.2f m/s, speed %.2f m/s\n", moved, fastest,
                      plane->speed);
        failures += why;
    }
    program_test::close_program();
}

TEST(SeaplaneProgram, AtRestWithTheEngineOffItStaysInTheWind) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "boats/Seaplane", "scenery/Isle", "models", "sounds"},
                                          at_rest_in_the_wind, true),
              "");
}

// A storm with 6 m/s of wind and 300 m of visibility; the Demo, boarded,
// tows the Seaplane from 600 m off, north of the start towards the island,
// far outside what the camera sees. For five simulated minutes the
// Seaplane's hull never goes below the ground it is over.
void towed_in_a_storm(std::string& failures) {
    if (!start_on_isle(failures, 512, 440))
        return;
    add_boat("Seaplane", false);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2)
        return;
    program_test::place_boat(0, 0.0f, 0.0f, 0.0f);
    program_test::place_boat(1, 0.0f, 600.0f, 0.0f);
    CHECK(ground_at(0.0f, 600.0f) < -3.0f);
    CHECK(board_boat(0));
    set_tow(0, 1);
    boat* demo = scene.boats[0];
    boat* plane = scene.boats[1];
    CHECK(demo->tow_number == 2);
    set_wind(6.0f, 0.0f);  // blowing to the north
    set_cloud_cover(8, 8);
    visibility = 300.0f;
    set_precipitation(512, 0, 0, true);
    update_weather_clearness();

    float lowest = 1e9f;      // the hull's bottom against the ground under it
    float deepest_y = 1e9f;
    float simulated = 0.0f;
    bool seen_out_of_range = false;
    while (simulated < 300.0f) {
        simulated += main_loop.run_seconds(0.1f);
        const vec3 p = plane->body_frame->world_position();
        const float bottom = p.y + plane->model_frame->local.m[3][1] + plane->hull_min.y;
        lowest = std::min(lowest, bottom - ground_at(p.x, p.z));
        deepest_y = std::min(deepest_y, p.y);
        seen_out_of_range = seen_out_of_range || !plane->body_frame->in_range;
    }
    CHECK(seen_out_of_range);  // the fog hid it
    CHECK(lowest >= -0.5f);
    CHECK(deepest_y > -5.0f);
    if (!(lowest >= -0.5f) || !(deepest_y > -5.0f)) {
        char why[200];
        std::snprintf(why, sizeof why, "  hull bottom %.1f m against the ground at worst, body as low as %.1f m\n",
                      lowest, deepest_y);
        failures += why;
    }
    program_test::close_program();
}

TEST(SeaplaneProgram, TowedInAStormBeyondTheFogItStaysAboveTheGround) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "boats/Seaplane", "scenery/Isle", "models", "sounds"},
                                          towed_in_a_storm, true),
              "");
}

// The Launch, boarded, and the Seaplane 40 m north of it, both facing south
// over open water, engines off. Twenty simulated seconds without a line:
// the Seaplane stays where it lies. Then the Launch takes it in tow and
// motors south for a simulated minute: the Seaplane follows on the line,
// which holds; the line never runs out beyond its length by more than its
// stretch under the pull, and the Seaplane never leaves the water.
void towed_by_the_launch(std::string& failures) {
    if (!start_on_isle(failures, 512, 400))
        return;
    add_boat("Launch", false);
    add_boat("Seaplane", false);
    CHECK(scene.boat_count == 3);
    if (scene.boat_count != 3)
        return;
    constexpr float south = 3.14159265f;
    program_test::place_boat(0, -400.0f, 0.0f, 0.0f);
    program_test::place_boat(1, 0.0f, 0.0f, south);
    program_test::place_boat(2, 0.0f, 40.0f, south);
    CHECK(board_boat(1));
    boat* launch = scene.boats[1];
    boat* plane = scene.boats[2];
    for (boat* b : {launch, plane})
        b->throttle = b->throttle_left = b->throttle_right = 0.0f;
    // The water south of the start is deep enough for the whole run.
    for (float z = 40.0f; z > -800.0f; z -= 100.0f)
        CHECK(ground_at(0.0f, z) < -3.0f);

    // At rest, no line: it stays.
    main_loop.run_seconds(5.0f);
    const vec3 rest = program_test::on_map(plane->body_frame->world_position());
    float fastest = 0.0f;
    vec3 last = rest;
    for (float t = 0.0f; t < 20.0f;) {
        const float dt = main_loop.run_seconds(1.0f);
        t += dt;
        const vec3 now = program_test::on_map(plane->body_frame->world_position());
        fastest = std::max(fastest, std::hypot(now.x - last.x, now.z - last.z) / std::max(dt, 0.01f));
        last = now;
    }
    CHECK(fastest < 0.3f);

    // In tow.
    set_tow(1, 2);
    CHECK(launch->tow_number == 3);
    const float line = launch->tow_length;
    CHECK(line > 1.0f && line < 40.0f);
    launch->auto_pilot = 1;
    launch->autopilot_course = south;
    launch->throttle = launch->throttle_left = launch->throttle_right = 60.0f;
    const vec3 launch_start = program_test::on_map(launch->body_frame->world_position());
    const vec3 plane_start = program_test::on_map(plane->body_frame->world_position());
    bool held = true, on_water = true;
    float longest = 0.0f;
    for (float t = 0.0f; t < 60.0f;) {
        t += main_loop.run_seconds(0.2f);
        held = held && launch->tow_number == 3;
        if (!held)
            break;
        longest = std::max(longest, vec3_length(launch->tow_points[1] - launch->tow_points[0]));
        on_water = on_water && plane->airborne == 0;
    }
    const vec3 launch_end = program_test::on_map(launch->body_frame->world_position());
    const vec3 plane_end = program_test::on_map(plane->body_frame->world_position());
    const float launch_run = std::hypot(launch_end.x - launch_start.x, launch_end.z - launch_start.z);
    const float plane_run = std::hypot(plane_end.x - plane_start.x, plane_end.z - plane_start.z);
    const float apart = std::hypot(plane_end.x - launch_end.x, plane_end.z - launch_end.z);
    CHECK(held);
    CHECK(on_water);
    CHECK(launch_run > 150.0f);
    CHECK(plane_run > launch_run - 20.0f);
    // The line's length plus its stretch under the pull (metres at most).
    CHECK(longest < line + 5.0f);
    CHECK(apart < line + launch->hull_size + 5.0f);
    CHECK(plane_end.z < launch_start.z);  // it came south with the Launch
    if (!held || !(plane_run > launch_run - 20.0f) || !(longest < line + 5.0f)) {
        char why[240];
        std::snprintf(why, sizeof why,
                      "  line %.1f m, longest %.1f m, held %d; the Launch ran %.1f m, the Seaplane %.1f m, %.1f m "
                      "apart\n",
                      line, longest, held ? 1 : 0, launch_run, plane_run, apart);
        failures += why;
    }
    program_test::close_program();
}

TEST(SeaplaneProgram, TowedByTheLaunchItFollowsOnItsLine) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "boats/Launch", "boats/Seaplane", "scenery/Isle", "models",
                                           "sounds", "weapons"},
                                          towed_by_the_launch, true),
              "");
}

// The Launch, boarded, tows a boat 40 m astern south over open water at
// full throttle on its autopilot; nobody is at the towed boat's helm. After
// twenty simulated seconds the pilot takes the Launch's helm (A) and puts
// it over to port (Left five times): the Launch circles, at some 0.5 rad/s
// with the Seaplane in tow. Through 36 simulated seconds of the circle the
// towed boat swings round with its line, as a hull towed by the bow does:
// once the line has taken up the turn its heading turns through what the
// line's bearing and the Launch's heading turn through, and it never goes
// astern. The Seaplane and the Demo alike.
void towed_through_a_turn(const char* towed_name, std::string& failures) {
    if (!start_on_isle(failures, 512, 400))
        return;
    add_boat("Launch", false);
    add_boat(towed_name, false);
    CHECK(scene.boat_count == 3);
    if (scene.boat_count != 3)
        return;
    constexpr float south = pi;
    program_test::place_boat(0, -400.0f, 0.0f, 0.0f);
    program_test::place_boat(1, 0.0f, 0.0f, south);
    program_test::place_boat(2, 0.0f, 40.0f, south);
    CHECK(board_boat(1));
    boat* launch = scene.boats[1];
    boat* towed = scene.boats[2];
    towed->throttle = towed->throttle_left = towed->throttle_right = 0.0f;
    towed->auto_pilot = 0;
    towed->rudder_input = 0.0f;
    for (float z = 40.0f; z > -500.0f; z -= 100.0f)
        CHECK(ground_at(0.0f, z) < -3.0f);
    main_loop.run_seconds(3.0f);

    set_tow(1, 2);
    CHECK(launch->tow_number == 3);
    launch->auto_pilot = 1;
    launch->autopilot_course = south;
    launch->throttle = launch->throttle_left = launch->throttle_right = 100.0f;
    main_loop.run_seconds(20.0f);
    CHECK(launch->tow_number == 3);

    // The pilot's keys.
    press_key(SDL_SCANCODE_A);
    CHECK(main_loop.run_until([&] { return launch->auto_pilot == 0 && std::string(status_text) == "Auto Pilot Off"; }));
    press_key(SDL_SCANCODE_LEFT, 5);
    CHECK(main_loop.run_until([&] { return launch->rudder_input < -0.45f; }));

    // The line's bearing from the towed boat's end to the Launch's.
    const auto line_bearing = [&] {
        const vec3 d = launch->tow_points[0] - launch->tow_points[1];
        return std::atan2(d.x, d.z);
    };
    // Through the circle, sampled every frame: the slowest the towed boat
    // went, and from the twelfth second on (when the line has taken the
    // turn up) how far its heading, the line's bearing and the Launch's
    // heading turned.
    constexpr float settled = 12.0f;
    float heading = towed->heading, bearing = line_bearing(), launch_heading = launch->heading;
    float heading_turn = 0.0f, bearing_turn = 0.0f, launch_turn = 0.0f;
    float slowest = towed->speed;
    bool held = true;
    std::string samples;
    float t = 0.0f, next_sample = 0.0f;
    while (t < 36.0f && held) {
        if (t >= next_sample) {
            char line[160];
            std::snprintf(line, sizeof line, "  %4.0f s: heading %6.2f, line %6.2f, speed %6.1f m/s, yaw %5.2f rad/s\n",
                          t, towed->heading, line_bearing(), towed->speed, towed->yaw_rate);
            samples += line;
            next_sample += 6.0f;
        }
        t += main_loop.run_seconds(0.1f);
        held = launch->tow_number == 3;
        if (t > settled) {
            heading_turn += wrapped(towed->heading - heading);
            bearing_turn += wrapped(line_bearing() - bearing);
            launch_turn += wrapped(launch->heading - launch_heading);
        }
        heading = towed->heading;
        bearing = line_bearing();
        launch_heading = launch->heading;
        slowest = std::min(slowest, towed->speed);
    }
    char last[160];
    std::snprintf(last, sizeof last, "  %4.0f s: heading %6.2f, line %6.2f, speed %6.1f m/s, yaw %5.2f rad/s\n", t,
                  towed->heading, line_bearing(), towed->speed, towed->yaw_rate);
    samples += last;
    CHECK(held);
    // The Launch went round (to port) at least half a circle after the
    // line took up the turn.
    CHECK(launch_turn < -pi);
    // The towed boat went round with it and with its line, and went ahead
    // all the while.
    const bool with_the_line = std::fabs(heading_turn - bearing_turn) < 0.5f;
    const bool with_the_launch = std::fabs(heading_turn - launch_turn) < 0.5f;
    CHECK(with_the_line);
    CHECK(with_the_launch);
    CHECK(slowest > -0.5f);
    if (!held || !with_the_line || !with_the_launch || !(slowest > -0.5f)) {
        char why[200];
        std::snprintf(why, sizeof why,
                      "  %s: the line turned %.1f rad, the boat %.1f rad, the Launch %.1f rad; slowest %.1f m/s\n",
                      towed_name, bearing_turn, heading_turn, launch_turn, slowest);
        failures += why + samples;
    }
    program_test::close_program();
}

TEST(SeaplaneProgram, TowedThroughATurnItSwingsWithTheLineAsTheDemoDoes) {
    for (const char* towed : {"Seaplane", "Demo"}) {
        SCOPED_TRACE(towed);
        EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "boats/Launch", "boats/Seaplane", "scenery/Isle",
                                               "models", "sounds", "weapons"},
                                              [towed](std::string& failures) { towed_through_a_turn(towed, failures); },
                                              true),
                  "");
    }
}

}  // namespace
