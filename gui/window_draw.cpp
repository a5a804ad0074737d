// Drawing of the window tree and the per-frame GUI pass.
#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "platform/gfx.h"

float gui_text_scale_x = 1.0f, gui_text_scale_y = 1.0f;
float gui_draw_scale_x = 1.0f, gui_draw_scale_y = 1.0f;
float gui_window_alpha = 255.0f;
uint32_t gui_window_text_colour = 0xFFFFFFFF;
gfx::material gui_plain_material = [] {
    gfx::material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    return m;
}();

namespace {
float row_length(const mat4& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

uint32_t argb(int32_t a, int32_t r, int32_t g, int32_t b) {
    auto c = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}
uint32_t argb(int32_t a, const gui_rgb& c) { return argb(a, c.r, c.g, c.b); }
uint32_t argb(int32_t a, const gui_rgba& c) { return argb(a, c.r, c.g, c.b); }

// The caption-button symbol: a window outline with its title bar.
void window_symbol(float x1, float y1, float x2, float y2, uint32_t colour) {
    draw_rect_outline(x1, y1, x2, y2, colour);
    fill_rect_solid(x1, y2 - gui_pixel_size_y, x2, y2, colour);
}

constexpr size_t cursor_text_size = gui_text_long + 2;

// The batches a window's drawing opened for its rects' texts besides the
// three fonts it always opens (texts stepped down to a smaller size of
// their face); null while no window draws its rects.
struct extra_batches {
    font* fonts[gui_font_count + gui_step_font_count] = {};
    int count = 0;
};
extra_batches* rect_batches = nullptr;
}  // namespace

void update_text_scale() {
    if (!d3d_device)
        return;
    mat4 w;
    d3d_device->get_transform(gfx::ts_world, w);
    const float lx = row_length(w, 0), ly = row_length(w, 1);
    gui_text_scale_x = (lx > 0 ? gui_scale_x / lx : gui_scale_x) * gui_draw_scale_x;
    gui_text_scale_y = (ly > 0 ? gui_scale_y / ly : gui_scale_y) * gui_draw_scale_y;
}

void gui_rect::draw(bool active_arg, bool hovered_arg, float sx, float sy) {
    if (!flag(flag_shown))
        return;
    // 1. The state and its three colours.
    const bool active = (active_arg || (flag(flag_on) && flag(flag_latches))) && flag(flag_highlight);
    const bool hovered = !active && hovered_arg;
    const int32_t face_alpha = std::min(face.a, static_cast<int32_t>(gui_window_alpha));
    uint32_t face_c, mark_c, letter_c;
    if (active) {
        face_c = argb(face_alpha, highlight);
        mark_c = argb(text_colour.a, text_copy);
        letter_c = argb(text2_colour.a, text2_copy);
    } else if (hovered) {
        face_c = argb(face_alpha, shadow);
        mark_c = argb(text_colour.a, text_copy_inverse);
        letter_c = argb(text2_colour.a, text2_copy_inverse);
    } else {
        face_c = argb(face_alpha, face);
        mark_c = argb(text_colour.a, text_colour);
        letter_c = argb(text2_colour.a, text2_colour);
    }

    // 2. Underlay, and the shift of thumbs and scrolled items.
    float ax1 = x1, ay1 = y1, ax2 = x2, ay2 = y2;
    switch (kind) {
    case kind_latching_button:
        fill_rect_solid(ax2 - 0.07f, ay1 + 0.02f, ax2 - 0.01f, ay2 - 0.02f, argb(text2_colour.a, face));
        draw_bevel_rect(ax2 - 0.07f, ay1 + 0.02f, ax2 - 0.01f, ay2 - 0.02f, 1, 0xFF000000, 0xFFD4D0C8);
        break;
    case kind_horizontal_thumb:
        ax1 += position_x;
        ax2 += position_x;
        break;
    case kind_vertical_thumb:
    case kind_list_item:
        ay1 += position_y;
        ay2 += position_y;
        break;
    case kind_text_button:
        draw_tab_shape(ax1, ay1, ax2, ay2, active ? 0xFF00FF00 : hovered ? 0xFFFFFF00 : 0xFF00E0E0, 0xFF004080,
                       0xFF000000);
        break;
    case kind_check_box: fill_rect_gradient(ax1, ay1, ax2, ay2, 0xFFFFFFFF, 0x407FBFFF); break;
    default: break;
    }

    // 3. Face.
    if (flag(flag_filled))
        fill_rect_solid(ax1, ay1, ax2, ay2, face_c);

    // 4. Skin.
    if (skin) {
        if (kind == kind_knob) {
            draw_texture_rotated((ax1 + ax2) / 2, (ay1 + ay2) / 2, (ax2 - ax1) / 2, -(position_x * 6.2831855f),
                                 face_c, skin);
        } else if (flag(flag_square_picture)) {
            // At the right-hand end, as high as the rect and as wide as the
            // picture's shape makes it on the screen (a square picture a
            // square).
            draw_texture_rect(ax2 - picture_end_width(), ay1, ax2, ay2, face_c, skin);
        } else if (flag(flag_point_sampled)) {
            if (d3d_device) {
                d3d_device->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_point);
                d3d_device->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_point);
            }
            draw_texture_rect(ax1, ay1, ax2, ay2, face_c, skin);
            if (d3d_device) {
                d3d_device->set_sampler_state(0, gfx::samp_minfilter, gfx::texf_linear);
                d3d_device->set_sampler_state(0, gfx::samp_magfilter, gfx::texf_linear);
            }
        } else {
            draw_texture_rect(ax1, ay1, ax2, ay2, face_c, skin);
        }
    }

    // 5, 6. Frame and bevel.
    if (flag(flag_framed))
        draw_rect_outline(ax1, ay1, ax2, ay2, mark_c);
    if (flag(flag_bevelled))
        draw_bevel_rect(ax1, ay1, ax2, ay2, active ? 1 : 0, 0xFF000000, 0xFFFFFFFF);

    // 7. Side arrows in the normal text colour.
    if (flag(flag_arrow_x2))
        draw_triangle_x2(ax1, ay1, ax2, ay2, argb(text_colour.a, text_colour), 0);
    if (flag(flag_arrow_x1))
        draw_triangle_x1(ax1, ay1, ax2, ay2, argb(text_colour.a, text_colour), 0);

    // 8. Overlay.
    switch (kind) {
    case kind_close_button: draw_x_mark(ax1 + 0.01f, ay1 + 0.0125f, ax2 - 0.01f, ay2 - 0.0125f, mark_c); break;
    case kind_second_caption_button:
        if (!flag(flag_on)) {
            window_symbol(ax1 + 0.01f, ay1 + 0.0125f, ax2 - 0.01f, ay2 - 0.0125f, mark_c);
        } else {
            window_symbol(ax1 + 0.01f, ay1 + 0.0125f, ax2 - 0.02f, ay2 - 0.025f, mark_c);
            window_symbol(ax1 + 0.02f, ay1 + 0.025f, ax2 - 0.01f, ay2 - 0.0125f, mark_c);
        }
        break;
    case kind_up_arrow: draw_triangle_y2(ax1, ay1, ax2, ay2, letter_c, 1); break;
    case kind_down_arrow: draw_triangle_y1(ax1, ay1, ax2, ay2, letter_c, 1); break;
    case kind_left_arrow: draw_triangle_x1(ax1, ay1, ax2, ay2, letter_c, 1); break;
    case kind_right_arrow: draw_triangle_x2(ax1, ay1, ax2, ay2, letter_c, 1); break;
    case kind_latching_button:
    case kind_menu_item:
        if (flag(flag_on))
            draw_chevron(ax2 - 0.07f, ay1 + 0.02f, ax2 - 0.01f, ay2 - 0.02f, mark_c);
        break;
    case kind_list_item:
        if (active) {
            draw_chevron(ax2 - 0.07f, ay1 + 0.02f, ax2 - 0.01f, ay2 - 0.02f, letter_c);
            draw_rect_outline(ax1 + gui_pixel_size_x, ay1 + gui_pixel_size_y, ax2 - gui_pixel_size_x,
                              ay2 - gui_pixel_size_y, mark_c);
        }
        break;
    case kind_marker: draw_crosshair(ax1, ay1, ax2, ay2, position_x, position_y, mark_c); break;
    default: break;
    }

    // 9. Text.
    if (!text || !text[0])
        return;
    const char* shown = text;
    char with_cursor[cursor_text_size];
    const bool entry = flag(flag_text_entry) && active;
    if (entry) {
        second_factor -= smoothed_step;
        if (second_factor < 0)
            second_factor = 1.0f;
        size_t n = strnlen(text, text_capacity);
        if (n > cursor_text_size - 2)
            n = cursor_text_size - 2;
        std::memcpy(with_cursor, text, n);
        if (second_factor >= 0 && second_factor < 0.5f)
            with_cursor[n++] = '_';
        with_cursor[n] = 0;
        shown = with_cursor;
    }
    gui_text_layout l;
    if (!text_layout(entry, sx, sy, shown, l))
        return;
    // A font without an open batch joins the window's batches, or draws at
    // once outside a window's drawing.
    font* f = l.f;
    if (!f->write_ptr && rect_batches && rect_batches->count < static_cast<int>(std::size(rect_batches->fonts)) &&
        f->begin_batch() == plat::ok)
        rect_batches->fonts[rect_batches->count++] = f;
    if (f->write_ptr)
        f->draw_text(l.x, l.y, l.box_x, l.box_y, l.text, l.flags, l.dx, l.dy, l.scale_x, l.scale_y, letter_c);
    else
        f->draw_text_in_box(l.x, l.y, l.box_x, l.box_y, l.text, l.flags, l.dx, l.dy, l.scale_x, l.scale_y,
                            letter_c);
}

float gui_rect::picture_end_width() const {
    const float shape = skin && skin->height() > 0 ? static_cast<float>(skin->width()) / skin->height() : 1.0f;
    return 0.75f * (y2 - y1) * shape;
}

font* gui_rect::text_font() const { return gui_fonts[flag(flag_bold) ? 1 : flag(flag_second_font) ? 2 : 0]; }

bool gui_rect::text_layout(bool entry, float sx, float sy, const char* shown, gui_text_layout& out) const {
    if (!shown || !shown[0])
        return false;
    // A window drawn smaller than its size draws its texts from the
    // smaller sizes of their faces with it (a text view keeps its size:
    // it wraps at its width and scrolls).
    font* f = kind == kind_text_area ? text_font() : zoomed_font(text_font(), text_zoom(sy));
    if (!f)
        return false;
    // The rect as drawn: thumbs and scrolled items are shifted.
    float ax1 = x1, ay1 = y1, ax2 = x2, ay2 = y2;
    if (kind == kind_horizontal_thumb) {
        ax1 += position_x;
        ax2 += position_x;
    } else if (kind == kind_vertical_thumb || kind == kind_list_item) {
        ay1 += position_y;
        ay2 += position_y;
    }
    out = gui_text_layout{};
    out.f = f;
    out.text = shown;
    out.scale_x = sx;
    out.scale_y = sy;
    if (entry) {
        out.x = ax1 + 0.02f, out.y = ay1, out.box_x = ax2, out.box_y = ay2;
        out.flags = text_wrap;
        out.dx = 0.02f, out.dy = (ay2 - ay1) - 0.08f;
        return true;
    }
    if (flag(flag_text_multiline)) {
        out.x = ax1, out.y = ay1, out.box_x = ax2, out.box_y = ay2;
        out.flags = text_wrap;
        out.dx = 0.02f, out.dy = (ay2 - ay1) - 0.08f;
        // The lines from 0.08 below the top down to the bottom: a text
        // that needs more steps down its face's sizes.
        const float line = line_height_units(f, sy);
        const int lines = line > 0 ? 1 + static_cast<int>((out.dy + 1e-4f) / line) : 1;
        if (font* smaller = fit_wrapped_text(f, shown, ax2 - (ax1 + 0.02f), std::max(1, lines), sx))
            out.f = smaller;
        return true;
    }
    if (kind == kind_text_area) {
        // A text view: the lines wrap at its width, clear of the scroll
        // bar's margin, and keep the face's size.
        out.x = ax1, out.y = ay2, out.box_x = ax2 - text_view_margin, out.box_y = ay1;
        out.flags = text_wrap;
        out.dx = position_x + 0.02f, out.dy = position_y - 0.08f;
        return true;
    }
    // A check box's caption and a list row's keep clear of the check mark
    // at the right end, a menu item's while it shows one.
    const bool marked = kind == kind_latching_button || kind == kind_list_item ||
                        (kind == kind_menu_item && flag(flag_on));
    float right = marked ? ax2 - check_box_room : ax2;
    // A picture at the right-hand end keeps the text left of it.
    if (skin && flag(flag_square_picture) && kind != kind_knob)
        right = std::min(right, ax2 - picture_end_width());
    // The width the one-line placements have for their text.
    float room = 0;
    if (flag(flag_text_left)) {
        out.x = ax1 + 0.02f, out.y = ay1, out.box_x = right, out.box_y = ay2;
        out.flags = text_centred_vertically;
        room = right - out.x;
    } else if (!flag(flag_text_centred)) {
        out.x = ax1, out.y = ay2, out.box_x = right, out.box_y = ay1;
        out.flags = 0;
        out.dx = position_x + 0.02f, out.dy = position_y - 0.08f;
        room = right - ax1 - out.dx;
    } else {
        out.x = ax1, out.y = ay1, out.box_x = right, out.box_y = ay2;
        out.flags = text_centred;
        room = right - ax1;
    }
    const text_fit fit = fit_text(f, shown, room, sx);
    out.f = fit.f ? fit.f : f;
    if (!fit.fits) {
        // Too wide on the smallest legible size: over several lines where
        // the box is high enough for them.
        const float line = line_height_units(f, sy);
        const int lines = line > 0 ? static_cast<int>((ay2 - ay1) / line + 1e-4f) : 0;
        if (lines >= 2)
            if (font* wrapped = fit_wrapped_text(f, shown, room, lines, sx)) {
                out.f = wrapped;
                out.flags |= text_wrap;
            }
    }
    return true;
}

void gui_window::update_transforms(const mat4* gui_view) {
    if (!transform_set || (!gui_view && !d3d_device))
        return;
    {
        world = parent ? own * parent->world : own;
        mat4 view;
        if (gui_view)
            view = *gui_view;
        else
            d3d_device->get_transform(gfx::ts_view, view);
        if (!mat4_inverse(world * view, &screen_to_window))
            screen_to_window = mat4{};
        if (!mat4_inverse(world, &panel_to_window))
            panel_to_window = mat4{};
        const float lx = row_length(world, 0), ly = row_length(world, 1);
        scale_x = (lx > 0 ? gui_scale_x / lx : gui_scale_x) * gui_draw_scale_x;
        scale_y = (ly > 0 ? gui_scale_y / ly : gui_scale_y) * gui_draw_scale_y;
        for (int32_t i = 0; i < child_count; ++i)
            children[i]->transform_set = 1;
        transform_set = 0;
    }
}

void gui_window::draw() {
    if (!d3d_device)
        return;
    gui_pass pass;
    // 1. Working transforms and scales.
    update_transforms();
    // 2. Fading.
    if (!auto_hide) {
        if (fading_in && alpha < 255.0f)
            alpha = std::min(255.0f, alpha + 512.0f * smoothed_step);
    } else {
        if (hovered_rect_number == 0 && clicked_rect_number == 0)
            fade_counter = std::min(5.0f, fade_counter + smoothed_step);
        else
            fade_counter = 0;
        alpha = 255.0f * std::clamp(2.0f - fade_counter, 0.0f, 1.0f);
        if (fade_counter > 2.0f)
            return;
    }
    // 3-5. Device state for this window.
    d3d_device->set_transform(gfx::ts_world, world);
    update_text_scale();
    if (framed) {
        gui_window_alpha = alpha;
        gui_window_text_colour = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFF;
    }
    d3d_device->set_material(gui_plain_material);
    d3d_device->set_texture(0, nullptr);
    // 6-8. The rects (markers later), their texts collected in the batches.
    static const int batch_fonts[3] = {1, 2, 0};
    for (int n : batch_fonts)
        if (gui_fonts[n])
            gui_fonts[n]->begin_batch();
    extra_batches extra;
    extra_batches* outer = rect_batches;
    rect_batches = &extra;
    for (int32_t i = 0; i < rect_count; ++i) {
        gui_rect* r = rects[i];
        if (r->kind == kind_marker)
            continue;
        const int32_t number = i + 1;
        r->draw(number == clicked_rect_number || number == selected_number, number == hovered_rect_number, scale_x,
                scale_y);
    }
    rect_batches = outer;
    for (int n : batch_fonts)
        if (gui_fonts[n])
            gui_fonts[n]->end_batch();
    for (int i = 0; i < extra.count; ++i)
        extra.fonts[i]->end_batch();
    // 9. Visible children (an open drop-down's list over the others).
    for (int32_t k = 0; k < child_count; ++k)
        if (gui_window* c = children[child_in_drawing_order(k)]; c->visible)
            c->draw();
    // 10. Own drawing.
    if (handler && custom_draw) {
        d3d_device->set_transform(gfx::ts_world, world);
        update_text_scale();
        gui_send(this, msg_draw);
    }
    // 11. Markers above the children and the own drawing.
    for (int32_t i = 0; i < rect_count; ++i) {
        gui_rect* r = rects[i];
        if (r->kind != kind_marker)
            continue;
        const int32_t number = i + 1;
        r->draw(number == clicked_rect_number || number == selected_number, number == hovered_rect_number, scale_x,
                scale_y);
    }
}

void set_gui_2d_state(gfx::device* d) {
    static const mat4 identity;
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_render_state(gfx::rs_zenable, 0);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_fogenable, 0);
    d->set_material(gui_plain_material);
    d->set_texture(0, nullptr);
    d->set_transform(gfx::ts_view, gui_view_matrix);
    d->set_transform(gfx::ts_projection, identity);
    d->set_transform(gfx::ts_world, identity);
    update_text_scale();
}

void render_gui(gui* root) {
    if (!root || !root->visible || !d3d_device)
        return;
    gfx::device* d = d3d_device;
    // 1. A message waiting to be spoken.
    if (dialog_requests.speech_pending)
        speak_message(speech_pending_text);
    // 2-5.
    d->begin_scene();
    if (wireframe)
        d->set_render_state(gfx::rs_fillmode, gfx::fill_solid);
    if (options.mip_mapping) {
        d->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_none);
        d->set_sampler_state(1, gfx::samp_mipfilter, gfx::texf_none);
    }
    // 6, 7. The 2D state.
    set_gui_2d_state(d);
    // 8. While sailing (the menu bar): what the program draws under the
    // windows (the status overlay and the status line).
    if (root->style == style_menu_bar && gui_sailing_underlay)
        gui_sailing_underlay();
    // 9.
    root->draw();
    // 10-12. The 3D state back.
    d->set_render_state(gfx::rs_cullmode, static_cast<uint32_t>(cull_mode));
    d->set_render_state(gfx::rs_zenable, 1);
    d->set_render_state(gfx::rs_lighting, 1);
    d->set_render_state(gfx::rs_fogenable, 1);
    if (options.mip_mapping) {
        d->set_sampler_state(0, gfx::samp_mipfilter, gfx::texf_linear);
        d->set_sampler_state(1, gfx::samp_mipfilter, gfx::texf_linear);
    }
    d->end_scene();
    if (wireframe)
        d->set_render_state(gfx::rs_fillmode, gfx::fill_wireframe);
}
