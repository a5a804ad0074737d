// "Boat and realism settings": option boxes over realism, autopilot and
// display, and the own boat's dampening and heel stability.
#include <cmath>
#include <cstdio>

#include "app/boat_dialogs.h"
#include "app/world_boats.h"
#include "app/world_state.h"
#include "boats/boat.h"
#include "core/options.h"
#include "gui/gui.h"

namespace {

// The option boxes in build order: column A, then B, then C, rows 1-6.
struct option_box {
    const char* caption;
    uint8_t option_set::*option;
};
constexpr int option_box_count = 18;
const option_box option_boxes[option_box_count] = {
    {"Realistic boat speed", &option_set::realistic_boat_speed},
    {"Realistic pilot view", &option_set::realistic_pilot_view},
    {"Realistic boat scale", &option_set::realistic_boat_scale},
    {"Sink when collided", &option_set::sink_when_collided},
    {"Capsize when tilted", &option_set::capsize_when_tilted},
    {"Check object collision", &option_set::check_object_collision},
    {"Collision course horn", &option_set::collision_course_horn},
    {"Avoid land collision", &option_set::avoid_land_collision},
    {"Avoid sailing into wind", &option_set::avoid_sailing_into_wind},
    {"Round waypoints", &option_set::round_waypoints},
    {"Loop waypoints", &option_set::loop_waypoints},
    {"Autopilot by default", &option_set::autopilot_by_default},
    {"Hide water in cabin", &option_set::hide_water_in_cabin},
    {"Show tool tips", &option_set::show_tool_tips},
    {"Show boat names", &option_set::show_boat_names},
    {"Show reflections", &option_set::show_reflections},
    {"Show particles", &option_set::show_particles},
    {"Use boat LOD", &option_set::use_boat_lod},
};
constexpr int scale_box = 2;  // "Realistic boat scale"
constexpr int lod_box = 17;   // "Use boat LOD"
constexpr float column_x[3][2] = {{-0.89f, -0.3f}, {-0.3f, 0.3f}, {0.3f, 0.85f}};
constexpr float row_y[6] = {0.68f, 0.53f, 0.38f, 0.23f, 0.08f, -0.07f};

// The sliders: label text and placement of label and slider.
struct slider_def {
    const char* plain;
    const char* format;
    float x1, x2, label_y1;
};
const slider_def sliders[boat_settings_slider_count] = {
    {"Yaw dampening", "Yaw dampening %3.1f", -0.85f, -0.33f, -0.25f},
    {"Pitch dampening", "Pitch dampening %3.1f", -0.85f, -0.33f, -0.45f},
    {"Roll dampening", "Roll dampening %3.1f", -0.85f, -0.33f, -0.65f},
    {"Innertial heel stability", "Innertial heel stability %3.1f", -0.25f, 0.3f, -0.45f},
    {"Sail heel stability", "Sail heel stability %3.1f", -0.25f, 0.3f, -0.65f},
};
constexpr int inertial_heel = 3;

float* boat_value(int32_t k, int32_t b) {
    switch (k) {
    case 0: return boat_yaw_damping_ptr(b);
    case 1: return boat_pitch_damping_ptr(b);
    case 2: return boat_roll_damping_ptr(b);
    case 3: return boat_inertial_heel_ptr(b);
    case 4: return boat_sail_heel_ptr(b);
    default: return nullptr;
    }
}

// The window's own slots.
enum settings_slot {
    slot_box = 0,                                  // 0-17 the option boxes
    slot_label = option_box_count,                 // 18-22 the slider labels
    slot_slider = slot_label + boat_settings_slider_count,  // 23-27 the sliders
    slot_heading = slot_slider + boat_settings_slider_count,  // 28
    slot_save,                                     // 29
    slot_water_tab, slot_boat_tab, slot_others_tab, // 30-32
    slot_own_number,                               // 33 the own-boat number last shown (-1: none yet)
    slot_own_serial,                               // 34 the own boat's serial last shown (0: none)
};

// Truncated toward zero; what a slider cannot show ends at its ends.
int32_t slider_position(float v) {
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

void set_label(gui_window* w, int32_t k, float value) {
    gui_rect* r = w->state[slot_label + k].rect;
    if (!r)
        return;
    char text[64];
    std::snprintf(text, sizeof text, sliders[k].format, static_cast<double>(value));
    r->set_text(text);
}

void build(gui_window* w) {
    w->clear();
    w->visible = 1;
    w->create(-0.89f, -0.83f, 0.89f, 0.91f, style_dialog, true);
    w->set_caption("Boat and realism settings");
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    for (int i = 0; i < option_box_count; ++i) {
        const float* x = column_x[i / 6];
        const float y1 = row_y[i % 6];
        gui_rect* r = w->add_rect(x[0], y1, x[1], y1 + 0.1f, kind_latching_button, option_boxes[i].caption);
        if (r)
            r->set_flag(flag_on, options.*option_boxes[i].option != 0);
        w->state[slot_box + i].rect = r;
    }
    w->state[slot_water_tab].rect = w->add_rect(-0.85f, -0.93f, -0.55f, -0.83f, kind_text_button, "Water");
    w->state[slot_boat_tab].rect = w->add_rect(-0.5f, -0.93f, -0.2f, -0.83f, kind_text_button, "Boat");
    w->state[slot_others_tab].rect = w->add_rect(-0.15f, -0.93f, 0.15f, -0.83f, kind_text_button, "Others");
    for (int k = 0; k < boat_settings_slider_count; ++k) {
        const slider_def& s = sliders[k];
        w->state[slot_label + k].rect = w->add_rect(s.x1, s.label_y1, s.x2, s.label_y1 + 0.1f, kind_label, s.plain);
        gui_window* c = w->add_window();
        if (c)
            c->create(s.x1, s.label_y1 - 0.1f, s.x2, s.label_y1, style_horizontal_slider, true);
        w->state[slot_slider + k].window = c;
    }
    w->state[slot_heading].rect = w->add_rect(0.35f, -0.6f, 0.85f, -0.5f, kind_caption_text, "No boat selected");
    w->state[slot_save].rect = w->add_rect(0.35f, -0.75f, 0.85f, -0.65f, kind_push_button, "Save boat config");
    w->custom_draw = 1;
    // The first draw shows the own boat.
    w->state[slot_own_number].integer = -1;
    w->state[slot_own_serial].integer = 0;
}

// Each frame: the readouts follow the own boat. A new own boat under the
// same number (a boat below it removed, a peer's boat list) is noticed by
// its serial: a new record may have the address of one deleted.
void draw(gui_window* w) {
    const int32_t own = get_own_boat_number();
    const boat* record = own > 0 ? get_boat(own - 1) : nullptr;
    const int32_t serial = record ? record->serial : 0;
    if (own == w->state[slot_own_number].integer && serial == w->state[slot_own_serial].integer)
        return;
    w->state[slot_own_number].integer = own;
    w->state[slot_own_serial].integer = serial;
    gui_rect* heading = w->state[slot_heading].rect;
    const char* name = own > 0 ? get_boat_name(own - 1) : nullptr;
    if (!name) {
        if (heading)
            heading->set_text("No boat selected");
        for (int k = 0; k < boat_settings_slider_count; ++k)
            if (gui_rect* r = w->state[slot_label + k].rect)
                r->set_text(sliders[k].plain);
        return;
    }
    if (heading) {
        char text[96];
        std::snprintf(text, sizeof text, "Boat is %s", name);
        heading->set_text(text);
    }
    for (int k = 0; k < boat_settings_slider_count; ++k) {
        const float* v = boat_value(k, own - 1);
        if (!v)
            continue;
        set_label(w, k, *v);
        if (gui_window* s = w->state[slot_slider + k].window)
            s->set_slider_value(slider_position(boat_settings_slider_of(k, *v)));
    }
}

void drag(gui_window* w) {
    const int32_t own = get_own_boat_number();
    if (own <= 0 || !get_boat(own - 1))
        return;
    const gui_window* moved = w->clicked_window();
    for (int k = 0; moved && k < boat_settings_slider_count; ++k) {
        if (moved != w->state[slot_slider + k].window)
            continue;
        const float value = boat_settings_value_of(k, static_cast<float>(moved->get_slider_value()));
        if (float* v = boat_value(k, own - 1))
            *v = value;
        set_label(w, k, value);
    }
    boat_apply_dampening(own - 1);
}

void request(uint8_t dialog_request_flags::*flag) {
    dialog_requests.*flag = 1;
    dialog_requests.pending = 1;
}

bool box_on(gui_window* w, int i) {
    const gui_rect* r = w->state[slot_box + i].rect;
    return r && r->flag(flag_on);
}

void click(gui_window* w) {
    const gui_rect* c = w->clicked_rect();
    auto is = [&](int slot) { return c && c == w->state[slot].rect; };
    if (is(slot_water_tab)) {
        request(&dialog_request_flags::water_settings);
    } else if (is(slot_boat_tab)) {
        request(&dialog_request_flags::boat_settings);
    } else if (is(slot_others_tab)) {
        request(&dialog_request_flags::land_settings);
    } else if (is(slot_save)) {
        // The own boat's boat.cfg gets its AutoSave block; without an own
        // boat nothing is written.
        autosave_own_dampening();
    } else if (is(slot_box + scale_box)) {
        options.realistic_boat_scale = box_on(w, scale_box) ? 1 : 0;
        apply_world_scale_option();
        // Each does nothing while the start screen is up.
        rebuild_wave_spectrum();
        reload_all_models();
        reload_land();
    } else if (is(slot_box + lod_box)) {
        options.use_boat_lod = box_on(w, lod_box) ? 1 : 0;
        // Every boat loads its far model, or releases it, at once.
        reload_reflective_hulls();
    } else {
        // Any other click takes the sixteen plain options from their boxes.
        for (int i = 0; i < option_box_count; ++i)
            if (i != scale_box && i != lod_box)
                options.*option_boxes[i].option = box_on(w, i) ? 1 : 0;
    }
}

}  // namespace

float boat_settings_slider_of(int32_t k, float value) {
    return k == inertial_heel ? value * 10.0f + 127.5f : value * 20.0f;
}

float boat_settings_value_of(int32_t k, float slider) {
    return k == inertial_heel ? (slider - 127.5f) * 0.1f : slider * 0.05f;
}

int32_t boat_settings_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build(w); break;
    case msg_click: click(w); break;
    case msg_draw: draw(w); break;
    case msg_child_dragged: drag(w); break;
    default: break;
    }
    return 0;
}
