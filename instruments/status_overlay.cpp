// Boat and waypoint labels and the state boxes over the 3D view.
#include "instruments/status_overlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/options.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "instruments/panel.h"
#include "instruments/status_line.h"

// The scene the overlay reads; draw_status_overlay draws nothing while it is null.
overlay_world* overlay_link = nullptr;

namespace {

// A bounded copy of a name field that may lack its terminator.
template <size_t N>
void copy_name(char (&out)[N + 1], const char (&in)[N]) {
    // strnlen stops at N, so a 40-character name with no terminator copies all 40 and out[40] ends
    // it.
    const size_t n = strnlen(in, N);
    std::memcpy(out, in, n);
    out[n] = 0;
}

// The fill, then the outline, then the word are drawn in that order, so the text sits on the fill.
void draw_box(const overlay_box& b) {
    fill_rect_solid(b.x1, b.y1, b.x2, b.y2, overlay_box_fill);
    draw_rect_outline(b.x1, b.y1, b.x2, b.y2, overlay_black);
    draw_text_box_font(b.x1, b.y1, b.x2, b.y2, b.word, overlay_black, 1.0f, 1.0f, 0, 1);
}

}  // namespace

bool overlay_project(const mat4& m, const vec3& p, float half_width, float half_height, float* x, float* y) {
    const vec4 c = vec3_transform(p, m);
    // The negated comparisons also reject NaN. A clip z of 1.0 gives 0.707, which is not above 1,
    // so there is no label; z must exceed about 1.414. A w of zero or less means the point is
    // behind the camera.
    if (!(0.707f * c.z > 1.0f) || !(c.w > 0.0f) || !std::isfinite(c.x) || !std::isfinite(c.y))
        return false;
    *x = c.x / c.w * half_width;
    *y = c.y / c.w * half_height;
    // A tiny positive w can still overflow the division to infinity, so the scaled results are
    // checked again.
    return std::isfinite(*x) && std::isfinite(*y);
}

void format_boat_label(char* out, size_t capacity, const overlay_boat& b, bool session) {
    if (!out || capacity == 0)
        return;
    char name[sizeof b.name + 1], owner[sizeof b.owner + 1];
    copy_name(name, b.name);
    copy_name(owner, b.owner);
    // Metres become nautical miles: a distance of 3704 m prints as "2.00 nm".
    const double nm = static_cast<double>(b.distance) / 1852.0;
    if (session)
        std::snprintf(out, capacity, "%s %s\n%4.2f nm", name, owner, nm);
    else
        std::snprintf(out, capacity, "%s\n%4.2f nm", name, nm);
}

void format_waypoint_label(char* out, size_t capacity, int32_t index, float distance) {
    if (!out || capacity == 0)
        return;
    // The double modulo keeps the letter offset in 0..63 for any index: 2 gives 'C', 65 gives 'B',
    // and -1 gives offset 63.
    std::snprintf(out, capacity, "Wpt %c\n%4.2f nm", static_cast<char>('A' + (index % 64 + 64) % 64),
                  static_cast<double>(distance) / 1852.0);
}

int32_t layout_state_boxes(const overlay_states& s, bool joystick_enabled, float w, float h, overlay_box* out,
                           int32_t max) {
    // The first box spans 0.23 across, inset 0.02 from the corner. Each step of 0.25 leaves a 0.02
    // gap between boxes.
    float x1 = w - 0.25f, x2 = w - 0.02f, y1 = h - 0.08f, y2 = h - 0.02f;
    int32_t n = 0;
    // The place moves on even when a box is not stored. Once max boxes are stored, the later ones
    // are dropped and n stays at max.
    auto put = [&](const char* word, float dx, float dy) {
        if (n < max && out)
            out[n++] = overlay_box{word, x1, y1, x2, y2};
        x1 += dx;
        x2 += dx;
        y1 += dy;
        y2 += dy;
    };
    if (s.auto_pilot)
        put("Auto Pilot", -0.25f, 0);
    if (s.auto_sail && s.sailboat)
        put("Auto Sail", -0.25f, 0);
    if (s.docked)
        put("Docked", -0.25f, 0);
    if (s.anchored && !s.docked)
        put("Anchored", -0.25f, 0);
    if (s.capsized)
        put("Capsized", -0.25f, 0);
    // The column starts at the next free row slot. With only "Auto Pilot" on, "Sinking" takes x1 =
    // w-0.5, y1 = h-0.08, and "Guest" the slot 0.08 below it.
    if (s.submerged && !s.diving)
        put("Sinking", 0, -0.08f);
    if (s.guest)
        put("Guest", 0, -0.08f);
    // Nothing follows "Joystick", so its step is zero.
    if (!joystick_enabled)
        put("Joystick", 0, 0);
    return n;
}

void draw_status_overlay() {
    if (!overlay_link)
        return;
    overlay_world& world = *overlay_link;
    const float w = gui_scale_x, h = gui_scale_y;
    char text[overlay_label_size];
    if (options.show_boat_names) {
        const mat4 m = world.view_projection();
        const vec3 eye = world.camera_position();
        const bool session = world.session_active();
        // One font_begin/font_end pair brackets every boat and waypoint label.
        font_begin(0);
        float x = 0, y = 0;
        const int32_t boats = world.boat_count();
        for (int32_t i = 0; i < boats; ++i) {
            overlay_boat b;
            if (!world.boat(i, &b) || !overlay_project(m, b.position, w, h, &x, &y))
                continue;
            format_boat_label(text, sizeof text, b, session);
            // Each label starts 0.1 left of and below the projected point.
            draw_text_scaled(x - 0.1f, y - 0.1f, text, overlay_yellow, 1, 1, 0);
        }
        const int32_t points = world.waypoint_count();
        for (int32_t i = 0; i < points; ++i) {
            vec3 p;
            if (!world.waypoint(i, &p) || !overlay_project(m, p, w, h, &x, &y))
                continue;
            // Measured from the camera, as the boats' distances are.
            const float dx = p.x - eye.x, dz = p.z - eye.z;
            format_waypoint_label(text, sizeof text, i, std::sqrt(dx * dx + dz * dz));
            draw_text_scaled(x - 0.1f, y - 0.1f, text, overlay_yellow, 1, 1, 0);
        }
        font_end(0);
    }
    overlay_states s;
    // The tool tip and the state boxes need both the option and a current boat.
    if (!options.show_tool_tips || !world.own_states(&s))
        return;
    // The tool tip beside the pointer names the boat part or panel control
    // under it.
    if (s.pointed_part != 0 || s.clicked_control != 0) {
        // It is zero-filled, so if control_name writes nothing the name stays empty and no tip box
        // is drawn.
        char name[80] = {};
        panel::control_name(s.pointed_part, s.clicked_control, name);
        if (name[0] != '\0') {
            const float mx = s.pointer_x, my = s.pointer_y;
            // With y pointing up, the tip box sits just above and to the right of the pointer.
            draw_box(overlay_box{name, mx + 0.04f, my + 0.04f, mx + 0.3f, my + 0.12f});
        }
    }
    overlay_box boxes[overlay_max_boxes];
    const int32_t n = layout_state_boxes(s, options.joystick_enabled != 0, w, h, boxes, overlay_max_boxes);
    // Beside the status texts of this frame, or under them.
    consume_status_texts(tick_ms);
    status_bands bands;
    status_band_texts(tick_ms, bands);
    float ends[status_band_max];
    status_band_ends(bands, w, ends);
    // The boxes are shifted in place; the count of bands moved is not needed here.
    clear_of_bands(boxes, n, ends, h);
    for (int32_t i = 0; i < n; ++i)
        draw_box(boxes[i]);
}

int32_t clear_of_bands(overlay_box* boxes, int32_t n, const float ends[status_band_max], float h) {
    if (!boxes || n <= 0)
        return 0;
    // Whether a box shifted down by `bands` bands lies beside or on a band's
    // text.
    auto blocked = [&](int32_t bands) {
        const float dy = status_band_height * static_cast<float>(bands);
        for (int32_t i = 0; i < n; ++i) {
            const float y1 = boxes[i].y1 - dy, y2 = boxes[i].y2 - dy;
            for (int band = 0; band < status_band_max; ++band) {
                // Band 0 is the top one, running from h down to h minus one band height.
                const float top = h - status_band_height * static_cast<float>(band);
                const float bottom = top - status_band_height;
                // A box is blocked when it overlaps a band vertically and its left edge is left of
                // that band's text end plus the gap.
                if (y2 > bottom && y1 < top && boxes[i].x1 < ends[band] + status_edge_gap)
                    return true;
            }
        }
        return false;
    };
    int32_t bands = 0;
    // The shift stops at status_band_max bands even if boxes still overlap there.
    while (bands < status_band_max && blocked(bands))
        ++bands;
    // Every box moves by the same amount, so the row and column keep their shape.
    const float dy = status_band_height * static_cast<float>(bands);
    for (int32_t i = 0; i < n; ++i) {
        boxes[i].y1 -= dy;
        boxes[i].y2 -= dy;
    }
    return bands;
}
