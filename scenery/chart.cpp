/*
 * Builds and draws the navigation chart of the current scenery in one global chart record.
 * chart_load collects blink-file colours, beacon symbols from the object group files, port names
 * and detail maps; chart_setup samples depths over a view rectangle, picks contour levels and
 * fills the triangle and line buffers with light symbols and contours; chart_draw_overlay draws
 * soundings, those buffers and port names. Calls go chart_load, then chart_setup for each view,
 * then chart_draw_overlay with the same owner number that chart_setup stored. The buffers are
 * reset only by chart_setup, and additions past chart_buffer_stop are dropped.
 */
#include "scenery/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <locale>
#include <sstream>
#include <cstring>
#include <vector>

#include "state/map_geometry.h"
#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/font.h"
#include "gui/text_fit.h"
#include "scenery/group_file.h"
#include "platform/files.h"
#include "scenery/blinker.h"
#include "scenery/land.h"
#include "scenery/object_list.h"

chart_data chart;

namespace {

constexpr uint32_t contour_colour = 0x600080FFu;

// Adds nothing when the pair would not fit, so the buffer never holds half a segment; the second
// coordinate is the chart z and the third is 0.
void add_line(float ax, float az, float bx, float bz, uint32_t colour) {
    if (chart.line_count + 2 > chart_buffer_stop)
        return;
    chart.lines[chart.line_count++] = {ax, az, 0, colour};
    chart.lines[chart.line_count++] = {bx, bz, 0, colour};
}

// Same all-or-nothing rule for the three vertices of a triangle.
void add_triangle(float ax, float az, float bx, float bz, float cx, float cz, uint32_t colour) {
    if (chart.triangle_count + 3 > chart_buffer_stop)
        return;
    chart.triangles[chart.triangle_count++] = {ax, az, 0, colour};
    chart.triangles[chart.triangle_count++] = {bx, bz, 0, colour};
    chart.triangles[chart.triangle_count++] = {cx, cz, 0, colour};
}

// Fraction toward minus infinity: 2.3 gives 0.3, -0.25 gives 0.75.
float frac(float v) { return v - std::floor(v); }

// Copies at most max characters and at most 39, always terminated; with max at the dot,
// "blink3.def" becomes "blink3".
void copy_name(char (&dst)[40], const char* src, size_t max) {
    size_t n = 0;
    while (src[n] && n < max && n + 1 < sizeof dst) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

// The count is pushed one past the maximum as a marker so the warning is logged once; chart_load
// clamps it back and readers also clamp.
void add_beacon(int32_t group, float size, float a, float b, uint32_t colour) {
    if (chart.beacon_count >= chart_max_beacons) {
        if (chart.beacon_count == chart_max_beacons) {
            log_printf("Chart: more than %d beacons, the rest are left out", chart_max_beacons);
            ++chart.beacon_count;  // logged once; the count is clamped below
        }
        return;
    }
    chart.beacons[chart.beacon_count++] = {group, size, a, b, colour};
}

// Numbers in the default stream format: six significant digits.
std::string six_digits(float v) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o << v;
    return o.str();
}

}  // namespace

float chart_map_depth(const land* l, float column, float row) {
    if (!l)
        return 0;
    // Rows first: the grid's first coordinate is the row.
    const float h = l->grid_height(row - 0.5f, column - 0.5f);
    // Only depths: land and a null land give 0.
    return h < 0 ? h : 0;
}

// Skips characters below 33, then reads until a character below stop. Numbers end at any blank;
// names (number null) keep spaces and end only at a tab, line end or other control character.
// Overlong fields are truncated but still consumed. From "12.5\t-3 Port Royal\n" three calls give
// 12.5, -3 and "Port Royal". False only when the file ends before a field starts; a malformed
// number reads as 0.
bool read_field(std::FILE* f, char* buffer, int size, float* number) {
    if (!f || !buffer || size < 1)
        return false;
    const int stop = number ? 33 : 32;
    int c = std::fgetc(f);
    while (c != EOF && c < 33)
        c = std::fgetc(f);
    int n = 0;
    buffer[0] = 0;
    if (c == EOF)
        return false;
    while (c != EOF && c >= stop) {
        if (n < size - 1)
            buffer[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    buffer[n] = 0;
    if (number)
        *number = std::strtof(buffer, nullptr);
    return true;
}

bool chart_beacon_color(const char* path, uint32_t* colour) {
    std::string text;
    std::string p = path ? path : "";
    if (!plat::read_file(p, text)) {
        log_printf("Cannot read beacon file %s", p.c_str());
        return false;
    }
    beacon_def def;
    std::string error;
    // Numbers are read as numbers and truncated, so a fractional colour does
    // not shift the fields after it; a file shorter than its counts ends
    // there (the parser reports it).
    if (!parse_beacon_def(text, def, error) && def.sector_count == 0) {
        log_printf("Beacon file %s: %s", p.c_str(), error.c_str());
        return false;
    }
    for (int i = 0; i < def.sector_count && i < beacon_def::max_sectors; ++i) {
        // Truncated to an integer and masked to one byte: 300 becomes 44. The first sector with
        // any nonzero channel wins, e.g. (0.5, 255, 0, 0) gives 0xC0FF0000.
        const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(def.sectors[i][1])) & 0xFF;
        const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(def.sectors[i][2])) & 0xFF;
        const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(def.sectors[i][3])) & 0xFF;
        if (r || g || b) {
            *colour = 0xC0000000u | (r << 16) | (g << 8) | b;
            return true;
        }
    }
    // All sectors black: false, and the caller's colour is left as it was.
    return false;
}

// The chart symbol of an object by its name ("Beam", else "Blink", else
// "Sphere" anywhere in it): size and colour; false for other objects. A
// "Blink" whose whole name is a blink file's takes that file's colour and a
// negative size. p5..p7 give a sphere's red, green and blue.
bool beacon_symbol(const char* name, float p5, float p6, float p7, float* size, uint32_t* colour) {
    // The tests run in this order, so a name holding both "Beam" and "Blink" is a beam.
    if (std::strstr(name, "Beam")) {
        *size = 0.0015f;
        *colour = 0xC0FFFF00u;
        return true;
    }
    if (std::strstr(name, "Blink")) {
        *size = 0.001f;
        *colour = 0xC0FFFFFFu;
        // Matches the whole object name against blink file names, whose first letter chart_load
        // sets to 'B': an object "Blink2" takes the colour of "blink2.def".
        for (int i = 0; i < chart.blink_file_count && i < chart_max_blink_files; ++i)
            if (std::strcmp(chart.blink_files[i].name, name) == 0) {
                *colour = chart.blink_files[i].colour;
                *size = -0.001f;
                break;
            }
        return true;
    }
    if (std::strstr(name, "Sphere")) {
        const auto byte = [](float v) {
            // Non-finite values give 0; others are truncated and their low byte taken.
            return std::isfinite(v) ? static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF : 0u;
        };
        *size = 0.00075f;
        *colour = 0xC0000000u | (byte(p5) << 16) | (byte(p6) << 8) | byte(p7);
        return true;
    }
    return false;
}

void chart_load(const land* l) {
    // Clears everything first, so with no scenery loaded the chart stays empty.
    chart.beacon_count = chart.port_count = chart.blink_file_count = chart.map_count = 0;
    if (!scenery_found || !current_scenery[0])
        return;
    const std::string folder = std::string("scenery\\") + current_scenery + "\\";

    // 1. Blink files.
    for (const plat::dir_entry& e : plat::list_directory(folder + "blink*.def")) {
        // The count advances only when a colour was found, so a failed file's slot is reused by
        // the next.
        if (e.is_directory || chart.blink_file_count >= chart_max_blink_files)
            continue;
        chart_blink_file& b = chart.blink_files[chart.blink_file_count];
        const size_t dot = e.name.rfind('.');
        copy_name(b.name, e.name.c_str(), dot == std::string::npos ? e.name.size() : dot);
        b.name[0] = 'B';
        b.colour = 0xC0FFFFFFu;
        if (chart_beacon_color((folder + e.name).c_str(), &b.colour))
            ++chart.blink_file_count;
    }

    // 2. Beacons of the object groups.
    const model_file_index model_files;
    // Group files p001.def to p200.def; the group number is stored with each beacon so cells of
    // the object grid can find it.
    for (int32_t g = 1; g <= 200; ++g) {
        char name[260];
        std::snprintf(name, sizeof name, "p%03d.def", g);
        if (!model_files.find(name))
            continue;
        std::string text, error;
        std::vector<group_object> objects;
        if (!plat::read_file(name, text))
            continue;
        // A parse error is logged, but the objects parsed are still used.
        if (!parse_group_objects(text, objects, error))
            log_printf("Chart: %s: %s", name, error.c_str());
        for (const group_object& o : objects) {
            float size = 0;
            uint32_t colour = 0;
            // values[0] and values[1] become the offsets a and b inside the cell; values[4..6] are
            // a sphere's colour.
            if (beacon_symbol(o.name, o.values[4], o.values[5], o.values[6], &size, &colour))
                add_beacon(g, size, o.values[0], o.values[1], colour);
        }
    }
    if (chart.beacon_count > chart_max_beacons)
        chart.beacon_count = chart_max_beacons;

    // 3. Ports.
    const std::string ports = folder + "ports.txt";
    if (std::FILE* f = std::fopen(plat::resolve_path(ports).c_str(), "rb")) {
        char field[64];
        // Each record is east, north, then a name of up to 24 characters; the first incomplete
        // record ends the list.
        while (chart.port_count < chart_max_ports) {
            float east = 0, north = 0;
            if (!read_field(f, field, sizeof field, &east) || !read_field(f, field, sizeof field, &north))
                break;
            char port_name[25];
            if (!read_field(f, port_name, sizeof port_name, nullptr))
                break;
            chart_port& p = chart.ports[chart.port_count++];
            chart_to_map(east, north, &p.column, &p.row);
            copy_name(p.name, port_name, 24);
        }
        std::fclose(f);
    } else if (l && l->object_grid.size() == static_cast<size_t>(land_grid_cells)) {
        std::string out;
        for (int r = 0; r < land_grid_size && chart.port_count < chart_max_ports; ++r)
            for (int c = 0; c < land_grid_size && chart.port_count < chart_max_ports; ++c) {
                const int g = l->object_grid[static_cast<size_t>(r) * land_grid_size + static_cast<size_t>(c)];
                if (g == 0)
                    continue;
                for (int b = 0; b < chart.beacon_count && chart.port_count < chart_max_ports; ++b) {
                    const chart_beacon& e = chart.beacons[b];
                    if (e.group != g || e.size <= 0.001f)
                        continue;
                    chart_port& p = chart.ports[chart.port_count];
                    p.column = static_cast<float>(c) + e.a;
                    p.row = static_cast<float>(r) + e.b;
                    std::snprintf(p.name, sizeof p.name, "L%03d", chart.port_count);
                    ++chart.port_count;
                    out += six_digits(map_x_to_chart(p.column)) + "\t" + six_digits(-map_y_to_chart(p.row)) + "\t" +
                           p.name + "\n";
                }
            }
        // Written in the east, north, name layout read above, even when empty, so a later load
        // takes the reading branch.
        if (!plat::write_file_atomic(ports, out))
            log_printf("Chart: cannot write %s", ports.c_str());
    }

    // 4. Detail maps.
    if (std::FILE* f = std::fopen(plat::resolve_path(folder + "maps.txt").c_str(), "rb")) {
        // Each record is a name and four numbers. The name is read in number mode, so it ends at
        // any blank, and its number reading in v[0] is overwritten by the loop. A slot counts only
        // when all four numbers were read.
        while (chart.map_count < chart_max_maps) {
            chart_map& m = chart.maps[chart.map_count];
            char word[64];
            float v[4];
            if (!read_field(f, word, sizeof word, &v[0]))
                break;
            char number[64];
            bool whole = true;
            for (float& x : v)
                whole = whole && read_field(f, number, sizeof number, &x);
            if (!whole)
                break;
            copy_name(m.name, word, 39);
            m.x1 = v[0], m.y1 = v[1], m.x2 = v[2], m.y2 = v[3];
            ++chart.map_count;
        }
        std::fclose(f);
    }
}

void chart_levels_for(float m, float levels[chart_level_count]) {
    static const float sets[4][chart_level_count] = {
        {-1000, -500, -200, -100, -50}, {-500, -200, -100, -50, -20}, {-200, -100, -50, -20, -10}, {-100, -50, -20, -10, -5}};
    // Picks five ascending levels by the deepest sampled value: m = -750 uses set 1, from -500 to
    // -20.
    const int s = m < -1000 ? 0 : m < -500 ? 1 : m < -200 ? 2 : 3;
    for (int i = 0; i < chart_level_count; ++i)
        levels[i] = sets[s][i];
}

void chart_depth_range(const land* l, float gx0, float gz0, float gx1, float gz1, float* minimum, float* maximum) {
    float lo = 1000000.0f, hi = -1000000.0f;
    // At most 64 x 64 samples with a step of at least one cell: a 200-cell span is sampled every
    // 3.125 cells. An empty or reversed rectangle leaves lo at 1e6, which selects the shallowest
    // level set.
    const float sx = std::max(1.0f, (gx1 - gx0) / 64.0f), sz = std::max(1.0f, (gz1 - gz0) / 64.0f);
    for (int i = 0; i < 64; ++i) {
        const float r = gz0 + static_cast<float>(i) * sz;
        if (r > gz1)
            break;
        for (int k = 0; k < 64; ++k) {
            const float c = gx0 + static_cast<float>(k) * sx;
            if (c > gx1)
                break;
            const float d = chart_map_depth(l, c, r);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    }
    *minimum = lo;
    *maximum = hi;
}

void chart_add_light_symbol(float x, float y, float radius, uint32_t colour) {
    // Eight triangles fanned from the centre, each outlined in black on its outer edge; the x
    // radius is 0.75 of the y radius.
    constexpr float step = 6.2831853f / 8;
    for (int k = 0; k < 8; ++k) {
        const float t0 = static_cast<float>(k) * step, t1 = static_cast<float>(k + 1) * step;
        const float ax = x + std::cos(t0) * radius * 0.75f, ay = y + std::sin(t0) * radius;
        const float bx = x + std::cos(t1) * radius * 0.75f, by = y + std::sin(t1) * radius;
        add_triangle(x, y, ax, ay, bx, by, colour);
        add_line(ax, ay, bx, by, 0xFF000000u);
    }
}

void chart_build_contours() {
    // chart.n is clamped to at least 2 here and in chart_setup, so the grid always has at least
    // one cell.
    const int n = std::clamp(chart.n, 2, chart_max_samples);
    const int drawn = std::clamp(chart.levels_drawn, 0, chart_level_count);
    if (drawn == 0)
        return;
    for (int i = 0; i + 1 < n; ++i)
        for (int k = 0; k + 1 < n; ++k) {
            // Corners: value and position.
            const float v[4] = {chart.depth[i][k], chart.depth[i][k + 1], chart.depth[i + 1][k + 1], chart.depth[i + 1][k]};
            const float px[4] = {chart.tick_x[k], chart.tick_x[k + 1], chart.tick_x[k + 1], chart.tick_x[k]};
            const float pz[4] = {chart.tick_z[i], chart.tick_z[i], chart.tick_z[i + 1], chart.tick_z[i + 1]};
            const float lo = std::min({v[0], v[1], v[2], v[3]}), hi = std::max({v[0], v[1], v[2], v[3]});
            // Skips cells wholly deeper than the deepest level or wholly at or above the
            // shallowest drawn level.
            if (hi < chart.levels[0] || lo >= chart.levels[drawn - 1])
                continue;
            // The centre takes the mean of the corners, and the cell is split into four triangles
            // around it.
            const float cv = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
            const float cx = (px[0] + px[1]) * 0.5f, cz = (pz[0] + pz[2]) * 0.5f;
            for (int l = 0; l < drawn; ++l) {
                const float h = chart.levels[l];
                // Only levels strictly inside the cell's range can cross it.
                if (!(h > lo && h < hi))
                    continue;
                for (int t = 0; t < 4; ++t) {
                    // Triangle: centre, corner t, corner t + 1.
                    const float tv[3] = {cv, v[t], v[(t + 1) & 3]};
                    const float tx[3] = {cx, px[t], px[(t + 1) & 3]};
                    const float tz[3] = {cz, pz[t], pz[(t + 1) & 3]};
                    float hx[2], hz[2];
                    int found = 0;
                    for (int e = 0; e < 3 && found < 2; ++e) {
                        const int a = e, b = (e + 1) % 3;
                        // An edge crosses only when one end is below h and the other is not, so
                        // the two values differ and the division below is never by zero. Example:
                        // ends -30 and -10 with h = -20 give s = 0.5, the midpoint.
                        if ((tv[a] < h) == (tv[b] < h))
                            continue;
                        const float s = (h - tv[a]) / (tv[b] - tv[a]);
                        hx[found] = tx[a] + s * (tx[b] - tx[a]);
                        hz[found] = tz[a] + s * (tz[b] - tz[a]);
                        ++found;
                    }
                    if (found == 2)
                        add_line(hx[0], hz[0], hx[1], hz[1], contour_colour);
                }
            }
        }
}

void chart_setup(const land* l, float x0, float z0, float x1, float z1, float gx0, float gz0, float gx1, float gz1,
                 float zoom, int32_t owner) {
    chart.owner = owner;
    chart.x0 = x0, chart.z0 = z0, chart.x1 = x1, chart.z1 = z1;
    chart.gx0 = gx0, chart.gz0 = gz0, chart.gx1 = gx1, chart.gz1 = gz1;
    chart.zoom = zoom;
    // Screen units per grid column and row: width 800 at zoom 4 gives 3.125 per column.
    chart.scale_x = (x1 - x0) * zoom / 1024.0f;
    chart.scale_z = (z1 - z0) * zoom / 1024.0f;
    // Both geometry buffers are reset here, so lights and contours belong to the latest setup
    // only.
    chart.triangle_count = chart.line_count = 0;
    const int n = std::clamp(chart.n, 2, chart_max_samples);
    for (int k = 0; k < chart_max_samples; ++k)
        chart.tick_x[k] = chart.tick_z[k] = 0;

    float m = 0, top = 0;
    chart_depth_range(l, gx0, gz0, gx1, gz1, &m, &top);
    chart_levels_for(m, chart.levels);

    const float nm1 = static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k) {
        // n evenly spaced screen positions including both ends: n = 5 over 0..100 gives 0, 25, 50,
        // 75, 100.
        chart.tick_x[k] = x0 + static_cast<float>(k) * (x1 - x0) / nm1;
        chart.tick_z[k] = z0 + static_cast<float>(k) * (z1 - z0) / nm1;
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            const float c = gx0 + static_cast<float>(k) * (gx1 - gx0) / nm1;
            const float r = gz0 + static_cast<float>(i) * (gz1 - gz0) / nm1;
            // Samples outside the grid take the deepest sampled depth.
            float d = m;
            if (c >= 0 && c <= land_grid_size - 1 && r >= 0 && r <= land_grid_size - 1)
                d = chart_map_depth(l, c, r);
            chart.depth[i][k] = d;
        }

    // Lights go into the buffers before the contours, and only when zoomed in past 3.
    if (zoom > 3.0f)
        chart_draw_lights(l, zoom);
    chart_build_contours();
}

void chart_draw_lights(const land* l, float zoom) {
    const float gx0 = chart.gx0, gz0 = chart.gz0, gx1 = chart.gx1, gz1 = chart.gz1;
    const float x0 = chart.x0, z0 = chart.z0;
    // Symbol scale, capped at 25. Symbols whose size is at most 0.01 / f are left out: at zoom 2
    // (f = 10) only beams remain, while at zoom 3.5 (f = 17.5) the limit is about 0.00057 and
    // spheres show too.
    const float f = std::min(5.0f * zoom, 25.0f);
    if (l && l->object_grid.size() == static_cast<size_t>(land_grid_cells)) {
        // 1. The beacons of the object groups of the cells shown.
        for (float c = gx0; c < gx1; c += 1.0f)
            for (float r = gz0; r < gz1; r += 1.0f) {
                const int ci = static_cast<int>(c), ri = static_cast<int>(r);
                if (ci < 0 || ri < 0 || ci >= land_grid_size || ri >= land_grid_size)
                    continue;
                const int g = l->object_grid[static_cast<size_t>(ri) * land_grid_size + static_cast<size_t>(ci)];
                if (g == 0)
                    continue;
                for (int b = 0; b < chart.beacon_count && b < chart_max_beacons; ++b) {
                    const chart_beacon& e = chart.beacons[b];
                    if (e.group != g || std::fabs(e.size) <= 0.01f / f)
                        continue;
                    // For c >= 0 this equals (int(c) + e.a + 0.5 - gx0) * scale_x + x0: the
                    // beacon's offset from the cell corner, shifted half a cell, mapped to the
                    // screen.
                    chart_add_light_symbol((e.a + c - gx0 - (frac(gx0) - 0.5f)) * chart.scale_x + x0,
                                           (e.b + r - gz0 - (frac(gz0) - 0.5f)) * chart.scale_z + z0,
                                           std::fabs(e.size) * f, e.colour);
                }
            }
    }
    // 2. The scenery's listed objects inside the rectangle (bounds included).
    const int32_t listed = std::clamp(listed_object_count, 0, max_listed_objects);
    for (int32_t i = 0; i < listed; ++i) {
        const float* v = listed_object_values[i];
        const float c = v[lv_column], r = v[lv_row];
        // Listed objects carry grid positions directly; the rectangle's bounds count as inside.
        if (!(c >= gx0 && c <= gx1 && r >= gz0 && r <= gz1))
            continue;
        float size = 0;
        uint32_t colour = 0;
        if (!beacon_symbol(listed_object_names[i], v[lv_p5], v[lv_p6], v[lv_p7], &size, &colour) ||
            std::fabs(size) <= 0.01f / f)
            continue;
        chart_add_light_symbol((c - gx0) * chart.scale_x + x0, (r - gz0) * chart.scale_z + z0, std::fabs(size) * f,
                               colour);
    }
}

void chart_draw_overlay(int32_t owner, font* text_font, float text_scale_x, float text_scale_y,
                        const chart_clear_area* clear, int32_t clear_count) {
    gfx::device* d = d3d_device;
    // Only the owner that last ran chart_setup draws, and only with a device.
    if (owner != chart.owner || !d)
        return;
    // Whether a text from (x, y) up would meet a clear area.
    const float line = text_font ? line_height_units(text_font, text_scale_y) : 0;
    // True when the text's box, from (x, y) across its width and up one line, overlaps any clear
    // area (strict comparisons).
    auto kept_clear = [&](float x, float y, const char* text) {
        if (!clear || clear_count <= 0)
            return false;
        const float right = x + text_width_units(text_font, text, text_scale_x), top = y + line;
        for (int32_t i = 0; i < clear_count; ++i) {
            const chart_clear_area& a = clear[i];
            if (x < a.x2 && right > a.x1 && y < a.y2 && top > a.y1)
                return true;
        }
        return false;
    };
    const int n = std::clamp(chart.n, 2, chart_max_samples);
    // 1. Soundings: every s-th sample, alternate rows staggered by s / 2.
    if (text_font && text_font->begin_batch() == plat::ok) {
        // With n = 30, s = 5 and odd rows start at column 2; only negative depths are shown,
        // truncated to whole metres (-12.7 shows "12").
        const int s = std::max(2, n / 6);
        int row = 0;
        for (int i = 0; i < n; i += s, ++row)
            for (int k = (row & 1) ? s / 2 : 0; k < n; k += s) {
                const float v = chart.depth[i][k];
                if (!(v < 0))
                    continue;
                char text[16];
                std::snprintf(text, sizeof text, "%d", static_cast<int>(-v));
                if (kept_clear(chart.tick_x[k], chart.tick_z[i], text))
                    continue;
                text_font->draw_text_scaled(chart.tick_x[k], chart.tick_z[i], text, 0x800080FFu, text_scale_x,
                                            text_scale_y);
            }
        text_font->end_batch();
    }
    // 2. Symbols and contours.
    const uint32_t fvf = d->get_fvf();
    const uint32_t lighting = d->get_render_state(gfx::rs_lighting);
    const uint32_t cull = d->get_render_state(gfx::rs_cullmode);
    d->set_texture(0, nullptr);
    d->set_render_state(gfx::rs_lighting, 0);
    d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d->set_fvf(gfx::fvf_xyz | gfx::fvf_diffuse);
    // Counts are clamped to the buffer stop and cut into whole primitives.
    const int tris = std::min(chart.triangle_count, chart_buffer_stop) / 3;
    const int lines = std::min(chart.line_count, chart_buffer_stop) / 2;
    if (tris > 0)
        d->draw_primitive_up(gfx::pt_trianglelist, static_cast<uint32_t>(tris), chart.triangles, sizeof(chart_vertex));
    if (lines > 0)
        d->draw_primitive_up(gfx::pt_linelist, static_cast<uint32_t>(lines), chart.lines, sizeof(chart_vertex));
    d->set_fvf(fvf);
    d->set_render_state(gfx::rs_lighting, lighting);
    d->set_render_state(gfx::rs_cullmode, cull);
    // 3. Port names strictly inside the rectangle.
    if (text_font && chart.port_count > 0 && text_font->begin_batch() == plat::ok) {
        // Min and max make the inside test work when the rectangle's corners are given in either
        // order.
        const float lx = std::min(chart.x0, chart.x1), hx = std::max(chart.x0, chart.x1);
        const float lz = std::min(chart.z0, chart.z1), hz = std::max(chart.z0, chart.z1);
        for (int i = 0; i < chart.port_count && i < chart_max_ports; ++i) {
            const float x = (chart.ports[i].column - chart.gx0) * chart.scale_x + chart.x0;
            const float z = (chart.ports[i].row - chart.gz0) * chart.scale_z + chart.z0;
            if (x > lx && x < hx && z > lz && z < hz && !kept_clear(x, z, chart.ports[i].name))
                text_font->draw_text_scaled(x, z, chart.ports[i].name, 0xFF000000u, text_scale_x, text_scale_y);
        }
        text_font->end_batch();
    }
}
