/*
 * Rasterises an area's outline into a 257 × 257 grid over its bounding box, then fills each column
 * between its lowest and highest marked cells. set() looks up the cell nearest a grid position.
 * fill_marks walks the set cells at a spacing in metres, and area_spacing picks that spacing from
 * the area's record. rasterize_area must run first for an area, because it clears the grid and
 * sets the bounds and scales that the other functions use.
 */
#include "tools/landforge/fill.h"

#include <cmath>

#include "tools/landforge/view.h"

namespace landforge {

// A non-finite value gives -1, which every caller treats as outside the grid. The ±1e6 clamp keeps
// the conversion to int in range. nearbyint follows the current rounding mode; in the default mode
// 2.5 → 2 and 3.5 → 4.
int round_half_even(float v) {
    if (!std::isfinite(v))
        return -1;
    if (v > 1e6f)
        return 1000000;
    if (v < -1e6f)
        return -1000000;
    return static_cast<int>(std::nearbyint(v));  // the default rounding mode: halves to even
}

bool fill_grid::set(float u, float v) const {
    const int a = round_half_even(u), b = round_half_even(v);
    if (a < 0 || a >= fill_cells || b < 0 || b >= fill_cells)
        return false;
    return cell[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] != 0;
}

void rasterize_area(const project_tables& t, int first, int end, fill_grid& g) {
    // The whole grid is cleared even when the row range turns out empty.
    for (auto& column : g.cell)
        column.fill(0);
    first = max(first, 0);
    end = min(end, static_cast<int>(t.point_count));
    // The seeds are replaced by the first row. With no rows in range, max − min is negative and
    // the max(…, 1) below gives a scale of 256.
    g.min_x = g.min_y = 1000000.0f;
    g.max_x = g.max_y = -1000000.0f;
    for (int i = first; i < end; ++i) {
        const point_row& r = t.points[static_cast<std::size_t>(i)];
        g.min_x = min(g.min_x, r.x);
        g.min_y = min(g.min_y, r.y);
        g.max_x = max(g.max_x, r.x);
        g.max_y = max(g.max_y, r.y);
    }
    // The longer bounding-box side fills the 0..256 range; e.g. a span of 100 map units gives 2.56
    // cells per unit. A span under 1 counts as 1, so a flat area does not divide by zero.
    g.scale_x = 256.0f / max(g.max_x - g.min_x, 1.0f);
    g.scale_y = 256.0f / max(g.max_y - g.min_y, 1.0f);

    auto mark = [&g](float u, float v) {
        const int a = round_half_even(u), b = round_half_even(v);
        if (a >= 0 && a < fill_cells && b >= 0 && b < fill_cells)
            g.cell[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = -1;
    };
    // Consecutive rows are joined; the last row is not joined back to the first.
    for (int i = first; i + 1 < end; ++i) {
        const point_row& p = t.points[static_cast<std::size_t>(i)];
        const point_row& q = t.points[static_cast<std::size_t>(i + 1)];
        const float su = (p.x - g.min_x) * g.scale_x, sv = (p.y - g.min_y) * g.scale_y;
        const float du = (q.x - g.min_x) * g.scale_x - su, dv = (q.y - g.min_y) * g.scale_y - sv;
        const float length = std::sqrt(du * du + dv * dv);
        if (!std::isfinite(length))
            continue;
        // Samples every half cell along the segment: a 40-cell segment gets a step of 0.0125,
        // about 81 samples. A segment shorter than one cell still gets samples at steps of 0.5.
        const float step = 0.5f / max(length, 1.0f);
        for (float s = 0; s <= 1.0f; s += step)
            mark(su + s * du, sv + s * dv);
    }
    // Each column is set solid between its extreme marks, so concave notches within a column are
    // filled. A column with no mark keeps low at -1 and is left empty.
    for (auto& column : g.cell) {
        int low = -1, high = -1;
        for (int v = 0; v < fill_cells; ++v)
            if (column[static_cast<std::size_t>(v)] != 0) {
                if (low < 0)
                    low = v;
                high = v;
            }
        for (int v = low; v >= 0 && v <= high; ++v)
            column[static_cast<std::size_t>(v)] = -1;
    }
}

float area_spacing(const project_tables& t, int first) {
    // An out-of-range row gives the unlinked default of 500.
    if (first < 0 || first >= t.point_count)
        return 500.0f;
    const int r = link_row(t, t.points[static_cast<std::size_t>(first)].object_link);
    if (r < 0)
        return 500.0f;
    if (t.object_name[static_cast<std::size_t>(r)].find("Array") == std::string::npos)
        return 100.0f;
    return t.object_params[static_cast<std::size_t>(r)][4];
}

std::vector<map_mark> fill_marks(const fill_grid& g, float spacing, double metres_per_unit) {
    std::vector<map_mark> marks;
    // No marks when metres_per_unit is zero, negative, NaN or infinite.
    if (!(metres_per_unit > 0) || !std::isfinite(metres_per_unit))
        return marks;
    // Metres become cells as in the export: cells per unit × metres ÷ metres per unit, with at
    // least 5 cells.
    float s = max(static_cast<float>(g.scale_x * spacing / metres_per_unit), 5.0f);
    if (!std::isfinite(s))
        s = 5.0f;
    float o = 0;
    for (float a = 0; a <= 256.0f; a += s) {
        // The column offset is reset on every call, so the first column always starts at s / 2.
        o = o == 0.0f ? s / 2 : 0.0f;
        for (float b = o; b <= 256.0f; b += s)
            if (g.set(a, b))
                marks.push_back({a / g.scale_x + g.min_x, b / g.scale_y + g.min_y});
    }
    return marks;
}

}  // namespace landforge
