#pragma once
#include <cstdint>

#include "platform/result.h"

// Game controller assignments as the settings file keeps them.
// Axis code = controller x 256 + axis (1 X, 2 Y, 3 Z, 4 Z rotation,
// 5 slider); button code = controller x 256 + button + 1; 0 = unassigned.
constexpr int max_controllers = 8;
constexpr int assignment_count = 40;
constexpr int axes_per_controller = 5;
constexpr int axis_function_count = 13;
constexpr int controller_buttons = 16;

extern uint16_t axis_assignment[assignment_count];
extern uint16_t button_assignment[assignment_count];
// Per controller: enable bits 1 X, 2 Y, 4 Z, 8 Z rotation, 16 slider, 32 hat.
extern uint16_t controller_stored_flags[max_controllers];
// Per controller: X, Y, Z, Z rotation, slider; the sign is the direction.
extern float axis_factor[max_controllers][axes_per_controller];

constexpr uint16_t controller_has_hat = 32;

// Per controller, set at start-up: the parts it has (same bits).
extern uint16_t controller_detected_flags[max_controllers];
// Per controller: smoothed X, Y, Z, Z rotation, slider in -1..1.
extern float controller_axis[max_controllers][axes_per_controller];
extern int32_t controller_count;
extern uint8_t controllers_acquired;
// 0 until some controller axis has been seen away from exactly 0.
extern uint8_t joystick_live;

// What the controls read each frame: which axis functions ("Rudder",
// "Elevator", "Engine", "Sails", ... "Ballast Pressure") have a controller
// axis, and its value in -1..1.
extern uint8_t axis_function_active[axis_function_count];
extern float axis_function_value[axis_function_count];

// Runs the button action of a pressed button: (button code, ms since the
// last accepted action); true when the code is bound to an action. The
// program's start-up sets it to joystick_button_action
// (app/joystick_actions.h); null runs nothing.
extern bool (*joystick_button_handler)(uint16_t code, uint32_t elapsed_ms);

// The default assignments, which the settings file may then overwrite.
void reset_controller_state();
// Start-up step "Initializing Input": starts the head tracker, then finds
// up to 8 controllers once. Without settings the stored flags become the
// detected ones, the slider drives "Engine" when there is no Z axis and
// controller 1's Z rotation "Sails" when there is no Z rotation. A
// controller that fails is skipped; no controller: e_fail.
plat::result init_input(bool settings_loaded);
// Once a frame: reads, smooths and publishes the axes, fires button
// actions, turns the hat into view rotation and lets the head tracker set
// the view.
void poll_controllers(float* view_pitch, float* view_yaw);
// The window's activation: controllers are read only while acquired. 0.
plat::result acquire_controllers(bool acquire);
// "Settings for <product name>" of controller n into out (at most size
// bytes with the terminator): 1; else 0 and "".
int32_t controller_name(char* out, int32_t n, int32_t size);
// One controller's state as read now: its axes (-1000..1000, 0 for an axis
// it lacks; X, Y, Z, Z rotation, slider), its first hat (hundredths of a
// degree clockwise from up, centred: 0xFFFFFFFF) and 32 button bytes
// (non-zero: pressed).
constexpr int controller_state_buttons = 32;
struct controller_state {
    int32_t axes[axes_per_controller] = {};
    uint32_t hat = 0xFFFFFFFFu;
    uint8_t buttons[controller_state_buttons] = {};
};
// Reads controller d (0 .. controller_count - 1) into state; false, with the
// state cleared, for a controller that is not there or no longer answers.
bool poll_controller(int32_t d, controller_state* state);
// Closes the controllers and stops the head tracker. 0.
plat::result release_input();
bool guid_equal(const uint8_t* a, const uint8_t* b);
