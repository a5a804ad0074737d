/*
 * Builds the simulator's object list text from the project tables. export_objects_text converts
 * the geographic frame into degrees per map unit and metres per map unit, then runs one exporter
 * through its sections in a fixed order: placed objects, area fills, then roads (straight only, or
 * straights with corner arcs). All sections write into a single printer. Each area is rasterised
 * into the caller's fill grid in turn, so the grid ends up holding the last area. Rows whose
 * object word the simulator cannot read back are collected for the caller.
 */
#include "tools/landforge/export_objects.h"

#include <cmath>

#include "tools/common/text_file.h"
#include "tools/landforge/view.h"

namespace landforge {

namespace {

using tooltext::printer;

// 2π and π in single precision; they fold a corner's heading change into the range -π..π.
constexpr float full_turn = 6.2831853f;
constexpr float half_turn_f = 3.1415927f;

// The longest name the simulator's object list keeps.
constexpr std::size_t max_word_length = 31;

// Shared state for one export. The conversion factors are set by export_objects_text before any
// section runs. The sections append to the same printer and the same unreadable list, in the order
// they are called.
struct exporter {
    explicit exporter(const project_tables& tables) : t(tables) {}
    const project_tables& t;
    // A map position becomes x * sx + lon_west and y * sy + lat_north, so map y = 0 lies on
    // lat_north.
    float sx = 0, sy = 0;  // degrees per map unit
    float lon_west = 0, lat_north = 0;
    float m = 0;           // metres per map unit
    printer out;
    // Point rows with an unreadable word. A row is skipped only when it equals the last entry, so
    // a row can appear again after another row.
    std::vector<int> unreadable;

    void note_word(const std::string& word, int row) {
        // An area writes its record once per grid position. Comparing with the last entry keeps
        // one entry per area instead of one per placed object.
        if (!readable_object_word(word) && (unreadable.empty() || unreadable.back() != row))
            unreadable.push_back(row);
    }
    // A section heading sits between an empty line above and an empty line below.
    void comment(const char* text) { out.end_line().text(text).end_line().end_line(); }
    void position(const std::string& word, float x, float y) {
        // Each coordinate goes out in the runtime's print form in its own print zone, so the word,
        // longitude and latitude start on zone columns.
        out.text(word).zone().number(x * sx + lon_west).zone().number(y * sy + lat_north);
    }
    // One zone per parameter, in record order, then the end of the statement.
    void floats(const std::array<float, 5>& p) {
        for (float v : p)
            out.zone().number(v);
        out.end_line();
    }
    // A record's name and parameters at (x, y).
    void record_line(int r, float x, float y, int row) {
        // Callers pass r only after link_row has returned a row of 0 or more.
        const std::string& name = t.object_name[static_cast<std::size_t>(r)];
        note_word(name, row);
        position(name, x, y);
        floats(t.object_params[static_cast<std::size_t>(r)]);
    }

    void objects();
    void areas(fill_grid& g);
    void roads();
    void simple_roads();

    struct road_style {
        std::string word = "Road_a";
        float width = 20;
        float elevation = 0.5f;
    };
    // A road without a record gets "Road_a", width 20 and elevation 0.5. A linked record gives its
    // name, its second parameter as the width and its fifth as the elevation.
    road_style style_of(int row) {
        road_style s;
        const int r = link_row(t, t.points[static_cast<std::size_t>(row)].object_link);
        if (r >= 0) {
            s.word = t.object_name[static_cast<std::size_t>(r)];
            s.width = t.object_params[static_cast<std::size_t>(r)][1];
            s.elevation = t.object_params[static_cast<std::size_t>(r)][4];
        }
        return s;
    }
    // The style is taken from the road's first row i. Every straight and arc up to the next header
    // reuses it, and the word is checked once, against row i.
    void road_header(int i, road_style& s) {
        out.end_line().text("// Road start point - ").integer(i).end_line().end_line();
        s = style_of(i);
        note_word(s.word, i);
    }
    // A straight piece has turn 0 (written as a whole number); an arc writes its signed turn in
    // that same column.
    void straight(const road_style& s, float x, float y, float length, float heading) {
        position(s.word, x, y);
        out.zone().number(length).zone().number(s.width).zone().number(heading).zone().integer(0).zone().number(
            s.elevation);
        out.end_line();
    }
    void arc(const road_style& s, float x, float y, float length, float heading, float turn) {
        position(s.word, x, y);
        out.zone().number(length).zone().number(s.width).zone().number(heading).zone().number(turn).zone().number(
            s.elevation);
        out.end_line();
    }
};

// One line per object point, in row order. An unlinked point is written as "buildrw1" with the
// fixed values 0 0 2 2 2.
void exporter::objects() {
    comment("// Expoterd Objects");
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& p = t.points[static_cast<std::size_t>(i)];
        if (!is_kind(p, kind_object))
            continue;
        const int r = link_row(t, p.object_link);
        if (r >= 0) {
            record_line(r, p.x, p.y, i);
        } else {
            position("buildrw1", p.x, p.y);
            for (int v : {0, 0, 2, 2, 2})
                out.zone().integer(v);
            out.end_line();
        }
    }
}

// An area starts at an area row with joined 0 and runs up to the next row with joined 0. Its set
// grid cells are walked in columns step cells apart; every other column is shifted by half a step.
void exporter::areas(fill_grid& g) {
    comment("// Expoterd Polygons");
    // Because stagger is not reset per area, whether an area's first column is shifted depends on
    // how many columns the previous area had.
    float stagger = 0;  // carried from area to area
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& p = t.points[static_cast<std::size_t>(i)];
        if (p.joined != 0 || !is_kind(p, kind_area))
            continue;
        // The joined test alone ends the scan, so the rows that follow are counted in whatever
        // their kind.
        int end = i + 1;
        while (end < t.point_count && t.points[static_cast<std::size_t>(end)].joined != 0)
            ++end;
        rasterize_area(t, i, end, g);
        out.end_line().text("// Area start point - ").integer(i).end_line().end_line();
        const int r = link_row(t, p.object_link);
        const float spacing = area_spacing(t, i);
        // Metres are converted to grid cells as cells per map unit × metres ÷ metres per map unit,
        // with at least 5 cells. For example, a span of 100 map units gives scale_x 2.56; with a
        // spacing of 100 m and m = 10 this is 2.56 × 100 / 10 = 25.6 cells.
        float step = max(5.0f, g.scale_x * spacing / m);
        // A very small m can make the step infinite, which would stop the loops from advancing; 5
        // cells is used instead.
        if (!std::isfinite(step))
            step = 5.0f;
        // The step converted back to metres, so the 5-cell minimum is reflected: 25.6 / 2.56 × 10
        // = 100 m.
        const float size = step / g.scale_x * m;
        for (float gx = 0; gx <= 256.0f; gx += step) {
            // The offset toggles before each column, so the first column of the first area starts
            // at step / 2.
            stagger = stagger == 0.0f ? step / 2 : 0.0f;
            for (float gy = stagger; gy <= 256.0f; gy += step) {
                if (!g.set(gx, gy))
                    continue;
                // Cell coordinates go back to map units through each axis's own scale and minimum.
                const float x = gx / g.scale_x + g.min_x;
                const float y = gy / g.scale_y + g.min_y;
                if (r >= 0) {
                    record_line(r, x, y, i);
                } else {
                    // An unlinked area places "Array_a" with the fixed values 0 40 10 15 and the
                    // actual spacing in metres.
                    position("Array_a", x, y);
                    for (int v : {0, 40, 10, 15})
                        out.zone().integer(v);
                    out.zone().number(size).end_line();
                }
            }
        }
    }
}

// A road starts at a road row whose joined is not 1, and continues through the following joined
// road rows. Each interior corner becomes a straight that ends short of the corner, followed by an
// arc tangent to both segments. The last piece runs straight from the current start to the final
// point.
void exporter::roads() {
    comment("// Expoterd Roads");
    road_style s;
    // inside becomes true at a road's second point. From then on, prev is its latest point and
    // start is where the next piece begins.
    bool inside = false;
    float start_x = 0, start_y = 0, prev_x = 0, prev_y = 0;
    // prev starts at row 0, so a road row with joined 1 before any header measures its first
    // corner from row 0.
    if (t.point_count > 0) {
        start_x = prev_x = t.points[0].x;
        start_y = prev_y = t.points[0].y;
    }
    // Writes the straight from the current start to the road's last point.
    auto close_road = [&] {
        const float dx = prev_x - start_x, dy = prev_y - start_y;
        straight(s, start_x, start_y, std::sqrt(dx * dx + dy * dy) * m, atan_xy(dx, -dy));
    };
    // Row 0 starts its road like any other row.
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& p = t.points[static_cast<std::size_t>(i)];
        if (!is_kind(p, kind_road))
            continue;
        const float nx = p.x, ny = p.y;
        if (p.joined == 1) {
            if (!inside) {
                inside = true;
            } else {
                const float d1x = prev_x - start_x, d1y = prev_y - start_y;
                const float len1 = std::sqrt(d1x * d1x + d1y * d1y);
                const float a1 = atan_xy(d1x, -d1y);
                const float d2x = nx - prev_x, d2y = ny - prev_y;
                const float len2 = std::sqrt(d2x * d2x + d2y * d2y);
                const float a2 = atan_xy(d2x, -d2y);
                // A point repeated on the previous one writes no corner, and the next piece starts
                // at that point.
                if (len2 <= 0) {
                    start_x = prev_x;
                    start_y = prev_y;
                } else {
                    // Half the shorter segment, so both tangent points lie on their segments. For
                    // len1 10 and len2 4: half is 2, the straight runs 8 units, and the arc spans
                    // from 2 units before the corner to 2 units after it.
                    const float half = 0.5f * min(len1, len2);
                    straight(s, start_x, start_y, (len1 - half) * m, a1);
                    if (len1 > 0) {
                        start_x = prev_x - half * d1x / len1;
                        start_y = prev_y - half * d1y / len1;
                    } else {
                        start_x = prev_x;
                        start_y = prev_y;
                    }
                    // Folds the change into -π..π. For a1 = 3.0 and a2 = -3.0, da = -6.0 + 2π ≈
                    // 0.283, a slight left-hand bend rather than almost a full turn.
                    float da = a2 - a1;
                    if (da > half_turn_f)
                        da -= full_turn;
                    if (da < -half_turn_f)
                        da += full_turn;
                    const float turn = std::fabs(da);
                    // For tangent length h and turn t, the radius is h / tan(t/2) and the arc
                    // length is h·t·cos(t/2)/sin(t/2). This tends to 2h as t nears 0, so below
                    // 0.05 rad the limit 2 avoids dividing by a near-zero sine. For t = π/2, k ≈
                    // 1.571.
                    const float k = turn < 0.05f ? 2.0f : turn * std::cos(turn / 2) / std::sin(turn / 2);
                    arc(s, start_x, start_y, half * k * m, a1, da);
                    // The next piece starts at the tangent point on the outgoing segment.
                    start_x = prev_x + half * d2x / len2;
                    start_y = prev_y + half * d2y / len2;
                }
            }
        } else {
            // A new header only closes the open road if that road reached a second point; a road
            // with a single point writes only its header.
            if (inside)
                close_road();
            road_header(i, s);
            inside = false;
            start_x = nx;
            start_y = ny;
        }
        prev_x = nx;
        prev_y = ny;
    }
    if (inside)
        close_road();
}

// Each joined road row writes a straight from the previous road row to itself, with no arcs.
// Before the first header, the default style is used.
void exporter::simple_roads() {
    comment("// Expoterd Simple Roads");
    road_style s;
    float prev_x = t.point_count > 0 ? t.points[0].x : 0;
    float prev_y = t.point_count > 0 ? t.points[0].y : 0;
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& p = t.points[static_cast<std::size_t>(i)];
        if (!is_kind(p, kind_road))
            continue;
        if (p.joined == 1) {
            const float dx = p.x - prev_x, dy = p.y - prev_y;
            straight(s, prev_x, prev_y, std::sqrt(dx * dx + dy * dy) * m, atan_xy(dx, -dy));
        } else {
            road_header(i, s);
        }
        prev_x = p.x;
        prev_y = p.y;
    }
}

}  // namespace

// A word reads back as a name when it has 1 to 31 bytes, its first byte is at least 'A' (so
// digits, '/' and blanks fail), and it holds no blank, tab, comma or control byte. Bytes above 127
// pass.
bool readable_object_word(const std::string& word) {
    if (word.empty() || word.size() > max_word_length || static_cast<unsigned char>(word[0]) < 'A')
        return false;
    for (char c : word)
        if (c == ' ' || c == '\t' || c == ',' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

bool export_objects_text(const project_tables& t, const geo_frame& f, float pic_width, float pic_height,
                         bool simple_roads, fill_grid& fill, export_result& result) {
    const double metres = metres_per_map_unit(f, pic_height);
    // On this early return, result is left untouched.
    if (!(metres > 0) || !std::isfinite(metres) || pic_width <= 0)
        return false;
    exporter e(t);
    // lon_stretch scales the longitude span before it is spread over the picture's width.
    e.sx = (f.lon_east - f.lon_west) * f.lon_stretch / pic_width;
    e.sy = (f.lat_south - f.lat_north) / pic_height;
    e.lon_west = f.lon_west;
    e.lat_north = f.lat_north;
    e.m = static_cast<float>(metres);
    e.out.text("// This file was created by Scenery Editor utility").end_line().end_line();
    e.objects();
    // The areas run after the objects and before the roads; the fill grid keeps the area that is
    // rasterised last.
    e.areas(fill);
    if (simple_roads)
        e.simple_roads();
    else
        e.roads();
    // The result is filled only on success, after all sections have been written.
    result.text = e.out.str();
    result.unreadable_rows = std::move(e.unreadable);
    return true;
}

}  // namespace landforge
