// The radar unit's window: the screen on the left, a column of twelve keys
// and the knob on the right, and what they do to the radar's state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/resources.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/gps.h"
#include "instruments/radar.h"

namespace {

constexpr float pi = 3.14159265f;

// One key of the column: its box in window units, and whether it latches so that the window keeps
// an on state for it.
struct key {
    const char* text;
    float x1, y1, x2, y2;
    bool toggle;
};
// These texts are what radar_press_button compares against, so a key renamed here must be renamed
// there as well; the four arrows form a cross, and only EBL, VRM and MOB latch.
const key keys[12] = {
    {"^", 0.45f, 0.50f, 0.58f, 0.63f, false},      {"v", 0.45f, 0.23f, 0.58f, 0.36f, false},
    {"<", 0.32f, 0.36f, 0.45f, 0.49f, false},      {">", 0.58f, 0.36f, 0.71f, 0.49f, false},
    {"Z OUT", 0.32f, 0.05f, 0.50f, 0.18f, false},  {"Z IN", 0.53f, 0.05f, 0.71f, 0.18f, false},
    {"EBL", 0.32f, -0.13f, 0.50f, 0.0f, true},     {"VRM", 0.53f, -0.13f, 0.71f, 0.0f, true},
    {"ACQ", 0.32f, -0.31f, 0.50f, -0.18f, false},  {"CTR", 0.53f, -0.31f, 0.71f, -0.18f, false},
    {"MODE", 0.32f, -0.49f, 0.50f, -0.36f, false}, {"MOB", 0.53f, -0.49f, 0.71f, -0.36f, true},
};

// Each build switches EBL, VRM and MOB off, drops the acquired target and returns the knob to
// zoom, so the state agrees with the latching keys, which are created off; the mode, range and
// offsets are kept.
void build(gui_window* w) {
    radar_state_record& s = radar_state;
    w->clear();
    w->visible = 1;
    s.ebl_on = s.vrm_on = s.mob_on = 0;
    s.knob_mode = radar_knob_zoom;
    s.acquired = 0;
    // The background and caption rects are looked up only after create, because the dialog style
    // makes them.
    w->create(-0.82f, -0.84f, 0.73f, 0.77f, style_dialog, true);
    if (gui_rect* bg = w->find_rect_by_kind(kind_background))
        bg->face = {63, 63, 63, 191};
    if (gui_rect* cap = w->find_rect_by_kind(kind_caption))
        cap->face = {127, 127, 127, 255};
    w->set_caption("RADAR 70");
    if (gui_rect* screen = w->add_rect()) {
        // The screen rect takes the state's own bounds, so draw_radar draws over exactly this
        // white face.
        screen->set(s.x1, s.y1, s.x2, s.y2, kind_plain);
        screen->face = {255, 255, 255, 255};
    }
    for (const key& k : keys) {
        gui_rect* r = w->add_rect();
        // A failed add_rect stops the key loop, leaving the remaining keys uncreated.
        if (!r)
            break;
        r->set(k.x1, k.y1, k.x2, k.y2, kind_picture_button);
        r->set_text(k.text);
        if (k.toggle)
            r->set_flag(flag_latches, true);
        load_texture_resource(resource_gps_button, "but_ton.bmp", &r->skin);
    }
    if (gui_rect* knob = w->add_rect()) {
        knob->set(0.38f, -0.77f, 0.63f, -0.54f, kind_knob);
        // The caption starts as "Zoom" to match the knob mode reset above.
        knob->set_text(radar_knob_caption(radar_knob_zoom));
    }
    w->custom_draw = 1;
}

// Moves the screen centre one step (a tenth of the range) along a world
// angle (0 east, counter-clockwise).
void pan(float angle) {
    radar_state_record& s = radar_state;
    // At the start range of 1.0 nm, one step is 0.1 x 1852 = 185.2 m.
    const float step = s.range * 0.1f * radar_metres_per_nm;
    s.offset_x += std::cos(angle) * step;
    s.offset_z += std::sin(angle) * step;
}

void set_range_index(int32_t index) {
    radar_state_record& s = radar_state;
    // Pressing Z IN at index 0 stays at 0.1 nm; taking the range straight from the table also
    // drops any zoom-knob factor.
    s.range_index = std::clamp(index, 0, radar_range_count - 1);
    s.range = radar_range_table[s.range_index];
    s.ring_spacing = radar_ring_table[s.range_index];
}

void set_knob_mode(int32_t mode, gui_rect* knob) {
    radar_state.knob_mode = mode;
    // With a null knob, such as a caller without one, only the mode changes.
    if (knob)
        knob->set_text(radar_knob_caption(mode));
}

}  // namespace

const char* radar_knob_caption(int32_t knob_mode) {
    switch (knob_mode) {
    case radar_knob_ebl: return "EBL";
    case radar_knob_vrm: return "VRM";
    case radar_knob_track: return "Track";
    default: return "Zoom";
    }
}

void radar_press_button(const char* text, bool on, gui_rect* knob) {
    if (!text)
        return;
    radar_state_record& s = radar_state;
    const float theta = s.rotation;
    auto is = [text](const char* t) { return std::strcmp(text, t) == 0; };
    if (is("MODE")) {
        // The clamp keeps a stray mode inside the cycle north up, head up, course up, true motion
        // and back to north up.
        s.mode = (std::clamp(s.mode, 0, 3) + 1) % 4;
        s.offset_x = s.offset_z = 0;
        // True Motion moves the centre by the GPS's movement since the last
        // update: it starts from here, not from wherever the GPS stood when
        // the radar last ran.
        s.last_gps_x = gps_state.x;
        s.last_gps_z = gps_state.z;
    } else if (is("MOB")) {
        // The position is stored on both press and release; mob_on alone decides whether the mark
        // shows.
        s.mob_x = gps_state.x;
        s.mob_z = gps_state.z;
        s.mob_on = on ? 1 : 0;
    } else if (is("^")) {
        // A screen direction becomes a world angle by subtracting the display rotation: at
        // rotation 0 "^" pans north (pi/2) and "<" pans west (pi).
        pan(pi / 2 - theta);
    } else if (is("v")) {
        pan(-theta - pi / 2);
    } else if (is("<")) {
        pan(pi - theta);
    } else if (is(">")) {
        pan(-theta);
    } else if (is("Z IN") || is("Z OUT")) {
        // Z IN lowers the index and so the range; either zoom key returns the knob to zoom.
        set_range_index(s.range_index + (is("Z IN") ? -1 : 1));
        set_knob_mode(radar_knob_zoom, knob);
    } else if (is("EBL")) {
        s.ebl_on = on ? 1 : 0;
        // Releasing EBL or VRM puts the knob back on zoom, even while the other one is still
        // latched.
        set_knob_mode(on ? radar_knob_ebl : radar_knob_zoom, knob);
    } else if (is("VRM")) {
        s.vrm_on = on ? 1 : 0;
        set_knob_mode(on ? radar_knob_vrm : radar_knob_zoom, knob);
    } else if (is("ACQ")) {
        const int32_t count = radar_link ? std::clamp(radar_link->boat_count(), 0, radar_max_targets) : 0;
        // Cycles through 0 (none), 1 .. count, then 0 again; with count 3, a value of 3 becomes 0.
        // A stale number above the count is first mapped to 0, so the next press takes boat 1.
        s.acquired = (radar_clamp_target(s.acquired, count) + 1) % (count + 1);
        set_knob_mode(radar_knob_track, knob);
    } else if (is("CTR")) {
        s.offset_x = s.offset_z = 0;
    }
}

void radar_turn_knob(float v) {
    radar_state_record& s = radar_state;
    // A non-finite knob value is ignored completely.
    if (!std::isfinite(v))
        return;
    v = std::clamp(v, 0.0f, 1.0f);
    switch (s.knob_mode) {
    case radar_knob_zoom:
        // The table range is scaled by 1 - v, floored at a fifth: at index 4 (1 nm), v = 0.5 gives
        // 0.5 nm and v >= 0.8 gives 0.2 nm. The ring spacing stays unchanged.
        s.range = radar_range_table[std::clamp(s.range_index, 0, radar_range_count - 1)] * std::max(1.0f - v, 0.2f);
        break;
    case radar_knob_ebl: s.ebl_bearing = v * 2.0f * pi; break;
    // The VRM radius is a fraction of the current range, in nm.
    case radar_knob_vrm: s.vrm_radius = v * s.range; break;
    // Track time covers 0 .. 1800 s.
    case radar_knob_track: s.track_time = v * 1800.0f; break;
    default: break;
    }
}

// Returns 0 for every message.
int32_t radar_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build(w); break;
    case msg_click:
        if (gui_rect* r = w->clicked_rect())
            if (r->kind == kind_picture_button && r->text)
                radar_press_button(r->text, r->flag(flag_on), w->find_rect_by_kind(kind_knob));
        break;
    case msg_drag:
        // Only a drag on the knob acts, and the knob's position_x is passed as the value.
        if (gui_rect* r = w->clicked_rect(); r && r->kind == kind_knob)
            radar_turn_knob(r->position_x);
        break;
    case msg_draw: draw_radar(); break;
    default: break;
    }
    return 0;
}

void toggle_radar_window() { gui_root.toggle_dialog(radar_dialog); }
