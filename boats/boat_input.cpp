#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boats/weapon.h"
#include "state/map_geometry.h"
#include "state/program_state.h"
#include "state/route.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/key_table.h"
#include "core/options.h"
#include "devices/controllers.h"
#include "devices/mouse.h"
#include "devices/sound.h"
#include "graphics/camera.h"
#include "graphics/frame.h"
#include "graphics/shierarchy.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window.h"
#include "world/floater.h"

// The pilot's input to the own boat: the key commands, the mouse drags on
// helm, rudders, sails and panel controls, and what a press over the 3D
// view picks.

namespace {

constexpr float throttle_step = 10.0f;
constexpr float throttle_limit = 100.0f;
constexpr float rudder_key_step = 0.1f;
constexpr float pitch_key_step = 0.1f;
constexpr uint32_t horn_ms = 1000;
// Page Up / Page Down on a diving boat: the ballast rate's step, as the
// controller's FILL and EMPTY BALLAST buttons step it.
constexpr float ballast_key_step = 0.1f;
// The air valve lever: the rate per unit of vertical drag (a fifth of the
// drag opens it fully, as the throttle lever's).
constexpr float air_valve_gain = 5.0f;
// The "Ballast Pressure" axis acts beyond this much off its centre.
constexpr float ballast_axis_rest = 0.1f;
// A peer's boat: its states come every 300 ms; a jump further than this
// margin plus the sent speed and this much more, over the time since the
// state before, is further than the boat could have sailed.
constexpr float remote_state_period_s = 0.3f;
constexpr float remote_reach_margin_m = 20.0f;
constexpr float remote_reach_speed = 10.0f;

// Axis functions of the game controllers whose activity flags a mouse
// drag clears, so that the controller does not override the drag.
enum : int { axis_rudder = 0, axis_elevator = 1, axis_engine = 2, axis_sails = 3, axis_all_engines = 7,
             axis_left = 8, axis_right = 9, axis_bow = 10, axis_stern = 11, axis_ballast = 12 };

void clear_axis(int function) {
    if (function >= 0 && function < axis_function_count)
        axis_function_active[function] = 0;
}

void play(sound_buffer* b) { sound_play_from_start(b); }
void click() { play(sound_slots[sound_click]); }

float clamp_throttle(float t) { return std::clamp(t, -throttle_limit, throttle_limit); }

// Drag amount of a panel control (percent) from the mouse's steering value.
float drag_throttle(float h) { return clamp_throttle(h * 500.0f); }

void status(const char* text) { plat::copy_bounded(status_text, text); }

}  // namespace

namespace {

// The boat's own cockpit panel: a left-button press there records the
// pressed item's kind.
bool own_panel_click(boat& b, int32_t x, int32_t y, int32_t* instrument) {
    return b.cockpit && b.cockpit->click(x, y, instrument);
}

}  // namespace

bool (*open_panel_click)(int32_t x, int32_t y, int32_t* instrument) = nullptr;
bool (*boat_panel_click)(boat& b, int32_t x, int32_t y, int32_t* instrument) = own_panel_click;
void (*open_panel_reset)() = nullptr;
int32_t open_panel = 0;

// ---------------------------------------------------------------- keys

void boat::on_key(uint32_t message, uintptr_t key) {
    if (message != plat::wm::keydown)
        return;
    // The window layer translates one input event at a time, so the key
    // state while its message is handled is the state the message was made
    // with.
    const bool shift = plat::key_is_down(plat::vk::shift);
    const bool ctrl = plat::key_is_down(plat::vk::control);
    run_command(find_key_command(key_handler::boat, static_cast<int32_t>(key), shift, ctrl));
}

void boat::run_command(key_command command) {
    auto step_throttle = [this](float& target, float by) {
        target = clamp_throttle(target + by);
        throttle_change_ms = tick_ms;
    };
    auto winch = [this] { play(sounds[sound_winch].buffer); };
    // A diving boat without sails works its ballast with Page Up and Page
    // Down, the keys that set and take in the main sail of a sailing boat.
    const bool ballast_keys = has_elevator != 0 && !has_sails;
    auto steer = [this](float dir) {
        rudder_input = std::clamp(rudder_input + dir * rudder_key_step, -1.0f, 1.0f);
        rudder_change_ms = tick_ms;
    };
    auto thrust = [this](float& thruster, float dir) {
        thruster = std::clamp(thruster + dir * smoothed_step, -1.0f, 1.0f);
        thruster_change_ms = tick_ms;
    };
    auto pitch = [this](float by) {
        pitch_input = std::clamp(pitch_input + by, -1.0f, 1.0f);
        pitch_change_ms = tick_ms;
    };
    auto view = [this](int n) {
        goto_viewpoint(n);
        click();
        std::snprintf(status_text, sizeof status_text, "Viewpoint %d", n);
    };

    switch (command) {
    case key_command::shoot: fire_station(); return;
    case key_command::select_weapon: select_next_station(false); return;
    case key_command::centre_helm:
        rudder_input = 0;
        pitch_input = 0;
        buoyancy_trim = 0;
        ballast_rate = 0;
        throttle_left = throttle_right = throttle;
        bow_thruster = stern_thruster = 0;
        throttle_change_ms = rudder_change_ms = pitch_change_ms = thruster_change_ms = tick_ms;
        return;
    case key_command::left_engine_up: step_throttle(throttle_left, throttle_step); return;
    case key_command::left_engine_down: step_throttle(throttle_left, -throttle_step); return;
    case key_command::right_engine_up: step_throttle(throttle_right, throttle_step); return;
    case key_command::right_engine_down: step_throttle(throttle_right, -throttle_step); return;
    case key_command::both_engines_up:
    case key_command::rpm_up: step_throttle(throttle, throttle_step); return;
    case key_command::both_engines_down:
    case key_command::rpm_down: step_throttle(throttle, -throttle_step); return;
    case key_command::rpm_zero:
        throttle = throttle_left = throttle_right = 0;
        throttle_change_ms = tick_ms;
        return;
    case key_command::raise_main:
        if (ballast_keys) {
            work_ballast(ballast_key_step);  // blow
        } else {
            unreef_main();
            winch();
        }
        return;
    case key_command::lower_main:
        if (ballast_keys) {
            work_ballast(-ballast_key_step);  // flood
        } else {
            reef_main();
            winch();
        }
        return;
    case key_command::raise_jib:
        unreef_jib();
        winch();
        return;
    case key_command::lower_jib:
        reef_jib();
        winch();
        return;
    case key_command::helm_left: steer(-1.0f); return;
    case key_command::helm_right: steer(1.0f); return;
    case key_command::bow_thruster_left: thrust(bow_thruster, -1.0f); return;
    case key_command::bow_thruster_right: thrust(bow_thruster, 1.0f); return;
    case key_command::stern_thruster_left: thrust(stern_thruster, -1.0f); return;
    case key_command::stern_thruster_right: thrust(stern_thruster, 1.0f); return;
    case key_command::pitch_up: pitch(pitch_key_step); return;
    case key_command::pitch_down: pitch(-pitch_key_step); return;
    case key_command::boat_view_1: view(0); return;
    case key_command::boat_view_2: view(1); return;
    case key_command::boat_view_3: view(2); return;
    case key_command::boat_view_4: view(3); return;
    case key_command::anchor:
        docked = 0;
        anchored = anchored ? 0 : 1;
        play(sounds[sound_anchor].buffer);
        status(anchored ? "Anchor down" : "Anchor up");
        update_anchor_point();
        return;
    case key_command::auto_pilot:
        rudder_input = 0;
        auto_pilot = auto_pilot ? 0 : 1;
        autopilot_course = heading;
        click();
        status(auto_pilot ? "Auto Pilot On" : "Auto Pilot Off");
        return;
    case key_command::dock:
        anchored = anchored ? 0 : 1;
        docked = anchored;
        play(sounds[sound_anchor].buffer);
        status(docked ? "Boat is docked" : "Boat is free");
        update_anchor_point();
        return;
    case key_command::auto_sail:
        auto_sail = auto_sail ? 0 : 1;
        click();
        status(auto_sail ? "Auto Sail On" : "Auto Sail Off");
        return;
    case key_command::horn:
        horn_until_ms = tick_ms + horn_ms;
        net_events |= net_event_horn;
        return;
    case key_command::light:
        click();
        light_on = light_on ? 0 : 1;
        update_light();
        status(light_on ? "Light ON" : "Light OFF");
        return;
    case key_command::fix_boat:
        click();
        status("Boat is fixed");
        halt();
        return;
    default: return;
    }
}

void boat::panel_command(int32_t code) {
    // The switch acts as the key command of the same function would, with
    // the modifiers that command needs; the key state is not consulted.
    // (The air valve, 13, is a lever: the drag works it, see
    // apply_mouse_input.)
    switch (code) {
    case 14: run_command(key_command::auto_pilot); break;
    case 15: run_command(key_command::auto_sail); break;
    case 19: run_command(key_command::anchor); break;
    case 20: run_command(key_command::dock); break;
    case 35: run_command(key_command::light); break;
    default: break;
    }
}

// ---------------------------------------------------------------- mouse drags

void boat::apply_mouse_input() {
    // The drag amounts: h follows the mouse's vertical steering value and v
    // its horizontal one, so that a control dragged up-down (throttles,
    // switches: the up-down cursor) takes the vertical drag and one dragged
    // left-right (helm, rudders, sheets, thrusters) the horizontal drag.
    const float h = mouse.steering_y;
    const float v = mouse.steering_x;
    if (!std::isfinite(h) || !std::isfinite(v))
        return;
    const bool shift = plat::key_is_down(plat::vk::shift);
    const bool ctrl = !shift && plat::key_is_down(plat::vk::control);

    auto drag_main = [this](float by) {
        if (!main_set || auto_sail)
            return;
        main_angle = std::clamp(main_angle - by * 5.0f, -1.5f, 1.5f);
        main_sheet = std::min(1.5f, std::fabs(main_angle));
        clear_axis(axis_sails);
    };
    auto drag_jib = [this](float by) {
        if (!jib_set || auto_sail)
            return;
        jib_angle = std::clamp(jib_angle - by * 5.0f, -1.5f, 1.5f);
        jib_sheet = std::min(1.5f, std::fabs(jib_angle));
        clear_axis(axis_sails);
    };
    auto set_rudder = [this](float r) {
        rudder_input = std::clamp(r, -1.0f, 1.0f);
        rudder_change_ms = tick_ms;
        clear_axis(axis_rudder);
    };

    switch (mouse_mode) {
    case 2: drag_main(v); break;
    case 3: drag_jib(v); break;
    case 4:
    case 1: set_rudder(v * 2.0f); break;
    default: break;
    }

    switch (mouse_instrument) {
    case 9:
        throttle = drag_throttle(h);
        throttle_change_ms = tick_ms;
        clear_axis(axis_engine);
        break;
    case 11: drag_main(v); break;
    case 12: drag_jib(v); break;
    case 18: set_rudder(v); break;
    case 29:
        if (shift) {
            throttle = drag_throttle(h);
            clear_axis(axis_engine);
        } else {
            throttle_left = drag_throttle(h);
            clear_axis(axis_left);
            if (ctrl) {
                throttle_right = drag_throttle(-h);
                clear_axis(axis_right);
            }
        }
        throttle_change_ms = tick_ms;
        break;
    case 13:
        // The air valve lever: dragged up it blows the tanks, down it
        // floods them; it holds the rate while it is held.
        set_ballast(h * air_valve_gain);
        clear_axis(axis_ballast);
        break;
    case 31: set_rudder(v * 5.0f); break;
    case 32:
        bow_thruster = std::clamp(v * 5.0f, -1.0f, 1.0f);
        clear_axis(axis_bow);
        if (ctrl) {
            stern_thruster = std::clamp(-v * 5.0f, -1.0f, 1.0f);
            clear_axis(axis_stern);
        }
        thruster_change_ms = tick_ms;
        break;
    case 36:
        if (std::fabs(v) > 0.05f) {
            const uint8_t up = v > 0.0f ? 1 : 0;
            if (up != spinnaker_set) {
                spinnaker_set = up;
                play(sounds[sound_winch].buffer);
                load_spinnaker();
            }
        }
        break;
    case 37:
        if (main_set) {
            main_sheet = std::clamp(main_sheet + v * 2.0f, 0.0f, 1.5f);
            clear_axis(axis_sails);
        }
        break;
    case 38:
        if (jib_set) {
            jib_sheet = std::clamp(jib_sheet + v * 2.0f, 0.0f, 1.5f);
            clear_axis(axis_sails);
        }
        break;
    case 16:
    case 17:
        // The two sail scale controls: 16 the main sail, 17 the head sail.
        // A sail that is down only rises for a drag upwards.
        if (std::fabs(v) > 0.02f) {
            const bool main = mouse_instrument == 16;
            const bool set = main ? main_set : jib_set;
            if (set || v > 0.0f) {
                const float scale = main ? main_scale : jib_scale;
                if (main)
                    set_main_fraction(scale + v * 2.0f);
                else
                    set_jib_fraction(scale + v * 2.0f);
                play(sounds[sound_winch].buffer);
            }
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- game controllers

void boat::apply_joystick_input() {
    if (!options.joystick_enabled) {
        sail_input = 0.0f;
        return;
    }
    // The value of an axis function that a controller axis drives this
    // frame (and the mouse does not).
    auto axis = [](int function, float* value) {
        if (function < 0 || function >= axis_function_count || !axis_function_active[function])
            return false;
        const float v = axis_function_value[function];
        if (!std::isfinite(v))
            return false;
        *value = std::clamp(v, -1.0f, 1.0f);
        return true;
    };
    float v = 0.0f;
    if (axis(axis_rudder, &v)) {
        rudder_input = v;
        rudder_change_ms = tick_ms;
    }
    if (axis(axis_elevator, &v)) {
        pitch_input = v;
        pitch_change_ms = tick_ms;
    }
    // The throttle axes span full astern .. full ahead.
    if (axis(axis_engine, &v)) {
        throttle = clamp_throttle(v * throttle_limit);
        throttle_change_ms = tick_ms;
    }
    if (axis(axis_all_engines, &v)) {
        throttle = throttle_left = throttle_right = clamp_throttle(v * throttle_limit);
        throttle_change_ms = tick_ms;
    }
    if (axis(axis_left, &v)) {
        throttle_left = clamp_throttle(v * throttle_limit);
        throttle_change_ms = tick_ms;
    }
    if (axis(axis_right, &v)) {
        throttle_right = clamp_throttle(v * throttle_limit);
        throttle_change_ms = tick_ms;
    }
    if (axis(axis_bow, &v)) {
        bow_thruster = v;
        thruster_change_ms = tick_ms;
    }
    if (axis(axis_stern, &v)) {
        stern_thruster = v;
        thruster_change_ms = tick_ms;
    }
    // The sheets: the sail trim eases them out (positive) or hauls them in
    // at the axis's rate while auto sail is off.
    sail_input = axis(axis_sails, &v) ? v : 0.0f;
    // "Ballast Pressure": a stick held off its centre blows (positive) or
    // floods the tanks; at rest it leaves the ballast to the other controls.
    if (axis(axis_ballast, &v) && std::fabs(v) > ballast_axis_rest)
        set_ballast(v);
}

// ---------------------------------------------------------------- picking

void boat::release_mouse() {
    mouse_mode = 0;
    mouse_instrument = 0;
    // The panels' presses end: a pressed button of a mounted screen acts.
    if (cockpit)
        cockpit->reset();
    if (open_panel != 0 && open_panel_reset)
        open_panel_reset();
    plat::set_cursor(plat::cursor_kind::arrow);
}

bool boat::on_mouse(int32_t x, int32_t y, uint32_t flags) {
    release_mouse();
    if (!(flags & plat::mk::lbutton))
        return false;
    vec3 dir, origin;
    if (!main_camera.pick_ray(&dir, &origin, x, y))
        return false;
    const float len = vec3_length(dir);
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    dir = dir * (1.0f / len);

    auto hit = [&](frame* f) {
        mesh* m = nullptr;
        float t = 0.0f;
        return f && f->hit_ray(&dir, &origin, &m, &t);
    };

    // 4. An open panel set takes the press first, and then no helm or
    // rudder behind it is tried.
    bool panel_taken = false;
    if (open_panel != 0 && open_panel_click)
        panel_taken = open_panel_click(x, y, &mouse_instrument);
    if (!panel_taken) {
        mouse_instrument = 0;
        // 5. Helms, then rudders.
        for (frame* f : helm_frame) {
            if (hit(f)) {
                mouse_mode = 1;
                plat::set_cursor(plat::cursor_kind::size_we);
                return true;
            }
        }
        for (frame* f : rudder_frame) {
            if (hit(f)) {
                mouse_mode = 4;
                plat::set_cursor(plat::cursor_kind::size_we);
                return true;
            }
        }
        // 6. The boat's own cockpit panel.
        if (boat_panel_click && boat_panel_click(*this, x, y, &mouse_instrument))
            panel_taken = true;
        else
            mouse_instrument = 0;
    }
    // 7. No panel took the press: the sails. (A press on a panel's mounted
    // screen records no instrument, and the screen keeps the press until
    // the release.)
    if (!panel_taken && mouse_instrument == 0) {
        for (frame* f : main_frame) {
            if (hit(f)) {
                mouse_mode = 2;
                plat::set_cursor(plat::cursor_kind::size_we);
                return true;
            }
        }
        for (frame* f : jib_frame) {
            if (hit(f)) {
                mouse_mode = 3;
                plat::set_cursor(plat::cursor_kind::size_we);
                return true;
            }
        }
        return false;
    }
    // 8. The cursor shows how the pressed control is dragged.
    switch (mouse_instrument) {
    case 9: case 13: case 14: case 15: case 19: case 20: case 29: case 30: case 35:
        plat::set_cursor(plat::cursor_kind::size_ns);
        break;
    case 11: case 12: case 16: case 17: case 18: case 31: case 32: case 33: case 36: case 37: case 38:
        plat::set_cursor(plat::cursor_kind::size_we);
        break;
    default: break;
    }
    // The panel's switches act once, on the press.
    panel_command(mouse_instrument);
    return true;
}

void boat::goto_viewpoint(int32_t i) {
    if (i < 0 || i >= view_count || i >= boat_view_slots || !eye_frame)
        return;
    eye_frame->set_position(views[i].x, views[i].y, views[i].z);
}

// ---------------------------------------------------------------- pilot figures

void boat::animate_pilot() {
    const int32_t count = std::clamp(pilot_count, 0, boat_max_pilots);
    for (int32_t i = 0; i < count; ++i) {
        pilot_figure* p = pilots[i];
        if (!p)
            continue;
        // The channels in order: steer, throttle, main sheet, jib sheet,
        // main scale, jib scale; each with its gain (0: off) and range.
        struct channel {
            const float* value;
            float gain, from, to;
        } ch[6] = {
            {p->steer_value, p->scale_steer, p->steer0, p->steer1},
            {p->throttle_value, p->scale_throt, p->throt0, p->throt1},
            {p->main_sheet_value, p->scale_sailb, p->sailb0, p->sailb1},
            {p->jib_sheet_value, p->scale_sails, p->sails0, p->sails1},
            {p->main_scale_value, p->scale_sailb, p->reefb0, p->reefb1},
            {p->jib_scale_value, p->scale_sails, p->reefs0, p->reefs1},
        };
        // Thresholds: the helm in rudder units, the throttle in percent, the
        // sheets in radians (0.1) and the sail scales in fractions (0.01: a
        // reef step near the smallest scale is about 0.03).
        static const float threshold[6] = {0.02f, 1.0f, 0.1f, 0.1f, 0.01f, 0.01f};
        for (int c = 0; c < 6; ++c) {
            if (!ch[c].value || ch[c].gain == 0.0f)
                continue;
            const float v = *ch[c].value;
            if (!std::isfinite(v))
                continue;
            const float lo = std::min(ch[c].from, ch[c].to), hi = std::max(ch[c].from, ch[c].to);
            if (std::fabs(v - p->applied[c]) <= threshold[c])
                continue;
            if (c < 2) {
                // Steer and throttle show the value at once: the range's
                // middle at 0, the gain spreading the value over the range.
                float shown = v;
                const float loop = p->loop1 - p->loop0;
                if (p->auto_loop && c == 0 && loop > 0.0f)
                    shown = std::fmod(v, loop);
                const float t = (ch[c].gain * shown + ch[c].from + ch[c].to) * 0.5f;
                if (std::isfinite(t))
                    p->anim_time = std::clamp(t, lo, hi);
                p->applied[c] = v;
                p->changed_ms = tick_ms;
            } else {
                // The sheets and scales are worked: the animation runs toward
                // the end of the range the value moves to, and the value
                // counts as applied when it gets there.
                const bool up = v > p->applied[c];
                const float step = p->fps * smoothed_step;
                const float from = std::clamp(p->anim_time, lo, hi);
                const float t = std::clamp(from + (up ? step : -step), lo, hi);
                p->anim_time = t;
                if (up ? t >= hi : t <= lo)
                    p->applied[c] = v;
            }
        }
        if (p->model)
            p->model->set_time(p->anim_time);
    }
}

// ---------------------------------------------------------------- remote state

void boat::follow_remote_state() {
    // A state taken in at the end of the last frame is followed (and its
    // shot fired) even when this frame began more than the limit later: on
    // a busy machine one frame may take seconds.
    if (!remote.fresh && static_cast<int32_t>(tick_ms - animation_end_ms) >= 0) {
        // Back to local control, at rest with the engine stopped: nobody
        // drives the boat of a peer that went quiet.
        animation = 0;
        remote = remote_boat_state{};
        remote_correction = vec3{};
        speed = lateral_speed = 0.0f;
        throttle = throttle_left = throttle_right = 0.0f;
        return;
    }
    remote_boat_state& r = remote;
    auto ok = [](float v) { return std::isfinite(v); };

    // 1. A new state: the step to its position, taken over the next 300 ms
    // (hold_remote_motion), or, when the boat jumped further than it could
    // have sailed since the state before, the boat is set there at once.
    // Its speed and heading are the sender's (hold_remote_motion).
    if (r.fresh && body_frame) {
        r.fresh = 0;
        float column = 0, row = 0;
        map_position(&column, &row);
        const float cell = get_map_cell_size() > 0.0f ? get_map_cell_size() : 1.0f;
        vec3 gap{(r.map_x - column) * cell, 0.0f, (r.map_y - row) * cell};
        // In the air the height follows too; on and under the water the
        // boat floats or dives by itself.
        if (motion_mode() == boat_motion::flying && ok(r.height))
            gap.y = r.height - body_frame->world_position().y;
        const float distance = vec3_length(gap);
        const float sent_speed = ok(r.speed) ? std::fabs(r.speed) : 0.0f;
        const float reach = remote_reach_margin_m + (sent_speed + remote_reach_speed) *
                                                        std::max(r.interval_s, remote_state_period_s) *
                                                        std::max(time_scale, 1.0f);
        if (!ok(distance)) {
            remote_correction = vec3{};
        } else if (r.place || distance > reach) {
            const vec3 p = body_frame->local_position() + gap;
            body_frame->set_position(p.x, p.y, p.z);
            remote_correction = vec3{};
        } else {
            remote_correction = gap;
        }
        r.place = 0;
    }
    // 2. The controls meet halfway.
    if (ok(r.pitch_input))
        pitch_input = std::clamp((pitch_input + r.pitch_input) * 0.5f, -1.0f, 1.0f);
    if (ok(r.rudder_input))
        rudder_input = std::clamp((rudder_input + r.rudder_input) * 0.5f, -1.0f, 1.0f);
    if (ok(r.throttle))
        throttle = clamp_throttle((throttle + r.throttle) * 0.5f);

    // 3. The switches of the flag word.
    const uint32_t f = r.flags;
    const uint8_t now_anchored = (f & remote_anchored) ? 1 : 0;
    const uint8_t now_docked = (f & remote_docked) ? 1 : 0;
    if (now_anchored != anchored || now_docked != docked) {
        anchored = now_anchored;
        docked = now_docked;
        update_anchor_point();
    }
    auto_sail = (f & remote_auto_sail) ? 1 : 0;
    auto_pilot = (f & remote_auto_pilot) ? 1 : 0;
    if (((f & remote_capsizing) != 0) != (capsized != 0))
        capsize();
    if (((f & remote_light) != 0) != (light_on != 0)) {
        light_on = light_on ? 0 : 1;
        update_light();
    }
    if (!has_elevator && ((f & remote_submerged) != 0) != (submerged != 0))
        toggle_submerged();
    if (((f & remote_spinnaker) != 0) != (spinnaker_set != 0)) {
        spinnaker_set = spinnaker_set ? 0 : 1;
        load_spinnaker();
    }
    const int32_t count = std::clamp(store_count, 0, boat_max_stations);
    if (r.station >= 0 && r.station <= count)
        current_station = r.station;

    // 4. The current station turns as the sender's does; when the sender
    // fired, it stands where the sender's stood and fires once here.
    weapon* w = current_station_weapon();
    if (w) {
        if (ok(r.station_values[2]))
            w->target_yaw = r.station_values[2];
        if (ok(r.station_values[3]))
            w->target_pitch = r.station_values[3];
    }
    if (r.events & remote_fired) {
        if (w) {
            w->set_aim(r.station_values[0], r.station_values[1]);
            fire_station();
        }
    }
    // 5. The horn, the firing state (a change clears the station's target:
    // the sender aims), the sender's animation switch and the main sail.
    // The animation switch sets the scene-wide limit; the status line is
    // the own copy's, so it says nothing about a peer's switch.
    if (r.events & remote_horn)
        horn_until_ms = tick_ms + horn_ms;
    r.events = 0;
    const uint8_t now_firing = (f & remote_firing) ? 1 : 0;
    if (now_firing != firing) {
        firing = now_firing;
        if (w)
            w->target = nullptr;
    }
    const uint8_t now_animation = (f & remote_animation) ? 1 : 0;
    if (now_animation != remote_animation_bit) {
        remote_animation_bit = now_animation;
        animation_limit = now_animation ? 1000000.0f : 0.0f;
    }
    if (main_set && !(f & remote_main_up))
        set_main_fraction(0.0f);

    // 6. The sheets meet halfway (the sail trim swings each sail within its
    // sheet on the local wind); the next waypoint as sent.
    if (ok(r.main_sheet))
        main_sheet = std::clamp((main_sheet + r.main_sheet) * 0.5f, 0.0f, 1.5f);
    if (ok(r.jib_sheet))
        jib_sheet = std::clamp((jib_sheet + r.jib_sheet) * 0.5f, 0.0f, 1.5f);
    if (r.waypoint >= 0 && r.waypoint <= waypoint_count)
        next_waypoint = r.waypoint;
}

void boat::hold_remote_motion() {
    if (!animation || !body_frame || !model_frame)
        return;
    remote_boat_state& r = remote;
    // The sender's speed, straight ahead: the force model's turn and drift
    // would make this copy's view of the boat differ from the sender's. A
    // short time after the last state the boat holds still where it is,
    // its engine stopped.
    r.held_s += frame_step;
    if (r.held_s > remote_hold_s) {
        r.speed = 0.0f;
        r.throttle = 0.0f;
        remote_correction = vec3{};
    }
    speed = speed_within_reach(r.speed);
    lateral_speed = 0.0f;
    yaw_rate = 0.0f;
    body_frame->yaw_rate = 0.0f;
    const boat_motion mode = motion_mode();
    if (mode == boat_motion::floating || mode == boat_motion::flying || mode == boat_motion::diving)
        body_frame->set_velocity(0.0f, 0.0f, speed);
    // The sender's heading: the body turns about its own up axis by what
    // its hull lacks.
    if (std::isfinite(r.heading)) {
        const mat4& m = model_frame->world;
        const float now = std::atan2(m.m[2][0], m.m[2][2]);
        const float d = std::remainder(r.heading - now, 2.0f * 3.14159265358979f);
        if (std::isfinite(d) && d != 0.0f)
            body_frame->rotate(d, 0.0f, 0.0f);
        heading = std::remainder(r.heading, 2.0f * 3.14159265358979f);
    }
    // The step toward the latest state's position, spread over the state
    // period in real time: it moves the boat, not its speed.
    if (remote_correction.x != 0.0f || remote_correction.y != 0.0f || remote_correction.z != 0.0f) {
        const float share = std::clamp(frame_step / remote_state_period_s, 0.0f, 1.0f);
        const vec3 s = remote_correction * share;
        const vec3 p = body_frame->local_position() + s;
        body_frame->set_position(p.x, p.y, p.z);
        remote_correction = remote_correction - s;
        if (vec3_length(remote_correction) < 1e-3f)
            remote_correction = vec3{};
    }
}
