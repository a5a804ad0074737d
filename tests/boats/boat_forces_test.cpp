#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/boats/motion_fixture.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

// A motor boat without sails: 120 hp, 2 m^2 of cross section, cdf 0.02.
const char* motor_cfg =
    "0 has_sails\n1 has_engine\n0 has_hydrofoil\n40 boat_length\n0.5 boat_alt\n2000 mass\n0 crew_mass\n"
    "2 cross_section_sur\n0.02 cdf\n120 motor_hp\n0 bridge_x\n1 bridge_y\n0 bridge_z\n";

// A sloop: main 20 m^2 (cl 1.2), jib 15 m^2 (cl 1.1), the eye on the centre line.
const char* sloop_cfg =
    "1 has_sails\n1 has_engine\n30 boat_length\n1 boat_alt\n3000 mass\n0 crew_mass\n1 cross_section_sur\n"
    "20 sur_sailb\n15 sur_sails\n1.2 clmax_sailb\n1.1 clmax_sails\n1 stability_sails\n2 stability_body\n"
    "0 bridge_x\n2 bridge_y\n-3 bridge_z\n";

const vec3 motor_lo{-1.5f, -1, -5}, motor_hi{1.5f, 1, 5};
const vec3 sloop_lo{-1.5f, -1.5f, -4.5f}, sloop_hi{1.5f, 1.5f, 4.5f};

// The wave factor of "Realistic boat speed" at a speed ratio f.
double wave_factor(double f) {
    return 2 * std::exp(-(f - 2) * (f - 2)) + 4 * std::exp(-25 * (f - 1) * (f - 1)) + (f + 2) * 0.5;
}

// The speed where the full-throttle thrust meets the drag, by bisection.
double balance_speed(const std::function<double(double)>& thrust_minus_drag, double lo, double hi) {
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (thrust_minus_drag(mid) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class BoatForces : public boat_motion_fixture {};

// Full throttle on a flat sea without wind: the speed settles where the
// thrust hp x 100 x 7.45 / v meets the water drag 500 cdf A v^2 and the hull's
// windage 0.6 A v^2 (the apparent wind is the boat's own speed).
TEST_F(BoatForces, MotorBoatTerminalSpeed) {
    load(motor_cfg, motor_lo, motor_hi);
    const double hp_thrust = 120.0 * 745.0;  // 120 hp x 100 % x 7.45
    const double air = 0.6 * 2.0;
    const double hull_speed = b->hull_speed;
    struct run_case {
        bool realistic;
        float scale;
    };
    for (const run_case rc : {run_case{false, 1.0f}, run_case{true, 1.0f}, run_case{false, 2.0f}, run_case{true, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "realistic " << rc.realistic << ", time scale " << rc.scale);
        options.realistic_boat_speed = rc.realistic ? 1 : 0;
        set_steps(0.02f, rc.scale);
        ASSERT_TRUE(b->load("Test", false));
        b->throttle = 100;
        run(6000);  // 120 s at 50 Hz
        double expected;
        if (!rc.realistic) {
            expected = std::cbrt(hp_thrust / (500.0 * 0.02 * 2.0 + air));
            EXPECT_NEAR(expected, 16.16, 0.01);
        } else {
            expected = balance_speed(
                [&](double v) {
                    const double thrust = hp_thrust / std::max(5.0, v);
                    const double drag = (500.0 * 2.0 * 0.02 * wave_factor(v / hull_speed) + air) * v * v;
                    return thrust - drag;
                },
                0.1, 40.0);
        }
        EXPECT_NEAR(b->speed, expected, expected * 0.005);
        EXPECT_NEAR(b->lateral_speed, 0.0f, 1e-3f);
        EXPECT_NEAR(b->heading, 0.0f, 1e-3f);
        // The boat has sailed along its heading (north, +z).
        EXPECT_GT(b->body_frame->world_position().z, 100.0f);
        EXPECT_LT(b->fuel, 100.0f);
    }
}

// At rest with the wind abeam from port, under auto sail.
TEST_F(BoatForces, BeamReachSailForcesAndHeel) {
    load(sloop_cfg, sloop_lo, sloop_hi);
    const float w = 8.0f;
    set_wind(w, pi / 2);  // blowing to the east: from port for a boat heading north
    b->throttle = 0;
    for (int i = 0; i < 60; ++i) {
        b->update_environment();
        b->trim_sails();
    }
    const float awa = b->apparent_wind_angle;
    EXPECT_NEAR(awa, pi / 2, 1e-5f);
    EXPECT_NEAR(b->main_sheet, 0.802f, 5e-4f);
    EXPECT_NEAR(b->jib_sheet, 0.802f, 5e-4f);
    // The sails have swung out to starboard (leeward) by their sheets.
    EXPECT_NEAR(b->main_angle, -b->main_sheet, 1e-4f);
    EXPECT_NEAR(b->jib_angle, -b->jib_sheet, 1e-4f);
    EXPECT_EQ(b->sails_luffing, 0);

    b->compute_sail_forces();
    const double am = b->main_angle + awa, aj = b->jib_angle + awa;
    const double lift = 20.0 * std::sin(2 * am) * 1.2 + 15.0 * std::sin(2 * aj) * 1.1;
    const double q_air = 0.6 * w * w;  // upright: cos(roll) = 1
    const double drag = 20.0 * std::pow(std::sin(am), 2) + 15.0 * std::pow(std::sin(aj), 2) + b->base_area;
    // Beam on, the whole lift drives the boat ahead, the whole drag pushes
    // it to leeward.
    EXPECT_NEAR(-b->sail_drag_force, lift * q_air, lift * q_air * 1e-4);
    EXPECT_NEAR(b->sail_side_force, drag * q_air, drag * q_air * 1e-4);
    // Each sail's drive coefficient (the panel's sail slides): beam on, its
    // lift coefficient; the two carry the whole drive by their areas.
    EXPECT_NEAR(b->main_drive, std::sin(2 * am) * 1.2, 1e-5);
    EXPECT_NEAR(b->jib_drive, std::sin(2 * aj) * 1.1, 1e-5);
    EXPECT_GT(b->main_drive, 0.1f);
    EXPECT_NEAR(-b->sail_drag_force, (20.0 * b->main_drive + 15.0 * b->jib_drive) * q_air, lift * q_air * 1e-4);
    // A sail taken down drives nothing; nor does one sheeted flat in across
    // a beam wind (no lift, its drag all to leeward).
    b->main_set = 0;
    b->compute_sail_forces();
    EXPECT_EQ(b->main_drive, 0.0f);
    EXPECT_NEAR(b->jib_drive, std::sin(2 * aj) * 1.1, 1e-5);
    b->main_set = 1;
    const float eased = b->main_angle;
    b->main_angle = 0.0f;
    b->compute_sail_forces();
    EXPECT_NEAR(b->main_drive, 0.0f, 1e-5f);
    b->main_angle = eased;
    b->compute_sail_forces();

    b->compute_hull_forces();
    const double heel = -(b->sail_heel_lever * b->sail_side_force) / 1.0;
    EXPECT_FLOAT_EQ(b->sail_heel_lever, 1.5f);
    EXPECT_NEAR(b->heel_torque, heel, std::fabs(heel) * 1e-5);
    EXPECT_NEAR(b->body_frame->external_roll_torque, heel, std::fabs(heel) * 1e-5);
    EXPECT_LT(b->body_frame->external_roll_torque, 0.0f);  // starboard side down
    b->stability_sails = 2;
    b->compute_hull_forces();
    EXPECT_NEAR(b->body_frame->external_roll_torque, heel / 2, std::fabs(heel) * 1e-5);

    // Sailing: the speed rises and the boat heels to leeward (roll > 0 is
    // starboard down).
    b->stability_sails = 1;
    run(250);
    EXPECT_GT(b->speed, 0.5f);
    EXPECT_GT(b->roll, 0.002f);
    EXPECT_LT(b->roll, 0.5f);
}

// A stability of 0 (the settings slider at its middle, before the
// dampening step raises it) divides as 0.25 of the same sign.
TEST_F(BoatForces, HeelStabilitiesAreKeptFromZero) {
    load(sloop_cfg, sloop_lo, sloop_hi);
    b->sail_side_force = 1000;
    b->sail_drag_force = 0;
    b->speed = 2;
    b->yaw_rate = 0.1f;
    b->water_pressure = 0;
    const float centripetal = b->mass * 2 * 0.1f;
    struct stab_case {
        float given, used;
    };
    for (const stab_case c : {stab_case{0, 0.25f}, stab_case{0.1f, 0.25f}, stab_case{-0.1f, -0.25f},
                              stab_case{-0.0f, 0.25f}, stab_case{3, 3}, stab_case{-2, -2}}) {
        SCOPED_TRACE(c.given);
        b->stability_sails = c.given;
        b->stability_body = c.given;
        b->compute_hull_forces();
        const float expected =
            b->centripetal_heel_lever * centripetal / c.used - b->sail_heel_lever * 1000.0f / c.used;
        EXPECT_TRUE(std::isfinite(b->heel_torque));
        EXPECT_NEAR(b->heel_torque, expected, std::fabs(expected) * 1e-5f);
    }
}

// The force model's edges, one case each.
TEST_F(BoatForces, Edges) {
    load(motor_cfg, motor_lo, motor_hi);
    b->hull_speed = 5.0f;

    // 149 x hp at full throttle below 5 m/s (the 5 m/s floor).
    b->throttle = b->throttle_taken = b->throttle_left = b->throttle_right = 100;
    b->smoothed_throttle = b->smoothed_left = b->smoothed_right = 100;
    for (float v : {0.0f, 3.0f, -4.0f}) {
        b->speed = v;
        b->sum_forces();
        EXPECT_NEAR(b->engine_forward_force, 120.0f * 149.0f, 0.5f) << v;
    }
    b->speed = 10;
    b->sum_forces();
    EXPECT_NEAR(b->engine_forward_force, 120.0f * 745.0f / 10.0f, 0.5f);

    // A propeller out of the water pushes nothing while the body floats
    // free; held by a mode (free byte clear) it still pushes.
    b->body_frame->in_water = 0;
    b->sum_forces();
    EXPECT_EQ(b->engine_forward_force, 0.0f);
    b->body_frame->free = 0;
    b->sum_forces();
    EXPECT_GT(b->engine_forward_force, 0.0f);
    b->body_frame->free = 1;
    b->body_frame->in_water = 1;

    // Aground: friction against the slide, the way and the turn.
    b->body_frame->ground_contact = 1;
    b->speed = 0.5f;
    b->lateral_speed = -3;
    b->yaw_rate = 0.2f;
    b->sum_forces();
    const float w = b->righting_weight;
    EXPECT_NEAR(b->engine_forward_force, 120.0f * 149.0f - 2.5f * w * 0.5f, 1.0f);
    EXPECT_NEAR(b->engine_side_force, 2.5f * w, 1.0f);
    EXPECT_NEAR(b->engine_yaw_moment, -0.2f * w * b->rudder_lever, 1.0f);
    b->body_frame->ground_contact = 0;
    b->yaw_rate = 0;
    b->lateral_speed = 0;

    // Twin throttles apart: the difference turns the boat.
    b->throttle_left = 100;
    b->throttle_right = 20;
    b->smoothed_left = 100;
    b->smoothed_right = 20;
    b->speed = 10;
    b->sum_forces();
    const float k = 120.0f * 7.45f / 10.0f;
    EXPECT_NEAR(b->engine_forward_force, (b->smoothed_left + b->smoothed_right) * k * 0.5f, 1.0f);
    EXPECT_NEAR(b->engine_yaw_moment, (b->smoothed_right - b->smoothed_left) * k * 0.5f * b->engine_lever, 1.0f);
    EXPECT_LT(b->engine_yaw_moment, 0.0f);  // more power to port turns to port

    // An empty tank stops the engine and drops the throttle target.
    b->throttle = 100;
    b->fuel = 0;
    b->sum_forces();
    EXPECT_EQ(b->engine_forward_force, 0.0f);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->fuel, 0.0f);
    EXPECT_LT(b->smoothed_throttle, 100.0f);
    // The last drop of fuel: the tank runs dry, then the engine stops.
    b->fuel = 1e-4f;
    b->throttle = 100;
    b->smoothed_throttle = 100;
    b->sum_forces();
    b->sum_forces();
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->engine_forward_force, 0.0f);
    b->fuel = 100;

    // Hydrofoils: r = 0 below the rise speed, 1 above the cruise speed.
    b->has_hydrofoil = 1;
    b->hydro_rise = 7.5f;
    b->hydro_cruise = 15;
    b->hydro_alt = 0.3f;
    b->hydro_cdf = 0.004f;
    b->water_pressure = 1000;
    b->leeway = 0;
    b->roll = 0;
    struct foil_case {
        float rise, cruise, speed, r;
    };
    for (const foil_case c : {foil_case{7.5f, 15, 5, 0}, foil_case{7.5f, 15, 20, 1}, foil_case{7.5f, 15, 11.25f, 0.5f},
                              foil_case{10, 10, 9.99f, 0}, foil_case{10, 10, 10, 1}, foil_case{10, 10, 12, 1},
                              foil_case{20, 10, 15, 0.5f}, foil_case{20, 10, 25, 0}, foil_case{20, 10, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rise << ".." << c.cruise << " at " << c.speed);
        b->hydro_rise = c.rise;
        b->hydro_cruise = c.cruise;
        b->speed = c.speed;
        b->compute_hull_forces();
        const float cd = 0.004f * c.r + 0.02f * (1 - c.r);
        EXPECT_NEAR(b->hull_drag, 2.0f * 1000.0f * cd, 1e-3f);
        EXPECT_NEAR(b->body_frame->clearance, 0.3f * c.r + 0.5f * (1 - c.r), 1e-5f);
    }
    b->has_hydrofoil = 0;

    // The wave factor: about 6.24 at the hull speed, (F + 2) / 2 far above it.
    options.realistic_boat_speed = 1;
    struct wave_case {
        float ratio, factor, tolerance;
    };
    for (const wave_case c : {wave_case{1, 6.2358f, 1e-3f}, wave_case{20, 11, 1e-4f}, wave_case{50, 26, 1e-4f}}) {
        b->speed = c.ratio * b->hull_speed;
        b->compute_hull_forces();
        EXPECT_NEAR(b->hull_drag / (2.0f * 1000.0f * 0.02f), c.factor, c.tolerance) << c.ratio;
    }
    options.realistic_boat_speed = 0;

    // Accelerations beyond 9.81 m/s^2 are clipped.
    b->speed = 0;
    b->lateral_speed = 0;
    b->yaw_rate = 0;
    b->engine_side_force = 1e7f;
    b->engine_forward_force = -1e7f;
    b->sail_side_force = b->sail_drag_force = b->keel_side_force = b->hull_drag = 0;
    b->centripetal_force = b->rudder_force = b->attached_forward_force = 0;
    b->sail_yaw_moment = b->engine_yaw_moment = b->rudder_yaw_moment = 0;
    b->integrate_surface();
    EXPECT_NEAR(b->lateral_speed, 9.81f * 0.02f, 1e-5f);
    EXPECT_NEAR(b->speed, -9.81f * 0.02f, 1e-5f);
    // A force that is not a number moves nothing.
    b->engine_side_force = std::nanf("");
    b->engine_forward_force = std::nanf("");
    b->sail_yaw_moment = std::nanf("");
    b->integrate_surface();
    EXPECT_NEAR(b->lateral_speed, 9.81f * 0.02f, 1e-5f);
    EXPECT_NEAR(b->speed, -9.81f * 0.02f, 1e-5f);
    EXPECT_EQ(b->yaw_rate, 0.0f);
    b->sail_yaw_moment = 0;

    // A sail-less boat: no air force in still air, cross section x 0.6 x A^2
    // in wind, split by the apparent wind angle.
    b->apparent_wind_speed = 0;
    b->apparent_wind_angle = 0.7f;
    b->compute_sail_forces();
    EXPECT_EQ(b->sail_side_force, 0.0f);
    EXPECT_EQ(b->sail_drag_force, 0.0f);
    b->apparent_wind_speed = 10;
    b->compute_sail_forces();
    EXPECT_NEAR(b->sail_side_force, std::sin(0.7f) * 2 * 0.6f * 100, 1e-3f);
    EXPECT_NEAR(b->sail_drag_force, std::cos(0.7f) * 2 * 0.6f * 100, 1e-3f);
    EXPECT_EQ(b->sail_yaw_moment, 0.0f);

    // Thrusters push sideways and turn the boat (bow to starboard, stern
    // the other way).
    b->throttle = 0;
    b->bow_thruster = 1;
    b->sum_forces();
    EXPECT_NEAR(b->engine_side_force, b->righting_weight * 0.1f, 1.0f);
    EXPECT_GT(b->engine_yaw_moment, 0.0f);
    b->bow_thruster = 0;
    b->stern_thruster = 1;
    b->sum_forces();
    EXPECT_LT(b->engine_yaw_moment, 0.0f);
    b->stern_thruster = 0.05f;  // inside the dead band
    b->sum_forces();
    EXPECT_EQ(b->engine_side_force, 0.0f);
}

// Sheets: the automatic curve never lets a sail out past 1.5 rad, nor does
// the joystick; a sail that is down has no sheet; a run of 0 sheets luffs.
TEST_F(BoatForces, SheetsAndSailTrim) {
    load(sloop_cfg, sloop_lo, sloop_hi);
    b->apparent_wind_angle = pi;  // dead downwind: the curve gives 1.556
    b->trim_sails();
    EXPECT_FLOAT_EQ(b->main_sheet, 1.5f);
    b->apparent_wind_angle = -pi / 2;  // from starboard: the sails go to port
    for (int i = 0; i < 60; ++i)
        b->trim_sails();
    EXPECT_NEAR(b->main_angle, 0.802f, 1e-3f);
    EXPECT_EQ(b->main_side, -1);

    b->auto_sail = 0;
    options.joystick_enabled = 1;
    b->sail_input = 200;
    b->trim_sails();
    EXPECT_FLOAT_EQ(b->main_sheet, 1.5f);
    EXPECT_FLOAT_EQ(b->jib_sheet, 1.5f);
    b->sail_input = -1000;
    b->trim_sails();
    EXPECT_FLOAT_EQ(b->main_sheet, 0.0f);

    // Head to wind the sails luff.
    b->auto_sail = 1;
    b->apparent_wind_angle = 0.05f;
    for (int i = 0; i < 60; ++i)
        b->trim_sails();
    EXPECT_EQ(b->sails_luffing, 1);

    b->main_set = 0;
    b->trim_sails();
    EXPECT_EQ(b->main_sheet, 0.0f);

    // A spinnaker with the wind ahead of the quarter and the head sail down
    // is struck: the head sail goes up with sheet 1.0.
    b->jib_set = 0;
    b->spinnaker_set = 1;
    b->auto_sail = 0;
    b->apparent_wind_angle = pi * 0.9f;  // from behind: stays
    b->trim_sails();
    EXPECT_EQ(b->spinnaker_set, 1);
    b->apparent_wind_angle = pi / 2;
    b->trim_sails();
    EXPECT_EQ(b->spinnaker_set, 0);
    EXPECT_EQ(b->jib_set, 1);
    EXPECT_FLOAT_EQ(b->jib_sheet, 1.0f);

    // Without sails both angles are 0.
    b->has_sails = 0;
    b->trim_sails();
    EXPECT_EQ(b->main_angle, 0.0f);
    EXPECT_EQ(b->jib_angle, 0.0f);
}

// A boat with a model set for each side changes sets when the wind comes
// over the other side; the head sail the same.
TEST_F(BoatForces, SailModelsFollowTheWindSide) {
    write_box("boats/Test/sailbr.x", {0, 0, -3}, {1, 8, 0});
    write_box("boats/Test/sailbl.x", {-1, 0, -3}, {0, 8, 0});
    write_box("boats/Test/sails.x", {0, 0, 0}, {0.5f, 6, 3});
    load(std::string(sloop_cfg) + "1 sailb_separate\n", sloop_lo, sloop_hi);
    auto model_x = [](frame* f) {
        EXPECT_EQ(f->child_count, 1);
        return f->child_count == 1 ? f->children[0]->local_box_min.x + f->children[0]->local_box_max.x : 0.0f;
    };
    ASSERT_EQ(b->main_side, 1);
    EXPECT_GT(model_x(b->main_frame[0]), 0.0f);  // the right-hand set
    b->apparent_wind_angle = -pi / 2;             // from starboard: the boom goes to port
    for (int i = 0; i < 30; ++i)
        b->trim_sails();
    EXPECT_EQ(b->main_side, -1);
    EXPECT_EQ(b->jib_side, -1);
    EXPECT_LT(model_x(b->main_frame[0]), 0.0f);  // the left-hand set
    EXPECT_GT(model_x(b->jib_frame[0]), 0.0f);   // one model for both sides
    // The sail frames carry their angles.
    EXPECT_NEAR(std::atan2(b->main_frame[0]->local.m[2][0], b->main_frame[0]->local.m[2][2]), b->main_angle, 1e-5f);
    EXPECT_GT(b->main_angle, 0.7f);
}

// Forces of the last collision step act in the model frame's axes, their
// moments about the hull's centre.
TEST_F(BoatForces, ForcePointsInBoatAxes) {
    load(motor_cfg, {-1.5f, -1, -3}, {1.5f, 1, 7});  // the centre 2 m ahead of the model's origin
    ASSERT_FLOAT_EQ(b->hull_centre_z, 2.0f);
    b->throttle = 0;
    b->body_frame->set_orientation(pi / 2, 0, 0);  // heading east
    b->force_point_count = 1;
    // A push to the south at the bow, 5 m ahead of the centre: to starboard
    // in the boat's axes.
    const vec3 bow = vec3_transform_coord(vec3{0, 0, 7}, b->model_frame->world);
    b->force_points[0] = {bow, vec3{0, 0, -1000}};
    b->sum_forces();
    EXPECT_NEAR(b->engine_side_force, 1000.0f, 0.05f);
    EXPECT_NEAR(b->attached_forward_force, 0.0f, 0.05f);
    EXPECT_NEAR(b->engine_yaw_moment, 5000.0f, 0.5f);  // the bow turns to starboard
    b->force_point_count = 1000;  // a count from elsewhere is clamped
    b->sum_forces();
    b->force_point_count = 0;
}

}  // namespace
