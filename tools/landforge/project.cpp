/*
 * Saves the point and object tables as a points file and reads them back through the shared field
 * reader, checking counts against the table size; points name objects by row + 1, which link_row
 * reads and drop_dangling_links keeps in range. Three scenery.cfg values give a geographic frame,
 * through which map positions turn into degrees and map units into metres. Folder lookups find a
 * file regardless of case and build the object type list from the folder's Blink definitions and
 * .x files.
 */
#include "tools/landforge/project.h"

#include <cctype>
#include <cmath>
#include <system_error>

#include "tools/common/text_file.h"

namespace landforge {

namespace fs = std::filesystem;
using tooltext::field_reader;
using tooltext::printer;

namespace {

// Compares byte by byte through tolower, which depends on the locale; the cast keeps bytes above
// 127 from reaching tolower as negative values.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequal(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && iequal(s.substr(s.size() - suffix.size()), suffix);
}

// A name as one text field of the points file. A name that the field reader
// would not give back as it stands (a comma, a leading quote, blanks at its
// ends) is written in quotes; a quote cannot stand inside quotes and is
// dropped there.
std::string name_field(const std::string& name) {
    // Example: a name with a leading blank or a comma gets quotes around it, and any quote inside
    // such a name is dropped, so a,"b is written as "a,b".
    bool plain = name.find(',') == std::string::npos && (name.empty() || name.front() != '"') &&
                 (name.empty() || (name.front() != ' ' && name.front() != '\t' && name.back() != ' ' &&
                                   name.back() != '\t'));
    if (plain)
        return name;
    std::string q = "\"";
    for (char c : name)
        if (c != '"')
            q += c;
    return q + "\"";
}

// A count of table rows: digits only, at most table_rows.
bool read_count(field_reader& in, const char* what, const char* rows, std::int16_t& out, std::string& error) {
    // reported is the largest count the reader takes in full, and larger ones show as "more than"
    // it. Example: 20000 gives "the file holds 20000 points; at most 10241 fit". Every count up to
    // table_rows fits int16_t.
    constexpr long long reported = 999999999999LL;
    long long v = 0;
    if (!in.count(v, reported, what, error))
        return false;
    if (v > table_rows) {
        error = "the file holds " + (v > reported ? "more than " + std::to_string(reported) : std::to_string(v)) +
                " " + rows + "; at most " + std::to_string(table_rows) + " fit";
        return false;
    }
    out = static_cast<std::int16_t>(v);
    return true;
}

const char* const fixed_types[] = {"Sphere", "Light", "Blink", "Night", "Beam",
                                   "Array",  "LightArray", "FixedArray", "Smoke", "Road"};

}  // namespace

int link_row(const project_tables& t, float object_link) {
    if (!(object_link > 0.0f))
        return -1;
    // In the default rounding mode a link of 3.4 gives row 2 and 0.6 gives row 0.
    double r = std::nearbyint(static_cast<double>(object_link) - 1.0);
    if (r < 0 || r >= t.object_count)
        return -1;
    return static_cast<int>(r);
}

void drop_dangling_links(project_tables& t) {
    for (int i = 0; i < t.point_count; ++i) {
        float& link = t.points[i].object_link;
        // A link equal to object_count names the last row and stays; 5.3 with five objects is
        // above the count and is cleared.
        if (link > t.object_count || link < 0)
            link = 0;
    }
}

std::string format_points_file(const project_tables& t) {
    printer p;
    p.integer(t.point_count).end_line();
    for (int i = 0; i < t.point_count; ++i) {
        const point_row& r = t.points[i];
        p.number(r.x).number(r.y).number(r.joined).number(r.kind).number(r.object_link).end_line();
    }
    p.integer(t.object_count).end_line();
    for (int i = 0; i < t.object_count; ++i) {
        p.text(name_field(t.object_name[i])).end_line();
        for (float v : t.object_params[i])
            p.number(v).end_line();
    }
    return p.str();
}

bool parse_points_file(std::string_view text, project_tables& out, std::string& error) {
    field_reader in(text);
    std::int16_t points = 0;
    if (!read_count(in, "point count", "points", points, error))
        return false;
    static const char* const fields[5] = {"point x", "point y", "point joined flag", "point kind", "point link"};
    for (int i = 0; i < points; ++i) {
        float v[5];
        for (int k = 0; k < 5; ++k)
            if (!in.number(v[k], fields[k], error))
                return false;
        out.points[i] = {v[0], v[1], v[2], v[3], v[4] < 0 ? 0.0f : v[4]};
    }
    std::int16_t objects = 0;
    if (!read_count(in, "object count", "objects", objects, error))
        return false;
    static const char* const params[5] = {"object parameter 1", "object parameter 2", "object parameter 3",
                                          "object parameter 4", "object parameter 5"};
    for (int i = 0; i < objects; ++i) {
        if (!in.text(out.object_name[i], "object name", error))
            return false;
        for (int k = 0; k < 5; ++k)
            if (!in.number(out.object_params[i][k], params[k], error))
                return false;
    }
    // The counts are set only here, so after a failure `out` keeps its old counts, though some
    // rows may already be overwritten.
    out.point_count = points;
    out.object_count = objects;
    return true;
}

scenery_keys read_scenery_keys(std::string_view text) {
    scenery_keys k;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR LF ends one line; a lone CR or LF ends one each.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        std::size_t eq = line.find('=');
        std::size_t p = eq == std::string_view::npos ? 0 : eq + 1;
        std::string_view value_text = line.substr(0, line.size() - p);
        float* const targets[3] = {&k.land_size, &k.east_coord, &k.south_coord};
        const char* const keys[3] = {"land_size", "east_coord", "south_coord"};
        // A line holding two keys sets both of them to the same value.
        for (int i = 0; i < 3; ++i)
            if (line.find(keys[i]) != std::string_view::npos)
                *targets[i] = tooltext::leading_float(value_text);
    }
    return k;
}

geo_frame derive_frame(const scenery_keys& keys) {
    geo_frame f;
    // Example: land_size 111.12 and south_coord -32 give 0.001 degrees a row and a middle latitude
    // of -31.488 degrees, whose cosine equals that of 31.488, so lon_stretch is about 1.173;
    // lat_north is 32.001, lat_south 30.977 and lon_east east_coord + 1.024.
    const float deg_per_row = keys.land_size / metres_per_degree;
    const float mid_latitude = (deg_per_row * 512.0f + keys.south_coord) / degrees_per_radian;
    const float cos_mid = std::cos(mid_latitude);
    // A zero cosine keeps columns as wide as rows instead of dividing by zero.
    const float deg_per_column = cos_mid != 0.0f ? deg_per_row / cos_mid : deg_per_row;
    f.land_size = keys.land_size;
    f.lat_north = -keys.south_coord + deg_per_row;
    f.lat_south = f.lat_north - grid_size * deg_per_row;
    f.lat_mid = (f.lat_south + f.lat_north) * 0.5f;
    f.lon_west = keys.east_coord;
    f.lon_east = keys.east_coord + grid_size * deg_per_row;
    // With land_size 0 the column-to-row ratio is undefined, so the stretch falls back to 1 /
    // cosine.
    if (deg_per_row != 0.0f)
        f.lon_stretch = deg_per_column / deg_per_row;
    else
        f.lon_stretch = cos_mid != 0.0f ? 1.0f / cos_mid : 1.0f;
    return f;
}

geo_point map_to_geo(const geo_frame& f, float pic_width, float pic_height, double x, double y) {
    geo_point g;
    g.east = f.lon_west;
    g.north = f.lat_north;
    // The nominal span times lon_stretch gives the true span: in the example above, x at half the
    // picture width lands about 0.512 × 1.173 ≈ 0.6 degrees east of lon_west. North falls as y
    // grows, since lat_south is below lat_north.
    if (pic_width != 0.0f)
        g.east += x * (static_cast<double>(f.lon_east) - f.lon_west) * f.lon_stretch / pic_width;
    if (pic_height != 0.0f)
        g.north += y * (static_cast<double>(f.lat_south) - f.lat_north) / pic_height;
    return g;
}

double metres_per_map_unit(const geo_frame& f, float pic_height) {
    if (pic_height == 0.0f)
        return 0.0;
    // The picture height spans 1024 cells of land_size metres: land_size 30 and a height of 30000
    // units give 1.024 metres a unit.
    return static_cast<double>(f.land_size) * grid_size / pic_height;
}

fs::path find_in_folder(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / std::string(name);
    // The error_code overloads keep a missing or unreadable folder from throwing; the result is
    // then an empty path.
    if (fs::exists(exact, ec))
        return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (iequal(n, name))
            return it->path();
    }
    return {};
}

std::vector<std::string> object_type_list(const fs::path& folder) {
    std::vector<std::string> list;
    auto add_matching = [&](auto matches) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            std::error_code fec;
            if (n.empty() || n[0] == '.' || !fs::is_regular_file(it->path(), fec) || !matches(n))
                continue;
            list.push_back(n.substr(0, n.find('.')));
        }
    };
    // The size test keeps the 5-character prefix and the 4-character suffix from overlapping;
    // "Blink.def" (9 characters) passes and is listed as "Blink".
    add_matching([](const std::string& n) { return n.size() >= 9 && istarts_with(n, "blink") && iends_with(n, ".def"); });
    add_matching([](const std::string& n) { return iends_with(n, ".x"); });
    // The empty entry separates the folder's types from the fixed ones.
    list.emplace_back();
    for (const char* t : fixed_types)
        list.emplace_back(t);
    return list;
}

std::vector<std::string> start_type_list() {
    // Differs from fixed_types by a leading "Object" and by "Thermal".
    return {"Object", "Sphere", "Light", "Blink", "Night", "Beam", "Array", "LightArray", "FixedArray", "Thermal",
            "Smoke", "Road"};
}

}  // namespace landforge
