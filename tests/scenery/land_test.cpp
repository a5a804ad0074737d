#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/world_boats.h"
#include "core/log.h"
#include "core/options.h"
#include "platform/crand.h"
#include "platform/text.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"

using namespace scenery_fixtures;
using testing_support::temp_dir;

namespace {

class LandTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_scenery[0] = '\0';
        scenery_found = 0;
        current_scenery_index = -1;
        scenery_catalogue_count = 0;
        options.load_internal_scenery = 0;
        log_clear();
        l = std::make_unique<land>();
    }
    void TearDown() override {
        current_scenery[0] = '\0';
        scenery_found = 0;
        current_scenery_index = -1;
        scenery_catalogue_count = 0;
        options.load_internal_scenery = 0;
    }
    void set_h(int row, int column, float h) { l->heights[static_cast<size_t>(row) * land_grid_size + column] = h; }
    std::unique_ptr<land> l;
};

TEST_F(LandTest, NoSceneryIsDeepWaterEverywhere) {
    EXPECT_FALSE(l->read_config());
    l->load_elevation();
    EXPECT_EQ(scenery_found, 0);
    for (float x : {0.0f, 1000.0f, -5e5f, 9e5f})
        for (float z : {0.0f, -2000.0f, 4e5f})
            EXPECT_FLOAT_EQ(l->height_at(x, z), -1852.0f) << x << " " << z;
}

// One cell (row 10, column 20) with corners 0 (j, i), 100 (j, i+1),
// 1000 (j+1, i) and 300 (j+1, i+1).
TEST_F(LandTest, HeightOnTheTwoTrianglesAndTheRowRules) {
    set_h(10, 20, 0.0f);
    set_h(10, 21, 100.0f);
    set_h(11, 20, 1000.0f);
    set_h(11, 21, 300.0f);
    struct {
        float row, column, expected;
        const char* what;
    } cases[] = {
        {10.5f, 20.25f, 525.0f, "first triangle"},
        {10.5f, 20.75f, 375.0f, "second triangle"},
        {10.5f, 20.5f, 550.0f, "on the diagonal: the diagonal's height"},
        {10.25f, 20.75f, 325.0f, "on the diagonal, nearer row j"},
        {10.005f, 20.5f, 50.0f, "fz below 0.01: along row j"},
        {10.995f, 20.5f, 650.0f, "fz above 0.99: along row j+1"},
        {10.01f, 20.5f, 60.0f, "fz at 0.01 is on the triangles"},
        {10.0f, 20.0f, 0.0f, "grid point"},
        {1022.5f, 20.0f, -1852.0f, "beyond row 1022"},
        {10.0f, 1022.5f, -1852.0f, "beyond column 1022"},
        {-0.01f, 20.0f, -1852.0f, "before row 0"},
        {NAN, 20.0f, -1852.0f, "not a number"},
    };
    for (auto& c : cases)
        EXPECT_NEAR(l->grid_height(c.row, c.column), c.expected, 0.05f) << c.what;

    // The world query puts grid points at cell centres around the centre
    // cell: u = x / land_size + centre_column - 0.5.
    l->land_size = 1024.0f;
    EXPECT_NEAR(l->height_at((20.25f - 511.5f) * 1024.0f, (10.5f - 511.5f) * 1024.0f), 525.0f, 0.05f);
    EXPECT_NEAR(l->height_at((1022.5f - 511.5f) * 1024.0f, 0.0f), -1024.0f, 1e-3f);
    l->centre_column = 30;
    l->centre_row = 11;
    EXPECT_NEAR(l->height_at((20.75f - 29.5f) * 1024.0f, (10.5f - 10.5f) * 1024.0f), 375.0f, 0.05f);
}

TEST_F(LandTest, NormalsAndTheBorderRing) {
    for (int r = 0; r < land_grid_size; ++r)
        for (int c = 0; c < land_grid_size; ++c)
            set_h(r, c, 2.0f * c + 3.0f * r);
    l->land_size = 10.0f;
    l->compute_normals();
    float len = std::sqrt(100.0f + 4.0f + 9.0f);
    EXPECT_NEAR(l->normal(100, 200, 0), -2.0f / len, 1e-6f);
    EXPECT_NEAR(l->normal(100, 200, 1), 10.0f / len, 1e-6f);
    EXPECT_NEAR(l->normal(100, 200, 2), -3.0f / len, 1e-6f);
    EXPECT_FLOAT_EQ(l->height(100, 200), 700.0f);
    for (auto rc : {std::pair{0, 5}, std::pair{1023, 5}, std::pair{5, 0}, std::pair{5, 1023}, std::pair{1023, 1023}}) {
        EXPECT_FLOAT_EQ(l->height(rc.first, rc.second), -10.0f);
        EXPECT_FLOAT_EQ(l->normal(rc.first, rc.second, 1), 1.0f);
        EXPECT_FLOAT_EQ(l->normal(rc.first, rc.second, 0), 0.0f);
    }
}

TEST_F(LandTest, GustTableIsTheSmoothedGenerator) {
    crt::srand(7);
    land other;
    crt::generator g;
    g.seed(7);
    float t[gust_noise_size];
    t[0] = 0.0f;
    for (int k = 1; k < gust_noise_size; ++k)
        t[k] = (1.0f - 2.0f * g.next() / 32767.0f) * 4.0f;
    for (float w : {0.9f, 0.8f})
        for (int k = 1; k < gust_noise_size; ++k)
            t[k] = t[k - 1] * w + t[k] * (1.0f - w);
    for (int k = 0; k < gust_noise_size; ++k)
        ASSERT_NEAR(gust_noise_table[k], t[k], 1e-5f) << k;
    EXPECT_EQ(gust_rate, 0.0f);
}

TEST(SceneryConfig, KeysAreIgnoredAndTheDescriptionFollowsTheAtLine) {
    scenery_config a, b;
    ASSERT_TRUE(parse_scenery_config(config_text(100, 2, 5.5f, -43.5f, "Line one\r\nLine two\n"), a));
    ASSERT_TRUE(parse_scenery_config("1 x\r\n3 y\n100 z\n2 q\n5.5 w\n-43.5 v\n", b));
    EXPECT_EQ(a.lands_num, 4);
    EXPECT_EQ(b.lands_num, 3);
    for (const scenery_config* c : {&a, &b}) {
        EXPECT_FLOAT_EQ(c->land_size, 100.0f);
        EXPECT_FLOAT_EQ(c->k_alt, 2.0f);
        EXPECT_FLOAT_EQ(c->east_coord, 5.5f);
        EXPECT_FLOAT_EQ(c->south_coord, -43.5f);
    }
    EXPECT_EQ(a.description, "Line one\nLine two\n");
    EXPECT_EQ(b.description, "");
}

TEST(SceneryConfig, BadFilesAreRefusedWithALogLine) {
    const char* bad[] = {
        "",
        "0 a\n4 b\n1852 c\n",                        // three values
        "0 a\n4 b\n1852 c\n1 d\n0 e\n",              // five values
        "0 a\n4 b\nwide c\n1 d\n0 e\n0 f\n",         // not a number
        "0 a\n4 b\n0 c\n1 d\n0 e\n0 f\n",            // no cell size
        "0 a\n4 b\n-5 c\n1 d\n0 e\n0 f\n",           // negative cell size
        "0 a\n4 b\n1852 c\n0 d\n0 e\n0 f\n",         // no height unit
        "0 a\n4 b\n1852 c\nnan d\n0 e\n0 f\n",       // not finite
        "0 a\n4 b\n1852 c\n1 d\n1e300 e\n0 f\n",     // absurd coordinate
        "0 a\n4 b\n1e-300 c\n1 d\n0 e\n0 f\n",       // positive, but 0 as a float
        "0 a\n4 b\n1852 c\n1e-300 d\n0 e\n0 f\n",    // the same for the height unit
        "0 a\n4 b\n2.2e8 c\n1 d\n0 e\n0 f\n",        // cell size beyond 1e7
        "0 a\n4 b\n1852 c\n7.8e6 d\n0 e\n0 f\n",     // height unit beyond 1e6
        "0 a\n4 b\n1852 c\n1 d\n0 e\ninf f\n",       // coordinate not finite
    };
    for (const char* text : bad) {
        log_clear();
        scenery_config c;
        EXPECT_FALSE(parse_scenery_config(text, c)) << text;
        EXPECT_NE(log_text[0], '\0') << text;
    }
    scenery_config c;
    ASSERT_TRUE(parse_scenery_config("0 a\n99 b\n1852 c\n1 d\n0 e\n0 f", c));
    EXPECT_EQ(c.lands_num, max_land_textures);
    // The limits themselves are accepted.
    ASSERT_TRUE(parse_scenery_config("0 a\n4 b\n1e7 c\n1e6 d\n-1e6 e\n1e6 f", c));
    EXPECT_EQ(c.land_size, 1e7f);
    EXPECT_EQ(c.k_alt, 1e6f);
}

TEST(Bmp8, ReadsRowsInStoredOrderWithPadding) {
    temp_dir d;
    d.write("a.bmp", make_bmp8(5, 3, [](int r, int c) { return r * 10 + c + 1; }));
    std::vector<uint8_t> grid(land_grid_cells, 0xEE);
    ASSERT_TRUE(read_bmp8(d.file("a.bmp").c_str(), grid.data()));
    EXPECT_EQ(grid[0], 1);                     // first stored row is grid row 0
    EXPECT_EQ(grid[4], 5);
    EXPECT_EQ(grid[5], 0xEE);                  // beyond the picture: untouched
    EXPECT_EQ(grid[1024 * 2 + 4], 25);         // third stored row, padded rows skipped
    EXPECT_EQ(grid[1024 * 3], 0xEE);
    EXPECT_FALSE(read_bmp8(d.file("missing.bmp").c_str(), grid.data()));
}

TEST(Bmp8, BadPicturesAreRefusedAndTheGridUntouched) {
    temp_dir d;
    auto px = [](int, int) { return 7; };
    std::string good = make_bmp8(16, 16, px);
    std::string truncated = good.substr(0, good.size() - 1);
    std::string top_down = good;
    put32(top_down, 22, static_cast<uint32_t>(-16));
    std::string compressed = good;
    put32(compressed, 30, 1);
    std::string offset_past_end = good;
    put32(offset_past_end, 10, static_cast<uint32_t>(good.size()));
    std::string not_bmp = good;
    not_bmp[0] = 'X';
    struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"truncated", truncated},
        {"16-bit", make_bmp8(16, 16, px, 16)},
        {"24-bit", make_bmp8(16, 16, px, 24)},
        {"too wide", make_bmp8(1025, 2, px)},
        {"too tall", make_bmp8(2, 1025, px)},
        {"zero width", make_bmp8(0, 4, px)},
        {"top-down", top_down},
        {"compressed", compressed},
        {"pixels past the end", offset_past_end},
        {"not a BMP", not_bmp},
        {"header only", good.substr(0, 20)},
        {"huge", [&] { std::string h = good; put32(h, 18, 0x7fffffff); put32(h, 22, 0x7fffffff); return h; }()},
    };
    for (auto& c : cases) {
        log_clear();
        d.write("bad.bmp", c.data);
        std::vector<uint8_t> grid(land_grid_cells, 0xEE);
        EXPECT_FALSE(read_bmp8(d.file("bad.bmp").c_str(), grid.data())) << c.name;
        EXPECT_TRUE(log_contains("Failed to load")) << c.name;
        EXPECT_EQ(std::count(grid.begin(), grid.end(), 0xEE), land_grid_cells) << c.name;
    }
    std::vector<uint8_t> grid(land_grid_cells, 0);
    d.write("ok.bmp", make_bmp8(1024, 1024, px));
    EXPECT_TRUE(read_bmp8(d.file("ok.bmp").c_str(), grid.data()));
    EXPECT_EQ(grid[land_grid_cells - 1], 7);
}

// A scenery folder with small maps: map value 50 at (2, 3) and 77 on the
// border at (0, 5); depth 10 at (5, 5); object group 7 at (3, 3).
TEST_F(LandTest, ElevationFromTheMaps) {
    temp_dir d;
    d.chdir_into();
    d.write("scenery/Tiny/scenery.cfg", config_text(100, 2, 0, 0));
    d.write("scenery/Tiny/map.bmp", make_bmp8(16, 16, [](int r, int c) {
        return (r == 2 && c == 3) ? 50 : (r == 0 && c == 5) ? 77 : (r == 8 && c == 8) ? 1 : 0;
    }));
    d.write("scenery/Tiny/depth.bmp", make_bmp8(16, 16, [](int r, int c) { return (r == 5 && c == 5) ? 10 : 0; }));
    d.write("scenery/Tiny/obj.bmp", make_bmp8(4, 4, [](int r, int c) { return (r == 3 && c == 3) ? 7 : 0; }));
    d.write("scenery/Tiny/txt.bmp", make_bmp8(4, 4, [](int r, int c) { return (r == 1 && c == 2) ? 3 : 0; }));
    d.write("scenery/Dry/scenery.cfg", config_text(100, 2, 0, 0));
    d.write("scenery/Dry/map.bmp", make_bmp8(16, 16, [](int r, int c) { return (r == 2 && c == 3) ? 50 : 0; }));
    d.write("scenery/Broken/scenery.cfg", config_text(100, 2, 0, 0));
    d.write("scenery/Broken/map.bmp", make_bmp8(16, 16, [](int, int) { return 9; }, 16));
    list_sceneries();
    ASSERT_EQ(scenery_catalogue_count, 3);

    l->load_scenery("Tiny");
    ASSERT_EQ(scenery_found, 1);
    EXPECT_FLOAT_EQ(l->k_alt, 2.0f);
    EXPECT_FLOAT_EQ(l->height(2, 3), 100.0f);
    EXPECT_FLOAT_EQ(l->height(8, 8), 2.0f);
    EXPECT_FLOAT_EQ(l->height(0, 5), -100.0f);  // the border ring is deep water even under land
    EXPECT_FLOAT_EQ(l->height(5, 5), -20.0f);
    EXPECT_FLOAT_EQ(l->height(2, 4), 0.0f);     // depth 0 is sea level
    EXPECT_FLOAT_EQ(l->height(600, 600), 0.0f);
    EXPECT_FLOAT_EQ(l->min_height, -20.0f);
    EXPECT_FLOAT_EQ(l->max_height, 154.0f);  // taken before the border ring is laid
    EXPECT_EQ(l->object_grid[3 * 1024 + 3], 7);
    EXPECT_EQ(l->object_grid[2 * 1024 + 3], 0);  // map.bmp no longer in the object grid
    // txt.bmp names custom texture 3, but there is no txt003.bmp: the cell
    // draws with its land texture.
    EXPECT_EQ(l->texture_grid[1 * 1024 + 2], 0);
    EXPECT_EQ(std::count(l->mark_grid.begin(), l->mark_grid.end(), 0), land_grid_cells);
    // The overview picture of the loaded scenery.
    std::string simple = d.read("scenery/Tiny/simple.bmp");
    ASSERT_EQ(simple.size(), map_bmp_file_size);
    EXPECT_EQ(static_cast<uint8_t>(simple[map_bmp_pixel_offset + 2 * 1024 + 3]), 100 * 127 / 154 + 128);
    EXPECT_EQ(static_cast<uint8_t>(simple[map_bmp_pixel_offset + 5 * 1024 + 5]), 127);  // deepest water
    EXPECT_EQ(static_cast<uint8_t>(simple[map_bmp_pixel_offset + 2 * 1024 + 4]), 0);    // sea level
    EXPECT_EQ(static_cast<uint8_t>(simple[map_bmp_pixel_offset + 0 * 1024 + 5]), 127);  // border, deeper than the lowest
    EXPECT_EQ(static_cast<uint8_t>(simple[map_bmp_pixel_offset + 8 * 1024 + 8]), 2 * 127 / 154 + 128);

    // Without depth.bmp, water is as deep as a cell is wide.
    l->load_scenery("Dry");
    EXPECT_FLOAT_EQ(l->height(2, 3), 100.0f);
    EXPECT_FLOAT_EQ(l->height(2, 4), -100.0f);

    // A map that cannot be read leaves every cell to the depth rule.
    log_clear();
    l->load_scenery("Broken");
    EXPECT_EQ(scenery_found, 1);
    EXPECT_TRUE(log_contains("map.bmp"));
    EXPECT_FLOAT_EQ(l->height(5, 5), -100.0f);

    // A scenery that is not catalogued is the open sea.
    d.write("scenery/Late/scenery.cfg", config_text(100, 2, 0, 0));
    l->load_scenery("Late");
    EXPECT_EQ(scenery_found, 0);
    EXPECT_FLOAT_EQ(l->land_size, 1852.0f);
    EXPECT_FLOAT_EQ(l->height(5, 5), -1852.0f);
}

// Two catalogued areas, one inside the other: "A_Wide" (0.01 degrees a row,
// 1024 rows from chart y -10.24) is listed first, "B_Narrow" (0.001 degrees
// a row, from longitude 2 and chart y -6) lies within it.
TEST_F(LandTest, SetOriginSwitchesToTheSmallestContainingScenery) {
    temp_dir d;
    d.chdir_into();
    d.write("scenery/A_Wide/scenery.cfg", config_text(1111.2f, 1, 0, -10.24f));
    d.write("scenery/B_Narrow/scenery.cfg", config_text(111.12f, 1, 2.0f, -6.0f));
    list_sceneries();
    ASSERT_EQ(scenery_catalogue_count, 2);
    const scenery_entry& wide = scenery_catalogue[0];
    const scenery_entry& narrow = scenery_catalogue[1];
    ASSERT_STREQ(wide.name, "A_Wide");

    l->load_scenery("A_Wide");
    ASSERT_EQ(scenery_found, 1);
    // Put the centre at longitude 2.5, chart y -5.5 (inside both).
    l->centre_column = static_cast<int>(2.5f / l->deg_per_column);
    l->centre_row = 1023 - static_cast<int>((-5.5f + 10.24f) / l->deg_per_row);
    ASSERT_TRUE(narrow.contains(l->centre_column * l->deg_per_column, (1023 - l->centre_row) * l->deg_per_row - 10.24f));

    // Inside the loaded scenery nothing changes unless "Load internal
    // scenery" is on.
    EXPECT_FALSE(l->set_origin());
    EXPECT_STREQ(current_scenery, "A_Wide");

    options.load_internal_scenery = 1;
    const float lon = l->centre_column * l->deg_per_column + l->east_coord;
    const float lat = (1023 - l->centre_row) * l->deg_per_row + l->south_coord;
    // Two waypoints of the route, kept where they are on the globe.
    const int32_t saved_count = waypoint_count;
    const float saved_x[2] = {waypoint_x[0], waypoint_x[1]}, saved_y[2] = {waypoint_y[0], waypoint_y[1]};
    waypoint_count = 2;
    waypoint_x[0] = 250.5f, waypoint_y[0] = 550.25f;
    waypoint_x[1] = 260.0f, waypoint_y[1] = 560.0f;
    double wlon[2], wlat[2];
    auto globe = [&](int i, double* x, double* y) {
        *x = waypoint_x[i] * static_cast<double>(l->deg_per_column) + l->east_coord;
        *y = (1023.0 - waypoint_y[i]) * static_cast<double>(l->deg_per_row) + l->south_coord;
    };
    for (int i = 0; i < 2; ++i)
        globe(i, &wlon[i], &wlat[i]);
    auto same_place = [&](const char* where) {
        SCOPED_TRACE(where);
        for (int i = 0; i < 2; ++i) {
            double x, y;
            globe(i, &x, &y);
            EXPECT_NEAR(x, wlon[i], 1e-4) << i;
            EXPECT_NEAR(y, wlat[i], 1e-4) << i;
        }
    };
    ASSERT_TRUE(l->set_origin());
    EXPECT_STREQ(current_scenery, "B_Narrow");
    same_place("B_Narrow");
    EXPECT_NEAR(waypoint_x[0], (wlon[0] - narrow.east_coord) / narrow.deg_per_column, 1e-2);
    EXPECT_EQ(current_scenery_index, 1);
    EXPECT_NEAR(l->deg_per_row, 0.001f, 1e-7f);
    // The new centre cell holds the same place, to within a cell.
    float new_lon = l->centre_column * narrow.deg_per_column + narrow.east_coord;
    float new_lat = (1023 - l->centre_row) * narrow.deg_per_row + narrow.south_coord;
    EXPECT_GE(lon, new_lon - 1e-4f);
    EXPECT_LT(lon - new_lon, narrow.deg_per_column);
    EXPECT_GE(new_lat, lat - 1e-4f);
    EXPECT_LT(new_lat - lat, narrow.deg_per_row);
    EXPECT_FALSE(l->set_origin());  // already there

    // The cruise loader's centre from the catalogue entry.
    l->centre_longitude = l->centre_latitude = 0.0f;
    l->select_scenery();
    EXPECT_FLOAT_EQ(l->centre_longitude, new_lon);
    EXPECT_FLOAT_EQ(l->centre_latitude, new_lat);

    // Leaving the narrow area east: back in the wide one.
    l->centre_column = 1500;
    ASSERT_TRUE(l->set_origin());
    EXPECT_STREQ(current_scenery, "A_Wide");

    // Leaving every area: the open sea on the default geometry.
    l->centre_column = 1100;
    float sea_lon = 1100 * l->deg_per_column;
    ASSERT_TRUE(l->set_origin());
    EXPECT_STREQ(current_scenery, "");
    EXPECT_EQ(scenery_found, 0);
    EXPECT_FLOAT_EQ(l->land_size, 1852.0f);
    EXPECT_EQ(l->centre_column, static_cast<int>(sea_lon / (1852.0f / 111120.0f)));
    EXPECT_FLOAT_EQ(l->height_at(0, 0), -1852.0f);
    same_place("open sea");
    // At sea and outside every area nothing happens.
    EXPECT_FALSE(l->set_origin());
    waypoint_count = saved_count;
    waypoint_x[0] = saved_x[0], waypoint_x[1] = saved_x[1];
    waypoint_y[0] = saved_y[0], waypoint_y[1] = saved_y[1];
}

TEST_F(LandTest, SetOriginFindsTheNarrowAreaFromTheOpenSea) {
    temp_dir d;
    d.chdir_into();
    d.write("scenery/A_Wide/scenery.cfg", config_text(1111.2f, 1, 0, -10.24f));
    d.write("scenery/B_Narrow/scenery.cfg", config_text(111.12f, 1, 2.0f, -6.0f));
    list_sceneries();
    l->apply_defaults();
    const float cell = 1852.0f / 111120.0f;
    l->centre_column = static_cast<int>(2.5f / cell);
    l->centre_row = static_cast<int>(1023 - (-5.5f) / cell);
    ASSERT_TRUE(l->set_origin());
    EXPECT_STREQ(current_scenery, "B_Narrow");
}

TEST_F(LandTest, ModelAndSoundFilesAreFoundInOrder) {
    temp_dir d;
    d.chdir_into();
    d.write("scenery/S/tree.x", "x");
    d.write("scenery/S/hut.xx", "x");
    d.write("scenery/S/horn.wav", "x");
    d.write("models/tree.x", "x");
    d.write("models/rock.xx", "x");
    d.write("sounds/horn.wav", "x");
    d.write("sounds/bell.wav", "x");
    plat::copy_bounded(current_scenery, "S");
    struct {
        const char* name;
        bool sound, found;
        const char* result;
    } cases[] = {
        {"tree.x", false, true, "scenery\\S\\tree.x"},
        {"hut.x", false, true, "scenery\\S\\hut.xx"},
        {"rock.x", false, true, "models\\rock.xx"},
        {"none.x", false, false, "none.x"},
        {"..\\scenery\\S\\tree.x", false, false, "..\\scenery\\S\\tree.x"},
        {"horn.wav", true, true, "scenery\\S\\horn.wav"},
        {"bell.wav", true, true, "sounds\\bell.wav"},
        {"gong.wav", true, false, "gong.wav"},
    };
    for (auto& c : cases) {
        char name[64];
        plat::copy_bounded(name, c.name);
        bool found = c.sound ? find_sound_file(name) : find_model_file(name);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_STREQ(name, c.result) << c.name;
    }
    // The index of the two folders answers as the lookup does, in any case
    // of the name, with a folder part, and for a buffer too short.
    d.write("models/sub/leaf.x", "x");
    {
        const model_file_index index;
        for (const char* n : {"tree.x", "hut.x", "rock.x", "none.x", "TREE.X", "Rock.X", "sub\\leaf.x", "sub\\none.x",
                              "..\\scenery\\S\\tree.x"}) {
            char by_index[64], by_lookup[64];
            plat::copy_bounded(by_index, n);
            plat::copy_bounded(by_lookup, n);
            EXPECT_EQ(index.find(by_index), find_model_file(by_lookup)) << n;
            EXPECT_STREQ(by_index, by_lookup) << n;
        }
        char small[16] = "tree.x";
        EXPECT_FALSE(index.find(small));
        EXPECT_STREQ(small, "tree.x");
    }
    // Without a scenery only the shared folder is searched.
    current_scenery[0] = '\0';
    char name[64] = "tree.x";
    EXPECT_TRUE(find_model_file(name));
    EXPECT_STREQ(name, "models\\tree.x");
    // A buffer too short for the path found: not found, name unchanged
    // (and not the next candidate either).
    plat::copy_bounded(current_scenery, "S");
    char small[16] = "tree.x";
    EXPECT_FALSE(find_model_file(small));
    EXPECT_STREQ(small, "tree.x");
}

}  // namespace
