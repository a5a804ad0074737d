/*
 * Tests the free functions over shared program state that store weather values themselves and pass
 * scene work on to the world_link held in world_links, answering false or zero when it is null.
 * recording_link notes each forwarded call and copies the stored value it can see, which shows
 * each value is written before the link is told. The fixture clears world_links before and after
 * each test, so no test is left pointing at another test's link on the stack. The last two tests
 * cover chart-to-world positions, route turns and the bounded cruise name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/cruise_state.h"
#include "state/land_state.h"
#include "state/map_geometry.h"
#include "state/route.h"
#include "state/weather_state.h"
#include "state/world_link.h"

namespace {

// Records what reached it, and what the shared state held when it did.
class recording_link final : public world_link {
public:
    // -1 means the link was never told; every stored value checked here is 0 or more.
    std::vector<std::string> calls;
    int32_t cloud_level_seen = -1;
    float rain_seen = -1.0f;
    int32_t particles_seen = -1;

    void cloud_cover_changed() override {
        calls.push_back("cloud_cover_changed");
        // Copied at the call, so the test sees what the shared cloud_level held when the link was
        // told.
        cloud_level_seen = cloud_level;
    }
    void precipitation_changed() override {
        calls.push_back("precipitation_changed");
        rain_seen = rain_intensity;
    }
    // Only hail counts as drawn, so with this link is_hailing answers true and is_raining false.
    bool precipitation_drawn(precipitation_kind kind) override { return kind == precipitation_kind::hail; }
    // Not added to calls, so it is absent from the expected list.
    void particles_density_changed() override { particles_seen = particles_density; }
    // True only for a blast above 1; the test's 5 passes.
    bool register_weapon_hit(frame*, int32_t shooter, float blast, int32_t kind) override {
        calls.push_back("hit " + std::to_string(shooter) + " " + std::to_string(kind));
        return blast > 1.0f;
    }
    void set_scenery(const char* name) override { calls.push_back(std::string("scenery ") + (name ? name : "-")); }
    bool save_cruise(const char*, const char*) override { return true; }
    void add_boat(const char* name, bool place) override { calls.push_back(std::string("add ") + name + (place ? " placed" : "")); }
    void remove_boat(int32_t i) override { calls.push_back("remove " + std::to_string(i)); }
    void change_boat(const char*, int32_t) override {}
    // Only boat 2 boards, so board_boat(2) is true and board_boat(1) false.
    bool board_boat(int32_t i) override { return i == 2; }
    void write_onboard_status(int32_t) override {}
    void shift_boats(float, float, float) override {}
    void add_animal(const char*) override {}
    void remove_animal(const char*) override {}
    void delete_animals() override { calls.push_back("delete animals"); }
    float get_view_heading() override { return 1.5f; }
    float get_own_speed_or_camera() override { return 4.0f; }
    void refuel_own_boat() override {}
    void toggle_own_light() override {}
    void select_view(int32_t v) override { calls.push_back("view " + std::to_string(v)); }
    void select_panel(int32_t n) override { calls.push_back("panel " + std::to_string(n)); }
    void save_last_cruise_and_reset() override {}
};

class WorldLink : public ::testing::Test {
protected:
    void SetUp() override { world_links = nullptr; }
    void TearDown() override { world_links = nullptr; }
};

TEST_F(WorldLink, WithoutALinkTheSceneAccessorsDoNothingAndAnswerNothing) {
    EXPECT_FALSE(register_weapon_hit(nullptr, 0, 10.0f, 1));
    EXPECT_FALSE(board_boat(2));
    EXPECT_FALSE(save_cruise("a", "b"));
    EXPECT_FALSE(is_raining());
    EXPECT_FALSE(is_hailing());
    EXPECT_FALSE(is_snowing());
    EXPECT_EQ(get_view_heading(), 0.0f);
    EXPECT_EQ(get_own_speed_or_camera(), 0.0f);
    add_boat("Demo", true);
    set_scenery(nullptr);
    select_view(-2);
    select_panel(1);
    delete_animals();
    save_last_cruise_and_reset();
}

TEST_F(WorldLink, TheWeatherValuesAreStoredWithOrWithoutALink) {
    set_cloud_cover(3, 5);
    EXPECT_EQ(get_cloud_value(), 3);
    // The cover in eighths is stored at 32 per eighth: 5 gives 160, 100 is held to 256 and -4 to
    // 0.
    EXPECT_EQ(cloud_level, 160);
    EXPECT_EQ(get_cloud_cover(), 5);
    set_cloud_cover(1, 100);  // beyond eight eighths
    EXPECT_EQ(cloud_level, 256);
    set_cloud_cover(1, -4);
    EXPECT_EQ(cloud_level, 0);
    // 500 gives the full intensity 1.0, and 250 later gives 0.5; thunder alone keeps precipitation
    // active, and only a call with neither clears it.
    set_precipitation(500, 0, 0, false);
    EXPECT_FLOAT_EQ(rain_intensity, 1.0f);
    EXPECT_EQ(precipitation_active, 1);
    EXPECT_FALSE(get_thunder());
    set_precipitation(0, 0, 0, true);
    EXPECT_TRUE(get_thunder());
    EXPECT_EQ(precipitation_active, 1);
    set_precipitation(0, 0, 0, false);
    EXPECT_EQ(precipitation_active, 0);
    // The density is held to 0..512: 900 stores 512, and -3 later stores 0.
    set_particles_density(900);
    EXPECT_EQ(get_particles_density(), 512);
}

TEST_F(WorldLink, TheLinkTakesTheSceneSideAfterTheValuesAreStored) {
    recording_link link;
    world_links = &link;
    set_cloud_cover(2, 4);
    EXPECT_EQ(link.cloud_level_seen, 128);
    set_precipitation(250, 0, 0, false);
    EXPECT_FLOAT_EQ(link.rain_seen, 0.5f);
    set_particles_density(-3);
    EXPECT_EQ(link.particles_seen, 0);
    EXPECT_TRUE(is_hailing());
    EXPECT_FALSE(is_raining());
    EXPECT_TRUE(register_weapon_hit(nullptr, 3, 5.0f, 2));
    EXPECT_TRUE(board_boat(2));
    EXPECT_FALSE(board_boat(1));
    EXPECT_TRUE(save_cruise("a", "b"));
    EXPECT_EQ(get_view_heading(), 1.5f);
    EXPECT_EQ(get_own_speed_or_camera(), 4.0f);
    add_boat("Demo", true);
    remove_boat(4);
    set_scenery("Isle");
    select_view(-3);
    select_panel(2);
    // save_cruise, board_boat and the particle change record nothing, so they are absent; the
    // comparison checks the order as well as the calls.
    const std::vector<std::string> expected{"cloud_cover_changed", "precipitation_changed", "hit 3 2", "add Demo placed",
                                            "remove 4", "scenery Isle", "view -3", "panel 2"};
    EXPECT_EQ(link.calls, expected);
}

TEST(SharedState, ChartAndRouteGeometry) {
    const float saved_cell = map_cell_size;
    const int32_t saved_column = map_center_column, saved_row = map_center_row;
    map_cell_size = 100.0f;
    map_center_column = 500;
    map_center_row = 400;
    const int32_t saved_count = waypoint_count;
    waypoint_count = 3;
    waypoint_x[0] = 0; waypoint_y[0] = 0;
    waypoint_x[1] = 10; waypoint_y[1] = 0;
    waypoint_x[2] = 10; waypoint_y[2] = 10;
    compute_route_turns();
    // A left-turning triangle: every turn has the same sign.
    EXPECT_GT(waypoint_turn[0], 0.0f);
    EXPECT_GT(waypoint_turn[1], 0.0f);
    EXPECT_GT(waypoint_turn[2], 0.0f);
    // Turns past waypoint_count stay 0.
    EXPECT_EQ(waypoint_turn[3], 0.0f);
    float x = 0, z = 0;
    waypoint_x[5] = 502.0f;
    waypoint_y[5] = 399.0f;
    ASSERT_TRUE(get_waypoint_position(5, &x, &z));
    // (502 − 500) × 100 = 200 and (399 − 400) × 100 = −100: the waypoint's offset in cells from
    // the chart centre, times the cell size.
    EXPECT_FLOAT_EQ(x, 200.0f);
    EXPECT_FLOAT_EQ(z, -100.0f);
    EXPECT_FALSE(get_waypoint_position(route_capacity, &x, &z));
    EXPECT_FALSE(get_waypoint_position(-1, &x, &z));
    waypoint_count = 1;
    compute_route_turns();
    // A single waypoint makes no turn, so its turn is 0.
    EXPECT_EQ(waypoint_turn[0], 0.0f);
    waypoint_count = saved_count;
    map_cell_size = saved_cell;
    map_center_column = saved_column;
    map_center_row = saved_row;
}

TEST(SharedState, ACruiseRequestKeepsItsNameBounded) {
    cruise_load_requested = false;
    const std::string long_name(cruise_name_capacity + 40, 'c');
    request_cruise_load(long_name.c_str());
    EXPECT_TRUE(cruise_load_requested);
    // The name is cut to cruise_name_capacity − 1 characters, leaving room for the terminator; a
    // null name leaves it empty.
    EXPECT_EQ(std::string(requested_cruise).size(), cruise_name_capacity - 1);
    request_cruise_load(nullptr);
    EXPECT_STREQ(requested_cruise, "");
    cruise_load_requested = false;
}

}  // namespace
