// The GPS's per-frame update against a small world: motion, track, target,
// arrival and the chart refresh.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/instruments/gps_fixture.h"

using gps_test::gps_fixture;

namespace {
constexpr float pi = 3.14159265f;
}

TEST_F(gps_fixture, StandingStillKeepsCourseOnHeadingAndAddsNoPoints) {
    world.set_position(100, 2, -50, 0.7f);
    update_gps();  // the first fix starts the track
    ASSERT_EQ(gps_state.track_count, 1);
    const float trip = gps_state.trip;
    for (int i = 0; i < 20; ++i)
        update_gps();
    EXPECT_EQ(gps_state.track_count, 1);
    EXPECT_FLOAT_EQ(gps_state.speed, 0.0f);
    EXPECT_NEAR(gps_state.heading, 0.7f, 1e-5f);
    EXPECT_FLOAT_EQ(gps_state.course, gps_state.heading);
    EXPECT_FLOAT_EQ(gps_state.trip, trip);
    EXPECT_FLOAT_EQ(gps_state.x, 100 + 512 * 1852.0f);
    EXPECT_FLOAT_EQ(gps_state.z, -50 + 512 * 1852.0f);
}

TEST_F(gps_fixture, SidewaysDriftShowsTheCourseOverGround) {
    world.set_position(0, 0, 0, 0);  // bow north
    update_gps();
    sail(5, 1.0f, 0.0f);  // drifting east at 10 m/s
    EXPECT_NEAR(gps_state.heading, 0.0f, 1e-6f);
    EXPECT_NEAR(gps_state.course, pi / 2, 1e-5f);
    EXPECT_NEAR(gps_state.speed, 10.0f, 1e-3f);
    EXPECT_NEAR(gps_state.velocity.x, 10.0f, 1e-3f);
    // A step of 0.1 m or less a frame counts as standing: course = heading.
    sail(1, 0.05f, 0.0f);
    EXPECT_FLOAT_EQ(gps_state.course, gps_state.heading);
}

TEST_F(gps_fixture, AStepShorterThanTenMillisecondsCountsAsTen) {
    world.step = 0.001f;
    update_gps();
    sail(1, 0.0f, 1.0f);
    EXPECT_NEAR(gps_state.speed, 100.0f, 1e-3f);
}

TEST_F(gps_fixture, AThousandMetreJumpKeepsMotionAndRestartsTheTrack) {
    update_gps();
    sail(30, 0.0f, 2.0f);  // 20 m/s north, 60 m
    ASSERT_GT(gps_state.track_count, 1);
    const float speed = gps_state.speed, course = gps_state.course, trip = gps_state.trip;
    sail(1, 1000.0f, 0.0f);
    EXPECT_FLOAT_EQ(gps_state.speed, speed);
    EXPECT_FLOAT_EQ(gps_state.course, course);
    EXPECT_FLOAT_EQ(gps_state.trip, trip);
    EXPECT_EQ(gps_state.track_count, 1);
    EXPECT_FLOAT_EQ(gps_state.track[0].x, gps_state.x);
    EXPECT_FLOAT_EQ(gps_state.track[1].x, gps_state.x);
    EXPECT_FLOAT_EQ(gps_state.track[0].z, gps_state.track[1].z);
    EXPECT_EQ(gps_state.track[1].colour, gps_track_colour);
}

TEST_F(gps_fixture, FixedPointsLieTwentyFiveMetresApartAtLowSpeed) {
    update_gps();
    sail(1000, 0.0f, 1.0f);  // 10 m/s for 1000 m
    // A point each time the position runs more than 25 m from the last one.
    EXPECT_GE(gps_state.track_count, 38);
    EXPECT_LE(gps_state.track_count, 40);
    for (int i = 2; i < gps_state.track_count; ++i)
        EXPECT_NEAR(gps_state.track[i].z - gps_state.track[i - 1].z, 26.0f, 1.01f) << i;
    // The live point follows the position.
    EXPECT_FLOAT_EQ(gps_state.track[gps_state.track_count].z, gps_state.z);
}

TEST_F(gps_fixture, AtHighSpeedThePointsSpreadOut) {
    update_gps();
    sail(200, 0.0f, 5.0f);  // 50 m/s: threshold 0.1 x 50^1.5 = 35.4 m
    const int32_t n = gps_state.track_count;
    ASSERT_GT(n, 3);
    const float gap = gps_state.track[n - 1].z - gps_state.track[n - 2].z;
    EXPECT_GT(gap, 35.3f);
    EXPECT_LT(gap, 41.0f);
}

TEST_F(gps_fixture, The925thPointDropsTheOldestHundred) {
    update_gps();
    for (int i = 0; i < gps_track_capacity; ++i)
        gps_state.track[i] = gps_track_point{static_cast<float>(i), 0, 0, gps_track_colour};
    gps_state.track_count = 924;
    gps_state.last_fixed = {gps_state.x - 30.0f, gps_state.y, gps_state.z};
    update_gps();
    EXPECT_EQ(gps_state.track_count, 825);
    EXPECT_FLOAT_EQ(gps_state.track[0].x, 100.0f);  // the old point 100
    EXPECT_FLOAT_EQ(gps_state.track[823].x, 923.0f);
    EXPECT_FLOAT_EQ(gps_state.track[824].x, gps_state.x);  // the newest fixed point
    EXPECT_FLOAT_EQ(gps_state.track[825].x, gps_state.x);  // the live point
}

TEST_F(gps_fixture, ALoadedFullTrackKeepsItsPointsWhenItGrows) {
    update_gps();
    gps_state.track_count = gps_track_max_loaded;  // 1023 loaded points
    for (int i = 0; i < gps_track_capacity; ++i)
        gps_state.track[i].x = static_cast<float>(i);
    gps_state.last_fixed = {gps_state.x - 30.0f, gps_state.y, gps_state.z};
    update_gps();
    // No wrap to an empty track: the oldest hundred go and the point is added.
    EXPECT_EQ(gps_state.track_count, 924);
    EXPECT_FLOAT_EQ(gps_state.track[0].x, 100.0f);
    EXPECT_FLOAT_EQ(gps_state.track[924].x, gps_state.x);
}

TEST_F(gps_fixture, OwnBoatTargetIsClampedToTheRoute) {
    world.has_own_boat = true;
    world.own_next = 5;
    world.add_world_waypoint(0, 1000);
    world.add_world_waypoint(1000, 1000);
    world.add_world_waypoint(1000, 0);
    update_gps();
    EXPECT_EQ(gps_state.next_waypoint, 3);
    EXPECT_STREQ(gps_state.waypoint_name, "C");
    EXPECT_NEAR(gps_state.bearing, pi / 2, 1e-4f);
    EXPECT_NEAR(gps_state.distance, 1000.0f, 0.1f);
    EXPECT_EQ(world.own_next, 5);  // the boat's own index is the boat's
}

TEST_F(gps_fixture, WithoutAnOwnBoatAShrunkenRouteClampsTheTarget) {
    world.add_world_waypoint(0, 1000);
    world.add_world_waypoint(0, 2000);
    world.add_world_waypoint(0, 3000);
    gps_state.next_waypoint = 3;
    update_gps();
    EXPECT_EQ(gps_state.next_waypoint, 3);
    world.remove_last_waypoint();
    world.remove_last_waypoint();
    update_gps();
    EXPECT_EQ(gps_state.next_waypoint, 1);
    EXPECT_NEAR(gps_state.distance, 1000.0f, 0.1f);
    world.remove_last_waypoint();
    update_gps();
    EXPECT_EQ(gps_state.next_waypoint, 0);
}

TEST_F(gps_fixture, ElapsedRunsOnATargetAndRestartsOnANewOne) {
    world.add_world_waypoint(0, 5000);
    world.add_world_waypoint(0, 9000);
    gps_state.next_waypoint = 1;
    for (int i = 0; i < 10; ++i)
        update_gps();
    EXPECT_NEAR(gps_state.elapsed, 0.9f, 1e-4f);  // the first update sees the new name
    gps_state.next_waypoint = 2;
    update_gps();
    EXPECT_FLOAT_EQ(gps_state.elapsed, 0.0f);
    EXPECT_STREQ(gps_state.previous_waypoint_name, "B");
    update_gps();
    EXPECT_NEAR(gps_state.elapsed, 0.1f, 1e-5f);
    gps_state.next_waypoint = 0;
    update_gps();
    EXPECT_FLOAT_EQ(gps_state.elapsed, 0.0f);
}

TEST_F(gps_fixture, ArrivalWithoutAnOwnBoatBeepsAndEndsAfterTheLastWaypoint) {
    world.add_world_waypoint(0, 100);
    world.add_world_waypoint(0, 600);
    gps_state.next_waypoint = 2;
    update_gps();
    // North past waypoint 2: 20 m a frame from 0 to 1000 m.
    int arrived_at = -1;
    for (int i = 0; i < 50; ++i) {
        sail(1, 0.0f, 20.0f);
        if (world.beeps > 0 && arrived_at < 0)
            arrived_at = i;
    }
    EXPECT_EQ(world.beeps, 1);
    EXPECT_EQ(gps_state.next_waypoint, 0);
    // The closest approach was at 600 m: the beep came on the first frame
    // after it, still inside 100 m.
    EXPECT_EQ(arrived_at, 30);
}

TEST_F(gps_fixture, ArrivalMovesOnToTheNextWaypoint) {
    world.add_world_waypoint(0, 100);
    world.add_world_waypoint(0, 600);
    gps_state.next_waypoint = 1;
    update_gps();
    sail(10, 0.0f, 20.0f);
    EXPECT_EQ(world.beeps, 1);
    EXPECT_EQ(gps_state.next_waypoint, 2);
}

TEST_F(gps_fixture, WithAnOwnBoatTheBoatAdvancesAndTheGpsDoesNotBeep) {
    world.has_own_boat = true;
    world.own_next = 1;
    world.add_world_waypoint(0, 100);
    world.add_world_waypoint(0, 600);
    update_gps();
    sail(20, 0.0f, 20.0f);
    EXPECT_EQ(world.beeps, 0);
    EXPECT_EQ(gps_state.next_waypoint, 1);
}

TEST_F(gps_fixture, TheChartIsPreparedWhileRequestedAndOnlyWhenItMoved) {
    world.set_position(300, 0, -200, 0);
    gps_state.chart_refresh_request = 1;
    update_gps();
    const float k = gps_chart_k(1.0f);
    const float half = (0.99f + 0.1f) * 0.5f / k;
    ASSERT_EQ(world.map_renders, 1);
    EXPECT_FLOAT_EQ(world.last_render[0], 300.0f);
    EXPECT_FLOAT_EQ(world.last_render[1], -200.0f);
    EXPECT_NEAR(world.last_render[2], half, 0.01f);
    ASSERT_EQ(world.chart_setups, 1);
    const float h = half / 1852.0f;
    EXPECT_NEAR(world.last_chart[0], -0.74f, 1e-6f);
    EXPECT_NEAR(world.last_chart[3], 0.62f, 1e-6f);
    EXPECT_NEAR(world.last_chart[4], gps_state.x / 1852.0f - h, 1e-3f);
    EXPECT_NEAR(world.last_chart[7], gps_state.z / 1852.0f + h, 1e-3f);
    EXPECT_NEAR(world.last_chart[8], 512.0f / h, 1e-2f);
    EXPECT_EQ(gps_state.chart_refresh_request, 0);

    // Raised again without a move: nothing is prepared, the request stays.
    gps_state.chart_refresh_request = 1;
    update_gps();
    EXPECT_EQ(world.chart_setups, 1);
    EXPECT_EQ(gps_state.chart_refresh_request, 1);

    // Zoom 5 nm: the chart alone, no rendered picture.
    gps_state.chart_zoom = 5.0f;
    update_gps();
    EXPECT_EQ(world.chart_setups, 2);
    EXPECT_EQ(world.map_renders, 1);

    // Not requested: nothing, however far the boat goes.
    sail(1, 400.0f, 0.0f);
    EXPECT_EQ(world.chart_setups, 2);
}

TEST_F(gps_fixture, WithoutAWorldNothingHappens) {
    gps_link = nullptr;
    gps_state.track_count = 7;
    update_gps();
    EXPECT_EQ(gps_state.track_count, 7);
}
