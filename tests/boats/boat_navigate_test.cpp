// The autopilot: heading hold off the wind, the route with its capture
// radius, passing, the end of the route and the loop, the side offset, and
// a waypoint number the route no longer has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/world_boats.h"
#include "tests/boats/motion_fixture.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

float wrap(float a) { return std::remainder(a, 2.0f * pi); }

// A 10 m motor boat (hull size 10) with a rudder.
const char* motor_cfg =
    "0 has_sails\n1 has_engine\n20 boat_length\n1 boat_alt\n2000 mass\n1 cross_section_sur\n"
    "1 has_rudder\n0.5 rudder_area\n1 keel_area\n0 bridge_x\n2 bridge_y\n0 bridge_z\n";
// A small sloop.
const char* sloop_cfg =
    "1 has_sails\n1 has_engine\n20 boat_length\n1 boat_alt\n2000 mass\n20 sur_sailb\n10 sur_sails\n"
    "2 keel_area\n0.5 rudder_area\n0 bridge_x\n2 bridge_y\n0 bridge_z\n";
const vec3 lo{-1.5f, -1, -5}, hi{1.5f, 1, 5};

class BoatNavigate : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        saved_options_ = options;
        saved_tick_ = tick_ms;
        saved_count_ = waypoint_count;
        std::copy(waypoint_x, waypoint_x + route_capacity, saved_x_);
        std::copy(waypoint_y, waypoint_y + route_capacity, saved_y_);
        std::copy(waypoint_turn, waypoint_turn + route_capacity, saved_turn_);
        std::copy(waypoint_flags, waypoint_flags + route_capacity, saved_flags_);
        saved_land_ = world_land;
        world_land = nullptr;
        waypoint_count = 0;
        std::fill(waypoint_turn, waypoint_turn + route_capacity, 0.0f);
        std::fill(waypoint_flags, waypoint_flags + route_capacity, uint8_t{0});
        map_cell_size = 100.0f;  // the capture radius is 1 cell for a 10 m boat
        options.round_waypoints = 0;
        options.loop_waypoints = 0;
        std::memset(navigation_text, 0, sizeof navigation_text);
        std::memset(status_text, 0, sizeof status_text);
    }
    void TearDown() override {
        options = saved_options_;
        tick_ms = saved_tick_;
        waypoint_count = saved_count_;
        std::copy(saved_x_, saved_x_ + route_capacity, waypoint_x);
        std::copy(saved_y_, saved_y_ + route_capacity, waypoint_y);
        std::copy(saved_turn_, saved_turn_ + route_capacity, waypoint_turn);
        std::copy(saved_flags_, saved_flags_ + route_capacity, waypoint_flags);
        world_land = saved_land_;
        boat_motion_fixture::TearDown();
    }
    // Waypoint n at metres east and north of the map centre.
    static void set_waypoint(int n, float east, float north) {
        waypoint_x[n - 1] = get_map_center_x() + east / map_cell_size;
        waypoint_y[n - 1] = get_map_center_y() + north / map_cell_size;
        waypoint_count = std::max(waypoint_count, n);
    }
    // One navigation step with the boat put at (east, north).
    void navigate_at(float east, float north) {
        b->body_frame->set_position(east, b->body_frame->local.m[3][1], north);
        b->navigate();
    }
    option_set saved_options_;
    uint32_t saved_tick_ = 0;
    int32_t saved_count_ = 0;
    float saved_x_[route_capacity] = {}, saved_y_[route_capacity] = {}, saved_turn_[route_capacity] = {};
    uint8_t saved_flags_[route_capacity] = {};
    land* saved_land_ = nullptr;
};

// Under power the autopilot steers to a waypoint off the bow and passes it:
// the own boat's navigation line says so, the route ends, the boat holds
// its heading and the finish shows.
TEST_F(BoatNavigate, OneWaypointRouteEndsWithDestinationReached) {
    load(motor_cfg, lo, hi);
    b->is_own = 1;
    b->auto_pilot = 1;
    b->throttle = 100;
    set_waypoint(1, 200, 500);
    b->next_waypoint = 1;
    float closest = 1e9f;
    int frames = 0;
    for (; frames < 6000 && b->next_waypoint != 0; ++frames) {
        tick_ms += 20;
        frame_step();
        if (b->next_waypoint)
            closest = std::min(closest, b->waypoint_distance);
    }
    EXPECT_EQ(b->next_waypoint, 0);
    EXPECT_LT(closest, 0.5f);  // it went for the waypoint, not just near it
    EXPECT_STREQ(navigation_text, "Destination reached");
    EXPECT_STREQ(status_text, "Boat 1 finished");
    EXPECT_EQ(b->horn_until_ms, tick_ms + 1000);
    EXPECT_NEAR(b->autopilot_course, b->heading, 0.05f);
    EXPECT_NEAR(b->waypoint_distance_nm, b->waypoint_distance * 100.0f / 1852.0f, 1e-5f);
    // Then heading hold: the course it had.
    const float course = b->autopilot_course;
    for (int i = 0; i < 250; ++i)
        frame_step();
    EXPECT_NEAR(wrap(b->heading - course), 0.0f, 0.1f);
}

// Circling the waypoint inside the capture radius never passes it;
// neither does circling outside it. Leaving from inside does, even slowly.
TEST_F(BoatNavigate, CirclingNeverPasses) {
    load(motor_cfg, lo, hi);
    b->auto_pilot = 1;
    set_waypoint(1, 1000, 1000);
    for (const float r : {50.0f, 99.0f, 150.0f}) {
        b->next_waypoint = 1;
        b->previous_waypoint_distance = 1e30f;
        for (int i = 0; i < 720; ++i) {
            const float a = i * pi / 180.0f;
            navigate_at(1000 + r * std::sin(a), 1000 + r * std::cos(a));
        }
        EXPECT_EQ(b->next_waypoint, 1) << r;
    }
    navigate_at(1000, 1030);
    navigate_at(1000, 1020);
    EXPECT_EQ(b->next_waypoint, 1);  // closing in
    navigate_at(1000, 1010);
    navigate_at(1000, 980);
    EXPECT_EQ(b->next_waypoint, 0);  // moving away inside the radius
    // Drifting away by 5 mm a step passes once 1 cm from the closest point.
    b->next_waypoint = 1;
    b->previous_waypoint_distance = 1e30f;
    int steps = 0;
    for (float north = 1000.0f; b->next_waypoint == 1 && steps < 20; north -= 0.005f, ++steps)
        navigate_at(1000, north);
    EXPECT_EQ(b->next_waypoint, 0);
    EXPECT_GE(steps, 3);
    EXPECT_LE(steps, 5);
}

// Heading hold straight into the wind settles 1 rad off it; with the option
// off it keeps the course.
TEST_F(BoatNavigate, HeadingHoldIntoTheWindSettlesOneRadianOff) {
    load(sloop_cfg, lo, hi);
    set_wind(8.0f, 0.0f);  // blowing to the north: from the south, pi
    b->auto_pilot = 1;
    b->auto_sail = 1;
    b->autopilot_course = pi;
    b->body_frame->set_orientation(-pi / 2, 0, 0);  // heading west, on the beam
    run(3000);  // 60 s
    EXPECT_NEAR(wrap(b->heading - (pi + 1.0f)), 0.0f, 0.1f);
    EXPECT_GT(b->speed, 0.5f);
    // The command is that of the 1 rad target, whichever side the course
    // lies on.
    struct hold_case {
        float course, target;
    };
    for (const hold_case c : {hold_case{pi + 0.5f, pi + 1.0f}, hold_case{pi - 0.5f, pi - 1.0f},
                              hold_case{pi - 0.999f, pi - 1.0f}, hold_case{pi + 1.5f, pi + 1.5f},
                              hold_case{0.0f, 0.0f}}) {
        b->autopilot_course = c.course;
        b->navigate();
        EXPECT_NEAR(b->autopilot_command, std::sin(c.target - b->heading), 1e-5f) << c.course;
    }
    options.avoid_sailing_into_wind = 0;
    b->autopilot_course = pi;
    b->navigate();
    EXPECT_NEAR(b->autopilot_command, std::sin(pi - b->heading), 1e-5f);
    // A motor boat, or a submerged one, never minds the wind.
    options.avoid_sailing_into_wind = 1;
    b->submerged = 1;
    b->navigate();
    EXPECT_NEAR(b->autopilot_command, std::sin(pi - b->heading), 1e-5f);
    b->submerged = 0;
    // Going astern: full opposite rudder. Without the autopilot: nothing.
    b->speed = -1.0f;
    b->navigate();
    EXPECT_EQ(b->autopilot_command, -1.5f);
    b->auto_pilot = 0;
    b->navigate();
    EXPECT_EQ(b->autopilot_command, 0.0f);
}

// After the last waypoint: the route ends, or with "Loop waypoints" starts
// again after the last marker.
TEST_F(BoatNavigate, LastWaypointAndLoop) {
    load(motor_cfg, lo, hi);
    b->auto_pilot = 1;
    b->is_own = 1;
    set_waypoint(1, 0, 1000);
    set_waypoint(2, 1000, 1000);
    set_waypoint(3, 1000, 0);
    auto pass_third = [&] {
        b->next_waypoint = 3;
        b->previous_waypoint_distance = 1e30f;
        navigate_at(1000, 20);
        navigate_at(1000, -40);
    };
    struct loop_case {
        uint8_t loop;
        int marker;  // waypoint with the marker, 0 none
        int32_t next;
        const char* line;
    };
    for (const loop_case c : {loop_case{0, 0, 0, "Destination reached"}, loop_case{1, 0, 1, "Waypoint C"},
                              loop_case{1, 1, 2, "Waypoint C"}, loop_case{1, 3, 1, "Waypoint C"}}) {
        options.loop_waypoints = c.loop;
        std::fill(waypoint_flags, waypoint_flags + route_capacity, uint8_t{0});
        if (c.marker)
            waypoint_flags[c.marker - 1] = 1;
        pass_third();
        EXPECT_EQ(b->next_waypoint, c.next) << int(c.loop) << c.marker;
        EXPECT_STREQ(navigation_text, c.line);
    }
    // A waypoint passed before the last: on to the next.
    b->next_waypoint = 1;
    b->previous_waypoint_distance = 1e30f;
    navigate_at(10, 1000);
    navigate_at(-30, 1000);
    EXPECT_EQ(b->next_waypoint, 2);
    EXPECT_STREQ(navigation_text, "Waypoint A");
    // Another boat passes silently but still finishes.
    b->is_own = 0;
    options.loop_waypoints = 0;
    std::memset(navigation_text, 0, sizeof navigation_text);
    b->slot_index = 4;
    pass_third();
    EXPECT_EQ(b->next_waypoint, 0);
    EXPECT_STREQ(navigation_text, "");
    EXPECT_STREQ(status_text, "Boat 5 finished");
}

// "Round waypoints" steers at a side offset R / max(2R, d) on the side of
// the turn; without it straight at the waypoint. Inside the radius the
// target holds.
TEST_F(BoatNavigate, SideOffsetAndTargetInsideTheRadius) {
    load(motor_cfg, lo, hi);
    b->auto_pilot = 1;
    set_waypoint(1, 0, 1000);  // 10 cells north: R / d = 0.1
    struct offset_case {
        uint8_t round;
        float turn, target;
    };
    for (const offset_case c : {offset_case{0, 1.0f, 0.0f}, offset_case{1, 1.0f, 0.1f}, offset_case{1, -1.0f, -0.1f},
                                offset_case{1, 0.0f, -0.1f}}) {
        options.round_waypoints = c.round;
        waypoint_turn[0] = c.turn;
        b->next_waypoint = 1;
        navigate_at(0, 0);
        EXPECT_NEAR(b->autopilot_command, std::sin(c.target - b->heading), 1e-5f) << int(c.round) << c.turn;
    }
    set_waypoint(1, 0, 150);  // 1.5 cells: offset R / 2R = 0.5
    navigate_at(0, 0);
    EXPECT_NEAR(b->previous_target, -0.5f, 1e-5f);
    // Inside the radius the target of the last frame holds.
    navigate_at(80, 100);
    EXPECT_NEAR(b->previous_target, -0.5f, 1e-5f);
    EXPECT_NEAR(b->autopilot_command, std::sin(-0.5f - b->heading), 1e-5f);
}

// A waypoint number beyond the route (it shrank, or a peer sent it) is
// heading hold, not a read past the route.
TEST_F(BoatNavigate, WaypointBeyondTheRouteHoldsTheHeading) {
    load(motor_cfg, lo, hi);
    b->auto_pilot = 1;
    set_waypoint(1, 0, 1000);
    b->autopilot_course = 0.7f;
    for (const int32_t n : {2, 63, 64, 1000, -3}) {
        b->next_waypoint = n;
        b->navigate();
        EXPECT_NEAR(b->autopilot_command, std::sin(0.7f - b->heading), 1e-5f) << n;
        EXPECT_EQ(b->next_waypoint, n);
    }
}

}  // namespace
