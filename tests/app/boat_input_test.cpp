// Steering the own boat end to end: SDL key events through the program's
// window procedure reach boat::on_key of the Demo on Isle; a press on the
// Demo's wheel found with the camera's pick ray, and a drag, turn the helm
// through the mouse hand-off and the boat's per-frame mouse input. The real
// main loop runs the frames. It runs in a child process so that the
// program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/mouse.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/support/gui_events.h"
#include "tests/support/program.h"
#include "world/floater.h"
#include "world/sprinkle.h"

namespace {

// Each frame the clock's full step: the same simulated time per frame on
// any machine (sim_clock.h).
program_test::loop main_loop{program_test::on_quit::dispatch, true};

// One key pressed and released as SDL delivers it (mod: the held modifiers).
void press(SDL_Scancode sc, uint16_t mod = 0) {
    gui_events::pusher in;
    in.window_id = SDL_GetWindowID(plat::sdl_window(main_window));
    in.mod = mod;
    in.press_key(sc);
}

// The first pixel (on a 2-pixel grid) whose pick ray hits f.
bool find_pixel(frame* f, int* px, int* py) {
    // Of the pixels whose ray hits the frame, the middle one: a pixel well
    // inside the part, not on its edge, where a small settling of the view
    // could move the part off it.
    std::vector<std::pair<int, int>> hits;
    for (int y = 0; y < 120; y += 2) {
        for (int x = 0; x < 160; x += 2) {
            vec3 d, o;
            if (!main_camera.pick_ray(&d, &o, x, y))
                continue;
            d = d * (1.0f / vec3_length(d));
            mesh* m = nullptr;
            float t = 0;
            if (f->hit_ray(&d, &o, &m, &t))
                hits.emplace_back(x, y);
        }
    }
    if (hits.empty())
        return false;
    *px = hits[hits.size() / 2].first;
    *py = hits[hits.size() / 2].second;
    return true;
}

void steer(std::string& failures) {
    if (!program_test::open_window("steering", 160, 120, failures))
        return;
    gui_root.init();
    program_test::prepare_loop(false);  // nothing here looks at the water's pictures
    options.autopilot_by_default = 1;
    program_test::select_start({});
    CHECK(scene.start_sailing());
    boat* demo = scene.own_boat;
    CHECK(demo && demo->auto_pilot == 1);
    if (!demo)
        return;
    messages_enabled = true;
    time_scale = 1.0f;
    main_loop.run_frames(5);

    // A: the autopilot lets go.
    press(SDL_SCANCODE_A);
    CHECK(main_loop.run_until([&] { return demo->auto_pilot == 0; }));
    CHECK(std::string(status_text) == "Auto Pilot Off");

    // Key-up alone changes nothing; numeric + under way: the throttle rises
    // in steps of 10 and the Demo speeds up under her engine.
    wind_speed = 0.0f;
    demo->main_set = demo->jib_set = 0;  // bare poles: only the engine drives
    main_loop.run_frames(60);
    const float speed0 = demo->speed;
    for (int i = 0; i < 5; ++i)
        press(SDL_SCANCODE_KP_PLUS);
    CHECK(main_loop.run_until([&] { return demo->throttle == 50.0f; }));
    CHECK(main_loop.run_until([&] { return demo->smoothed_throttle > 10.0f && demo->speed > speed0 + 0.3f; }, 3000));

    // Left: the rudder goes to port and the heading turns.
    const float heading0 = demo->heading;
    for (int i = 0; i < 5; ++i)
        press(SDL_SCANCODE_LEFT);
    CHECK(main_loop.run_until([&] { return std::fabs(demo->rudder_input + 0.5f) < 1e-5f; }));
    CHECK(main_loop.run_until([&] { return std::remainder(demo->heading - heading0, 6.2831853f) < -0.05f; }, 3000));

    // Shift+Home: the throttle target +10 (Home alone moves the camera);
    // Shift is read as it stood when each Home was pressed.
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
        e.key.windowID = SDL_GetWindowID(plat::sdl_window(main_window));
        SDL_PushEvent(&e);
        press(SDL_SCANCODE_HOME);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        press(SDL_SCANCODE_HOME);  // Shift released again: nothing
    }
    CHECK(main_loop.run_until([&] { return demo->throttle == 60.0f; }));

    // Space centres the rudder.
    press(SDL_SCANCODE_SPACE);
    CHECK(main_loop.run_until([&] { return demo->rudder_input == 0.0f; }));

    // The wheel: look down at it (ahead or aft of the helmsman), press on
    // it and drag to the right; the helm turns the rudder to starboard. The
    // release ends the drag.
    time_scale = 0.0f;  // the boat holds still while the wheel is looked for
    int wx = 0, wy = 0;
    CHECK(demo->helm_frame[0] != nullptr);
    bool seen = false;
    for (const float yaw : {0.0f, 3.14159265f}) {
        for (const float pitch : {-0.5f, 0.5f, -0.9f, 0.9f}) {
            mouse.view_yaw = yaw;
            mouse.view_pitch = pitch;
            main_loop.run_frames(25);  // the camera's view angles settle
            seen = demo->helm_frame[0] && find_pixel(demo->helm_frame[0], &wx, &wy);
            if (seen)
                break;
        }
        if (seen)
            break;
    }
    CHECK(seen);
    if (seen) {
        window_proc(main_window, plat::wm::mousemove, 0, plat::make_lparam(wx, wy));
        window_proc(main_window, plat::wm::lbuttondown, plat::mk::lbutton, plat::make_lparam(wx, wy));
        CHECK(demo->mouse_mode == 1);
        CHECK(boat_took_mouse == 1);
        CHECK(plat::current_cursor() == plat::cursor_kind::size_we);
        window_proc(main_window, plat::wm::mousemove, plat::mk::lbutton, plat::make_lparam(wx + 50, wy));
        time_scale = 1.0f;
        // 50 pixels at 0.002 a pixel, twice: 0.2.
        CHECK(main_loop.run_until([&] { return std::fabs(demo->rudder_input - 0.2f) < 1e-4f; }));
        window_proc(main_window, plat::wm::mousemove, plat::mk::lbutton, plat::make_lparam(wx - 400, wy));
        CHECK(main_loop.run_until([&] { return demo->rudder_input == -1.0f; }));  // held within -1 .. 1
        window_proc(main_window, plat::wm::lbuttonup, 0, plat::make_lparam(wx - 400, wy));
        CHECK(demo->mouse_mode == 0);
        CHECK(plat::current_cursor() == plat::cursor_kind::arrow);
        main_loop.run_frames(2);
        CHECK(demo->rudder_input == -1.0f);  // the helm stays where it was left
    }
    // The main sail, looking forward and up: mode 2; with auto sail off
    // (Shift+S) a drag to the right swings the boom to port.
    demo->main_set = 1;
    time_scale = 0.0f;
    mouse.view_yaw = 0.0f;
    mouse.view_pitch = 0.4f;
    main_loop.run_frames(25);
    int sx = 0, sy = 0;
    bool sail_seen = demo->main_frame[0] && find_pixel(demo->main_frame[0], &sx, &sy);
    CHECK(sail_seen);
    if (sail_seen) {
        SDL_Event shift{};
        shift.type = SDL_KEYDOWN;
        shift.key.state = SDL_PRESSED;
        shift.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
        shift.key.windowID = SDL_GetWindowID(plat::sdl_window(main_window));
        SDL_PushEvent(&shift);
        press(SDL_SCANCODE_S);
        shift.type = SDL_KEYUP;
        shift.key.state = SDL_RELEASED;
        SDL_PushEvent(&shift);
        CHECK(main_loop.run_until([&] { return demo->auto_sail == 0; }));
        CHECK(std::string(status_text) == "Auto Sail Off");
        // The view as it stands now picks the sail.
        sail_seen = find_pixel(demo->main_frame[0], &sx, &sy);
        CHECK(sail_seen);
        const float angle = demo->main_angle;
        window_proc(main_window, plat::wm::mousemove, 0, plat::make_lparam(sx, sy));
        window_proc(main_window, plat::wm::lbuttondown, plat::mk::lbutton, plat::make_lparam(sx, sy));
        CHECK(demo->mouse_mode == 2);
        CHECK(plat::current_cursor() == plat::cursor_kind::size_we);
        window_proc(main_window, plat::wm::mousemove, plat::mk::lbutton, plat::make_lparam(sx + 20, sy));
        time_scale = 1.0f;
        CHECK(main_loop.run_until([&] { return demo->main_angle < angle - 0.05f; }));
        window_proc(main_window, plat::wm::lbuttonup, 0, plat::make_lparam(sx + 20, sy));
        CHECK(demo->mouse_mode == 0);
        // A right press only ends a drag: the boat does not take it.
        window_proc(main_window, plat::wm::rbuttondown, plat::mk::rbutton, plat::make_lparam(sx, sy));
        CHECK(demo->mouse_mode == 0 && boat_took_mouse == 0);
        window_proc(main_window, plat::wm::rbuttonup, 0, plat::make_lparam(sx, sy));
    }
    time_scale = 1.0f;
    mouse.view_yaw = mouse.view_pitch = 0.0f;

    // Key 1: the first viewpoint.
    press(SDL_SCANCODE_1);
    CHECK(main_loop.run_until([] { return std::string(status_text) == "Viewpoint 0"; }));
    CHECK(demo->view_count >= 1);
    if (demo->view_count >= 1) {
        const vec3 p = demo->eye_frame->local_position();
        CHECK(p.x == demo->views[0].x && p.y == demo->views[0].y && p.z == demo->views[0].z);
    }

    // Aboard the Launch: Shift+Backspace selects the Gun, Backspace fires
    // it; the shell flies off the bow and ends in a splash, not in smoke.
    add_boat("Launch", true);
    CHECK(scene.boat_count == 2 && board_boat(1));
    boat* launch = scene.own_boat;
    CHECK(launch && launch != demo && launch->store_count >= 1);
    if (launch && launch->store_count >= 1 && launch->stations[0]) {
        weapon* gun = launch->stations[0];
        // Out in open water, ten kilometres further from the island (which
        // lies to the north), beyond the gun's reach at any elevation, so
        // that the shell's flight ends in the sea whichever way the gun
        // points (the barrel slews further in the longer frames of a loaded
        // machine).
        const vec3 at = launch->body_frame->world_position();
        launch->body_frame->set_position(at.x, at.y, at.z - 10000.0f);
        // The land re-centres on the camera after the jump: wait until its
        // centre has stood still for ten frames before firing.
        int32_t last_row = scene.land.centre_row, still = 0;
        for (int f = 0; f < 600 && still < 10; ++f) {
            main_loop.run_frames(1);
            still = scene.land.centre_row == last_row ? still + 1 : 0;
            last_row = scene.land.centre_row;
        }
        CHECK(still >= 10);
        SDL_Event shift{};
        shift.type = SDL_KEYDOWN;
        shift.key.state = SDL_PRESSED;
        shift.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
        shift.key.windowID = SDL_GetWindowID(plat::sdl_window(main_window));
        SDL_PushEvent(&shift);
        press(SDL_SCANCODE_BACKSPACE);
        shift.type = SDL_KEYUP;
        shift.key.state = SDL_RELEASED;
        SDL_PushEvent(&shift);
        CHECK(main_loop.run_until([&] { return launch->current_station == 1; }));
        CHECK(std::string(status_text) == "Gun at station 1 selected");
        press(SDL_SCANCODE_BACKSPACE);
        CHECK(main_loop.run_until([&] { return gun->launched == 1; }));
        CHECK(launch->firing == 1);
        const vec3 muzzle = gun->barrel->world_position();
        float flown = 0.0f;
        bool ended = false;
        for (int f = 0; f < 6000 && !ended; ++f) {
            if (gun->launched && gun->shell->parent == nullptr) {
                const vec3 d = gun->shell->world_position() - muzzle;
                flown = std::max(flown, std::sqrt(d.x * d.x + d.z * d.z));
            }
            main_loop.run_frames(1);
            ended = gun->splashed || gun->timed_out || gun->hit_ground || gun->hit_object;
        }
        CHECK(ended);
        CHECK(gun->splashed == 1);
        CHECK(gun->hit_ground == 0 && gun->hit_object == 0 && gun->timed_out == 0);
        CHECK(flown > 20.0f);
        CHECK(std::fabs(gun->impact_point.y - launch->water_level) < 20.0f);
        if (!gun->splashed || gun->hit_ground || gun->hit_object || gun->timed_out) {
            const vec3 l = launch->body_frame->world_position();
            char why[256];
            std::snprintf(why, sizeof why,
                          "flight ended: splashed %d ground %d object %d timed out %d at (%.1f %.1f %.1f), "
                          "launch at (%.1f %.1f %.1f), water %.1f, travel %.2f s\n",
                          gun->splashed, gun->hit_ground, gun->hit_object, gun->timed_out, gun->impact_point.x,
                          gun->impact_point.y, gun->impact_point.z, l.x, l.y, l.z, launch->water_level,
                          gun->travel_time);
            failures += why;
        }
        // The splash shows until it has cooled; then the shell is back in
        // the barrel.
        CHECK(gun->impact_shown == 1 && gun->impact && gun->impact->splash == 1);
        int cooling = 0;
        while (gun->launched && cooling < 2000) {
            main_loop.run_frames(1);
            ++cooling;
        }
        CHECK(cooling > 3);
        CHECK(gun->impact && gun->impact->heat < 5.0f);
        CHECK(gun->launched == 0 && gun->shell->parent == gun->barrel);  // back in the barrel
    }

    program_test::close_program();
}

TEST(BoatInput, KeysAndTheWheelSteerTheDemoThroughTheMainLoop) {
    const std::string failures = program_test::run_in_folder(
        {"boats/Demo", "boats/Launch", "scenery/Isle", "models", "sounds", "weapons"},
        steer);
    EXPECT_EQ(failures, "");
}

}  // namespace
