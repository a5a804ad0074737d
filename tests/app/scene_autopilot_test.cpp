// The motion modes and the autopilot end to end: the scene on the starter
// scenery "Isle" with Demo, Launch, Sub and Seaplane, run by the program's
// main loop and then by the scene's own update at a fixed step. The own
// boat Launch follows a three-waypoint route on autopilot to its end; the
// Demo, left by the camera, steers to its course; the Sub dives and
// surfaces; the Seaplane takes off, flies and lands; the land ahead turns a
// boat to the water side. It runs in a child process so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

constexpr float pi = 3.14159265358979f;

program_test::loop main_loop{program_test::on_quit::dispatch};

// One scene update at a fixed 0.1 s step, the clock's tick running along.
void scene_step() {
    smoothed_step = 0.1f;
    time_scale = 1.0f;
    sim_step = 0.1f;
    tick_ms += 100;
    scene.update();
}

float wrap(float a) { return std::remainder(a, 2.0f * pi); }

float ground_at(float x, float z) {
    float g = 0.0f;
    return get_elevation(x, z, &g) ? g : -1000.0f;
}

// Map column and row of a world position.
float column_of(float x) { return x / get_map_cell_size() + get_map_center_x(); }
float row_of(float z) { return z / get_map_cell_size() + get_map_center_y(); }

void sail(std::string& failures) {
    if (!program_test::open_window("autopilot", 160, 120, failures))
        return;
    gui_root.init();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    options.avoid_land_collision = 1;
    options.avoid_sailing_into_wind = 1;
    options.loop_waypoints = 0;
    options.round_waypoints = 0;

    program_test::select_start({});
    CHECK(scene.start_sailing());
    add_boat("Launch", true);
    add_boat("Sub", true);
    add_boat("Seaplane", true);
    CHECK(scene.boat_count == 4);
    if (scene.boat_count != 4)
        return;
    boat* demo = scene.boats[0];
    boat* launch = scene.boats[1];
    boat* sub = scene.boats[2];
    boat* plane = scene.boats[3];
    CHECK(std::string(plane->name) == "Seaplane" && plane->can_fly == 1 && plane->has_prop == 1);

    // Places in open water south of the island, well apart.
    const float places[4][3] = {{0, 0, 0}, {-600, 0, -600}, {600, 0, -600}, {0, 0, -1500}};
    for (int i = 0; i < 4; ++i) {
        CHECK(ground_at(places[i][0], places[i][2]) < -3.0f);
        set_boat_position(i, places[i]);
    }
    set_boat_heading(0, pi / 2);
    set_boat_heading(1, 0);
    set_boat_heading(2, 0);
    set_boat_heading(3, pi);  // away from the island
    set_wind(6.0f, 0.0f);     // blowing to the north: it comes from the south

    // The route: A 700 m north of the Launch, B 700 m east of A, C 700 m
    // south of B, all in open water.
    const float route[3][2] = {{-600, 100}, {100, 100}, {100, -600}};
    for (const auto& p : route) {
        CHECK(ground_at(p[0], p[1]) < -3.0f);
        add_waypoint(column_of(p[0]), row_of(p[1]));
    }
    CHECK(waypoint_count == 3);
    for (int i = 0; i < 4; ++i)
        *boat_next_waypoint_ptr(i) = i == 1 ? 1 : 0;
    CHECK(board_boat(1));
    CHECK(scene.own_boat == launch && launch->is_own == 1);
    for (int i = 0; i < 4; ++i)
        *boat_autopilot_flag(i) = 1;
    *boat_throttle_ptr(1) = 100.0f;
    demo->autopilot_course = pi / 2 - 0.6f;  // a broad reach, 0.6 rad off its heading
    *boat_throttle_ptr(3) = 100.0f;

    // The real loop first.
    messages_enabled = true;
    time_scale = 1.0f;
    main_loop.run_frames(20);
    CHECK(launch->smoothed_throttle > 0.0f);

    // Then the scene's update at a fixed step: 400 s of sailing at most.
    log_clear();
    std::memset(navigation_text, 0, sizeof navigation_text);
    std::vector<std::string> lines;
    bool sub_under = false, sub_up = false, plane_up = false, plane_down = false;
    float plane_top = -100.0f;
    int plane_air_steps = 0;
    int sub_phase = 0;  // 0 floating, 1 flooding, 2 blowing, 3 surfaced
    for (int s = 0; s < 4000; ++s) {
        // The Sub: submerged through its accessor at 10 s, floods 20 s,
        // then blows its tanks until it is up again.
        if (s == 100) {
            *boat_submerged_flag(2) = 1;
            sub_phase = 1;
        }
        if (sub_phase == 1) {
            sub->command_ballast(-30.0f);
            if (sub->body_frame->world_position().y + sub->hull_max.y < sub->water_level - 5.0f)
                sub_under = true;
            if (s == 300)
                sub_phase = 2;
        } else if (sub_phase == 2) {
            sub->command_ballast(30.0f);
            if (!*boat_submerged_flag(2)) {
                sub_phase = 3;
                sub_up = true;
            }
        }
        // The Seaplane: full throttle until 40 s of flight, then cut.
        const float py = plane->body_frame->world_position().y;
        plane_top = std::max(plane_top, py);
        if (py > 5.0f && ++plane_air_steps == 400) {
            plane_up = true;
            *boat_throttle_ptr(3) = 0.0f;
        }
        if (plane_up && py < plane->water_level)
            plane_down = true;

        scene_step();
        if (lines.empty() || lines.back() != navigation_text)
            lines.emplace_back(navigation_text);
        if (launch->next_waypoint == 0 && sub_phase == 3 && plane_down && s > 600)
            break;
    }
    // The Launch went round its route on the autopilot.
    CHECK(launch->next_waypoint == 0);
    CHECK(std::string(navigation_text) == "Destination reached");
    CHECK(std::string(status_text) == "Boat 2 finished");
    const char* order[] = {"Waypoint A", "Waypoint B", "Waypoint C", "Destination reached"};
    const char* at = log_text;
    for (const char* line : order) {
        const char* found = std::strstr(at, line);
        CHECK(found != nullptr);
        if (!found)
            break;
        at = found + std::strlen(line);
    }
    bool seen_a = false, seen_b = false;
    for (const std::string& l : lines) {
        seen_a = seen_a || l == "Waypoint A";
        seen_b = seen_b || l == "Waypoint B";
    }
    CHECK(seen_a && seen_b);
    // The Demo, left by the camera, steered to its course and holds it.
    CHECK(demo->is_own == 0);
    CHECK(std::fabs(wrap(demo->heading - (pi / 2 - 0.6f))) < 0.15f);
    CHECK(demo->speed > 0.5f);
    // The Sub dived and surfaced.
    CHECK(sub_under);
    CHECK(sub_up);
    CHECK(sub->motion_mode() == boat_motion::floating);
    // The Seaplane took off, flew and came down on the water.
    CHECK(plane_up);
    CHECK(plane_top > 20.0f);
    CHECK(plane_down);
    for (int i = 0; i < 100; ++i)
        scene_step();
    CHECK(plane->body_frame->world_position().y < plane->water_level + 2.0f);

    // The land ahead: a boat along the island's southern coast with land
    // on one side and water on the other turns 0.5 to the water side.
    // (The world re-centres on the camera by whole cells: the coast is
    // found along the start column and kept as a grid row.)
    auto start_x = [] { return (512.0f - get_map_center_x()) * get_map_cell_size(); };
    float coast = 0.0f;
    for (float z = 0.0f; z < 9000.0f; z += 20.0f)
        if (ground_at(start_x(), z) > 0.5f) {
            coast = z;
            break;
        }
    CHECK(coast > 0.0f);
    const float coast_row = row_of(coast);
    const float reach = 10.0f * launch->hull_size;
    int probed = 0;
    for (const float heading : {pi / 2, -pi / 2}) {
        for (float back = 0.2f * reach; back < 1.5f * reach && probed < 2; back += 0.1f * reach) {
            const float x = start_x(), z = (coast_row - get_map_center_y()) * get_map_cell_size() - back;
            const float ax = x + std::sin(heading - 1) * reach, az = z + std::cos(heading - 1) * reach;
            const float bx = x + std::sin(heading + 1) * reach, bz = z + std::cos(heading + 1) * reach;
            const bool port_dry = ground_at(ax, az) > 2.0f, starboard_wet = ground_at(bx, bz) < -2.0f;
            const bool port_wet = ground_at(ax, az) < -2.0f, starboard_dry = ground_at(bx, bz) > 2.0f;
            if (!(port_dry && starboard_wet) && !(port_wet && starboard_dry))
                continue;
            if (ground_at(x, z) > -1.0f)
                continue;
            const float p[3] = {x, 0, z};
            set_boat_position(1, p);
            set_boat_heading(1, heading);
            launch->next_waypoint = 0;
            launch->auto_pilot = 1;
            scene_step();
            CHECK(launch->autopilot_command == (port_dry ? 0.5f : -0.5f));
            ++probed;
            break;
        }
    }
    CHECK(probed == 2);

    program_test::close_program();
}

TEST(Autopilot, IsleRouteDiveAndFlightThroughTheScene) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "boats/Sub", "boats/Seaplane", "scenery/Isle", "models", "sounds", "weapons"},
        sail);
    EXPECT_EQ(failures, "");
}

}  // namespace
