#pragma once
#include <cstdint>

// Game controller assignments as the settings file keeps them.
// Axis code = controller x 256 + axis (1 X, 2 Y, 3 Z, 4 Z rotation,
// 5 slider); button code = controller x 256 + button + 1; 0 = unassigned.
constexpr int max_controllers = 8;
constexpr int assignment_count = 40;
constexpr int axes_per_controller = 5;

extern uint16_t axis_assignment[assignment_count];
extern uint16_t button_assignment[assignment_count];
// Per controller: enable bits 1 X, 2 Y, 4 Z, 8 Z rotation, 16 slider, 32 hat.
extern uint16_t controller_stored_flags[max_controllers];
// Per controller: X, Y, Z, Z rotation, slider; the sign is the direction.
extern float axis_factor[max_controllers][axes_per_controller];

// The default assignments, which the settings file may then overwrite.
void reset_controller_state();
