// The telescope and sextant windows, the horizon view and the periscope
// view.
#include "instruments/sights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "gui/text_fit.h"
#include "gui/window.h"
#include "platform/locale_time.h"

// While null, weapon sights are skipped, the periscope values hold only the camera heading and
// tilt, the longitude counts as 0 and no sky view is rendered.
sight_world* sight_link = nullptr;

namespace {

constexpr float degrees_per_radian = 57.29578f;

// Truncates toward zero, so cut(-2.7) is -2; NaN and infinities give 0, and the result is clamped
// into the int32 range.
int32_t cut(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// The telescope's and the sextant's shared zoom state.
struct zoom_state {
    float factor = 1.0f;
    float last_fov = 0.0f;
};
zoom_state telescope_zoom, sextant_zoom;
// Elevation and shade are file-wide, so they survive rebuilds of the sextant window; the shade
// knob only ever sets the alpha byte.
float elevation = 25.0f;
uint32_t shade = sight_shade_start;

// Each view's weapon-sight blink.
struct blink_state {
    uint32_t due = 0;
    bool on = false;
};
blink_state horizon_blink, periscope_blink;

// Compares ms ticks across wraparound: a = 5 and b = 0xFFFFFFF0 give a difference of 21, which is
// positive, so a is later.
bool later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

float camera_heading() {
    // Uses the camera's forward row: atan2(x, z) is 0 facing +z and 90 facing +x, and negative
    // results are shifted into 0 .. 360.
    const float h = std::atan2(main_camera.world.m[2][0], main_camera.world.m[2][2]) * degrees_per_radian;
    return h < 0 ? h + 360.0f : h;
}
float camera_pitch() {
    // The clamp keeps asin inside its domain when rounding pushes the component just past 1.
    return std::asin(std::clamp(main_camera.world.m[2][1], -1.0f, 1.0f)) * degrees_per_radian;
}

// Draws into the GUI: lines gathered and drawn at once in the view's colour.
class gui_sight_sink final : public sight_sink {
public:
    gui_sight_sink(uint32_t colour, int32_t font_number) : colour_(colour), font_(font_number) {}
    ~gui_sight_sink() override { flush(); }
    void line(float x1, float y1, float x2, float y2) override {
        // Flushes first whenever two more vertices would not fit, which limits one batch to 256
        // lines.
        if (n_ + 2 > capacity)
            flush();
        v_[n_++] = gui_vertex{x1, y1, 0, colour_};
        v_[n_++] = gui_vertex{x2, y2, 0, colour_};
    }
    // Fitted into its box: a text wider than it steps down the sizes of its
    // face (and with the window drawn smaller, so do the texts).
    void text(float x1, float y1, float x2, float y2, const char* s) override {
        gui_text_layout l;
        // When layout fails, for instance because the text cannot be fitted, nothing is drawn.
        if (!text_box_layout(x1, y1, x2, y2, s, 1, 1, font_, text_centred, l))
            return;
        if (l.f->write_ptr)
            l.f->draw_text(l.x, l.y, l.box_x, l.box_y, l.text, l.flags, 0, 0, l.scale_x, l.scale_y, colour_);
        else
            l.f->draw_text_in_box(l.x, l.y, l.box_x, l.box_y, l.text, l.flags, 0, 0, l.scale_x, l.scale_y, colour_);
    }
    void outline(float x1, float y1, float x2, float y2) override { draw_rect_outline(x1, y1, x2, y2, colour_); }
    void flush() {
        // A batch needs at least one whole line and a device; n_ is reset either way, so lines
        // gathered without a device are dropped.
        if (n_ >= 2 && d3d_device) {
            d3d_device->set_fvf(gui_vertex_format);
            d3d_device->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(n_ / 2), v_, sizeof(gui_vertex));
        }
        n_ = 0;
    }

private:
    static constexpr int capacity = 512;
    gui_vertex v_[capacity];
    int n_ = 0;
    uint32_t colour_;
    int32_t font_;
};

void weapon_sight(sight_sink& sink, blink_state& blink) {
    char name[64];
    // Nothing is drawn unless a weapon name is supplied.
    if (!sight_link || !sight_link->weapon_name(name, sizeof name))
        return;
    float x = 0, y = 0;
    if (sight_link->aim_weapon(&x, &y)) {
        // While aimed, the mark toggles every 500 ms and beeps on each switch on; the blink state
        // is kept while not aimed.
        if (later(tick_ms, blink.due)) {
            blink.due = tick_ms + 500;
            blink.on = !blink.on;
            if (blink.on)
                sight_link->beep();
        }
        if (blink.on)
            sink.outline(x - 0.03f, y - 0.04f, x + 0.03f, y + 0.04f);
        // The outline boxes the aim point, and the name sits just below it.
        sink.text(x - 0.1f, y - 0.2f, x + 0.1f, y, name);
    } else {
        // When not aimed, the name goes below the cross-hair.
        sink.text(-0.1f, -0.3f, 0.1f, -0.1f, name);
    }
}

// Rect indices run from 1 to rect_count; index counts only knobs, from 0 in creation order, so in
// the sextant 0 is zoom, 1 elevation and 2 shade.
gui_rect* knob_at(gui_window* w, int32_t index) {
    int32_t seen = 0;
    for (int32_t i = 1; i <= w->rect_count; ++i)
        if (gui_rect* r = w->rect_at(i); r && r->kind == kind_knob && seen++ == index)
            return r;
    return nullptr;
}

// last_fov is recorded even without a knob, so the fov-change check stops firing. With a base fov
// of 60 and a fov of 30: factor 2, text "X 2.0", position (1 - 0.5) / 0.9 = 0.556.
void set_zoom_knob(gui_rect* r, zoom_state& z) {
    const float fov0 = main_camera.base_fov;
    z.last_fov = main_camera.fov;
    z.factor = main_camera.fov > 0 ? fov0 / main_camera.fov : 1.0f;
    if (!r)
        return;
    char text[32];
    format_zoom(text, sizeof text, main_camera.fov, fov0);
    r->set_text(text);
    r->position_x = telescope_knob(main_camera.fov, fov0);
}

void build_window(gui_window* w, zoom_state& z) {
    w->clear();
    w->visible = 1;
    w->create(-0.95f, 0.61f, 0.95f, 0.84f, style_dialog, true);
    // Both axes take the smaller GUI scale, so the window is scaled by the same amount in both
    // directions.
    const float s = std::min(gui_scale_x, gui_scale_y);
    w->set_scale(s, s);
    if (gui_rect* r = w->add_rect()) {
        // A little further right than the pitch readout's box needs.
        r->set(0.77f, -0.1f, 0.97f, 0.1f, kind_knob);
        set_zoom_knob(r, z);
    }
    w->custom_draw = 1;
}

void drag_zoom(gui_window* w, gui_rect* knob, zoom_state& z) {
    // The fov is set from the knob, then read back so the text, last_fov and a clamped knob
    // position follow.
    main_camera.fov = telescope_fov(knob->position_x, main_camera.base_fov);
    set_zoom_knob(knob, z);
    (void)w;
}

}  // namespace

// Knob 0 gives the full fov and knob 1 a tenth of it; knob 0.5 gives 0.55 x fov0, shown as "X
// 1.8".
float telescope_fov(float knob, float fov0) { return (1.0f - 0.9f * std::clamp(knob, 0.0f, 1.0f)) * fov0; }

// Inverse of telescope_fov, clamped: a fov wider than the base gives 0, and one narrower than a
// tenth gives 1.
float telescope_knob(float fov, float fov0) {
    if (!(fov0 > 0) || !std::isfinite(fov))
        return 0.0f;
    return std::clamp((1.0f - fov / fov0) / 0.9f, 0.0f, 1.0f);
}

void format_zoom(char* out, size_t capacity, float fov, float fov0) {
    // A fov that is not positive shows "X 1.0".
    std::snprintf(out, capacity, "X %3.1f", fov > 0 ? static_cast<double>(fov0 / fov) : 1.0);
}

void format_elevation_knob(char* out, size_t capacity, float e) {
    std::snprintf(out, capacity, "E %3.1f~", static_cast<double>(e));
}

void format_shade_knob(char* out, size_t capacity, float value) {
    // A value of 0.755 shows as "B 75%", truncated.
    std::snprintf(out, capacity, "B %d%%", cut(static_cast<double>(value) * 100.0));
}

float gmt_hours(float time_of_day, float centre_longitude) {
    // Subtracts one hour per 15 degrees with a single wrap, so the result stays within 0 .. 24
    // only for inputs less than a day out: 10 h at 30 gives 8, and 1 h at 30 gives -1, which
    // becomes 23.
    float t = time_of_day - centre_longitude / 15.0f;
    if (t < 0)
        t += 24.0f;
    if (t > 24.0f)
        t -= 24.0f;
    return t;
}

void split_degrees(float v, int32_t* d, int32_t* m, int32_t* s) {
    // The sign is dropped, so callers add N/S or E/W themselves: 2.25 gives 2, 15, 0. Hours are
    // split the same way into h:m:s.
    const double a = std::isfinite(v) ? std::fabs(static_cast<double>(v)) : 0.0;
    *d = cut(a);
    const double f = a - *d;
    *m = cut(f * 60.0);
    *s = cut(f * 3600.0 - *m * 60.0);
}

void draw_horizon_parts(sight_sink& sink, float heading, float pitch, bool sextant, float e, float gmt) {
    char text[64];
    // Heading tape along the top: 50 degrees, 0.016 units a degree.
    if (std::isfinite(heading)) {
        // The tape starts 25 degrees left of the heading at 0.016 units a degree, so labels every
        // 10 degrees are 0.16 apart between -0.4 and 0.4. For heading 100: h0 75, v 70, first
        // -0.48, which is skipped, and the next tick is 080 at -0.32.
        float h0 = std::fmod(heading - 25.0f, 360.0f);
        if (h0 < 0)
            h0 += 360.0f;
        int32_t v = 10 * cut(h0 / 10.0f);
        const float first = -0.4f - (h0 - static_cast<float>(v)) * 0.016f;
        for (int i = 0; i < 8; ++i) {
            const float p = first + 0.16f * static_cast<float>(i);
            if (p > 0.4001f)
                break;
            if (p >= -0.4001f) {
                sink.line(p, 0.7f, p, 0.75f);
                std::snprintf(text, sizeof text, "%03d", v);
                sink.text(p - 0.05f, 0.6f, p + 0.05f, 0.7f, text);
            }
            // After 350 the labels wrap to 0.
            v = v + 10 > 359 ? v - 350 : v + 10;
        }
        // Minor ticks sit halfway between labels, at every 5 degrees.
        for (float p = first + 0.08f; p <= 0.4001f; p += 0.16f)
            if (p >= -0.4001f)
                sink.line(p, 0.7f, p, 0.73f);
        sink.line(0, 0.6f, 0, 0.78f);
        // The double fmod maps negative headings into 0 .. 360 for the readout.
        std::snprintf(text, sizeof text, "%05.1f", static_cast<double>(std::fmod(std::fmod(heading, 360.0f) + 360.0f, 360.0f)));
        sink.text(-0.08f, 0.82f, 0.08f, 0.9f, text);
        sink.outline(-0.08f, 0.82f, 0.08f, 0.9f);
    }
    // Cross-hair.
    sink.line(-0.075f, 0, 0.075f, 0);
    sink.line(0, -0.1f, 0, 0.1f);
    // Pitch tape at the right.
    if (std::isfinite(pitch)) {
        // The pitch start is kept within -180 .. 180, and labels show the absolute value only.
        float a0 = std::fmod(pitch - 25.0f, 360.0f);
        if (a0 > 180.0f)
            a0 -= 360.0f;
        if (a0 < -180.0f)
            a0 += 360.0f;
        int32_t v = 10 * cut(a0 / 10.0f);
        const float first = -0.4f - (a0 - static_cast<float>(v)) * 0.016f;
        for (int i = 0; i < 8; ++i) {
            const float q = first + 0.16f * static_cast<float>(i);
            if (q > 0.4001f)
                break;
            if (q >= -0.4001f) {
                sink.line(0.55f, q, 0.58f, q);
                std::snprintf(text, sizeof text, "%02d", std::abs(v));
                sink.text(0.45f, q - 0.05f, 0.55f, q + 0.05f, text);
            }
            v = v + 10 > 359 ? v - 350 : v + 10;
        }
        for (float q = first + 0.08f; q <= 0.4001f; q += 0.16f)
            if (q >= -0.4001f)
                sink.line(0.55f, q, 0.565f, q);
        sink.line(0.45f, 0, 0.58f, 0);
        std::snprintf(text, sizeof text, "%c %05.1f", pitch > 0 ? '+' : '-', static_cast<double>(std::fabs(pitch)));
        // As wide as its text needs at 600 x 400, short of the zoom knob.
        sink.text(0.59f, -0.04f, 0.76f, 0.04f, text);
        sink.outline(0.59f, -0.04f, 0.76f, 0.04f);
    }
    if (!sextant)
        return;
    // Only the sextant adds these readouts: elevation in d:m:s and in decimal, and GMT split into
    // h:m:s and decimal hours.
    int32_t d = 0, m = 0, s = 0;
    split_degrees(e, &d, &m, &s);
    // The two readouts as wide as their texts need on a small screen.
    std::snprintf(text, sizeof text, "Elevation %d:%02d:%02d ~", d, m, s);
    sink.text(-0.55f, -0.6f, -0.05f, -0.52f, text);
    std::snprintf(text, sizeof text, "Elevation  %6.4f~", static_cast<double>(e));
    sink.text(-0.55f, -0.68f, -0.05f, -0.6f, text);
    sink.outline(-0.55f, -0.7f, -0.05f, -0.5f);
    split_degrees(gmt, &d, &m, &s);
    std::snprintf(text, sizeof text, "Time %02d:%02d:%02d GMT", d, m, s);
    sink.text(0.05f, -0.6f, 0.55f, -0.52f, text);
    std::snprintf(text, sizeof text, "Time %6.4f GMT", static_cast<double>(gmt));
    sink.text(0.05f, -0.68f, 0.55f, -0.6f, text);
    sink.outline(0.05f, -0.7f, 0.55f, -0.5f);
}

void draw_periscope_parts(sight_sink& sink, const sight_world::periscope_values& v, const char* time_text,
                          const char* date_text) {
    sink.line(-0.075f, 0, 0.075f, 0);
    sink.line(0, -0.1f, 0, 0.1f);
    struct column {
        const char* header;
        float x1, x2;
    };
    static const column columns[] = {{"ROLL", -0.85f, -0.65f}, {"PITCH", -0.6f, -0.4f}, {"DEPTH", -0.35f, -0.15f},
                                     {"HEAD", -0.1f, 0.1f},    {"SPEED", 0.15f, 0.35f}, {"TILT", 0.4f, 0.6f},
                                     {"ALTIT", 0.65f, 0.85f}};
    for (const column& c : columns)
        sink.text(c.x1, 0.8f, c.x2, 0.9f, c.header);
    char text[64];
    std::snprintf(text, sizeof text, "%d", cut(v.roll));
    sink.text(-0.85f, 0.7f, -0.65f, 0.8f, text);
    std::snprintf(text, sizeof text, "%d", cut(v.pitch));
    sink.text(-0.6f, 0.7f, -0.4f, 0.8f, text);
    std::snprintf(text, sizeof text, "%03d", cut(v.heading));
    sink.text(-0.1f, 0.7f, 0.1f, 0.8f, text);
    std::snprintf(text, sizeof text, "%d", cut(v.tilt));
    sink.text(0.4f, 0.7f, 0.6f, 0.8f, text);
    std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(v.speed_knots));
    sink.text(0.15f, 0.7f, 0.35f, 0.8f, text);
    std::snprintf(text, sizeof text, "%04.1f", static_cast<double>(v.depth));
    sink.text(-0.3f, 0.7f, -0.2f, 0.8f, text);
    std::snprintf(text, sizeof text, "%04.1f", static_cast<double>(v.altitude));
    sink.text(0.65f, 0.7f, 0.85f, 0.8f, text);
    sink.text(0.6f, -0.9f, 0.9f, -0.8f, time_text ? time_text : "");
    sink.text(0.6f, -0.8f, 0.9f, -0.7f, date_text ? date_text : "");
    int32_t d = 0, m = 0, s = 0;
    split_degrees(static_cast<float>(v.latitude_chart), &d, &m, &s);
    // A chart latitude below zero is labelled N, otherwise S.
    std::snprintf(text, sizeof text, v.latitude_chart < 0 ? "%02d:%02d:%02d N" : "%02d:%02d:%02d S", d, m, s);
    sink.text(-0.9f, -0.8f, -0.6f, -0.7f, text);
    split_degrees(static_cast<float>(v.longitude), &d, &m, &s);
    // A negative longitude is labelled W, otherwise E.
    std::snprintf(text, sizeof text, v.longitude < 0 ? "%02d:%02d:%02d W" : "%02d:%02d:%02d E", d, m, s);
    sink.text(-0.9f, -0.9f, -0.6f, -0.8f, text);
}

void draw_horizon_view(uint8_t sextant_mode, float e) {
    font_begin(0);
    {
        gui_sight_sink sink(sight_red, 0);
        const float lon = sight_link ? sight_link->centre_longitude() : 0.0f;
        draw_horizon_parts(sink, camera_heading(), camera_pitch(), sextant_mode != 0, e, gmt_hours(time_of_day, lon));
        weapon_sight(sink, horizon_blink);
    }
    font_end(0);
}

void draw_periscope_view() {
    font_begin(0);
    font_begin(1);
    {
        gui_sight_sink sink(sight_white, 1);
        sight_world::periscope_values v;
        v.heading = camera_heading();
        // Heading and tilt start from the camera, and the link's periscope call may overwrite
        // them.
        v.tilt = -camera_pitch();
        if (sight_link)
            sight_link->periscope(&v);
        sim_date_time t;
        get_sim_date_time(&t);
        char time_text[40], date_text[40];
        plat::format_picture_time(t.hour, t.minute, t.second, "HH' : 'mm' : 'ss", time_text, sizeof time_text);
        plat::format_picture_date(t.year, t.month, t.day, "yy - MM - dd", date_text, sizeof date_text);
        draw_periscope_parts(sink, v, time_text, date_text);
        weapon_sight(sink, periscope_blink);
    }
    font_end(0);
    font_end(1);
}

// Returns 1 for every handled message and 0 for the rest.
int32_t telescope_dialog(gui_window* w, int32_t message) {
    switch (message) {
    case msg_build: build_window(w, telescope_zoom); return 1;
    case msg_drag:
        if (gui_rect* r = w->clicked_rect(); r && r == knob_at(w, 0))
            drag_zoom(w, r, telescope_zoom);
        return 1;
    case msg_draw: {
        gui_rect* knob = knob_at(w, 0);
        // A fov changed outside the knob refreshes the knob and last_fov.
        if (main_camera.fov != telescope_zoom.last_fov)
            set_zoom_knob(knob, telescope_zoom);
        if (knob)
            knob->set_flag(flag_shown, camera_above_water != 0);
        if (camera_above_water) {
            fill_ring(0, 0, 1.0f, 2.0f, sight_shade_start, 36, 0);
            draw_horizon_view(0, 0);
        } else {
            draw_periscope_view();
        }
        return 1;
    }
    case msg_shown_again:
        // Shown again while visible, the knob resyncs; when hidden, the base fov is restored,
        // ending the magnification.
        if (w->visible) {
            set_zoom_knob(knob_at(w, 0), telescope_zoom);
            return 1;
        }
        main_camera.fov = main_camera.base_fov;
        return 1;
    case msg_closed: main_camera.fov = main_camera.base_fov; return 1;
    default: return 0;
    }
}

float sextant_elevation() { return elevation; }
uint32_t sextant_shade() { return shade; }

int32_t sextant_dialog(gui_window* w, int32_t message) {
    char text[32];
    switch (message) {
    case msg_build:
        build_window(w, sextant_zoom);
        if (gui_rect* r = w->add_rect()) {
            r->set(0.72f, -0.4f, 0.92f, -0.2f, kind_knob);
            // The position is elevation as a fraction of its maximum, and value_factor is
            // refreshed whenever the zoom changes so that it follows the fov.
            r->position_x = elevation / sextant_max_elevation;
            format_elevation_knob(text, sizeof text, elevation);
            r->set_text(text);
            r->value_factor = 0.2f * main_camera.fov;
        }
        if (gui_rect* r = w->add_rect()) {
            r->set(0.72f, 0.2f, 0.92f, 0.4f, kind_knob);
            // The knob starts from the shade's alpha byte.
            r->position_x = static_cast<float>(shade >> 24) / 255.0f;
            format_shade_knob(text, sizeof text, r->position_x);
            r->set_text(text);
        }
        return 1;
    case msg_drag: {
        gui_rect* r = w->clicked_rect();
        if (!r)
            return 1;
        if (r == knob_at(w, 0)) {
            drag_zoom(w, r, sextant_zoom);
            if (gui_rect* e = knob_at(w, 1))
                e->value_factor = 0.2f * main_camera.fov;
        } else if (r == knob_at(w, 1)) {
            elevation = std::clamp(r->position_x, 0.0f, 1.0f) * sextant_max_elevation;
            format_elevation_knob(text, sizeof text, elevation);
            r->set_text(text);
        } else if (r == knob_at(w, 2)) {
            // The alpha is 0 .. 255, truncated; the colour bits of shade become zero.
            const uint32_t alpha = static_cast<uint32_t>(cut(std::clamp(r->position_x, 0.0f, 1.0f) * 255.0f));
            shade = alpha << 24;
            format_shade_knob(text, sizeof text, r->position_x);
            r->set_text(text);
        }
        return 1;
    }
    case msg_draw:
        if (main_camera.fov != sextant_zoom.last_fov) {
            set_zoom_knob(knob_at(w, 0), sextant_zoom);
            if (gui_rect* e = knob_at(w, 1))
                e->value_factor = 0.2f * main_camera.fov;
        }
        // Shade disc first, then the sky at the set elevation, then the horizon overlay, so the
        // readouts end up on top.
        fill_disc(0, 0, 1.0f, shade, 36, 0);
        if (sight_link)
            sight_link->render_sky_view(elevation);
        draw_horizon_view(1, elevation);
        return 1;
    case msg_shown_again:
        if (w->visible) {
            set_zoom_knob(knob_at(w, 0), sextant_zoom);
            return 1;
        }
        main_camera.fov = main_camera.base_fov;
        return 1;
    case msg_closed: main_camera.fov = main_camera.base_fov; return 1;
    default: return 0;
    }
}

namespace {

// Closes a sight window as its close button does: it hears msg_closed (the
// magnification ends) and leaves the root.
void close_sight(dialog_handler h) {
    for (int32_t i = 0; i < gui_root.child_count; ++i)
        if (gui_window* w = gui_root.children[i]; w && w->handler == h) {
            gui_send(w, msg_closed);
            break;
        }
    gui_root.close_dialog(h);
}

}  // namespace

void toggle_telescope() {
    // When toggle_dialog returns true, the sextant is closed, so the two sights do not stay open
    // together.
    if (gui_root.toggle_dialog(telescope_dialog))
        close_sight(sextant_dialog);
}

void toggle_sextant() {
    if (gui_root.toggle_dialog(sextant_dialog))
        close_sight(telescope_dialog);
}

// Opening one sight always closes the other first, with its magnification ended.
void open_telescope() {
    close_sight(sextant_dialog);
    gui_root.open_dialog(telescope_dialog);
}

void open_sextant() {
    close_sight(telescope_dialog);
    gui_root.open_dialog(sextant_dialog);
}
