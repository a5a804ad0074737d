// What a newcomer sees of the starter world, in the program's own loop at
// 640 x 480 with the water's pictures on, at noon: the first view at the
// start point (the Demo's pilot view off Isle's southern coast) shows the
// island's hills above the horizon and the sea; every starter boat's pilot
// view shows the sea ahead; the Demo seen from astern shows a closed
// transom; the Launch carries its own cockpit panel, whose dock switch docks
// it. Each case runs in a child process so that the program's globals start
// clean. With QX_SHOTS set to a folder, every frame looked at is also
// written there as a PNG for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/mesh.h"
#include "gui/gui.h"
#include "instruments/cockpit_panel.h"
#include "instruments/panel.h"
#include "state/program_state.h"
#include "state/weather_state.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "windows/menu_bar.h"
#include "world/floater.h"

namespace {

constexpr int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::drop};

void shoot(const std::vector<uint32_t>& px, const std::string& name) {
    const char* folder = std::getenv("QX_SHOTS");
    if (folder && *folder)
        testing_support::write_png(std::string(folder) + "/" + name + ".png", px, width, height);
}

using program_test::ch;

// Open water and sky are blue above all (a white hull in the sky's light
// is a little blue, not that much); the island's sand, grass and scrub are
// not blue, and are not grey like the boats' paint and sails either.
bool is_blue(uint32_t c) { return ch(c, 0) >= ch(c, 16) + 40; }
bool is_land(uint32_t c) {
    const int r = ch(c, 16), g = ch(c, 8), b = ch(c, 0);
    return std::max({r, g, b}) - std::min({r, g, b}) >= 24 && b + 10 < std::max(r, g);
}

// The window's pixel of a world point in the frame last drawn; false when
// it lies behind the eye.
bool to_pixel(vec3 p, float& x, float& y) {
    const mat4& view = main_camera.inverse_world();
    if (vec3_transform_coord(p, view).z <= 0.0f)
        return false;
    const vec3 ndc = vec3_transform_coord(p, view * main_camera.projection);
    x = (ndc.x + 1.0f) * 0.5f * width;
    y = (1.0f - ndc.y) * 0.5f * height;
    return true;
}

// The horizon's row at each column: the line through the sea level 5 km
// off, half a radian either side of the view's heading.
struct horizon {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 0;
    bool known = false;
    horizon() {
        const vec3 eye = main_camera.world_position();
        const mat4& w = main_camera.world;
        const float heading = std::atan2(w.m[2][0], w.m[2][2]);
        const auto far_point = [&](float a) {
            return vec3{eye.x + 5000.0f * std::sin(heading + a), 0.0f, eye.z + 5000.0f * std::cos(heading + a)};
        };
        known = to_pixel(far_point(-0.5f), x0, y0) && to_pixel(far_point(0.5f), x1, y1) && x1 != x0;
    }
    int row(int x) const { return static_cast<int>(std::lround(y0 + (y1 - y0) * (static_cast<float>(x) - x0) / (x1 - x0))); }
};

uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return px[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
}

// The start as the start screen leaves it (at the start point unless a row
// is given), on the given boat, at noon in the given wind; the frames run
// until the boat has settled.
bool start_on(const char* boat_name, float wind, std::string& failures, int32_t row = 440) {
    if (!program_test::open_window("starter", width, height, failures))
        return false;
    gui_root.init();
    program_test::prepare_loop(true);
    program_test::start_place place;
    place.boat = boat_name;
    place.row = row;
    program_test::select_start(place);
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    options.use_weather_forecast = 0;
    time_of_day = 12.0f;
    set_wind(wind, 0.5f);
    set_precipitation(0, 0, 0, false);
    main_loop.run_frames(25);
    CHECK(scene.own_boat != nullptr && main_camera.parent == scene.own_boat->eye_frame);
    return scene.own_boat != nullptr;
}

// ---------------------------------------------------------------- the start

void island_from_the_start(std::string& failures) {
    if (!start_on("Demo", 3.0f, failures))
        return program_test::close_program();
    const std::vector<uint32_t> px = program_test::redraw();
    shoot(px, "start");
    const horizon h;
    CHECK(h.known);
    // Column by column, how far the island's ground reaches above the
    // horizon (the boat's sail and mast cover some columns).
    int raised = 0, highest = 0, sea = 0, below = 0;
    for (int x = 0; x < width; ++x) {
        const int horizon_row = h.row(x);
        int top = horizon_row;
        for (int y = std::max(horizon_row, 0); y >= 0; --y)
            if (is_land(at(px, x, y)))
                top = y;
        const int relief = horizon_row - top;
        raised += relief >= 12 ? 1 : 0;
        highest = std::max(highest, relief);
        // The sea a little below the horizon (left of the mast, where no
        // sail hangs).
        if (x < width / 3)
            for (int y = horizon_row + 25; y < horizon_row + 60; ++y, ++below)
                sea += is_blue(at(px, x, y)) ? 1 : 0;
    }
    std::printf("[ start ] %d columns show the island 12 px or more above the horizon, at most %d px; sea %d of %d\n",
                raised, highest, sea, below);
    CHECK(raised >= 150);
    CHECK(highest >= 25);
    CHECK(sea * 10 >= below * 8);
    program_test::close_program();
}

// ---------------------------------------------------------------- pilot views

void sea_ahead(const char* boat_name, std::string& failures) {
    // On the open sea well south of Isle, where the water ahead shows the
    // sky, with the sails taken down (Page Down and Delete reef the main and
    // the jib until they come down).
    if (!start_on(boat_name, 3.0f, failures, 300))
        return program_test::close_program();
    boat* b = scene.own_boat;
    if (b->has_sails) {
        gui_events::pusher in;
        in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
        for (int i = 0; i < 15; ++i) {
            in.press_key(SDL_SCANCODE_PAGEDOWN);
            in.press_key(SDL_SCANCODE_DELETE);
            gui_events::take_messages();
        }
        CHECK(b->main_set == 0 && b->jib_set == 0);
        main_loop.run_frames(5);
    }
    const std::vector<uint32_t> px = program_test::redraw();
    shoot(px, std::string(boat_name) + "_pilot");
    const horizon h;
    CHECK(h.known);
    // A band from 20 to 70 px below the horizon across the middle fifth of
    // the view: the water from some 15 to 60 m ahead.
    int sea = 0, all = 0;
    for (int x = width * 2 / 5; x < width * 3 / 5; ++x)
        for (int y = h.row(x) + 20; y < h.row(x) + 70; ++y, ++all)
            sea += is_blue(at(px, x, y)) ? 1 : 0;
    std::printf("[ %s ] sea ahead: %d of %d pixels\n", boat_name, sea, all);
    CHECK(all > 0 && sea * 10 >= all * 6);
    program_test::close_program();
}

// ---------------------------------------------------------------- astern

void demo_from_astern(std::string& failures) {
    if (!start_on("Demo", 3.0f, failures))
        return program_test::close_program();
    boat* b = scene.own_boat;
    const vec3 p = b->body_frame->world_position();
    const float heading = b->heading;
    // The camera free, 14 m astern and 1.2 m above the sea, looking at the
    // stern.
    scene.place_view(true);
    main_camera.set_position(p.x - 14.0f * std::sin(heading), 1.2f, p.z - 14.0f * std::cos(heading));
    mouse.view_yaw = main_camera.smoothed_view_yaw = -heading;
    mouse.view_pitch = main_camera.smoothed_view_pitch = -0.05f;
    main_loop.run_frames(6);
    const std::vector<uint32_t> px = program_test::redraw();
    shoot(px, "Demo_astern");
    // Points on the transom above the waterline (model feet: the stern at
    // z -15, the sheer at 3, the transom 6.4 ft wide there), where an open
    // transom showed the water and the sky through the hull.
    CHECK(b->hull_mesh != nullptr);
    if (!b->hull_mesh)
        return program_test::close_program();
    int samples = 0, through = 0;
    for (float y = 0.8f; y <= 2.7f; y += 0.3f)
        for (float x = -1.8f; x <= 1.8f; x += 0.3f) {
            float sx = 0, sy = 0;
            if (!to_pixel(vec3_transform_coord(vec3{x, y, -15.0f} * world_scale, b->hull_mesh->world), sx, sy))
                continue;
            ++samples;
            through += is_blue(at(px, static_cast<int>(sx), static_cast<int>(sy))) ? 1 : 0;
        }
    std::printf("[ Demo astern ] %d of %d transom points show blue\n", through, samples);
    CHECK(samples >= 60);
    CHECK(through == 0);
    program_test::close_program();
}

// ---------------------------------------------------------------- the Launch's panel

void launch_panel(std::string& failures) {
    if (!start_on("Launch", 0.0f, failures))
        return program_test::close_program();
    boat* b = scene.own_boat;
    panel* deck = panel_of_cockpit(b->cockpit.get());
    CHECK(deck != nullptr && std::string(deck->name) == "power");
    if (!deck)
        return program_test::close_program();
    const panel_item* dock = nullptr;
    for (int32_t i = 0; i < deck->item_count && i < panel_max_items; ++i)
        if (deck->items[i].kind == 20)
            dock = &deck->items[i];
    CHECK(dock != nullptr && dock->item_frame != nullptr);
    if (!dock || !dock->item_frame)
        return program_test::close_program();
    const std::vector<uint32_t> px = program_test::redraw();
    shoot(px, "Launch_panel");
    // The switch is in view from the helm; a press on it docks the boat,
    // a second sets it free. The boat rides the swell between the presses,
    // so each press goes where the pick ray finds the switch at the time,
    // and the test waits on the docked byte the press sets.
    gui_events::pusher in;
    const auto press_switch = [&] {
        float gx = 0, gy = 0;
        if (!program_test::point_on(dock->item_frame, width, height, gx, gy)) {
            failures += "the dock switch is out of sight\n";
            return false;
        }
        int x = 0, y = 0;
        program_test::gui_pixel(gx, gy, width, height, x, y);
        std::printf("[ Launch ] the dock switch at pixel %d, %d\n", x, y);
        in.click(gx, gy);
        return true;
    };
    CHECK(b->docked == 0);
    if (press_switch())
        CHECK(main_loop.run_until([&] { return b->docked == 1; }));
    CHECK(std::string(status_text) == "Boat is docked");
    CHECK(b->docked == 1 && b->anchored == 1);
    if (press_switch())
        CHECK(main_loop.run_until([&] { return b->docked == 0; }));
    CHECK(std::string(status_text) == "Boat is free");
    CHECK(b->docked == 0 && b->anchored == 0);
    program_test::close_program();
}

std::string in_starter_folder(const std::function<void(std::string&)>& fn) {
    return program_test::run_in_folder(
        {"boats", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"}, fn);
}

TEST(StarterViews, IsleShowsItsHillsAboveTheHorizonFromTheStart) {
    EXPECT_EQ(in_starter_folder(island_from_the_start), "");
}

TEST(StarterViews, EveryStarterBoatSeesTheSeaAheadFromItsHelm) {
    for (const char* name : {"Demo", "Launch", "Sub", "Seaplane"})
        EXPECT_EQ(in_starter_folder([&](std::string& f) { sea_ahead(name, f); }), "") << name;
}

TEST(StarterViews, TheDemoSeenFromAsternShowsAClosedTransom) {
    EXPECT_EQ(in_starter_folder(demo_from_astern), "");
}

TEST(StarterViews, TheLaunchCarriesItsPanelWhoseDockSwitchDocksIt) {
    EXPECT_EQ(in_starter_folder(launch_panel), "");
}

}  // namespace
