// Game controller buttons run their bound actions on the own boat and the
// scene, as the controllers' poll calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/joystick_actions.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "devices/controllers.h"
#include "gui/gui.h"
#include "platform/text.h"
#include "scene/scene.h"

namespace {

class JoystickActions : public ::testing::Test {
protected:
    void SetUp() override {
        std::copy(button_assignment, button_assignment + assignment_count, saved_);
        std::fill(button_assignment, button_assignment + assignment_count, uint16_t{0});
        saved_style_ = gui_root.style;
        gui_root.style = style_menu_bar;
        plat::copy_bounded(own_.name, "Demo");
        own_.is_own = 1;
        scene.boats[0] = &own_;
        scene.boat_count = 1;
        scene.own_boat = &own_;
        tick_ms = 7000;
        smoothed_step = 0.05f;
        open_panel = 0;
    }
    void TearDown() override {
        std::copy(saved_, saved_ + assignment_count, button_assignment);
        gui_root.style = saved_style_;
        scene.boats[0] = nullptr;
        scene.boat_count = 0;
        scene.own_boat = nullptr;
        open_panel = 0;
    }
    // Binds action a to button b of controller 0.
    static uint16_t bind(int a, int b) {
        const uint16_t code = static_cast<uint16_t>(b + 1);
        button_assignment[a] = code;
        return code;
    }
    boat own_;
    uint16_t saved_[assignment_count] = {};
    int32_t saved_style_ = 0;
};

TEST_F(JoystickActions, AHeldLightsButtonTogglesOncePerPress) {
    const uint16_t code = bind(4, 3);
    ASSERT_EQ(own_.light_on, 0);
    // The poller restarts its time after every handled button, so a held
    // button is seen again and again after a few milliseconds.
    EXPECT_TRUE(joystick_button_action(code, 5000));
    EXPECT_EQ(own_.light_on, 1);
    for (uint32_t held : {16u, 20u, 200u}) {
        EXPECT_TRUE(joystick_button_action(code, held));
        EXPECT_EQ(own_.light_on, 1) << held;
    }
    EXPECT_TRUE(joystick_button_action(code, 201));
    EXPECT_EQ(own_.light_on, 0);
}

TEST_F(JoystickActions, ThrottlesStepByTenWithinFullAhead) {
    const uint16_t up = bind(27, 0), down = bind(28, 1), right_up = bind(29, 2), keypad = bind(6, 5);
    own_.throttle_left = 95.0f;
    EXPECT_TRUE(joystick_button_action(up, 0));
    EXPECT_EQ(own_.throttle_left, 100.0f);
    EXPECT_EQ(own_.throttle_change_ms, 7000u);
    EXPECT_TRUE(joystick_button_action(up, 0));
    EXPECT_EQ(own_.throttle_left, 100.0f);
    own_.throttle_left = -95.0f;
    joystick_button_action(down, 0);
    joystick_button_action(down, 0);
    EXPECT_EQ(own_.throttle_left, -100.0f);
    joystick_button_action(right_up, 0);
    EXPECT_EQ(own_.throttle_right, 10.0f);
    // THROTTLE UP presses the keypad + on every poll, held or not.
    own_.throttle = 0.0f;
    for (int i = 0; i < 3; ++i)
        joystick_button_action(keypad, 10);
    EXPECT_EQ(own_.throttle, 30.0f);
}

TEST_F(JoystickActions, BallastFillsAndEmptiesInTenths) {
    const uint16_t fill = bind(8, 0), empty = bind(9, 1);
    own_.has_elevator = 1;
    own_.buoyancy_trim = 0.0f;
    EXPECT_TRUE(joystick_button_action(fill, 0));
    EXPECT_FLOAT_EQ(own_.ballast_rate, -0.1f);
    EXPECT_EQ(own_.submerged, 1);  // a diver goes under at once
    EXPECT_EQ(own_.ballast_command_ms, 7000u);
    EXPECT_STREQ(status_text, "Ballast Tank 50.0 %");
    for (int i = 0; i < 15; ++i)
        joystick_button_action(fill, 0);
    EXPECT_FLOAT_EQ(own_.ballast_rate, -1.0f);
    for (int i = 0; i < 25; ++i)
        joystick_button_action(empty, 0);
    EXPECT_FLOAT_EQ(own_.ballast_rate, 1.0f);
    own_.buoyancy_trim = 0.25f;
    joystick_button_action(empty, 0);
    EXPECT_STREQ(status_text, "Ballast Tank 75.0 %");
    // A boat that cannot dive stays up.
    own_.has_elevator = 0;
    own_.submerged = 0;
    own_.ballast_rate = 0.0f;
    joystick_button_action(fill, 0);
    EXPECT_EQ(own_.submerged, 0);
}

TEST_F(JoystickActions, ThrustersMoveWithTheFrameStep) {
    const uint16_t left_bow = bind(10, 0), right_bow = bind(11, 1), left_stern = bind(12, 2),
                   right_stern = bind(13, 3), reverse = bind(3, 4);
    joystick_button_action(left_bow, 0);
    EXPECT_FLOAT_EQ(own_.bow_thruster, -0.05f);
    joystick_button_action(right_bow, 0);
    joystick_button_action(right_bow, 0);
    EXPECT_FLOAT_EQ(own_.bow_thruster, 0.05f);
    joystick_button_action(left_stern, 0);
    EXPECT_FLOAT_EQ(own_.stern_thruster, 0.05f);
    joystick_button_action(right_stern, 0);
    EXPECT_FLOAT_EQ(own_.stern_thruster, 0.0f);
    EXPECT_EQ(own_.thruster_change_ms, 7000u);
    joystick_button_action(reverse, 0);
    EXPECT_EQ(own_.reverse_change_ms, 7000u);
}

TEST_F(JoystickActions, SceneKeysActOncePerPress) {
    const uint16_t compass = bind(14, 0), sails = bind(16, 1);
    EXPECT_TRUE(joystick_button_action(compass, 500));
    EXPECT_EQ(open_panel, 2);
    EXPECT_TRUE(joystick_button_action(compass, 50));  // held: guarded
    EXPECT_EQ(open_panel, 2);
    EXPECT_TRUE(joystick_button_action(sails, 300));
    EXPECT_EQ(open_panel, 3);
}

TEST_F(JoystickActions, OnlyBoundActionsOutsideTheOneScreenRun) {
    const uint16_t code = bind(27, 2);
    // Unbound: false, nothing changes.
    EXPECT_FALSE(joystick_button_action(9, 1000));
    // Code 0 is no button, though every unbound entry holds 0.
    EXPECT_FALSE(joystick_button_action(0, 1000));
    EXPECT_EQ(own_.throttle_left, 0.0f);
    // The table's entries beyond action 30 run nothing.
    button_assignment[35] = 77;
    EXPECT_FALSE(joystick_button_action(77, 1000));
    // The first action bound to a code is the one that runs.
    button_assignment[29] = code;
    EXPECT_TRUE(joystick_button_action(code, 1000));
    EXPECT_EQ(own_.throttle_left, 10.0f);
    EXPECT_EQ(own_.throttle_right, 0.0f);
    // The one-screen root takes no button.
    gui_root.style = style_one_screen;
    EXPECT_FALSE(joystick_button_action(code, 1000));
    EXPECT_EQ(own_.throttle_left, 10.0f);
    gui_root.style = style_menu_bar;
    // Without an own boat the boat actions do nothing.
    scene.own_boat = nullptr;
    EXPECT_TRUE(joystick_button_action(code, 1000));
    for (int a : {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 26, 27, 28, 29, 30, 31, 39, 40})
        run_joystick_action(a, 1000);
    EXPECT_EQ(own_.throttle_left, 10.0f);
}

}  // namespace
