// The GPS unit's keys: page changes, cursor, pan and zoom, the ENTER
// actions; and the readout formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/clock.h"
#include "instruments/gps_draw.h"
#include "platform/locale_time.h"
#include "tests/instruments/gps_fixture.h"

using gps_test::gps_fixture;

namespace {

void press(std::initializer_list<const char*> keys) {
    // Each label goes to gps_press_button in the order given.
    for (const char* k : keys)
        gps_press_button(k);
}

}  // namespace

// Each row starts from a default page state, presses its keys and checks the page and return page;
// the cursor must be back at 0 afterwards.
TEST_F(gps_fixture, PageStateFollowsTheKeys) {
    struct row {
        std::initializer_list<const char*> keys;
        int32_t page, return_page;
    };
    // One NAV reaches Compass and four come back to Position; GOTO remembers Map as the return
    // page, and QUIT goes back to it.
    const row rows[] = {
        {{"NAV"}, gps_page_compass, gps_page_compass},
        {{"NAV", "NAV", "NAV", "NAV"}, gps_page_position, gps_page_position},
        {{"NAV", "NAV", "GOTO"}, gps_page_goto, gps_page_map},
        {{"NAV", "NAV", "GOTO", "QUIT"}, gps_page_map, gps_page_map},
        {{"NAV", "NAV", "GOTO", "MENU", "QUIT"}, gps_page_goto, gps_page_goto},
        {{"MENU", "NAV"}, gps_page_time, gps_page_time},
        {{"MARK", "NAV"}, gps_page_map, gps_page_map},
        {{"NAV", "ENTER"}, gps_page_compass, gps_page_compass},
        {{"NAV", "NAV", "NAV", "MENU", "v", "v", "v", "ENTER"}, gps_page_time, gps_page_time},
    };
    for (const row& r : rows) {
        gps_pages = gps_page_state{};
        press(r.keys);
        // An initializer_list cannot be streamed, so the message names the first key and the key
        // count.
        EXPECT_EQ(gps_pages.page, r.page) << *r.keys.begin() << " ... (" << r.keys.size() << " keys)";
        EXPECT_EQ(gps_pages.return_page, r.return_page);
        EXPECT_EQ(gps_pages.cursor, 0);
    }
}

TEST_F(gps_fixture, PanOnTheMapAndQuitBringsTheBoatBack) {
    press({"NAV", "NAV"});  // Map, 1 nm
    press({"^", ">", ">"});
    // At the 1 nm zoom each arrow pans half a mile: one "^" gives 926 and two ">" give 1852.
    EXPECT_FLOAT_EQ(gps_state.pan_z, 926.0f);
    EXPECT_FLOAT_EQ(gps_state.pan_x, 1852.0f);
    // GOTO then QUIT returns to Map and clears the pan.
    press({"GOTO", "QUIT"});
    EXPECT_EQ(gps_pages.page, gps_page_map);
    EXPECT_FLOAT_EQ(gps_state.pan_x, 0.0f);
    EXPECT_FLOAT_EQ(gps_state.pan_z, 0.0f);
    // Off the Map page the arrows do not pan.
    press({"NAV", "<", "^"});
    EXPECT_FLOAT_EQ(gps_state.pan_x, 0.0f);
    EXPECT_FLOAT_EQ(gps_state.pan_z, 0.0f);
}

// The zoom index starts at 4; six Z IN presses stop at index 0 (0.1) and twenty Z OUT presses stop
// at 13 (200).
TEST_F(gps_fixture, ZoomStopsAtTheTableEndsAndOnlyOnTheMap) {
    press({"Z IN"});
    EXPECT_EQ(gps_state.chart_zoom_index, 4);  // not on Position
    press({"NAV", "NAV"});
    for (int i = 0; i < 6; ++i)
        press({"Z IN"});
    EXPECT_EQ(gps_state.chart_zoom_index, 0);
    EXPECT_FLOAT_EQ(gps_state.chart_zoom, 0.1f);
    for (int i = 0; i < 20; ++i)
        press({"Z OUT"});
    EXPECT_EQ(gps_state.chart_zoom_index, 13);
    EXPECT_FLOAT_EQ(gps_state.chart_zoom, 200.0f);
    press({"v"});
    // The pan step scales with the zoom: "v" moves z by -200 × 0.5 × 1852.
    EXPECT_FLOAT_EQ(gps_state.pan_z, -200.0f * 0.5f * 1852.0f);
}

// MARK then ENTER appends a waypoint at the boat's cell, 512 + 500/1852 and 512 + 700/1852,
// without making it the target, so bearing and distance show dashes.
TEST_F(gps_fixture, MarkAddsTheNextLetterWithoutATarget) {
    world.set_position(500, 0, 700, 0);
    update_gps();
    press({"MARK", "ENTER"});
    ASSERT_EQ(world.route_count(), 1);
    EXPECT_NEAR(world.columns[0], 512.0f + 500.0f / 1852.0f, 1e-4f);
    EXPECT_NEAR(world.rows[0], 512.0f + 700.0f / 1852.0f, 1e-4f);
    EXPECT_EQ(gps_state.next_waypoint, 0);
    char text[32];
    gps_bearing_text(text, sizeof text);
    EXPECT_STREQ(text, "BRG --- ~");
    gps_distance_text(text, sizeof text);
    EXPECT_STREQ(text, "DST --- nm");
    // GOTO, then the cursor on "WPT A": the target.
    press({"GOTO", "v", "ENTER"});
    EXPECT_EQ(gps_state.next_waypoint, 1);
    update_gps();
    EXPECT_STREQ(gps_state.waypoint_name, "A");
}

// Under way north, GOTO then ENTER drops a man-overboard waypoint one boat length (100) astern and
// targets it, so the bearing is about π.
TEST_F(gps_fixture, ManOverboardMarksAStern) {
    world.set_position(0, 0, 0, 0);
    update_gps();
    sail(5, 0.0f, 1.0f);  // under way north
    press({"GOTO", "ENTER"});
    ASSERT_EQ(world.route_count(), 1);
    EXPECT_EQ(gps_state.next_waypoint, 1);
    update_gps();
    EXPECT_NEAR(gps_state.distance, 100.0f, 0.1f);
    EXPECT_NEAR(std::fabs(gps_state.bearing), 3.14159265f, 1e-3f);  // astern: south
    // With an own boat, the boat takes the target too.
    world.has_own_boat = true;
    // With an own boat of length 250, the next mark lies 250 astern and becomes the target for
    // both the GPS and the own boat.
    world.boat_length = 250.0f;
    press({"GOTO", "ENTER"});
    EXPECT_EQ(world.own_next, 2);
    EXPECT_EQ(gps_state.next_waypoint, 2);
    update_gps();
    EXPECT_NEAR(gps_state.distance, 250.0f, 0.1f);
}

TEST_F(gps_fixture, TheGotoCursorIsClampedToTheRouteAtEnter) {
    for (int i = 0; i < 3; ++i)
        world.add_world_waypoint(100.0f * i, 1000);
    // Five "v" presses with three waypoints: ENTER clamps the cursor to 3.
    press({"GOTO", "v", "v", "v", "v", "v", "ENTER"});
    EXPECT_EQ(gps_state.next_waypoint, 3);  // C, not a waypoint past the route
    EXPECT_EQ(world.route_count(), 3);      // and no MOB either
}

TEST_F(gps_fixture, MenuEntries) {
    update_gps();
    sail(50, 0.0f, 2.0f);
    world.add_world_waypoint(0, 1000);
    world.add_world_waypoint(0, 2000);
    world.add_world_waypoint(0, 3000);
    // Deleting waypoint 3 while it is the target moves the target back to 2.
    gps_state.next_waypoint = 3;
    gps_state.elapsed = 12;
    press({"MENU", "v", "v", "ENTER"});  // DELETE WPT
    EXPECT_EQ(world.route_count(), 2);
    EXPECT_EQ(gps_state.next_waypoint, 2);
    press({"MENU", "v", "v", "v", "ENTER"});  // ELAPSE RESET
    EXPECT_FLOAT_EQ(gps_state.elapsed, 0.0f);
    press({"MENU", "v", "v", "v", "v", "ENTER"});  // TRIP RESET
    EXPECT_FLOAT_EQ(gps_state.trip, 0.0f);
    press({"MENU", "ENTER"});  // CLEAR GOTO
    EXPECT_EQ(gps_state.next_waypoint, 0);
    press({"MENU", "v", "ENTER"});  // BACKTRACK
    // The route was at 1000 and 2000; after BACKTRACK the first waypoint is the one at 2000, so
    // the route was reversed.
    EXPECT_NEAR(world.rows[0], 512.0f + 2000.0f / 1852.0f, 1e-4f);
    ASSERT_GT(gps_state.track_count, 2);
    press({"MENU", "v", "v", "v", "v", "v", "ENTER"});  // CLEAR TRACK
    EXPECT_EQ(gps_state.track_count, 0);
    // CLEAR TRACK empties the track and asks the world to restart its boat tracks once.
    EXPECT_EQ(world.tracks_restarted, 1);
    // CLEAR ALL, with the cursor pressed past the last entry.
    sail(30, 0.0f, 2.0f);
    gps_state.next_waypoint = 1;
    // Nine presses run past the last entry, so the cursor rests on CLEAR ALL, which clears route,
    // target, track and trip and restarts the tracks a second time.
    press({"MENU", "v", "v", "v", "v", "v", "v", "v", "v", "v", "ENTER"});
    EXPECT_EQ(world.route_count(), 0);
    EXPECT_EQ(gps_state.next_waypoint, 0);
    EXPECT_EQ(gps_state.track_count, 0);
    EXPECT_FLOAT_EQ(gps_state.trip, 0.0f);
    EXPECT_EQ(world.tracks_restarted, 2);
}

// The input is in radians; -0.4° truncates to 0 with no wrap, while -1.2° truncates to -1 and
// wraps to 359; NaN shows 0.
TEST(gps_formats, DegreesTruncateTowardZeroBeforeTheWrap) {
    const struct {
        float degrees;
        int32_t shown;
    } rows[] = {{-0.4f, 0}, {-1.2f, 359}, {0.0f, 0}, {359.9f, 359}, {90.5f, 90}};
    for (const auto& r : rows)
        EXPECT_EQ(gps_whole_degrees(r.degrees / 57.29578f), r.shown) << r.degrees;
    EXPECT_EQ(gps_whole_degrees(std::nanf("")), 0);
}

TEST(gps_formats, LatitudeAndLongitudeInDegreesMinutesSeconds) {
    char s[32];
    gps_format_latitude(-43.5125f, s, sizeof s);  // chart y negative: north
    // 43.5125° is 43° and 30.75', and 0.75' is 45".
    EXPECT_STREQ(s, "43:30:45N");
    gps_format_latitude(12.25f, s, sizeof s);
    EXPECT_STREQ(s, "12:15:00S");
    gps_format_longitude(5.0101f, s, sizeof s);
    // 0.0101° is 0.606', giving 0' and 36", with degrees padded to two digits.
    EXPECT_STREQ(s, "05:00:36E");
    gps_format_longitude(-0.5f, s, sizeof s);
    EXPECT_STREQ(s, "00:30:00W");
}

TEST(gps_formats, WaypointLettersStayVisible) {
    // Waypoint n gets the character '@' + n, so 27 is '[' and 62 is '~'.
    EXPECT_EQ(gps_waypoint_letter(1), 'A');
    EXPECT_EQ(gps_waypoint_letter(26), 'Z');
    EXPECT_EQ(gps_waypoint_letter(27), '[');
    EXPECT_EQ(gps_waypoint_letter(62), '~');
    EXPECT_EQ(gps_waypoint_letter(63), '#');  // code 127 draws nothing
}

TEST_F(gps_fixture, TimeReadouts) {
    char s[64];
    gps_time_to_go_text(s, sizeof s);
    EXPECT_STREQ(s, "TTG   --:--:--");
    gps_state.next_waypoint = 1;
    gps_state.speed = 0;
    gps_state.distance = 1852.0f;
    gps_time_to_go_text(s, sizeof s);
    // With speed 0 and 1852 to go, the expected time to go is 1852:00:00.
    EXPECT_STREQ(s, "TTG   1852:00:00");
    // 23:30 with an hour to go: 00:30 (the locale's time, "C" here).
    const float saved = time_of_day;
    // 3600 at speed 1 takes one hour, so 23.5 h wraps to 00:30.
    time_of_day = 23.5f;
    gps_state.speed = 1.0f;
    gps_state.distance = 3600.0f;
    char clock[120];
    plat::format_locale_time(0, 30, 0, clock, sizeof clock);
    gps_arrival_text(s, sizeof s);
    EXPECT_EQ(std::string(s), std::string("ETE   ") + clock);
    // The "C" locale formats that arrival as 00:30:00.
    EXPECT_STREQ(plat::format_locale_time(0, 30, 0, clock, sizeof clock, "C") ? clock : "", "00:30:00");
    // time_of_day is global, so it is restored before the remaining checks.
    time_of_day = saved;
    // 3725.5 s is 1 h 2 min 5 s; the half second is dropped.
    gps_state.elapsed = 3725.5f;
    gps_elapsed_text(s, sizeof s);
    EXPECT_STREQ(s, "ELAPSE   01:02:05");
    // 5 per second is 5 × 3600 / 1852 ≈ 9.72 knots, shown as 9.
    gps_state.speed = 5.0f;
    gps_speed_text(s, sizeof s);
    EXPECT_STREQ(s, "SPD 9 kt");
    // 2778 / 1852 = 1.50 nautical miles.
    gps_state.distance = 2778.0f;
    gps_distance_text(s, sizeof s);
    EXPECT_STREQ(s, "DST  1.50 nm");
}
