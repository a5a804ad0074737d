// The GPS unit in the program's own loop on Isle with the Demo: opened under
// the window root, its Position page shows the boat's latitude and
// longitude, MARK and GOTO make a waypoint the target, the Map and Compass
// pages point north to it, the track grows under way and gps.pth keeps it.
// Runs in a child process so the program's globals start clean.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 640, height = 480;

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

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond))                                                      \
            failures += std::string("line ") + std::to_string(__LINE__) + \
                        ": " #cond "\n";                                  \
    } while (0)

void run_frames(uint64_t n) {
    const uint64_t target = frames_presented.load() + n;
    while (frames_presented.load() < target) {
        plat::message msg;
        if (plat::peek_message(msg))
            plat::dispatch_message(msg);
        else {
            // Every frame the clock's full step: the same simulated time per frame
            // on any machine (sim_clock.h).
            sim_clock::full_step();
            run_frame();
        }
    }
}

// The last presented frame, drawn again, and pixel reads in the GPS
// window's units.
struct unit_pixels {
    std::vector<uint32_t> px;
    gui_window* unit = nullptr;
    void grab(gui_window* w) {
        unit = w;
        scene.render();
        render_gui(&gui_root);
        d3d_device->read_back_buffer(px);
    }
    uint32_t at(float ux, float uy) const {
        // Window units through the window's world transform to the GUI's
        // -1..1, which covers 640 x 480 pixels at the centre.
        const mat4& m = unit->world;
        const float gx = ux * m.m[0][0] + uy * m.m[1][0] + m.m[3][0];
        const float gy = ux * m.m[0][1] + uy * m.m[1][1] + m.m[3][1];
        const int x = static_cast<int>(width / 2.0f + gx * 320.0f);
        const int y = static_cast<int>(height / 2.0f - gy * 240.0f);
        if (x < 0 || y < 0 || x >= width || y >= height || px.size() < size_t(width) * height)
            return 0;
        return px[static_cast<size_t>(y) * width + x];
    }
    int count(float x1, float y1, float x2, float y2, bool (*test)(uint32_t)) const {
        int n = 0;
        for (float y = y1; y <= y2; y += 1.0f / 240.0f)
            for (float x = x1; x <= x2; x += 1.0f / 320.0f)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

int ch(uint32_t c, int s) { return static_cast<int>((c >> s) & 0xFF); }
bool is_ink(uint32_t c) { return ch(c, 16) < 90 && ch(c, 8) < 90 && ch(c, 0) < 90; }
bool is_red(uint32_t c) { return ch(c, 16) > 180 && ch(c, 8) < 80 && ch(c, 0) < 80; }
// The waypoint boxes' blue (0, 100, 215).
bool is_blue(uint32_t c) { return ch(c, 16) < 14 && std::abs(ch(c, 8) - 100) < 14 && std::abs(ch(c, 0) - 215) < 14; }

// The track's green (0, 191, 0).
bool is_track_green(uint32_t c) { return ch(c, 16) < 20 && std::abs(ch(c, 8) - 191) < 20 && ch(c, 0) < 20; }

gui_window* find_unit() {
    for (int32_t i = 1; i <= gui_root.child_count; ++i)
        if (gui_window* w = gui_root.window_at(i); w && w->handler == gps_dialog)
            return w;
    return nullptr;
}

void gps_in_the_loop(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = width;
    display_settings.height = height;
    main_window = plat::create_window("gps", 0, 0, width, height, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    gui_root.init();
    install_gps_world();
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    // Nothing here looks at the water's pictures.
    reflection_pass_enabled = refraction_pass_enabled = false;
    options.use_boat_lod = 0;
    plat::copy_bounded(start_scenery_name, "Isle");
    plat::copy_bounded(start_boat_name, "Demo");
    start_map_column = 512;
    start_map_row = 440;
    CHECK(scene.start_sailing());
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return;
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    run_frames(5);

    // G's opener: the unit comes up under the root on its Position page.
    toggle_gps_window();
    run_frames(3);
    gui_window* unit = find_unit();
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
    unit_pixels p;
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
    run_frames(3);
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
    run_frames(2);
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
    sim_clock::run_seconds(60.0f, [] { run_frames(1); });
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

    // The Map page at 0.1 nm shows the track behind the boat.
    gps_pages.page = gps_page_map;
    for (int i = 0; i < 4; ++i)
        gps_press_button("Z IN");
    CHECK(gps_state.chart_zoom == 0.1f);
    run_frames(3);
    p.grab(unit);
    const int with_track = p.count(gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2, is_track_green);
    const int32_t kept = gps_state.track_count;
    gps_state.track_count = 0;
    p.grab(unit);
    const int without = p.count(gps_page_x1, gps_page_y1, gps_page_x2, gps_page_y2, is_track_green);
    gps_state.track_count = kept;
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
    run_frames(20);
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
    run_frames(2);
    CHECK(!unit->visible);
}

TEST(GpsProgram, UnitOnIsleInTheMainLoop) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"}) {
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string report = d.file("report.txt");
    const std::string failures = in_child(
        [&](std::string& f) {
            fs::current_path(d.path());
            gps_in_the_loop(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

}  // namespace
