#pragma once
#include <cstdint>

// The game controllers' button actions: the joystick buttons window binds
// a button code (controller x 256 + button + 1) to each of the 31 actions
// in button_assignment (devices/controllers.h). Most actions press a key
// of the own boat or of the scene, so that a button does what its key
// does; the throttles, thrusters and ballast change the own boat a little
// on every poll while their button is held.

// Actions that act once per press: they run only when more than this long
// has passed since the last handled button.
constexpr uint32_t joystick_repeat_guard_ms = 200;

// Runs the first action (of joystick_action_count, windows/input_dialogs.h,
// whose window names them) bound to code; elapsed_ms is the time since the
// last handled button. False on the one-screen root, for code 0 and for a
// code bound to no action (then the poller's time keeps running).
bool joystick_button_action(uint16_t code, uint32_t elapsed_ms);
// Action 0..30 (others do nothing).
void run_joystick_action(int32_t action, uint32_t elapsed_ms);
