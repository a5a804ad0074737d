#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "devices/controllers.h"
#include "devices/mouse.h"
#include "tests/boats/motion_fixture.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

const char* small_cfg =
    "1 has_sails\n1 has_engine\n20 boat_length\n1 boat_alt\n2000 mass\n20 sur_sailb\n10 sur_sails\n"
    "0 bridge_x\n2 bridge_y\n0 bridge_z\n";
const vec3 small_lo{-1.5f, -1, -5}, small_hi{1.5f, 1, 5};  // hull size 10

class BoatUpdate : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        load(small_cfg, small_lo, small_hi);
    }
};

// The mode is chosen afresh from the boat's state every frame.
TEST_F(BoatUpdate, MotionModeChoice) {
    ASSERT_FLOAT_EQ(b->hull_size, 10.0f);
    struct mode_case {
        int32_t damage;
        uint8_t fly, capsized, submerged;
        int32_t elevator;
        boat_motion mode;
    };
    const mode_case cases[] = {
        {0, 0, 0, 0, 0, boat_motion::floating},   {10, 0, 0, 0, 0, boat_motion::floating},
        {11, 0, 0, 0, 0, boat_motion::sinking},   {11, 1, 1, 0, 1, boat_motion::sinking},
        {0, 1, 1, 1, 1, boat_motion::flying},     {0, 0, 1, 1, 1, boat_motion::capsizing},
        {0, 0, 0, 1, 1, boat_motion::diving},     {0, 0, 0, 1, 0, boat_motion::sinking},
    };
    for (const mode_case& c : cases) {
        b->damage_points = c.damage;
        b->can_fly = c.fly;
        b->capsized = c.capsized;
        b->submerged = c.submerged;
        b->has_elevator = c.elevator;
        EXPECT_EQ(b->motion_mode(), c.mode) << c.damage << " " << int(c.fly) << int(c.capsized) << int(c.submerged)
                                            << c.elevator;
    }
}

// Gusts: the weather wind exactly without amplitudes; the phase blends two
// neighbouring entries, wraps from 1023 to 0 and stays finite.
TEST_F(BoatUpdate, GustingWind) {
    set_wind(7.5f, 1.25f);
    gust_rate = 3.7f;
    for (int i = 0; i < gust_noise_size; ++i)
        gust_noise_table[i] = std::sin(static_cast<float>(i));
    for (int i = 0; i < 50; ++i) {
        b->update_environment();
        EXPECT_EQ(b->local_wind_speed, 7.5f);
        EXPECT_EQ(b->local_wind_direction, 1.25f);
    }
    EXPECT_NEAR(b->gust_phase, 50 * 0.02f * 3.7f, 1e-3f);

    gust_rate = 0;
    gust_direction_amplitude = 0.5f;
    gust_speed_amplitude = 2.0f;
    gust_noise_table[1023] = 1;
    gust_noise_table[0] = 3;
    gust_noise_table[299] = 5;   // (1023 + 300) mod 1024
    gust_noise_table[300] = 7;   // (0 + 300)
    b->gust_phase = 1023.9f;
    b->update_environment();
    const float frac = 1023.9f - 1023.0f;
    EXPECT_FLOAT_EQ(b->local_wind_direction, (1 * (1 - frac) + 3 * frac) * 0.5f + 1.25f);
    EXPECT_FLOAT_EQ(b->local_wind_speed, (5 * (1 - frac) + 7 * frac) * 2.0f + 7.5f);

    // The phase stays within 0..1024 whatever it or the rate becomes.
    struct phase_case {
        float phase, rate, expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const phase_case c : {phase_case{1023.99f, 1.0f, 0.01f}, phase_case{-1.5f, 0, 1022.5f},
                               phase_case{5000.25f, 0, 904.25f}, phase_case{inf, 0, 0}, phase_case{nan, 0, 0},
                               phase_case{10, inf, 0}, phase_case{10, nan, 0}, phase_case{-1e-9f, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.phase << " + " << c.rate);
        b->gust_phase = c.phase;
        gust_rate = c.rate;
        b->update_environment();
        EXPECT_GE(b->gust_phase, 0.0f);
        EXPECT_LT(b->gust_phase, 1024.0f);
        EXPECT_NEAR(b->gust_phase, c.expected, 2e-3f);
        EXPECT_TRUE(std::isfinite(b->local_wind_speed));
    }
}

// Apparent wind: at rest minus the exposure factor times the wind vector;
// the angle off the bow wrapped once; moving adds the boat's own speed.
TEST_F(BoatUpdate, ApparentWind) {
    set_wind(10, 0.3f);
    struct shadow_case {
        float shadow, factor;
    };
    for (const shadow_case c : {shadow_case{0, 1}, shadow_case{0.3f, 0.7f}, shadow_case{0.8f, 0.5f},
                                shadow_case{-2, 1}}) {
        b->wind_shadow = c.shadow;
        b->update_environment();
        EXPECT_FLOAT_EQ(b->wind_exposure, c.factor);
        // b over world x, a over world z: minus the wind's vector.
        EXPECT_NEAR(b->apparent_wind_b, -c.factor * wind_x, 1e-5f);
        EXPECT_NEAR(b->apparent_wind_a, -c.factor * wind_z, 1e-5f);
        EXPECT_NEAR(b->apparent_wind_speed, c.factor * 10, 1e-5f);
    }
    b->wind_shadow = 0;
    // Heading north with the wind blowing to the north-east (0.3 rad): it
    // comes from behind on the port quarter, the angle wraps to -pi..pi.
    b->update_environment();
    EXPECT_NEAR(b->apparent_wind_angle, 0 - (0.3f - pi), 1e-5f);
    set_wind(10, -0.3f);
    b->update_environment();
    EXPECT_NEAR(b->apparent_wind_angle, -(pi - 0.3f), 1e-5f);
    // Heading 2.5, the apparent wind from -2.5: 5 rad wraps to 5 - 2 pi.
    b->body_frame->set_orientation(2.5f, 0, 0);
    set_wind(10, pi - 2.5f);
    b->update_environment();
    b->update_environment();
    EXPECT_NEAR(b->apparent_wind_direction, -2.5f, 1e-5f);
    EXPECT_NEAR(b->apparent_wind_angle, 5.0f - 2 * pi, 1e-5f);
    b->body_frame->set_orientation(0, 0, 0);
    b->update_environment();
    // Motoring at 10 m/s into a 10 m/s head wind (blowing south): 20 m/s
    // from dead ahead.
    set_wind(10, pi);
    b->speed = 10;
    b->update_environment();
    EXPECT_NEAR(b->apparent_wind_speed, 20, 1e-4f);
    EXPECT_NEAR(b->apparent_wind_angle, 0, 1e-5f);
    // Leeway and water pressure from the lateral speed.
    b->lateral_speed = 1;
    b->smoothed_lateral_speed = 0;
    b->update_environment();
    EXPECT_FLOAT_EQ(b->water_pressure, 500 * (1 + 100));
    EXPECT_FLOAT_EQ(b->smoothed_lateral_speed, 0.8f);
    EXPECT_FLOAT_EQ(b->leeway, std::atan2(0.8f, 10.0f));
}

// The rudder filter follows the autopilot while it steers, else the rudder.
TEST_F(BoatUpdate, ControlFiltersAndAttitude) {
    b->auto_pilot = 1;
    b->autopilot_command = 1;
    b->rudder_input = -1;
    b->pitch_input = 0.5f;
    b->update_environment();
    EXPECT_FLOAT_EQ(b->rudder_filter, 0.2f);
    EXPECT_FLOAT_EQ(b->elevator_filter, 0.1f);
    b->auto_pilot = 0;
    b->update_environment();
    EXPECT_FLOAT_EQ(b->rudder_filter, 0.8f * 0.2f - 0.2f);

    // Attitude from the model frame: heading, pitch (bow up +), roll
    // (starboard down +).
    b->body_frame->set_orientation(0.6f, 0, 0);
    b->update_environment();
    EXPECT_NEAR(b->heading, 0.6f, 1e-5f);
    EXPECT_NEAR(b->pitch, 0, 1e-5f);
    b->body_frame->set_orientation(-2.0f, 0, 0);
    b->update_environment();
    EXPECT_NEAR(b->heading, -2.0f, 1e-5f);
    b->body_frame->set_orientation(0, -0.2f, 0);  // the frame's own pitch: bow up
    b->update_environment();
    EXPECT_NEAR(b->pitch, 0.2f, 1e-5f);
    b->body_frame->set_orientation(0, 0, -0.3f);  // starboard down
    b->update_environment();
    EXPECT_NEAR(b->roll, 0.3f, 1e-5f);
}

// Water level and clearance: from the ground for a surface boat, from the
// water for a diving boat.
TEST_F(BoatUpdate, WaterClearance) {
    sea_.water = 1.5f;
    sea_.ground = -20;
    b->body_frame->set_position(0, 0.5f, 0);
    b->update_environment();
    EXPECT_FLOAT_EQ(b->water_level, 1.5f);
    EXPECT_FLOAT_EQ(b->water_clearance, -20.5f);
    b->has_elevator = 1;
    b->body_frame->set_position(0, -10, 0);
    b->update_environment();
    EXPECT_FLOAT_EQ(b->water_clearance, -11.5f);
}

// A boat never lies under the ground it is over: one found wholly below it
// is set down on it at rest; one touching it is left to the floater.
TEST_F(BoatUpdate, AHullUnderTheGroundIsSetDownOnIt) {
    sea_.ground = -20;
    const float offset = b->model_frame->local.m[3][1];
    b->body_frame->set_position(3, -150, 4);
    b->body_frame->vertical_speed = -30;
    b->update_environment();
    vec3 p = b->body_frame->world_position();
    EXPECT_FLOAT_EQ(p.y + offset + small_lo.y, -20.0f);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 4.0f);
    EXPECT_EQ(b->body_frame->vertical_speed, 0.0f);
    // Its keel a metre in the sea bed: left as it is.
    b->body_frame->set_position(0, -20.0f - offset - small_lo.y - 1.0f, 0);
    b->update_environment();
    p = b->body_frame->world_position();
    EXPECT_FLOAT_EQ(p.y + offset + small_lo.y, -21.0f);
}

// The track: jumps restart it, it never holds more than 925 points, a long
// loaded track keeps recording, a count from elsewhere is clamped.
TEST_F(BoatUpdate, Track) {
    map_cell_size = 100;  // 20 m is 0.2 cells
    b->body_frame->set_position(0, 0, 0);
    b->reset_track();
    EXPECT_EQ(b->track_count, 1);
    const float c0 = get_map_center_x(), r0 = get_map_center_y();
    EXPECT_FLOAT_EQ(b->track[0].a, c0);
    EXPECT_FLOAT_EQ(b->track[0].b, r0);
    EXPECT_EQ(b->track[0].colour, track_colour);

    // Small steps only move the live end.
    b->body_frame->set_position(10, 0, 0);
    b->record_track();
    EXPECT_EQ(b->track_count, 1);
    EXPECT_FLOAT_EQ(b->track[1].a, c0 + 0.1f);
    // Past 20 m a point is fixed.
    b->body_frame->set_position(30, 0, 0);
    b->record_track();
    EXPECT_EQ(b->track_count, 2);
    EXPECT_FLOAT_EQ(b->track[1].a, c0 + 0.3f);
    EXPECT_FLOAT_EQ(b->track[2].a, c0 + 0.3f);
    // A jump of more than half a cell starts again with one point.
    b->body_frame->set_position(30, 0, 90);
    b->record_track();
    EXPECT_EQ(b->track_count, 1);
    EXPECT_FLOAT_EQ(b->track[0].b, r0 + 0.9f);

    // A long voyage in 30 m steps: never more than 925 points, the newest
    // kept in order, 825 after each trim.
    float z = 90;
    int highest = 0;
    for (int i = 0; i < 2500; ++i) {
        z += 30;
        b->body_frame->set_position(30, 0, z);
        b->record_track();
        highest = std::max(highest, b->track_count);
        ASSERT_LE(b->track_count, boat_track_recorded_max);
    }
    EXPECT_EQ(highest, boat_track_recorded_max);
    for (int i = 1; i <= b->track_count; ++i)
        ASSERT_NEAR(b->track[i].b - b->track[i - 1].b, i == b->track_count ? 0.0f : 0.3f, 1e-2f) << i;
    EXPECT_NEAR(b->track[b->track_count].b, r0 + z / 100, 1e-2f);

    // A loaded track of 1023 points keeps recording: the oldest go so that
    // the live index becomes 825; the rest keep their order.
    for (int i = 0; i < boat_track_capacity; ++i)
        b->track[i] = track_point{c0, r0 + 0.25f * i, 0, track_colour};
    b->track_count = 1023;
    b->body_frame->set_position(0, 0, 100 * 0.25f * 1023 + 20);  // 0.45 cells past point 1022
    b->record_track();
    EXPECT_EQ(b->track_count, track_trimmed_index);
    EXPECT_FLOAT_EQ(b->track[0].b, r0 + 0.25f * 199);
    EXPECT_FLOAT_EQ(b->track[823].b, r0 + 0.25f * 1022);
    EXPECT_NEAR(b->track[825].b, r0 + 0.25f * 1023 + 0.2f, 1e-3f);
    b->body_frame->set_position(0, 0, 100 * 0.25f * 1023 + 45);
    b->record_track();
    EXPECT_EQ(b->track_count, track_trimmed_index + 1);

    // A full track of 1,024 points (a track file holds so many) leaves no
    // slot for the live end: its oldest 199 go before the boat's place is
    // written, and the newest point stays last.
    for (int i = 0; i < boat_track_capacity; ++i)
        b->track[i] = track_point{c0, r0 + 0.25f * i, 0, track_colour};
    b->track_count = boat_track_capacity;
    b->body_frame->set_position(0, 0, 100 * 0.25f * 1023 + 5);  // 0.05 cells past point 1023
    b->record_track();
    EXPECT_EQ(b->track_count, track_trimmed_index);
    EXPECT_FLOAT_EQ(b->track[0].b, r0 + 0.25f * 199);
    EXPECT_FLOAT_EQ(b->track[824].b, r0 + 0.25f * 1023);
    EXPECT_NEAR(b->track[825].b, r0 + 0.25f * 1023 + 0.05f, 1e-3f);

    // Counts from elsewhere outside 0..1024 are clamped before indexing.
    for (int32_t bad : {5000, 1024, -7}) {
        b->track_count = bad;
        b->record_track();
        EXPECT_GE(b->track_count, 0);
        EXPECT_LE(b->track_count, 1023);
    }
    b->reset_track();
    EXPECT_EQ(b->track_count, 1);
}

// The input step: the own boat takes the controllers' axes after its mouse
// drags (a control the mouse drags is left to it), with "Joystick Enabled"
// on; another boat does not; the sheet axis eases the sails out through the
// sail trim and lasts one frame.
TEST_F(BoatUpdate, TheOwnBoatFollowsTheControllerAxes) {
    struct saved_axes {
        option_set options_before = options;
        ~saved_axes() {
            options = options_before;
            for (int k = 0; k < axis_function_count; ++k) {
                axis_function_active[k] = 0;
                axis_function_value[k] = 0.0f;
            }
            mouse.steering_x = mouse.steering_y = 0.0f;
        }
    } restore;
    auto axes = [](float rudder, float engine, float sails) {
        const int f[3] = {0, 2, 3};
        const float v[3] = {rudder, engine, sails};
        for (int i = 0; i < 3; ++i) {
            axis_function_active[f[i]] = 1;
            axis_function_value[f[i]] = v[i];
        }
    };
    options.joystick_enabled = 1;
    b->auto_pilot = 0;
    b->auto_sail = 0;
    b->main_sheet = b->jib_sheet = 0.5f;

    axes(0.5f, 0.8f, 0.5f);
    frame_step();  // not the own boat
    EXPECT_EQ(b->rudder_input, 0.0f);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_FLOAT_EQ(b->main_sheet, 0.5f);

    b->is_own = 1;
    axes(0.5f, 0.8f, 0.5f);
    frame_step();
    EXPECT_FLOAT_EQ(b->rudder_input, 0.5f);
    EXPECT_FLOAT_EQ(b->throttle, 80.0f);
    EXPECT_FLOAT_EQ(b->main_sheet, 0.5f + 0.5f * 0.02f);
    EXPECT_FLOAT_EQ(b->jib_sheet, 0.5f + 0.5f * 0.02f);
    // The next frame's poll found no axis: the sheets hold.
    for (int k = 0; k < axis_function_count; ++k)
        axis_function_active[k] = 0;
    frame_step();
    EXPECT_FLOAT_EQ(b->main_sheet, 0.51f);
    EXPECT_FLOAT_EQ(b->rudder_input, 0.5f);

    // The rudder lever dragged with the mouse wins over the stick.
    b->mouse_instrument = 18;
    mouse.steering_x = -0.25f;
    axes(0.9f, -0.3f, 0.0f);
    frame_step();
    EXPECT_FLOAT_EQ(b->rudder_input, -0.25f);
    EXPECT_FLOAT_EQ(b->throttle, -30.0f);
    b->mouse_instrument = 0;

    // "Joystick Enabled" off: the axes steer nothing.
    options.joystick_enabled = 0;
    axes(-0.7f, 1.0f, 1.0f);
    frame_step();
    EXPECT_FLOAT_EQ(b->rudder_input, -0.25f);
    EXPECT_FLOAT_EQ(b->throttle, -30.0f);
    EXPECT_FLOAT_EQ(b->main_sheet, 0.51f);
}

// The update runs its steps in order on a floating boat and leaves a
// released record alone.
TEST_F(BoatUpdate, UpdateMovesAFloatingBoat) {
    map_cell_size = 100;
    b->reset_track();
    b->throttle = 100;
    run(500);  // 10 s
    EXPECT_GT(b->speed, 3.0f);
    EXPECT_GT(b->track_count, 1);
    EXPECT_EQ(b->body_frame->free, 1);
    EXPECT_EQ(b->eye_frame->upright, options.realistic_pilot_view != 0);

    // Wrecked: the sinking mode takes over; the speed only runs down, by
    // the fraction smoothed step a frame.
    b->damage_points = 11;
    const float v = b->speed;
    run(5);
    EXPECT_NEAR(b->speed, v * std::pow(1.0f - 0.02f, 5.0f), 1e-3f);

    boat empty;
    empty.update();
    empty.record_track();
    EXPECT_EQ(empty.track_count, 1);
}

}  // namespace
