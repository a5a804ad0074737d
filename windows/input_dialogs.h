#pragma once
#include <cstdint>

struct gui_window;

// The windows about the user's input devices: the game controllers' axes
// and buttons, and the reference card of keys and controls. Handlers of the
// dialog protocol.

// "Joystick properties": per controller the axes in use, their strength and
// sense and the control each drives; "Joystick Enabled", the hat (or the
// head tracker), "Defaults" and "Buttons >>".
int32_t joystick_axes_dialog(gui_window* window, int32_t message);
// The controller the axes window edits (0-7); it outlives the window.
extern int32_t joystick_current_controller;
// The names of the axis functions in function order, then "[Empty]".
constexpr int32_t axis_choice_count = 14;
constexpr int32_t axis_choice_empty = 13;
extern const char* const axis_choice_names[axis_choice_count];
// The slider position (0-255) of an axis factor: |factor| x 150, at most
// 255; a factor that is not finite shows 0.
int32_t axis_factor_slider(float factor);

// "Joystick buttons": the button actions with their buttons; a button
// pressed on any controller while an action is selected is assigned to it.
int32_t joystick_buttons_dialog(gui_window* window, int32_t message);
// The action names, exactly 14 characters each, in 40-byte slots filled by
// the window's build; the action number is the index.
constexpr int32_t joystick_action_count = 31;
constexpr int32_t joystick_action_slots = 40;
constexpr int32_t joystick_action_name_size = 40;
extern char joystick_action_names[joystick_action_slots][joystick_action_name_size];
// A row of the buttons list: the name, and " - Button b - Joystick j"
// (both 1-based) when the code is set.
void joystick_button_row(char* out, int32_t size, const char* name, uint16_t code);

// "Keys and controls": the reference card (text resource 109) in a text
// view drawn in the fixed-pitch font.
int32_t keys_dialog(gui_window* window, int32_t message);
