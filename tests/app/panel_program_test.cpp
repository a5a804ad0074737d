// The cockpit panel in the program's own loop on Isle with the Launch (a
// twin-screw boat, whose P panel is the generated power panel): P hangs the
// panel before the camera; the speed dial's needle stands where its scale
// puts the value (measured from the drawn pixels); the rpm dial's reverse
// lamp lights astern only; a press on the throttle lever records its kind
// and the release ends it; a press on the mounted GPS screen makes it the
// active screen and its button acts on the release; P again takes the panel
// down.
// Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gps_world.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/panel.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr float pi = 3.14159265358979323846f;

program_test::loop main_loop{program_test::on_quit::drop};

using gui_events::take_messages;

// A key pressed and released, taken by the window procedure at once.
void press_key(SDL_Scancode sc) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.press_key(sc);
    take_messages();
}

// A world point on the back buffer (pixels, y down), as the camera's
// projection puts it.
bool to_pixel(const vec3& p, float* px, float* py) {
    const vec3 v = vec3_transform_coord(p, main_camera.inverse_world());
    if (!(v.z > 0.0f))
        return false;
    const float nx = v.x * main_camera.projection.m[0][0] / v.z;
    const float ny = v.y * main_camera.projection.m[1][1] / v.z;
    *px = (nx + 1.0f) * 0.5f * static_cast<float>(width);
    *py = (1.0f - ny) * 0.5f * static_cast<float>(height);
    return true;
}

vec3 row3(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

using program_test::ch;

uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height || px.size() < size_t(width) * height)
        return 0;
    return px[static_cast<size_t>(y) * width + x];
}

const panel_item* find_item(const panel& p, int32_t kind) {
    for (int32_t i = 0; i < p.item_count; ++i)
        if (p.items[i].kind == kind)
            return &p.items[i];
    return nullptr;
}

float wrap(float a) {
    while (a > pi)
        a -= 2.0f * pi;
    while (a < -pi)
        a += 2.0f * pi;
    return a;
}

// The needle's screen angle (radians, counterclockwise from +x, y up): the
// long axis of the pixels that differ between a picture with the needle and
// one without it, in a ring around the dial's centre (its direction from
// the centre picks which way along the axis); false with too few pixels.
bool measured_angle(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without, float cx, float cy,
                    float r0, float r1, float* angle, int* count) {
    std::vector<std::pair<float, float>> pts;
    for (int y = static_cast<int>(cy - r1) - 1; y <= static_cast<int>(cy + r1) + 1; ++y)
        for (int x = static_cast<int>(cx - r1) - 1; x <= static_cast<int>(cx + r1) + 1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = cy - (static_cast<float>(y) + 0.5f);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < r0 || d > r1)
                continue;
            const uint32_t a = at(with, x, y), b = at(without, x, y);
            const int diff = std::abs(ch(a, 16) - ch(b, 16)) + std::abs(ch(a, 8) - ch(b, 8)) + std::abs(ch(a, 0) - ch(b, 0));
            if (diff >= 90)
                pts.push_back({dx, dy});
        }
    *count = static_cast<int>(pts.size());
    if (pts.size() < 4)
        return false;
    float mx = 0, my = 0;
    for (const auto& q : pts) {
        mx += q.first;
        my += q.second;
    }
    mx /= static_cast<float>(pts.size());
    my /= static_cast<float>(pts.size());
    float sxx = 0, syy = 0, sxy = 0;
    for (const auto& q : pts) {
        sxx += (q.first - mx) * (q.first - mx);
        syy += (q.second - my) * (q.second - my);
        sxy += (q.first - mx) * (q.second - my);
    }
    float a = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
    if (std::cos(a) * mx + std::sin(a) * my < 0.0f)
        a += pi;
    *angle = a;
    return true;
}

void panel_in_the_loop(std::string& failures) {
    if (!program_test::open_window("panel", width, height, failures))
        return;
    gui_root.init();
    install_gps_world();
    program_test::prepare_loop(true);
    options.show_the_news = 0;
    program_test::select_start({.boat = "Launch"});
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    boat* own = scene.own_boat;
    CHECK(own != nullptr);
    if (!own)
        return;
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    main_loop.run_frames(3);

    // P: the power panel hangs before the camera.
    press_key(SDL_SCANCODE_P);
    CHECK(main_loop.run_until([] { return open_panel == 1 && scene.panel_frame.enabled; }));
    panel& p = scene.panel;
    CHECK(scene.panel_frame.parent == &main_camera);
    CHECK(std::strcmp(p.name, "power") == 0);
    CHECK(p.root != nullptr && p.root->parent == &scene.panel_frame);
    CHECK(p.item_count == 11);  // the dock switch among them
    const panel_item* speed = find_item(p, 1);
    const panel_item* rpm = find_item(p, 2);
    const panel_item* throttle = find_item(p, 9);
    CHECK(speed && rpm && throttle);
    if (!speed || !rpm || !throttle || !speed->item_frame || !speed->needles[0].needle_frame)
        return;
    CHECK(main_loop.run_until([&] { return speed->item_frame->in_range; }));

    // The speed dial at a known speed: the needle's tip angle on the screen
    // is the one its scale gives the value.
    float shown_speed = 0.0f, engine = 0.0f;
    p.sources.slot[0].f = &shown_speed;
    p.sources.slot[1].f = &engine;
    const panel_needle& sn = speed->needles[0];
    for (float v : {4.0f, 13.0f}) {
        shown_speed = v;
        main_loop.run_frames(2);
        const float a = (sn.out_max - sn.out_min) * (v - sn.in_min) / (sn.in_max - sn.in_min) + sn.out_min;
        CHECK(std::fabs(sn.angle - a) < 1e-5f);
        // Expected: the needle's up axis turned by a in the face, projected.
        const mat4& w = speed->item_frame->world;
        const vec3 base = row3(w, 3) + row3(w, 0) * sn.x + row3(w, 1) * sn.y + row3(w, 2) * sn.z;
        const vec3 dir = row3(w, 0) * -std::sin(a) + row3(w, 1) * std::cos(a);
        const float radius = 0.15f * speed->scale;
        float cx = 0, cy = 0, tx = 0, ty = 0, ex = 0, ey = 0;
        CHECK(to_pixel(base, &cx, &cy) && to_pixel(base + dir * radius, &tx, &ty));
        CHECK(to_pixel(base + row3(w, 0) * radius, &ex, &ey));
        const float expected = std::atan2(cy - ty, tx - cx);
        const float r_pixels = std::hypot(ex - cx, ey - cy);
        CHECK(r_pixels > 20.0f);
        const std::vector<uint32_t> with = program_test::redraw();
        frame* nf = sn.needle_frame;
        nf->enabled = false;
        const std::vector<uint32_t> without = program_test::redraw();
        nf->enabled = true;
        float measured = 0;
        int count = 0;
        CHECK(measured_angle(with, without, cx, cy, 0.4f * r_pixels, 0.85f * r_pixels, &measured, &count));
        const float error = std::fabs(wrap(measured - expected)) * 180.0f / pi;
        if (!(error <= 2.0f))
            failures += "speed " + std::to_string(v) + ": needle at " + std::to_string(measured * 180.0f / pi) +
                        " degrees, expected " + std::to_string(expected * 180.0f / pi) + " (" +
                        std::to_string(count) + " pixels)\n";
    }

    // The rpm dial astern lights its reverse lamp; at rest the lamp is dark.
    {
        const panel_needle& lamp = rpm->needles[1];
        CHECK(rpm->needle_count == 2 && lamp.needle_frame);
        engine = -30.0f;
        main_loop.run_frames(2);
        CHECK(lamp.needle_frame && lamp.needle_frame->enabled);
        CHECK(std::fabs(rpm->needles[0].value - 30.0f) < 1e-4f);
        const mat4& w = rpm->item_frame->world;
        const vec3 spot = row3(w, 3) + row3(w, 0) * lamp.x + row3(w, 1) * lamp.y + row3(w, 2) * lamp.z;
        float lx = 0, ly = 0;
        CHECK(to_pixel(spot, &lx, &ly));
        auto red_around = [&](const std::vector<uint32_t>& px) {
            int n = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const uint32_t c = at(px, static_cast<int>(lx) + dx, static_cast<int>(ly) + dy);
                    n += ch(c, 16) > 170 && ch(c, 8) < 110 && ch(c, 0) < 110 ? 1 : 0;
                }
            return n;
        };
        const int astern = red_around(program_test::redraw());
        engine = 0.0f;
        main_loop.run_frames(2);
        CHECK(lamp.needle_frame && !lamp.needle_frame->enabled);
        const int ahead = red_around(program_test::redraw());
        CHECK(astern >= 12);
        CHECK(ahead == 0);
        if (astern < 12 || ahead != 0)
            failures += "reverse lamp: " + std::to_string(astern) + " red pixels astern, " + std::to_string(ahead) +
                        " at rest\n";
    }

    // A press on the throttle lever's pixels records kind 9 on the boat
    // and the panel; the release clears both.
    {
        float px = 0, py = 0;
        CHECK(to_pixel(throttle->item_frame->world_position(), &px, &py));
        gui_events::pusher in;
        in.w = width;
        in.h = height;
        const float gx = (px - width / 2.0f) / 320.0f, gy = (height / 2.0f - py) / 240.0f;
        in.move(gx, gy);
        in.button(gx, gy, true);
        take_messages();
        CHECK(boat_took_mouse == 1);
        CHECK(own->mouse_instrument == 9);
        CHECK(p.clicked_kind == 9);
        in.button(gx, gy, false);
        take_messages();
        CHECK(own->mouse_instrument == 0);
        CHECK(p.clicked_kind == 0);
        // A press on the plate between the instruments hits nothing.
        float qx = 0, qy = 0;
        CHECK(to_pixel(p.root->world_position() + row3(p.root->world, 1) * -0.32f, &qx, &qy));
        const float hx = (qx - width / 2.0f) / 320.0f, hy = (height / 2.0f - qy) / 240.0f;
        in.move(hx, hy);
        in.button(hx, hy, true);
        take_messages();
        CHECK(p.clicked_kind == 0);
        in.button(hx, hy, false);
        take_messages();
    }

    // A press on the mounted GPS screen's NAV button makes the screen the
    // active one; the button acts (the next page) on the release.
    {
        gui_window* unit = nullptr;
        for (int32_t s = 0; s < p.screen_count; ++s)
            if (p.screens[s] && p.screens[s]->handler == gps_dialog)
                unit = p.screens[s];
        CHECK(unit != nullptr);
        if (!unit)
            return;
        main_loop.run_frames(2);  // drawn on the panel: the window has its place
        const gui_rect* nav = nullptr;
        for (int32_t i = 1; i <= unit->rect_count; ++i)
            if (const gui_rect* r = unit->rect_at(i); r && r->text && std::strcmp(r->text, "NAV") == 0)
                nav = r;
        CHECK(nav != nullptr);
        if (!nav)
            return;
        const vec3 centre =
            vec3_transform_coord({(nav->x1 + nav->x2) * 0.5f, (nav->y1 + nav->y2) * 0.5f, 0.0f}, unit->world);
        float px = 0, py = 0;
        CHECK(to_pixel(centre, &px, &py));
        CHECK(px > 0 && px < width && py > 0 && py < height);
        const int32_t page = gps_pages.page;
        gui_events::pusher in;
        in.w = width;
        in.h = height;
        const float gx = (px - width / 2.0f) / 320.0f, gy = (height / 2.0f - py) / 240.0f;
        in.move(gx, gy);
        in.button(gx, gy, true);
        take_messages();
        CHECK(p.active_screen >= 1 && p.screens[p.active_screen - 1] == unit);
        CHECK(p.clicked_kind == 0);
        CHECK(boat_took_mouse == 1);
        CHECK(gps_pages.page == page);  // nothing acts on the press
        in.button(gx, gy, false);
        take_messages();
        CHECK(p.active_screen == 0);
        CHECK(gps_pages.page == (page + 1) % 4);
        if (gps_pages.page != (page + 1) % 4)
            failures += "GPS page " + std::to_string(gps_pages.page) + " after NAV from " + std::to_string(page) + "\n";
    }

    // P again takes the panel down.
    press_key(SDL_SCANCODE_P);
    CHECK(main_loop.run_until([] { return open_panel == 0; }));
    CHECK(!scene.panel_frame.enabled);
}

TEST(PanelProgram, PowerPanelOnTheLaunchInTheMainLoop) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Launch", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"},
        panel_in_the_loop);
    EXPECT_EQ(failures, "");
}

}  // namespace
