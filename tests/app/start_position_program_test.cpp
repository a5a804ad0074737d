// The start position picked on the world map, as a user picks it: on the
// start screen the "Boat" button and "Location" open the map of scenery
// areas, a click on open sea and "Select Pos" choose the place, the close
// button and START sail; the boat's GPS then reads the picked place. In a
// child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/gps_world.h"
#include "app/map_world.h"
#include "core/options.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/area_map.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "state/map_geometry.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "windows/start_screen.h"

namespace {

program_test::loop main_loop{program_test::on_quit::drop};

void click_at(gui_events::pusher& in, const gui_window* w, float x, float y) {
    float gx = 0, gy = 0;
    program_test::to_gui(w, x, y, gx, gy);
    in.click(gx, gy);
    main_loop.run_frames(3);
}

void click_rect(gui_events::pusher& in, const gui_window* w, const gui_rect* r) {
    if (r)
        click_at(in, w, (r->x1 + r->x2) / 2 + r->position_x, (r->y1 + r->y2) / 2 + r->position_y);
}

// The first window of the tree (depth first) with the handler.
gui_window* find_anywhere(dialog_handler h, gui_window* parent) {
    for (int32_t i = 1; parent && i <= parent->child_count; ++i) {
        gui_window* w = parent->window_at(i);
        if (w && w->handler == h)
            return w;
        if (gui_window* below = find_anywhere(h, w))
            return below;
    }
    return nullptr;
}

// The frame drawn again, written for a look when START_POSITION_DUMP names
// a file prefix.
void dump(const char* what) {
    if (const char* prefix = std::getenv("START_POSITION_DUMP"))
        testing_support::write_png(std::string(prefix) + "_" + what + ".png", program_test::redraw(), 640, 480);
}

// Degrees of a GPS readout "DD:MM:SSX", signed east and north positive.
double degrees_of(const char* text) {
    int d = 0, m = 0, s = 0;
    char side = 0;
    if (std::sscanf(text, "%d:%d:%d%c", &d, &m, &s, &side) != 4)
        return 1.0e9;
    const double v = d + m / 60.0 + s / 3600.0;
    return side == 'S' || side == 'W' ? -v : v;
}

void open_sea_start(std::string& failures) {
    if (!program_test::open_window("start position", 640, 480, failures))
        return;
    program_test::prepare_loop(false);
    options.show_the_news = 0;
    // The start-up's windows and worlds, as the program enters them.
    install_gps_world();
    install_map_world();
    program_test::show_start_screen({register_boat_dialogs});
    gui_events::pusher in;
    main_loop.run_frames(3);
    CHECK(start_screen_up);
    CHECK(std::string(start_scenery_name) == "[NULL]");
    CHECK(!start_position_chosen);

    // The "Boat" picture button shows the boat group's text buttons (and
    // the boat window, closed again); "Location" opens the map.
    in.click((-0.949f - 0.248f) / 2, (0.28f + 0.361f) / 2);
    gui_window* start = &gui_root;
    main_loop.run_until([&] {
        const gui_window* boats = find_anywhere(select_boat_dialog, start);
        return boats && boats->visible;
    });
    if (gui_window* boats = find_anywhere(select_boat_dialog, start))
        click_rect(in, boats, boats->find_rect_by_kind(kind_close_button));
    gui_window* screen = gui_root.handler == start_screen_dialog ? &gui_root : nullptr;
    CHECK(screen != nullptr);
    if (!screen)
        return;
    click_rect(in, screen, program_test::find_text(screen, "Location"));
    main_loop.run_until([&] {
        const gui_window* areas = find_anywhere(scenery_areas_dialog, start);
        return areas && areas->visible;
    });
    gui_window* map = find_anywhere(scenery_areas_dialog, start);
    CHECK(map != nullptr);
    if (!map)
        return;
    for (int i = 0; i < 500 && map->alpha < 255.0f; ++i)
        main_loop.run_frames(1);

    // A place on the open sea inside the view: 1.5 degrees west, half a
    // degree north, far from Isle (5 E, 43 N). Its point on the map from
    // the view's origin and scale.
    constexpr double target_longitude = -1.5, target_latitude = 0.5;
    const area_map_state& view = area_map;
    const float kx = view.scale_x * view.zoom, ky = view.scale_y * view.zoom;
    CHECK(kx > 0 && ky > 0);
    if (!(kx > 0 && ky > 0))
        return;
    const float ux = area_map_x1 + static_cast<float>(target_longitude - view.origin_longitude) * kx;
    const float uy = area_map_y1 + static_cast<float>(target_latitude - view.origin_latitude) * ky;
    CHECK(ux > area_map_x1 && ux < area_map_x2 && uy > area_map_y1 && uy < area_map_y2);
    click_at(in, map, ux, uy);
    CHECK(area_map.chosen == 0);  // no area there
    click_rect(in, map, program_test::find_text(map, "Select Pos"));
    CHECK(main_loop.run_until([] { return start_position_chosen != 0; }));
    dump("map");
    // The pick: the marker stands where the pointer was, within a pixel of
    // the target (a pixel is 1 / 320 GUI units, the window drawn at its
    // scale).
    const double pick_longitude = area_map.marker_longitude, pick_latitude = area_map.marker_latitude;
    const float pixel = 1.0f / 320.0f / std::fabs(map->world.m[0][0]);
    CHECK(std::fabs(pick_longitude - target_longitude) < 1.5 * pixel / kx);
    CHECK(std::fabs(pick_latitude - target_latitude) < 1.5 * pixel / ky);
    CHECK(std::string(start_scenery_name) == "[NULL]");
    CHECK(start_position_chosen);
    CHECK(program_test::find_text(map, "Selected Scenery - [NULL]") != nullptr);
    // Cells of one arc-minute.
    CHECK(start_map_column == static_cast<int32_t>(pick_longitude * 60.0));
    CHECK(start_map_row == 1023 - static_cast<int32_t>(-pick_latitude * 60.0));
    click_rect(in, map, map->find_rect_by_kind(kind_close_button));
    CHECK(main_loop.run_until([&] { return !map->visible; }));

    // START: the Demo sails on the open sea there, not at the Isle.
    in.click((-0.953f - 0.511f) / 2, (-0.559f - 0.475f) / 2);
    CHECK(main_loop.run_until([] { return !start_screen_up && scene.own_boat != nullptr; }));
    dump("sailing");
    CHECK(std::string(current_scenery).empty());
    CHECK(scenery_found == 0);
    // The GPS reads the place (once the cruise's first frames placed the
    // boat).
    char latitude[32] = {}, longitude[32] = {};
    const double cell = 1.0 / 60.0;  // degrees of one open-sea cell
    const bool there = main_loop.run_until([&] {
        gps_latitude_text(latitude, sizeof latitude);
        gps_longitude_text(longitude, sizeof longitude);
        const double lat = degrees_of(latitude), lon = degrees_of(longitude);
        return std::fabs(lat - pick_latitude) <= cell && std::fabs(lon - pick_longitude) <= cell;
    });
    CHECK(there);
    std::printf("picked %.4f, %.4f; the GPS reads %s %s\n", pick_latitude, pick_longitude, latitude, longitude);
    if (!there)
        failures += std::string("the GPS reads ") + latitude + " " + longitude + "\n";
    program_test::close_program();
}

TEST(StartPositionProgram, APlaceOnTheOpenSeaPickedOnTheMapIsWhereTheCruiseStarts) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          open_sea_start),
              "");
}

}  // namespace
