// The radar's state, its per-frame update and its screen.
#include "instruments/radar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boats/boat.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "platform/gfx.h"
#include "world/scene_textures.h"

// radar_link stays null until set; radar_update and radar_target_texts do nothing without it, and
// draw_radar then skips the chart text, tracks and targets.
radar_state_record radar_state;
radar_world* radar_link = nullptr;

namespace {

constexpr float pi = 3.14159265f;
// Vertical sizes of crosses are multiplied by 4/3, and ring and VRM radii by this factor times the
// horizontal scale.
constexpr float aspect = 4.0f / 3.0f;
// Caps the ring loop, so a very small ring spacing still draws at most 200 circles.
constexpr int32_t max_rings = 200;
// Indexed by the mode clamped to 0..3.
const char* const mode_names[4] = {"North Up", "Head Up", "Course Up", "True Motion"};

// The own position in the world as the GPS last saw it (the origin before
// its first update): never read through the followed frame, whose boat a
// peer's record, a removal or a new cruise may have deleted since.
const vec3& followed_position() { return gps_state.previous_position; }

// Lines gathered and drawn as one line list (a full list is drawn and the
// list goes on). Its own vertices: the shapes drawn between the adds use
// the shared scratch array.
class line_list {
public:
    void add(float ax, float ay, float bx, float by, uint32_t colour) {
        // A full list is drawn before the new pair goes in, so add never writes past the array.
        if (n_ + 2 > capacity)
            flush();
        v_[n_++] = gui_vertex{ax, ay, 0, colour};
        v_[n_++] = gui_vertex{bx, by, 0, colour};
    }
    void flush() {
        // n_/2 lines are drawn. Without a device the pending lines are dropped, since n_ is reset
        // either way.
        if (n_ >= 2 && d3d_device) {
            d3d_device->set_fvf(gui_vertex_format);
            d3d_device->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(n_ / 2), v_, sizeof(gui_vertex));
        }
        n_ = 0;
    }

private:
    // Room for 8 fixed lines plus one heading line per target: draw_radar adds at most 7 before
    // its first flush and one per target after it, so neither group is split.
    static constexpr int32_t capacity = 2 * (8 + radar_max_targets);
    gui_vertex v_[capacity];
    int32_t n_ = 0;
};

// Radar colour, unit scale, flag 0.
void text(float x, float y, const char* s) { draw_text_scaled(x, y, s, radar_text_colour, 1.0f, 1.0f, 0); }

// The screen's half sizes and window units per metre.
struct screen_scale {
    float hx, hy, kx, ky;
};
screen_scale scale_of(const radar_state_record& s) {
    // With x1 = -1 and x2 = 1, hx is 1 and kx is 1 / (range in metres). A range that is zero,
    // negative or not a number gives scales of 0, so every point falls on the centre.
    screen_scale k;
    k.hx = (s.x2 - s.x1) * 0.5f;
    k.hy = (s.y2 - s.y1) * 0.5f;
    const float r = s.range * radar_metres_per_nm;
    k.kx = r > 0 ? k.hx / r : 0.0f;
    k.ky = r > 0 ? k.hy / r : 0.0f;
    return k;
}

// The boat's track behind it, in map columns and rows, under a transform
// that puts the screen centre's cell on the screen centre.
void draw_tracks(radar_world& w, int32_t count, const screen_scale& k, float centre_column, float centre_row) {
    // Track points are in map columns and rows. The matrix moves the screen centre's cell to the
    // origin, turns by the rotation, scales cells to window units, moves to the screen centre and
    // applies the window's own transform. That transform is put back at the end.
    gfx::device* d = d3d_device;
    if (!d)
        return;
    const radar_state_record& s = radar_state;
    const float cell = w.cell_size();
    mat4 window_world;
    d->get_transform(gfx::ts_world, window_world);
    const mat4 m = mat4_translation(-centre_column, -centre_row, 0) * mat4_rotation_z(s.rotation) *
                   mat4_scaling(cell * k.kx, cell * k.ky, 1.0f) * mat4_translation(s.centre_x, s.centre_y, 0) *
                   window_world;
    d->set_transform(gfx::ts_world, m);
    d->set_fvf(gui_vertex_format);
    for (int32_t i = 0; i < count; ++i) {
        int32_t stored = 0;
        const track_point* points = w.boat_track(i, &stored);
        if (!points)
            continue;
        // Keeps points + stored within the track. radar_track_points returns at most stored, so
        // the first point drawn, stored + 1 - n, is at least 1.
        stored = std::clamp(stored, 0, boat_track_capacity - 1);
        // For example, with stored 200, if radar_track_points gives n 50, points 151..200 are
        // drawn as 49 segments.
        const int32_t n = radar_track_points(s.track_time, w.boat_speed(i), cell, stored);
        if (n < 2)
            continue;
        // Points 0 .. stored are valid; the last n of them.
        d->draw_primitive_up(gfx::pt_linestrip, static_cast<uint32_t>(n - 1), points + (stored + 1 - n),
                             sizeof(track_point));
    }
    d->set_transform(gfx::ts_world, window_world);
}

}  // namespace

void screen_point(const radar_state_record& s, float dx, float dz, float* x, float* y) {
    // Turns the world offset (dx east, dz north) by the rotation, then scales it. With rotation 0,
    // x is centre_x + dx*kx and y is centre_y + dz*ky. A null out pointer is skipped.
    const screen_scale k = scale_of(s);
    const float c = std::cos(s.rotation), n = std::sin(s.rotation);
    if (x)
        *x = s.centre_x + (c * dx - n * dz) * k.kx;
    if (y)
        *y = s.centre_y + (n * dx + c * dz) * k.ky;
}

int32_t radar_track_points(float track_time, float speed, float cell_size, int32_t stored) {
    // No stored points, or a cell size that is not positive, gives 0.
    if (stored <= 0 || !(cell_size > 0))
        return 0;
    // For example, track_time 60, speed 5 and cell 10 give 300, which is cut to stored when fewer
    // are held. A negative speed or NaN gives 0.
    const double n = static_cast<double>(track_time) * 10.0 * static_cast<double>(speed) / cell_size;
    if (!(n > 0))
        return 0;
    return n >= stored ? stored : static_cast<int32_t>(n);
}

int32_t radar_clamp_target(int32_t acquired, int32_t boat_count) {
    // acquired is one-based (0 is none), so 1..boat_count stays and anything else becomes 0.
    return acquired < 0 || acquired > boat_count ? 0 : acquired;
}

void radar_update() {
    radar_state_record& s = radar_state;
    // Runs only after draw_radar has shown the last picture (it sets drawn to 1); this function
    // sets it back to 0 when it asks for a new render.
    if (!radar_link || !s.drawn)
        return;
    const gps_state_record& g = gps_state;
    // 1.
    const float w = s.x2 - s.x1, h = s.y2 - s.y1;
    const float r = s.range * radar_metres_per_nm;
    if (!(r > 0))
        return;
    const float kx = w * 0.5f / r, kz = h * 0.5f / r;
    // 2.
    switch (s.mode) {
    // Course-up turns to the bearing only while a waypoint is set, and is north-up otherwise. True
    // motion adds the own boat's movement since the last call to the offset, so the picture stays
    // put while the own mark drifts off centre.
    case radar_head_up: s.rotation = g.heading; break;
    case radar_course_up: s.rotation = g.next_waypoint != 0 ? g.bearing : 0.0f; break;
    case radar_true_motion:
        s.rotation = 0;
        s.offset_x += s.last_gps_x - g.x;
        s.offset_z += s.last_gps_z - g.z;
        break;
    default: s.rotation = 0; break;
    }
    // 3.
    s.last_gps_x = g.x;
    s.last_gps_z = g.z;
    // 4.
    const float x = g.x + s.offset_x, z = g.z + s.offset_z;
    // The signed difference keeps the due test right across a wrap of tick_ms.
    const bool due = static_cast<int32_t>(tick_ms - s.next_render_time) > 0;
    // Skips rendering unless it is due, the range changed, or the view centre moved more than 0.05
    // window units. With a screen 2 units wide, that is 5% of the range in metres.
    if (!due && s.range == s.last_render_range && std::fabs(s.last_render_x - x) * kx <= 0.05f &&
        std::fabs(s.last_render_z - z) * kz <= 0.05f)
        return;
    // 5.
    const vec3 p = followed_position();
    // The radius is (w + 0.5)/2 window units in metres; with w 2 it is 1.25 x range, enough to
    // fill the turned square that draw_radar shows.
    radar_link->render_view(p.x + s.offset_x, p.z + s.offset_z, (w + 0.5f) * 0.5f / kx);
    s.last_render_x = x;
    s.last_render_z = z;
    s.last_render_range = s.range;
    s.drawn = 0;
    // A negative interval counts as 0.
    s.next_render_time = tick_ms + static_cast<uint32_t>(std::max(s.render_interval, 0));
}

bool radar_target_texts(int32_t i, char lines[radar_data_lines][radar_line_size]) {
    radar_world* w = radar_link;
    // i is zero-based and shown as i + 1. Fails for a bad index or an unknown position, leaving
    // the lines untouched.
    if (!w || i < 0 || i >= w->boat_count())
        return false;
    float p[3] = {};
    if (!w->boat_position(i, p))
        return false;
    const vec3 own = followed_position();
    const float dx = p[0] - own.x, dz = p[2] - own.z;
    const char* name = w->boat_name(i);
    std::snprintf(lines[0], radar_line_size, "%d. %s", i + 1, name ? name : "");
    std::snprintf(lines[1], radar_line_size, "RNG %3.1f nm", std::sqrt(dx * dx + dz * dz) / radar_metres_per_nm);
    // atan2(dx, dz) measures the bearing from north (+z) toward east (+x).
    std::snprintf(lines[2], radar_line_size, "BRG %03d~", gps_whole_degrees(std::atan2(dx, dz)));
    std::snprintf(lines[3], radar_line_size, "CSE %03d~", gps_whole_degrees(w->boat_heading(i)));
    std::snprintf(lines[4], radar_line_size, "SPD %3.1f kt", w->boat_speed(i) * radar_knots_per_ms);
    std::snprintf(lines[5], radar_line_size, "TRK %d mn", gps_truncate(radar_state.track_time / 60.0f));
    float distance = 0, time = 0;
    // When no closest approach is given, both lines show dashes.
    if (w->closest_approach(i, &distance, &time)) {
        std::snprintf(lines[6], radar_line_size, "CPA %d m", gps_truncate(distance));
        std::snprintf(lines[7], radar_line_size, "TCPA %d sc", gps_truncate(time));
    } else {
        std::snprintf(lines[6], radar_line_size, "CPA --- m");
        std::snprintf(lines[7], radar_line_size, "TCPA --- sc");
    }
    return true;
}

void draw_radar() {
    radar_state_record& s = radar_state;
    const gps_state_record& g = gps_state;
    radar_world* w = radar_link;
    // 1.
    const screen_scale k = scale_of(s);
    const float cx = s.centre_x, cy = s.centre_y;
    const float c = std::cos(s.rotation), n = std::sin(s.rotation);
    const float sx = (c * s.offset_x - n * s.offset_z) * k.kx;
    const float sy = (n * s.offset_x + c * s.offset_z) * k.ky;
    const float cell = w ? w->cell_size() : 0.0f;
    const bool has_cells = cell > 0 && std::isfinite(cell);
    const float centre_column = has_cells ? (g.x + s.offset_x) / cell : 0.0f;
    const float centre_row = has_cells ? (g.z + s.offset_z) / cell : 0.0f;
    const int32_t count = w ? std::clamp(w->boat_count(), 0, radar_max_targets) : 0;
    s.acquired = radar_clamp_target(s.acquired, count);

    // 2. The picture: a square turned by the rotation whose side matches
    // the rendered half size (corners at half x sqrt 2).
    set_clip_rect(s.x1, s.y1, s.x2, s.y2);
    if (radar_texture)
        draw_texture_rotated(cx, cy, (s.x2 - s.x1 + 0.5f) * 0.5f * std::sqrt(2.0f), s.rotation, 0xFFFFFFFFu,
                             radar_texture);
    draw_rect_outline(s.x1, s.y1, s.x2, s.y2, radar_border_colour);
    // Lets the next radar_update render a new picture.
    s.drawn = 1;

    // 3.
    font_begin(0);
    char t[64];
    // The range label comes from the table at the clamped range_index, while rings and zoom use
    // s.range, so a zoom of 1 means the two agree.
    const int32_t index = std::clamp(s.range_index, 0, radar_range_count - 1);
    const float table_range = radar_range_table[index];
    std::snprintf(t, sizeof t, "Range %3.1f", static_cast<double>(table_range));
    text(s.x1 + 0.05f, s.y2 - 0.1f, t);
    std::snprintf(t, sizeof t, "Ring %3.1f", static_cast<double>(s.ring_spacing));
    text(s.x1 + 0.05f, s.y2 - 0.17f, t);
    text(s.x1 + 0.05f, 0.41f, mode_names[std::clamp(s.mode, 0, 3)]);
    if (w) {
        // Latitude and longitude of the map cell under the screen centre.
        gps_format_latitude(w->chart_y(centre_row), t, sizeof t);
        text(s.x1 + 0.05f, s.y1 + 0.15f, t);
        gps_format_longitude(w->chart_x(centre_column), t, sizeof t);
        text(s.x1 + 0.05f, s.y1 + 0.05f, t);
    }
    std::snprintf(t, sizeof t, "SPD %3.1f kt", static_cast<double>(g.speed * radar_knots_per_ms));
    text(s.x1 + 0.3f, s.y1 + 0.05f, t);
    std::snprintf(t, sizeof t, "HDG %03d~", gps_whole_degrees(g.heading));
    text(s.x1 + 0.3f, s.y1 + 0.15f, t);

    // 4. Rings while the VRM is off.
    if (!s.vrm_on && s.ring_spacing > 0) {
        int32_t rings = 0;
        for (float r = s.ring_spacing; r < s.range + 0.01f && rings < max_rings; r += s.ring_spacing, ++rings)
            draw_circle_outline(cx, cy, aspect * r * radar_metres_per_nm * k.kx, radar_ring_colour, 18, 0);
    }

    // 5. The line list.
    line_list lines;
    lines.add(cx - 0.05f, cy, cx + 0.05f, cy, radar_ring_colour);
    lines.add(cx, cy - 0.05f * aspect, cx, cy + 0.05f * aspect, radar_ring_colour);
    // At rotation + pi/2 this tick points the same way as the heading line of a boat heading 0, so
    // it marks north on the rim, from 0.75 to 1 of the half size.
    const float north = s.rotation + pi / 2;
    lines.add(cx + std::cos(north) * 0.75f * k.hx, cy + std::sin(north) * 0.75f * k.hy, cx + std::cos(north) * k.hx,
              cy + std::sin(north) * k.hy, radar_target_colour);
    lines.add(cx, cy, cx + std::sin(g.heading - s.rotation) * k.hx, cy + std::cos(g.heading - s.rotation) * k.hy,
              radar_target_colour);
    // When the view is off-centred, a small cross marks the own boat at the centre less the
    // offset.
    if (sx != 0 || sy != 0) {
        const float ox = cx - sx, oy = cy - sy;
        lines.add(ox - 0.03f, oy, ox + 0.03f, oy, radar_target_colour);
        lines.add(ox, oy - 0.03f * aspect, ox, oy + 0.03f * aspect, radar_target_colour);
        text(s.x1 + 0.8f, s.y1 + 0.15f, "OFF-C");
    }
    // 6.
    std::snprintf(t, sizeof t, "ZOOM %3.1f", static_cast<double>(s.range > 0 ? table_range / s.range : 0.0f));
    text(s.x1 + 0.8f, s.y1 + 0.05f, t);
    // 7.
    if (s.ebl_on) {
        // The EBL is drawn like the heading line, from the centre at its bearing less the
        // rotation.
        lines.add(cx, cy, cx + std::sin(s.ebl_bearing - s.rotation) * k.hx,
                  cy + std::cos(s.ebl_bearing - s.rotation) * k.hy, radar_marker_colour);
        std::snprintf(t, sizeof t, "EBL %03d~", gps_whole_degrees(s.ebl_bearing));
        text(s.x1 + 0.55f, s.y1 + 0.15f, t);
    }
    if (s.vrm_on) {
        // Scaled like the rings, so a VRM of 1 matches a ring at 1.
        draw_circle_outline(cx, cy, s.vrm_radius * aspect * radar_metres_per_nm * k.kx, radar_marker_colour, 18, 0);
        std::snprintf(t, sizeof t, "VRM %4.2f", static_cast<double>(s.vrm_radius));
        text(s.x1 + 0.55f, s.y1 + 0.05f, t);
    }
    // 8.
    lines.flush();

    // 9. Tracks and the MOB mark.
    if (w && has_cells && (s.acquired != 0 || s.mob_on))
        draw_tracks(*w, count, k, centre_column, centre_row);
    if (s.mob_on) {
        float mx = 0, my = 0;
        // The MOB mark is placed relative to the GPS position and the view offset.
        screen_point(s, s.mob_x - g.x - s.offset_x, s.mob_z - g.z - s.offset_z, &mx, &my);
        fill_disc(mx, my, 0.02f, radar_marker_colour, 4, 0);
    }

    // 10. Targets.
    if (w && count > 0) {
        // Targets are placed relative to the GPS's last position, the same point used for their
        // range and bearing.
        const vec3 own = followed_position();
        for (int32_t i = 0; i < count; ++i) {
            float p[3] = {};
            if (!w->boat_position(i, p))
                continue;
            float x = 0, y = 0;
            screen_point(s, p[0] - own.x - s.offset_x, p[2] - own.z - s.offset_z, &x, &y);
            // The acquired target gets a box, its number and the data column at the right; the
            // others get a circle.
            if (i == s.acquired - 1) {
                draw_rect_outline(x - 0.015f, y - 0.02f, x + 0.015f, y + 0.02f, radar_target_colour);
                std::snprintf(t, sizeof t, "%d", i + 1);
                text(x + 0.02f, y, t);
                char data[radar_data_lines][radar_line_size];
                if (radar_target_texts(i, data)) {
                    static const float rows[radar_data_lines] = {0.10f, 0.18f, 0.25f, 0.32f,
                                                                 0.39f, 0.46f, 0.53f, 0.60f};
                    for (int32_t j = 0; j < radar_data_lines; ++j)
                        text(s.x2 - 0.25f, s.y2 - rows[j], data[j]);
                }
                fill_rect_solid(s.x2 - 0.28f, 0.03f, s.x2 - 0.02f, 0.63f, radar_label_fill);
                draw_rect_outline(s.x2 - 0.28f, 0.03f, s.x2 - 0.02f, 0.63f, radar_label_outline);
            } else {
                draw_circle_outline(x, y, 0.02f, radar_target_colour, 8, 0);
            }
            const float heading = w->boat_heading(i) - s.rotation;
            // Heading tick, 0.075 across and 0.1 down, so its length looks the same at the 4:3
            // aspect.
            lines.add(x, y, x + 0.075f * std::sin(heading), y + 0.1f * std::cos(heading), radar_target_colour);
        }
        lines.flush();
    }

    // 11.
    fill_rect_solid(s.x1 + 0.02f, 0.39f, s.x1 + 0.3f, 0.63f, radar_label_fill);
    draw_rect_outline(s.x1 + 0.02f, 0.39f, s.x1 + 0.3f, 0.63f, radar_label_outline);
    fill_rect_solid(s.x1 + 0.03f, s.y1 + 0.03f, s.x2 - 0.03f, s.y1 + 0.24f, radar_label_fill);
    draw_rect_outline(s.x1 + 0.03f, s.y1 + 0.03f, s.x2 - 0.03f, s.y1 + 0.24f, radar_label_outline);
    font_end(0);
    clear_clip_rect();
}
