// The starter Seaplane on the water through the program's main loop on
// Isle: at rest with its engine off in a 6 m/s wind it stays where it is,
// and towed in a storm far beyond what the fog lets the camera see it stays
// on the water, never under the sea bed. Each runs in a child process so
// that the program's globals start clean.
#include <gtest/gtest.h>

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
#include "state/weather_state.h"
#include "tests/support/program.h"
#include "world/floater.h"
#include "world/weather.h"

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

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

}  // namespace
