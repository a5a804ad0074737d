// The editor's export read back by the simulator: object points placed at
// chosen pixels of Isle's map and an area, exported into a program folder as
// objects.txt and read with land::load_objects_list. Each object lands in the
// cell of its pixel (column c, row 1023 - i for pixel row i from the top)
// with its name and parameters; every fill record lies inside the area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scenery/catalog.h"
#include "scenery/land.h"
#include "scenery/object_list.h"
#include "tests/support/temp_dir.h"
#include "tools/common/text_file.h"
#include "tools/landforge/export_objects.h"
#include "tools/landforge/fill.h"
#include "tools/landforge/imports.h"
#include "platform/text.h"
#include "tools/landforge/project.h"

namespace fs = std::filesystem;
using testing_support::temp_dir;

namespace {

struct placed {
    const char* name;
    int column, row_from_top;
    std::array<float, 5> params;  // c, s, p5, p6, p7
};

TEST(LandforgeReadBack, ExportedObjectsLandInTheirCells) {
    const fs::path generated = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    ASSERT_TRUE(fs::exists(generated / "scenery.cfg")) << generated;
    std::string cfg, error;
    ASSERT_TRUE(tooltext::read_file(generated / "scenery.cfg", 1 << 20, cfg, error)) << error;
    const landforge::geo_frame f = landforge::derive_frame(landforge::read_scenery_keys(cfg));
    const double u = landforge::map_units_per_pixel;
    const float pic = static_cast<float>(1024 * u);

    const placed objects[] = {
        {"CornerNW", 0, 0, {1, 0, 1, 1, 1}},
        {"CornerNE", 1023, 0, {2, 0.5f, 2, 2, 2}},
        {"CornerSW", 0, 1023, {3, 1, 1, 1, 1}},
        {"CornerSE", 1023, 1023, {4, 1.5f, 1, 1, 1}},
        {"Centre", 512, 512, {10, 0.25f, 3, 4, 5}},
        {"Sphere", 511, 511, {5, 1, 255, 128, 0}},
        {"NorthOfHarbour", 512, 540, {7, 2, 1, 1, 1}},
        {"Harbour", 512, 571, {6, 0, 1, 1, 1}},
    };
    landforge::project_tables t;
    auto add_point = [&](double x, double y, int joined, int kind, int link) {
        t.points[static_cast<size_t>(t.point_count)] = {static_cast<float>(x), static_cast<float>(y),
                                                        static_cast<float>(joined), static_cast<float>(kind),
                                                        static_cast<float>(link)};
        ++t.point_count;
    };
    auto add_record = [&](const std::string& name, std::array<float, 5> p) {
        t.object_name[static_cast<size_t>(t.object_count)] = name;
        t.object_params[static_cast<size_t>(t.object_count)] = p;
        return ++t.object_count;
    };
    for (const placed& o : objects)
        add_point((o.column + 0.5) * u, (o.row_from_top + 0.5) * u, 0, landforge::kind_object,
                  add_record(o.name, o.params));
    // An area of spheres over pixels 600..639 x 300..329 (its outline on the
    // pixels' corners, closed on its first point).
    const int x0 = 600, x1 = 640, i0 = 300, i1 = 330;
    const int area_link = add_record("Sphere", {5, 1, 200, 200, 255});
    const std::pair<int, int> corners[] = {{x0, i0}, {x1, i0}, {x1, i1}, {x0, i1}, {x0, i0}};
    for (size_t k = 0; k < std::size(corners); ++k)
        add_point(corners[k].first * u, corners[k].second * u, k ? 1 : 0, landforge::kind_area, k ? 0 : area_link);

    auto fill = std::make_unique<landforge::fill_grid>();
    landforge::export_result r;
    ASSERT_TRUE(landforge::export_objects_text(t, f, pic, pic, false, *fill, r));
    EXPECT_TRUE(r.unreadable_rows.empty());

    // A program folder with Isle and the export as its objects.txt.
    temp_dir d;
    fs::create_directories(fs::path(d.path()) / "scenery" / "Isle");
    fs::copy_file(generated / "scenery.cfg", fs::path(d.path()) / "scenery" / "Isle" / "scenery.cfg");
    d.write("scenery/Isle/objects.txt", r.text);
    d.chdir_into();
    current_scenery[0] = '\0';
    list_sceneries();
    auto l = std::make_unique<land>();
    l->load_scenery("Isle");
    ASSERT_EQ(scenery_found, 1);

    const int n_objects = static_cast<int>(std::size(objects));
    ASSERT_GT(listed_object_count, n_objects);
    // The objects come first, in point order.
    for (int k = 0; k < n_objects; ++k) {
        const placed& o = objects[k];
        SCOPED_TRACE(o.name);
        const float* v = listed_object_values[k];
        EXPECT_STREQ(listed_object_names[k], o.name);
        EXPECT_EQ(static_cast<int>(v[lv_column]), o.column) << v[lv_column];
        EXPECT_EQ(static_cast<int>(v[lv_row]), 1023 - o.row_from_top) << v[lv_row];
        EXPECT_NEAR(v[lv_c] * l->land_size, o.params[0], 1e-3);
        EXPECT_FLOAT_EQ(v[lv_s], o.params[1]);
        EXPECT_FLOAT_EQ(v[lv_p5], o.params[2]);
        EXPECT_FLOAT_EQ(v[lv_p6], o.params[3]);
        EXPECT_FLOAT_EQ(v[lv_p7], o.params[4]);
        const size_t cell = static_cast<size_t>(1023 - o.row_from_top) * land_grid_size + static_cast<size_t>(o.column);
        EXPECT_GE(l->mark_grid[cell], 1);
    }
    // North of the harbour is a larger row.
    EXPECT_GT(listed_object_values[6][lv_row], listed_object_values[7][lv_row]);
    // The fill: every record inside the area's cells. Records on the
    // outline itself come back within the export's print form of the
    // latitude (7 significant digits: 1e-5 degree, 0.011 of a cell), so the
    // cells are widened by that much.
    const float quantum = 0.012f;
    int fills = 0, on_edge_outside = 0, east_of = 0, south_of = 0;
    for (int k = n_objects; k < listed_object_count; ++k) {
        const float* v = listed_object_values[k];
        if (std::strcmp(listed_object_names[k], "Sphere") != 0 || v[lv_p7] != 255.0f)
            continue;
        ++fills;
        EXPECT_GE(v[lv_column], x0 - quantum) << k;
        EXPECT_LE(v[lv_column], x1 + quantum) << k;
        EXPECT_GE(v[lv_row], 1024 - i1 - quantum) << k;
        EXPECT_LE(v[lv_row], 1024 - i0 + quantum) << k;
        const int c = static_cast<int>(v[lv_column]), row = static_cast<int>(v[lv_row]);
        on_edge_outside += c < x0 || c >= x1 || row < 1024 - i1 || row >= 1024 - i0;
        east_of += c >= x1;
        south_of += row < 1024 - i1;
    }
    // Those rounded across the outline fall into the next cell.
    RecordProperty("fill_records_in_a_neighbour_cell", on_edge_outside);
    std::printf("fill records: %d, in a cell next to the area: %d (east %d, south %d)\n", fills, on_edge_outside,
                east_of, south_of);
    EXPECT_GT(fills, 10);
    EXPECT_EQ(fills, listed_object_count - n_objects);
    current_scenery[0] = '\0';
    scenery_found = 0;
}

// "Convert Ports to Radio": the editor's radio_out.txt of three ports, read
// by the simulator's radio reader as the scenery's radio.txt.
TEST(LandforgeReadBack, ConvertedPortsReadAsRadioRecords) {
    struct port {
        float east, north;
        const char* name;
    } ports[] = {{-4.25f, 50.125f, "Harbour"}, {12.5f, -33.75f, "South Bay"}, {0.0625f, 0.5f, "Point"}};
    std::string list;
    for (const port& p : ports)
        list += std::to_string(p.east) + "\n" + std::to_string(p.north) + "\n" + p.name + "\n";
    std::string out, error;
    ASSERT_TRUE(landforge::convert_ports(list, out, error)) << error;

    temp_dir d;
    d.write("scenery/Ports/radio.txt", out);
    d.chdir_into();
    plat::copy_bounded(current_scenery, "Ports");
    auto l = std::make_unique<land>();
    l->load_radio();
    current_scenery[0] = '\0';
    ASSERT_EQ(l->radio_count(), 12);

    struct expected {
        float h0, h1, s0, s1, radius, repeat;
    } windows[] = {{0, 360, -1, 100, 500, 30}, {0, 360, -1, 100, 50, 300}, {180, 360, 1, 100, 800, 30},
                   {0, 180, 1, 100, 800, 30}};
    for (int p = 0; p < 3; ++p) {
        const std::string texts[] = {"country.wav", "Rand" + std::to_string(p + 2) + ".mid",
                                     std::string("Thank you for visiting ") + ports[p].name + ", please visit us again.",
                                     std::string("Welcome to ") + ports[p].name + ",have fun."};
        for (int k = 0; k < 4; ++k) {
            const land::radio_record& r = l->radio[static_cast<size_t>(p * 4 + k)];
            SCOPED_TRACE(p * 4 + k);
            EXPECT_NEAR(r.values[land::rv_east], ports[p].east, 1e-4);
            EXPECT_NEAR(r.values[land::rv_north], ports[p].north, 1e-4);
            const expected& w = windows[k];
            EXPECT_FLOAT_EQ(r.values[land::rv_heading_low], w.h0);
            EXPECT_FLOAT_EQ(r.values[land::rv_heading_high], w.h1);
            EXPECT_FLOAT_EQ(r.values[land::rv_speed_low], w.s0);
            EXPECT_FLOAT_EQ(r.values[land::rv_speed_high], w.s1);
            EXPECT_FLOAT_EQ(r.values[land::rv_radius], w.radius);
            EXPECT_FLOAT_EQ(r.values[land::rv_repeat], w.repeat);
            EXPECT_EQ(r.text, texts[k]);
        }
    }
}

}  // namespace

namespace {

// The starter project of Isle, as the editor opens it (its points file, the
// scenery's keys and the 1024 x 1024 map picture) and exports it, gives the
// simulator's shipped object list byte for byte: the harbour's buoy,
// lighthouse, markers, light and pier included.
TEST(LandforgeReadBack, StarterProjectExportsTheShippedObjectList) {
    const fs::path isle = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
    std::string points, cfg, shipped, map, error;
    ASSERT_TRUE(tooltext::read_file(isle / "points.txt", 1 << 20, points, error)) << error;
    ASSERT_TRUE(tooltext::read_file(isle / "scenery.cfg", 1 << 20, cfg, error)) << error;
    ASSERT_TRUE(tooltext::read_file(isle / "objects.txt", 1 << 20, shipped, error)) << error;
    ASSERT_TRUE(tooltext::read_file(isle / "map.bmp", 4 << 20, map, error)) << error;
    ASSERT_GE(map.size(), 26u);
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>(map[at]) | static_cast<uint8_t>(map[at + 1]) << 8 |
                                    static_cast<uint8_t>(map[at + 2]) << 16 | static_cast<uint8_t>(map[at + 3]) << 24);
    };
    const int32_t w = le32(18), h = std::abs(le32(22));
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 1024);

    auto t = std::make_unique<landforge::project_tables>();
    ASSERT_TRUE(landforge::parse_points_file(points, *t, error)) << error;
    const landforge::geo_frame f = landforge::derive_frame(landforge::read_scenery_keys(cfg));
    const double u = landforge::map_units_per_pixel;
    auto fill = std::make_unique<landforge::fill_grid>();
    landforge::export_result out;
    ASSERT_TRUE(landforge::export_objects_text(*t, f, static_cast<float>(w * u), static_cast<float>(h * u), false,
                                               *fill, out));
    EXPECT_TRUE(out.unreadable_rows.empty());
    EXPECT_EQ(out.text, shipped);
    for (const char* name : {"BlinkRG", "BlinkL", "Sphere", "Light", "pier.txt"})
        EXPECT_NE(out.text.find(std::string(name) + " "), std::string::npos) << name;
}

}  // namespace
