/*
 * Drives the joystick layer through SDL virtual joysticks. Each test attaches devices, runs
 * init_input, moves virtual axes, buttons and hats, and reads back three things: the published
 * axis tables, the view pitch and yaw handed to poll_controllers, and the button codes caught by
 * record_action. Controller state lives in globals, so SetUp resets it and starts the platform
 * joystick layer before any device is attached. TearDown closes and detaches the test's devices
 * before release_input and shutdown. The closing tests check guid_equal, and the head tracker's
 * entry points with no tracker present.
 */
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "devices/controllers.h"
#include "devices/headtracker.h"
#include "platform/joystick.h"

namespace {

// Every button code passed to joystick_button_handler, in the order the polls delivered them;
// SetUp clears it.
std::vector<uint16_t> g_actions;
bool record_action(uint16_t code, uint32_t) {
    g_actions.push_back(code);
    return true;
}

// Virtual controllers attached before init_input finds them.
class Controllers : public ::testing::Test {
protected:
    // Resetting first keeps values a previous test wrote into the global tables (factors,
    // assignments, flags) out of this one. The SDL layer must be up before attach can create
    // virtual devices.
    void SetUp() override {
        reset_controller_state();
        joystick_live = 0;
        g_actions.clear();
        joystick_button_handler = record_action;
        ASSERT_TRUE(plat::joystick::init());
    }
    void TearDown() override {
        // The test's own handles are closed first. A virtual device is detached by its current
        // device index, found by matching its instance id, because device indexes can shift as
        // other devices go.
        for (SDL_Joystick* j : handles)
            SDL_JoystickClose(j);
        for (SDL_JoystickID id : ids)
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
        release_input();
        plat::joystick::shutdown();
        // Clears any open failure a test forced, so it does not carry into the next test.
        plat::joystick::fail_open_for_tests(-1);
        joystick_button_handler = nullptr;
    }
    // Returns the test's own handle to the device, for moving its sticks.
    SDL_Joystick* attach(const char* name, int axes, int buttons, int hats) {
        // Zero-filled so every descriptor field not set below stays zero.
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The test opens its own handle, separate from the one init_input opens, because the
        // SDL_JoystickSetVirtual calls need an open joystick.
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr);
        handles.push_back(j);
        ids.push_back(SDL_JoystickInstanceID(j));
        return j;
    }
    // Each frame is one poll_controllers call. The smoothing advances once per call, so the frame
    // count sets how far a value settles.
    void poll(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            poll_controllers(&pitch, &yaw);
    }
    std::vector<SDL_Joystick*> handles;
    std::vector<SDL_JoystickID> ids;
    float pitch = 0, yaw = 0;
};

}  // namespace

TEST_F(Controllers, AFullDeflectionSettlesAtOneThroughTheSmoothing) {
    SDL_Joystick* j = attach("Stick", 5, 16, 1);
    ASSERT_EQ(init_input(false), plat::ok);
    ASSERT_EQ(controller_count, 1);
    EXPECT_EQ(controller_detected_flags[0], 63);
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    // The expected values follow v += (1 − v) / 4 per poll, starting from 0: first 0.25, then 0.25
    // + 0.75/4 = 0.4375, then 0.4375 + 0.5625/4 = 0.578125.
    const float expected[] = {0.25f, 0.4375f, 0.578125f};
    for (float e : expected) {
        poll();
        EXPECT_TRUE(axis_function_active[0]);
        EXPECT_NEAR(axis_function_value[0], e, 1e-5f);  // "Rudder" = controller 0 X
    }
    poll(80);
    EXPECT_NEAR(axis_function_value[0], 1.0f, 1e-4f);
    // Y, Z and the slider turn the sign; X and Z rotation keep it.
    SDL_JoystickSetVirtualAxis(j, 1, 32767);
    SDL_JoystickSetVirtualAxis(j, 3, 32767);
    poll(80);
    EXPECT_NEAR(axis_function_value[1], -1.0f, 1e-4f);
    EXPECT_NEAR(axis_function_value[3], 1.0f, 1e-4f);
}

TEST_F(Controllers, AFactorOfTwoReachesTheClamp) {
    SDL_Joystick* j = attach("Stick", 5, 4, 0);
    ASSERT_EQ(init_input(false), plat::ok);
    axis_factor[0][0] = 2.0f;
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    poll();
    // With the factor-scaled target of 2, the same step gives 0.5, then 0.5 + 1.5/4 = 0.875, then
    // 0.875 + 1.125/4 ≈ 1.156, which the clamp holds at 1.
    EXPECT_NEAR(axis_function_value[0], 0.5f, 1e-5f);
    poll();
    EXPECT_NEAR(axis_function_value[0], 0.875f, 1e-5f);
    poll();
    EXPECT_EQ(axis_function_value[0], 1.0f);
    axis_factor[0][0] = -2.0f;  // "Reverse"
    poll(40);
    EXPECT_EQ(axis_function_value[0], -1.0f);
}

TEST_F(Controllers, CodesOutsideTheTablesPublishNothing) {
    SDL_Joystick* j = attach("Stick", 5, 4, 0);
    ASSERT_EQ(init_input(false), plat::ok);
    // Each of these four codes must leave its slot inactive at 0.0, while slot 0 with its default
    // assignment still publishes.
    axis_assignment[4] = 0x0805;  // controller 8
    axis_assignment[5] = 0x0006;  // axis 6
    axis_assignment[6] = 0x0100;  // axis 0 of controller 1
    axis_assignment[7] = 0x0101;  // controller 1 X: no such controller (flags 0)
    SDL_JoystickSetVirtualAxis(j, 0, 20000);
    poll(3);
    for (int k = 4; k <= 7; ++k) {
        EXPECT_FALSE(axis_function_active[k]) << k;
        EXPECT_EQ(axis_function_value[k], 0.0f) << k;
    }
    EXPECT_TRUE(axis_function_active[0]);
    // An axis the stored flags leave out is neither read nor published.
    controller_stored_flags[0] &= static_cast<uint16_t>(~1u);
    poll();
    EXPECT_FALSE(axis_function_active[0]);
}

TEST_F(Controllers, SticksRestingAtZeroHoldBackButtonsAndHat) {
    SDL_Joystick* j = attach("Pad", 5, 16, 1);
    ASSERT_EQ(init_input(false), plat::ok);
    // The hat turn is scaled by smoothed_step, so at 0.5 one poll with the hat pushed moves the
    // view by 0.5 rad.
    smoothed_step = 0.5f;
    SDL_JoystickSetVirtualButton(j, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
    // While every stick rests at exactly zero, the pressed button and the pushed hat have no
    // effect, and joystick_live stays off.
    poll(3);
    EXPECT_TRUE(g_actions.empty());
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_FALSE(joystick_live);
    for (int k = 0; k < axis_function_count; ++k)
        EXPECT_FALSE(axis_function_active[k]);

    // A small deflection on any axis marks the controller live. The button and hat, held since
    // before, take effect on this same poll.
    SDL_JoystickSetVirtualAxis(j, 1, 3000);
    poll();
    EXPECT_TRUE(joystick_live);
    ASSERT_EQ(g_actions.size(), 1u);
    EXPECT_EQ(g_actions[0], 3);  // controller 0, button 2
    // The hat pushed right (9000) turns the view yaw down at 1 rad/s of
    // smoothed frame time; the pitch stays.
    EXPECT_NEAR(yaw, -0.5f, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_UP);
    poll();
    EXPECT_NEAR(yaw, -0.5f, 1e-5f);
    EXPECT_NEAR(pitch, 0.5f, 1e-5f);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
    poll();
    EXPECT_NEAR(pitch, 0.5f, 1e-5f);
    // Once live, sticks back at rest no longer hold the buttons back.
    SDL_JoystickSetVirtualAxis(j, 1, 0);
    // The button is still held, so once live, each fresh poll reports it again.
    poll(200);
    g_actions.clear();
    poll();
    EXPECT_EQ(g_actions.size(), 1u);
}

TEST_F(Controllers, NothingIsReadWhileNotAcquired) {
    SDL_Joystick* j = attach("Pad", 5, 4, 0);
    ASSERT_EQ(init_input(false), plat::ok);
    // A released controller is not read, so its full deflection goes unseen. After
    // acquire_controllers(true), the first poll gives the first smoothing step, 0.25.
    acquire_controllers(false);
    SDL_JoystickSetVirtualAxis(j, 0, 32767);
    poll(3);
    EXPECT_FALSE(joystick_live);
    EXPECT_FALSE(axis_function_active[0]);
    acquire_controllers(true);
    poll();
    EXPECT_NEAR(axis_function_value[0], 0.25f, 1e-5f);
}

TEST_F(Controllers, WithoutSettingsASliderDrivesTheEngineWhenThereIsNoZ) {
    attach("Two axes", 2, 4, 0);
    ASSERT_EQ(init_input(false), plat::ok);
    // init_input(false) builds default assignments from what was detected. With only two axes the
    // flags are 3, so the engine slot falls to the slider.
    EXPECT_EQ(controller_detected_flags[0], 3);
    EXPECT_EQ(controller_stored_flags[0], 3);
    EXPECT_EQ(axis_assignment[2], 5);    // "Engine": controller 0 slider
    EXPECT_EQ(axis_assignment[3], 260);  // "Sails": controller 1 Z rotation
    // With settings, the stored assignments and flags stay.
    release_input();
    reset_controller_state();
    controller_stored_flags[0] = 1;
    ASSERT_TRUE(plat::joystick::init());
    ASSERT_EQ(init_input(true), plat::ok);
    EXPECT_EQ(axis_assignment[2], 3);
    EXPECT_EQ(axis_assignment[3], 4);
    EXPECT_EQ(controller_stored_flags[0], 1);
}

TEST_F(Controllers, AControllerThatFailsIsSkipped) {
    attach("Broken", 5, 4, 0);
    attach("Working", 5, 4, 0);
    // Device 0 is made to fail on open. It is skipped, and the working device takes slot 0.
    plat::joystick::fail_open_for_tests(0);
    ASSERT_EQ(init_input(false), plat::ok);
    EXPECT_EQ(controller_count, 1);
    char name[64];
    EXPECT_EQ(controller_name(name, 0, sizeof name), 1);
    EXPECT_STREQ(name, "Settings for Working");
    EXPECT_EQ(controller_name(name, 1, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // The name is cut to fit the buffer with its terminator: 12 bytes hold 11 characters.
    char small[12];
    EXPECT_EQ(controller_name(small, 0, sizeof small), 1);
    EXPECT_STREQ(small, "Settings fo");
}

TEST_F(Controllers, NoControllerFailsAndPublishesNothing) {
    EXPECT_EQ(init_input(false), plat::e_fail);
    EXPECT_EQ(controller_count, 0);
    poll(3);
    for (int k = 0; k < axis_function_count; ++k)
        EXPECT_FALSE(axis_function_active[k]);
    EXPECT_EQ(yaw, 0.0f);
}

TEST(Guid, EqualOnlyWhenAllSixteenBytesAre) {
    uint8_t a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(guid_equal(a, b));
    b[15] ^= 1;
    EXPECT_FALSE(guid_equal(a, b));
    // A null second argument compares unequal.
    EXPECT_FALSE(guid_equal(a, nullptr));
}

TEST(HeadTracker, AbsentWithoutALineInTheLog) {
    log_clear();
    // With no tracker present, load and start each return 1 and every np_ entry point returns 4.
    // Polling leaves the caller's yaw and pitch untouched, and nothing is logged.
    EXPECT_EQ(headtracker_load(), 1);
    EXPECT_EQ(headtracker_start(), 1);
    EXPECT_EQ(headtracker_running, 0);
    headtracker_data d;
    uint16_t version = 0;
    EXPECT_EQ(np_get_data(&d), 4);
    EXPECT_EQ(np_query_version(&version), 4);
    EXPECT_EQ(np_register_program_profile_id(5201), 4);
    EXPECT_EQ(np_register_window_handle(nullptr), 4);
    EXPECT_EQ(np_request_data(6), 4);
    EXPECT_EQ(np_start_data_transmission(), 4);
    EXPECT_EQ(np_stop_cursor(), 4);
    EXPECT_EQ(np_stop_data_transmission(), 4);
    EXPECT_EQ(np_unregister_window_handle(), 4);
    float yaw = 0.3f, pitch = -0.2f;
    headtracker_poll(&yaw, &pitch);
    EXPECT_EQ(yaw, 0.3f);
    EXPECT_EQ(pitch, -0.2f);
    headtracker_stop();
    EXPECT_EQ(headtracker_tracking, 1);
    EXPECT_STREQ(headtracker_option_caption(), "POV Hat");
    EXPECT_STREQ(headtracker_version_text, "");
    EXPECT_STREQ(log_text, "");
}
