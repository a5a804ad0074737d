#pragma once
// The program's own loop in a test: a child process started in a folder
// that holds a part of the program folder (boats, Isle, models, sounds),
// the window and device at a small size, the start on a scenery with a
// boat, frames run until a count or a condition, windows found and
// clicked, the drawn frame read back, and the program closed again. The
// test keeps only what it checks. Time is what the program reports:
// frames presented and simulated seconds (sim_clock.h), never the wall
// clock. Input goes through gui_events.h.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/weather_dialogs.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/frame.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scenery/catalog.h"
#include "scenery/land_access.h"
#include "state/map_geometry.h"
#include "tests/support/sim_clock.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"
#include "world/sea_access.h"
#include "graphics/render_state.h"
#include "scene/scene.h"

// A condition that does not hold adds its line and text to the failures
// the child reports (a std::string named failures where it is used).
#ifndef CHECK
#define CHECK(cond)                                                                         \
    do {                                                                                    \
        if (!(cond))                                                                        \
            failures += std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n"; \
    } while (0)
#endif

namespace program_test {

// ---- The child process

// Runs fn in a child process, so that the program's globals start clean
// and a crash fails one test, not the test program. The child writes what
// fn added to failures to the report file; that text (empty when all
// held) is returned, or a note that the child ended abnormally. The child
// draws offscreen with the software rasteriser; silent forces the null
// sound output as well, whatever the caller's environment chose.
inline std::string in_child(const std::function<void(std::string&)>& fn, const std::string& report,
                            bool silent = false) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (silent)
            setenv("ALSOFT_DRIVERS", "null", 1);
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

// Copies parts of the built program folder (as "boats/Demo",
// "scenery/Isle", "models") into the folder d.
inline void copy_content(const testing_support::temp_dir& d, std::initializer_list<const char*> parts) {
    namespace fs = std::filesystem;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* part : parts) {
        fs::create_directories(fs::path(d.path()) / part);
        fs::copy(run / part, fs::path(d.path()) / part, fs::copy_options::recursive);
    }
}

// fn run in a child process with the folder d as its working directory
// (where the program reads its content and writes its files); the child's
// failures.
inline std::string run_in(const testing_support::temp_dir& d, const std::function<void(std::string&)>& fn,
                          bool silent = false) {
    return in_child(
        [&](std::string& failures) {
            std::filesystem::current_path(d.path());
            fn(failures);
        },
        d.file("report.txt"), silent);
}

// The same in a fresh folder holding the parts of the program folder.
inline std::string run_in_folder(std::initializer_list<const char*> parts,
                                 const std::function<void(std::string&)>& fn, bool silent = false) {
    testing_support::temp_dir d;
    copy_content(d, parts);
    return run_in(d, fn, silent);
}

// ---- The loop

// What a pass of the loop does with the quit message the program posts
// (a closed main window, the quit window's Yes): hands it to the window
// procedure as any other, drops it, or notes it and stops run_frames.
enum class on_quit { dispatch, drop, stop };

// A machine's frames for the loop, from the environment, so that a test
// can be run on one machine as another would run it:
// - QX_TEST_FRAME_MS: how long each frame lasts to the program's frame
//   clock (the step update_clock measures), whatever its real time was;
// - QX_TEST_SLOW_FRAMES_MS: real time each frame waits before it runs (so
//   that the clock and the program's timers, which read the real tick
//   count, both see slow frames).
// Each is "N" (N ms every frame) or "A-B" (a time drawn anew for each frame
// between A and B ms), 0..1000; unset, the frames are the machine's own. A
// frame given the clock's full step (sim_clock.h) keeps it.
struct frame_times {
    uint32_t least = 0, most = 0;
    bool set = false;
    uint32_t state = 0;  // the draw's generator

    static frame_times from(const char* name) {
        frame_times f;
        const char* v = std::getenv(name);
        if (!v || !*v)
            return f;
        char* end = nullptr;
        const long a = std::strtol(v, &end, 10);
        const long b = end && *end == '-' ? std::strtol(end + 1, nullptr, 10) : a;
        f.least = static_cast<uint32_t>(std::clamp(std::min(a, b), 0L, 1000L));
        f.most = static_cast<uint32_t>(std::clamp(std::max(a, b), 0L, 1000L));
        f.set = true;
        f.state = static_cast<uint32_t>(getpid()) * 2654435761u + plat::tick_count();
        return f;
    }
    // This frame's time, ms.
    uint32_t next() {
        if (most <= least)
            return least;
        state = state * 1664525u + 1013904223u;
        return least + (state >> 8) % (most - least + 1);
    }
};
inline frame_times& clock_frame_times() {
    static frame_times t = frame_times::from("QX_TEST_FRAME_MS");
    return t;
}
inline frame_times& slow_frame_times() {
    static frame_times t = frame_times::from("QX_TEST_SLOW_FRAMES_MS");
    return t;
}

// The most frames a test waits for what a press, key or drag does: the
// program acts on one within a frame or two, or over a few seconds of
// simulated time (several frames each on a slow machine); the wait ends
// as soon as the effect shows, so the bound only ends a wait for an effect
// that never comes.
constexpr int input_frames = 300;

struct loop {
    on_quit quit = on_quit::dispatch;
    // Each frame with the clock's full step (sim_clock.h), so that a frame
    // is the same simulated time on any machine.
    bool full_step = false;
    bool quit_seen = false;

    // One pass of the main loop: a waiting message handed on, or else a
    // frame.
    void pass() {
        plat::message msg;
        if (plat::peek_message(msg)) {
            if (msg.id != plat::wm::quit || quit == on_quit::dispatch)
                plat::dispatch_message(msg);
            else if (quit == on_quit::stop)
                quit_seen = true;
            return;
        }
        if (frame_times& slow = slow_frame_times(); slow.set)
            plat::sleep_ms(slow.next());
        if (full_step)
            sim_clock::full_step();
        else if (frame_times& clock = clock_frame_times(); clock.set && !sim_clock::full_step_given())
            last_tick_ms = plat::tick_count() - clock.next();
        run_frame();
        sim_clock::full_step_given() = false;
    }
    // Passes until n more frames were presented (or the quit message came,
    // where it stops the loop).
    void run_frames(uint64_t n) {
        const uint64_t target = frames_presented.load() + n;
        while (frames_presented.load() < target && !(quit == on_quit::stop && quit_seen))
            pass();
    }
    // Frames one by one until done() holds or max_frames were run; whether
    // it held. Without a bound, the bound of a wait on what an input does.
    template <typename Done>
    bool run_until(Done&& done, int max_frames = input_frames) {
        for (int f = 0; f < max_frames; ++f) {
            if (done())
                return true;
            run_frames(1);
        }
        return done();
    }
    // Frames with the full step until seconds of simulated time passed
    // (or max_frames); the simulated seconds that passed.
    float run_seconds(float seconds, int max_frames = 2000) {
        return sim_clock::run_seconds(seconds, [this] { run_frames(1); }, max_frames);
    }
};

// ---- The window and the start

// The program's window in windowed mode at width x height and its device,
// as the program opens them; false (with a note in failures) without.
inline bool open_window(const char* title, int width, int height, std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return false;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = static_cast<uint32_t>(width);
    display_settings.height = static_cast<uint32_t>(height);
    main_window = plat::create_window(title, 0, 0, width, height, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return false;
    }
    return true;
}

// The start selection as the start screen leaves it: the scenery, the own
// boat and the map cell it starts in.
struct start_place {
    const char* scenery = "Isle";
    const char* boat = "Demo";
    int32_t column = 512, row = 440;  // off Isle's southern coast
};

inline void select_start(const start_place& at) {
    plat::copy_bounded(start_scenery_name, at.scenery);
    plat::copy_bounded(start_boat_name, at.boat);
    start_map_column = at.column;
    start_map_row = at.row;
}

// The scenery and boat catalogues read, no pause between frames, and the
// water's reflection and refraction passes off where the test does not
// look at them.
inline void prepare_loop(bool water_passes) {
    list_sceneries();
    list_boats();
    frame_sleep_ms = 0;
    if (!water_passes)
        reflection_pass_enabled = refraction_pass_enabled = false;
    options.use_boat_lod = 0;
}

// The start screen as start-up shows it: the window root made, the
// windows of the registrations (as register_boat_dialogs) entered, the
// program's messages on.
inline void show_start_screen(std::initializer_list<void (*)()> registrations = {}) {
    app_minimized = false;
    gui_root.init();
    for (void (*entered)() : registrations)
        entered();
    gui_root.set_handler(start_screen_dialog);
    messages_enabled = true;
}

// Ends the cruise and closes the program's window as the program does at
// its end; also (as release_input or sound_shutdown) runs after the
// device is released, before the window goes.
inline void close_program(const std::function<void()>& also = {}) {
    messages_enabled = false;
    gui_root.release_fonts();
    scene.shutdown();
    release_d3d();
    if (also)
        also();
    plat::destroy_window(main_window);
    main_window = nullptr;
}

// ---- Boats

// Boat i at world x, z on the water, facing heading (rad).
inline void place_boat(int32_t i, float x, float z, float heading) {
    const float p[3] = {x, 0.0f, z};
    set_boat_position(i, p);
    set_boat_heading(i, heading);
    if (boat* b = get_boat(i))
        b->heading = heading;
}

// A world point on the whole map, in metres: it stays the same when the
// land re-centres under the camera.
inline vec3 on_map(const vec3& p) {
    const float cell = get_map_cell_size();
    return {p.x + get_map_center_x() * cell, p.y, p.z + get_map_center_y() * cell};
}

// ---- Windows

// Whether the menu bar's pull-down `menu` (0 "Program", 1 "Change", ...)
// has dropped: its items show.
inline bool menu_open(int menu) {
    const gui_window* pull = gui_root.child_count > menu ? gui_root.children[menu] : nullptr;
    return pull && pull->rect_count > 1 && pull->rects[1]->flag(flag_shown);
}

// The first (lowest) and the last (topmost) child of parent with the
// handler h; null where there is none.
inline gui_window* find_window(dialog_handler h, const gui_window& parent = gui_root) {
    for (int32_t i = 1; i <= parent.child_count; ++i)
        if (gui_window* w = parent.window_at(i); w && w->handler == h)
            return w;
    return nullptr;
}
inline gui_window* top_window(dialog_handler h, const gui_window& parent = gui_root) {
    for (int32_t i = parent.child_count; i >= 1; --i)
        if (gui_window* w = parent.window_at(i); w && w->handler == h)
            return w;
    return nullptr;
}

// The first child of the root with the handler h that is shown (a window
// hidden by its key stays among the children); null when there is none.
inline gui_window* shown_window(dialog_handler h) {
    for (int32_t i = 0; i < gui_root.child_count; ++i)
        if (gui_root.children[i]->handler == h && gui_root.children[i]->visible)
            return gui_root.children[i];
    return nullptr;
}

// A point of a window's own units in GUI units (its world transform).
inline void to_gui(const gui_window* w, float x, float y, float& gx, float& gy) {
    const mat4& m = w->world;
    gx = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    gy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
}

// The first rect of w with exactly this text (and of this kind, where
// kind is not -1).
inline gui_rect* find_text(const gui_window* w, const char* text, int32_t kind = -1) {
    for (int32_t i = 1; w && i <= w->rect_count; ++i) {
        gui_rect* r = w->rect_at(i);
        if (r->text && std::strcmp(r->text, text) == 0 && (kind < 0 || r->kind == kind))
            return r;
    }
    return nullptr;
}

// The click message of the rect numbered number, as the GUI sends it.
inline void click_rect(gui_window* w, int32_t number) {
    w->clicked_rect_number = number;
    gui_send(w, msg_click);
    w->clicked_rect_number = 0;
}

// ---- What lies under the pointer
//
// Asked as the program asks it: the main camera's pick ray through a
// pixel (the ray the boat's controls, the panels and the land's picking
// use), against the frames the last frame drew. A test presses where this
// finds its target, not where a picture of another machine had it.

// The pixel under GUI point gx, gy of a width x height view, as
// gui_events.h sends the pointer there.
inline void gui_pixel(float gx, float gy, int width, int height, int& px, int& py) {
    px = static_cast<int>(static_cast<float>(width) / 2.0f + gx * 320.0f);
    py = static_cast<int>(static_cast<float>(height) / 2.0f - gy * 240.0f);
}

// The pick ray through pixel px, py, its direction of unit length; false
// when it has none.
inline bool pointer_ray(int px, int py, vec3& direction, vec3& origin) {
    if (!main_camera.pick_ray(&direction, &origin, px, py))
        return false;
    const float len = vec3_length(direction);
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    direction = direction * (1.0f / len);
    return true;
}

// Whether the pick ray through pixel px, py meets f (its meshes and its
// children's).
inline bool ray_meets(frame* f, int px, int py) {
    vec3 d, o;
    mesh* m = nullptr;
    float t = 0.0f;
    return f && pointer_ray(px, py, d, o) && f->hit_ray(&d, &o, &m, &t);
}

// The GUI point over the middle of f in a width x height view: of the
// pixels (every step-th) whose pick ray meets f, the one nearest their
// centre, so that a press there lands well inside the part, not on its
// edge. False (gx, gy unchanged) when no pixel's ray meets it.
inline bool point_on(frame* f, int width, int height, float& gx, float& gy, int step = 2) {
    std::vector<std::pair<int, int>> hits;
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step)
            if (ray_meets(f, x, y))
                hits.emplace_back(x, y);
    if (hits.empty())
        return false;
    double cx = 0, cy = 0;
    for (const auto& [x, y] : hits)
        cx += x, cy += y;
    cx /= static_cast<double>(hits.size());
    cy /= static_cast<double>(hits.size());
    const auto far_off = [&](const std::pair<int, int>& p) {
        return (p.first - cx) * (p.first - cx) + (p.second - cy) * (p.second - cy);
    };
    const auto best = *std::min_element(hits.begin(), hits.end(), [&](const auto& a, const auto& b) {
        return far_off(a) < far_off(b);
    });
    gx = (static_cast<float>(best.first) + 0.5f - static_cast<float>(width) / 2.0f) / 320.0f;
    gy = (static_cast<float>(height) / 2.0f - static_cast<float>(best.second) - 0.5f) / 240.0f;
    return true;
}

// Whether the pick ray through pixel px, py meets the sea within reach
// metres in front of the camera, over ground below the sea and short of
// any scenery object.
inline bool ray_meets_open_sea(int px, int py, float reach) {
    vec3 d, o;
    if (!pointer_ray(px, py, d, o) || d.y >= -1e-4f)
        return false;
    const float level = *get_sea_level_ptr();
    const float t = (level - o.y) / d.y;
    if (!(t > 0.0f) || t > reach)
        return false;
    const vec3 at = o + d * t;
    float ground = -1000.0f;
    if (get_elevation(at.x, at.z, &ground) && ground >= level)
        return false;
    float object = 0.0f;
    return !(pick_scenery_ray(d, o, &object) && object < t);
}

// A GUI point of a width x height view on open water, as near the GUI
// point gx, gy as the view allows: the pick ray there meets the sea within
// reach metres, and neither it nor the rays margin pixels round it meet
// avoid (a boat's body with all it carries, null for none). gx, gy are
// moved there; false (unchanged) when the view shows no such water.
inline bool open_water_near(frame* avoid, int width, int height, float& gx, float& gy, int margin = 12,
                            float reach = 300.0f) {
    int want_x = 0, want_y = 0;
    gui_pixel(gx, gy, width, height, want_x, want_y);
    std::vector<std::pair<int, int>> candidates;
    for (int y = margin; y < height - margin; y += 4)
        for (int x = margin; x < width - margin; x += 4)
            candidates.emplace_back(x, y);
    std::sort(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
        const auto d = [&](const std::pair<int, int>& p) {
            return (p.first - want_x) * (p.first - want_x) + (p.second - want_y) * (p.second - want_y);
        };
        return d(a) < d(b);
    });
    for (const auto& [x, y] : candidates) {
        if (!ray_meets_open_sea(x, y, reach))
            continue;
        bool clear = true;
        for (int dy = -margin; clear && dy <= margin; dy += margin)
            for (int dx = -margin; clear && dx <= margin; dx += margin)
                clear = !ray_meets(avoid, x + dx, y + dy);
        if (!clear)
            continue;
        gx = (static_cast<float>(x) + 0.5f - static_cast<float>(width) / 2.0f) / 320.0f;
        gy = (static_cast<float>(height) / 2.0f - static_cast<float>(y) - 0.5f) / 240.0f;
        return true;
    }
    return false;
}

// ---- Pixels

// The last frame drawn again (scene and windows) and read back, top row
// first.
inline std::vector<uint32_t> redraw() {
    std::vector<uint32_t> px;
    scene.render();
    render_gui(&gui_root);
    d3d_device->read_back_buffer(px);
    return px;
}

// The frame drawn again and read in a window's own units: its world
// transform takes them to the GUI's -1..1, which spans 640 x 480 pixels
// round the centre of a width x height view.
struct window_pixels {
    int width = 640, height = 480;
    std::vector<uint32_t> px;
    gui_window* win = nullptr;

    void grab(gui_window* w) {
        win = w;
        px = redraw();
    }
    uint32_t at(float ux, float uy) const {
        const mat4& m = win->world;
        const float gx = ux * m.m[0][0] + uy * m.m[1][0] + m.m[3][0];
        const float gy = ux * m.m[0][1] + uy * m.m[1][1] + m.m[3][1];
        const int x = static_cast<int>(static_cast<float>(width) / 2.0f + gx * 320.0f);
        const int y = static_cast<int>(static_cast<float>(height) / 2.0f - gy * 240.0f);
        if (x < 0 || y < 0 || x >= width || y >= height || px.size() < size_t(width) * height)
            return 0;
        return px[static_cast<size_t>(y) * width + x];
    }
    // The samples (a pixel apart at 640 x 480) in the box x1..x2 by y1..y2
    // of window units for which test holds.
    int count(float x1, float y1, float x2, float y2, bool (*test)(uint32_t)) const {
        int n = 0;
        for (float y = y1; y <= y2; y += 1.0f / 240.0f)
            for (float x = x1; x <= x2; x += 1.0f / 320.0f)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

// A colour channel of a back-buffer pixel (shift 16 red, 8 green, 0 blue).
inline int ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The largest difference of two pixels' colour channels.
inline int colour_distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(ch(a, shift) - ch(b, shift)));
    return d;
}

// A cruise of the start's own choice (the Demo off the Isle) in a window
// of width x height, sailing at noon in the chase view with the menu bar,
// the messages and the weather windows; false when the window cannot open.
inline bool sail_at_noon_with_weather_windows(const char* name, int width, int height, bool forecast,
                                              std::string& failures) {
    if (!open_window(name, width, height, failures))
        return false;
    gui_root.init();
    register_weather_dialogs();
    prepare_loop(false);
    options.use_weather_forecast = forecast ? 1 : 0;
    select_start({});
    if (!scene.start_sailing())
        failures += "the cruise did not start\n";
    gui_root.set_handler(menu_bar_dialog);
    messages_enabled = true;
    time_scale = 1.0f;
    time_of_day = 12.0f;
    scene.place_view(false);  // the chase view (F2)
    return true;
}

// Where the sea level lies on a width x height frame, distance metres from
// the main camera, turned by angle (radians) from the view's horizontal
// forward direction: a pixel column and row (off the frame where it lies
// outside the view). The frame's view and projection are the main camera's
// own (the passes after it leave theirs on the device).
inline void sea_on_frame(float distance, float angle, int width, int height, int& x, int& y) {
    const vec3 eye = main_camera.world_position();
    const float heading = std::atan2(main_camera.world.m[2][0], main_camera.world.m[2][2]) + angle;
    const vec3 at{eye.x + std::sin(heading) * distance, *get_sea_level_ptr(), eye.z + std::cos(heading) * distance};
    const vec3 clip = vec3_transform_coord(at, main_camera.inverse_world() * main_camera.projection);
    x = static_cast<int>((clip.x + 1.0f) * 0.5f * static_cast<float>(width));
    y = static_cast<int>((1.0f - clip.y) * 0.5f * static_cast<float>(height));
}

}  // namespace program_test
