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
#include "tests/support/pointer_user.h"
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

// The map's centre: the grid point in the middle of its area.
void map_centre(float* column, float* row) {
    *column = map_view.origin_column + 512.0f / map_view.zoom;
    *row = map_view.origin_row + 512.0f / map_view.zoom;
}

// The camera's grid position.
void camera_grid(float* column, float* row) {
    const float cell = get_map_cell_size();
    *column = main_camera.world.m[3][0] / cell + get_map_center_x();
    *row = main_camera.world.m[3][2] / cell + get_map_center_y();
}

// Whether the map is centred on the camera (within a cell).
bool centred_on_camera() {
    float mc = 0, mr = 0, cc = 0, cr = 0;
    map_centre(&mc, &mr);
    camera_grid(&cc, &cr);
    return std::fabs(mc - cc) < 1.0f && std::fabs(mr - cr) < 1.0f;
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
    // The program's messages on, as at its start.
    messages_enabled = true;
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

    // The map's buttons and its area pressed with the pointer where the
    // window draws them.
    program_test::pointer_user u{main_loop, failures};
    // The k-th of the map's twelve buttons.
    const auto click_map_button = [&](int32_t k) {
        gui_rect* m = marker_of(w);
        u.click_rect(w, m ? w->rect_at(w->rect_number(m) + 1 + k) : nullptr);
    };
    // A press and release on the map area at a point of the window; true
    // once the cross-hair stands there (within a pixel of the pointer).
    const auto press_map = [&](float sx, float sy) {
        gui_rect* m = marker_of(w);
        if (!m) {
            failures += "no map area\n";
            return false;
        }
        u.click_at(w, sx, sy);
        return main_loop.run_until([&] {
            return std::fabs(m->x1 + m->position_x - sx) < 0.01f && std::fabs(m->y1 + m->position_y - sy) < 0.01f;
        });
    };
    // The cross-hair out of the way of what the map draws: a press at the
    // area's bottom left corner.
    const auto cross_hair_aside = [&] {
        CHECK(press_map(map_area_x1 + 0.02f, map_area_y1 + 0.02f));
    };

    // Zoomed out to 2 and centred on the camera: the island above the arrow.
    map_view.zoom = 2.5f;
    CHECK(!centred_on_camera());
    click_map_button(2);  // "Camera position"
    CHECK(main_loop.run_until(centred_on_camera));
    CHECK(map_view.zoom == 2.5f);
    main_loop.run_frames(2);
    window_pixels p;
    p.grab(w);
    float cam_c = 0, cam_r = 0;
    camera_grid(&cam_c, &cam_r);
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
    CHECK(press_map(nx, ny));
    click_map_button(7);  // "Add waypoint"
    CHECK(main_loop.run_until([] { return waypoint_count == 1; }));
    CHECK(std::fabs(waypoint_y[0] - 552.0f) < 1.0f);
    CHECK(std::fabs(waypoint_x[0] - 512.0f) < 1.0f);
    cross_hair_aside();
    main_loop.run_frames(1);
    p.grab(w);
    CHECK(ny > iy);
    CHECK(p.count(nx - 0.02f, ny - 0.02f, nx + 0.02f, ny + 0.02f, is_waypoint) > 20);
    CHECK(p.count(nx - 0.02f, 2 * iy - ny - 0.02f, nx + 0.02f, 2 * iy - ny + 0.02f, is_waypoint) == 0);

    // B east of A and C south of B (north of B lies past the top of the
    // map at this zoom), then B unlinked: the A-B leg shows, B-C does not.
    float bx = 0, by = 0, cx = 0, cy = 0;
    grid_screen(512.0f + 100.0f, 552.0f, &bx, &by);
    grid_screen(512.0f + 100.0f, 552.0f - 100.0f, &cx, &cy);
    CHECK(press_map(bx, by));
    click_map_button(7);
    CHECK(main_loop.run_until([] { return waypoint_count == 2; }));
    CHECK(press_map(cx, cy));
    click_map_button(7);
    CHECK(main_loop.run_until([] { return waypoint_count == 3; }));
    CHECK(press_map(bx, by));
    CHECK(map_view.selected_waypoint == 2);
    click_map_button(10);  // "Unlink waypoint"
    CHECK(main_loop.run_until([] { return waypoint_flags[1] != 0; }));
    cross_hair_aside();
    main_loop.run_frames(1);
    p.grab(w);
    CHECK(p.count((nx + bx) / 2 - 0.03f, by - 0.01f, (nx + bx) / 2 + 0.03f, by + 0.01f, is_route) > 5);
    CHECK(p.count(bx - 0.01f, (by + cy) / 2 - 0.03f, bx + 0.01f, (by + cy) / 2 + 0.03f, is_route) == 0);

    // The chart's soundings and port names keep clear of what the map
    // draws over them (the boat list, the boats' and waypoints' marks, the
    // own arrow, the readouts), at every zoom from the camera's place.
    click_map_button(2);  // "Camera position"
    CHECK(main_loop.run_until(centred_on_camera));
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
        const float zoom_before = map_view.zoom;
        click_map_button(0);  // "Zoom in map"
        CHECK(main_loop.run_until([&] { return map_view.zoom > zoom_before; }));
        click_map_button(2);
        CHECK(main_loop.run_until(centred_on_camera));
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
    u.click_text(a, "Select Pos");
    CHECK(main_loop.run_until([] { return start_map_column == 600; }));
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
