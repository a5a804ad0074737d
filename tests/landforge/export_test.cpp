// The editor's own tables and writers that feed the simulator: the object
// types of the property panel, the area fill grid, the export of
// objects.txt, the waypoint and port lists, and the calibration file of a
// geo-referenced picture.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/text_file.h"
#include "tools/landforge/export_objects.h"
#include "tools/landforge/fill.h"
#include "tools/landforge/georef.h"
#include "tools/landforge/imports.h"
#include "tools/landforge/object_types.h"

using namespace landforge;

namespace {

// One line of the export split into its items.
struct line_items {
    std::string word;
    std::vector<double> values;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(text.substr(start, p - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

// The object lines (not comments, not empty) of an export.
std::vector<line_items> object_lines(const std::string& text) {
    std::vector<line_items> out;
    for (const std::string& l : lines_of(text)) {
        if (l.empty() || l.rfind("//", 0) == 0)
            continue;
        std::istringstream in(l);
        line_items items;
        in >> items.word;
        for (double v; in >> v;)
            items.values.push_back(v);
        out.push_back(items);
    }
    return out;
}

// A frame of 1024 cells of 100 m whose map picture is 1024 x 1024 map
// units: one map unit is 100 m.
struct frame_fixture {
    geo_frame f = derive_frame({100, 5, -43.5});
    float pic = 1024;
    double m() const { return metres_per_map_unit(f, pic); }
};

project_tables& add_point(project_tables& t, float x, float y, int joined, int kind, int link = 0) {
    t.points[static_cast<std::size_t>(t.point_count)] = {x, y, static_cast<float>(joined), static_cast<float>(kind),
                                                         static_cast<float>(link)};
    ++t.point_count;
    return t;
}

int add_record(project_tables& t, const std::string& name, std::array<float, 5> params) {
    t.object_name[static_cast<std::size_t>(t.object_count)] = name;
    t.object_params[static_cast<std::size_t>(t.object_count)] = params;
    return ++t.object_count;  // the link
}

export_result run_export(const project_tables& t, bool simple = false) {
    frame_fixture fx;
    fill_grid g;
    export_result r;
    EXPECT_TRUE(export_objects_text(t, fx.f, fx.pic, fx.pic, simple, g, r));
    return r;
}

}  // namespace

TEST(ObjectTypes, FirstKeyInTableOrderWins) {
    struct row {
        const char* name;
        int row;  // 1-based, as the panel's table counts
    };
    const row rows[] = {
        {"LightArray", 4}, {"FixedArray_a", 6}, {"DarkRoad_a", 10}, {"Windsock_a", 14}, {"Night_a", 18},
        {"sphere", 19},    {"", 19},            {"Blink+Light", 2}, {"Sphere+Road", 1}, {"my_Road_model", 11},
        {"Light", 5},      {"Array_b", 7},      {"Patch", 13},      {"buildrw1", 19},
    };
    for (const row& r : rows)
        EXPECT_EQ(find_object_type(r.name) + 1, r.row) << r.name;
    const object_type& thermal = object_type_row(find_object_type("Thermal"));
    EXPECT_STREQ(thermal.caption[1], "");
    EXPECT_STREQ(thermal.caption[5], "V core");
    EXPECT_EQ(thermal.default_value[2], 150);
    // Row 2 and the model rows spell "size X" with a small s.
    EXPECT_STREQ(object_type_row(1).caption[3], "size X");
    EXPECT_STREQ(object_type_row(18).caption[3], "size X");
    EXPECT_STREQ(object_type_row(18).default_name, "buildrw1");
}

TEST(FillGrid, OutlinesFillColumnByColumn) {
    auto grid_of = [](std::vector<std::pair<float, float>> pts) {
        project_tables t;
        for (std::size_t i = 0; i < pts.size(); ++i)
            add_point(t, pts[i].first, pts[i].second, i ? 1 : 0, kind_area);
        auto g = std::make_unique<fill_grid>();
        rasterize_area(t, 0, t.point_count, *g);
        return g;
    };
    auto count = [](const fill_grid& g) {
        int n = 0;
        for (auto& col : g.cell)
            for (auto c : col)
                n += c != 0;
        return n;
    };
    // One point: nothing; two points: a line and no interior.
    EXPECT_EQ(count(*grid_of({{10, 10}})), 0);
    auto line = grid_of({{0, 0}, {100, 100}});
    EXPECT_EQ(count(*line), 257);
    EXPECT_TRUE(line->set(128, 128));
    EXPECT_FALSE(line->set(128, 10));
    // A closed square fills its whole box.
    EXPECT_EQ(count(*grid_of({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})), 257 * 257);
    // A C open to the right: filled between its arms.
    auto c = grid_of({{100, 0}, {0, 0}, {0, 100}, {100, 100}});
    EXPECT_TRUE(c->set(200, 128));
    // A U open at the top: only its outline between the walls.
    auto u = grid_of({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    EXPECT_TRUE(u->set(128, 256));
    EXPECT_FALSE(u->set(128, 128));
    EXPECT_TRUE(u->set(0, 128));
    // A box narrower than a map unit: 256 cells per map unit that way.
    auto narrow = grid_of({{5, 0}, {5.5f, 0}, {5.5f, 100}, {5, 100}, {5, 0}});
    EXPECT_FLOAT_EQ(narrow->scale_x, 256.0f);
    EXPECT_FLOAT_EQ(narrow->scale_y, 2.56f);
}

TEST(FillGrid, PreviewMarksAtLeastFiveCellsApart) {
    project_tables t;
    const int link = add_record(t, "Array_b", {0, 64, 10, 15, 0});
    for (auto [x, y] : {std::pair{0.f, 0.f}, {100.f, 0.f}, {100.f, 100.f}, {0.f, 100.f}, {0.f, 0.f}})
        add_point(t, x, y, t.point_count ? 1 : 0, kind_area, t.point_count ? 0 : link);
    auto g = std::make_unique<fill_grid>();
    rasterize_area(t, 0, t.point_count, *g);
    EXPECT_EQ(area_spacing(t, 0), 0.0f);
    const std::vector<map_mark> marks = fill_marks(*g, area_spacing(t, 0), 100.0);
    // Columns 0, 5, ... 255 (52), rows alternately from 2.5 and 0: 51 and 52.
    EXPECT_EQ(marks.size(), 26u * 51 + 26u * 52);
    EXPECT_FLOAT_EQ(marks[0].x, 0.0f);
    EXPECT_FLOAT_EQ(marks[0].y, 2.5f * 100 / 256);
    // Without a length for a map unit there are no marks.
    EXPECT_TRUE(fill_marks(*g, 500, 0.0).empty());
    // Spacing by the area's record: none 500, a non-array name 100.
    t.points[0].object_link = 0;
    EXPECT_EQ(area_spacing(t, 0), 500.0f);
    t.object_name[0] = "Sphere";
    t.points[0].object_link = 1;
    EXPECT_EQ(area_spacing(t, 0), 100.0f);
}

TEST(ExportObjects, ObjectLines) {
    project_tables t;
    add_point(t, 0, 0, 0, kind_object);
    const int sphere = add_record(t, "Sphere", {5, 1, 255, 128, 0});
    add_point(t, 512, 256, 0, kind_object, sphere);
    const export_result r = run_export(t);
    const std::vector<std::string> lines = lines_of(r.text);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "// This file was created by Scenery Editor utility");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "// Expoterd Objects");
    // The unlinked object at the picture's top-left corner, each item at the
    // start of its print zone (columns 1, 15, 29, ...).
    frame_fixture fx;
    const std::string expected[8] = {"buildrw1", tooltext::print_number(fx.f.lon_west),
                                     tooltext::print_number(fx.f.lat_north), " 0 ", " 0 ", " 2 ", " 2 ", " 2 "};
    const std::string& first = lines[5];
    EXPECT_EQ(first.size(), 7u * 14 + 3);
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(first.substr(14 * k, expected[k].size()), expected[k]) << k;
    const std::vector<line_items> items = object_lines(r.text);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].word, "Sphere");
    ASSERT_EQ(items[1].values.size(), 7u);
    const geo_point g = map_to_geo(fx.f, fx.pic, fx.pic, 512, 256);
    EXPECT_NEAR(items[1].values[0], g.east, 1e-4);
    EXPECT_NEAR(items[1].values[1], g.north, 1e-4);
    EXPECT_EQ(items[1].values[5], 128);
    for (const char* section : {"// Expoterd Polygons", "// Expoterd Roads"})
        EXPECT_NE(r.text.find(section), std::string::npos) << section;
    // Simple roads name their own section.
    EXPECT_NE(run_export(t, true).text.find("// Expoterd Simple Roads"), std::string::npos);
    // No scenery.cfg: no metres in a map unit, nothing exported.
    fill_grid g2;
    export_result none;
    EXPECT_FALSE(export_objects_text(t, geo_frame{}, 1024, 1024, false, g2, none));
}

TEST(ExportObjects, RoadsWithArcsAtTheirCorners) {
    frame_fixture fx;
    const double m = fx.m();
    ASSERT_DOUBLE_EQ(m, 100.0);
    struct road_case {
        const char* what;
        std::vector<std::pair<float, float>> points;
        std::vector<std::pair<double, double>> pieces;  // (length, turn); turn NAN for a straight piece
    };
    const road_case cases[] = {
        {"one point", {{10, 10}}, {}},
        {"two points", {{10, 10}, {10, 50}}, {{40 * m, NAN}}},
        {"three in line", {{10, 10}, {10, 30}, {10, 70}}, {{10 * m, NAN}, {20 * m, 0}, {30 * m, NAN}}},
        // A right angle, legs of 20: T = 10 and an arc of 15.70796 map units.
        {"right angle", {{10, 10}, {30, 10}, {30, 30}}, {{10 * m, NAN}, {15.70796 * m, -1.5708}, {10 * m, NAN}}},
    };
    for (const road_case& c : cases) {
        project_tables t;
        add_point(t, 500, 500, 0, kind_object);  // row 0 is not a road here
        for (std::size_t i = 0; i < c.points.size(); ++i)
            add_point(t, c.points[i].first, c.points[i].second, i ? 1 : 0, kind_road);
        const export_result r = run_export(t);
        EXPECT_NE(r.text.find("// Road start point -  1 \r\n"), std::string::npos) << c.what;
        std::vector<line_items> items = object_lines(r.text);
        items.erase(items.begin());  // the object
        ASSERT_EQ(items.size(), c.pieces.size()) << c.what;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].word, "Road_a");
            EXPECT_NEAR(items[i].values[2], c.pieces[i].first, 1e-3 * m) << c.what << " piece " << i;
            EXPECT_EQ(items[i].values[3], 20);
            if (std::isnan(c.pieces[i].second))
                EXPECT_EQ(items[i].values[5], 0) << c.what << " piece " << i;
            else
                EXPECT_NEAR(items[i].values[5], c.pieces[i].second, 1e-4) << c.what << " piece " << i;
            EXPECT_FLOAT_EQ(static_cast<float>(items[i].values[6]), 0.5f);
        }
    }
}

TEST(ExportObjects, RoadStylesSimpleRoadsAndTheFirstRow) {
    project_tables t;
    const int link = add_record(t, "DarkRoad_a", {1000, 12, 0, 0, 3});
    // A road at row 0 starts like any other: its header and its record.
    add_point(t, 0, 0, 0, kind_road, link);
    add_point(t, 0, 40, 1, kind_road);
    add_point(t, 30, 40, 1, kind_road);
    add_point(t, 30, 80, 1, kind_road);
    const export_result arcs = run_export(t);
    EXPECT_NE(arcs.text.find("// Road start point -  0 \r\n"), std::string::npos);
    std::vector<line_items> items = object_lines(arcs.text);
    ASSERT_EQ(items.size(), 5u);  // piece, arc, piece, arc, piece
    for (const line_items& it : items) {
        EXPECT_EQ(it.word, "DarkRoad_a");
        EXPECT_EQ(it.values[3], 12);
        EXPECT_EQ(it.values[6], 3);
    }
    // Simple roads: n - 1 straight pieces from each point to the next.
    items = object_lines(run_export(t, true).text);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NEAR(items[1].values[2], 30 * 100.0, 0.1);
    EXPECT_NEAR(items[1].values[4], atan_xy(30, 0), 1e-6);
}

TEST(ExportObjects, AreasFilledAtTheirSpacing) {
    frame_fixture fx;
    auto area = [](project_tables& t, float side, int link) {
        const int start = t.point_count;
        for (auto [x, y] : {std::pair{0.f, 0.f}, {side, 0.f}, {side, side}, {0.f, side}, {0.f, 0.f}})
            add_point(t, x + 100, y + 100, t.point_count > start ? 1 : 0, kind_area,
                      t.point_count > start ? 0 : link);
    };
    // No record: "Array_a" every 500 m; 128 map units of 100 m span the
    // 256 cells, so a step of 10 cells.
    project_tables t;
    area(t, 128, 0);
    export_result r = run_export(t);
    EXPECT_NE(r.text.find("// Area start point -  0 \r\n"), std::string::npos);
    std::vector<line_items> items = object_lines(r.text);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].word, "Array_a");
    EXPECT_EQ(items[0].values.size(), 7u);
    EXPECT_NEAR(items[0].values[6], 500.0, 0.01);
    EXPECT_EQ(items[0].values[3], 40);
    // 26 columns (0 .. 250), rows alternately from 5 and 0: 26 each.
    EXPECT_EQ(items.size(), 26u * 26);
    // A linked "FixedArray_a" with its own spacing and a "Sphere" at 100 m.
    project_tables fixed;
    area(fixed, 128, add_record(fixed, "FixedArray_a", {0, 64, 10, 15, 1000}));
    items = object_lines(run_export(fixed).text);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].word, "FixedArray_a");
    EXPECT_EQ(items[0].values[6], 1000);
    EXPECT_EQ(items.size(), 13u * 13);  // a step of 20 cells
    project_tables sphere;
    area(sphere, 128, add_record(sphere, "Sphere", {5, 1, 255, 255, 255}));
    const std::size_t spheres = object_lines(run_export(sphere).text).size();
    // 100 m would be 2 cells: the minimum of 5 cells holds.
    EXPECT_EQ(spheres, 26u * 51 + 26u * 52);
    // Every fill point lies inside the area.
    for (const line_items& it : object_lines(run_export(sphere).text)) {
        const geo_point lo = map_to_geo(fx.f, fx.pic, fx.pic, 100, 228);
        const geo_point hi = map_to_geo(fx.f, fx.pic, fx.pic, 228, 100);
        EXPECT_GE(it.values[0], lo.east - 1e-4);
        EXPECT_LE(it.values[0], hi.east + 1e-4);
        EXPECT_GE(it.values[1], lo.north - 1e-4);
        EXPECT_LE(it.values[1], hi.north + 1e-4);
    }
}

TEST(ExportObjects, NamesTheSimulatorCannotReadAreListed) {
    project_tables t;
    const int good = add_record(t, "Sphere", {});
    const int blank = add_record(t, "two words", {});
    const int digit = add_record(t, "1buoy", {});
    const int empty = add_record(t, "", {});
    const int longer = add_record(t, std::string(32, 'A'), {});
    for (int link : {good, blank, digit, empty, longer})
        add_point(t, 10, 10, 0, kind_object, link);
    const export_result r = run_export(t);
    EXPECT_EQ(r.unreadable_rows, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(readable_object_word(std::string(31, 'A')));
}

TEST(Imports, WaypointPositions) {
    const std::string header = "Grid\tLat/Lon\r\n\r\nDatum\tWGS 84\r\n\r\nHeader\tName\tDescription\tType\tPosition\r\n";
    struct wp_case {
        const char* line;
        bool placed;
        double lat, lon;
    };
    const wp_case cases[] = {
        {"Waypoint\tHarbour\tquay\tUser\tN32.80000 E035.00000\t12 m\r\n", true, 32.8, 35.0},
        {"Waypoint\tSouth\tx\tUser\tS32.80000 W035.00000\t\r\n", true, -32.8, -35.0},
        {"Waypoint\tNoBlank\tx\tUser\tN32.8\r\n", false, 0, 0},
        {"\r\n", false, 0, 0},
    };
    for (const wp_case& c : cases) {
        std::vector<waypoint> out;
        std::string error;
        EXPECT_TRUE(read_waypoints(header + c.line, out, error)) << c.line << error;
        ASSERT_EQ(out.size(), c.placed ? 1u : 0u) << c.line;
        if (c.placed) {
            EXPECT_NEAR(out[0].latitude, c.lat, 1e-9);
            EXPECT_NEAR(out[0].longitude, c.lon, 1e-9);
        }
    }
    // Fewer than six lines hold no waypoint.
    std::vector<waypoint> out;
    std::string error;
    EXPECT_TRUE(read_waypoints("a\r\nb\r\nc\r\n", out, error));
    EXPECT_TRUE(out.empty());
    // A position with no tab after it stops the reading, naming its line;
    // the waypoints before it stay.
    EXPECT_FALSE(read_waypoints(header + cases[0].line + "Waypoint\tB\tx\tUser\tN1.0 E2.0\r\n" + cases[1].line, out,
                                error));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_NE(error.find("line 7"), std::string::npos) << error;
}

TEST(Imports, PortsBecomeFourRadioRecordsEach) {
    std::string out, error;
    ASSERT_TRUE(convert_ports("34.98, 32.82, Haifa\r\n35.1,33.0,Acre\r\n34.7 32.0 Jaffa\r\n\r\n", out, error)) << error;
    EXPECT_EQ(out.substr(0, 54), " 34.98  32.82  0  360 -1  100  500  30 \r\ncountry.wav\r\n");
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[3], "Rand2.mid");
    EXPECT_EQ(lines[5], "Thank you for visiting Haifa, please visit us again.");
    EXPECT_EQ(lines[6], " 34.98  32.82  0  180  1  100  800  30 ");
    EXPECT_EQ(lines[7], "Welcome to Haifa,have fun.");
    EXPECT_EQ(lines[11], "Rand3.mid");
    EXPECT_EQ(lines[19], "Rand4.mid");
    // The eighth port gets Rand1.
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "1, 2, P" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(convert_ports(eight, out, error));
    EXPECT_EQ(lines_of(out)[7 * 8 + 3], "Rand1.mid");
    // A record cut short stops the conversion; the ports before it stay.
    EXPECT_FALSE(convert_ports("1, 2, A\r\n3, B\r\n", out, error));
    EXPECT_EQ(lines_of(out).size(), 8u);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(Georef, CalibrationFile) {
    EXPECT_EQ(georef_file_for("/data/maps.old/chart.jpg"), std::filesystem::path("/data/maps.old/chart.txt"));
    EXPECT_EQ(georef_file_for("/data/chart.JPG"), std::filesystem::path("/data/chart.txt"));
    georef_pair g[2];
    default_georef(g, 6773.333f, 2000);
    const std::string text = format_georef(g);
    EXPECT_EQ(text, " 0 \r\n 0 \r\n 0 \r\n 0 \r\n 6773.333 \r\n 2000 \r\n 6773.333 \r\n 2000 \r\n");
    georef_pair back[2];
    std::string error;
    ASSERT_TRUE(parse_georef(text, back, error));
    EXPECT_EQ(back[1].map_x, 6773.333f);
    // Anything but eight numbers leaves the table as it was.
    for (const char* bad : {"1\r\n2\r\n3\r\n", "1 2 3 4 5 6 7 x", "nan 0 0 0 0 0 0 0", ""}) {
        EXPECT_FALSE(parse_georef(bad, back, error)) << bad;
        EXPECT_EQ(back[1].map_x, 6773.333f);
    }
}
