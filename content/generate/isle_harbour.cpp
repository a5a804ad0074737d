// Isle's harbour objects and the two files made from them (see
// isle_harbour.h). The export is written as the scenery editor writes it:
// each object's name, its east and north positions at the editor's map
// scale, and its five values, in print zones of 14 columns.
#include "isle_harbour.h"

#include <cmath>
#include <cstddef>

#include "tools/common/text_file.h"

namespace {

struct harbour_object {
    const char* name;
    double row, column;  // grid row (north up) and column of the cell's centre
    float values[5];     // c s p5 p6 p7
};

// The harbour lies at grid row 452, column 512 on the southern shore.
const harbour_object objects[] = {
    {"BlinkRG", 444.5, 516.5, {0, 3, 1, 1, 1}},             // the harbour buoy, out in the water
    {"BlinkL", 452.5, 524.5, {0, 5, 1, 1, 1}},              // the lighthouse east of the harbour
    {"Sphere", 449.5, 506.5, {4, 1, 255, 200, 40}},         // orange markers either side
    {"Sphere", 449.5, 518.5, {4, 1, 255, 200, 40}},
    {"Light", 470.5, 512.5, {6, 500, 255, 255, 220}},       // a light on the hillside
    // The pier's list turned -90 degrees and stretched x2 along its length.
    {"pier.txt", 450.5, 512.5, {2, -1.5707963f, 2, 1, 1}},
};

constexpr float isle_land_size = 100.0f, isle_east_coord = 5.0f, isle_south_coord = -43.5f;
constexpr int map_pixels = 1024;

// A grid position as whole map units of the picture: pixel column c is grid
// column c, pixel row t from the top is grid row 1023 - t.
float map_x(double column) { return static_cast<float>(std::llround(column * landforge::map_units_per_pixel)); }
float map_y(double row) {
    return static_cast<float>(std::llround((1024.0 - row) * landforge::map_units_per_pixel));
}

}  // namespace

landforge::project_tables isle_harbour_project() {
    landforge::project_tables t;
    for (const harbour_object& o : objects) {
        const auto k = static_cast<std::size_t>(t.object_count);
        landforge::point_row& p = t.points[static_cast<std::size_t>(t.point_count)];
        p.x = map_x(o.column);
        p.y = map_y(o.row);
        p.joined = 0;
        p.kind = landforge::kind_object;
        p.object_link = static_cast<float>(k + 1);
        ++t.point_count;
        t.object_name[k] = o.name;
        for (int i = 0; i < 5; ++i)
            t.object_params[k][static_cast<std::size_t>(i)] = o.values[i];
        ++t.object_count;
    }
    return t;
}

std::string isle_harbour_objects_text() {
    landforge::scenery_keys keys;
    keys.land_size = isle_land_size;
    keys.east_coord = isle_east_coord;
    keys.south_coord = isle_south_coord;
    const landforge::geo_frame f = landforge::derive_frame(keys);
    const float pic = static_cast<float>(map_pixels * landforge::map_units_per_pixel);
    const float sx = (f.lon_east - f.lon_west) * f.lon_stretch / pic;
    const float sy = (f.lat_south - f.lat_north) / pic;
    const landforge::project_tables t = isle_harbour_project();
    tooltext::printer out;
    out.text("// This file was created by Scenery Editor utility").end_line().end_line();
    out.end_line().text("// Expoterd Objects").end_line().end_line();
    for (int i = 0; i < t.point_count; ++i) {
        const landforge::point_row& p = t.points[static_cast<std::size_t>(i)];
        const auto r = static_cast<std::size_t>(landforge::link_row(t, p.object_link));
        out.text(t.object_name[r]).zone().number(p.x * sx + f.lon_west).zone().number(p.y * sy + f.lat_north);
        for (float v : t.object_params[r])
            out.zone().number(v);
        out.end_line();
    }
    out.end_line().text("// Expoterd Polygons").end_line().end_line();
    out.end_line().text("// Expoterd Roads").end_line().end_line();
    return out.str();
}
