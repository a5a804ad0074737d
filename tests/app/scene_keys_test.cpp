// The scene's keyboard commands end to end: SDL key events through the
// program's window procedure and main loop, first on the start screen
// (only Escape acts), then sailing the Demo off the Isle under the menu
// bar. In a child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/boat_dialogs.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/shierarchy.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "platform/audio.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "windows/menu_bar.h"
#include "windows/start_screen.h"

namespace fs = std::filesystem;

namespace {

program_test::loop main_loop{program_test::on_quit::drop};

void key(SDL_Scancode sc, bool down) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.key(sc, down);
}

// Every waiting message to the window procedure, no frame between (a
// frame may write its own status line).
using gui_events::take_messages;

// Presses a key (times over), optionally with Shift held, and lets the
// window procedure take it.
void press(SDL_Scancode sc, int times = 1, bool shift = false) {
    if (shift)
        key(SDL_SCANCODE_LSHIFT, true);
    for (int i = 0; i < times; ++i) {
        key(sc, true);
        key(sc, false);
    }
    if (shift)
        key(SDL_SCANCODE_LSHIFT, false);
    take_messages();
}

std::string status() { return status_text; }

// The click (sound slot 7) was played since it was last stopped.
bool clicked() {
    sound_buffer* c = sound_slots[sound_click];
    const bool played = c && plat::audio::is_playing(c);
    sound_stop(c);
    return played;
}

void keys_session(std::string& failures) {
    if (!program_test::open_window("keys", 640, 480, failures))
        return;
    // The loopback output plays nothing on its own: a played click stays
    // "playing" until stopped.
    CHECK(plat::audio::open(true, 44100));
    sound_init(main_window);
    CHECK(sound_slots[sound_click] != nullptr);
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    options.show_the_news = 0;
    program_test::show_start_screen({register_boat_dialogs});
    main_loop.run_frames(3);

    // The start screen: only Escape acts, and it asks to quit.
    CHECK(gui_root.style == style_one_screen);
    time_scale = 1.0f;
    status_text[0] = 0;
    clicked();
    press(SDL_SCANCODE_F4);
    press(SDL_SCANCODE_F12);
    press(SDL_SCANCODE_P);
    press(SDL_SCANCODE_Q);
    press(SDL_SCANCODE_TAB);
    CHECK(time_scale == 1.0f);
    CHECK(open_panel == 0);
    CHECK(status().empty());
    CHECK(!gui_root.is_open(quit_dialog));
    CHECK(!clicked());
    press(SDL_SCANCODE_ESCAPE);
    CHECK(gui_root.is_open(quit_dialog));
    CHECK(clicked());
    gui_root.close_dialog(quit_dialog);

    // Sailing the Demo under the menu bar.
    program_test::select_start({});
    CHECK(scene.start_sailing());
    gui_root.set_handler(menu_bar_dialog);
    CHECK(gui_root.style == style_menu_bar);
    boat* demo = scene.own_boat;
    CHECK(demo != nullptr);
    if (!demo)
        return;
    time_scale = 1.0f;
    main_loop.run_frames(3);

    // The simulation rate: F4 stops at 64, F3 at 1; F12 freezes and
    // restores 1, not the rate it froze.
    press(SDL_SCANCODE_F4, 70);
    CHECK(time_scale == 64.0f);
    CHECK(status() == "Sim rate x 64");
    CHECK(clicked());
    press(SDL_SCANCODE_F3, 70);
    CHECK(time_scale == 1.0f);
    CHECK(status() == "Sim rate x 1");
    press(SDL_SCANCODE_F4, 3);
    CHECK(time_scale == 4.0f);
    press(SDL_SCANCODE_F12);
    CHECK(time_scale == 0.0f);
    CHECK(status() == "Simulation is frozen !");
    press(SDL_SCANCODE_F12);
    CHECK(time_scale == 1.0f);
    CHECK(status() == "Simulation is restored !");

    main_loop.run_frames(2);

    // F11: the animated models stop and go again, the own boat with them.
    CHECK(animation_limit == 1000000.0f);
    press(SDL_SCANCODE_F11);
    CHECK(animation_limit == 0.0f);
    CHECK(demo->animation_on == 0);
    CHECK(status() == "Animation is off");
    press(SDL_SCANCODE_F11);
    CHECK(animation_limit == 1000000.0f);
    CHECK(demo->animation_on == 1);
    CHECK(status() == "Animation is on");

    main_loop.run_frames(2);

    // Shift+S and Shift+D are the boat's (auto sail, dock): no panel opens.
    const uint8_t sail = demo->auto_sail;
    press(SDL_SCANCODE_S, 1, true);
    CHECK(demo->auto_sail != sail);
    CHECK(open_panel == 0);
    press(SDL_SCANCODE_D, 1, true);
    CHECK(demo->docked == 1);
    CHECK(status() == "Boat is docked");
    CHECK(open_panel == 0);
    press(SDL_SCANCODE_D, 1, true);
    CHECK(demo->docked == 0);
    press(SDL_SCANCODE_S);
    CHECK(open_panel == 3);
    press(SDL_SCANCODE_S);
    CHECK(open_panel == 0);
    press(SDL_SCANCODE_C);
    CHECK(open_panel == 2);
    press(SDL_SCANCODE_C);

    main_loop.run_frames(2);

    // Typing a chat line: letters do nothing here and the boat does not
    // see them; function keys still act. F9 ends the typing.
    press(SDL_SCANCODE_F9);
    CHECK(gui_input.text_entry == 1);
    const uint8_t pilot = demo->auto_pilot;
    const uint8_t joystick = options.joystick_enabled;
    press(SDL_SCANCODE_A);
    press(SDL_SCANCODE_P);
    press(SDL_SCANCODE_J);
    press(SDL_SCANCODE_B);
    CHECK(demo->auto_pilot == pilot);
    CHECK(open_panel == 0);
    CHECK(options.joystick_enabled == joystick);
    CHECK(!gui_root.is_open(select_boat_dialog));
    press(SDL_SCANCODE_F4);
    CHECK(time_scale == 2.0f);
    press(SDL_SCANCODE_F9);
    CHECK(gui_input.text_entry == 0);
    press(SDL_SCANCODE_F3);
    press(SDL_SCANCODE_A);
    CHECK(demo->auto_pilot != pilot);
    press(SDL_SCANCODE_A);
    press(SDL_SCANCODE_J);
    CHECK(options.joystick_enabled != joystick);
    CHECK(status() == (joystick ? "Joystick is off" : "Joystick is on"));
    press(SDL_SCANCODE_J);
    chat_mode = 0;

    main_loop.run_frames(2);

    // Windows: K toggles the keys card, B the boat selection, Q the quit
    // question; Escape closes the top one, and with none open asks to quit.
    press(SDL_SCANCODE_K);
    CHECK(gui_root.is_open(keys_dialog));
    press(SDL_SCANCODE_K);
    CHECK(!gui_root.is_open(keys_dialog));
    press(SDL_SCANCODE_B);
    CHECK(gui_root.is_open(select_boat_dialog));
    press(SDL_SCANCODE_Q);
    CHECK(gui_root.is_open(quit_dialog));
    press(SDL_SCANCODE_Q);
    CHECK(!gui_root.is_open(quit_dialog));
    press(SDL_SCANCODE_ESCAPE);
    CHECK(!gui_root.is_open(select_boat_dialog));
    CHECK(!gui_root.is_open(quit_dialog));
    press(SDL_SCANCODE_ESCAPE);
    CHECK(gui_root.is_open(quit_dialog));
    press(SDL_SCANCODE_ESCAPE);
    CHECK(!gui_root.is_open(quit_dialog));
    CHECK(!program_quitting());

    main_loop.run_frames(2);

    // Shift+Tab: the viewpoints in turn; a cursor left beyond them by a
    // boat with more viewpoints wraps before it is used.
    CHECK(demo->view_count == 2);
    if (demo->view_count == 2 && demo->eye_frame) {
        viewpoint_cursor = 15;
        press(SDL_SCANCODE_TAB, 1, true);
        const vec3 eye = demo->eye_frame->local_position();
        CHECK(eye.x == demo->views[1].x && eye.y == demo->views[1].y && eye.z == demo->views[1].z);
        CHECK(viewpoint_cursor == 0);
        press(SDL_SCANCODE_TAB, 1, true);
        const vec3 eye0 = demo->eye_frame->local_position();
        CHECK(eye0.x == demo->views[0].x && eye0.y == demo->views[0].y && eye0.z == demo->views[0].z);
        CHECK(viewpoint_cursor == 1);
    }

    main_loop.run_frames(2);

    // Views: F2 chases, F2 again leaves the boat, F1 boards the nearest;
    // F8 toggles the remote view.
    press(SDL_SCANCODE_F2);
    CHECK(main_camera.parent == nullptr);
    CHECK(scene.own_boat == demo);
    press(SDL_SCANCODE_F2);
    CHECK(scene.own_boat == nullptr);
    CHECK(status() == "Camera is free");
    press(SDL_SCANCODE_F8);  // no own boat: nothing
    CHECK(main_camera.remote_view == 0);
    main_camera.fov = 0.3f;
    press(SDL_SCANCODE_F1);
    CHECK(scene.own_boat == demo);
    CHECK(status() == "Onboard Demo 1");
    CHECK(main_camera.fov == main_camera.base_fov);
    CHECK(main_camera.parent != nullptr);
    press(SDL_SCANCODE_F8);
    CHECK(main_camera.remote_view == 1);
    CHECK(main_camera.parent == nullptr);
    CHECK(status() == "Remote view is active !");
    press(SDL_SCANCODE_F8);
    CHECK(main_camera.remote_view == 0);
    CHECK(status() == "Chase view is active !");
    press(SDL_SCANCODE_F1);

    main_loop.run_frames(2);

    // Tab: the next boat of the list, round again to the first.
    scene.add_boat("Demo");
    CHECK(scene.boat_count == 2);
    press(SDL_SCANCODE_TAB);
    CHECK(scene.boat_count == 2 && scene.own_boat == scene.boats[1]);
    CHECK(status() == "Onboard Demo 2");
    press(SDL_SCANCODE_TAB);
    CHECK(scene.own_boat == scene.boats[0]);
    CHECK(status() == "Onboard Demo 1");

    // Without boats Tab only clicks.
    scene.delete_boats();
    main_loop.run_frames(1);
    CHECK(scene.own_boat == nullptr);
    status_text[0] = 0;
    clicked();
    press(SDL_SCANCODE_TAB);
    CHECK(clicked());
    CHECK(scene.boat_count == 0 && scene.own_boat == nullptr);
    CHECK(status().empty());

    program_test::close_program(sound_shutdown);
}

TEST(SceneKeys, KeysThroughTheWindowProcedureAndTheLoop) {
    testing_support::temp_dir d;
    const fs::path run = QX_RUNTIME_DIR;
    for (const char* sub : {"boats/Demo", "scenery/Isle", "models", "sounds", "panels"}) {
        if (!fs::exists(run / sub))
            continue;
        fs::create_directories(fs::path(d.path()) / sub);
        fs::copy(run / sub, fs::path(d.path()) / sub, fs::copy_options::recursive);
    }
    const std::string failures = program_test::run_in(d, keys_session);
    EXPECT_EQ(failures, "");
}

}  // namespace
