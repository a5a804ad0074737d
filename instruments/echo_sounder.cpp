// The echo sounder's window and its strip chart.
#include "instruments/echo_sounder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/clock.h"
#include "core/resources.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "graphics/texture_cache.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/window.h"
#include "platform/crand.h"
#include "platform/gfx.h"

echo_world* echo_link = nullptr;
echo_sounder_state echo_state;

namespace {

// The chart's rectangle in the window.
constexpr float chart_x1 = -0.69f, chart_y1 = -0.65f, chart_x2 = 0.45f, chart_y2 = 0.65f;
constexpr uint32_t black = 0xFF000000u;
// The tick lines of the depth scale: the scale's own line and one tick per
// mark, at most this many marks (a range far beyond the listed steps).
constexpr int32_t max_marks = 100;

// The handler's slots in the window.
enum : int { slot_lock = 0, slot_slider = 1 };

void own_position(float* x, float* y, float* z) {
    *x = *y = *z = 0.0f;
    if (echo_link)
        echo_link->own_position(x, y, z);
}

// The sea bed under the own position into the stored bottom height (kept
// when there is no land).
void read_bottom(float x, float z) {
    float h = 0.0f;
    if (echo_link && echo_link->elevation(x, z, &h))
        echo_state.bottom_height = h;
}

float own_depth() {
    float x, y, z;
    own_position(&x, &y, &z);
    return y - echo_state.bottom_height;
}

void fit_range() { echo_state.depth_scale = echo_fit_depth_scale(own_depth()); }

// Half the range, as the slider shows it.
void set_slider_to_range(gui_window* w) {
    gui_window* slider = w->state[slot_slider].window;
    if (!slider)
        return;
    const float half = 0.5f / echo_state.depth_scale;
    slider->set_slider_value(static_cast<int32_t>(std::clamp(half, 0.0f, 255.0f)));
}

void release_lock(gui_window* w) {
    if (gui_rect* lock = w->state[slot_lock].rect)
        lock->set_flag(flag_on, false);
}

bool lock_latched(const gui_window* w) {
    const gui_rect* lock = w->state[slot_lock].rect;
    return lock && lock->flag(flag_on);
}

gui_rect* add_button(gui_window* w, float x1, float y1, float x2, float y2, const char* text) {
    gui_rect* r = w->add_rect(x1, y1, x2, y2, kind_picture_button, text);
    if (r)
        load_texture_resource(resource_gps_button, "but_ton.bmp", &r->skin);
    return r;
}

void build(gui_window* w) {
    w->clear();
    for (gui_state_slot& s : w->state)
        s.pointer = nullptr;
    w->create(-0.73f, -0.69f, 0.73f, 0.77f, style_dialog, true);
    if (gui_rect* bg = w->find_rect_by_kind(kind_background))
        bg->face = {63, 63, 63, 191};
    if (gui_rect* cap = w->find_rect_by_kind(kind_caption))
        cap->face = {127, 127, 127, 255};
    w->set_caption("ECHO SOUND 70");
    w->add_rect(chart_x1, chart_y1, chart_x2, chart_y2, kind_picture_frame);
    add_button(w, 0.5f, 0.55f, 0.7f, 0.65f, "ZOOM");
    if (gui_rect* lock = add_button(w, 0.5f, 0.4f, 0.7f, 0.5f, "LOCK")) {
        lock->set_flag(flag_latches, true);
        w->state[slot_lock].rect = lock;
    }
    if (gui_window* slider = w->add_window()) {
        slider->create(0.5f, -0.4f, 0.63f, 0.3f, style_vertical_slider, true);
        w->state[slot_slider].window = slider;
    }
    if (gui_rect* label = w->add_rect(0.5f, -0.6f, 0.7f, -0.5f, kind_label, "DEPTH")) {
        label->text_colour = {255, 255, 255, 255};
        label->set_flag(flag_bold, true);
    }
    w->visible = 1;
    w->custom_draw = 1;
    float x, y, z;
    own_position(&x, &y, &z);
    read_bottom(x, z);
    fit_range();
    set_slider_to_range(w);
}

void click(gui_window* w) {
    const gui_rect* r = w->clicked_rect();
    if (!r || !r->text || std::strcmp(r->text, "ZOOM") != 0)
        return;
    fit_range();
    set_slider_to_range(w);
    release_lock(w);
}

void slider_moved(gui_window* w) {
    gui_window* slider = w->state[slot_slider].window;
    if (!slider || w->clicked_window() != slider)
        return;
    const float v = std::max(static_cast<float>(slider->get_slider_value()), 2.5f);
    echo_state.depth_scale = 0.5f / v;
    release_lock(w);
}

void draw(gui_window* w) {
    if (!lock_latched(w))
        echo_state.update_request = 1;
    if (echo_state.chart) {
        // Clamped at its edges: the chart's first column and row never blend
        // with its last (the newest sounding stands at the right edge only).
        draw_texture_rect_clipped(chart_x1, chart_y1, chart_x2, chart_y2, chart_x1, chart_y1, chart_x2, chart_y2,
                                  0xFFFFFFFFu, echo_state.chart);
        draw_rect_outline(chart_x1, chart_y1, chart_x2, chart_y2, black);
    }
    // The depth scale: its line and a tick with its figure per mark.
    const int32_t step = echo_mark_step(echo_state.depth_scale);
    const float height = chart_y2 - chart_y1;
    const float spacing = static_cast<float>(step) * echo_state.depth_scale * height;
    const int32_t count = echo_mark_count(echo_state.depth_scale, step);
    gui_vertex lines[2 + 2 * max_marks];
    int32_t n = 0;
    lines[n++] = gui_vertex{chart_x2 - 0.05f, chart_y1 + 0.02f, 0, black};
    lines[n++] = gui_vertex{chart_x2 - 0.05f, chart_y2 - 0.02f, 0, black};
    font_begin(1);
    for (int32_t k = 1; k < count; ++k) {
        const float y = chart_y2 - static_cast<float>(k) * spacing;
        lines[n++] = gui_vertex{chart_x2 - 0.08f, y, 0, black};
        lines[n++] = gui_vertex{chart_x2 - 0.02f, y, 0, black};
        char figure[16];
        std::snprintf(figure, sizeof figure, "%d", k * step);
        draw_text_scaled(chart_x2 - 0.16f, y - 0.03f, figure, black, 1.0f, 1.0f, 1);
    }
    font_end(1);
    if (gfx::device* d = d3d_device) {
        d->set_fvf(gui_vertex_format);
        d->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(n / 2), lines, sizeof(gui_vertex));
    }
    char depth[32];
    std::snprintf(depth, sizeof depth, "%3.1f m", static_cast<double>(own_depth()));
    draw_text_box_font(chart_x1 + 0.05f, chart_y2 - 0.25f, chart_x1 + 0.6f, chart_y2, depth, black, 2.0f, 2.0f, 3, 0);
}

int echo_rand() { return crt::rand(); }

}  // namespace

// ---- the pure parts -----------------------------------------------------------------

void echo_build_ramp(uint16_t ramp[echo_ramp_size]) {
    ramp[0] = echo_dark_grey;
    for (int j = 1; j < echo_ramp_size; ++j) {
        const int red = (257 - 2 * j) / 8, green = 64 - j;
        ramp[j] = static_cast<uint16_t>((red << 11) | (green << 5));
    }
}

float echo_fit_depth_scale(float depth) {
    const float range = 1.25f * depth;
    // Also a depth that is not a number: the comparison fails.
    if (!(range >= 1.0f))
        return 1.0f;
    return 1.0f / range;
}

int32_t echo_mark_step(float depth_scale) {
    static constexpr int32_t steps[] = {5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5};
    // A step a rounding error short of a fifth (a scale of 1 / 100 is not
    // exactly a hundredth) is a fifth: not shorter.
    constexpr double fifth = 0.2 - 1e-6;
    for (int32_t m : steps)
        if (static_cast<double>(m) * depth_scale < fifth)
            return m;
    return 2.0 * depth_scale < fifth ? 2 : 1;
}

int32_t echo_mark_count(float depth_scale, int32_t step) {
    const double spacings = 1.0 / (static_cast<double>(step) * depth_scale);
    if (!(spacings > 0.0) || !std::isfinite(spacings))
        return 0;
    // A quotient a rounding step above a whole number (the range an exact
    // multiple of the step) is that number.
    return static_cast<int32_t>(std::clamp(std::ceil(spacings - 1e-4), 0.0, static_cast<double>(max_marks)));
}

void echo_write_column(uint16_t* pixels, const uint16_t ramp[echo_ramp_size], float bed_row,
                       const float* dot_rows, int32_t dot_count, int (*random)()) {
    constexpr int32_t n = echo_chart_size;
    for (int32_t r = 0; r < n; ++r) {
        uint16_t* row = pixels + static_cast<size_t>(r) * n;
        std::memmove(row, row + 1, sizeof(uint16_t) * (n - 1));
    }
    int32_t i = 0;
    for (int32_t r = 0; r < n; ++r) {
        uint16_t& px = pixels[static_cast<size_t>(r) * n + (n - 1)];
        if (bed_row > static_cast<float>(r)) {
            px = echo_water_colour;
            continue;
        }
        px = ramp[i];
        i = std::min(i + (random() & 7), echo_ramp_size - 1);
    }
    for (int32_t k = 0; dot_rows && k < dot_count; ++k) {
        const float p = dot_rows[k];
        if (p > 0.0f && p < static_cast<float>(n))
            pixels[static_cast<size_t>(p) * n + (n - 1)] = ramp[0];
    }
}

// ---- the window and the update --------------------------------------------------------

int32_t echo_sounder_dialog(gui_window* w, int32_t message) {
    if (!w)
        return 0;
    switch (message) {
    case msg_build: build(w); break;
    case msg_click: click(w); break;
    case msg_child_dragged: slider_moved(w); break;
    case msg_closed:
        // The last draw's request goes too: a closed window has no chart.
        echo_state.update_request = 0;
        release_echo_chart();
        break;
    case msg_draw: draw(w); break;
    default: break;
    }
    return 0;
}

void toggle_echo_sounder_window() { gui_root.toggle_dialog(echo_sounder_dialog); }

void update_echo_chart() {
    echo_sounder_state& s = echo_state;
    if (!s.update_request || tick_ms - s.last_update_ms <= echo_update_interval_ms)
        return;
    s.update_request = 0;
    s.last_update_ms = tick_ms;
    if (!s.chart) {
        // A failed texture is tried again at the next update.
        if (!create_texture(&s.chart, echo_chart_size, echo_chart_size, false, gfx::fmt_r5g6b5) || !s.chart)
            return;
        // The chart starts as open water, the colour the soundings draw
        // the water in: the depth printed over it reads from the first
        // column on.
        std::fill(std::begin(s.pixels), std::end(s.pixels), echo_water_colour);
    }
    uint16_t ramp[echo_ramp_size];
    echo_build_ramp(ramp);
    float heights[echo_max_targets];
    int32_t count = echo_link ? echo_link->surface_heights(heights, echo_max_targets) : 0;
    count = std::clamp(count, 0, echo_max_targets);
    float x, y, z;
    own_position(&x, &y, &z);
    const bool first_reading = s.bottom_height == 0.0f;
    read_bottom(x, z);
    if (first_reading)
        s.depth_scale = echo_fit_depth_scale(y - s.bottom_height);
    const float to_rows = s.depth_scale * 127.0f;
    const float bed_row = (y - s.bottom_height) * to_rows;
    gfx::locked_rect lr;
    if (s.chart->lock_rect(0, lr) != plat::ok)
        return;
    for (int32_t k = 0; k < count; ++k)
        heights[k] = (y - heights[k]) * to_rows;
    echo_write_column(s.pixels, ramp, bed_row, heights, count, echo_rand);
    const size_t row_bytes = sizeof(uint16_t) * echo_chart_size;
    if (lr.bits && lr.pitch >= static_cast<int>(row_bytes))
        for (int32_t r = 0; r < echo_chart_size; ++r)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(r) * lr.pitch,
                        s.pixels + static_cast<size_t>(r) * echo_chart_size, row_bytes);
    s.chart->unlock_rect(0);
}

void release_echo_chart() { release_texture(&echo_state.chart); }
