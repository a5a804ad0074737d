// A cockpit panel's digital readouts (text printed on instrument faces) and
// mounted screens (whole instrument windows on the panel), drawn by the
// readout visual's hook under the panel's world transform.
#include "instruments/panel_readouts.h"

#include <cmath>
#include <cstdio>

#include "boats/animal.h"
#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/frame.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "instruments/heading_tape.h"
#include "platform/gfx.h"

namespace {

// Turns radians into the degrees the readouts print.
constexpr float degrees_per_radian = 57.29578f;
// One metre per second shows as 1.945 knots, so 5 m/s prints "9.7".
constexpr float knots_per_mps = 1.945f;
// Whole numbers shown are held within 10^9 either way.
constexpr float whole_limit = 999999999.0f;

// x cut toward zero, 0 for no number, held within the limit.
int32_t cut(float x) {
    // An infinity is held at the limit by the two tests below, so the cast stays within int32.
    if (std::isnan(x))
        return 0;
    if (x > whole_limit)
        x = whole_limit;
    else if (x < -whole_limit)
        x = -whole_limit;
    return static_cast<int32_t>(x);
}

// A value printed with one decimal, held within the limit (no number stays
// one, printed as such).
float held(float x) {
    if (x > whole_limit)
        return whole_limit;
    if (x < -whole_limit)
        return -whole_limit;
    return x;
}

// Whole degrees of an angle, 360 added when negative.
int32_t compass_degrees(float radians) {
    // One turn is added to a negative result, so -0.5 rad gives -28.6, then -28, then 332.
    int32_t d = cut(radians * degrees_per_radian);
    if (d < 0)
        d += 360;
    return d;
}

}  // namespace

// Reads through the slot's pointer at each call, so a readout shows the bound value as it is now.
// An index outside 0..panel_slot_count-1, or an unbound slot, gives 0.
float panel_slot_value(const panel_value_slots& sources, int32_t s) {
    if (s < 0 || s >= panel_slot_count)
        return 0.0f;
    const float* f = sources.slot[s].f;
    return f ? *f : 0.0f;
}

// out is emptied first, so every false return leaves an empty string. Kinds with no case keep n at
// -1 and return false.
bool panel_readout_text(int32_t kind, const panel_value_slots& sources, float time_of_day_hours, char* out,
                        size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    auto v = [&](int32_t s) { return panel_slot_value(sources, s); };
    int n = -1;
    switch (kind) {
    case 101: n = std::snprintf(out, size, "%03d ~", compass_degrees(v(11))); break;
    case 102: n = std::snprintf(out, size, "%3.1f", static_cast<double>(held(v(0) * knots_per_mps))); break;
    // Adding 0.4 before cutting rounds up only from .6: 99.6 shows "100%", while 99.5 shows "99%".
    case 103: n = std::snprintf(out, size, "%d%%", cut(v(2) + 0.4f)); break;
    case 104: n = std::snprintf(out, size, "%d%%", cut(v(3) + 0.4f)); break;
    case 105: n = std::snprintf(out, size, "%d%%", cut(v(1) + 0.4f)); break;
    case 106: n = std::snprintf(out, size, "%d%%", cut(v(9) + 0.4f)); break;
    case 107: n = std::snprintf(out, size, "%d", cut(std::fabs(v(10)))); break;
    case 108: {
        // Negative hours are folded to positive. For example, 13.5 gives h 13, rest 0.5, m 30 and
        // s cut(1800 - 1800) = 0, which prints "13:30:00".
        float t = std::fabs(time_of_day_hours);
        if (!(t <= whole_limit))  // no number, or beyond the limit
            t = std::isnan(t) ? 0.0f : whole_limit;
        const int32_t h = cut(t);
        const float rest = t - static_cast<float>(h);
        const int32_t m = cut(rest * 60.0f);
        const int32_t s = cut(rest * 3600.0f - static_cast<float>(m) * 60.0f);
        n = std::snprintf(out, size, "%02d:%02d:%02d", h, m, s);
        break;
    }
    case 109: n = std::snprintf(out, size, "%d ~", cut(v(19) * degrees_per_radian)); break;
    case 110:
        // The second line is the wind direction (slot 17) less the heading (slot 11), wrapped by
        // wrap_angle before it becomes whole degrees.
        n = std::snprintf(out, size, "%d kt\n%d~", cut(v(20) * knots_per_mps),
                          compass_degrees(wrap_angle(v(17) - v(11))));
        break;
    case 111: n = std::snprintf(out, size, "%3.1f", static_cast<double>(held(v(12)))); break;
    // Maps -0.5..0.5 onto 0..100 percent; for example, 0.25 gives 75.0%.
    case 112: n = std::snprintf(out, size, "%3.1f%%", static_cast<double>(held(v(13) * 100.0f + 50.0f))); break;
    case 113: n = std::snprintf(out, size, "%3.1f", static_cast<double>(held(v(14)))); break;
    default: break;
    }
    if (n < 0) {
        out[0] = '\0';
        return false;
    }
    return true;
}

mat4 panel_screen_matrix(const panel_item& item, const mat4& panel_world) {
    const float s = item.scale;
    return mat4_scaling(s, 0.75f * s, 1.0f) * mat4_rotation_yaw_pitch_roll(item.beta, item.alfa, item.gama) *
           mat4_translation(item.x, item.y, item.z) * panel_world;
}

// argument carries the panel pointer. Lighting is off for both passes. The world transform,
// material, texture stage 0 and text scales are saved here and put back at the end, so the drawing
// leaves the device and GUI as they were.
void panel::draw_readouts(intptr_t argument) {
    panel* p = reinterpret_cast<panel*>(argument);
    gfx::device* d = d3d_device;
    if (!p || !d)
        return;

    // Everything changed here goes back as it was found.
    const uint32_t lighting = d->get_render_state(gfx::rs_lighting);
    mat4 saved_world;
    d->get_transform(gfx::ts_world, saved_world);
    const gfx::material saved_material = d->get_material();
    gfx::texture* saved_texture = d->get_texture(0);
    const float saved_text_scale_x = gui_text_scale_x, saved_text_scale_y = gui_text_scale_y;

    d->set_render_state(gfx::rs_lighting, 0);
    const int32_t items = p->item_count < 0 ? 0 : p->item_count > panel_max_items ? panel_max_items : p->item_count;

    // Readouts are drawn only when readout_count is not zero, but the loop still looks at every
    // item and keeps kinds 101..114 whose frame is in range.
    if (p->readout_count != 0) {
        // The text's plain white material, no texture but the glyphs'.
        d->set_material(gui_plain_material);
        d->set_texture(0, nullptr);
        // Just in front of the face: the panel's z axis (the readout
        // visual's third row) times -0.01.
        const float fx = -0.01f * saved_world.m[2][0], fy = -0.01f * saved_world.m[2][1],
                    fz = -0.01f * saved_world.m[2][2];
        char text[panel_readout_text_size];
        for (int32_t i = 0; i < items; ++i) {
            const panel_item& item = p->items[i];
            if (item.kind < 101 || item.kind > 114 || !item.item_frame || !item.item_frame->in_range)
                continue;
            // Starts from each item's own frame world, with its translation moved toward the
            // viewer by the offset worked out once above.
            mat4 m = item.item_frame->world;
            m.m[3][0] += fx;
            m.m[3][1] += fy;
            m.m[3][2] += fz;
            d->set_transform(gfx::ts_world, m);
            update_text_scale();
            // The heading strip takes the heading from slot 11 and has no printed text.
            if (item.kind == 114) {
                draw_heading_tape(item.readout_x, item.readout_y, item.colour, item.text_size, item.bold,
                                  panel_slot_value(p->sources, 11));
                continue;
            }
            if (!panel_readout_text(item.kind, p->sources, time_of_day, text, sizeof text))
                continue;
            // A 0.2 by 0.1 box centred on the readout point, in the item frame's units.
            draw_text_box_sized(item.readout_x - 0.1f, item.readout_y - 0.05f, item.readout_x + 0.1f,
                                item.readout_y + 0.05f, text, item.colour, item.text_size, item.bold ? 1 : 0,
                                text_centred);
        }
        // The loop left the last item's transform set, so the saved one goes back before the
        // screens are drawn.
        d->set_transform(gfx::ts_world, saved_world);
    }

    if (p->screen_count != 0) {
        // Culling off lets a window's quads show from either side; depth writes off keep the
        // windows from hiding, by depth, what is drawn after them.
        const uint32_t cull = d->get_render_state(gfx::rs_cullmode);
        const uint32_t depth_writes = d->get_render_state(gfx::rs_zwriteenable);
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        d->set_render_state(gfx::rs_zwriteenable, 0);
        const int32_t screens =
            p->screen_count < 0 ? 0 : p->screen_count > panel_max_screens ? panel_max_screens : p->screen_count;
        for (int32_t s = 0; s < screens; ++s) {
            gui_window* w = p->screens[s];
            // screen_item maps a screen to the item it sits on; the index is checked against the
            // array size, not item_count.
            const int32_t index = p->screen_item[s];
            if (!w || index < 0 || index >= panel_max_items)
                continue;
            const panel_item& item = p->items[index];
            if (!item.item_frame || !item.item_frame->in_range)
                continue;
            // Built from the saved panel transform and the item's own placement, not from the item
            // frame's world.
            const mat4 m = panel_screen_matrix(item, saved_world);
            // The matrix's translation row gives the screen's centre in the world.
            if (!main_camera.within_view_radius(m.m[3][0], m.m[3][1], m.m[3][2]))
                continue;
            // The matrix is handed to the window before draw.
            w->own = m;
            w->transform_set = 1;
            // A framed window sets the shared window alpha and text colour
            // for what it holds: the windows of the GUI pass get theirs back.
            const float scale_x = gui_draw_scale_x, scale_y = gui_draw_scale_y;
            const float window_alpha = gui_window_alpha;
            const uint32_t window_text_colour = gui_window_text_colour;
            // The draw scales become 1.35 x item scale across and item scale down. They, the
            // window alpha and the text colour are put back after each window, so one window's
            // values never reach the next.
            gui_draw_scale_x = panel_screen_draw_scale_x * item.scale;
            gui_draw_scale_y = item.scale;
            w->draw();
            gui_draw_scale_x = scale_x;
            gui_draw_scale_y = scale_y;
            gui_window_alpha = window_alpha;
            gui_window_text_colour = window_text_colour;
        }
        d->set_transform(gfx::ts_world, saved_world);
        d->set_render_state(gfx::rs_cullmode, cull);
        d->set_render_state(gfx::rs_zwriteenable, depth_writes);
    }

    d->set_material(saved_material);
    d->set_texture(0, saved_texture);
    gui_text_scale_x = saved_text_scale_x;
    gui_text_scale_y = saved_text_scale_y;
    d->set_render_state(gfx::rs_lighting, lighting);
}
