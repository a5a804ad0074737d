// The GPS unit's readout pages: Position, Compass, Map (with the chart) and
// Time, and the readout texts they share with the list pages.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/draw2d.h"
#include "gui/gui.h"
#include "instruments/gps.h"
#include "instruments/gps_draw.h"
#include "platform/gfx.h"
#include "platform/locale_time.h"
#include "scenery/chart.h"
#include "scenery/land.h"
#include "world/scene_textures.h"

namespace {
constexpr float pi = 3.14159265f;
// The rose, the arrow box and the Time page's pointer multiply their y offsets by this.
constexpr float aspect = 4.0f / 3.0f;
// Short names for the page edges from the header.
constexpr float left = gps_page_x1, bottom = gps_page_y1, right = gps_page_x2, top = gps_page_y2;
constexpr float mid_x = gps_page_mid_x;

// next_waypoint 0 means no target. The bearing, distance and clock readouts then show dashes.
bool has_target() { return gps_state.next_waypoint != 0; }
}  // namespace

// ---- helpers ---------------------------------------------------------------------

void gps_lines::add(float ax, float ay, float bx, float by, uint32_t colour) {
    // Flushes before a pair would overflow the scratch array, so both ends of a line always land
    // in the same batch.
    if (n_ + 2 > gui_scratch_vertices)
        flush();
    gui_scratch[n_++] = gui_vertex{ax, ay, 0, colour};
    gui_scratch[n_++] = gui_vertex{bx, by, 0, colour};
}

void gps_lines::flush() {
    // Fewer than two vertices or no device draws nothing, but the count still resets.
    if (n_ >= 2 && d3d_device) {
        d3d_device->set_fvf(gui_vertex_format);
        // Two vertices per line, so n_ / 2 primitives.
        d3d_device->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(n_ / 2), gui_scratch,
                                      sizeof(gui_vertex));
    }
    // The reset means a later flush or the destructor never draws the same lines twice.
    n_ = 0;
}

void gps_text(float ax1, float ay1, float ax2, float ay2, const char* text, uint32_t colour, int32_t font_number,
              uint32_t flags) {
    draw_text_box_font(ax1, ay1, ax2, ay2, text, colour, 1.0f, 1.0f, font_number, flags);
}

void gps_readout(float ax1, float base, float ax2, const char* text) {
    gps_text(ax1, base, ax2, base + 0.08f, text, gps_black, 3, text_centred);
}

void gps_title_strip(const char* title) {
    fill_rect_solid(left, top, right, top + 0.08f, gps_blue);
    draw_bevel_rect(left, top, right, top + 0.08f, 0, gps_black, gps_white);
    gps_text(left, top, right, top + 0.08f, title, gps_white, 1, text_centred);
}

int32_t gps_truncate(float v) {
    // NaN is the only value not equal to itself, and it reads as 0.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31, so larger values would overflow the cast.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

void gps_latitude_text(char* out, size_t capacity) {
    // Without a world the cell is 1852 m and the chart value is 0.
    const float cell = gps_link ? gps_link->cell_size() : 1852.0f;
    // The unit's z in grid rows goes to the world's chart y for the latitude text.
    gps_format_latitude(gps_link ? gps_link->chart_y(gps_state.z / cell) : 0.0f, out, capacity);
}

void gps_longitude_text(char* out, size_t capacity) {
    const float cell = gps_link ? gps_link->cell_size() : 1852.0f;
    gps_format_longitude(gps_link ? gps_link->chart_x(gps_state.x / cell) : 0.0f, out, capacity);
}

void gps_bearing_text(char* out, size_t capacity) {
    if (has_target())
        std::snprintf(out, capacity, "BRG %03d~", gps_whole_degrees(gps_state.bearing));
    else
        std::snprintf(out, capacity, "BRG --- ~");
}

void gps_distance_text(char* out, size_t capacity) {
    if (has_target())
        std::snprintf(out, capacity, "DST %5.2f nm", static_cast<double>(gps_state.distance / 1852.0f));
    else
        std::snprintf(out, capacity, "DST --- nm");
}

void gps_heading_text(char* out, size_t capacity) {
    // The HDG readout shows the course over ground, not the frame's heading.
    std::snprintf(out, capacity, "HDG %03d~", gps_whole_degrees(gps_state.course));
}

void gps_speed_text(char* out, size_t capacity) {
    // Metres per second times 1.945, truncated toward zero, for the kt readout.
    std::snprintf(out, capacity, "SPD %d kt", gps_truncate(gps_state.speed * 1.945f));
}

void gps_trip_text(char* out, size_t capacity) {
    std::snprintf(out, capacity, "TRIP %5.2f nm", static_cast<double>(gps_state.trip / 1852.0f));
}

void gps_date_text(char* out, size_t capacity) {
    sim_date_time t;
    get_sim_date_time(&t);
    plat::format_locale_date(t.year, t.month, t.day, out, capacity);
}

void gps_time_text(char* out, size_t capacity) {
    sim_date_time t;
    get_sim_date_time(&t);
    plat::format_locale_time(t.hour, t.minute, t.second, out, capacity);
}

namespace {
double hours_to_go() {
    // Metres per hour, floored at 1, so a stopped unit gives the distance in metres as hours
    // instead of dividing by zero. Example: 1852 m at 5 m/s is 18000 m/h, about 0.103 h or about 6
    // min 10 s.
    const double v = std::max(static_cast<double>(gps_state.speed) * 3600.0, 1.0);
    return static_cast<double>(gps_state.distance) / v;
}
}  // namespace

void gps_time_to_go_text(char* out, size_t capacity) {
    if (!has_target()) {
        std::snprintf(out, capacity, "TTG   --:--:--");
        return;
    }
    int32_t h, m, s;
    gps_split_hours(hours_to_go(), &h, &m, &s);
    std::snprintf(out, capacity, "TTG   %02d:%02d:%02d", h, m, s);
}

void gps_arrival_text(char* out, size_t capacity) {
    if (!has_target()) {
        std::snprintf(out, capacity, "ETE   --:--:--");
        return;
    }
    // Arrival on the 24-hour clock. Example: time_of_day 23.5 plus 1 h to go gives 0.5.
    const double at = std::fmod(static_cast<double>(time_of_day) + hours_to_go(), 24.0);
    int32_t h, m, s;
    gps_split_hours(at, &h, &m, &s);
    char clock[120];
    plat::format_locale_time(h % 24, m, s, clock, sizeof clock);
    std::snprintf(out, capacity, "ETE   %s", clock);
}

void gps_elapsed_text(char* out, size_t capacity) {
    if (!has_target()) {
        std::snprintf(out, capacity, "ELAPSE   --:--:--");
        return;
    }
    int32_t h, m, s;
    // elapsed is in seconds, and gps_split_hours takes hours.
    gps_split_hours(static_cast<double>(gps_state.elapsed) / 3600.0, &h, &m, &s);
    std::snprintf(out, capacity, "ELAPSE   %02d:%02d:%02d", h, m, s);
}

// ---- Position ------------------------------------------------------------------------

void gps_draw_position_page() {
    gps_title_strip("Position");
    char a[64], b[64];
    gps_latitude_text(a, sizeof a);
    gps_longitude_text(b, sizeof b);
    gps_readout(left, top - 0.15f, mid_x, a);
    gps_readout(mid_x, top - 0.15f, right, b);
    gps_speed_text(a, sizeof a);
    // The followed frame as the last update saw it: the pages never reach
    // through the frame pointer, whose boat may have gone since.
    const float height = gps_state.previous_position.y;
    std::snprintf(b, sizeof b, "ELEV %d ft", gps_truncate(world_scale != 0.0f ? height / world_scale : height));
    gps_readout(left, top - 0.35f, mid_x, a);
    gps_readout(mid_x, top - 0.35f, right, b);
    gps_date_text(a, sizeof a);
    gps_time_text(b, sizeof b);
    gps_readout(left, top - 0.55f, mid_x, a);
    gps_readout(mid_x, top - 0.55f, right, b);
    gps_heading_text(a, sizeof a);
    gps_bearing_text(b, sizeof b);
    gps_readout(left, top - 0.75f, mid_x, a);
    gps_readout(mid_x, top - 0.75f, right, b);
    gps_distance_text(a, sizeof a);
    gps_readout(left, top - 0.95f, right, a);
    gps_trip_text(a, sizeof a);
    gps_readout(left, top - 1.15f, right, a);
    // The destructor flushes at the end of the function, so the grid lines are drawn after the
    // texts.
    gps_lines lines;
    for (float d : {0.2f, 0.4f, 0.6f, 0.8f})
        lines.add(left, top - d, right, top - d, gps_black);
    lines.add(mid_x, top, mid_x, top - 0.8f, gps_black);
}

// ---- Compass -------------------------------------------------------------------------

void gps_draw_compass_rose() {
    const float cx = mid_x, cy = bottom + 0.4f;
    gps_lines lines;
    if (!has_target()) {
        lines.add(cx - 0.075f, cy, cx + 0.075f, cy, gps_black);
        lines.add(cx, cy - 0.1f, cx, cy + 0.1f, gps_black);
    } else {
        const float turn = gps_state.course - gps_state.bearing;
        // The target box sits on a 0.26 circle at turn + π/2. Example: turn 0, heading straight
        // for the target, puts it straight above the centre.
        const float a = turn + pi / 2;
        const float bx = cx + std::cos(a) * 0.26f, by = cy + std::sin(a) * 0.26f * aspect;
        fill_rect_solid(bx - 0.025f, by - 0.03f, bx + 0.025f, by + 0.03f, gps_blue);
        const char name[2] = {gps_waypoint_letter(gps_state.next_waypoint), '\0'};
        gps_text(bx - 0.025f, by - 0.03f, bx + 0.025f, by + 0.03f, name, gps_white, 1, text_centred);
        // The red arrow, turned by the course minus the bearing: a target to
        // starboard turns it right.
        const float c = std::cos(turn), s = std::sin(turn);
        // Rotates an arrow point by turn, shrinks its x by 0.75 and moves it to the rose centre.
        auto at = [&](float px, float py) {
            return gui_vertex{cx + (px * c - py * s) * 0.75f, cy + (px * s + py * c), 0, gps_red};
        };
        // Three triangles: the head, then the shaft as two triangles.
        gui_vertex v[9] = {at(-0.06f, 0.10f), at(0.06f, 0.10f), at(0.0f, 0.25f),
                           at(-0.02f, -0.25f), at(0.02f, -0.25f), at(0.02f, 0.10f),
                           at(-0.02f, -0.25f), at(0.02f, 0.10f), at(-0.02f, 0.10f)};
        if (d3d_device) {
            // The arrow writes gui_scratch directly. This is safe here because the lines batch
            // holds nothing yet in this branch.
            std::copy(v, v + 9, gui_scratch);
            d3d_device->set_fvf(gui_vertex_format);
            d3d_device->draw_primitive_up(gfx::pt_trianglelist, 3, gui_scratch, sizeof(gui_vertex));
        }
    }
    // The letters fall at steps 0, 9, 18, 27 and 36. Steps 0 and 36 are the same angle, so "E"
    // appears at both.
    static const char* const letters[5] = {"E", "N", "W", "S", "E"};
    float px = 0, py = 0;
    for (int i = 0; i <= 36; ++i) {
        // The rose turns with the course, with 37 steps of 10° so that step 36 closes the rim.
        const float ai = gps_state.course + static_cast<float>(i) * (pi / 18.0f);
        // The ticks and rim points sit 9° from the letter angles.
        const float t = ai - 9.0f * pi / 180.0f;
        const float ox = cx + std::cos(t) * 0.22f, oy = cy + std::sin(t) * 0.22f * aspect;
        lines.add(cx + std::cos(t) * 0.18f, cy + std::sin(t) * 0.18f * aspect, ox, oy, gps_black);
        if (i > 0)
            lines.add(px, py, ox, oy, gps_black);
        px = ox;
        py = oy;
        if (i % 9 == 0) {
            const float lx = cx + std::cos(ai) * 0.14f, ly = cy + std::sin(ai) * 0.14f * aspect;
            gps_text(lx - 0.05f, ly - 0.05f, lx + 0.05f, ly + 0.05f, letters[i / 9], gps_black, 4, text_centred);
        }
    }
}

void gps_draw_compass_page() {
    gps_title_strip("Compass");
    gps_draw_compass_rose();
    char a[64], b[64];
    gps_bearing_text(a, sizeof a);
    gps_distance_text(b, sizeof b);
    gps_readout(left, top - 0.2f, mid_x, a);
    gps_readout(mid_x, top - 0.2f, right, b);
    gps_heading_text(a, sizeof a);
    gps_speed_text(b, sizeof b);
    gps_readout(left, top - 0.4f, mid_x, a);
    gps_readout(mid_x, top - 0.4f, right, b);
    gps_lines lines;
    lines.add(left, bottom + 0.8f, right, bottom + 0.8f, gps_black);
    lines.add(left, bottom + 1.0f, right, bottom + 1.0f, gps_black);
    lines.add(mid_x, bottom + 0.8f, mid_x, top, gps_black);
}

// ---- Map -------------------------------------------------------------------------------

void gps_draw_chart() {
    const gps_state_record& g = gps_state;
    // Window units per metre across, and up (stretched by the page's height-to-width ratio).
    const float k = gps_chart_k(g.chart_zoom), ky = gps_chart_ky(g.chart_zoom);
    const float cx = gps_page_mid_x, cy = gps_page_mid_y;
    // The pan in window units, subtracted from everything drawn so the view moves against it.
    const float px = g.pan_x * k, pz = g.pan_z * ky;
    const float cell = gps_link ? gps_link->cell_size() : 1852.0f;
    gfx::device* d = d3d_device;
    set_clip_rect(left, bottom, right, top);
    mat4 window_world;
    // The window's transform is saved so every branch below can restore it.
    if (d)
        d->get_transform(gfx::ts_world, window_world);
    if (scenery_found && gps_chart_picture) {
        // The overlay (and the rendered picture) keep to the ground while
        // the unit moves between chart preparations.
        const mat4 shifted = mat4_translation((g.chart_last_x - (g.x + g.pan_x)) * k,
                                              (g.chart_last_z - (g.z + g.pan_z)) * ky, 0) *
                             window_world;
        if (g.chart_zoom >= 3.0f) {
            // From zoom 3 up, the whole chart picture spans 1023 cells, placed so the unit plus
            // the pan lands at the page middle.
            const float ox = cx - (g.x + g.pan_x) * k, oy = cy - (g.z + g.pan_z) * ky;
            draw_texture_rect(ox, oy, ox + cell * 1023.0f * k, oy + cell * 1023.0f * ky, gps_white,
                              gps_chart_picture);
            if (d)
                d->set_transform(gfx::ts_world, shifted);
            update_text_scale();
            chart_draw_overlay(2, gui_fonts[5], gui_text_scale_x, gui_text_scale_y);
        } else {
            if (d)
                d->set_transform(gfx::ts_world, shifted);
            // Below zoom 3, the rendered view from above fills the page plus a 0.05 margin under
            // the shift.
            if (second_map_texture)
                draw_texture_rect(left - 0.05f, bottom - 0.05f, right + 0.05f, top + 0.05f, gps_white, second_map_texture);
            update_text_scale();
            chart_draw_overlay(2, gui_fonts[5], gui_text_scale_x, gui_text_scale_y);
            if (d)
                d->set_transform(gfx::ts_world, window_world);
            // One pixel inside the page, where the clipping keeps it.
            draw_rect_outline(left + gui_pixel_size_x, bottom + gui_pixel_size_y, right - gui_pixel_size_x,
                              top - gui_pixel_size_y, gps_black);
        }
        if (d)
            d->set_transform(gfx::ts_world, window_world);
        // Asks update_gps's chart step to check again. It prepares a chart only after enough
        // movement or a zoom change.
        gps_state.chart_refresh_request = 1;
    }
    // North marker.
    draw_heading_marker(right - 0.1f, top - 0.1f, 0.05f, 0.0f, gps_black);
    gps_text(right - 0.12f, top - 0.12f, right - 0.08f, top - 0.09f, "N", gps_white, 1, text_centred);
    // Scale bar.
    gps_lines lines;
    // A 0.2-unit bar, which spans chart_zoom nautical miles.
    lines.add(left + 0.05f, bottom + 0.05f, left + 0.25f, bottom + 0.05f, gps_black);
    lines.add(left + 0.05f, bottom + 0.05f, left + 0.05f, bottom + 0.1f, gps_black);
    lines.add(left + 0.25f, bottom + 0.05f, left + 0.25f, bottom + 0.1f, gps_black);
    char zoom[32];
    std::snprintf(zoom, sizeof zoom, "%3.1f nm", static_cast<double>(g.chart_zoom));
    gps_text(left + 0.05f, bottom + 0.05f, left + 0.25f, bottom + 0.15f, zoom, gps_black, 1, text_centred);
    // The track: the fixed points and the live point.
    const int32_t n = std::clamp(g.track_count, 0, gps_track_capacity - 1);
    if (n >= 2 && d) {
        // Metres to page: subtract the unit plus the pan, scale by k and ky, move to the page
        // middle. The points' x, z, y layout makes z the screen's y.
        d->set_transform(gfx::ts_world, mat4_translation(-(g.x + g.pan_x), -(g.z + g.pan_z), 0) *
                                            mat4_scaling(k, ky, 0) * mat4_translation(cx, cy, 0) * window_world);
        d->set_fvf(gui_vertex_format);
        d->draw_primitive_up(gfx::pt_linestrip, static_cast<uint32_t>(n), g.track, sizeof(gps_track_point));
        d->set_transform(gfx::ts_world, window_world);
    }
    // Course line.
    if (has_target() && gps_link) {
        float wx = 0, wz = 0;
        // From the boat mark to the target, both shifted by the pan.
        if (gps_link->waypoint_position(g.next_waypoint - 1, &wx, &wz)) {
            const vec3 p = g.previous_position;
            const float dx = wx - p.x;
            const float dz = wz - p.z;
            lines.add(cx - px, cy - pz, cx + dx * k - px, cy + dz * ky - pz, gps_red);
        }
    }
    // Route legs and their letters.
    const int32_t count = gps_link ? std::clamp(gps_link->route_count(), 0, 63) : 0;
    const vec3 f = g.previous_position;
    float sx[64], sy[64];
    for (int32_t i = 0; i < count; ++i) {
        float wx = 0, wz = 0;
        // The result is not checked, so a failed entry draws at the world position 0, 0.
        gps_link->waypoint_position(i, &wx, &wz);
        sx[i] = (wx - f.x) * k + cx - px;
        sy[i] = (wz - f.z) * ky + cy - pz;
        if (i > 0)
            lines.add(sx[i - 1], sy[i - 1], sx[i], sy[i], gps_route_blue);
    }
    // The legs are drawn before the boxes, so each letter box covers its legs' ends.
    lines.flush();
    for (int32_t i = 0; i < count; ++i) {
        fill_rect_solid(sx[i] - 0.025f, sy[i] - 0.03f, sx[i] + 0.025f, sy[i] + 0.03f, gps_blue);
        const char name[2] = {gps_waypoint_letter(i + 1), '\0'};
        gps_text(sx[i] - 0.025f, sy[i] - 0.03f, sx[i] + 0.025f, sy[i] + 0.03f, name, gps_white, 1, text_centred);
    }
    // The boat.
    draw_heading_marker(cx - px, cy - pz, 0.03f, -g.course, gps_black);
    clear_clip_rect();
}

void gps_draw_map_page() {
    gps_draw_chart();
    // The outlined strip above the page holds the bearing and the distance instead of a title.
    draw_rect_outline(left, top, right, top + 0.08f, gps_black);
    char a[64], b[64];
    gps_bearing_text(a, sizeof a);
    gps_distance_text(b, sizeof b);
    gps_text(left, top, mid_x, top + 0.08f, a, gps_black, 1, text_centred);
    gps_text(mid_x, top, right, top + 0.08f, b, gps_black, 1, text_centred);
}

// ---- Time --------------------------------------------------------------------------------

void gps_draw_time_page() {
    gps_title_strip("Time");
    char t[128];
    gps_time_text(t, sizeof t);
    gps_readout(left, top - 0.15f, right, t);
    gps_time_to_go_text(t, sizeof t);
    gps_readout(left, top - 0.35f, right, t);
    gps_arrival_text(t, sizeof t);
    gps_readout(left, top - 0.55f, right, t);
    gps_elapsed_text(t, sizeof t);
    gps_readout(left, top - 0.75f, right, t);
    gps_distance_text(t, sizeof t);
    gps_readout(left, top - 0.95f, right, t);
    gps_trip_text(t, sizeof t);
    gps_readout(left, top - 1.15f, right, t);
    gps_lines lines;
    for (float d : {0.2f, 0.4f, 0.6f, 0.8f, 1.0f})
        lines.add(left, top - d, right, top - d, gps_black);
    if (has_target()) {
        const float dx = right - 0.15f, dy = top - 0.9f;
        const float turn = gps_state.course - gps_state.bearing;
        // A short pointer turned like the compass arrow, with its y stretched by aspect. It is
        // flushed so the line is drawn before the circle around it.
        lines.add(dx, dy, dx - std::sin(turn) * 0.05f, dy + std::cos(turn) * 0.05f * aspect, gps_red);
        lines.flush();
        draw_circle_outline(dx, dy, 0.07f, gps_black, 32, 0);
    }
}
