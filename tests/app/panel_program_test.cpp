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
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 1024, height = 768;
constexpr float pi = 3.14159265358979323846f;

std::string in_child(const std::function<void(std::string&)>& fn, const std::string& report) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string failures;
        fn(failures);
        std::ofstream(report) << failures;
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally";
    std::ifstream in(report);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#define CHECK(cond)                                                                        \
    do {                                                                                   \
        if (!(cond))                                                                       \
            failures += std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n"; \
    } while (0)

void loop_pass() {
    plat::message msg;
    if (plat::peek_message(msg)) {
        if (msg.id != plat::wm::quit)
            plat::dispatch_message(msg);
        return;
    }
    run_frame();
}

void run_frames(uint64_t n) {
    const uint64_t target = frames_presented.load() + n;
    while (frames_presented.load() < target)
        loop_pass();
}

void take_messages() {
    plat::message msg;
    while (plat::peek_message(msg))
        if (msg.id != plat::wm::quit)
            plat::dispatch_message(msg);
}

void press_key(SDL_Scancode sc) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.windowID = SDL_GetWindowID(plat::sdl_window(main_window));
        SDL_PushEvent(&e);
    }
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

// The scene and the windows drawn again, read back.
std::vector<uint32_t> grab() {
    std::vector<uint32_t> px;
    scene.render();
    render_gui(&gui_root);
    d3d_device->read_back_buffer(px);
    return px;
}

int ch(uint32_t c, int s) { return static_cast<int>((c >> s) & 0xFF); }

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
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = width;
    display_settings.height = height;
    main_window = plat::create_window("panel", 0, 0, width, height, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    gui_root.init();
    install_gps_world();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Launch");
    start_map_column = 512;
    start_map_row = 440;
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    boat* own = scene.own_boat;
    CHECK(own != nullptr);
    if (!own)
        return;
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    run_frames(3);

    // P: the power panel hangs before the camera.
    press_key(SDL_SCANCODE_P);
    run_frames(3);
    panel& p = scene.panel;
    CHECK(open_panel == 1);
    CHECK(scene.panel_frame.enabled);
    CHECK(scene.panel_frame.parent == &main_camera);
    CHECK(std::strcmp(p.name, "power") == 0);
    CHECK(p.root != nullptr && p.root->parent == &scene.panel_frame);
    CHECK(p.item_count == 10);
    const panel_item* speed = find_item(p, 1);
    const panel_item* rpm = find_item(p, 2);
    const panel_item* throttle = find_item(p, 9);
    CHECK(speed && rpm && throttle);
    if (!speed || !rpm || !throttle || !speed->item_frame || !speed->needles[0].needle_frame)
        return;
    CHECK(speed->item_frame->in_range);

    // The speed dial at a known speed: the needle's tip angle on the screen
    // is the one its scale gives the value.
    float shown_speed = 0.0f, engine = 0.0f;
    p.sources.slot[0].f = &shown_speed;
    p.sources.slot[1].f = &engine;
    const panel_needle& sn = speed->needles[0];
    for (float v : {4.0f, 13.0f}) {
        shown_speed = v;
        run_frames(2);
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
        const std::vector<uint32_t> with = grab();
        frame* nf = sn.needle_frame;
        nf->enabled = false;
        const std::vector<uint32_t> without = grab();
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
        run_frames(2);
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
        const int astern = red_around(grab());
        engine = 0.0f;
        run_frames(2);
        CHECK(lamp.needle_frame && !lamp.needle_frame->enabled);
        const int ahead = red_around(grab());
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
        run_frames(2);  // drawn on the panel: the window has its place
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
    run_frames(1);
    CHECK(open_panel == 0);
    CHECK(!scene.panel_frame.enabled);
}

TEST(PanelProgram, PowerPanelOnTheLaunchInTheMainLoop) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Launch", "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string report = d.file("report.txt");
    const std::string failures = in_child(
        [&](std::string& f) {
            fs::current_path(d.path());
            panel_in_the_loop(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

}  // namespace
