// The own boat's controls end to end through the program's main loop, on
// Isle in open water: the starter Sub dives and surfaces from the keyboard
// alone, and the air valve lever of its dive panel floods and blows its
// tanks when dragged; a game controller (an SDL virtual joystick) steers
// the Launch with its rudder and throttle axes; a Launch shot at by the own
// Launch fires back when its crew's fight timer runs out. Each runs in a
// child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/world_boats.h"
#include "boats/boat.h"
#include "boats/weapon.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "instruments/panel.h"
#include "platform/joystick.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scenery/catalog.h"
#include "tests/support/program.h"
#include "world/floater.h"

namespace {

program_test::loop main_loop{program_test::on_quit::dispatch};

// A key event as SDL delivers it (repeat: the keyboard's auto-repeat of a
// held key).
void key_event(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.windowID = SDL_GetWindowID(plat::sdl_window(main_window));
    SDL_PushEvent(&e);
}

void press(SDL_Scancode sc) {
    key_event(sc, true);
    key_event(sc, false);
}

// Holds a key down for n frames, the keyboard repeating it as a keyboard
// does: every 30 ms of real time, and at least once a frame. A slow frame
// takes several repeats, as it would from the desk (a command of a held key
// lasts a fixed real time, which one repeat a slow frame would not keep up).
void hold_key(SDL_Scancode sc, int frames) {
    constexpr uint32_t repeat_ms = 30;
    key_event(sc, true);
    for (int i = 0; i < frames; ++i) {
        const uint32_t before = plat::tick_count();
        main_loop.run_frames(1);
        const uint32_t repeats = std::clamp((plat::tick_count() - before) / repeat_ms, 1u, 100u);
        for (uint32_t r = 0; r < repeats; ++r)
            key_event(sc, true, true);
    }
    key_event(sc, false);
    main_loop.run_frames(1);
}

// A small window and the scene sailing boat_name on Isle at the cell given
// (open water there), with the autopilot off.
bool start_sailing(std::string& failures, const char* boat_name, int column, int row) {
    if (!program_test::open_window("controls", 160, 120, failures))
        return false;
    gui_root.init();
    program_test::prepare_loop(true);
    options.show_reflections = 0;
    options.autopilot_by_default = 0;
    program_test::select_start({.boat = boat_name, .column = column, .row = row});
    CHECK(scene.start_sailing());
    CHECK(scene.own_boat != nullptr);
    if (!scene.own_boat)
        return false;
    // The water's image passes are not looked at here.
    reflection_pass_enabled = refraction_pass_enabled = false;
    messages_enabled = true;
    time_scale = 1.0f;
    main_loop.run_frames(5);
    return true;
}

// The hull's top against the water: below 0 the whole hull is under.
float hull_top_above_water(const boat& b) {
    return b.body_frame->world_position().y + b.hull_max.y - b.water_level;
}

void dive_the_sub(std::string& failures) {
    if (!start_sailing(failures, "Sub", 512, 400))  // some 90 m of water
        return;
    boat* sub = scene.own_boat;
    CHECK(sub->has_elevator != 0 && sub->has_sails == 0);
    CHECK(sub->submerged == 0);
    CHECK(hull_top_above_water(*sub) > 0.0f);
    time_scale = 6.0f;  // the tanks fill and empty at a hundredth of g a second

    // Page Down floods: the first press takes the Sub under, holding the
    // key floods at the full rate; it sinks until the whole hull is under.
    press(SDL_SCANCODE_PAGEDOWN);
    CHECK(main_loop.run_until([&] { return sub->submerged == 1; }));
    CHECK(std::strncmp(status_text, "Ballast Tank", 12) == 0);
    for (int held = 0; held < 100 && sub->buoyancy_trim < 0.04f; ++held)
        hold_key(SDL_SCANCODE_PAGEDOWN, 10);
    CHECK(sub->ballast_rate < -0.5f);  // flooding at (about) the full rate
    CHECK(sub->buoyancy_trim >= 0.04f);
    const bool under = main_loop.run_until([&] { return hull_top_above_water(*sub) < -2.0f; }, 3000);
    CHECK(under);
    CHECK(sub->motion_mode() == boat_motion::diving);
    CHECK(sub->body_frame->free == 0);
    const float depth = hull_top_above_water(*sub);

    // Page Up blows the tanks: the Sub rises and surfaces.
    for (int held = 0; held < 200 && sub->buoyancy_trim > -0.04f; ++held)
        hold_key(SDL_SCANCODE_PAGEUP, 10);
    CHECK(sub->ballast_rate > 0.0f);
    CHECK(sub->buoyancy_trim <= -0.04f);
    const bool surfaced = main_loop.run_until([&] { return sub->submerged == 0; }, 6000);
    CHECK(surfaced);
    CHECK(sub->motion_mode() == boat_motion::floating);
    CHECK(hull_top_above_water(*sub) > depth + 2.0f);

    // The dive panel (D) and its air valve lever: a press on it shows the
    // up-down cursor; dragged down it floods the tanks and takes the Sub
    // under, dragged up it blows them.
    main_loop.run_frames(3);      // afloat: the surface mode settles the trim
    time_scale = 0.0f;  // the Sub holds still while the lever is looked for
    press(SDL_SCANCODE_D);
    CHECK(main_loop.run_until([] { return open_panel == 4; }));
    main_loop.run_frames(2);  // the panel drawn where the lever is looked for
    int vx = -1, vy = -1;
    const panel_item* valve = nullptr;
    for (int32_t i = 0; i < scene.panel.item_count; ++i)
        if (scene.panel.items[i].kind == 13)
            valve = &scene.panel.items[i];
    CHECK(valve != nullptr && valve->item_frame != nullptr);
    if (valve && valve->item_frame) {
        const vec3 v = vec3_transform_coord(valve->item_frame->world_position(), main_camera.inverse_world());
        if (v.z > 0.0f) {
            vx = static_cast<int>((v.x * main_camera.projection.m[0][0] / v.z + 1.0f) * 0.5f * 160.0f);
            vy = static_cast<int>((1.0f - v.y * main_camera.projection.m[1][1] / v.z) * 0.5f * 120.0f);
        }
    }
    CHECK(vx >= 0 && vx < 160 && vy >= 0 && vy < 120);
    if (vx >= 0) {
        window_proc(main_window, plat::wm::mousemove, 0, plat::make_lparam(vx, vy));
        window_proc(main_window, plat::wm::lbuttondown, plat::mk::lbutton, plat::make_lparam(vx, vy));
        CHECK(sub->mouse_instrument == 13);
        CHECK(plat::current_cursor() == plat::cursor_kind::size_ns);
        CHECK(sub->submerged == 0);  // the press alone works nothing
        window_proc(main_window, plat::wm::mousemove, plat::mk::lbutton, plat::make_lparam(vx, vy + 50));
        time_scale = 1.0f;
        CHECK(main_loop.run_until([&] { return sub->ballast_rate < -0.1f && sub->submerged == 1; }));
        window_proc(main_window, plat::wm::mousemove, plat::mk::lbutton, plat::make_lparam(vx, vy - 50));
        CHECK(main_loop.run_until([&] { return sub->ballast_rate > 0.1f; }));
        window_proc(main_window, plat::wm::lbuttonup, 0, plat::make_lparam(vx, vy - 50));
        CHECK(sub->mouse_instrument == 0);
    }
    if (!under || !surfaced) {
        char why[200];
        std::snprintf(why, sizeof why, "hull top %.2f m over the water, trim %.3f, vertical speed %.2f\n",
                      hull_top_above_water(*sub), sub->buoyancy_trim, sub->vertical_speed);
        failures += why;
    }
    program_test::close_program(release_input);
}

// A game pad with three axes (X, Y, Z) attached before the input starts.
SDL_Joystick* attach_pad() {
    if (!plat::joystick::init())
        return nullptr;
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 3;
    d.nbuttons = 4;
    d.name = "Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

float turned_since(float from, float to) { return std::remainder(to - from, 6.2831853f); }

void steer_with_the_pad(std::string& failures) {
    SDL_Joystick* pad = attach_pad();
    CHECK(pad != nullptr);
    if (!pad)
        return;
    reset_controller_state();
    // No settings file: the pad's axes are used as found, X the rudder and
    // Z the engine.
    CHECK(init_input(false) == plat::ok);
    CHECK(controller_count == 1);
    if (!start_sailing(failures, "Launch", 512, 400)) {
        SDL_JoystickClose(pad);
        return;
    }
    boat* launch = scene.own_boat;
    CHECK(launch->auto_pilot == 0);
    // J: "Joystick is on".
    press(SDL_SCANCODE_J);
    CHECK(main_loop.run_until([] { return options.joystick_enabled == 1; }));
    CHECK(std::string(status_text) == "Joystick is on");

    // The stick hard right and the throttle pushed forward: full ahead, full
    // starboard rudder; the Launch gets under way turning to starboard.
    time_scale = 4.0f;
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    SDL_JoystickSetVirtualAxis(pad, 2, -32768);
    CHECK(main_loop.run_until([&] { return launch->rudder_input > 0.99f && launch->throttle > 99.0f; }));
    const float heading0 = launch->heading;
    const bool right = main_loop.run_until([&] { return turned_since(heading0, launch->heading) > 0.3f; }, 3000);
    CHECK(right);
    CHECK(launch->speed > 0.5f);

    // Hard left: it turns back to port.
    SDL_JoystickSetVirtualAxis(pad, 0, -32768);
    CHECK(main_loop.run_until([&] { return launch->rudder_input < -0.99f; }));
    const float heading1 = launch->heading;
    const bool left = main_loop.run_until([&] { return turned_since(heading1, launch->heading) < -0.3f; }, 3000);
    CHECK(left);

    // The throttle back to its middle: the engine stops.
    SDL_JoystickSetVirtualAxis(pad, 2, 0);
    CHECK(main_loop.run_until([&] { return std::fabs(launch->throttle) < 1.0f; }));
    program_test::close_program(release_input);
    SDL_JoystickClose(pad);
}

void fight_back(std::string& failures) {
    if (!start_sailing(failures, "Launch", 512, 400))
        return;
    boat* own = scene.own_boat;
    add_boat("Launch", false);
    CHECK(scene.boat_count == 2);
    if (scene.boat_count != 2)
        return;
    boat* other = scene.boats[1];
    CHECK(other != own && other->store_count >= 1 && other->stations[0] != nullptr);
    // The other Launch 120 m ahead of the own one's gun and three of its
    // radii to the side: the shell passes it within five radii, not inside
    // two (it is not hit).
    const vec3 at = own->body_frame->world_position();
    const float h = own->heading;
    const float r = other->body_frame->world_radius;
    CHECK(r > 1.0f);
    const float ahead = 120.0f, aside = 3.0f * r;
    other->body_frame->set_position(at.x + std::sin(h) * ahead + std::cos(h) * aside, at.y,
                                    at.z + std::cos(h) * ahead - std::sin(h) * aside);
    other->body_frame->set_orientation(h, 0, 0);
    main_loop.run_frames(5);

    // Shift+Backspace selects the gun, Backspace fires.
    key_event(SDL_SCANCODE_LSHIFT, true);
    press(SDL_SCANCODE_BACKSPACE);
    key_event(SDL_SCANCODE_LSHIFT, false);
    CHECK(main_loop.run_until([&] { return own->current_station == 1; }));
    press(SDL_SCANCODE_BACKSPACE);
    CHECK(main_loop.run_until([&] { return own->firing == 1; }));

    // The crew declares war as the shell passes ...
    const bool declared = main_loop.run_until([&] { return other->fight_state != 0; }, 600);
    CHECK(declared);
    CHECK(std::string(status_text) == "Launch declared war");
    CHECK(other->fight_state == 3);  // a gun: three rounds
    CHECK(other->current_station_target() == own->eye_frame);
    CHECK(other->damage_points == 0);
    const uint32_t due = other->fight_timer_ms;
    // ... and answers when its timer runs out, three seconds on.
    weapon* gun = other->stations[0];
    uint32_t fired_at = 0;
    const bool answered = main_loop.run_until(
        [&] {
            if (other->firing && gun->launched && !fired_at)
                fired_at = tick_ms;
            return fired_at != 0;
        },
        20000);
    CHECK(answered);
    CHECK(static_cast<int32_t>(fired_at - due) >= 0);
    CHECK(static_cast<int32_t>(fired_at - due) < 1000);
    CHECK(other->burst_count == 2);
    if (!answered) {
        char why[160];
        std::snprintf(why, sizeof why, "fight state %d, timer %u, tick %u, burst %d\n", other->fight_state, due,
                      tick_ms, other->burst_count);
        failures += why;
    }
    program_test::close_program(release_input);
}

// How far a door has swung from shut (rad): the tilt of its frame's up
// axis.
float door_opening(const frame* door) {
    return std::acos(std::clamp(door->local.m[1][1], -1.0f, 1.0f));
}

// A boat with a door (the "Ferry" of the folder) anchored with Shift+A
// swings its door open, and weighing anchor shuts it again.
void anchor_opens_the_door(std::string& failures) {
    if (!start_sailing(failures, "Ferry", 512, 400))
        return;
    boat* ferry = scene.own_boat;
    CHECK(ferry->has_door != 0);
    frame* door = ferry->elevator_frame[0];
    CHECK(door != nullptr);
    if (!door)
        return;
    main_loop.full_step = true;
    main_loop.run_seconds(2.0f);
    CHECK(ferry->anchored == 0);
    CHECK(door_opening(door) < 0.01f);

    auto shift_a = [] {
        key_event(SDL_SCANCODE_LSHIFT, true);
        press(SDL_SCANCODE_A);
        key_event(SDL_SCANCODE_LSHIFT, false);
    };
    shift_a();
    CHECK(main_loop.run_until([&] { return ferry->anchored == 1; }));
    CHECK(std::string(status_text) == "Anchor down");
    float opened_after = -1.0f;
    float waited = 0.0f;
    while (waited < 5.0f && opened_after < 0.0f) {
        waited += main_loop.run_seconds(0.1f);
        if (door_opening(door) > 0.0f)
            opened_after = waited;
    }
    CHECK(opened_after >= 0.0f);
    main_loop.run_seconds(5.0f);
    const float wide = door_opening(door);
    CHECK(wide > 1.4f);  // about a right angle after some seconds
    if (!(wide > 1.4f))
        failures += "  the door stands " + std::to_string(wide) + " rad open\n";

    shift_a();
    CHECK(main_loop.run_until([&] { return ferry->anchored == 0; }));
    main_loop.run_seconds(8.0f);
    CHECK(door_opening(door) < 0.05f);
    program_test::close_program(release_input);
}

// Runs fn in a child inside a program folder of its own (the program
// writes its files there) holding Isle, the given boat and the shared
// models, sounds, weapons, panels and instruments.
std::string in_program_folder(const char* boat_name, void (*fn)(std::string&)) {
    const std::string boat_folder = std::string("boats/") + boat_name;
    return program_test::run_in_folder(
        {boat_folder.c_str(), "scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"}, fn);
}

// The Launch with a door at its stern (the Sub's elevator model as the
// door), as "Ferry".
TEST(BoatControlsProgram, AnchoringADoorBoatSwingsItsDoorOpen) {
    testing_support::temp_dir d;
    program_test::copy_content(d, {"scenery/Isle", "models", "sounds", "weapons", "panels", "instruments"});
    const std::filesystem::path run = QX_RUNTIME_DIR;
    const std::filesystem::path ferry = std::filesystem::path(d.path()) / "boats" / "Ferry";
    std::filesystem::create_directories(ferry);
    std::filesystem::copy(run / "boats" / "Launch", ferry, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(run / "boats" / "Sub" / "elevator.x", ferry / "elevator.x");
    std::filesystem::remove(ferry / "Launch.txt");
    std::string cfg = d.read("boats/Ferry/boat.cfg");
    cfg += "\n1\thas_door\n0\telev_x\n1\telev_y\n-4\telev_z\n";
    d.write("boats/Ferry/boat.cfg", cfg);
    EXPECT_EQ(program_test::run_in(d, anchor_opens_the_door), "");
}

TEST(BoatControlsProgram, TheSubDivesAndSurfacesByKeysAndItsAirValveWorksByDrag) {
    EXPECT_EQ(in_program_folder("Sub", dive_the_sub), "");
}

TEST(BoatControlsProgram, AGamePadsRudderAndThrottleAxesSteer) {
    EXPECT_EQ(in_program_folder("Launch", steer_with_the_pad), "");
}

TEST(BoatControlsProgram, ABoatShotAtFiresBackWhenItsCrewsTimerRunsOut) {
    EXPECT_EQ(in_program_folder("Launch", fight_back), "");
}

}  // namespace
