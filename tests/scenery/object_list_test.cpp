// The scenery's object list: comment lines, the top-level and nested
// conversions, capacities, the cell marks and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "platform/text.h"
#include "scenery/land.h"
#include "scenery/object_list.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"

using namespace scenery_fixtures;
using testing_support::temp_dir;

namespace {

// A degree counts 64 cells in both directions (exact in binary); column 0 lies
// at 10 degrees east, row 1023 at 50 degrees north.
constexpr double cells = 64.0;
constexpr double east0 = 10.0;
constexpr double north1023 = 50.0;

std::string east_of(double column) { return plat::format_g(east0 + column / cells, 12); }
std::string north_of(double row) { return plat::format_g(north1023 + (row - 1023.0) / cells, 12); }

class ObjectList : public ::testing::Test {
protected:
    void SetUp() override {
        log_clear();
        d.chdir_into();
        plat::copy_bounded(current_scenery, "T");
        l = std::make_unique<land>();
        l->east_coord = static_cast<float>(east0);
        l->south_coord = static_cast<float>(-north1023);
        l->deg_per_column = static_cast<float>(1.0 / cells);
        l->deg_per_row = static_cast<float>(1.0 / cells);
        l->land_size = 1000.0f;
    }
    void TearDown() override { current_scenery[0] = '\0'; }
    void write(const std::string& file, const std::string& text) { d.write("scenery/T/" + file, text); }
    // A record at grid (column, row) with height c (metres) and s, p5, p6, p7.
    static std::string record(const char* name, double column, double row, double c = 0, double s = 0, double p5 = 1,
                              double p6 = 1, double p7 = 1) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s %s %s %g %g %g %g %g\r\n", name, east_of(column).c_str(), north_of(row).c_str(),
                      c, s, p5, p6, p7);
        return buf;
    }
    int find(const char* name) const {
        for (int i = 0; i < listed_object_count; ++i)
            if (std::strcmp(listed_object_names[i], name) == 0)
                return i;
        return -1;
    }
    uint8_t mark(int row, int column) const { return l->mark_grid[static_cast<size_t>(row) * land_grid_size + column]; }
    temp_dir d;
    std::unique_ptr<land> l;
};

TEST_F(ObjectList, CommentsRecordsAndTheTopLevelConversion) {
    write("objects.txt", "// Roads\r\n0 0 0\r\n   # set\r\n\r\n" + record("tree", 100.25, 600.5, 2000, 0.5, 2, 3, 4) +
                             "@ not a record\r\n" + record("Harbour", 300.5, 500.5) + record("NorthOfHarbour", 300.5, 520.5));
    l->load_objects_list();
    ASSERT_EQ(listed_object_count, 3);
    const int t = find("tree");  // a lower-case name is a record
    ASSERT_GE(t, 0);
    const float* v = listed_object_values[t];
    EXPECT_NEAR(v[lv_column], 100.25, 1e-3);
    EXPECT_NEAR(v[lv_row], 600.5, 1e-3);
    EXPECT_FLOAT_EQ(v[lv_c], 2.0f);  // metres / cell size
    EXPECT_FLOAT_EQ(v[lv_s], 0.5f);
    EXPECT_FLOAT_EQ(v[lv_p5], 2.0f);
    EXPECT_FLOAT_EQ(v[lv_p6], 3.0f);
    EXPECT_FLOAT_EQ(v[lv_p7], 4.0f);
    EXPECT_EQ(mark(600, 100), 1);
    // North is a larger row.
    EXPECT_GT(listed_object_values[find("NorthOfHarbour")][lv_row], listed_object_values[find("Harbour")][lv_row]);
    EXPECT_EQ(mark(520, 300), 1);
    EXPECT_EQ(mark(500, 300), 1);
    EXPECT_EQ(listed_object_depth, 0);
    // A reload starts from an empty table; without the file it stays empty.
    std::remove("scenery/T/objects.txt");
    l->load_objects_list();
    EXPECT_EQ(listed_object_count, 0);
    EXPECT_EQ(listed_object_names[0][0], '\0');
}

TEST_F(ObjectList, NestedListAtAngleZeroAndScaleOneAddsTheOffsets) {
    write("objects.txt", record("group.txt", 200.5, 400.5, 500, 0, 1, 1, 1));
    // Offsets in degrees: 2 columns east and 1 row north of the parent.
    write("group.txt", "House 0.03125 0.015625 250 0.75 2 2 2\n"
                       "Sphere 0 0 100 0 255 0 0\n");
    l->load_objects_list();
    ASSERT_EQ(listed_object_count, 2);
    const float* h = listed_object_values[find("House")];
    EXPECT_NEAR(h[lv_column], 202.5, 1e-3);
    EXPECT_NEAR(h[lv_row], 401.5, 1e-3);
    EXPECT_FLOAT_EQ(h[lv_c], 0.75f);  // 0.25 x 1 + 0.5
    EXPECT_FLOAT_EQ(h[lv_s], 0.75f);
    // The second child still sees the parent's position and height.
    const float* s = listed_object_values[find("Sphere")];
    EXPECT_NEAR(s[lv_column], 200.5, 1e-3);
    EXPECT_NEAR(s[lv_row], 400.5, 1e-3);
    EXPECT_FLOAT_EQ(s[lv_c], 0.6f);
    EXPECT_FLOAT_EQ(s[lv_p5], 255.0f);
    EXPECT_EQ(mark(401, 202), 1);
    EXPECT_EQ(mark(400, 200), 1);
    EXPECT_EQ(listed_object_depth, 0);
}

TEST_F(ObjectList, TurnedAndScaledListByKind) {
    const double a = 1.5707963267948966;  // 90 degrees
    // Parent at (200.5, 400.5), 1 cell high, turned 90 degrees, columns x2,
    // heights x3, rows x4.
    write("objects.txt", record("turned.txt", 200.5, 400.5, 1000, a, 2, 3, 4));
    // One column east: u = 2, v = 0 -> (column P, row Q + 2). One row north:
    // u = 0, v = 4 -> (P - 4, Q).
    write("turned.txt", "Tower 0.015625 0 1000 1 1 1 1\n"
                        "Thermal 0 0.015625 1000 5 6 7 8\n"
                        "LightArray 0 0 1000 5 6 7 8\n"
                        "Light 0 0 1000 5 6 7 8\n"
                        "Road 0 0 2 5 6 7 8\n"
                        "Blink 0 0 0 5 6 7 8\n");
    l->load_objects_list();
    ASSERT_EQ(listed_object_count, 6);
    const float* t = listed_object_values[find("Tower")];
    EXPECT_NEAR(t[lv_column], 200.5, 1e-3);
    EXPECT_NEAR(t[lv_row], 402.5, 1e-3);
    EXPECT_NEAR(t[lv_c], 4.0, 1e-5);  // 1 x 3 + 1
    EXPECT_NEAR(t[lv_s], 1.0 - a, 1e-5);
    EXPECT_EQ(mark(402, 200), 1);
    // Thermal converts like Sphere: height only.
    const float* th = listed_object_values[find("Thermal")];
    EXPECT_NEAR(th[lv_column], 196.5, 1e-3);
    EXPECT_NEAR(th[lv_row], 400.5, 1e-3);
    EXPECT_EQ(mark(400, 196), 1);
    EXPECT_NEAR(th[lv_c], 4.0, 1e-5);
    EXPECT_FLOAT_EQ(th[lv_s], 5.0f);
    EXPECT_FLOAT_EQ(th[lv_p5], 6.0f);
    // "LightArray" holds "Array" before "Light": the parameters scale.
    const float* la = listed_object_values[find("LightArray")];
    EXPECT_FLOAT_EQ(la[lv_s], 5.0f);
    EXPECT_FLOAT_EQ(la[lv_p5], 12.0f);
    EXPECT_FLOAT_EQ(la[lv_p6], 21.0f);
    EXPECT_FLOAT_EQ(la[lv_p7], 32.0f);
    const float* li = listed_object_values[find("Light")];
    EXPECT_FLOAT_EQ(li[lv_s], 10.0f);
    EXPECT_FLOAT_EQ(li[lv_p5], 6.0f);
    // Strips: start heading turned, length by p5, width by p6, height by p7.
    const float* r = listed_object_values[find("Road")];
    EXPECT_NEAR(r[lv_p5], 6.0 + a, 1e-5);
    EXPECT_NEAR(r[lv_c], 0.004, 1e-6);
    EXPECT_FLOAT_EQ(r[lv_s], 15.0f);
    EXPECT_FLOAT_EQ(r[lv_p7], 32.0f);
    const float* b = listed_object_values[find("Blink")];
    EXPECT_NEAR(b[lv_s], 5.0 - a, 1e-5);
    EXPECT_FLOAT_EQ(b[lv_p6], 21.0f);
    EXPECT_NEAR(b[lv_c], 1.0, 1e-6);
}

TEST_F(ObjectList, CapacityAndCrowdedCells) {
    std::string text;
    for (int i = 0; i < max_listed_objects + 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "M%d", i);
        // The first 300 in one cell, the rest spread out.
        text += i < 300 ? record(name, 10.5, 10.5) : record(name, 100.5 + i % 800, 300.5 + i / 800);
    }
    write("objects.txt", text);
    l->load_objects_list();
    EXPECT_EQ(listed_object_count, max_listed_objects);
    EXPECT_STREQ(listed_object_names[max_listed_objects - 1], "M10239");
    EXPECT_EQ(find("M10240"), -1);
    // 300 records in one cell: the mark saturates instead of wrapping.
    EXPECT_EQ(mark(10, 10), 255);
}

TEST_F(ObjectList, SelfNamingListStopsAtDepthTwelve) {
    write("objects.txt", record("loop.txt", 50.5, 50.5));
    write("loop.txt", "Tree 0 0 0 0 1 1 1\nloop.txt 0.015625 0 0 0 1 1 1\n");
    l->load_objects_list();
    // Levels 1..12 each keep a tree (one cell further east each time); the
    // list named at level 12 is kept as a record.
    EXPECT_EQ(listed_object_count, 13);
    int trees = 0;
    for (int i = 0; i < listed_object_count; ++i)
        trees += std::strcmp(listed_object_names[i], "Tree") == 0;
    EXPECT_EQ(trees, 12);
    EXPECT_EQ(mark(50, 50 + 11), 1);
    EXPECT_EQ(mark(50, 50 + 12), 1);  // the kept list record
    EXPECT_EQ(listed_object_depth, 0);
}

TEST_F(ObjectList, BadRecordsAreSkippedWithALogLine) {
    const std::string long_name(32, 'N');
    std::string long_line = "Far " + east_of(5.5) + " " + north_of(5.5) + " 0 0 1 1" + std::string(300, ' ') + " 1\n";
    write("objects.txt", record(long_name.c_str(), 1.5, 1.5) +  // name of 32 characters
                             record(std::string(31, 'K').c_str(), 2.5, 2.5) +  // 31 is fine
                             "Short 10.1 50\n" +                              // numbers missing
                             "NaNpole 10.1 nan 0 0 1 1 1\n" + "Huge 1e39 50 0 0 1 1 1\n" +
                             long_line +                                       // seventh number past 256
                             record("Up/../../evil.txt", 3.5, 3.5) + record("missing.txt", 4.5, 4.5) +
                             record("Outside", -3.5, 1500.0) + record("Good", 6.5, 6.5));
    l->load_objects_list();
    ASSERT_EQ(listed_object_count, 3);
    EXPECT_GE(find(std::string(31, 'K').c_str()), 0);
    EXPECT_GE(find("Outside"), 0);  // stored and counted, never placed
    EXPECT_GE(find("Good"), 0);
    EXPECT_EQ(mark(6, 6), 1);
    EXPECT_EQ(mark(2, 2), 1);
    EXPECT_TRUE(log_contains("longer than 31"));
    EXPECT_TRUE(log_contains("\"Short\" needs seven numbers"));
    EXPECT_TRUE(log_contains("\"NaNpole\""));
    EXPECT_TRUE(log_contains("\"Huge\""));
    EXPECT_TRUE(log_contains("\"Far\""));
    EXPECT_TRUE(log_contains("not a plain file name"));
    EXPECT_TRUE(log_contains("missing.txt not found"));
    int marked = 0;
    for (uint8_t m : l->mark_grid)
        marked += m;
    EXPECT_EQ(marked, 2);
}

}  // namespace
