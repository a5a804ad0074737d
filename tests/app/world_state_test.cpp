/*
 * Tests the world-state layer between the settings and the scene. It covers wind, clouds,
 * precipitation and density setters, reads from the byte map, sea colour and sea pointers, chart
 * and map conversions, land settings, scenery picking, queries on frames, the weapon blast radius,
 * view-angle wrapping and deleting files by pattern. Before each test the fixture clears the
 * global sea, byte-map and scenery-tree pointers and fixes the chart origin and scale. Tests that
 * change other globals reset them at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/world_state.h"
#include "core/files.h"
#include "core/options.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "tests/support/temp_dir.h"
#include "world/sea.h"

namespace {

class WorldState : public ::testing::Test {
protected:
    void SetUp() override {
        start_screen_up = false;
        options.use_terrain_mesh = 0;
        world_sea = nullptr;
        scenery_byte_map = nullptr;
        scenery_object_root = nullptr;
        sky_light_level = 1.0f;
        chart_origin_x = 0.0f;
        chart_origin_y = 0.0f;
        chart_scale_x = chart_scale_y = 1.0f / 60.0f;
        // The centre is put in the middle of the 1024-cell grid that the map tests use.
        map_center_column = map_center_row = 512;
    }
    // world_sea is cleared because tests point it at a sea owned by a local unique_ptr. Left set,
    // it would dangle once that test ends.
    void TearDown() override {
        world_sea = nullptr;
        scenery_byte_map = nullptr;
        start_screen_up = false;
        options.use_terrain_mesh = 0;
    }
};

}  // namespace

TEST_F(WorldState, WindVectorFollowsTheHeading) {
    // The heading is the angle the wind blows toward: pi/2 at speed 10 gives x = 10 and z = 0. The
    // opposite direction is the heading minus pi, so a heading of 0 gives -pi.
    set_wind(10.0f, 3.1415927f / 2);  // toward the east
    EXPECT_FLOAT_EQ(wind_speed, 10.0f);
    EXPECT_NEAR(wind_x, 10.0f, 1e-5);
    EXPECT_NEAR(wind_z, 0.0f, 1e-5);
    EXPECT_NEAR(wind_direction_opposite, -3.1415927f / 2, 1e-6);
    set_wind(4.0f, 0.0f);  // north
    EXPECT_FLOAT_EQ(wind_x, 0.0f);
    EXPECT_FLOAT_EQ(wind_z, 4.0f);
    EXPECT_FLOAT_EQ(wind_direction_opposite, -3.1415927f);
}

TEST_F(WorldState, CloudCoverInEighths) {
    // Cover is clamped to 0..8 eighths, including INT_MAX and INT_MIN. cloud_level is 32 per
    // eighth (3 gives 96, 8 gives 256). The value 77 is kept apart from the cover.
    struct { int32_t eighths, level, cover; } cases[] = {
        {9, 256, 8}, {-1, 0, 0}, {3, 96, 3}, {8, 256, 8}, {0, 0, 0}, {INT_MAX, 256, 8}, {INT_MIN, 0, 0},
    };
    for (auto& c : cases) {
        set_cloud_cover(77, c.eighths);
        EXPECT_EQ(cloud_level, c.level) << c.eighths;
        EXPECT_EQ(get_cloud_cover(), c.cover) << c.eighths;
        EXPECT_EQ(get_cloud_value(), 77);
    }
}

TEST_F(WorldState, PrecipitationFlags) {
    // Precipitation is active when any of rain, hail or snow is nonzero or thunder is on. Each
    // intensity is its value times 0.002 with no clamp, so rain 512 gives 1.024.
    struct { int32_t rain, hail, snow; bool thunder_on; uint8_t active; } cases[] = {
        {0, 0, 0, false, 0}, {100, 0, 0, false, 1}, {0, 5, 0, false, 1}, {0, 0, 1, false, 1}, {0, 0, 0, true, 1},
        {512, 255, 255, true, 1},
    };
    for (auto& c : cases) {
        set_precipitation(c.rain, c.hail, c.snow, c.thunder_on);
        EXPECT_EQ(precipitation_active, c.active);
        EXPECT_EQ(get_thunder(), c.thunder_on);
        EXPECT_FLOAT_EQ(rain_intensity, c.rain * 0.002f);
        EXPECT_FLOAT_EQ(hail_intensity, c.hail * 0.002f);
        EXPECT_FLOAT_EQ(snow_intensity, c.snow * 0.002f);
    }
}

TEST_F(WorldState, DensitiesClamp) {
    // All three densities are clamped to 0..512.
    struct { int32_t in, out; } cases[] = {{600, 512}, {-5, 0}, {100, 100}, {512, 512}, {INT_MIN, 0}};
    for (auto& c : cases) {
        set_plants_density(c.in);
        set_rocks_density(c.in);
        set_particles_density(c.in);
        EXPECT_EQ(get_plants_density(), c.out) << c.in;
        EXPECT_EQ(get_rocks_density(), c.out) << c.in;
        EXPECT_EQ(get_particles_density(), c.out) << c.in;
    }
    // Plants' extent is half their size (4 gives 2) and rocks' extent is twice theirs (3 gives 6).
    set_plants_size(4.0f);
    set_rocks_size(3.0f);
    EXPECT_FLOAT_EQ(get_plants_size(), 4.0f);
    EXPECT_FLOAT_EQ(plants_extent, 2.0f);
    EXPECT_FLOAT_EQ(get_rocks_size(), 3.0f);
    EXPECT_FLOAT_EQ(rocks_extent, 6.0f);
    // Visibility below 1 is raised to 1 for both ranges. Larger values pass through.
    set_underwater_visibility(0.2f);
    EXPECT_FLOAT_EQ(plants_range, 1.0f);
    EXPECT_FLOAT_EQ(rocks_range, 1.0f);
    set_underwater_visibility(80.0f);
    EXPECT_FLOAT_EQ(plants_range, 80.0f);
    EXPECT_FLOAT_EQ(rocks_range, 80.0f);
}

TEST_F(WorldState, MapCellValueInsideAndOutsideTheGrid) {
    // The map is read at the first coordinate times 1024 plus the second, so (5,7) and (7,5) are
    // different cells. Fractions are truncated, so (5.9,7.99) still reads 42. Negative, NaN or
    // out-of-grid positions read 0.
    std::vector<uint8_t> map(1024 * 1024, 0);
    map[5 * 1024 + 7] = 42;
    map[1023 * 1024 + 1023] = 9;
    EXPECT_EQ(get_map_cell_value(5.0f, 7.0f), 0);  // no map loaded
    scenery_byte_map = map.data();
    struct { float x, y; uint8_t v; } cases[] = {
        {5.0f, 7.0f, 42}, {5.9f, 7.99f, 42}, {7.0f, 5.0f, 0}, {1023.5f, 1023.0f, 9},
        {1024.0f, 5.0f, 0}, {5.0f, 1024.0f, 0}, {-1.0f, 5.0f, 0}, {5.0f, -1.0f, 0},
        {NAN, 5.0f, 0}, {1e30f, 1e30f, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(get_map_cell_value(c.x, c.y), c.v) << c.x << "," << c.y;
}

TEST_F(WorldState, SeaColourScaling) {
    auto s = std::make_unique<sea>();
    // No sea yet: the colour the sea would take from the settings.
    float expected[3];
    const float setting[3] = {sea_red, sea_green, sea_blue};
    // With no sea the getters report the settings colour after water_colour, scaled by 1.25 and
    // capped at 255.
    sea::water_colour(setting, sea_look.brightness, expected);
    EXPECT_EQ(get_sea_red(), std::min(255, static_cast<int32_t>(expected[0] * 1.25f)));
    world_sea = s.get();
    s->water_color[0] = 220.0f;
    s->water_color[1] = 100.0f;
    s->water_color[2] = 30.5f;
    // With a sea, its own colour is scaled by 1.25 and truncated: 220 gives 275, capped to 255;
    // 100 gives 125; 30.5 gives 38.125, read as 38.
    EXPECT_EQ(get_sea_red(), 255);
    EXPECT_EQ(get_sea_green(), 125);
    EXPECT_EQ(get_sea_blue(), 38);
    // The ARGB colour scales each channel by sky_light_level times 1.25. At 0.8 the factor is 1,
    // so 30.5 truncates to 30. At 2.0 the factor is 2.5, giving 550 capped to 255, then 250 and
    // 76. At 0 only the full alpha is left.
    sky_light_level = 0.8f;  // k = 1
    EXPECT_EQ(get_sea_color_argb(), 0xFF000000u + 220u * 65536u + 100u * 256u + 30u);
    sky_light_level = 2.0f;  // k = 2.5
    EXPECT_EQ(get_sea_color_argb(), 0xFF000000u + 255u * 65536u + 250u * 256u + 76u);
    sky_light_level = 0.0f;
    EXPECT_EQ(get_sea_color_argb(), 0xFF000000u);
    set_sea_brightness(0.4f);
    EXPECT_FLOAT_EQ(*sea_brightness_ptr(), 0.4f);
}

TEST_F(WorldState, SeaValuesAreTheSeasOwn) {
    float h = 123.0f;
    // Without a sea: the values the sea takes when built, and no heights.
    EXPECT_EQ(get_sea_level_ptr(), &sea_look.sea_level);
    EXPECT_EQ(get_wave_height_ptr(), &sea_look.wave_height);
    EXPECT_EQ(get_sea_height(0.0f, 0.0f, &h), nullptr);
    EXPECT_EQ(h, 123.0f);
    auto s = std::make_unique<sea>();
    world_sea = s.get();
    EXPECT_EQ(get_sea_level_ptr(), &s->sea_level);
    EXPECT_EQ(get_wave_height_ptr(), &s->wave_height);
    EXPECT_EQ(sea_wave_swelling_ptr(), &s->wave_swelling);
    EXPECT_EQ(sea_wave_bump_ptr(), &s->wave_bump);
    EXPECT_EQ(*sea_maximal_flag_ptr(), 1);

    // Rebuilding waits for the end of the start screen.
    set_wind(6.0f, 0.8f);
    *get_wave_height_ptr() = 1.5f;
    // While the start screen is up the rebuild is skipped, so there is no plan and the patch size
    // stays 320. Once the screen is down, the rebuild makes a plan and sets the patch size to 96.
    start_screen_up = true;
    rebuild_wave_spectrum();
    EXPECT_FALSE(s->has_plan());
    EXPECT_FLOAT_EQ(s->patch_size, 320.0f);
    start_screen_up = false;
    rebuild_wave_spectrum();
    EXPECT_TRUE(s->has_plan());
    EXPECT_FLOAT_EQ(s->patch_size, 96.0f);

    s->wave_time = 3.0f;
    s->evaluate();
    *get_sea_level_ptr() = 2.0f;
    float direct = 0;
    // The query returns its out pointer on success and gives exactly the sea's own get_height
    // result. That result differs from the 2.0 level because the waves were evaluated at time 3.
    ASSERT_EQ(get_sea_height(10.3f, -4.4f, &h), &h);
    s->get_height(10.3f, -4.4f, &direct);
    EXPECT_EQ(h, direct);
    EXPECT_NE(h, 2.0f);

    // Scrolling writes the given offsets directly into the sea's origin.
    scroll_sea(10.0f, -5.0f);
    EXPECT_FLOAT_EQ(s->origin_x, 10.0f);
    EXPECT_FLOAT_EQ(s->origin_z, -5.0f);
}

TEST_F(WorldState, SeaMeshDetail) {
    const float saved = sea_mesh_detail;
    // A detail of 600 gives a root of 30.
    set_sea_mesh_detail(600.0f);
    EXPECT_FLOAT_EQ(get_sea_mesh_detail(), 600.0f);
    EXPECT_FLOAT_EQ(sea_mesh_detail_root, 30.0f);
    sea_mesh_nodes = 1234;
    EXPECT_EQ(get_sea_mesh_nodes(), 1234);
    // While the start screen is up the node getter answers 1800 instead of the stored count.
    start_screen_up = true;
    EXPECT_EQ(get_sea_mesh_nodes(), 1800);
    sea_mesh_detail = saved;
}

TEST_F(WorldState, MapAndChartConversionsKeepTheirOwnFormulas) {
    chart_origin_x = 10.0f;   // west edge, degrees of longitude
    chart_origin_y = -60.0f;  // chart y of the north edge (row 1023)
    chart_scale_x = 0.02f;
    chart_scale_y = 0.01f;
    // A column maps to origin_x + column * scale_x, so 100 gives 10 + 2 = 12. A row maps to
    // origin_y + (1023 - row) * scale_y, so 23 gives -60 + 10 = -50.
    EXPECT_FLOAT_EQ(map_x_to_chart(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(map_x_to_chart(100.0f), 12.0f);
    EXPECT_FLOAT_EQ(map_y_to_chart(1023.0f), -60.0f);
    EXPECT_FLOAT_EQ(map_y_to_chart(23.0f), -50.0f);  // further south: larger chart y
    float c = 0, r = 0;
    // Latitude 59 enters as chart y -59. The row is 1023 - (-59 + 60) / 0.01 = 923, and the column
    // is (12 - 10) / 0.02 = 100.
    chart_to_map(12.0f, 59.0f, &c, &r);
    EXPECT_NEAR(c, 100.0f, 1e-3);
    EXPECT_NEAR(r, 923.0f, 1e-2);
    // Not the inverse of map_y_to_chart in y.
    chart_to_map(12.0f, map_y_to_chart(23.0f), &c, &r);
    EXPECT_GT(std::fabs(r - 23.0f), 1.0f);

    // The map centre moves to the chart_to_map form of the position.
    EXPECT_FALSE(set_map_center(12.0f, 59.0f));
    // The call answers false even though the centre moves. The row is truncated, not rounded, and
    // the stored latitude reads -59.
    EXPECT_EQ(map_center_column, 100);
    EXPECT_EQ(map_center_row, 922);  // 922.999.. truncated
    EXPECT_FLOAT_EQ(get_map_center_x(), 100.0f);
    EXPECT_FLOAT_EQ(get_map_center_y(), 922.0f);
    EXPECT_FLOAT_EQ(get_center_longitude(), 12.0f);
    EXPECT_FLOAT_EQ(get_center_latitude(), -59.0f);

    // A position off any chart leaves everything as it was.
    EXPECT_FALSE(set_map_center(NAN, 59.0f));
    EXPECT_FALSE(set_map_center(12.0f, 1e30f));
    EXPECT_EQ(map_center_column, 100);
    EXPECT_EQ(map_center_row, 922);
    EXPECT_FLOAT_EQ(get_center_latitude(), -59.0f);
}

TEST_F(WorldState, LandSettersStoreTheirValues) {
    const int32_t saved = land_active_area;
    options.use_terrain_mesh = 1;
    // While the terrain mesh is on, the area is not stored at all.
    set_active_land_area(77);
    EXPECT_EQ(get_active_land_area(), saved);  // not even stored
    set_terrain_mesh(false);
    EXPECT_EQ(options.use_terrain_mesh, 0);
    set_active_land_area(77);
    EXPECT_EQ(get_active_land_area(), 77);
    set_terrain_mesh(true);
    EXPECT_EQ(options.use_terrain_mesh, 1);
    set_land_mesh_density(4);
    EXPECT_EQ(get_land_mesh_density(), 4);
    land_active_area = saved;
}

namespace {
// A scenery model on the ray at a known distance, answering the way models
// do in nearest-hit mode: it lowers the shared nearest distance and lets the
// search go on.
class model_on_ray : public frame {
public:
    // hit_ray records whether pick_nearest was 1 when called. When the search is in nearest mode
    // and its own distance is positive and below pick_distance, it lowers pick_distance. It
    // answers false so the search goes on to the other children.
    explicit model_on_ray(float d) : distance(d) {}
    bool hit_ray(const vec3*, const vec3*, mesh**, float*) override {
        saw_nearest_mode = pick_nearest == 1;
        if (pick_nearest && distance > 0.0f && distance < pick_distance)
            pick_distance = distance;
        return false;
    }
    float distance;
    bool saw_nearest_mode = false;
};
}  // namespace

TEST_F(WorldState, PickingFindsTheNearestSceneryObject) {
    float d = -7.0f;
    // With no scenery tree the call answers false and leaves d at -7.
    EXPECT_FALSE(pick_scenery_ray(vec3(0, -1, 0), vec3(0, 10, 0), &d));  // no tree
    EXPECT_EQ(d, -7.0f);

    model_on_ray far_model(5000000.0f), near_model(300.0f);
    frame plain;  // an object without a model
    frame root;
    scenery_object_root = &root;
    EXPECT_FALSE(pick_scenery_ray(vec3(0, -1, 0), vec3(0, 10, 0), &d));  // empty tree
    EXPECT_EQ(d, -7.0f);

    root.add_child(&plain);
    EXPECT_FALSE(pick_scenery_ray(vec3(0, -1, 0), vec3(0, 10, 0), &d));
    // Once the tree has a child, d gets pick_distance even without a hit: its starting 100000000
    // here.
    EXPECT_EQ(d, 100000000.0f);

    root.add_child(&far_model);
    // The far model lowers the distance to 5000000 but the call still answers false. The 300 m
    // model, added next, makes it answer true.
    EXPECT_FALSE(pick_scenery_ray(vec3(0, -1, 0), vec3(0, 10, 0), &d));
    EXPECT_EQ(d, 5000000.0f);
    EXPECT_TRUE(far_model.saw_nearest_mode);

    root.add_child(&near_model);
    EXPECT_TRUE(pick_scenery_ray(vec3(0, -1, 0), vec3(0, 10, 0), &d));
    EXPECT_EQ(d, 300.0f);
    // The nearest mode is switched off again after the search.
    EXPECT_EQ(pick_nearest, 0);
    scenery_object_root = nullptr;
}

TEST_F(WorldState, FrameQueries) {
    frame body;
    body.set_position(3.5f, 7.0f, -12.25f);
    // The height is looked up at the frame's x and z (3.5, -12.25); its y of 7 is not used. With
    // no sea, or a null frame, the answer is 0.
    EXPECT_EQ(get_sea_height_at_frame(&body), 0.0f);  // no sea
    auto s = std::make_unique<sea>();
    world_sea = s.get();
    set_wind(7.0f, 2.0f);
    s->wave_height = 1.0f;
    s->init_spectrum();
    s->wave_time = 4.0f;
    s->evaluate();
    s->sea_level = 0.3f;
    float direct = 0;
    s->get_height(3.5f, -12.25f, &direct);
    EXPECT_EQ(get_sea_height_at_frame(&body), direct);
    EXPECT_EQ(get_sea_height_at_frame(nullptr), 0.0f);

    float dir[3] = {9, 9, 9};
    // With no sun frame set the call answers false and leaves dir unchanged.
    EXPECT_FALSE(get_sun_direction(dir));
    EXPECT_EQ(dir[0], 9.0f);
    frame sun, moon;
    sun.set_orientation(0.5f, -0.3f, 0.0f);
    moon.set_orientation(-2.0f, 0.4f, 0.0f);
    sun_disc_frame = &sun;
    moon_frame = &moon;
    ASSERT_TRUE(get_sun_direction(dir));
    // The direction is row 2 of the frame's world matrix, which the next check shows has unit
    // length.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dir[i], sun.world.m[2][i]);
    EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 1.0, 1e-5);
    ASSERT_TRUE(get_moon_direction(dir));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dir[i], moon.world.m[2][i]);
    sun_disc_frame = moon_frame = nullptr;
}

TEST_F(WorldState, SurfaceHeightsRespectTheCapacity) {
    float heights[4] = {-1, -1, -1, -1};
    int32_t count = -9;
    // In this empty world the count is written as 0 and the buffer is left untouched. A null
    // buffer also gives 0, and a null count is tolerated.
    collect_surface_heights(&count, heights, 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(heights[0], -1.0f);
    EXPECT_EQ(heights[2], -1.0f);
    count = -9;
    collect_surface_heights(&count, nullptr, 10);
    EXPECT_EQ(count, 0);
    collect_surface_heights(nullptr, heights, 4);  // no crash
}

TEST_F(WorldState, WeaponHitSetsTheBlastRadius) {
    // The radius is at least 2. A blast of 5 raises it to 5, while 0.5, -3 and NaN all give 2.
    struct { float blast, radius; } cases[] = {{0.5f, 2.0f}, {5.0f, 5.0f}, {2.0f, 2.0f}, {NAN, 2.0f}, {-3.0f, 2.0f}};
    for (auto& c : cases) {
        register_weapon_hit(nullptr, 0, c.blast, 25);
        EXPECT_EQ(hit_radius, c.radius) << c.blast;
    }
}

TEST_F(WorldState, ViewAnglesWrapWithTheirInputAndCompanion) {
    const float two_pi = 6.2831855f;
    // Only the smoothed angle decides whether to wrap. Above pi (3.5), smoothed and input each
    // lose 2pi and the companion loses 2pi divided by the divisor; below -pi they gain the same
    // amounts. At 3.14 nothing wraps, even though the input 3.3 is past pi.
    struct { float smoothed, input, companion, divisor, s2, i2, c2; } cases[] = {
        {3.5f, 3.6f, 1.0f, 4.0f, 3.5f - two_pi, 3.6f - two_pi, 1.0f - two_pi / 4},
        {-3.5f, -3.4f, -1.0f, 8.0f, -3.5f + two_pi, -3.4f + two_pi, -1.0f + two_pi / 8},
        {1.0f, 1.2f, 0.5f, 4.0f, 1.0f, 1.2f, 0.5f},
        {3.14f, 3.3f, 0.5f, 4.0f, 3.14f, 3.3f, 0.5f},
    };
    for (auto& c : cases) {
        float s = c.smoothed, i = c.input, k = c.companion;
        wrap_view_angle(s, i, k, c.divisor);
        EXPECT_FLOAT_EQ(s, c.s2) << c.smoothed;
        EXPECT_FLOAT_EQ(i, c.i2) << c.smoothed;
        EXPECT_FLOAT_EQ(k, c.c2) << c.smoothed;
    }
}

// A pattern deletes only the files it matches.
TEST(DeleteFiles, OnlyTheLastCruisesTracksMatchTheirPattern) {
    testing_support::temp_dir d;
    d.chdir_into();
    for (const char* n : {"# Last Cruise.pt0", "# Last Cruise.pt12", "# Last Cruise.def", "My Cruise.pt0",
                          "My Cruise.def", "gps.pth"})
        d.write(n, "x");
    // The pattern removes both track files (pt0 and pt12) and returns the count 2. The .def file,
    // the other cruise and gps.pth stay.
    EXPECT_EQ(delete_files("# Last Cruise.pt*"), 2);
    EXPECT_FALSE(d.exists("# Last Cruise.pt0"));
    EXPECT_FALSE(d.exists("# Last Cruise.pt12"));
    for (const char* n : {"# Last Cruise.def", "My Cruise.pt0", "My Cruise.def", "gps.pth"})
        EXPECT_TRUE(d.exists(n)) << n;
}
