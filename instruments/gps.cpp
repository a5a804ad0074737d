// The GPS unit's per-frame navigation update and its track file.
#include "instruments/gps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "graphics/frame.h"
#include "platform/files.h"

// The record that update_gps refreshes on each call while a world is installed, that the window's
// pages read and its key handlers edit, and whose track load_gps_data replaces.
gps_state_record gps_state;
// Null until a world is installed: update_gps then returns at once, and the dialog's key handlers
// skip their world calls.
gps_world* gps_link = nullptr;

namespace {

// gps.pth holds at most 1023 lines of three numbers; far larger files are
// not a track.
constexpr size_t gps_file_max_bytes = 1u << 20;

// A null followed frame reads as the origin, so the motion step then measures from the last
// position to (0, 0, 0).
vec3 frame_position(const frame* f) { return f ? f->world_position() : vec3{}; }

// Out-of-range indexes are dropped rather than written. The point is stored as x, z, y to follow
// gps_track_point's field order, and it takes the track colour.
void set_track_point(int32_t i, float x, float y, float z) {
    if (i < 0 || i >= gps_track_capacity)
        return;
    gps_state.track[i] = gps_track_point{x, z, y, gps_track_colour};
}

// Drops the oldest gps_track_drop points: the entries from there on up to
// and with index last move down.
void drop_oldest(int32_t last) {
    // Example: with gps_track_drop 100 and last 924, entries 100..924 move to 0..824. A last below
    // 100 moves nothing. The clamp keeps the copy inside the 1024-entry array.
    last = std::min(last, gps_track_capacity - 1);
    if (last < gps_track_drop)
        return;
    // memmove and not memcpy, because the source and target ranges overlap.
    std::memmove(&gps_state.track[0], &gps_state.track[gps_track_drop],
                 static_cast<size_t>(last - gps_track_drop + 1) * sizeof(gps_track_point));
}

void record_track(float step_speed) {
    gps_state_record& g = gps_state;
    const float dx = g.x - g.last_fixed.x, dy = g.y - g.last_fixed.y, dz = g.z - g.last_fixed.z;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The fixing distance t is at least 25 m and grows with speed. At 50 m/s it is 0.1 * 50^1.5 ≈
    // 35.4 m, and below about 39.7 m/s the 25 m floor holds. A negative speed counts as 0, so pow
    // never gets a negative base.
    const float t = std::max(25.0f, 0.1f * std::pow(std::max(step_speed, 0.0f), 1.5f));
    // The clamp keeps a count from a file or from another caller from indexing past the array.
    int32_t i = std::clamp(g.track_count, 0, gps_track_capacity - 1);
    if (r > 5.0f * t)
        i = 0;  // a jump: the track starts again here
    // The entry at track_count is the live point: it follows the unit on every call until it is
    // fixed.
    set_track_point(i, g.x, g.y, g.z);  // the live point
    g.track_count = i;
    // Fixing: the live entry stays where it is as the newest fixed point, and a new live point at
    // i + 1 starts on the same spot.
    if (r > t) {
        ++i;
        // i reaches 1024 only when track_count was 1023 (the most a load gives). Entries 100..1023
        // then move down and i becomes 924.
        if (i >= gps_track_capacity) {  // only after a loaded track of 1023 points
            drop_oldest(gps_track_capacity - 1);
            i -= gps_track_drop;
        }
        set_track_point(i, g.x, g.y, g.z);
        g.track_count = i;
        // last_fixed changes only here, so r keeps measuring from the newest fixed point and not
        // from the live one.
        g.last_fixed = {g.x, g.y, g.z};
        // Example: i = 925 moves entries 100..925 to 0..825 and leaves track_count 825, so a
        // running track holds at most 924 fixed points.
        if (i > gps_track_keep) {
            drop_oldest(i);
            g.track_count = i - gps_track_drop;
        }
    }
}

void follow_target(gps_world& w) {
    gps_state_record& g = gps_state;
    const int32_t count = std::max(w.route_count(), 0);
    // When an own boat exists, its index wins and is copied in, capped at the route length.
    if (int32_t* own = w.own_next_waypoint())
        g.next_waypoint = std::min(count, *own);
    // Without an own boat a route that shrank leaves no target past its end.
    g.next_waypoint = std::clamp(g.next_waypoint, 0, count);
    if (g.next_waypoint == 0) {
        g.elapsed = 0;
        return;
    }
    float column = 0, row = 0;
    // Route entries are 0-based while next_waypoint is 1-based, hence the - 1. An entry the world
    // cannot give clears the timer like no target.
    if (!w.waypoint(g.next_waypoint - 1, &column, &row)) {
        g.elapsed = 0;
        return;
    }
    const float cell = w.cell_size();
    const vec3& p = g.previous_position;
    // Grid cell to metres from the map centre, to compare with the followed position. Example:
    // cell 1852, column 12, centre 10 gives 3704 m east before subtracting p.x.
    const float dx = cell * (column - w.centre_column()) - p.x;
    const float dz = cell * (row - w.centre_row()) - p.z;
    g.bearing = std::atan2(dx, dz);
    g.distance = std::sqrt(dx * dx + dz * dz);
    // Code 64 + k, so waypoint 1 is 'A'.
    g.waypoint_name[0] = static_cast<char>(64 + g.next_waypoint);
    g.waypoint_name[1] = '\0';
    // The time is added before the letter check, so a new target starts again from 0.
    g.elapsed += w.sim_step();
    if (g.waypoint_name[0] != g.previous_waypoint_name[0]) {
        g.elapsed = 0;
        g.previous_waypoint_name[0] = g.waypoint_name[0];
        g.previous_waypoint_name[1] = '\0';
    }
    // Auto-advance runs only without an own boat, whose index is otherwise read back on every
    // call. own_boat_length is at least 100 m, so the circle is never smaller than that. Past the
    // last waypoint the target becomes none.
    if (!w.own_next_waypoint() && g.distance < w.own_boat_length() && g.distance > g.last_distance) {
        // The closest approach passed inside the circle: on to the next one.
        ++g.next_waypoint;
        w.beep();
        if (g.next_waypoint > count)
            g.next_waypoint = 0;
    }
    // Kept for the next call's "moving away" test.
    g.last_distance = g.distance;
}

void refresh_chart(gps_world& w) {
    gps_state_record& g = gps_state;
    // gps_draw_chart sets the request on each draw that has a chart picture. This step clears it
    // only after preparing a chart.
    if (!g.chart_refresh_request)
        return;
    const float k = gps_chart_k(g.chart_zoom);
    const float cell = w.cell_size();
    // A zero, negative or non-finite scale or cell would put NaN or infinity into the chart
    // rectangle.
    if (!(k > 0.0f) || !std::isfinite(k) || !(cell > 0.0f))
        return;
    const float cx = g.x + g.pan_x, cz = g.z + g.pan_z;
    // Half the page width (plus a 0.1 margin) in metres. At zoom 1, k = 0.2 / 1852, so half =
    // 0.545 * 9260 ≈ 5047 m.
    const float half = (gps_page_x2 - gps_page_x1 + 0.1f) * 0.5f / k;
    const float aspect = (gps_page_y2 - gps_page_y1) / (gps_page_x2 - gps_page_x1);
    // A new chart is prepared only when the centre moved more than 0.05 window units on screen
    // (the z test stretched by the page's height-to-width ratio, about 1.23) or when the zoom
    // changed. Otherwise the request stays set and the test repeats on the next update.
    if (std::fabs(g.chart_last_x - cx) * k > 0.05f || std::fabs(g.chart_last_z - cz) * k * aspect > 0.05f ||
        g.chart_zoom != g.chart_last_zoom) {
        // Below zoom 3 a view from above is rendered around the followed position plus the pan.
        // From zoom 3 up the page draws the scenery's chart picture instead.
        if (g.chart_zoom < 3.0f) {
            const vec3& p = g.previous_position;
            w.render_map_view(p.x + g.pan_x, p.z + g.pan_z, half);
        }
        const float h = half / cell;
        w.chart_setup(gps_page_x1 - 0.05f, gps_page_y1 - 0.05f, gps_page_x2 + 0.05f, gps_page_y2 + 0.05f,
                      cx / cell - h, cz / cell - h, cx / cell + h, cz / cell + h, 512.0f / h);
        // The prepared centre and zoom: gps_draw_chart shifts the overlay by the distance the unit
        // has moved since they were stored.
        g.chart_last_x = cx;
        g.chart_last_z = cz;
        g.chart_last_zoom = g.chart_zoom;
        g.chart_refresh_request = 0;
    }
}

}  // namespace

void update_gps() {
    if (!gps_link)
        return;
    gps_world& w = *gps_link;
    gps_state_record& g = gps_state;
    // 1. Position.
    frame* f = nullptr;
    w.own_position(&g.x, &g.y, &g.z, &f);
    // 2-4. Motion, unless the frame jumped half a cell or more.
    const vec3 p = frame_position(f);
    const vec3 d{p.x - g.previous_position.x, p.y - g.previous_position.y, p.z - g.previous_position.z};
    const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (m < w.cell_size() * 0.5f) {
        // The 0.01 s floor keeps a zero or negative step from dividing by zero.
        const float step = std::max(w.sim_step(), 0.01f);
        g.velocity = {d.x / step, d.y / step, d.z / step};
        g.speed = m / step;
        g.trip += m;
        if (f)
            g.heading = std::atan2(f->world.m[2][0], f->world.m[2][2]);
        // Under 0.1 m of movement the velocity's direction is noise, so the course takes the
        // heading.
        g.course = m > 0.1f ? std::atan2(g.velocity.x, g.velocity.z) : g.heading;
    }
    // The frame is used in this update only: the steps below and the
    // drawing take its position from here.
    g.previous_position = p;
    // 5. The track.
    record_track(g.speed);
    // 6-11. The target.
    follow_target(w);
    // 12. The chart picture of the Map page.
    refresh_chart(w);
}

bool save_gps_data(const char* path) {
    // An empty or null path writes nothing.
    if (!path || !*path)
        return false;
    // Only the fixed points 0 .. count - 1 are written. The cap at gps_track_max_loaded means a
    // saved file always loads back whole.
    const std::string text = format_gps_track(gps_state.track, std::clamp(gps_state.track_count, 0, gps_track_max_loaded));
    if (!plat::write_file_atomic(path, text)) {
        log_printf("Cannot write the GPS track to %s\n", path);
        return false;
    }
    return true;
}

void load_gps_data(const char* path) {
    // update_gps runs first even when the path is empty or the file is missing.
    update_gps();
    if (!path || !*path || !plat::file_exists(path))
        return;
    std::string text;
    if (!plat::read_file(path, text, gps_file_max_bytes)) {
        log_printf("The GPS track %s cannot be read or is larger than %zu bytes; the track is kept\n", path,
                   gps_file_max_bytes);
        return;
    }
    // Static, about 16 KB, so the buffer is kept off the stack. The current track stays untouched
    // until parsing succeeds.
    static gps_track_point points[gps_track_max_loaded];
    gps_track_parse_result r;
    const int32_t n = parse_gps_track(text, points, gps_track_max_loaded, &r);
    // Without a leading count nothing is copied and the current track stays.
    if (!r.has_count) {
        log_printf("The GPS track %s does not start with a point count; the track is kept\n", path);
        return;
    }
    if (r.count_clamped)
        log_printf("The GPS track %s gives %lld points; at most %d are read\n", path,
                   static_cast<long long>(r.declared), r.declared < 0 ? 0 : gps_track_max_loaded);
    if (r.ended_early)
        log_printf("The GPS track %s ends or holds a bad number after %d points; those are kept\n", path, n);
    // Only the n whole points are copied. Entries past n keep their old contents, and track_count
    // = n makes entry n the live point.
    std::copy(points, points + n, gps_state.track);
    gps_state.track_count = n;
}
