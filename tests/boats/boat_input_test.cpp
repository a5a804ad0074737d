// The own boat's key commands (with Shift and Ctrl as the keyboard holds
// them), the mouse-drag rules, picking without a camera hit and the remote
// panel switches.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "app/app.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/mouse.h"
#include "graphics/frame.h"
#include "graphics/shierarchy.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene.h"

namespace {

intptr_t ignore(plat::window*, uint32_t, uintptr_t, intptr_t) { return 0; }

class BoatInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(plat::video_init());
        win = plat::create_window("keys", 0, 0, 64, 48, ignore);
        ASSERT_NE(win, nullptr);
        saved_tick = tick_ms;
        tick_ms = 5000;
        smoothed_step = 0.05f;
        std::memset(status_text, 0, sizeof status_text);
        b.is_own = 1;
    }
    void TearDown() override {
        hold(SDL_SCANCODE_LSHIFT, false);
        hold(SDL_SCANCODE_LCTRL, false);
        plat::destroy_window(win);
        tick_ms = saved_tick;
        mouse.steering_x = mouse.steering_y = 0.0f;
    }
    // Presses or releases a modifier as the keyboard does.
    void hold(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.windowID = SDL_GetWindowID(plat::sdl_window(win));
        SDL_PushEvent(&e);
        plat::message m;
        while (plat::peek_message(m))
            plat::dispatch_message(m);
    }
    void key(int code, const char* mods = "") {
        const bool shift = std::strchr(mods, 's') != nullptr;
        const bool ctrl = std::strchr(mods, 'c') != nullptr;
        if (shift) hold(SDL_SCANCODE_LSHIFT, true);
        if (ctrl) hold(SDL_SCANCODE_LCTRL, true);
        b.on_key(plat::wm::keydown, static_cast<uintptr_t>(code));
        if (shift) hold(SDL_SCANCODE_LSHIFT, false);
        if (ctrl) hold(SDL_SCANCODE_LCTRL, false);
    }
    plat::window* win = nullptr;
    uint32_t saved_tick = 0;
    boat b;
};

constexpr int key_a = plat::vk::key_a;
int letter(char c) { return key_a + (c - 'A'); }

TEST_F(BoatInput, KeyUpChangesNothing) {
    const int keys[] = {plat::vk::back, plat::vk::space, plat::vk::prior, plat::vk::next, plat::vk::insert,
                        plat::vk::del, plat::vk::home, plat::vk::end, plat::vk::add, plat::vk::subtract,
                        plat::vk::multiply, plat::vk::left, plat::vk::right, plat::vk::up, plat::vk::down,
                        plat::vk::key_0 + 1, letter('A'), letter('D'), letter('S'), letter('H'), letter('L'),
                        plat::vk::f1 + 6};
    b.throttle = 30;
    b.rudder_input = 0.3f;
    hold(SDL_SCANCODE_LSHIFT, true);
    for (const int k : keys) {
        b.on_key(plat::wm::keyup, static_cast<uintptr_t>(k));
        b.on_key(plat::wm::character, static_cast<uintptr_t>(k));
    }
    hold(SDL_SCANCODE_LSHIFT, false);
    for (const int k : keys)
        b.on_key(plat::wm::keyup, static_cast<uintptr_t>(k));
    EXPECT_EQ(b.throttle, 30.0f);
    EXPECT_EQ(b.rudder_input, 0.3f);
    EXPECT_EQ(b.auto_pilot, 1);
    EXPECT_EQ(b.anchored, 0);
    EXPECT_EQ(b.light_on, 0);
    EXPECT_EQ(b.horn_until_ms, 0u);
    EXPECT_STREQ(status_text, "");
}

TEST_F(BoatInput, ThrottleStepsAreClampedAndTimed) {
    for (int i = 0; i < 11; ++i)
        key(plat::vk::add);
    EXPECT_EQ(b.throttle, 100.0f);
    EXPECT_EQ(b.throttle_change_ms, 5000u);
    // Home and End step the throttle with Shift only.
    key(plat::vk::end);
    EXPECT_EQ(b.throttle, 100.0f);
    key(plat::vk::end, "s");
    EXPECT_EQ(b.throttle, 90.0f);
    key(plat::vk::home, "c");
    EXPECT_EQ(b.throttle, 90.0f);
    // The twins with Shift on Page Up/Down, Insert/Delete.
    for (int i = 0; i < 12; ++i)
        key(plat::vk::next, "s");
    EXPECT_EQ(b.throttle_left, -100.0f);
    key(plat::vk::insert, "s");
    EXPECT_EQ(b.throttle_right, 10.0f);
    key(plat::vk::del, "s");
    key(plat::vk::del, "s");
    EXPECT_EQ(b.throttle_right, -10.0f);
    // Numeric *: everything to 0; Space: the twins take the main target.
    key(plat::vk::multiply);
    EXPECT_EQ(b.throttle, 0.0f);
    EXPECT_EQ(b.throttle_left, 0.0f);
    EXPECT_EQ(b.throttle_right, 0.0f);
    key(plat::vk::subtract);
    b.rudder_input = 0.4f;
    b.pitch_input = -0.2f;
    b.bow_thruster = 0.5f;
    b.buoyancy_trim = 0.1f;
    tick_ms = 6000;
    key(plat::vk::space);
    EXPECT_EQ(b.throttle_left, -10.0f);
    EXPECT_EQ(b.throttle_right, -10.0f);
    EXPECT_EQ(b.rudder_input, 0.0f);
    EXPECT_EQ(b.pitch_input, 0.0f);
    EXPECT_EQ(b.bow_thruster, 0.0f);
    EXPECT_EQ(b.buoyancy_trim, 0.0f);
    EXPECT_EQ(b.rudder_change_ms, 6000u);
}

TEST_F(BoatInput, RudderPitchAndThrusters) {
    for (int i = 0; i < 15; ++i)
        key(plat::vk::left);
    EXPECT_FLOAT_EQ(b.rudder_input, -1.0f);
    key(plat::vk::left);
    EXPECT_EQ(b.rudder_input, -1.0f);  // stays -1
    key(plat::vk::right);
    EXPECT_NEAR(b.rudder_input, -0.9f, 1e-6f);
    key(plat::vk::up);
    key(plat::vk::up);
    EXPECT_NEAR(b.pitch_input, 0.2f, 1e-6f);
    // Shift moves the bow thruster, Ctrl the stern thruster, by the smoothed
    // step; the rudder stays.
    key(plat::vk::right, "s");
    EXPECT_NEAR(b.bow_thruster, 0.05f, 1e-6f);
    key(plat::vk::left, "c");
    EXPECT_NEAR(b.stern_thruster, -0.05f, 1e-6f);
    EXPECT_NEAR(b.rudder_input, -0.9f, 1e-6f);
}

TEST_F(BoatInput, ModeKeysAndTheirStatusTexts) {
    struct step {
        int code;
        const char* mods;
        const char* status;
    } steps[] = {
        {letter('A'), "", "Auto Pilot Off"}, {letter('A'), "c", "Auto Pilot On"},
        {letter('S'), "s", "Auto Sail Off"}, {letter('L'), "", "Light ON"},
        {letter('L'), "s", "Light OFF"},     {plat::vk::key_0 + 1, "", "Viewpoint 0"},
        {plat::vk::key_0 + 4, "s", "Viewpoint 3"},
    };
    b.heading = 1.25f;
    b.rudder_input = 0.7f;
    for (const step& s : steps) {
        std::memset(status_text, 0, sizeof status_text);
        key(s.code, s.mods);
        EXPECT_STREQ(status_text, s.status) << s.code << s.mods;
    }
    EXPECT_EQ(b.rudder_input, 0.0f);
    EXPECT_EQ(b.autopilot_course, 1.25f);
    EXPECT_EQ(b.auto_pilot, 1);
    EXPECT_EQ(b.auto_sail, 0);
    // S and D without Shift do nothing.
    std::memset(status_text, 0, sizeof status_text);
    key(letter('S'));
    key(letter('D'));
    key(letter('D'), "c");
    EXPECT_STREQ(status_text, "");
    EXPECT_EQ(b.auto_sail, 0);
    // H: the horn for a second.
    key(letter('H'));
    EXPECT_EQ(b.horn_until_ms, 6000u);
}

TEST_F(BoatInput, AnchorAndDock) {
    // Shift+A while docked undocks and drops the anchor.
    b.docked = 1;
    b.anchored = 0;
    key(letter('A'), "s");
    EXPECT_EQ(b.docked, 0);
    EXPECT_EQ(b.anchored, 1);
    EXPECT_STREQ(status_text, "Anchor down");
    EXPECT_EQ(b.auto_pilot, 1);  // Shift+A leaves the autopilot
    key(letter('A'), "s");
    EXPECT_STREQ(status_text, "Anchor up");
    // Shift+D: docked follows the anchor.
    key(letter('D'), "s");
    EXPECT_EQ(b.anchored, 1);
    EXPECT_EQ(b.docked, 1);
    EXPECT_STREQ(status_text, "Boat is docked");
    key(letter('D'), "s");
    EXPECT_EQ(b.docked, 0);
    EXPECT_STREQ(status_text, "Boat is free");
    // The panel's anchor and dock switches do the same.
    b.panel_command(19);
    EXPECT_EQ(b.anchored, 1);
    EXPECT_STREQ(status_text, "Anchor down");
    b.panel_command(20);
    EXPECT_EQ(b.docked, 0);
    EXPECT_STREQ(status_text, "Boat is free");
    b.panel_command(14);
    EXPECT_STREQ(status_text, "Auto Pilot Off");
    b.panel_command(15);
    EXPECT_STREQ(status_text, "Auto Sail Off");
    b.panel_command(35);
    EXPECT_STREQ(status_text, "Light ON");
}

TEST_F(BoatInput, F7FixesTheBoat) {
    b.speed = 5;
    b.yaw_rate = 0.2f;
    b.capsized = 1;
    key(plat::vk::f1 + 6);
    EXPECT_STREQ(status_text, "Boat is fixed");
    EXPECT_EQ(b.speed, 0.0f);
    EXPECT_EQ(b.yaw_rate, 0.0f);
    EXPECT_EQ(b.capsized, 0);
}

TEST_F(BoatInput, ViewpointsMoveTheEye) {
    frame eye;
    b.eye_frame = &eye;
    b.view_count = 2;
    b.views[0] = {1, 2, 3};
    b.views[1] = {4, 5, 6};
    eye.set_position(9, 9, 9);
    key(plat::vk::key_0 + 2);
    EXPECT_EQ(eye.local_position().x, 4.0f);
    EXPECT_EQ(eye.local_position().z, 6.0f);
    key(plat::vk::key_0 + 3);  // no third viewpoint: the eye stays
    EXPECT_STREQ(status_text, "Viewpoint 2");
    EXPECT_EQ(eye.local_position().x, 4.0f);
    b.goto_viewpoint(-1);
    b.goto_viewpoint(99);
    EXPECT_EQ(eye.local_position().y, 5.0f);
    b.eye_frame = nullptr;
}

// The drag rules: the drag kind or the pressed instrument, the mouse's
// steering values (h vertical, v horizontal) and the modifiers, and what
// they set.
TEST_F(BoatInput, DragRules) {
    struct rule {
        int mode, instrument;
        float h, v;
        const char* mods;
        float boat::*field;
        float expected;
        int axis;  // the controller function whose activity flag clears (-1 none)
    } rules[] = {
        {4, 0, 0, 0.3f, "", &boat::rudder_input, 0.6f, 0},
        {4, 0, 0, -0.9f, "", &boat::rudder_input, -1.0f, 0},  // held at -1, not only +1
        {1, 0, 0, 0.9f, "", &boat::rudder_input, 1.0f, 0},    // the wheel
        {0, 18, 0, -2.0f, "", &boat::rudder_input, -1.0f, 0},
        {0, 18, 0, 0.25f, "", &boat::rudder_input, 0.25f, 0},
        {0, 31, 0, 0.1f, "", &boat::rudder_input, 0.5f, 0},
        {0, 9, 0.1f, 0, "", &boat::throttle, 50.0f, 2},
        {0, 9, -1.0f, 0, "", &boat::throttle, -100.0f, 2},
        {0, 29, 0.1f, 0, "", &boat::throttle_left, 50.0f, 8},
        {0, 29, 0.1f, 0, "c", &boat::throttle_right, -50.0f, 9},
        {0, 29, 0.1f, 0, "s", &boat::throttle, 50.0f, 2},
        {0, 32, 0, 0.1f, "", &boat::bow_thruster, 0.5f, 10},
        {0, 32, 0, 0.1f, "c", &boat::stern_thruster, -0.5f, 11},
        {2, 0, 0, 0.1f, "", &boat::main_angle, -0.5f, 3},
        {0, 11, 0, -0.1f, "", &boat::main_sheet, 0.5f, 3},
        {0, 12, 0, 0.1f, "", &boat::jib_angle, -0.5f, 3},
        {0, 37, 0, 0.2f, "", &boat::main_sheet, 0.4f, 3},
        {0, 38, 0, -0.1f, "", &boat::jib_sheet, 0.0f, 3},
        {0, 13, 0.1f, 0, "", &boat::ballast_rate, 0.5f, 12},  // the air valve: up blows
        {0, 13, -0.5f, 0, "", &boat::ballast_rate, -1.0f, 12},  // down floods, held at -1
    };
    for (const rule& r : rules) {
        boat fresh;
        fresh.auto_sail = 0;
        fresh.mouse_mode = r.mode;
        fresh.mouse_instrument = r.instrument;
        mouse.steering_y = r.h;
        mouse.steering_x = r.v;
        for (uint8_t& a : axis_function_active)
            a = 1;
        if (std::strchr(r.mods, 's')) hold(SDL_SCANCODE_LSHIFT, true);
        if (std::strchr(r.mods, 'c')) hold(SDL_SCANCODE_LCTRL, true);
        fresh.apply_mouse_input();
        hold(SDL_SCANCODE_LSHIFT, false);
        hold(SDL_SCANCODE_LCTRL, false);
        EXPECT_NEAR(fresh.*r.field, r.expected, 1e-5f) << r.mode << " " << r.instrument << r.mods;
        if (r.axis >= 0)
            EXPECT_EQ(axis_function_active[r.axis], 0) << r.mode << " " << r.instrument;
    }
    for (uint8_t& a : axis_function_active)
        a = 0;
    // Sails under auto sail or down do not follow the drag.
    boat held;
    held.mouse_mode = 2;
    mouse.steering_x = 0.2f;
    held.apply_mouse_input();
    EXPECT_EQ(held.main_angle, 0.0f);
    held.auto_sail = 0;
    held.main_set = 0;
    held.mouse_instrument = 37;
    held.apply_mouse_input();
    EXPECT_EQ(held.main_angle, 0.0f);
    EXPECT_EQ(held.main_sheet, 0.0f);
    // No drag: nothing changes.
    boat idle;
    mouse.steering_x = mouse.steering_y = 0.7f;
    idle.apply_mouse_input();
    EXPECT_EQ(idle.rudder_input, 0.0f);
    EXPECT_EQ(idle.throttle, 0.0f);
}

// A diving boat without sails works its ballast with Page Down (flood) and
// Page Up (blow) in tenths, as the controller's ballast buttons do: the
// first flood takes it under. Its air valve is a lever: the press changes
// nothing, the drag sets the rate. Boats with sails keep their sail keys.
TEST_F(BoatInput, ADiverWorksItsBallastByKeysAndAirValve) {
    b.has_sails = 0;
    b.has_elevator = 1;
    b.buoyancy_trim = 0.0f;
    key(plat::vk::next);
    EXPECT_FLOAT_EQ(b.ballast_rate, -0.1f);
    EXPECT_EQ(b.submerged, 1);
    EXPECT_EQ(b.ballast_command_ms, 5000u);
    EXPECT_STREQ(status_text, "Ballast Tank 50.0 %");
    for (int i = 0; i < 15; ++i)
        key(plat::vk::next);
    EXPECT_FLOAT_EQ(b.ballast_rate, -1.0f);
    tick_ms = 5100;
    b.buoyancy_trim = 0.2f;
    key(plat::vk::prior);
    EXPECT_FLOAT_EQ(b.ballast_rate, -0.9f);
    EXPECT_EQ(b.ballast_command_ms, 5100u);
    EXPECT_STREQ(status_text, "Ballast Tank 70.0 %");
    key(plat::vk::next, "s");  // Shift: the left throttle, not the ballast
    EXPECT_FLOAT_EQ(b.throttle_left, -10.0f);
    EXPECT_FLOAT_EQ(b.ballast_rate, -0.9f);

    b.panel_command(13);
    EXPECT_EQ(b.submerged, 1);
    EXPECT_FLOAT_EQ(b.ballast_rate, -0.9f);
    b.mouse_instrument = 13;
    mouse.steering_y = 0.3f;  // dragged well up: blows fully
    b.apply_mouse_input();
    EXPECT_FLOAT_EQ(b.ballast_rate, 1.0f);
    EXPECT_EQ(b.submerged, 1);  // the diving mode surfaces it when it rises

    // Sailing boats, diving or not, reef with the keys.
    for (const int32_t elevator : {0, 1}) {
        boat sloop;
        sloop.has_elevator = elevator;
        sloop.on_key(plat::wm::keydown, plat::vk::next);
        sloop.on_key(plat::wm::keydown, plat::vk::next);
        EXPECT_EQ(sloop.ballast_rate, 0.0f) << elevator;
        EXPECT_EQ(sloop.submerged, 0) << elevator;
    }
}

// Each axis function drives its control while "Joystick Enabled" is on; the
// throttle axes span full astern to full ahead; the ballast axis acts only
// off its rest; a value that is not a number is passed over.
TEST_F(BoatInput, ControllerAxesDriveTheirControls) {
    struct saved {
        uint8_t enabled = options.joystick_enabled;
        ~saved() {
            options.joystick_enabled = enabled;
            for (int k = 0; k < axis_function_count; ++k) {
                axis_function_active[k] = 0;
                axis_function_value[k] = 0.0f;
            }
        }
    } restore;
    struct row {
        int function;
        float value;
        float boat::*field;
        float expected;
    } rows[] = {
        {0, 0.4f, &boat::rudder_input, 0.4f},     {0, -1.0f, &boat::rudder_input, -1.0f},
        {1, -0.3f, &boat::pitch_input, -0.3f},    {2, 0.55f, &boat::throttle, 55.0f},
        {2, -1.0f, &boat::throttle, -100.0f},     {7, 0.5f, &boat::throttle, 50.0f},
        {7, 0.5f, &boat::throttle_left, 50.0f},   {7, 0.5f, &boat::throttle_right, 50.0f},
        {8, -0.2f, &boat::throttle_left, -20.0f}, {9, 0.7f, &boat::throttle_right, 70.0f},
        {10, 0.3f, &boat::bow_thruster, 0.3f},    {11, -0.6f, &boat::stern_thruster, -0.6f},
        {3, 0.4f, &boat::sail_input, 0.4f},       {12, -0.5f, &boat::ballast_rate, -0.5f},
        {12, 0.05f, &boat::ballast_rate, 0.0f},   {12, 1.0f, &boat::ballast_rate, 1.0f},
        {0, std::numeric_limits<float>::quiet_NaN(), &boat::rudder_input, 0.0f},
    };
    for (const bool enabled : {true, false}) {
        options.joystick_enabled = enabled ? 1 : 0;
        for (const row& r : rows) {
            boat fresh;
            fresh.has_elevator = 1;
            for (int k = 0; k < axis_function_count; ++k)
                axis_function_active[k] = 0;
            axis_function_active[r.function] = 1;
            axis_function_value[r.function] = r.value;
            fresh.apply_joystick_input();
            EXPECT_FLOAT_EQ(fresh.*r.field, enabled ? r.expected : 0.0f) << r.function << " " << r.value;
            EXPECT_EQ(fresh.submerged, enabled && r.function == 12 && r.value < -0.1f ? 1 : 0);
        }
    }
}

// Presses the camera does not turn into a hit: the right button only ends
// the drag; an open panel set that takes the press wins, and the cursor
// follows its instrument.
TEST_F(BoatInput, PressesAndPanels) {
    b.mouse_mode = 2;
    b.mouse_instrument = 37;
    plat::set_cursor(plat::cursor_kind::size_ns);
    EXPECT_FALSE(b.on_mouse(10, 10, plat::mk::rbutton));
    EXPECT_EQ(b.mouse_mode, 0);
    EXPECT_EQ(b.mouse_instrument, 0);
    EXPECT_EQ(plat::current_cursor(), plat::cursor_kind::arrow);

    static int32_t pressed = 0;
    open_panel_click = [](int32_t, int32_t, int32_t* instrument) {
        *instrument = pressed;
        return true;
    };
    const int32_t saved_open = open_panel;
    open_panel = 1;
    struct { int32_t id; plat::cursor_kind cursor; } cases[] = {
        {9, plat::cursor_kind::size_ns},   {30, plat::cursor_kind::size_ns},
        {18, plat::cursor_kind::size_we},  {38, plat::cursor_kind::size_we},
        {10, plat::cursor_kind::arrow},    {40, plat::cursor_kind::arrow},
    };
    for (const auto& c : cases) {
        pressed = c.id;
        EXPECT_TRUE(b.on_mouse(10, 10, plat::mk::lbutton)) << c.id;
        EXPECT_EQ(b.mouse_instrument, c.id);
        EXPECT_EQ(b.mouse_mode, 0);
        EXPECT_EQ(plat::current_cursor(), c.cursor) << c.id;
    }
    // A panel that does not take the press leaves nothing pressed.
    open_panel_click = [](int32_t, int32_t, int32_t* instrument) {
        *instrument = 12;
        return false;
    };
    EXPECT_FALSE(b.on_mouse(10, 10, plat::mk::lbutton));
    EXPECT_EQ(b.mouse_instrument, 0);
    open_panel_click = nullptr;
    open_panel = saved_open;
    b.release_mouse();
}

// The pilot figure's channels: the helm and throttle show at once past
// their thresholds; a sheet or scale runs the animation to the end of its
// range before it counts as applied.
TEST_F(BoatInput, PilotFigureFollowsTheControls) {
    auto* p = new pilot_figure;
    SHierarchy figure;
    p->model = &figure;
    p->steer_value = &b.steer;
    p->throttle_value = &b.throttle;
    p->main_sheet_value = &b.main_sheet;
    p->main_scale_value = &b.main_scale;
    p->steer0 = 0;
    p->steer1 = 100;
    p->scale_steer = 50;
    p->throt0 = 200;
    p->throt1 = 300;
    p->scale_throt = 1;
    p->sailb0 = 400;
    p->sailb1 = 410;
    p->reefb0 = 500;
    p->reefb1 = 520;
    p->scale_sailb = 1;
    p->fps = 25;
    p->loop0 = p->loop1 = 0;
    b.pilots[0] = p;
    b.pilot_count = 1;
    b.main_scale = 0.0f;
    smoothed_step = 0.1f;

    // Steer: 0.5 -> (50 x 0.5 + 0 + 100) / 2 = 62.5; 0.01 more is below the
    // threshold.
    b.steer = 0.5f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 62.5f);
    EXPECT_FLOAT_EQ(figure.applied_time, 62.5f);
    b.steer = 0.51f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 62.5f);
    b.steer = -10.0f;  // clamped to the range
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 0.0f);
    // Throttle: 0.5 % is below its threshold of 1, 20 % is not.
    b.throttle = 0.5f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 0.0f);
    b.throttle = 20.0f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 260.0f);
    // The main sheet: 0.05 is below 0.1; 0.5 steps 2.5 ticks a frame from
    // the range's start to its end, then counts as applied.
    b.main_sheet = 0.05f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 260.0f);
    b.main_sheet = 0.5f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 402.5f);  // from the start of the sheet's range
    EXPECT_EQ(p->applied[2], 0.0f);
    for (int i = 0; i < 3; ++i)
        b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 410.0f);
    EXPECT_EQ(p->applied[2], 0.5f);
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 410.0f);  // applied: it rests
    b.main_sheet = 0.0f;
    for (int i = 0; i < 3; ++i)
        b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 402.5f);
    EXPECT_EQ(p->applied[2], 0.5f);
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 400.0f);
    EXPECT_EQ(p->applied[2], 0.0f);
    // The main scale reacts to 0.02 (threshold 0.01).
    b.main_scale = 0.02f;
    b.animate_pilot();
    EXPECT_FLOAT_EQ(p->anim_time, 502.5f);
    p->model = nullptr;
    b.pilot_count = 0;
    b.pilots[0] = nullptr;
    delete p;
}

// A peer's boat: the flag word's switches, the controls meeting halfway,
// values that are no use ignored, and the end of the animation.
TEST_F(BoatInput, RemoteStateFollowsThePeer) {
    boat peer;
    peer.animation = 1;
    peer.animation_end_ms = tick_ms + 1000;
    peer.main_set = 0;
    peer.auto_pilot = peer.auto_sail = 0;
    struct flag_case {
        uint32_t flags;
        uint8_t boat::*field;
        uint8_t expected;
    } cases[] = {
        {remote_anchored, &boat::anchored, 1},     {remote_docked, &boat::docked, 1},
        {remote_auto_sail, &boat::auto_sail, 1},   {remote_auto_pilot, &boat::auto_pilot, 1},
        {remote_capsizing, &boat::capsized, 1},    {remote_light, &boat::light_on, 1},
        {remote_submerged, &boat::submerged, 1},   {remote_firing, &boat::firing, 1},
        {0, &boat::anchored, 0},                   {0, &boat::capsized, 0},  // righted again
    };
    for (const flag_case& c : cases) {
        peer.remote.flags = c.flags;
        peer.follow_remote_state();
        EXPECT_EQ(peer.*c.field, c.expected) << c.flags;
    }
    // The horn, once per state, and the sender's animation switch: it sets
    // the scene's animation limit, not this copy's status line.
    std::strcpy(status_text, "own");
    peer.remote.flags = remote_horn | remote_animation;
    peer.remote.events = remote_horn;
    peer.follow_remote_state();
    EXPECT_EQ(peer.horn_until_ms, tick_ms + 1000);
    EXPECT_EQ(animation_limit, 1000000.0f);
    EXPECT_EQ(peer.remote.events, 0u);
    peer.horn_until_ms = 0;
    peer.follow_remote_state();
    EXPECT_EQ(peer.horn_until_ms, 0u);
    peer.remote.flags = 0;
    peer.follow_remote_state();
    EXPECT_EQ(animation_limit, 0.0f);
    EXPECT_STREQ(status_text, "own");

    // Controls meet halfway; a value that is not a number is left out.
    peer.rudder_input = 0.4f;
    peer.throttle = 40.0f;
    peer.remote.rudder_input = 0.6f;
    peer.remote.throttle = std::nanf("");
    peer.follow_remote_state();
    EXPECT_NEAR(peer.rudder_input, 0.5f, 1e-6f);
    EXPECT_EQ(peer.throttle, 40.0f);
    // A station or waypoint out of range is ignored.
    peer.store_count = 2;
    peer.remote.station = 2;
    peer.remote.waypoint = 0;
    peer.follow_remote_state();
    EXPECT_EQ(peer.current_station, 2);
    for (const int32_t bad : {3, -1, 1000000}) {
        peer.remote.station = bad;
        peer.remote.waypoint = bad + 1000000;
        peer.follow_remote_state();
        EXPECT_EQ(peer.current_station, 2) << bad;
        EXPECT_EQ(peer.next_waypoint, 0) << bad;
    }
    peer.store_count = 0;
    // Past the end time the animation and the received state are cleared.
    tick_ms += 1000;
    peer.remote.flags = remote_anchored;
    peer.follow_remote_state();
    EXPECT_EQ(peer.animation, 0u);
    EXPECT_EQ(peer.remote.flags, 0u);
    EXPECT_EQ(peer.anchored, 0);
}

}  // namespace
