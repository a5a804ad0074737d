// The navigation map's view state and its pure parts: the mappings between
// grid, world, window and chart, the zoom steps, the readouts, the picks
// and the route's legs.
#include "instruments/nav_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scenery/catalog.h"
#include "scenery/chart.h"

// Holds the navigation map's shared view state and converts positions between grid cells, world
// metres, window points and chart degrees. Grid to world scales by the cell size around the grid's
// centre cell; grid to window uses the view's origin, zoom and cell width and height, and the
// window-to-grid inverse gives the origin when that scale is zero. Zoom steps stay between
// map_largest_zoom and a smallest zoom set by the cell size. Recentring and panning move origin
// and pointer together. Each pick returns a 1-based index, with 0 for no hit.
map_view_state map_view;
map_world* map_link = nullptr;
map_refresh_counts map_counts;

namespace {
constexpr float metres_per_degree = 111120.0f;

// A cell size that is zero, negative or not finite becomes 1852 metres, so the divisions below
// stay defined.
float safe_cell(float cell) { return cell > 0.0f && std::isfinite(cell) ? cell : 1852.0f; }
// Gives 0 instead of dividing by zero or by a non-finite value.
float safe_div(float a, float b) { return b != 0.0f && std::isfinite(b) ? a / b : 0.0f; }
}  // namespace

void map_grid_to_world(const map_grid& g, float column, float row, float* x, float* z) {
    if (x)
        *x = (column - g.centre_column) * g.cell_size;
    if (z)
        *z = (row - g.centre_row) * g.cell_size;
}

void map_world_to_grid(const map_grid& g, float x, float z, float* column, float* row) {
    const float cell = safe_cell(g.cell_size);
    if (column)
        *column = x / cell + g.centre_column;
    if (row)
        *row = z / cell + g.centre_row;
}

void map_grid_to_screen(const map_view_state& v, float x1, float y1, float column, float row, float* sx, float* sy) {
    if (sx)
        *sx = x1 + (column - v.origin_column) * v.zoom * v.cell_width;
    if (sy)
        *sy = y1 + (row - v.origin_row) * v.zoom * v.cell_height;
}

void map_screen_to_grid(const map_view_state& v, float x1, float y1, float sx, float sy, float* column, float* row) {
    if (column)
        *column = safe_div(sx - x1, v.zoom * v.cell_width) + v.origin_column;
    if (row)
        *row = safe_div(sy - y1, v.zoom * v.cell_height) + v.origin_row;
}

map_geo map_geo_layer(const map_view_state& v, float cell_size, float longitude_scale, float x1, float y1, float w,
                      float h, float lon0, float lat0) {
    map_geo g;
    // Window units per degree at this zoom: with zoom 1 and a 1852-metre cell, k = 111120 / (1852
    // * 1024) = 60 / 1024, about 0.0586.
    const float k = v.zoom * metres_per_degree / (safe_cell(cell_size) * 1024.0f);
    g.lon0 = lon0;
    g.lat0 = lat0;
    g.ky = h * k;
    g.kx = longitude_scale * w * k;
    g.x1 = x1;
    g.y1 = y1;
    return g;
}

// The zoom at which 180 degrees fill the 1024 units, e.g. a 1852-metre cell gives 1024 / (60 *
// 180), about 0.095.
float map_smallest_zoom(float cell_size) { return safe_cell(cell_size) * 1024.0f / (metres_per_degree * 180.0f); }

float map_zoom_in(float zoom) { return std::min(zoom * map_zoom_in_factor, map_largest_zoom); }

float map_zoom_out(float zoom, float cell_size) {
    return std::max(zoom * map_zoom_out_factor, map_smallest_zoom(cell_size));
}

void map_recentre_on_cross(map_view_state& v) {
    // Moving the origin by pointer minus h leaves the grid point under the pointer at origin + h,
    // so the pointer can be reset to h without the map moving under it.
    const float h = 512.0f / v.zoom;
    v.origin_column += v.pointer_column - h;
    v.origin_row += v.pointer_row - h;
    v.pointer_column = v.pointer_row = h;
}

void map_centre_on(map_view_state& v, float column, float row) {
    const float h = 512.0f / v.zoom;
    v.origin_column = column - h;
    v.origin_row = row - h;
    v.pointer_column = v.pointer_row = h;
}

void map_pan_to_pointer(map_view_state& v) {
    // Keeps origin + pointer equal to anchor origin + anchor pointer, so the grid point grabbed at
    // the anchor stays under the pointer.
    v.origin_column = v.anchor_pointer_column + v.anchor_origin_column - v.pointer_column;
    v.origin_row = v.anchor_pointer_row + v.anchor_origin_row - v.pointer_row;
}

// Scans from longest to shortest and returns the first length with f * l under 0.4: for f = 0.001,
// 500 gives 0.5 and 200 gives 0.2, so 200 is returned; 0.1 if none qualifies.
float map_scale_bar_nm(float f) {
    static const float lengths[] = {2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1, 0.5f, 0.2f};
    for (float l : lengths)
        if (f * l < 0.4f)
            return l;
    return 0.1f;
}

void map_scale_bar_label(float nm, char* out, size_t capacity) {
    if (!out || capacity == 0)
        return;
    // Below 1 NM shows one decimal (0.5 NM); otherwise the value is truncated (2.7 gives 2 NM).
    if (nm < 1.0f)
        std::snprintf(out, capacity, "%3.1f NM", static_cast<double>(nm));
    else
        std::snprintf(out, capacity, "%d NM", static_cast<int>(nm));
}

void map_clipboard_text(float longitude, float latitude, char* out, size_t capacity) {
    if (out && capacity > 0)
        std::snprintf(out, capacity, "%08.6f   %08.6f", static_cast<double>(longitude),
                      static_cast<double>(latitude));
}

void map_measure(float dc, float dr, float cell_size, float* nm, int32_t* degrees) {
    if (nm)
        *nm = cell_size * std::sqrt(dc * dc + dr * dr) / 1852.0f;
    if (degrees) {
        // Angle from the row axis toward the column axis, with negatives folded into 0..360: dc =
        // 1, dr = 0 gives 90; dc = -1, dr = 0 gives -90, then 270.
        float d = std::atan2(dc, dr) * 180.0f / 3.14159265f;
        if (d < 0)
            d += 360.0f;
        *degrees = std::isfinite(d) ? static_cast<int32_t>(std::clamp(d, 0.0f, 360.0f)) : 0;
    }
}

void map_measure_texts(float nm, int32_t degrees, char* distance, size_t dcap, char* bearing, size_t bcap) {
    if (distance && dcap > 0)
        std::snprintf(distance, dcap, "%3.1f NM", static_cast<double>(nm));
    if (bearing && bcap > 0)
        std::snprintf(bearing, bcap, "%d deg", degrees);
}

int32_t map_pick_marker(const float* xs, const float* ys, int32_t count, float px, float py) {
    if (!xs || !ys)
        return 0;
    // Searches from the last marker back, so a later marker wins where two overlap.
    for (int32_t i = count - 1; i >= 0; --i)
        if (std::fabs(xs[i] - px) < map_pick_dx && std::fabs(ys[i] - py) < map_pick_dy)
            return i + 1;
    return 0;
}

int32_t map_pick_area(const scenery_entry* areas, int32_t count, float longitude, float latitude, int32_t chosen) {
    if (!areas)
        return 0;
    int32_t best = 0;
    float best_extent = 360.0f;
    for (int32_t i = 0; i < std::clamp(count, 0, catalogue_capacity); ++i) {
        const scenery_entry& a = areas[i];
        if (!(a.west_bound < longitude && longitude < a.east_bound && a.lower_bound < latitude &&
              latitude < a.upper_bound))
            continue;
        // The area numbered chosen gets extent 0 and so wins whenever it contains the point;
        // otherwise the narrowest east-west span wins, ties keep the earlier one, and bounds are
        // strict, so a point on an edge is outside.
        const float extent = i + 1 == chosen ? 0.0f : std::fabs(a.east_bound - a.west_bound);
        if (extent < best_extent) {
            best_extent = extent;
            best = i + 1;
        }
    }
    return best;
}

int32_t map_pick_detail_map(const chart_map* maps, int32_t count, float longitude, float latitude) {
    if (!maps)
        return 0;
    int32_t best = 0;
    float best_extent = 360.0f;
    for (int32_t i = 0; i < std::clamp(count, 0, chart_max_maps); ++i) {
        const chart_map& m = maps[i];
        if (!(m.x1 < longitude && longitude < m.x2 && m.y1 < latitude && latitude < m.y2))
            continue;
        // Same rule as the area pick, without a chosen map; a span of 360 degrees or more never
        // wins.
        const float extent = std::fabs(m.x2 - m.x1);
        if (extent < best_extent) {
            best_extent = extent;
            best = i + 1;
        }
    }
    return best;
}

int32_t map_route_legs(const uint8_t* flags, int32_t count, int32_t* first_of_leg, int32_t capacity) {
    if (!flags || !first_of_leg)
        return 0;
    int32_t n = 0;
    // Each point with flag 0 that has a following point starts a leg, so the last point never
    // starts one; stops once capacity starts are stored.
    for (int32_t a = 0; a + 1 < count && n < capacity; ++a)
        if (flags[a] == 0)
            first_of_leg[n++] = a;
    return n;
}

void map_data_part(const map_view_state& v, float x1, float y1, float x2, float y2, float* dx1, float* dy1,
                   float* dx2, float* dy2) {
    const float w = x2 - x1, h = y2 - y1;
    // The full data picture spans w * zoom by h * zoom from X1, Y1, shifted by the origin;
    // picture_rect's fractions (left, top, right, bottom) pick the drawn part inside it.
    const float X1 = x1 - v.zoom * (w * v.origin_column + 0.5f) / 1024.0f;
    const float X2 = X1 + w * v.zoom;
    const float Y1 = y1 - v.zoom * (h * v.origin_row - 0.5f) / 1024.0f;
    const float Y2 = Y1 + h * v.zoom;
    *dx1 = X1 + (X2 - X1) * v.picture_rect[0];
    *dx2 = X1 + (X2 - X1) * v.picture_rect[2];
    *dy1 = Y1 + (Y2 - Y1) * v.picture_rect[1];
    *dy2 = Y1 + (Y2 - Y1) * v.picture_rect[3];
}

bool map_data_part_uncovers(const map_view_state& v, float x1, float y1, float x2, float y2) {
    float a, b, c, d;
    map_data_part(v, x1, y1, x2, y2, &a, &b, &c, &d);
    // True when any edge of the data part lies inside the window, leaving some of the window
    // uncovered.
    return a > x1 || c < x2 || b > y1 || d < y2;
}

void map_check_selections(map_view_state& v, int32_t waypoint_count, int32_t boat_count) {
    // Selections are 1-based with 0 for none; a value outside 0..count goes back to 0.
    if (v.selected_waypoint < 0 || v.selected_waypoint > waypoint_count)
        v.selected_waypoint = 0;
    if (v.selected_boat < 0 || v.selected_boat > boat_count)
        v.selected_boat = 0;
}
