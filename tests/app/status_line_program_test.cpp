// The status line in the program's own loop on Isle with the Demo: the
// full line's position as the test computes it from scenery.cfg, Alt's
// "Simulation is frozen !" inking the second band for 3 s, and the message
// log with the chat frame once the log is shown. Runs in a child process so
// the program's globals start clean.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/status_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/sights.h"
#include "instruments/status_line.h"
#include "instruments/status_overlay.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "platform/gl_context.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "state/program_state.h"
#include "tests/support/golden.h"
#include "tests/support/gui_events.h"
#include "tests/support/pointer_user.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "world/floater.h"

namespace {

int width = 640, height = 480;

program_test::loop main_loop{program_test::on_quit::dispatch};

using program_test::ch;
bool is_yellow(uint32_t c) { return ch(c, 16) > 200 && ch(c, 8) > 200 && ch(c, 0) < 90; }
bool is_red(uint32_t c) { return ch(c, 16) > 200 && ch(c, 8) < 60 && ch(c, 0) < 60; }

// The last presented frame, drawn again, counted in GUI units (x -w..w,
// y -h..h; w = h = 1 at 640 x 480).
struct screen {
    std::vector<uint32_t> px;
    void grab() {
        scene.render();
        render_gui(&gui_root);
        d3d_device->read_back_buffer(px);
    }
    int count(float x1, float y1, float x2, float y2, bool (*test)(uint32_t)) const {
        if (px.size() < size_t(width) * height)
            return -1;
        int n = 0;
        const int c1 = std::max(0, static_cast<int>((x1 + 1.0f) * 320.0f));
        const int c2 = std::min(width - 1, static_cast<int>((x2 + 1.0f) * 320.0f));
        const int r1 = std::max(0, static_cast<int>((1.0f - y2) * 240.0f));
        const int r2 = std::min(height - 1, static_cast<int>((1.0f - y1) * 240.0f));
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                n += test(px[static_cast<size_t>(r) * width + c]) ? 1 : 0;
        return n;
    }
};

// The six numbers of a scenery.cfg, each before its key word.
bool read_cfg(const char* path, double v[6]) {
    std::ifstream in(path);
    std::string key;
    for (int i = 0; i < 6; ++i)
        if (!(in >> v[i] >> key))
            return false;
    return true;
}

void status_in_the_loop(std::string& failures) {
    if (!program_test::open_window("status", width, height, failures))
        return;
    gui_root.init();
    install_status_world();
    program_test::prepare_loop(true);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    status_corner_mode = status_mode_full;
    main_loop.run_frames(5);
    // The boarding line of the start is forgotten: the bands start empty.
    reset_status_line();

    // Mode 2: the camera's longitude and latitude as scenery.cfg gives them.
    double cfg[6] = {};
    CHECK(read_cfg("scenery/Isle/scenery.cfg", cfg));
    const double cell = cfg[2], east = cfg[4], south = cfg[5];
    const double deg_row = cell / 111120.0;
    const double deg_column = deg_row / std::cos((deg_row * 512.0 + south) / 57.29578);
    const vec3 eye = main_camera.world_position();
    const double want_lon = (eye.x / cell + get_map_center_x()) * deg_column + east;
    const double want_lat = -((1023.0 - (eye.z / cell + get_map_center_y())) * deg_row + south);
    status_readings r;
    status_link->readings(&r);
    CHECK(std::fabs(r.longitude - want_lon) < 1e-4);
    CHECK(std::fabs(r.latitude - want_lat) < 1e-4);
    CHECK(want_lat > 42.0 && want_lat < 44.0);
    char line[256], want[64];
    format_status_line(line, sizeof line, r);
    std::snprintf(want, sizeof want, "%8.4fE  %8.4fN", std::fabs(want_lon), std::fabs(want_lat));
    CHECK(std::string(line).rfind(want, 0) == 0);
    CHECK(std::strstr(line, "12:00:00") != nullptr);
    screen s;
    s.grab();
    const int top_band = s.count(-0.95f, 0.92f, 1.0f, 1.0f, is_yellow);
    CHECK(top_band > 60);
    status_corner_mode = status_mode_off;
    s.grab();
    CHECK(s.count(-0.95f, 0.92f, 1.0f, 1.0f, is_yellow) < top_band / 4);
    const int second_before = s.count(-0.95f, 0.84f, 1.0f, 0.92f, is_yellow);
    CHECK(second_before < 10);

    // Alt freezes the simulation: its message stands in the second band
    // for 3 s, whatever the mode.
    window_proc(main_window, plat::wm::syscommand, plat::sc::keymenu, 0);
    CHECK(time_scale == 0.0f);
    main_loop.run_frames(2);
    const uint32_t shown_at = tick_ms;
    s.grab();
    const int second_during = s.count(-0.95f, 0.84f, 1.0f, 0.92f, is_yellow);
    CHECK(second_during > second_before + 40);
    CHECK(status_timed_line(0, tick_ms) != nullptr);
    for (int guard = 0; guard < 100000 && static_cast<int32_t>(tick_ms - (shown_at + 3100)) < 0; ++guard) {
        main_loop.run_frames(1);
        usleep(2000);
    }
    main_loop.run_frames(1);
    s.grab();
    CHECK(s.count(-0.95f, 0.84f, 1.0f, 0.92f, is_yellow) < 10);
    CHECK(status_timed_line(0, tick_ms) == nullptr);

    // F9: the log shows the line with its time, and the chat entry its
    // red frame.
    toggle_message_log();
    CHECK(show_message_log == 1 && chat_mode == 1);
    main_loop.run_frames(2);
    int at = -1;
    for (int k = 0; k < message_log_filled && at < 0; ++k)
        if (std::regex_match(message_log[k], std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} Simulation is frozen !")))
            at = k;
    CHECK(at >= 0 && at < status_log_rows(1.0f));
    s.grab();
    if (at >= 0) {
        const float y = -0.5f + 0.1f * static_cast<float>(at);
        CHECK(s.count(-0.95f, y - 0.02f, 0.2f, y + 0.08f, is_yellow) > 40);
    }
    CHECK(s.count(-0.97f, -0.99f, 0.97f, -0.89f, is_red) > 200);
    toggle_message_log();
    toggle_message_log();
    CHECK(show_message_log == 0 && chat_mode == 0);
    s.grab();
    CHECK(s.count(-0.97f, -0.99f, 0.97f, -0.89f, is_red) < 20);
}

// Label ink: the pixels that turn yellow when the boat names go on.
struct label_ink {
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
label_ink label_difference() {
    std::vector<uint32_t> off, on;
    options.show_boat_names = 0;
    scene.render();
    render_gui(&gui_root);
    d3d_device->read_back_buffer(off);
    options.show_boat_names = 1;
    scene.render();
    render_gui(&gui_root);
    d3d_device->read_back_buffer(on);
    label_ink ink;
    if (off.size() < size_t(width) * height || on.size() != off.size())
        return ink;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const size_t i = static_cast<size_t>(r) * width + c;
            if (is_yellow(on[i]) && !is_yellow(off[i])) {
                ++ink.count;
                ink.left = std::min(ink.left, c);
                ink.right = std::max(ink.right, c);
                ink.top = std::min(ink.top, r);
                ink.bottom = std::max(ink.bottom, r);
            }
        }
    return ink;
}

// A second boat 500 m ahead (and to the right), then astern: its label
// sits at its projected pixel, and astern there is none.
void labels_in_the_loop(std::string& failures) {
    if (!program_test::open_window("labels", width, height, failures))
        return;
    // Larger than the headless screen: the window is sized afterwards, as
    // the user drags it, and the device follows.
    plat::window_set_rect(main_window, 0, 0, width, height, true);
    CHECK(on_window_resized());
    CHECK(d3d_device->get_viewport().width == static_cast<uint32_t>(width));
    CHECK(d3d_device->get_viewport().height == static_cast<uint32_t>(height));
    gui_root.init();
    install_status_world();
    program_test::prepare_loop(true);
    options.show_tool_tips = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    add_boat("Launch", true);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2 || !scene.boats[1]->body_frame || !scene.boats[1]->model_frame)
        return;
    messages_enabled = true;
    status_corner_mode = status_mode_off;
    time_scale = 1.0f;
    main_loop.run_frames(3);
    time_scale = 0.0f;  // frozen: the boats stay where they are put
    boat& other = *scene.boats[1];
    const mat4& eye = main_camera.world;
    const vec3 at = main_camera.world_position();
    vec3 fwd{eye.m[2][0], 0, eye.m[2][2]};
    fwd = vec3_normalize(fwd);
    const vec3 right{fwd.z, 0, -fwd.x};
    const float* sea = get_sea_level_ptr();
    const float level = sea ? *sea : 0.0f;
    auto place = [&](float ahead, float aside) {
        other.body_frame->set_position(at.x + fwd.x * ahead + right.x * aside, level,
                                       at.z + fwd.z * ahead + right.z * aside);
        main_loop.run_frames(3);
    };
    // The test's own projection of the model frame's position to a pixel.
    auto pixel_of = [&](float* px, float* py) {
        const vec3 p = other.model_frame->world_position();
        const vec4 c = vec3_transform(p, main_camera.inverse_world() * main_camera.projection);
        *px = (c.x / c.w + 1.0f) * 0.5f * static_cast<float>(width);
        *py = (1.0f - c.y / c.w) * 0.5f * static_cast<float>(height);
        return c.w > 0;
    };
    label_ink none_yet = label_difference();
    place(500.0f, 150.0f);
    float px = 0, py = 0;
    CHECK(pixel_of(&px, &py));
    CHECK(px > width * 0.55f && px < width * 0.95f);
    const label_ink ahead = label_difference();
    CHECK(ahead.count > none_yet.count + 20);
    // The text starts 0.1 left of and 0.1 below the point: 32 and 24 pixels.
    // Its first line stands on that foot; the boat's own label (if any)
    // lies elsewhere, so the ink near the point is measured.
    std::vector<uint32_t> off, on;
    label_ink near;
    {
        options.show_boat_names = 0;
        scene.render();
        render_gui(&gui_root);
        d3d_device->read_back_buffer(off);
        options.show_boat_names = 1;
        scene.render();
        render_gui(&gui_root);
        d3d_device->read_back_buffer(on);
        for (int r = std::max(0, static_cast<int>(py) - 60); r < std::min(height, static_cast<int>(py) + 80); ++r)
            for (int c = std::max(0, static_cast<int>(px) - 80); c < std::min(width, static_cast<int>(px) + 160); ++c) {
                const size_t i = static_cast<size_t>(r) * width + c;
                if (i < on.size() && i < off.size() && is_yellow(on[i]) && !is_yellow(off[i])) {
                    ++near.count;
                    near.left = std::min(near.left, c);
                    near.top = std::min(near.top, r);
                    near.bottom = std::max(near.bottom, r);
                }
            }
    }
    CHECK(near.count > 20);
    std::printf("%dx%d: point %.1f %.1f, label left %d top %d bottom %d\n", width, height, static_cast<double>(px),
                static_cast<double>(py), near.left, near.top, near.bottom);
    CHECK(std::fabs(static_cast<float>(near.left) - (px - 32.0f)) <= 10.0f);
    // The first line's foot 24 pixels below the point: its top above it.
    CHECK(static_cast<float>(near.top) >= py - 10.0f && static_cast<float>(near.top) <= py + 24.0f);

    // Astern: no label of it anywhere.
    place(-500.0f, 0.0f);
    const label_ink astern = label_difference();
    CHECK(astern.count == none_yet.count);
}

using program_test::find_window;

gui_rect* knob(gui_window* w, int index) {
    int seen = 0;
    for (int32_t i = 1; w && i <= w->rect_count; ++i)
        if (gui_rect* r = w->rect_at(i); r && r->kind == kind_knob && seen++ == index)
            return r;
    return nullptr;
}

// The knob's middle pressed and the pointer dragged from there by pixels
// to the right (left where negative).
void stroke_knob(program_test::pointer_user& u, const gui_window* w, const gui_rect* r, int pixels) {
    float gx = 0, gy = 0;
    program_test::to_gui(w, (r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2, gx, gy);
    int px = 0, py = 0;
    gui_events::gui_to_pixel(gx, gy, u.in.w, u.in.h, px, py);
    const float x0 = (static_cast<float>(px) + 0.5f - static_cast<float>(u.in.w) / 2.0f) / 320.0f;
    const float y0 = (static_cast<float>(u.in.h) / 2.0f - static_cast<float>(py) - 0.5f) / 240.0f;
    u.in.drag(x0, y0, x0 + static_cast<float>(pixels) / 320.0f, y0);
    main_loop.run_frames(3);
}

bool is_white(uint32_t c) { return ch(c, 16) > 220 && ch(c, 8) > 220 && ch(c, 0) > 220; }

// The strip's telescope and sextant buttons, the knobs, and the dive into
// the periscope view.
void sights_in_the_loop(std::string& failures) {
    if (!program_test::open_window("sights", width, height, failures))
        return;
    gui_root.init();
    install_status_world();
    program_test::prepare_loop(true);
    options.show_boat_names = 0;
    options.show_tool_tips = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    status_corner_mode = status_mode_off;
    main_loop.run_frames(3);
    const float fov0 = main_camera.base_fov;
    // The start screen's way into sailing puts the menu bar up.
    gui_root.set_handler(menu_bar_dialog);
    main_loop.run_frames(2);
    CHECK(gui_root.handler == menu_bar_dialog);
    program_test::pointer_user u{main_loop, failures};
    const auto shown = [](dialog_handler h) {
        const gui_window* w = find_window(h);
        return w && w->visible;
    };
    screen s;
    s.grab();
    const int red_before = s.count(-0.1f, 0.8f, 0.1f, 0.92f, is_red);

    // 12 "Telescope": opens without changing the view; the knob magnifies.
    u.strip_button(12);
    CHECK(main_loop.run_until([&] { return shown(telescope_dialog); }));
    gui_window* tele = find_window(telescope_dialog);
    if (!tele)
        return;
    CHECK(main_camera.fov == fov0);
    gui_rect* zoom = knob(tele, 0);
    CHECK(zoom && zoom->text && std::string(zoom->text) == "X 1.0");
    if (!zoom)
        return;
    u.turn_knob(tele, zoom, 1.0f, 0.0f);
    CHECK(main_loop.run_until([&] { return std::string(zoom->text) == "X 10.0"; }));
    CHECK(std::fabs(main_camera.fov - 0.1f * fov0) < 1e-5f);
    main_loop.run_frames(2);
    s.grab();
    // The heading readout's red box and the cross-hair.
    CHECK(s.count(-0.1f, 0.8f, 0.1f, 0.92f, is_red) > red_before + 20);
    CHECK(s.count(-0.1f, -0.02f, 0.1f, 0.02f, is_red) > 10);

    // 13 "Sextant": the telescope closes and the view is whole again.
    u.strip_button(13);
    CHECK(main_loop.run_until([&] { return shown(sextant_dialog) && !gui_root.is_open(telescope_dialog); }));
    gui_window* sext = find_window(sextant_dialog);
    CHECK(main_camera.fov == fov0);
    if (!sext)
        return;
    gui_rect* e_knob = knob(sext, 1);
    gui_rect* b_knob = knob(sext, 2);
    CHECK(e_knob && b_knob);
    if (!e_knob || !b_knob)
        return;
    CHECK(std::string(e_knob->text) == "E 25.0~");
    CHECK(std::fabs(e_knob->position_x - 0.185f) < 5e-4f);
    CHECK(std::string(b_knob->text) == "B 25%");
    u.turn_knob(sext, e_knob, 1.0f, 0.0f);
    CHECK(main_loop.run_until([&] { return std::string(e_knob->text) == "E 135.0~"; }));
    CHECK(sextant_elevation() == 135.0f);
    u.turn_knob(sext, e_knob, 25.0f / 135.0f, 0.002f);
    CHECK(main_loop.run_until([] { return std::fabs(sextant_elevation() - 25.0f) < 0.3f; }));
    // x10: the elevation knob turns ten times finer; the same stroke of
    // the pointer moves it a tenth as far.
    const float before_x1 = sextant_elevation();
    stroke_knob(u, sext, e_knob, -100);
    CHECK(main_loop.run_until([&] { return sextant_elevation() < before_x1; }));
    const float turn_x1 = before_x1 - sextant_elevation();
    u.turn_knob(sext, knob(sext, 0), 1.0f, 0.0f);
    CHECK(main_loop.run_until([&] { return std::fabs(main_camera.fov - 0.1f * fov0) < 1e-5f; }));
    CHECK(std::fabs(e_knob->value_factor - 0.02f * fov0) < 1e-6f);
    const float before_x10 = sextant_elevation();
    stroke_knob(u, sext, e_knob, -100);
    CHECK(main_loop.run_until([&] { return sextant_elevation() < before_x10; }));
    const float turn_x10 = before_x10 - sextant_elevation();
    CHECK(turn_x1 > 1.0f && std::fabs(turn_x1 - 10.0f * turn_x10) < 0.02f * turn_x1);
    main_loop.run_frames(2);
    s.grab();
    // The elevation and GMT boxes' red outlines.
    CHECK(s.count(-0.4f, -0.71f, -0.05f, -0.49f, is_red) > 40);
    CHECK(s.count(0.05f, -0.71f, 0.4f, -0.49f, is_red) > 40);
    // Closed magnified: the view is whole again.
    u.strip_button(13);
    CHECK(main_loop.run_until([] { return !gui_root.is_open(sextant_dialog); }));
    CHECK(main_camera.fov == fov0);

    // The View menu's "Telescope" opens it; diving under the sea switches
    // to the periscope view in the frame the camera goes under.
    u.menu_item(2, 2);
    CHECK(main_loop.run_until([&] { return shown(telescope_dialog); }));
    tele = find_window(telescope_dialog);
    if (!tele)
        return;
    // The pointer away from the top, where it shows the strip.
    u.in.move(0.0f, -0.3f);
    CHECK(main_loop.run_until(
        [] { return !program_test::menu_open(2) && !gui_root.state[12].rect->flag(flag_shown); }));
    main_loop.run_frames(2);
    CHECK(camera_above_water == 1);
    CHECK(knob(tele, 0)->flag(flag_shown));
    time_scale = 0.0f;
    main_camera.move_steps[1] = -40.0f;
    int frames = 0;
    while (camera_above_water && frames < 20) {
        main_loop.run_frames(1);
        ++frames;
    }
    CHECK(camera_above_water == 0);
    CHECK(!knob(tele, 0)->flag(flag_shown));
    s.grab();
    // The periscope's white headers along the top.
    CHECK(s.count(-0.85f, 0.8f, 0.85f, 0.9f, is_white) > 40);
}

// The vertical centre (rows, from the top) of the sun's lowered image as
// the sextant draws it at its angle, read back from a frame cleared to
// black; -1 when none is seen near the centre column. The angle is turned
// on the elevation knob with the pointer, as near to e as a pixel of travel
// brings it, or nudged by pixels of travel from where it stands; e becomes
// the angle the sextant reads.
double lowered_sun_row(program_test::pointer_user& u, gui_window* sext, double& e, std::string& failures,
                       int nudge = 0) {
    if (nudge != 0) {
        const float before = sextant_elevation();
        stroke_knob(u, sext, knob(sext, 1), nudge);
        CHECK(main_loop.run_until([&] { return sextant_elevation() != before; }));
    } else {
        u.turn_knob(sext, knob(sext, 1), static_cast<float>(e) / sextant_max_elevation, 0.0f);
    }
    e = sextant_elevation();
    std::vector<uint32_t> px;
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    d3d_device->begin_scene();
    d3d_device->set_render_state(gfx::rs_zenable, 0);
    sight_link->render_sky_view(sextant_elevation());
    d3d_device->set_render_state(gfx::rs_zenable, 1);
    d3d_device->end_scene();
    d3d_device->read_back_buffer(px);
    if (px.size() < size_t(width) * height) {
        failures += "no frame\n";
        return -1;
    }
    double sum = 0, weight = 0;
    for (int r = 0; r < height; ++r)
        for (int c = width / 2 - 60; c < width / 2 + 60; ++c) {
            const uint32_t a = px[static_cast<size_t>(r) * width + c];
            const double bright = (ch(a, 16) + ch(a, 8) + ch(a, 0)) / 765.0;
            if (bright > 0.5) {
                sum += (r + 0.5) * bright;
                weight += bright;
            }
        }
    return weight >= 4 ? sum / weight : -1;
}

// The sextant measures the sun at noon of day 0 on Isle: its angle, when the
// lowered sun sits on the horizon, is the sun's altitude.
void sextant_sun(std::string& failures) {
    if (!program_test::open_window("sextant", width, height, failures))
        return;
    gui_root.init();
    install_status_world();
    program_test::prepare_loop(true);
    options.show_boat_names = 0;
    options.show_tool_tips = 0;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    status_corner_mode = status_mode_off;
    day_value = 0.0f;
    time_of_day = 12.0f;
    time_scale = 1.0f;
    main_loop.run_frames(2);
    time_scale = 0.0f;
    // A free camera, level, facing south.
    select_view(-4);
    main_camera.target = nullptr;
    mouse.view_yaw = main_camera.smoothed_view_yaw = -3.14159265f;
    mouse.view_pitch = main_camera.smoothed_view_pitch = 0.0f;
    for (float& step : main_camera.move_steps)
        step = 0;
    main_loop.run_frames(4);
    const vec3 f{main_camera.world.m[2][0], main_camera.world.m[2][1], main_camera.world.m[2][2]};
    CHECK(std::fabs(f.x) < 1e-3f && f.z < -0.999f && std::fabs(f.y) < 1e-3f);
    float sun[3] = {};
    CHECK(get_sun_direction(sun));
    const double sim_altitude = std::asin(std::clamp(static_cast<double>(sun[1]), -1.0, 1.0)) * 57.29578;

    program_test::pointer_user u{main_loop, failures};
    u.strip_button(13);
    CHECK(main_loop.run_until([] { return find_window(sextant_dialog) != nullptr; }));
    gui_window* sext = find_window(sextant_dialog);
    if (!sext)
        return;
    // No shade.
    u.turn_knob(sext, knob(sext, 2), 0.0f, 0.0f);
    CHECK(main_loop.run_until([] { return sextant_shade() == 0; }));
    const double horizon = height / 2.0;
    // Secant steps on the sun's row, the angles those the knob reached.
    double e1 = 15.0, e2 = 30.0;
    double r1 = lowered_sun_row(u, sext, e1, failures);
    double r2 = lowered_sun_row(u, sext, e2, failures);
    CHECK(r1 > 0 && r2 > 0);
    for (int i = 0; i < 6 && r1 > 0 && r2 > 0 && std::fabs(r2 - horizon) > 0.05 && r1 != r2; ++i) {
        double e3 = std::clamp(e2 + (horizon - r2) * (e2 - e1) / (r2 - r1), 0.0, 135.0);
        const double r3 = lowered_sun_row(u, sext, e3, failures);
        if (e3 == e2)
            break;
        e1 = e2;
        r1 = r2;
        e2 = e3;
        r2 = r3;
    }
    // The last pixel of travel: nudged while the sun comes nearer the
    // horizon.
    for (int nudges = 0; nudges < 6 && r1 > 0 && r2 > 0 && r1 != r2 && e1 != e2; ++nudges) {
        const bool up = (horizon - r2) * (e2 - e1) / (r2 - r1) > 0;
        double e3 = e2;
        const double r3 = lowered_sun_row(u, sext, e3, failures, up ? 1 : -1);
        if (!(r3 > 0) || std::fabs(r3 - horizon) >= std::fabs(r2 - horizon)) {
            lowered_sun_row(u, sext, e2, failures, up ? -1 : 1);
            break;
        }
        e1 = e2;
        r1 = r2;
        e2 = e3;
        r2 = r3;
    }
    CHECK(std::fabs(r2 - horizon) < 0.5);
    // The standard low-precision solar position at the solstice (the sky's
    // 1 January), local solar noon.
    double cfg[6] = {};
    CHECK(read_cfg("scenery/Isle/scenery.cfg", cfg));
    const double deg_row = cfg[2] / 111120.0;
    const double latitude = -((1023.0 - get_map_center_y()) * deg_row + cfg[5]);
    const double rad = 3.14159265358979 / 180.0;
    const double n = 355.0;  // 2000-12-21 12:00 UT, days from J2000
    const double mean_l = std::fmod(280.460 + 0.9856474 * n, 360.0);
    const double g = std::fmod(357.528 + 0.9856003 * n, 360.0) * rad;
    const double lambda = (mean_l + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * rad;
    const double delta = std::asin(std::sin(23.44 * rad) * std::sin(lambda));
    const double hour_angle = (12.0 - 12.0) * 15.0 * rad;
    const double almanac = std::asin(std::sin(latitude * rad) * std::sin(delta) +
                                     std::cos(latitude * rad) * std::cos(delta) * std::cos(hour_angle)) /
                           rad;
    std::printf("sextant %.3f, simulator %.3f, almanac %.3f (latitude %.3f)\n", e2, sim_altitude, almanac, latitude);
    CHECK(std::fabs(e2 - sim_altitude) < 0.1);
    CHECK(std::fabs(e2 - almanac) < 1.0);
}

TEST(StatusLineProgram, LinesOnIsleInTheMainLoop) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          status_in_the_loop),
              "");
}

void run_labels(int w, int h) {
    width = w;
    height = h;
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "scenery/Isle", "models", "sounds", "weapons"}, labels_in_the_loop);
    EXPECT_EQ(failures, "") << w << " x " << h;
}

TEST(StatusLineProgram, TelescopeAndSextantInTheMainLoop) {
    width = 640;
    height = 480;
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}, sights_in_the_loop);
    EXPECT_EQ(failures, "");
}

TEST(StatusLineProgram, SextantMeasuresTheSunOnIsle) {
    width = 640;
    height = 480;
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}, sextant_sun);
    EXPECT_EQ(failures, "");
}

// The yellow ink of the frame's rows from r1 to r2: the upper half holds
// the status lines, the lower the message log.
label_ink yellow_ink(const std::vector<uint32_t>& px, int r1, int r2) {
    label_ink ink;
    if (px.size() < size_t(width) * height)
        return ink;
    for (int r = r1; r < r2; ++r)
        for (int c = 0; c < width; ++c)
            if (is_yellow(px[static_cast<size_t>(r) * width + c])) {
                ++ink.count;
                ink.left = std::min(ink.left, c);
                ink.right = std::max(ink.right, c);
                ink.top = std::min(ink.top, r);
                ink.bottom = std::max(ink.bottom, r);
            }
    return ink;
}

// The frame drawn again, kept as a picture where QX_SHOTS names a folder.
screen shot_of(const char* shot) {
    screen s;
    s.grab();
    if (const char* folder = std::getenv("QX_SHOTS"); folder && *folder)
        testing_support::write_png(std::string(folder) + "/" + shot + "_" + std::to_string(width) + "x" +
                                       std::to_string(height) + ".png",
                                   s.px, width, height);
    return s;
}

// A notice in the message line: its ink on the next frame.
label_ink notice_ink(const char* text, const char* shot) {
    reset_status_line();
    post_notice("%s", text);
    main_loop.run_frames(2);
    return yellow_ink(shot_of(shot).px, 0, height / 2);
}

// A notice wider than the window wraps inside it, under the line it
// starts on, whole: it inks as much as its two halves shown one by one,
// each on its line. Its row in the message log wraps the same way.
void notices_in_the_loop(std::string& failures) {
    if (!program_test::open_window("notices", width, height, failures))
        return;
    gui_root.init();
    install_status_world();
    program_test::prepare_loop(false);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    messages_enabled = true;
    status_corner_mode = status_mode_off;
    // The boarding line of the start goes by first.
    main_loop.run_frames(5);
    // The halves and the whole: short enough for a row of the log.
    const std::string first = "Boat Seaplane could not be loaded: boat.cfg cannot be read or is too large";
    const std::string second = "- Demo used instead, and the cruise keeps its name and place";
    const std::string whole = first + " " + second;
    const label_ink half1 = notice_ink(first.c_str(), "notice_first");
    const label_ink half2 = notice_ink(second.c_str(), "notice_second");
    clear_message_log();
    const label_ink all = notice_ink(whole.c_str(), "notice_whole");
    // The log (F9): the notice is its one row.
    toggle_message_log();
    main_loop.run_frames(2);
    const label_ink log_row = yellow_ink(shot_of("notice_log").px, height / 2, height);
    toggle_message_log();

    CHECK(half1.count > 100 && half2.count > 100);
    CHECK(half1.right < width - 4 && half2.right < width - 4);
    // Inside the window and clear of its right edge, where the line starts.
    CHECK(all.right < width - 4);
    CHECK(std::abs(all.left - half1.left) <= 2);
    CHECK(all.top >= half1.top - 2);
    // On one line where a smaller size of its face takes it; else over
    // two lines or more, whole at its own size. At 800 pixels and less it
    // is wider than the view even at the smallest size.
    const int line = half1.bottom - half1.top;
    const bool wrapped = all.bottom >= half1.bottom + line;
    CHECK(wrapped || width > 800);
    if (wrapped)
        CHECK(all.count * 20 >= (half1.count + half2.count) * 19);
    // The log's row: inside, and no less than the line (it has the time
    // before it).
    CHECK(log_row.right < width - 4);
    CHECK(log_row.count >= all.count);
    if (!failures.empty())
        failures += "at " + std::to_string(width) + " x " + std::to_string(height) + ": halves " +
                    std::to_string(half1.count) + " + " + std::to_string(half2.count) + ", " +
                    std::to_string(half1.left) + ".." + std::to_string(half1.right) + " x " +
                    std::to_string(half1.top) + ".." + std::to_string(half1.bottom) + "; whole " +
                    std::to_string(all.count) + ", " + std::to_string(all.left) + ".." + std::to_string(all.right) +
                    " x " + std::to_string(all.top) + ".." + std::to_string(all.bottom) + "; log row " +
                    std::to_string(log_row.count) + ", right " + std::to_string(log_row.right) + "\n";
    program_test::close_program();
}

TEST(StatusLineProgram, ANoticeWiderThanTheWindowWrapsInsideIt) {
    for (const auto& [w, h] : {std::pair{600, 400}, std::pair{800, 600}, std::pair{1024, 768}}) {
        width = w;
        height = h;
        EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                              notices_in_the_loop, true),
                  "");
    }
    width = 640;
    height = 480;
}

// What the status line hands on to be spoken, every line in its order;
// the program's own link does the rest.
class hearing_link final : public status_world {
public:
    status_world* program = nullptr;
    std::vector<std::string> heard;
    char* status_buffer() override { return program->status_buffer(); }
    void readings(status_readings* r) override { program->readings(r); }
    void send_chat(const char* text) override { program->send_chat(text); }
    void speak(const char* text) override {
        heard.emplace_back(text);
        program->speak(text);
    }
};

// The most frames a wait on a peer takes: far more than a session on
// loopback needs, even under the sanitizers on a busy machine.
constexpr int peer_frames = 20000;

// A peer's 50 chat lines at once while the program hosts: each reaches the
// message log in its order, or one line there says how many did not (and
// points to Logfile.txt); the peer's next line comes after them.
void chat_burst(std::string& failures) {
    if (!program_test::open_window("burst", width, height, failures))
        return;
    gui_root.init();
    install_status_world();
    hearing_link hearing;
    hearing.program = status_link;
    status_link = &hearing;
    program_test::prepare_loop(false);
    program_test::select_start({});
    CHECK(scene.start_sailing());
    messages_enabled = true;
    netplay_session& host = netplay_program_session();
    host.bind_address = "127.0.0.1";
    host.publish_ip = false;
    CHECK(host.start(true, "Ann", "", "0"));
    netplay_session zed;
    zed.bind_address = "127.0.0.1";
    zed.publish_ip = false;
    CHECK(zed.start(false, "Zed", "127.0.0.1", std::to_string(host.bound_port()).c_str()));
    const auto heard = [&](const std::string& line) {
        return std::find(hearing.heard.begin(), hearing.heard.end(), line) != hearing.heard.end();
    };
    CHECK(main_loop.run_until(
        [&] {
            zed.poll();
            return zed.active() && heard("Zed has joined the game");
        },
        peer_frames));
    const size_t before = hearing.heard.size();
    for (int i = 1; i <= 50; ++i) {
        netplay_msg_chat chat;
        std::snprintf(chat.text, sizeof chat.text, "line %d", i);
        CHECK(zed.send(0, chat));
    }
    CHECK(main_loop.run_until(
        [&] {
            zed.service();
            return hearing.heard.size() > before;
        },
        peer_frames));
    netplay_msg_chat over;
    std::snprintf(over.text, sizeof over.text, "over");
    CHECK(zed.send(0, over));
    CHECK(main_loop.run_until(
        [&] {
            zed.service();
            return heard("Zed - over");
        },
        peer_frames));
    int seen = 0, told = 0, last = 0;
    std::string word;
    for (size_t k = before; k < hearing.heard.size(); ++k) {
        const std::string& line = hearing.heard[k];
        int n = 0;
        if (std::sscanf(line.c_str(), "Zed - line %d", &n) == 1) {
            CHECK(n > last);
            last = n;
            ++seen;
        } else if (std::sscanf(line.c_str(), "%d more line", &n) == 1 &&
                   line.find("see Logfile.txt") != std::string::npos) {
            told += n;
            word = line;
        }
    }
    CHECK(seen + told == 50);
    // The word is in the message log over the view.
    if (!word.empty()) {
        bool logged = false;
        for (int k = 0; k < message_log_filled; ++k)
            logged = logged || std::strstr(message_log[k], word.c_str()) != nullptr;
        CHECK(logged);
    }
    if (seen + told != 50) {
        failures += std::to_string(seen) + " chat lines reached the log and " + std::to_string(told) +
                    " were told of; heard:\n";
        for (size_t k = before; k < hearing.heard.size(); ++k)
            failures += "  " + hearing.heard[k] + "\n";
    }
    zed.close();
    netplay_close();
    status_link = hearing.program;
    program_test::close_program();
}

TEST(StatusLineProgram, APeersBurstOfChatIsNeverLeftOutWithoutAWord) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}, chat_burst,
                                          true),
              "");
}

TEST(StatusLineProgram, BoatLabelsAt640x480) { run_labels(640, 480); }
TEST(StatusLineProgram, BoatLabelsAt1280x720) { run_labels(1280, 720); }

}  // namespace
