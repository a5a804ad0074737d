#include "devices/controllers.h"

uint16_t axis_assignment[assignment_count];
uint16_t button_assignment[assignment_count];
uint16_t controller_stored_flags[max_controllers];
float axis_factor[max_controllers][axes_per_controller];

void reset_controller_state() {
    for (int k = 0; k < assignment_count; ++k) {
        axis_assignment[k] = k < 4 ? static_cast<uint16_t>(k + 1) : 0;
        button_assignment[k] = k < 8 ? static_cast<uint16_t>(k + 1) : 0;
    }
    for (int c = 0; c < max_controllers; ++c) {
        controller_stored_flags[c] = 0;
        for (int a = 0; a < axes_per_controller; ++a)
            axis_factor[c][a] = 1.0f;
    }
}

namespace {
// The defaults hold from the start, before start-up resets them.
struct defaults_at_load {
    defaults_at_load() { reset_controller_state(); }
} g_defaults;
}  // namespace
