#pragma once
// The scenery editor's project: the point table (road vertices, area
// vertices and placed objects), the object table of their properties, the
// geographic frame of the map picture, the flags and the editor colours; the
// points file that saves the tables, and what the editor reads from a
// scenery folder (scenery.cfg, the object type list).
//
// Map units: the map picture's size in hundredths of a millimetre at a fixed
// 96 pixels per inch, so that a points file keeps its positions on any
// screen. Point x grows right from the picture's left edge, y down from its
// top edge.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace landforge {

// Rows 0..10240 of both tables.
constexpr int table_rows = 10241;
// A points file of a full table is well under this.
constexpr std::size_t max_points_file_bytes = 16u << 20;
// Map units per picture pixel.
constexpr double map_units_per_pixel = 2540.0 / 96.0;
// The simulator's frame: metres in a degree of latitude, and the degree
// value of a radian as the simulator's land uses it.
constexpr float metres_per_degree = 111120.0f;
constexpr float degrees_per_radian = 57.29578f;
// The scenery grid: 1024 rows and columns; row 1023 is the north edge.
constexpr int grid_size = 1024;

enum point_kind { kind_road = 1, kind_area = 2, kind_object = 3 };

struct point_row {
    float x = 0;            // map units from the picture's left edge
    float y = 0;            // map units from its top edge
    float joined = 0;       // 1: joined to the row before by a segment
    float kind = 0;         // point_kind
    float object_link = 0;  // object row + 1, 0 none
};

// Whether a row is of kind k (the table keeps kinds as numbers).
inline bool is_kind(const point_row& r, point_kind k) { return r.kind == static_cast<float>(k); }

struct project_tables {
    std::array<point_row, table_rows> points{};
    std::int16_t point_count = 0;
    std::array<std::string, table_rows> object_name{};
    std::array<std::array<float, 5>, table_rows> object_params{};
    std::int16_t object_count = 0;
};

// The row of the object table a link names, or -1 when it names none in use
// (links are whole numbers after a load; a fraction rounds to the nearest).
int link_row(const project_tables& t, float object_link);

// Sets every link above object_count (or below 0) to 0.
void drop_dangling_links(project_tables& t);

// The points file: point_count; one line per point (x y joined kind link);
// object_count; per object its name, then its five parameters one a line.
std::string format_points_file(const project_tables& t);
// Reads a points file into `out` (a scratch table: rows beyond the counts
// are left as they were). False with `error` on anything that is not a
// complete file of the layout: counts not whole numbers 0..10241, fields
// that are not finite numbers, a file cut short. Negative links read as 0.
bool parse_points_file(std::string_view text, project_tables& out, std::string& error);

// The three values of scenery.cfg the editor reads, by key: for each line,
// in order, when it contains "land_size", "east_coord" or "south_coord"
// (case-sensitive, anywhere), the value is the leading number of its first
// L - p characters (L its length, p the 1-based position of its first "=",
// 0 without one). A later match overwrites an earlier one; a key that never
// matches gives 0.
struct scenery_keys {
    float land_size = 0;
    float east_coord = 0;
    float south_coord = 0;
};
scenery_keys read_scenery_keys(std::string_view text);

// The geographic frame of the map picture, in degrees.
struct geo_frame {
    float lat_north = 0;    // latitude of the top edge
    float lat_south = 0;    // latitude of the bottom edge
    float lon_west = 0;     // longitude of the left edge
    float lon_east = 0;     // nominal longitude of the right edge
    float lat_mid = 0;
    float lon_stretch = 0;  // widens the nominal longitude span to the true one
    float land_size = 0;    // metres in a grid cell
};

// The frame in which the simulator places a scenery's grid: the picture
// spans 1024 rows and columns, its left edge at east_coord, its top edge
// the north edge of grid row 1023 (one row north of -south_coord); degrees
// per row land_size / 111,120, per column divided by the cosine of the
// grid's middle latitude as the simulator's land takes it.
geo_frame derive_frame(const scenery_keys& keys);

// Geographic position of a map point (east, north in degrees).
struct geo_point {
    double east = 0;
    double north = 0;
};
geo_point map_to_geo(const geo_frame& f, float pic_width, float pic_height, double x, double y);
// Metres in one map unit (0 when the picture or the frame is empty).
double metres_per_map_unit(const geo_frame& f, float pic_height);

// A file of `name` in `folder`, compared without regard to case (an exact
// match first). Empty when there is none.
std::filesystem::path find_in_folder(const std::filesystem::path& folder, std::string_view name);

// The object type list of a project folder: each file matching "Blink*.def",
// then each matching "*.x" (in the folder listing's order, names compared
// without regard to case; hidden names, starting with ".", are passed over), each cut
// before its first "."; then an empty entry and the ten fixed types.
std::vector<std::string> object_type_list(const std::filesystem::path& folder);
// The type list of a fresh form.
std::vector<std::string> start_type_list();

// Colours as the form keeps them: red + 256 * green + 65536 * blue.
constexpr std::int32_t rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

}  // namespace landforge
