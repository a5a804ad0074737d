// Saving the scene as a cruise and loading it back: boats, route, weather
// and water, the track files beside the cruise, and what loading does with
// files that are missing, short or wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/clock.h"
#include "core/log.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "instruments/gps.h"
#include "scene/cruise_file.h"
#include "scene/cruise_save.h"
#include "scenery/land.h"
#include "state/world_link.h"
#include "tests/world/scene_fixture.h"
#include "world/weather.h"

namespace {

using scene_test::SceneWorld;
namespace fs = std::filesystem;

class Cruise : public SceneWorld {
protected:
    void SetUp() override {
        SceneWorld::SetUp();
        saved_sea_red_ = sea_red;
        saved_underwater_ = underwater_visibility;
        start_screen_up = false;
        current_scenery[0] = '\0';
    }
    void TearDown() override {
        sea_red = saved_sea_red_;
        underwater_visibility = saved_underwater_;
        current_scenery[0] = '\0';
        SceneWorld::TearDown();
    }
    void turn(int i, float heading) {
        boat& b = *scene.boats[i];
        b.heading = heading;
        b.body_frame->set_orientation(heading, 0.0f, 0.0f);
    }
    std::string read(const std::string& name) { return dir_.read(name); }
    float saved_sea_red_ = 0.0f, saved_underwater_ = 0.0f;
};

struct boat_values {
    std::string name;
    vec3 pos;
    float heading, speed, throttle;
    int32_t next_waypoint, tow;
    uint8_t anchored, light_on, auto_pilot, auto_sail;
    int32_t track_count;
    float track_a;
};

boat_values values_of(const boat& b) {
    return {b.name,       b.body_frame->local_position(), b.heading,   b.speed,    b.throttle,
            b.next_waypoint, b.tow_number, b.anchored, b.light_on, b.auto_pilot, b.auto_sail,
            b.track_count, b.track[0].a};
}

void expect_same(const boat_values& a, const boat_values& b, int32_t want_tow) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.pos.x, b.pos.x);
    EXPECT_EQ(a.pos.y, b.pos.y);
    EXPECT_EQ(a.pos.z, b.pos.z);
    EXPECT_EQ(a.heading, b.heading);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.throttle, b.throttle);
    EXPECT_EQ(a.next_waypoint, b.next_waypoint);
    EXPECT_EQ(b.tow, want_tow);
    EXPECT_EQ(a.anchored, b.anchored);
    EXPECT_EQ(a.light_on, b.light_on);
    EXPECT_EQ(a.auto_pilot, b.auto_pilot);
    EXPECT_EQ(a.auto_sail, b.auto_sail);
    EXPECT_EQ(a.track_count, b.track_count);
    EXPECT_EQ(a.track_a, b.track_a);
}

TEST_F(Cruise, FourBoatsWithTheOwnBoatThirdComeBackExactly) {
    start({"Test", "Other", "Test", "Other"});
    scene.board_boat(2);
    ASSERT_EQ(scene.own_boat, scene.boats[2]);
    add_waypoint(512.125f, 440.0625f);
    add_waypoint(600.3f, 301.7f);
    add_waypoint(12.0f, 1000.0f);
    waypoint_flags[1] = 1;
    const float xs[4] = {123456.79f, -0.1f, 98765.4321f, 1.0e-3f};
    for (int i = 0; i < 4; ++i) {
        boat& b = *scene.boats[i];
        b.body_frame->set_position(xs[i], 0.3f * static_cast<float>(i), -77777.77f + static_cast<float>(i));
        turn(i, 0.123456789f * static_cast<float>(i + 1));
        b.speed = 1.1f * static_cast<float>(i);
        b.throttle = -12.5f + 33.3f * static_cast<float>(i);
        b.next_waypoint = i % 3;
        b.light_on = i == 1;
        b.auto_pilot = i != 3;
        b.auto_sail = i == 0;
        b.track_count = i + 1;
        for (int k = 0; k <= i; ++k)
            b.track[k] = {511.123456f + static_cast<float>(i), 300.5f, 0.0f, track_colour};
    }
    scene.boats[1]->anchored = 1;
    scene.boats[3]->tow_number = 2;  // boat 3 tows boat 1, 2 m off
    scene.boats[2]->tow_number = 4;  // the own boat tows boat 3, 99 km off
    time_of_day = 15.123f;
    set_wind(6.54321f, 1.2f);
    blended_wind_direction = 1.2f;
    sea_red = 33.25f;
    underwater_visibility = 17.5f;
    scene.sea.brightness = 1.37f;
    scene.sea.sea_level = 0.4321f;
    day_value = 222.333f;
    boat_values before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = values_of(*scene.boats[i]);

    gps_state.track_count = 2;
    gps_state.track[0] = {1000.5f, -2000.25f, 0.0f, 0};
    gps_state.track[1] = {1001.5f, -2001.25f, 0.0f, 0};
    ASSERT_TRUE(scene.save_cruise("Trip.def", "Four boats"));
    EXPECT_TRUE(dir_.exists("gps.pth"));
    // The writing order numbers the track files: the own boat first.
    EXPECT_EQ(read("Trip.pt0").substr(0, 2), "3\n");
    EXPECT_EQ(read("Trip.pt1").substr(0, 2), "1\n");
    EXPECT_TRUE(dir_.exists("Trip.pt3"));
    EXPECT_FALSE(dir_.exists("Trip.pt4"));
    EXPECT_FALSE(dir_.exists("Trip.def.tmp"));
    EXPECT_NE(read("Trip.def").find("@\nFour boats\n"), std::string::npos);

    // A changed scene, then the cruise again.
    scene.delete_boats();
    waypoint_count = 0;
    sea_red = 0.0f;
    time_of_day = 3.0f;
    set_wind(0.0f, 0.0f);
    blended_wind_direction = 0.0f;
    scene.sea.sea_level = 0.0f;
    day_value = 0.0f;
    scene.add_boat("Other");
    gps_state.track_count = 0;
    ASSERT_TRUE(scene.load_cruise("Trip.def"));
    // The GPS's track came back from gps.pth.
    ASSERT_EQ(gps_state.track_count, 2);
    EXPECT_EQ(gps_state.track[1].x, 1001.5f);
    EXPECT_EQ(gps_state.track[1].z, -2001.25f);
    gps_state.track_count = 0;

    ASSERT_EQ(scene.boat_count, 4);
    ASSERT_EQ(scene.own_boat, scene.boats[0]);
    EXPECT_EQ(main_camera.parent, scene.boats[0]->eye_frame);
    // The list in writing order: the own boat (was 2), then 0, 1, 3.
    const int was[4] = {2, 0, 1, 3};
    // Tows follow their boats: 3 towed 1 (now 3 -> 2, number 3); the own
    // boat's line to boat 3, far beyond a tow line's reach, is not made.
    const int tow[4] = {0, 0, 0, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expect_same(before[was[i]], values_of(*scene.boats[i]), tow[i]);
        EXPECT_EQ(scene.boats[i]->track[0].colour, track_colour);
    }
    ASSERT_EQ(waypoint_count, 3);
    EXPECT_EQ(waypoint_x[0], 512.125f);
    EXPECT_EQ(waypoint_y[1], 301.7f);
    EXPECT_EQ(waypoint_x[2], 12.0f);
    EXPECT_EQ(waypoint_flags[0], 0);
    EXPECT_EQ(waypoint_flags[1], 1);
    EXPECT_NE(waypoint_turn[0], 0.0f);  // the turns were recomputed
    EXPECT_EQ(time_of_day, 15.123f);
    EXPECT_EQ(wind_speed, 6.54321f);
    EXPECT_EQ(wind_direction, 1.2f);
    EXPECT_EQ(blended_wind_direction, 1.2f);
    EXPECT_EQ(weather_transition.start.wind_direction, 1.2f);  // the weather blends on from here
    EXPECT_EQ(sea_red, 33.25f);
    EXPECT_EQ(underwater_visibility, 17.5f);
    EXPECT_EQ(scene.sea.brightness, 1.37f);
    EXPECT_EQ(scene.sea.sea_level, 0.4321f);
    EXPECT_EQ(day_value, 222.333f);
}

// The lines come back where the boats lie: the anchor under the bow, the
// mooring ends around the docked boat and a tow line as long as the boats
// are apart, so that nothing pulls at the first step; the damage marks
// bring a damaged boat back damaged and a wreck back wrecked.
TEST_F(Cruise, LinesAndDamageComeBackHolding) {
    start({"Test", "Other", "Test", "Other"});
    scene.board_boat(0);
    const vec3 at[4] = {{0, 0, 0}, {-30, 0, -20}, {200, 0, 300}, {-500, 0, 400}};
    for (int i = 0; i < 4; ++i)
        scene.boats[i]->body_frame->set_position(at[i].x, at[i].y, at[i].z);
    boat& tower = *scene.boats[0];
    boat& towed = *scene.boats[1];
    boat& anchored = *scene.boats[2];
    boat& docked = *scene.boats[3];
    tower.toggle_tow_line(&towed);
    ASSERT_EQ(tower.tow_number, 2);
    const float line = tower.tow_length;
    // The towed boat drifted closer: the line hangs slack.
    towed.body_frame->set_position(-25, 0, -18);
    anchored.anchored = 1;
    docked.anchored = docked.docked = 1;
    towed.damage_points = 3;                                              // damaged, afloat
    docked.damage_points = static_cast<int32_t>(docked.hull_size) + 5;   // wrecked
    ASSERT_TRUE(scene.save_cruise("Lines.def", "Lines"));
    const cruise_file written = parse_cruise(read("Lines.def"));
    ASSERT_EQ(written.states.size(), 4u);
    EXPECT_EQ(*written.states[0].bits & (cruise_first_damage_mark | cruise_second_damage_mark), 0);
    EXPECT_EQ(*written.states[1].bits & (cruise_first_damage_mark | cruise_second_damage_mark),
              cruise_first_damage_mark);
    EXPECT_EQ(*written.states[3].bits & (cruise_first_damage_mark | cruise_second_damage_mark),
              cruise_first_damage_mark | cruise_second_damage_mark);

    ASSERT_TRUE(scene.load_cruise("Lines.def"));
    ASSERT_EQ(scene.boat_count, 4);
    boat* b[4] = {scene.boats[0], scene.boats[1], scene.boats[2], scene.boats[3]};
    // The tow: made fast at the length the boats span now (the slack of
    // the file is not known), so it neither pulls nor lets go.
    ASSERT_EQ(b[0]->tow_number, 2);
    EXPECT_GT(b[0]->tow_length, 0.0f);
    EXPECT_LT(b[0]->tow_length, line);
    // Anchor under the bow, mooring ends around the boat.
    ASSERT_EQ(b[2]->anchored, 1);
    EXPECT_NEAR(b[2]->anchor_point.x, 200.0f, 1e-3f);
    EXPECT_NEAR(b[2]->anchor_point.z, 305.0f, 1e-3f);
    ASSERT_EQ(b[3]->docked, 1);
    for (const vec3& p : b[3]->mooring_fixed) {
        EXPECT_LT(std::fabs(p.x + 500.0f), 10.0f);
        EXPECT_LT(std::fabs(p.z - 400.0f), 10.0f);
    }
    // The damage: none, afloat but damaged, none, past the hull.
    EXPECT_EQ(b[0]->damage_points, 0);
    EXPECT_GT(b[1]->damage_points, 0);
    EXPECT_LE(static_cast<float>(b[1]->damage_points), b[1]->hull_size);
    EXPECT_EQ(b[1]->motion_mode(), boat_motion::floating);
    EXPECT_EQ(b[2]->damage_points, 0);
    EXPECT_EQ(b[3]->motion_mode(), boat_motion::sinking);

    // The first collision step: every line holds, and none pulls harder than
    // a tenth of g.
    for (int i = 3; i >= 0; --i)
        b[i]->check_collisions();
    EXPECT_EQ(b[0]->tow_number, 2);
    EXPECT_EQ(b[2]->anchored, 1);
    EXPECT_EQ(b[3]->docked, 1);
    for (boat* x : b)
        for (int k = 0; k < x->force_point_count; ++k) {
            const vec3 f = x->force_points[k].force;
            EXPECT_LT(std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z), 0.1f * 9.81f * x->mass) << x->name << " " << k;
        }
}

TEST_F(Cruise, WithoutAnOwnBoatNoneIsAddedAndTheLastCruiseNamesItsTracks) {
    start({"Other"});
    ASSERT_EQ(scene.own_boat, nullptr);
    ASSERT_TRUE(scene.save_cruise("# Last Cruise.def", "This cruise was saved by the program."));
    const std::string text = read("# Last Cruise.def");
    EXPECT_EQ(text.substr(0, 14), "[NULL]\n[NULL]\n");
    EXPECT_TRUE(dir_.exists("# Last Cruise.pt0"));
    EXPECT_FALSE(dir_.exists("# Last Cruise.pt1"));
    ASSERT_TRUE(scene.load_cruise("# Last Cruise.def"));
    EXPECT_EQ(scene.boat_count, 1);
    EXPECT_EQ(scene.own_boat, nullptr);
    EXPECT_STREQ(scene.boats[0]->name, "Other");
}

TEST_F(Cruise, AFileThatCannotBeOpenedLeavesTheSceneAsItWas) {
    start({"Test", "Other"});
    scene.board_boat(1);
    EXPECT_FALSE(scene.load_cruise("Nowhere.def"));
    EXPECT_FALSE(scene.load_cruise("../Trip.def"));
    EXPECT_EQ(scene.boat_count, 2);
    EXPECT_EQ(scene.own_boat, scene.boats[1]);
}

TEST_F(Cruise, ABoatThatCannotBeAddedTakesItsRecordsAlong) {
    start({});
    // Written: own Test (tows #3), Missing (tows #1), Other (anchored,
    // tows itself).
    cruise_file c;
    c.own_boat = "Test";
    c.centre_column = 512;
    c.centre_row = 512;
    c.own_x = 10.0f;
    for (const char* n : {"Missing", "Other"}) {
        cruise_boat b;
        b.name = n;
        b.x = std::strcmp(n, "Other") == 0 ? 77.0f : 55.0f;
        c.boats.push_back(b);
    }
    c.states = {{cruise_auto_sail, 10.0f, 3}, {cruise_anchored, 20.0f, 1}, {cruise_anchored, 30.0f, 3}};
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Lost.def", text);
    dir_.write("Lost.pt1", "1\n1   1\n");
    dir_.write("Lost.pt2", "2\n7   7\n8   8\n");
    ASSERT_TRUE(scene.load_cruise("Lost.def"));
    ASSERT_EQ(scene.boat_count, 2);
    boat& own = *scene.boats[0];
    boat& other = *scene.boats[1];
    EXPECT_STREQ(other.name, "Other");
    EXPECT_EQ(other.body_frame->local_position().x, 77.0f);
    EXPECT_EQ(own.tow_number, 2);     // written #3 is list index 1
    EXPECT_EQ(own.auto_sail, 1);
    EXPECT_EQ(own.anchored, 0);       // Missing's bits went nowhere
    EXPECT_EQ(own.throttle, 10.0f);
    EXPECT_EQ(other.anchored, 1);
    EXPECT_EQ(other.throttle, 30.0f);
    EXPECT_EQ(other.tow_number, 0);   // a boat never tows itself
    EXPECT_EQ(other.track_count, 2);  // Lost.pt2, not Lost.pt1
    EXPECT_EQ(other.track[0].a, 7.0f);
}

// A cruise whose own boat and one other cannot be loaded (nor anything in
// their place): the boats that load sail, and a save writes the two back
// at their places with their names, positions, states, tows and tracks as
// read; so does the next load and save. The land's re-centring moves them
// as it moves the boats.
TEST_F(Cruise, BoatsThatCannotBeLoadedAreSavedBackInTheirPlaces) {
    start({});
    // Written: own Gone (tows #2), Test (tows #3), Missing (tows #4), Other.
    cruise_file c;
    c.scenery = "";
    c.centre_column = 512;
    c.centre_row = 512;
    c.own_boat = "Gone";
    c.own_x = 5.0f;
    c.own_y = 0.25f;
    c.own_z = -6.0f;
    c.own_heading = 0.5f;
    c.own_speed = 1.5f;
    c.own_throttle = 11.0f;
    c.own_fuel = 42.0f;
    c.own_next_waypoint = 1;
    const float xs[3] = {10.0f, 55.0f, 77.0f};
    const char* names[3] = {"Test", "Missing", "Other"};
    for (int k = 0; k < 3; ++k)
        c.boats.push_back({names[k], xs[k], 0.0f, -20.0f * static_cast<float>(k), 0.1f * static_cast<float>(k),
                           0.5f, k});
    c.states = {{cruise_auto_sail, 11.0f, 2}, {cruise_auto_pilot, 12.0f, 3}, {cruise_anchored, 20.0f, 4},
                {cruise_light_on, 30.0f, 0}};
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Lost.def", text);
    dir_.write("Lost.pt0", "1\n0   0\n");
    dir_.write("Lost.pt1", "1\n1   1\n");
    dir_.write("Lost.pt2", "2\n2   2\n3   3\n");
    ASSERT_TRUE(scene.load_cruise("Lost.def"));
    ASSERT_EQ(scene.boat_count, 2);
    EXPECT_EQ(scene.own_boat, nullptr);
    EXPECT_STREQ(scene.boats[0]->name, "Test");
    EXPECT_STREQ(scene.boats[1]->name, "Other");
    ASSERT_EQ(scene.kept_boats.size(), 2u);

    for (const char* name : {"Again.def", "Again2.def"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scene.save_cruise(name, "kept"));
        const cruise_file a = parse_cruise(read(name));
        const std::string base = std::string(name).substr(0, std::string(name).find('.'));
        EXPECT_EQ(a.own_boat, "Gone");
        EXPECT_EQ(a.own_x, 5.0f);
        EXPECT_EQ(a.own_y, 0.25f);
        EXPECT_EQ(a.own_z, -6.0f);
        EXPECT_EQ(a.own_heading, 0.5f);
        EXPECT_EQ(a.own_speed, 1.5f);
        EXPECT_EQ(a.own_throttle, 11.0f);
        EXPECT_EQ(a.own_fuel, 42.0f);
        EXPECT_EQ(a.own_next_waypoint, 1);
        ASSERT_EQ(a.boats.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a.boats[static_cast<size_t>(k)].name, names[k]) << k;
        EXPECT_EQ(a.boats[0].x, 10.0f);
        EXPECT_EQ(a.boats[1].x, 55.0f);
        EXPECT_EQ(a.boats[1].z, -20.0f);
        EXPECT_EQ(a.boats[1].heading, 0.1f);
        EXPECT_EQ(a.boats[1].next_waypoint, 1);
        EXPECT_EQ(a.boats[2].x, 77.0f);
        ASSERT_EQ(a.states.size(), 4u);
        // Gone tows Test, Test tows Missing (the tow could not be made fast
        // and is kept), Missing tows Other.
        EXPECT_EQ(a.states[0].bits, cruise_auto_sail);
        EXPECT_EQ(a.states[0].throttle, 11.0f);
        EXPECT_EQ(a.states[0].tow, 2);
        EXPECT_EQ(a.states[1].tow, 3);
        EXPECT_EQ(a.states[2].bits, cruise_anchored);
        EXPECT_EQ(a.states[2].throttle, 20.0f);
        EXPECT_EQ(a.states[2].tow, 4);
        EXPECT_EQ(a.states[3].tow, 0);
        EXPECT_EQ(read(base + ".pt0"), "1\n0   0\n");
        EXPECT_EQ(read(base + ".pt2"), "2\n2   2\n3   3\n");
        ASSERT_TRUE(scene.load_cruise(name));
        ASSERT_EQ(scene.boat_count, 2);
        ASSERT_EQ(scene.kept_boats.size(), 2u);
    }

    // The land re-centres: the kept boats move with the boats.
    shift_boats(100.0f, 0.0f, -50.0f);
    ASSERT_TRUE(scene.save_cruise("Moved.def", "moved"));
    const cruise_file m = parse_cruise(read("Moved.def"));
    EXPECT_EQ(m.own_x, 105.0f);
    EXPECT_EQ(m.own_z, -56.0f);
    ASSERT_EQ(m.boats.size(), 3u);
    EXPECT_EQ(m.boats[1].x, 155.0f);
    EXPECT_EQ(m.boats[1].z, -70.0f);

    // A new cruise forgets them.
    scene.delete_boats();
    EXPECT_TRUE(scene.kept_boats.empty());
}

// Tow numbers at the ends of the int's range beside boats that could not be
// loaded name no boat: they are ignored with a line, and the kept boats keep
// their places.
TEST_F(Cruise, TowNumbersAtTheEndsOfTheRangeBesideKeptBoatsAreIgnored) {
    start({});
    cruise_file c;
    c.scenery = "";
    c.centre_column = 512;
    c.centre_row = 512;
    c.own_boat = "Gone";
    const char* names[3] = {"Test", "Missing", "Other"};
    for (int k = 0; k < 3; ++k)
        c.boats.push_back({names[k], 10.0f + 20.0f * static_cast<float>(k), 0.0f, 0.0f, 0.0f, 0.0f, k});
    c.states = {{0, 0.0f, 0}, {0, 0.0f, INT32_MIN}, {0, 0.0f, 0}, {0, 0.0f, INT32_MAX}};
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Ends.def", text);
    log_clear();
    ASSERT_TRUE(scene.load_cruise("Ends.def"));
    ASSERT_EQ(scene.boat_count, 2);
    EXPECT_EQ(scene.kept_boats.size(), 2u);
    for (int32_t i = 0; i < scene.boat_count; ++i)
        EXPECT_EQ(scene.boats[i]->tow_number, 0) << scene.boats[i]->name;
    EXPECT_NE(std::strstr(log_text, "the tow number -2147483648 of boat Test is ignored"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "the tow number 2147483647 of boat Other is ignored"), nullptr) << log_text;
}

// A stand-in sails under its own name and is saved under the name the
// cruise gave it; a boat past the scene's 24 is kept and saved back too.
TEST_F(Cruise, AStandInIsSavedUnderTheCruisesNameAndTheTwentyFifthBoatIsKept) {
    plat::copy_bounded(boat_catalogue[0].name, "Missing");
    plat::copy_bounded(boat_catalogue[1].name, "Other");
    boat_catalogue_count = 2;
    start({});
    cruise_file c;
    c.centre_column = 512;
    c.centre_row = 512;
    c.own_boat = "Test";
    for (int k = 0; k < cruise_max_boats; ++k)
        c.boats.push_back({k == 1 ? "Missing" : "Test", static_cast<float>(k), 0.0f, 0.0f, 0.0f, 0.0f, 0});
    c.states.assign(static_cast<size_t>(cruise_max_states), cruise_boat_state{0, 0.0f, 0});
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Full.def", text);
    ASSERT_TRUE(scene.load_cruise("Full.def"));
    ASSERT_EQ(scene.boat_count, scene_max_boats);
    EXPECT_STREQ(scene.boats[2]->name, "Other");
    EXPECT_EQ(scene.boats[2]->stand_in, 1);
    ASSERT_EQ(scene.kept_boats.size(), 1u);
    ASSERT_TRUE(scene.save_cruise("Full2.def", "full"));
    const cruise_file a = parse_cruise(read("Full2.def"));
    EXPECT_EQ(a.own_boat, "Test");
    ASSERT_EQ(a.boats.size(), static_cast<size_t>(cruise_max_boats));
    for (int k = 0; k < cruise_max_boats; ++k) {
        EXPECT_EQ(a.boats[static_cast<size_t>(k)].name, k == 1 ? "Missing" : "Test") << k;
        EXPECT_EQ(a.boats[static_cast<size_t>(k)].x, static_cast<float>(k)) << k;
    }
    EXPECT_EQ(a.states.size(), static_cast<size_t>(cruise_max_states));
}

TEST_F(Cruise, AHandWrittenVersionSixFileAppliesItsWeatherCameraAndPanel) {
    start({});
    std::string text =
        "[NULL]\nTest\n500\n500\n6\n"
        "2\n6\n1\n0\n2\n"                       // 6-10: clouds 2 and 6, rain, chase view, compass panel
        "0.5\n1\n50\n80\n5\n0\n-5\n"             // 11-17
        "5\n9\n0.3\n"                            // 18-20 (brightness clamped, bump skipped)
        "10\n20000\n0.5\n3\n1\n4\n0.5\n"         // 21-27 (item 24 skipped)
        "0\n0\n0\n"                              // 28-30
        "0.1\n0.2\n0\n0\n0\n2\n0\n"              // 31-37
        "0\n0\n0\n0\n0\n0\n";                    // 38-43; then no tag
    dir_.write("Old.def", text);
    scene.sea.wave_bump = 0.25f;
    ASSERT_TRUE(scene.load_cruise("Old.def"));
    ASSERT_NE(scene.own_boat, nullptr);
    EXPECT_EQ(get_cloud_value(), 2);
    EXPECT_EQ(get_cloud_cover(), 6);
    EXPECT_GT(rain_intensity, 0.0f);
    EXPECT_EQ(hail_intensity, 0.0f);
    EXPECT_EQ(main_camera.parent, nullptr);  // chasing the boat
    EXPECT_EQ(main_camera.target, scene.own_boat->eye_frame);
    EXPECT_EQ(open_panel, 2);
    EXPECT_EQ(scene.sea.brightness, 2.5f);
    EXPECT_EQ(scene.sea.wave_bump, 1.0f);
    EXPECT_EQ(scene.own_boat->body_frame->local_position().z, -5.0f);
    EXPECT_EQ(scene.own_boat->throttle, 50.0f);
    set_precipitation(0, 0, 0, false);
    set_cloud_cover(0, 0);
}

// The scenery of a cruise, and of the start selection, comes through the
// scenery switch: the rocks and plants that stood on the ground of the
// scenery before are scattered on the ground of the new one.
void put_rocks_and_plants_on_a_hill() {
    for (array* a : {&scene.rocks, &scene.plants}) {
        a->in_range = 1;
        a->count = a->placed_count = 4;
        for (int32_t i = 0; i < 4; ++i)
            a->offsets[i] = {10.0f * static_cast<float>(i), 500.0f, -5.0f};
    }
}

void expect_rocks_and_plants_on_the_ground() {
    for (array* a : {&scene.rocks, &scene.plants}) {
        const vec3 p = a->world_position();
        for (int32_t i = 0; i < 4; ++i) {
            const vec3& o = a->offsets[i];
            float h = 0.0f;
            if (!get_elevation(p.x + o.x, p.z + o.z, &h))
                h = 0.0f;
            EXPECT_FLOAT_EQ(o.y, h - p.y) << i;
            EXPECT_FLOAT_EQ(o.x, 10.0f * static_cast<float>(i)) << i;  // each keeps its place
        }
    }
}

TEST_F(Cruise, TheCruiseSceneryScattersTheRocksAndPlantsOnItsGround) {
    start({});
    put_rocks_and_plants_on_a_hill();
    dir_.write("Sea.def", "[NULL]\n[NULL]\n512\n512\n5\n");
    ASSERT_TRUE(scene.load_cruise("Sea.def"));
    EXPECT_STREQ(current_scenery, "");
    expect_rocks_and_plants_on_the_ground();
}

TEST_F(Cruise, TheStartSelectionsSceneryScattersTheRocksAndPlantsOnItsGround) {
    start({});
    put_rocks_and_plants_on_a_hill();
    plat::copy_bounded(start_boat_name, "Test");
    plat::copy_bounded(start_scenery_name, "Nowhere");  // not installed: the open sea
    ASSERT_TRUE(scene.load_cruise(""));
    EXPECT_STREQ(current_scenery, "Nowhere");
    EXPECT_EQ(scene.boat_count, 1);
    expect_rocks_and_plants_on_the_ground();
    plat::copy_bounded(start_boat_name, "[NULL]");
    plat::copy_bounded(start_scenery_name, "[NULL]");
}

TEST_F(Cruise, ValuesOutOfRangeAreClampedAndShortFilesKeepWhatWasRead) {
    start({});
    cruise_file c;
    c.own_boat = "Test";
    c.centre_column = 512;
    c.centre_row = 512;
    c.brightness = 0.1f;
    c.cloud_cover = 12;
    c.states = {{0, 0.0f, 0}};
    c.brightness2 = 9.0f;
    c.particles_density = -3;
    c.plants_density = 9999;
    c.rocks_density = 100;
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Wild.def", text);
    ASSERT_TRUE(scene.load_cruise("Wild.def"));
    EXPECT_EQ(get_cloud_cover(), 8);
    EXPECT_EQ(scene.sea.brightness, 2.5f);  // item 50 as item 19
    EXPECT_EQ(particles_density, 0);
    EXPECT_EQ(plants_density, 512);
    EXPECT_EQ(rocks_density, 100);

    // Cut in the middle of the tag block: the boats and the route stay.
    c.boats.push_back({"Other", 5.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0});
    c.states.push_back({cruise_anchored, 0.0f, 0});
    c.waypoints = {{100.0f, 200.0f}};
    c.rocks_density = 7;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    const size_t tag = text.find(cruise_tag);
    dir_.write("Short.def", text.substr(0, tag + std::strlen(cruise_tag) + 1 + 4));
    set_rocks_density(100);
    ASSERT_TRUE(scene.load_cruise("Short.def"));
    EXPECT_EQ(scene.boat_count, 2);
    EXPECT_EQ(waypoint_count, 1);
    EXPECT_EQ(waypoint_x[0], 100.0f);
    EXPECT_EQ(scene.boats[1]->anchored, 0);  // its record was cut off
    EXPECT_EQ(rocks_density, 100);
    set_cloud_cover(0, 0);
}

TEST_F(Cruise, SavingKeepsTheOldFileWhenItCannotWriteANewOne) {
    // Before the scene runs there is nothing to keep.
    dir_.write("Keep.def", "old\n");
    EXPECT_FALSE(scene.save_cruise("Keep.def", "x"));
    start({"Test", "Other"});
    scene.board_boat(0);
    plat::copy_bounded(current_scenery, "Two Words");
    EXPECT_FALSE(scene.save_cruise("Keep.def", "x"));
    EXPECT_EQ(read("Keep.def"), "old\n");
    current_scenery[0] = '\0';
    // A folder in the way of the file: the write fails, nothing is left.
    fs::create_directory("Dir.def");
    EXPECT_FALSE(scene.save_cruise("Dir.def", "x"));
    EXPECT_TRUE(fs::is_directory("Dir.def"));
    EXPECT_FALSE(dir_.exists("Dir.def.tmp"));
    EXPECT_FALSE(scene.save_cruise("../Out.def", "x"));
    // A boat whose name is not one word is left out; the others keep
    // their order.
    plat::copy_bounded(scene.boats[1]->name, "My Boat");
    ASSERT_TRUE(scene.save_cruise("Keep.def", "x"));
    const cruise_file r = parse_cruise(read("Keep.def"));
    EXPECT_EQ(r.own_boat, "Test");
    EXPECT_TRUE(r.boats.empty());
    EXPECT_EQ(r.states.size(), 1u);
    EXPECT_FALSE(dir_.exists("Keep.pt1"));
}

// The last cruise's files: the cruise and three track files.
std::vector<std::string> last_cruise_files() {
    return {"# Last Cruise.def", "# Last Cruise.pt0", "# Last Cruise.pt1", "# Last Cruise.pt2"};
}

// A stop (as a kill) at every write, rename and removal of a save that
// replaces a cruise of three boats by one of two: once the next reader has
// finished what was cut off, the folder holds the old cruise with all its
// tracks or the new one with all of its, never a mix.
TEST_F(Cruise, AKillAtAnyStepOfTheSaveLeavesOneWholeCruise) {
    start({"Test", "Other", "Test"});
    scene.board_boat(0);
    for (int i = 0; i < 3; ++i) {
        scene.boats[i]->track_count = 1;
        scene.boats[i]->track[0].a = static_cast<float>(i + 1);
    }
    const std::string path = "# Last Cruise.def";
    ASSERT_TRUE(scene.save_cruise(path.c_str(), "old"));
    std::vector<std::string> old_files;
    for (const std::string& n : last_cruise_files())
        old_files.push_back(read(n));
    scene.remove_boat(2);
    for (int i = 0; i < 2; ++i)
        scene.boats[i]->track[0].a = static_cast<float>(i + 10);
    auto put_back_old = [&] {
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename().string().starts_with("# Last Cruise"))
                fs::remove(e.path());
        for (size_t i = 0; i < old_files.size(); ++i)
            dir_.write(last_cruise_files()[i], old_files[i]);
    };
    // The whole save once, for the new texts.
    ASSERT_TRUE(scene.save_cruise(path.c_str(), "new"));
    const std::string new_cruise = read(path), new_pt0 = read("# Last Cruise.pt0"), new_pt1 = read("# Last Cruise.pt1");
    EXPECT_FALSE(dir_.exists("# Last Cruise.pt2"));
    ASSERT_NE(new_pt0, old_files[1]);

    static int stop_at = 0, steps = 0;
    static std::vector<std::string> seen;
    cruise_save_stop = [](const std::string& step) {
        seen.push_back(step);
        return ++steps == stop_at;
    };
    bool old_seen = false, new_seen = false;
    for (stop_at = 1;; ++stop_at) {
        SCOPED_TRACE("stop at step " + std::to_string(stop_at));
        put_back_old();
        steps = 0;
        seen.clear();
        const bool saved = scene.save_cruise(path.c_str(), "new");
        const bool cut = steps >= stop_at;
        EXPECT_EQ(saved, !cut);
        // The next start reads the last cruise: it finishes what was cut off.
        stop_at = -stop_at;
        EXPECT_TRUE(finish_cruise_save(path));
        stop_at = -stop_at;
        if (read(path) == old_files[0]) {
            old_seen = true;
            for (size_t i = 1; i < old_files.size(); ++i)
                EXPECT_EQ(read(last_cruise_files()[i]), old_files[i]) << last_cruise_files()[i];
        } else {
            new_seen = true;
            EXPECT_EQ(read(path), new_cruise);
            EXPECT_EQ(read("# Last Cruise.pt0"), new_pt0);
            EXPECT_EQ(read("# Last Cruise.pt1"), new_pt1);
            EXPECT_FALSE(dir_.exists("# Last Cruise.pt2"));
        }
        for (const auto& e : fs::directory_iterator("."))
            EXPECT_FALSE(e.path().filename().string().ends_with(".new")) << e.path();
        if (!cut)
            break;
        ASSERT_LT(stop_at, 100);
    }
    cruise_save_stop = nullptr;
    EXPECT_TRUE(old_seen);
    EXPECT_TRUE(new_seen);
    // Every kind of step was cut at least once.
    bool renamed = false, removed = false;
    for (const std::string& step : seen) {
        renamed = renamed || step.starts_with("rename ");
        removed = removed || step.starts_with("unlink ");
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(removed);
}

// A scenery name that cannot be written as one word: the save is refused,
// the old cruise keeps all its tracks (a write that fails is
// CruiseSave.AWriteThatFailsKeepsTheOldCruise).
TEST_F(Cruise, ASaveThatCannotBeWrittenKeepsTheOldCruiseWhole) {
    start({"Test", "Other"});
    scene.board_boat(0);
    scene.boats[1]->track_count = 1;
    scene.boats[1]->track[0].a = 5.0f;
    const char* path = "# Last Cruise.def";
    ASSERT_TRUE(scene.save_cruise(path, "old"));
    const std::string cruise = read(path), pt0 = read("# Last Cruise.pt0"), pt1 = read("# Last Cruise.pt1");
    scene.boats[1]->track[0].a = 6.0f;
    plat::copy_bounded(current_scenery, "my isle");
    EXPECT_FALSE(scene.save_cruise(path, "new"));
    current_scenery[0] = '\0';
    EXPECT_EQ(read(path), cruise);
    EXPECT_EQ(read("# Last Cruise.pt0"), pt0);
    EXPECT_EQ(read("# Last Cruise.pt1"), pt1);
    EXPECT_FALSE(dir_.exists("# Last Cruise.pt0.new"));
    EXPECT_FALSE(dir_.exists("# Last Cruise.def.new"));
}

// The start of a cruise from the start screen: the last cruise when there
// is one, else the start selection; a cruise asked for later that cannot
// be read leaves the scene as it was.
TEST_F(Cruise, AStartWithoutItsFileSailsTheStartSelection) {
    start({});
    plat::copy_bounded(start_boat_name, "Test");
    plat::copy_bounded(start_scenery_name, "[NULL]");
    request_cruise_load("# Last Cruise.def");
    EXPECT_TRUE(serve_cruise_load());
    ASSERT_EQ(scene.boat_count, 1);
    EXPECT_EQ(scene.own_boat, scene.boats[0]);
    EXPECT_STREQ(scene.boats[0]->name, "Test");
    request_cruise_load("Gone.def");
    EXPECT_FALSE(serve_cruise_load());
    EXPECT_EQ(scene.boat_count, 1);
    EXPECT_FALSE(serve_cruise_load());  // nothing asked
    // A cruise that exists replaces the scene.
    scene.own_boat->body_frame->set_position(40.0f, 0.0f, 50.0f);
    ASSERT_TRUE(save_cruise("Here.def", "here"));
    scene.add_boat("Other");
    request_cruise_load("Here.def");
    EXPECT_TRUE(serve_cruise_load());
    ASSERT_EQ(scene.boat_count, 1);
    EXPECT_EQ(scene.own_boat->body_frame->local_position().z, 50.0f);
    plat::copy_bounded(start_boat_name, "[NULL]");
    plat::copy_bounded(start_scenery_name, "[NULL]");
}

// A cruise saved in rain and thunder under high and low cloud, chasing its
// boat with the compass panel open, comes back so (the version this program
// writes keeps these items as the older one did).
TEST_F(Cruise, TheWeatherTheViewAndTheOpenPanelComeBackAsSaved) {
    start({"Test"});
    scene.board_boat(0);
    set_cloud_cover(3, 5);
    set_precipitation(512, 0, 0, true);
    scene.place_view(false);
    select_panel(2);
    ASSERT_EQ(open_panel, 2);
    ASSERT_EQ(main_camera.parent, nullptr);
    ASSERT_TRUE(scene.save_cruise("Rain.def", "rain"));
    const cruise_file written = parse_cruise(read("Rain.def"));
    EXPECT_EQ(written.version, 7);
    EXPECT_EQ(written.effects, cruise_rain | cruise_thunder);
    EXPECT_EQ(written.camera_on_board, 0);
    EXPECT_EQ(written.open_panel, 2);
    // A dry day on board with the panel closed, then the cruise again.
    set_cloud_cover(0, 0);
    set_precipitation(0, 0, 0, false);
    select_panel(2);
    scene.pilot_view();
    ASSERT_EQ(open_panel, 0);
    ASSERT_TRUE(scene.load_cruise("Rain.def"));
    ASSERT_NE(scene.own_boat, nullptr);
    EXPECT_GT(rain_intensity, 1.0f);
    EXPECT_EQ(hail_intensity, 0.0f);
    EXPECT_TRUE(get_thunder());
    EXPECT_EQ(get_cloud_value(), 3);
    EXPECT_EQ(get_cloud_cover(), 5);
    EXPECT_EQ(main_camera.parent, nullptr);  // chasing the boat
    EXPECT_EQ(main_camera.target, scene.own_boat->eye_frame);
    EXPECT_EQ(open_panel, 2);
    // Saved on board, dry, with no panel: so it comes back too.
    set_precipitation(0, 0, 0, false);
    select_panel(2);
    scene.pilot_view();
    ASSERT_TRUE(scene.save_cruise("Dry.def", "dry"));
    set_precipitation(512, 255, 0, true);
    ASSERT_TRUE(scene.load_cruise("Dry.def"));
    EXPECT_EQ(rain_intensity, 0.0f);
    EXPECT_EQ(hail_intensity, 0.0f);
    EXPECT_FALSE(get_thunder());
    EXPECT_EQ(main_camera.parent, scene.own_boat->eye_frame);
    EXPECT_EQ(open_panel, 0);
    set_cloud_cover(0, 0);
}

// A speed in a cruise beyond what the boat could reach (999.99 m/s, as a
// hostile file gives) is taken at the boat's reach; a minute of frames
// later every boat, the camera and the map centre are finite and the save
// that follows holds its scenery and a centre in the grid.
TEST_F(Cruise, ASpeedBeyondTheBoatsReachIsTakenAtItsReach) {
    start({});
    cruise_file c;
    c.scenery = "Nowhere";
    c.own_boat = "Test";
    c.centre_column = 512;
    c.centre_row = 512;
    c.own_speed = 999.99f;
    c.boats.push_back({"Other", 30.0f, 0.0f, 40.0f, 1.0f, -999.99f, 0});
    c.states = {{0, 100.0f, 0}, {0, 0.0f, 0}};
    std::string text, error;
    ASSERT_TRUE(format_cruise(c, text, error)) << error;
    dir_.write("Fast.def", text);
    log_clear();
    ASSERT_TRUE(scene.load_cruise("Fast.def"));
    ASSERT_EQ(scene.boat_count, 2);
    boat& own = *scene.own_boat;
    boat& other = *scene.boats[1];
    EXPECT_GT(own.speed, 5.0f);
    EXPECT_LT(own.speed, 150.0f);
    EXPECT_LT(other.speed, -5.0f);
    EXPECT_GT(other.speed, -150.0f);
    EXPECT_NE(std::strstr(log_text, "item 12: speed 999.99 m/s is beyond the"), nullptr) << log_text;
    EXPECT_NE(std::strstr(log_text, "item 28: speed -999.99 m/s is beyond the"), nullptr) << log_text;
    auto finite = [](const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (int f = 0; f < 600; ++f) {
        tick_ms += 100;
        smoothed_step = 0.1f;
        sim_step = time_scale * smoothed_step;
        scene.update();
    }
    for (boat* b : {&own, &other}) {
        EXPECT_TRUE(std::isfinite(b->speed)) << b->name;
        EXPECT_TRUE(finite(b->body_frame->world_position())) << b->name;
    }
    EXPECT_TRUE(finite(main_camera.world_position()));
    EXPECT_LT(std::abs(scene.land.centre_column - 512), 1000);
    EXPECT_LT(std::abs(scene.land.centre_row - 512), 1000);
    ASSERT_TRUE(scene.save_cruise("After.def", "after"));
    const cruise_file after = parse_cruise(read("After.def"));
    EXPECT_EQ(after.scenery, "Nowhere");
    ASSERT_TRUE(after.centre_column && after.centre_row);
    EXPECT_LE(std::fabs(*after.own_speed), 150.0f);
}

// The save never writes a place off the scenery: a map centre carried off
// the grid, or the open sea's "[NULL]" while a cruise runs, is logged and
// the place where the cruise last stood on its scenery is written. The
// reader refuses a centre off the grid: the land keeps its own.
TEST_F(Cruise, TheSaveWritesWhereTheCruiseLastStoodOnItsScenery) {
    start({"Test"});
    scene.board_boat(0);
    plat::copy_bounded(current_scenery, "Isle");
    scene.land.centre_column = 500;
    scene.land.centre_row = 430;
    scene.note_sane_place();
    struct row {
        const char* what;
        const char* scenery;
        int32_t column, row;
    };
    const row rows[] = {
        {"a centre carried off the grid", "Isle", -160000000, -320000000},
        {"the open sea", "", 700, 900},
        {"the open sea off the grid", "", 30000, -4000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::copy_bounded(current_scenery, r.scenery);
        scene.land.centre_column = r.column;
        scene.land.centre_row = r.row;
        log_clear();
        ASSERT_TRUE(scene.save_cruise("Exit.def", "exit"));
        const cruise_file saved = parse_cruise(read("Exit.def"));
        EXPECT_EQ(saved.scenery, "Isle");
        EXPECT_EQ(saved.centre_column, 500);
        EXPECT_EQ(saved.centre_row, 430);
        EXPECT_TRUE(saved.notes.empty());
        EXPECT_NE(std::strstr(log_text, "stands off its scenery"), nullptr) << log_text;
    }
    // On the scenery again: where it stands now.
    plat::copy_bounded(current_scenery, "Isle");
    scene.land.centre_column = 520;
    scene.land.centre_row = 410;
    ASSERT_TRUE(scene.save_cruise("Exit.def", "exit"));
    EXPECT_EQ(parse_cruise(read("Exit.def")).centre_column, 520);

    // A cruise of the open sea, which never stood on a scenery, stays one;
    // a centre off the grid is written as the grid's middle.
    dir_.write("Sea.def", "[NULL]\nTest\n488\n488\n7\n");
    ASSERT_TRUE(scene.load_cruise("Sea.def"));
    EXPECT_STREQ(current_scenery, "");
    scene.land.centre_column = 30000;
    ASSERT_TRUE(scene.save_cruise("Exit.def", "exit"));
    const cruise_file sea = parse_cruise(read("Exit.def"));
    EXPECT_EQ(sea.scenery, "");
    EXPECT_EQ(sea.centre_column, 512);
    EXPECT_EQ(sea.centre_row, 512);
    // Its arc-minute cell anywhere in the world (here 5 W, 30 N) comes back.
    scene.land.centre_column = -300;
    scene.land.centre_row = 1023 + 1800;
    ASSERT_TRUE(scene.save_cruise("Exit.def", "exit"));
    ASSERT_TRUE(scene.load_cruise("Exit.def"));
    EXPECT_STREQ(current_scenery, "");
    EXPECT_EQ(scene.land.centre_column, -300);
    EXPECT_EQ(scene.land.centre_row, 1023 + 1800);

    // Reading: a centre off the world is not read.
    scene.land.centre_column = 300;
    scene.land.centre_row = 310;
    dir_.write("Off.def", "[NULL]\nTest\n-160000000\n-320000000\n7\n");
    log_clear();
    ASSERT_TRUE(scene.load_cruise("Off.def"));
    EXPECT_EQ(scene.land.centre_column, 300);
    EXPECT_EQ(scene.land.centre_row, 310);
    EXPECT_NE(std::strstr(log_text, "outside the world, not read"), nullptr) << log_text;
    current_scenery[0] = '\0';
}

// Hostile files through the scene: each loads without harm, keeps the
// scene within its lists, and says what it refused in the log.
TEST_F(Cruise, HostileFilesLoadWithoutHarmAndAreLogged) {
    start({"Test", "Other", "Test"});
    scene.board_boat(1);
    add_waypoint(500.0f, 500.0f);
    ASSERT_TRUE(scene.save_cruise("Good.def", "good"));
    const std::string good = read("Good.def");
    std::vector<std::string> lines;
    {
        size_t from = 0;
        for (size_t at = good.find('\n'); at != std::string::npos; from = at + 1, at = good.find('\n', from))
            lines.push_back(good.substr(from, at - from));
    }
    auto with_line = [&](size_t line, const std::string& value) {
        std::string t;
        for (size_t i = 0; i < lines.size(); ++i)
            t += (i == line ? value : lines[i]) + "\n";
        return t;
    };
    struct row {
        const char* what;
        std::string text;
        const char* logged;
    };
    std::vector<row> rows = {
        {"own boat ../x", with_line(1, "../x"), "not a usable name"},
        {"boat a\\b", with_line(28, "a\\b"), "not a usable name"},
        {"control character", with_line(28, std::string("Te\x02st")), "not a usable name"},
        {"boats 2^31-1", with_line(27, "2147483647"), "the file ends here"},
        {"boats negative", with_line(27, "-2147483648"), "negative count"},
        {"NaN heading", with_line(10, "NaN"), "not a finite number"},
        {"scenery ..", with_line(0, ".."), "not a usable name"},
        {"wave height 1e36", with_line(26, "1e36"), "item 27: wave height 1e+36 out of range, dropped"},
        {"wind speed 1e30", with_line(25, "1e30"), "item 26: wind speed 1e+30 out of range, dropped"},
        {"time of day -5", with_line(20, "-5"), "item 21: time of day -5 out of range, dropped"},
        {"own speed 1e30", with_line(11, "1e30"), "item 12: speed 1e+30 out of range, dropped"},
        {"own speed 999.99", with_line(11, "999.99"), "item 12: speed 999.99 m/s is beyond the boat Other's reach"},
        {"own speed -999.99", with_line(11, "-999.99"), "item 12: speed -999.99 m/s is beyond the boat Other's"},
    };
    // Cut at every fifth line.
    for (size_t cut = 0; cut < lines.size(); cut += 5) {
        std::string t;
        for (size_t i = 0; i < cut; ++i)
            t += lines[i] + "\n";
        rows.push_back({"cut", t, cut < lines.size() - 2 ? "the file ends here" : ""});
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.what + std::string(" ") + std::to_string(r.text.size()));
        dir_.write("Bad.def", r.text);
        log_clear();
        ASSERT_TRUE(scene.load_cruise("Bad.def"));
        EXPECT_LE(scene.boat_count, scene_max_boats);
        EXPECT_LE(waypoint_count, route_capacity);
        for (int32_t i = 0; i < scene.boat_count; ++i) {
            ASSERT_NE(scene.boats[i], nullptr);
            EXPECT_TRUE(std::isfinite(scene.boats[i]->heading));
            EXPECT_GE(scene.boats[i]->tow_number, 0);
            EXPECT_LE(scene.boats[i]->tow_number, scene.boat_count);
        }
        if (r.logged[0])
            EXPECT_NE(std::strstr(log_text, r.logged), nullptr) << log_text;
        EXPECT_TRUE(weather_value_ok(weather_limits::wave_height, scene.sea.wave_height));
        EXPECT_TRUE(weather_value_ok(weather_limits::wind_speed, wind_speed));
        EXPECT_TRUE(weather_value_ok(weather_limits::time_of_day, time_of_day));
        if (scene.own_boat)
            EXPECT_LE(std::fabs(scene.own_boat->speed), scene.own_boat->speed_reach());
    }
    // The good file still loads whole afterwards.
    ASSERT_TRUE(scene.load_cruise("Good.def"));
    EXPECT_EQ(scene.boat_count, 3);
    EXPECT_STREQ(scene.boats[0]->name, "Other");
}

}  // namespace
