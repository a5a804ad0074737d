/*
 * Keeps the controller assignments and per-frame controller state, opens the platform's joysticks,
 * and turns their readings into axis-function values, button actions and view turns. init_input
 * closes any old devices, opens up to max_controllers joysticks and records which axes and hat
 * each has. When no settings were loaded, it also copies those detected parts into the stored
 * flags. poll_controllers then reads, once a frame and only while controllers_acquired is set, the
 * parts the stored flags enable. poll_controller reads one device unsmoothed. release_input closes
 * everything and shuts the joystick layer down, so init_input must run again before controllers
 * are read.
 */
#include "devices/controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "devices/headtracker.h"
#include "platform/joystick.h"
#include "platform/timing.h"

uint16_t axis_assignment[assignment_count];
uint16_t button_assignment[assignment_count];
uint16_t controller_stored_flags[max_controllers];
float axis_factor[max_controllers][axes_per_controller];
uint16_t controller_detected_flags[max_controllers];
float controller_axis[max_controllers][axes_per_controller];
int32_t controller_count = 0;
uint8_t controllers_acquired = 0;
uint8_t joystick_live = 0;
uint8_t axis_function_active[axis_function_count];
float axis_function_value[axis_function_count];
bool (*joystick_button_handler)(uint16_t code, uint32_t elapsed_ms) = nullptr;

namespace {
// Open devices by compacted slot 0 .. controller_count - 1; the slots past the count hold null.
plat::joystick::device* g_devices[max_controllers] = {};
bool g_joystick_started = false;
// Set by the first poll, so the button clock starts when polling starts, not at start-up.
bool g_polled_once = false;
// Tick of the last button action the handler accepted; each press reports the time since then.
uint32_t g_last_action_tick = 0;

// Keeps controller_stored_flags, so settings survive a new search for controllers.
void clear_devices() {
    for (int c = 0; c < max_controllers; ++c) {
        plat::joystick::close(g_devices[c]);
        g_devices[c] = nullptr;
        controller_detected_flags[c] = 0;
    }
    controller_count = 0;
}
}  // namespace

// Functions 0..3 get axis codes 1..4, which are controller 0's X, Y, Z and Z rotation. Buttons
// 0..7 get codes 1..8, which are controller 0's buttons 0..7.
void reset_controller_state() {
    for (int k = 0; k < assignment_count; ++k) {
        axis_assignment[k] = k < 4 ? static_cast<uint16_t>(k + 1) : 0;
        button_assignment[k] = k < 8 ? static_cast<uint16_t>(k + 1) : 0;
    }
    for (int c = 0; c < max_controllers; ++c) {
        controller_stored_flags[c] = 0;
        for (int a = 0; a < axes_per_controller; ++a) {
            axis_factor[c][a] = 1.0f;
            controller_axis[c][a] = 0.0f;
        }
    }
}

namespace {
// The defaults hold from the start, before start-up resets them.
struct defaults_at_load {
    defaults_at_load() { reset_controller_state(); }
} g_defaults;
}  // namespace

plat::result init_input(bool settings_loaded) {
    headtracker_start();  // its failure does not matter here
    clear_devices();
    g_polled_once = false;
    // The joystick layer starts once and stays up across calls until release_input.
    if (!g_joystick_started) {
        if (!plat::joystick::init())
            return plat::e_fail;
        g_joystick_started = true;
    }
    const int found = plat::joystick::count();
    // The slot c counts only opened devices, so no holes are left. If device 1 fails, device 2
    // takes slot 1.
    for (int i = 0; i < found && controller_count < max_controllers; ++i) {
        plat::joystick::device* d = plat::joystick::open(i);
        if (!d)
            continue;  // a controller that cannot be opened is skipped
        const int c = controller_count++;
        g_devices[c] = d;
        const int axes = plat::joystick::axes(d);
        // One bit per axis the device has. A 3-axis device gets 1 | 2 | 4 = 7.
        for (int a = 0; a < axes_per_controller; ++a)
            if (axes > a)
                controller_detected_flags[c] |= static_cast<uint16_t>(1u << a);
        if (plat::joystick::hats(d) > 0)
            controller_detected_flags[c] |= controller_has_hat;
        for (float& v : controller_axis[c])
            v = 0.0f;
    }
    // With nothing found the controllers are never acquired, so poll_controllers reads none.
    if (controller_count == 0)
        return plat::e_fail;
    if (!settings_loaded) {
        for (int c = 0; c < max_controllers; ++c)
            controller_stored_flags[c] = controller_detected_flags[c];
        // Bit 4 is controller 0's Z and bit 8 its Z rotation. Code 5 decodes to controller 0, axis
        // 5. Code 260 decodes to 1 × 256 + 4.
        if (!(controller_detected_flags[0] & 4))
            axis_assignment[2] = 5;  // "Engine": controller 0's slider
        if (!(controller_detected_flags[0] & 8))
            axis_assignment[3] = 260;  // "Sails": controller 1's Z rotation
    }
    acquire_controllers(true);
    return plat::ok;
}

void poll_controllers(float* view_pitch, float* view_yaw) {
    if (!g_polled_once) {
        g_polled_once = true;
        g_last_action_tick = plat::tick_count();
    }
    // Only the reading is gated; the head tracker and the function values below run every frame.
    if (controllers_acquired && controller_count > 0) {
        plat::joystick::update();
        for (int c = 0; c < controller_count; ++c) {
            plat::joystick::device* d = g_devices[c];
            if (!plat::joystick::attached(d))
                continue;  // not answering: skipped until it does
            const uint16_t flags = controller_stored_flags[c];
            float* v = controller_axis[c];
            for (int a = 0; a < axes_per_controller; ++a) {
                if (!(flags & (1u << a)))
                    continue;
                // Exponential smoothing. A steady raw reading r settles at ±4 × step = ±0.001 ×
                // factor × r. For example, r 1000 with factor 1 reaches 1.0. A negative factor
                // reverses the axis.
                const float step = axis_factor[c][a] * 0.00025f * static_cast<float>(plat::joystick::axis(d, a));
                // X and Z rotation keep the stick's sign; Y, Z and the slider turn it.
                v[a] = (a == 0 || a == 3) ? step + 0.75f * v[a] : 0.75f * v[a] - step;
            }
            bool all_zero = true;
            for (int a = 0; a < axes_per_controller; ++a) {
                // Clamping runs after smoothing, so a held extreme saturates at ±1. The zero test
                // is exact.
                v[a] = std::clamp(v[a], -1.0f, 1.0f);
                all_zero = all_zero && v[a] == 0.0f;
            }
            // Nothing shown clears joystick_live once set, so this gate only holds until the first
            // movement.
            if (!joystick_live && all_zero)
                continue;  // sticks resting at 0: buttons and hat wait
            joystick_live = 1;
            const uint32_t now = tick_ms;
            for (int b = 0; b < controller_buttons; ++b) {
                if (!plat::joystick::button(d, b))
                    continue;
                // Same coding as button_assignment: controller 1, button 0 gives 257.
                const uint16_t code = static_cast<uint16_t>(c * 256 + 1 + b);
                // A held button reports on every poll. The handler decides from elapsed_ms, and
                // only an accepted action restarts the clock.
                if (joystick_button_handler && joystick_button_handler(code, now - g_last_action_tick))
                    g_last_action_tick = now;
            }
            if ((flags & controller_has_hat) && view_pitch && view_yaw) {
                const uint32_t h = plat::joystick::hat(d, 0);
                // The hat is in hundredths of a degree, so the centred value fails this test.
                // Dividing by 5729.578 gives radians. For example, 9000 (right) gives π/2, which
                // lowers yaw by smoothed_step and leaves pitch unchanged.
                if (h <= 36000) {
                    const float a = static_cast<float>(h) / 5729.578f;
                    *view_yaw -= std::sin(a) * smoothed_step;
                    *view_pitch += std::cos(a) * smoothed_step;
                }
            }
        }
    }
    // Runs after the hat, so a delivering tracker overrides the hat's turn.
    if (headtracker_running && headtracker_tracking)
        headtracker_poll(view_yaw, view_pitch);

    // Cleared each frame, so unassigned, disabled or malformed functions read inactive and 0.
    for (int k = 0; k < axis_function_count; ++k) {
        axis_function_active[k] = 0;
        axis_function_value[k] = 0.0f;
    }
    if (!joystick_live)
        return;
    for (int k = 0; k < axis_function_count; ++k) {
        const uint16_t code = axis_assignment[k];
        if (code == 0)
            continue;
        // 260 gives controller 1, index 3 (Z rotation). 256 gives index -1, which is rejected.
        const int c = code / 256;
        const int a = code % 256 - 1;
        if (c >= max_controllers || a < 0 || a >= axes_per_controller)
            continue;
        // Tested against the stored flags, not the detected ones.
        if (controller_stored_flags[c] & (1u << a)) {
            axis_function_active[k] = 1;
            axis_function_value[k] = controller_axis[c][a];
        }
    }
}

plat::result acquire_controllers(bool acquire) {
    // SDL reads a controller whenever it is open; acquiring only decides
    // whether the frame reads them.
    controllers_acquired = acquire ? 1 : 0;
    // Always ok.
    return plat::ok;
}

int32_t controller_name(char* out, int32_t n, int32_t size) {
    if (!out || size <= 0)
        return 0;
    // Cleared first, so every failure after this point leaves an empty string. snprintf truncates
    // to size - 1 characters.
    out[0] = 0;
    if (n < 0 || n >= controller_count || !g_devices[n])
        return 0;
    std::snprintf(out, static_cast<size_t>(size), "Settings for %s", plat::joystick::name(g_devices[n]));
    return 1;
}

bool poll_controller(int32_t d, controller_state* state) {
    if (!state)
        return false;
    *state = controller_state{};
    if (d < 0 || d >= controller_count || d >= max_controllers)
        return false;
    plat::joystick::device* dev = g_devices[d];
    // Updates by itself, so it works whether or not the controllers are acquired.
    plat::joystick::update();
    if (!plat::joystick::attached(dev))
        return false;
    const int axes = plat::joystick::axes(dev);
    for (int a = 0; a < axes_per_controller && a < axes; ++a)
        state->axes[a] = plat::joystick::axis(dev, a);
    if (plat::joystick::hats(dev) > 0)
        state->hat = plat::joystick::hat(dev, 0);
    const int buttons = plat::joystick::buttons(dev);
    for (int b = 0; b < controller_state_buttons && b < buttons; ++b)
        state->buttons[b] = plat::joystick::button(dev, b) ? 0x80 : 0;
    return true;
}

// Undoes init_input in reverse order.
plat::result release_input() {
    acquire_controllers(false);
    clear_devices();
    if (g_joystick_started) {
        plat::joystick::shutdown();
        g_joystick_started = false;
    }
    headtracker_stop();
    return plat::ok;
}

// Compares 16 bytes; a null pointer on either side gives false.
bool guid_equal(const uint8_t* a, const uint8_t* b) { return a && b && std::memcmp(a, b, 16) == 0; }
