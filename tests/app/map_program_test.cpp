// The navigation map and the scenery-area map in the program's own loop on
// Isle with the Demo: the island north of the camera lies above the own
// arrow, waypoints placed by press and "Add waypoint" draw where they were
// put (north above), an unlinked waypoint ends the blue strip, and "Select
// Pos" on the area map sets the start of the next cruise.
// Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "instruments/area_map.h"
#include "instruments/nav_map.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/drawn_frame.h"
#include "tests/support/program.h"

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::dispatch};

using program_test::window_pixels;
using program_test::ch;
// The map picture's land (sand to brown, little blue) and water (full blue).
bool is_land(uint32_t c) { return ch(c, 16) > 150 && ch(c, 0) < 170; }
// The waypoint boxes (0, 128, 255) and the route's blue (0, 0, 255).
bool is_waypoint(uint32_t c) { return ch(c, 16) < 40 && std::abs(ch(c, 8) - 128) < 30 && ch(c, 0) > 215; }
bool is_route(uint32_t c) { return ch(c, 16) < 40 && ch(c, 8) < 40 && ch(c, 0) > 200; }

using program_test::find_window;

gui_rect* marker_of(gui_window* w) {
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (w->rect_at(i)->kind == kind_marker)
            return w->rect_at(i);
    return nullptr;
}

using program_test::click_rect;

// The k-th of the map's twelve buttons.
void click_map_button(gui_window* w, int32_t k) { click_rect(w, w->rect_number(marker_of(w)) + 1 + k); }

// A press and release on the map area at a point of the window.
void press_map(gui_window* w, float sx, float sy) {
    gui_rect* m = marker_of(w);
    m->position_x = sx - m->x1;
    m->position_y = sy - m->y1;
    w->clicked_rect_number = w->rect_number(m);
    gui_send(w, msg_press);
    gui_send(w, msg_click);
    w->clicked_rect_number = 0;
}

void grid_screen(float column, float row, float* sx, float* sy) {
    map_grid_to_screen(map_view, map_area_x1, map_area_y1, column, row, sx, sy);
}

void maps_in_the_loop(std::string& failures) {
    if (!program_test::open_window("maps", width, height, failures))
        return;
    gui_root.init();
    install_map_world();
    program_test::prepare_loop(true);
    program_test::select_start({.row = 400});  // 11 km south of the island's middle
    CHECK(scene.start_sailing());
    if (!scene.own_boat)
        return;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    main_loop.run_frames(5);

    toggle_map_window();
    main_loop.run_frames(3);
    gui_window* w = find_window(map_dialog);
    CHECK(w && w->visible);
    if (!w)
        return;
    CHECK(std::strcmp(w->find_rect_by_kind(kind_caption)->text, "Map of the Isle scenery") == 0);

    // Zoomed out to 2 and centred on the camera: the island above the arrow.
    map_view.zoom = 2.5f;
    click_map_button(w, 2);  // "Camera position"
    CHECK(map_view.zoom == 2.5f);
    main_loop.run_frames(2);
    window_pixels p;
    p.grab(w);
    const float cell = get_map_cell_size();
    const float cam_c = main_camera.world.m[3][0] / cell + get_map_center_x();
    const float cam_r = main_camera.world.m[3][2] / cell + get_map_center_y();
    float ax = 0, ay = 0, ix = 0, iy = 0;
    grid_screen(cam_c, cam_r, &ax, &ay);
    grid_screen(512.0f, 512.0f, &ix, &iy);
    CHECK(iy > ay + 0.2f);
    const int land_above = p.count(ax - 0.08f, iy - 0.05f, ax + 0.08f, iy + 0.05f, is_land);
    const int land_below = p.count(ax - 0.08f, 2 * ay - iy - 0.05f, ax + 0.08f, 2 * ay - iy + 0.05f, is_land);
    CHECK(land_above > 200);
    CHECK(land_below < 10);
    std::printf("island above the arrow: %d land pixels, below: %d\n", land_above, land_below);

    // A waypoint north of the island's middle, by press and "Add waypoint".
    float nx = 0, ny = 0;
    grid_screen(512.0f, 512.0f + 40.0f, &nx, &ny);
    press_map(w, nx, ny);
    click_map_button(w, 7);
    CHECK(waypoint_count == 1);
    CHECK(std::fabs(waypoint_y[0] - 552.0f) < 1.0f);
    CHECK(std::fabs(waypoint_x[0] - 512.0f) < 1.0f);
    marker_of(w)->position_x = marker_of(w)->position_y = 0.02f;  // the cross-hair out of the way
    main_loop.run_frames(1);
    p.grab(w);
    CHECK(ny > iy);
    CHECK(p.count(nx - 0.02f, ny - 0.02f, nx + 0.02f, ny + 0.02f, is_waypoint) > 20);
    CHECK(p.count(nx - 0.02f, 2 * iy - ny - 0.02f, nx + 0.02f, 2 * iy - ny + 0.02f, is_waypoint) == 0);

    // B and C east of A, then B unlinked: the A-B leg shows, B-C does not.
    float bx = 0, by = 0, cx = 0, cy = 0;
    grid_screen(512.0f + 100.0f, 552.0f, &bx, &by);
    grid_screen(512.0f + 100.0f, 552.0f + 100.0f, &cx, &cy);
    press_map(w, bx, by);
    click_map_button(w, 7);
    press_map(w, cx, cy);
    click_map_button(w, 7);
    CHECK(waypoint_count == 3);
    press_map(w, bx, by);
    CHECK(map_view.selected_waypoint == 2);
    click_map_button(w, 10);  // "Unlink waypoint"
    CHECK(waypoint_flags[1] != 0);
    marker_of(w)->position_x = marker_of(w)->position_y = 0.02f;
    main_loop.run_frames(1);
    p.grab(w);
    CHECK(p.count((nx + bx) / 2 - 0.03f, by - 0.01f, (nx + bx) / 2 + 0.03f, by + 0.01f, is_route) > 5);
    CHECK(p.count(bx - 0.01f, (by + cy) / 2 - 0.03f, bx + 0.01f, (by + cy) / 2 + 0.03f, is_route) == 0);

    // The chart's soundings and port names keep clear of what the map
    // draws over them (the boat list, the boats' and waypoints' marks, the
    // own arrow, the readouts), at every zoom from the camera's place.
    click_map_button(w, 2);  // "Camera position"
    for (int zoom = 0; zoom < 4; ++zoom) {
        main_loop.run_frames(1);
        drawn::frame r;
        main_loop.run_frames(1);
        drawn::findings f;
        drawn::check_uncovered(r, "map at zoom " + std::to_string(map_view.zoom), f);
        failures += f.lines;
        const bool soundings = std::any_of(r.texts.begin(), r.texts.end(), [](const drawn::text& t) {
            return t.clipped && !t.chars.empty() && std::isdigit(static_cast<unsigned char>(t.chars[0]));
        });
        CHECK(soundings);
        click_map_button(w, 0);  // "Zoom in map"
        click_map_button(w, 2);
    }

    // The map button closes it again.
    toggle_map_window();
    main_loop.run_frames(1);
    CHECK(!w->visible);

    // The area map outside the start screen: Isle chosen, "Select Pos" at
    // a point east of the middle moves the map centre there, and a new
    // cruise starts at the stored cell.
    gui_root.open_dialog(scenery_areas_dialog);
    main_loop.run_frames(2);
    gui_window* a = find_window(scenery_areas_dialog);
    CHECK(a && a->visible);
    if (!a)
        return;
    CHECK(std::strcmp(start_scenery_name, "Isle") == 0);
    CHECK(area_map.chosen == find_scenery_entry("Isle") + 1);
    const scenery_entry& isle = scenery_catalogue[find_scenery_entry("Isle")];
    float lon = 0, lat = 0;
    area_map_position(&isle, 600, 520, &lon, &lat);
    area_map_centre_on(area_map, lon + 0.5f * isle.deg_per_column, lat - 0.5f * isle.deg_per_row);
    for (int32_t i = 1; i <= a->rect_count; ++i)
        if (a->rect_at(i)->text && std::strcmp(a->rect_at(i)->text, "Select Pos") == 0)
            click_rect(a, i);
    CHECK(start_map_column == 600);
    CHECK(start_map_row == 520);
    CHECK(std::strcmp(start_scenery_name, "Isle") == 0);
    // The scene's move truncates the grid row itself while the stored row
    // counts cells down from the north edge: they may differ by one.
    CHECK(get_map_center_x() == 600.0f);
    CHECK(std::fabs(get_map_center_y() - 520.0f) <= 1.0f);
    main_loop.run_frames(2);
    scene.delete_boats();
    CHECK(scene.start_sailing());
    main_loop.run_frames(2);
    CHECK(get_map_center_x() == 600.0f);
    CHECK(get_map_center_y() == 520.0f);
}

TEST(MapProgram, NavigationAndAreaMapsOnIsleInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          maps_in_the_loop),
              "");
}

}  // namespace
