// The GPS unit in the program's own loop on Isle with the Demo: opened under
// the window root, its Position page shows the boat's latitude and
// longitude, MARK and GOTO make a waypoint the target, the Map and Compass
// pages point north to it, the track grows under way and gps.pth keeps it.
// Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

constexpr int width = 640, height = 480;

// Each frame the clock's full step: the same simulated time per frame on
// any machine (sim_clock.h).
program_test::loop main_loop{program_test::on_quit::dispatch, true};

using program_test::ch;
bool is_ink(uint32_t c) { return ch(c, 16) < 90 && ch(c, 8) < 90 && ch(c, 0) < 90; }
bool is_red(uint32_t c) { return ch(c, 16) > 180 && ch(c, 8) < 80 && ch(c, 0) < 80; }
// The waypoint boxes' blue (0, 100, 215).
bool is_blue(uint32_t c) { return ch(c, 16) < 14 && std::abs(ch(c, 8) - 100) < 14 && std::abs(ch(c, 0) - 215) < 14; }

// The track's green (0, 191, 0).
bool is_track_green(uint32_t c) { return ch(c, 16) < 20 && std::abs(ch(c, 8) - 191) < 20 && ch(c, 0) < 20; }

void gps_in_the_loop(std::string& failures) {
    if (!program_test::open_window("gps", width, height, failures))
        return;
    gui_root.init();
    install_gps_world();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    program_test::select_start({});
    CHECK(scene.start_sailing());
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    main_loop.run_frames(5);

    // G's opener: the unit comes up under the root on its Position page.
    toggle_gps_window();
    main_loop.run_frames(3);
    gui_window* unit = program_test::find_window(gps_dialog);
    CHECK(unit && unit->visible);
    if (!unit)
        return;
    CHECK(gps_pages.page == gps_page_position);

    // The GPS position is the boat's place on the whole map grid.
    const vec3 body = scene.own_boat->body_frame->world_position();
    const float cell = get_map_cell_size();
    CHECK(cell == 100.0f);
    CHECK(std::fabs(gps_state.x - (body.x + 512.0f * cell)) < 1.0f);
    CHECK(std::fabs(gps_state.z - (body.z + 440.0f * cell)) < 1.0f);
    // Latitude and longitude as the chart of the map grid gives them.
    char want_lat[32], want_lon[32], shown[32];
    {
        const double column = gps_state.x / cell, row = gps_state.z / cell;
        const double lon = column * chart_scale_x + chart_origin_x;
        const double chart_y = (1023.0 - row) * chart_scale_y + chart_origin_y;
        auto dms = [](double v, char pos, char neg, char* out) {
            const double a = std::fabs(v);
            const int d = static_cast<int>(a), m = static_cast<int>((a - d) * 60.0);
            const int s = static_cast<int>((a - d) * 3600.0 - m * 60.0);
            std::snprintf(out, 32, "%02d:%02d:%02d%c", d, m, s, v < 0 ? neg : pos);
        };
        dms(chart_y, 'S', 'N', want_lat);
        dms(lon, 'E', 'W', want_lon);
    }
    gps_latitude_text(shown, sizeof shown);
    CHECK(std::string(shown) == want_lat);
    gps_longitude_text(shown, sizeof shown);
    CHECK(std::string(shown) == want_lon);
    program_test::window_pixels p;
    p.grab(unit);
    // Ink inside the latitude and longitude boxes, none in the gap between
    // the first two rows.
    const float top = gps_page_y2;
    CHECK(p.count(gps_page_x1 + 0.02f, top - 0.15f, gps_page_mid_x - 0.02f, top - 0.07f, is_ink) > 30);
    CHECK(p.count(gps_page_mid_x + 0.02f, top - 0.15f, gps_page_x2 - 0.02f, top - 0.07f, is_ink) > 30);
    CHECK(p.count(gps_page_x1 + 0.02f, top - 0.19f, gps_page_mid_x - 0.02f, top - 0.165f, is_ink) == 0);

    // MARK adds "A" at the boat; a second waypoint 1 km north of the boat.
    waypoint_flags[0] = 1;  // left over from an older route
    gps_press_button("MARK");
    gps_press_button("ENTER");
    CHECK(waypoint_count == 1);
    CHECK(waypoint_flags[0] == 0);
    CHECK(scene.own_boat->next_waypoint == 0);  // MARK makes no target
    add_waypoint(gps_state.x / cell, (gps_state.z + 1000.0f) / cell);
    CHECK(waypoint_count == 2);
    // GOTO, down two rows to "WPT B", ENTER: the boat's and the unit's target.
    gps_press_button("GOTO");
    gps_press_button("v");
    gps_press_button("v");
    gps_press_button("ENTER");
    main_loop.run_frames(3);
    CHECK(scene.own_boat->next_waypoint == 2);
    CHECK(gps_state.next_waypoint == 2);
    CHECK(std::string(gps_state.waypoint_name) == "B");
    CHECK(std::fabs(gps_state.bearing) < 0.05f);  // north
    CHECK(std::fabs(gps_state.distance - 1000.0f) < 30.0f);

    // The compass arrow points up when the course is north.
    gps_pages.page = gps_page_compass;
    gps_state.course = gps_state.bearing;
    p.grab(unit);
    const float cy = gps_page_y1 + 0.4f;
    CHECK(p.count(gps_page_mid_x - 0.01f, cy + 0.15f, gps_page_mid_x + 0.01f, cy + 0.22f, is_red) > 5);
    CHECK(p.count(gps_page_mid_x - 0.01f, cy - 0.33f, gps_page_mid_x + 0.01f, cy - 0.27f, is_red) == 0);

    // The Map page: B's box above the boat marker.
    gps_pages.page = gps_page_map;
    main_loop.run_frames(2);
    p.grab(unit);
    const float up = 1000.0f * gps_chart_ky(gps_state.chart_zoom);
    const int above = p.count(gps_page_mid_x - 0.02f, gps_page_mid_y + up - 0.025f, gps_page_mid_x + 0.02f,
                              gps_page_mid_y + up + 0.025f, is_blue);
    const int below = p.count(gps_page_mid_x - 0.02f, gps_page_mid_y - up - 0.025f, gps_page_mid_x + 0.02f,
                              gps_page_mid_y - up + 0.025f, is_blue);
    CHECK(above > 20);
    CHECK(above > below + 20);

    // Under way: the track grows, its fixed points at least 25 m apart.
    scene.own_boat->throttle = 100.0f;
    scene.own_boat->throttle_left = scene.own_boat->throttle_right = 100.0f;
    const int32_t before = gps_state.track_count;
    time_scale = 4.0f;
    main_loop.run_seconds(60.0f);
    CHECK(gps_state.track_count > before);
    CHECK(gps_state.trip > 25.0f);
    bool spaced = true;
    for (int32_t i = 2; i < gps_state.track_count; ++i) {
        const float dx = gps_state.track[i].x - gps_state.track[i - 1].x;
        const float dz = gps_state.track[i].z - gps_state.track[i - 1].z;
        spaced = spaced && std::sqrt(dx * dx + dz * dz) >= 24.9f;
    }
    CHECK(spaced);
    time_scale = 1.0f;
    std::printf("sailed %.0f m, %d track points\n", static_cast<double>(gps_state.trip), gps_state.track_count);

    // The Map page at 0.1 nm shows the track behind the boat. The boat
    // kept to the leg from A to B, whose line lies over the track: the
    // route is left out of these two pictures.
    gps_pages.page = gps_page_map;
    for (int i = 0; i < 4; ++i)
        gps_press_button("Z IN");
    CHECK(gps_state.chart_zoom == 0.1f);
    main_loop.run_frames(3);
    const int32_t route = waypoint_count;
    waypoint_count = 0;
    p.grab(unit);
    const int with_track = p.count(gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2, is_track_green);
    const int32_t kept = gps_state.track_count;
    gps_state.track_count = 0;
    p.grab(unit);
    const int without = p.count(gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2, is_track_green);
    gps_state.track_count = kept;
    waypoint_count = route;
    CHECK(with_track > without + 10);

    // gps.pth keeps the fixed points; reading it back continues the track.
    CHECK(save_gps_data("gps.pth"));
    std::ifstream in("gps.pth");
    int32_t count = -1;
    in >> count;
    CHECK(count == gps_state.track_count);
    const int32_t saved = gps_state.track_count;
    gps_state.track_count = 0;
    load_gps_data("gps.pth");
    CHECK(gps_state.track_count == saved);
    main_loop.run_frames(20);
    CHECK(gps_state.track_count >= saved);

    // MOB: a waypoint astern with its leg flag cleared, the new target.
    waypoint_flags[2] = 1;
    gps_press_button("GOTO");
    gps_press_button("ENTER");
    CHECK(waypoint_count == 3);
    CHECK(waypoint_flags[2] == 0);
    CHECK(scene.own_boat->next_waypoint == 3);
    CHECK(gps_state.next_waypoint == 3);

    // G again hides the unit.
    toggle_gps_window();
    main_loop.run_frames(2);
    CHECK(!unit->visible);
}

TEST(GpsProgram, UnitOnIsleInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          gps_in_the_loop),
              "");
}

}  // namespace
