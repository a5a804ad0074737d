// The chart's pieces: field reading, beacon colours, contour levels, light
// symbols up to the geometry cap, and contours around a sampled hollow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scenery/chart.h"
#include "tests/support/temp_dir.h"

namespace {

std::FILE* open_text(testing_support::temp_dir& dir, const std::string& text) {
    dir.write("f.txt", text);
    return std::fopen(dir.file("f.txt").c_str(), "rb");
}

TEST(Chart, ReadFieldNumbersNamesAndLongTokens) {
    testing_support::temp_dir dir;
    std::FILE* f = open_text(dir, "  12.5\t-3 Port of Two\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123 7\n");
    ASSERT_NE(f, nullptr);
    char buf[25];
    float v = 0;
    ASSERT_TRUE(read_field(f, buf, 25, &v));
    EXPECT_FLOAT_EQ(v, 12.5f);
    ASSERT_TRUE(read_field(f, buf, 25, &v));
    EXPECT_FLOAT_EQ(v, -3.0f);
    ASSERT_TRUE(read_field(f, buf, 25, nullptr));
    EXPECT_STREQ(buf, "Port of Two");  // text runs to the line's end
    // A token longer than the buffer: the rest is skipped, not the next field.
    ASSERT_TRUE(read_field(f, buf, 25, &v));
    EXPECT_EQ(std::string(buf).size(), 24u);
    ASSERT_TRUE(read_field(f, buf, 25, &v));
    EXPECT_FLOAT_EQ(v, 7.0f);
    EXPECT_FALSE(read_field(f, buf, 25, &v));
    std::fclose(f);
}

TEST(Chart, BeaconColourReadsNumbers) {
    testing_support::temp_dir dir;
    // A fractional first colour must not shift the fields after it.
    dir.write("blinkA.def", "1\n1 1\n2\n0 0.5 0 0\n1.5 0 200.7 10\n0\n");
    uint32_t c = 0;
    ASSERT_TRUE(chart_beacon_color(dir.file("blinkA.def").c_str(), &c));
    EXPECT_EQ(c, 0xC000C80Au);
    dir.write("dark.def", "1\n1 1\n1\n0 0 0 0\n0\n");
    EXPECT_FALSE(chart_beacon_color(dir.file("dark.def").c_str(), &c));
    EXPECT_FALSE(chart_beacon_color(dir.file("missing.def").c_str(), &c));
}

TEST(Chart, LevelsByDeepestWater) {
    struct row {
        float m;
        float first, last;
    } rows[] = {{-1500, -1000, -50}, {-1000, -500, -20}, {-600, -500, -20}, {-300, -200, -10}, {-50, -100, -5}, {0, -100, -5}};
    for (const row& r : rows) {
        float lv[chart_level_count];
        chart_levels_for(r.m, lv);
        EXPECT_EQ(lv[0], r.first) << r.m;
        EXPECT_EQ(lv[4], r.last) << r.m;
    }
}

TEST(Chart, SymbolsStopAtTheCap) {
    chart.triangle_count = chart.line_count = 0;
    chart_add_light_symbol(0.5f, 0.5f, 0.01f, 0xC0FFFF00u);
    EXPECT_EQ(chart.triangle_count, 24);
    EXPECT_EQ(chart.line_count, 16);
    EXPECT_EQ(chart.triangles[0].colour, 0xC0FFFF00u);
    EXPECT_EQ(chart.lines[0].colour, 0xFF000000u);
    // The rim: 0.75 of the radius across, the full radius up.
    EXPECT_NEAR(chart.triangles[1].x, 0.5f + 0.0075f, 1e-6);
    EXPECT_NEAR(chart.triangles[4].y, 0.5f + 0.01f * std::sin(6.2831853f / 8), 1e-6);
    for (int i = 0; i < 2000; ++i)
        chart_add_light_symbol(0, 0, 1, 0xFFFFFFFFu);
    EXPECT_LE(chart.triangle_count, chart_buffer_stop);
    EXPECT_GT(chart.triangle_count, chart_buffer_stop - 3);
    EXPECT_LE(chart.line_count, chart_buffer_stop);
}

TEST(Chart, ContoursRingAHollow) {
    // A round hollow 0 m at the rim down to -150 m in the middle: each level
    // it crosses closes a ring at its own radius.
    chart.n = 32;
    chart.levels_drawn = chart_level_count;
    chart_levels_for(-150, chart.levels);
    for (int k = 0; k < chart.n; ++k)
        chart.tick_x[k] = chart.tick_z[k] = static_cast<float>(k);
    for (int i = 0; i < chart.n; ++i)
        for (int k = 0; k < chart.n; ++k) {
            const float r = std::hypot(i - 15.5f, k - 15.5f);
            chart.depth[i][k] = std::fmin(0.0f, -150.0f + r * 10.0f);
        }
    chart.triangle_count = chart.line_count = 0;
    chart_build_contours();
    ASSERT_GT(chart.line_count, 0);
    ASSERT_EQ(chart.line_count % 2, 0);
    // Every segment end lies on the ring of one level (radius (150 + h) / 10).
    int per_level[chart_level_count] = {};
    for (int i = 0; i < chart.line_count; ++i) {
        const float r = std::hypot(chart.lines[i].x - 15.5f, chart.lines[i].y - 15.5f);
        int best = -1;
        for (int l = 0; l < chart_level_count; ++l)
            if (std::fabs(r - (150.0f + chart.levels[l]) / 10.0f) < 0.35f)
                best = l;
        ASSERT_GE(best, 0) << r;
        ++per_level[best];
        EXPECT_EQ(chart.lines[i].colour, 0x600080FFu);
    }
    // Down to -150 m the levels are -100 ... -5 and each closes its ring.
    EXPECT_EQ(chart.levels[0], -100.0f);
    for (int l = 0; l < chart_level_count; ++l)
        EXPECT_GT(per_level[l], 8) << chart.levels[l];
    chart.n = chart_samples;
}

}  // namespace

#include "scenery/object_list.h"

namespace {

// The scenery's listed objects join the group beacons as light symbols:
// inside the rectangle (its bounds included), by the symbol kinds, each a
// disc of eight triangles in its colour.
TEST(Chart, ListedObjectsAddTheirSymbols) {
    clear_listed_objects();
    chart.blink_file_count = 0;
    const auto put = [](const char* name, float column, float row, float p5, float p6, float p7) {
        const int32_t i = listed_object_count++;
        std::snprintf(listed_object_names[i], listed_name_capacity, "%s", name);
        float* v = listed_object_values[i];
        v[lv_column] = column;
        v[lv_row] = row;
        v[lv_p5] = p5;
        v[lv_p6] = p6;
        v[lv_p7] = p7;
    };
    put("HarbourBeam", 110.0f, 210.0f, 0, 0, 0);   // inside: yellow
    put("RedSphere", 120.0f, 200.0f, 255, 16, 8);  // on the lower row bound: its own colour
    put("BlinkL", 130.0f, 230.0f, 0, 0, 0);        // no blink file of that name: white
    put("Tree", 115.0f, 215.0f, 0, 0, 0);          // not a symbol
    put("FarBeam", 131.0f, 215.0f, 0, 0, 0);       // beyond the right bound
    chart.gx0 = 100, chart.gz0 = 200, chart.gx1 = 130, chart.gz1 = 230;
    chart.x0 = -1, chart.z0 = -1;
    chart.scale_x = chart.scale_z = 2.0f / 30.0f;
    chart.triangle_count = chart.line_count = 0;
    chart_draw_lights(nullptr, 4.0f);
    ASSERT_EQ(chart.triangle_count, 3 * 24);
    EXPECT_EQ(chart.triangles[0].colour, 0xC0FFFF00u);
    EXPECT_EQ(chart.triangles[24].colour, 0xC0FF1008u);
    EXPECT_EQ(chart.triangles[48].colour, 0xC0FFFFFFu);
    // The beam's disc is centred where its cell lies in the window.
    EXPECT_NEAR(chart.triangles[0].x, -1.0f + 10.0f * 2.0f / 30.0f, 1e-5);
    EXPECT_NEAR(chart.triangles[0].y, -1.0f + 10.0f * 2.0f / 30.0f, 1e-5);
    // At zoom 1 a sphere (0.00075) is below the drawing limit (0.01 / 5).
    chart.triangle_count = chart.line_count = 0;
    chart_draw_lights(nullptr, 1.0f);
    EXPECT_EQ(chart.triangle_count, 0);
    clear_listed_objects();
}

}  // namespace
