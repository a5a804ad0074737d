// The first thing a user does, end to end: the program's window, device,
// window procedure and frame; the start screen is up, a click on its start
// button (pushed through SDL's queue) starts the cruise, and the next frames
// sail the Demo on the sea off the Isle under the menu bar. The menu bar's
// "Program > Exit" and "Yes" bring the start screen back, and its quit
// button and "Yes" end the loop. In a child process so that the program's
// globals start clean.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "boats/floater.h"
#include "graphics/frame.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/temp_dir.h"
#include "world/scene.h"

namespace fs = std::filesystem;

namespace {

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

#define CHECK(cond)                                                                                        \
    do {                                                                                                   \
        if (!(cond))                                                                                       \
            failures += std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n";                 \
    } while (0)

bool quit_seen = false;

// One pass of the main loop: a message, or else a frame.
void loop_pass() {
    plat::message msg;
    if (plat::peek_message(msg)) {
        if (msg.id == plat::wm::quit)
            quit_seen = true;
        else
            plat::dispatch_message(msg);
        return;
    }
    run_frame();
}

// Runs the loop until n more frames were presented.
void run_frames(uint64_t n) {
    const uint64_t target = frames_presented.load() + n;
    while (frames_presented.load() < target && !quit_seen)
        loop_pass();
}

// The GUI point at the middle of a start-screen box (w = h = 1 at 640 x 480).
void click(gui_events::pusher& in, float x1, float y1, float x2, float y2) {
    in.click((x1 + x2) / 2, (y1 + y2) / 2);
    run_frames(3);
}

void start_and_sail(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = 640;
    display_settings.height = 480;
    main_window = plat::create_window("start", 0, 0, 640, 480, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    // As start-up does: the catalogues, the windows on the start screen.
    list_sceneries();
    list_boats();
    options.use_boat_lod = 0;
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    app_minimized = false;
    gui_root.init();
    gui_root.set_handler(start_screen_dialog);
    messages_enabled = true;
    gui_events::pusher in;

    run_frames(3);
    CHECK(start_screen_up);
    CHECK(gui_root.style == style_one_screen);
    CHECK(gui_root.handler == start_screen_dialog);
    CHECK(std::string(cruise_name) == "# Last Cruise.def");
    CHECK(!scene.initialized);

    // The start button (button 5).
    click(in, -0.953f, -0.559f, -0.511f, -0.475f);
    run_frames(5);
    CHECK(!start_screen_up);
    CHECK(scene.initialized);
    CHECK(std::string(start_boat_name) == "Demo");
    CHECK(std::string(current_scenery) == "Isle");
    CHECK(scene.boat_count == 1);
    CHECK(scene.own_boat != nullptr && scene.own_boat == scene.boats[0]);
    CHECK(gui_root.style == style_menu_bar);
    CHECK(gui_root.handler == menu_bar_dialog);
    float ground = 0.0f;
    CHECK(get_elevation(0.0f, 0.0f, &ground) && ground < -1.0f);  // open water under the boat

    // Sailing: the frames keep coming and the Demo floats.
    run_frames(60);
    if (scene.own_boat && scene.own_boat->body_frame) {
        const vec3 p = scene.own_boat->body_frame->world_position();
        CHECK(std::fabs(p.y) < 3.0f);
        CHECK(std::fabs(p.x) < 200.0f && std::fabs(p.z) < 200.0f);
    }

    // The menu bar appears with the pointer at the top; "Program > Exit"
    // asks, "Yes" returns to the start screen.
    const float ex = 1.0f, ey = 1.0f;
    // "Help > About" shows the about text.
    in.move(-ex + 5 * 0.24f + 0.12f, ey - 0.04f);
    run_frames(3);
    in.click(-ex + 5 * 0.24f + 0.12f, ey - 0.04f);
    run_frames(3);
    gui_window* help = gui_root.child_count > 5 ? gui_root.children[5] : nullptr;
    CHECK(help != nullptr && help->handler == help_menu);
    if (help && help->rect_count >= 3) {
        const gui_rect* about_item = help->rects[2];
        CHECK(about_item->text && std::string(about_item->text) == "About");
        in.click((about_item->x1 + about_item->x2) / 2, (about_item->y1 + about_item->y2) / 2);
        run_frames(3);
    }
    CHECK(gui_root.is_open(about_dialog));
    if (gui_window* about = gui_root.last_window(); about && about->handler == about_dialog) {
        const gui_window* view = about->last_window();
        const gui_rect* area = view ? view->find_rect_by_kind(kind_text_area) : nullptr;
        CHECK(area && area->text && std::string(area->text).find("boat simulator") != std::string::npos);
    }
    // The about window reaches over the top left; it is closed (as its
    // close button does) before the menus are used again.
    gui_root.close_dialog(about_dialog);
    run_frames(2);
    in.move(-ex + 0.12f, ey - 0.04f);
    run_frames(3);
    in.click(-ex + 0.12f, ey - 0.04f);
    run_frames(3);
    // The pull-down's third item, below the title.
    gui_window* program = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    CHECK(program != nullptr && program->handler == program_menu);
    if (program && program->rect_count >= 4) {
        const gui_rect* exit_item = program->rects[3];
        CHECK(exit_item->text && std::string(exit_item->text) == "Exit");
        // The item's middle in root units (the pull-down sits untransformed).
        in.click((exit_item->x1 + exit_item->x2) / 2, (exit_item->y1 + exit_item->y2) / 2);
        run_frames(3);
    }
    CHECK(gui_root.is_open(quit_dialog));
    gui_window* quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog && quit->rect_count > 0) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "Yes")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
        run_frames(5);
    }
    CHECK(start_screen_up);
    CHECK(gui_root.style == style_one_screen);
    CHECK(gui_root.handler == start_screen_dialog);
    CHECK(!quit_seen);
    // The cruise left is kept as the last cruise, and the scene emptied.
    CHECK(fs::exists("# Last Cruise.def"));
    CHECK(fs::exists("# Last Cruise.pt0"));
    CHECK(scene.boat_count == 0);

    // Started again, from the last cruise: one Demo, not two.
    click(in, -0.953f, -0.559f, -0.511f, -0.475f);
    run_frames(5);
    CHECK(!start_screen_up);
    CHECK(scene.boat_count == 1);
    CHECK(gui_root.handler == menu_bar_dialog);
    // "Program > Exit", then Enter in the question quits even during a cruise.
    in.move(-ex + 0.12f, ey - 0.04f);
    run_frames(3);
    in.click(-ex + 0.12f, ey - 0.04f);
    run_frames(3);
    program = gui_root.child_count > 0 ? gui_root.children[0] : nullptr;
    if (program && program->rect_count >= 4) {
        const gui_rect* exit_item = program->rects[3];
        in.click((exit_item->x1 + exit_item->x2) / 2, (exit_item->y1 + exit_item->y2) / 2);
        run_frames(3);
    }
    CHECK(gui_root.is_open(quit_dialog));
    in.press_key(SDL_SCANCODE_RETURN);
    run_frames(3);
    CHECK(program_quitting());
    CHECK(quit_seen);
    gui_root.release_fonts();
    scene.shutdown();
    release_d3d();
    messages_enabled = false;
    plat::destroy_window(main_window);
    main_window = nullptr;
}

// On the start screen the quit button and "Yes" end the loop.
void start_and_quit(std::string& failures) {
    if (!plat::video_init()) {
        failures += "no video\n";
        return;
    }
    windowed = 1;
    display_settings = display_mode{};
    display_settings.width = 640;
    display_settings.height = 480;
    main_window = plat::create_window("start", 0, 0, 640, 480, window_proc);
    if (!main_window || !init_d3d(true)) {
        failures += "no device\n";
        return;
    }
    options.show_the_news = 0;
    frame_sleep_ms = 0;
    app_minimized = false;
    gui_root.init();
    gui_root.set_handler(start_screen_dialog);
    messages_enabled = true;
    gui_events::pusher in;
    run_frames(3);
    gui_window* quit = nullptr;
    // The quit button (button 6): "No" hides the question, "Yes" ends the loop.
    click(in, -0.967f, -0.873f, -0.764f, -0.792f);
    CHECK(gui_root.is_open(quit_dialog));
    quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "No")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
        run_frames(3);
        CHECK(quit->visible == 0);
    }
    CHECK(!quit_seen);
    click(in, -0.967f, -0.873f, -0.764f, -0.792f);
    CHECK(gui_root.is_open(quit_dialog));
    quit = gui_root.last_window();
    if (quit && quit->handler == quit_dialog) {
        for (int32_t i = 0; i < quit->rect_count; ++i) {
            const gui_rect* r = quit->rects[i];
            if (r->text && std::string(r->text) == "Yes")
                in.click((r->x1 + r->x2) / 2, (r->y1 + r->y2) / 2);
        }
        run_frames(5);
    }
    CHECK(program_quitting());
    CHECK(quit_seen);

    gui_root.release_fonts();
    scene.shutdown();
    release_d3d();
    messages_enabled = false;
    plat::destroy_window(main_window);
    main_window = nullptr;
}

TEST(StartToSailing, StartScreenStartsTheDemoOffTheIsle) {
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
            start_and_sail(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

TEST(StartToSailing, QuitButtonAsksAndYesEndsTheLoop) {
    testing_support::temp_dir d;
    const std::string report = d.file("report.txt");
    const std::string failures = in_child(
        [&](std::string& f) {
            fs::current_path(d.path());
            start_and_quit(f);
        },
        report);
    EXPECT_EQ(failures, "");
}

}  // namespace
