#pragma once
#include <cstdint>

#include "platform/messages.h"

// The mouse: dragging with the right button turns the view, dragging with
// the left button steers, and the numeric keypad turns the view in steps.
// Moves, presses and releases are passed on to the own boat (through
// mouse_forward).
// The window procedure hands it every message the on-screen windows left
// (they have each one first and keep a press on a window, its drag and its
// release), before the camera.

// Where the mouse passes its moves, presses and releases on: the own boat
// (its cockpit panel and the open panel set). The program installs its
// forward_mouse_move / _down / _up (app/world_boats.h) at start-up; unset,
// they go nowhere.
struct mouse_hand_off {
    void (*move)(int32_t x, int32_t y, uint32_t flags) = nullptr;
    bool (*down)(int32_t x, int32_t y, int32_t button) = nullptr;
    void (*up)() = nullptr;
};
extern mouse_hand_off mouse_forward;

class mouse {
public:
    virtual ~mouse() = default;

    void handle_message(plat::window* w, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // Anchor = cursor, steering 0 (the boats call it after taking a click).
    void copy_state();

    uint32_t last_wparam = 0;   // key code of the last key message, or the buttons
    uint32_t buttons = 0;       // the buttons of the last mouse message (bit 0 left, bit 1 right)
    int32_t anchor_x = 0, anchor_y = 0;  // where the current drag started, pixels
    int32_t cursor_x = 0, cursor_y = 0;
    uint32_t event_tick = 0;    // tick_ms of the last move or press
    float drag_dx = 0.0f, drag_dy = 0.0f;  // cursor - anchor, pixels
    float committed_yaw = 0.0f, committed_pitch = 0.0f;  // accumulated right drag, pixels x fov
    float steering_x = 0.0f, steering_y = 0.0f;          // left drag
    float view_pitch = 0.0f, view_yaw = 0.0f;            // radians, read by the camera
    float steering_x_gain = 0.002f;
    float steering_y_gain = -0.002f;
    float yaw_gain = -0.005f;
    float pitch_gain = -0.0025f;
    float spare[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

extern class mouse mouse;
