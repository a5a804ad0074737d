/*
 * Turns controller buttons into game actions. joystick_button_action scans button_assignment for
 * the polled code and hands the matching index to run_joystick_action. That function either sends
 * a keydown to the own boat or to the scene, or changes the own boat's throttle, thrusters or
 * ballast directly and stamps the change time with tick_ms. The time since the last handled button
 * decides whether one-shot actions fire, while the stepping actions act on every call.
 */
#include "app/joystick_actions.h"

#include <algorithm>

#include "app/app.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "devices/controllers.h"
#include "gui/gui.h"
#include "windows/input_dialogs.h"
#include "platform/messages.h"
#include "scene/scene.h"

namespace {

// The throttle percent added per poll; the throttles are clamped to -100..100, so ten polls take a
// throttle from 0 to full.
constexpr float throttle_step = 10.0f;
// The ballast moved per poll; fill_ballast passes it negated and empty_ballast as it is.
constexpr float ballast_step = 0.1f;

// Enumerator k is the action stored in button_assignment slot k, so inserting an entry shifts
// every later binding. compass to graphics must stay contiguous and in the order of the key table
// in run_joystick_action.
enum action : int32_t {
    shoot, select_weapon, telescope, reverse, lights, horn, throttle_up, throttle_down, fill_ballast,
    empty_ballast, left_bow_thruster, right_bow_thruster, left_stern_thruster, right_stern_thruster, compass,
    panel, sails, dive, map, gps, radar, echo_sounder, weather, boats, graphics, pilot_view, chase_view,
    left_throttle_up, left_throttle_down, right_throttle_up, right_throttle_down,
};

void boat_key(boat* b, int32_t key) {
    if (b)
        b->on_key(plat::wm::keydown, static_cast<uintptr_t>(key));
}

void scene_key(int32_t key) {
    scene.handle_key(main_window, plat::wm::keydown, static_cast<uintptr_t>(key), 0);
}

void step_thruster(boat& b, float& thruster, float by) {
    // The clamp keeps a thruster in -1..1, so a held button at the limit only refreshes the time
    // stamp.
    thruster = std::clamp(thruster + by, -1.0f, 1.0f);
    b.thruster_change_ms = tick_ms;
}

void step_throttle(boat& b, float& throttle, float by) {
    // Same pattern for a throttle, clamped to -100..100 percent.
    throttle = std::clamp(throttle + by, -100.0f, 100.0f);
    b.throttle_change_ms = tick_ms;
}

}  // namespace

bool joystick_button_action(uint16_t code, uint32_t elapsed_ms) {
    // Code 0 would match every unbound slot, so it returns before the scan.
    if (gui_root.style == style_one_screen || code == 0)
        return false;
    // Only the first 31 entries are actions; the rest of the table is kept
    // for the settings file.
    for (int32_t k = 0; k < joystick_action_count && k < assignment_count; ++k) {
        // The first matching slot wins, so a code bound twice runs only the lower-numbered action.
        if (button_assignment[k] == code) {
            run_joystick_action(k, elapsed_ms);
            return true;
        }
    }
    return false;
}

void run_joystick_action(int32_t a, uint32_t elapsed_ms) {
    // Strictly greater: exactly 200 ms after the last handled button a one-shot action is still
    // skipped.
    const bool once = elapsed_ms > joystick_repeat_guard_ms;
    boat* own = scene.own_boat;
    switch (a) {
    // Shoot and the two throttle keys have no once guard, so a held button sends its key on every
    // poll.
    case shoot: boat_key(own, plat::vk::back); return;
    case select_weapon:
        if (once && own)
            own->select_next_station(false);
        return;
    case telescope:
        if (once)
            scene_key('T');
        return;
    case reverse:
        // Stamped on every poll while the button is held; the boat gets no key for this action.
        if (own)
            own->reverse_change_ms = tick_ms;
        return;
    case lights:
        if (once)
            boat_key(own, 'L');
        return;
    case horn:
        if (once)
            boat_key(own, 'H');
        return;
    case throttle_up: boat_key(own, plat::vk::add); return;
    case throttle_down: boat_key(own, plat::vk::subtract); return;
    case fill_ballast:
        if (own)
            own->work_ballast(-ballast_step);
        return;
    case empty_ballast:
        if (own)
            own->work_ballast(ballast_step);
        return;
    case left_bow_thruster:
        if (own)
            step_thruster(*own, own->bow_thruster, -smoothed_step);
        return;
    case right_bow_thruster:
        if (own)
            step_thruster(*own, own->bow_thruster, smoothed_step);
        return;
    case left_stern_thruster:
        if (own)
            step_thruster(*own, own->stern_thruster, smoothed_step);
        return;
    case right_stern_thruster:
        if (own)
            step_thruster(*own, own->stern_thruster, -smoothed_step);
        return;
    case compass:
    case action::panel:
    case sails:
    case dive:
    case map:
    case gps:
    case radar:
    case echo_sounder:
    case weather:
    case boats:
    case graphics: {
        // Indexed by a - compass, so the order must follow the enum; e.g. radar is compass + 6 and
        // sends 'R', graphics is compass + 10 and sends 'O'.
        static const char keys[] = {'C', 'P', 'S', 'D', 'M', 'G', 'R', 'E', 'W', 'B', 'O'};
        if (once)
            scene_key(keys[a - compass]);
        return;
    }
    case pilot_view:
        // The two view switches also need an own boat, unlike the other scene keys.
        if (own && once)
            scene_key(plat::vk::f1);
        return;
    case chase_view:
        // f1 + 1 is the next function key after the pilot view's.
        if (own && once)
            scene_key(plat::vk::f1 + 1);
        return;
    case left_throttle_up:
        if (own)
            step_throttle(*own, own->throttle_left, throttle_step);
        return;
    case left_throttle_down:
        if (own)
            step_throttle(*own, own->throttle_left, -throttle_step);
        return;
    case right_throttle_up:
        if (own)
            step_throttle(*own, own->throttle_right, throttle_step);
        return;
    case right_throttle_down:
        if (own)
            step_throttle(*own, own->throttle_right, -throttle_step);
        return;
    // Indices outside 0..30 land here and do nothing.
    default: return;
    }
}
