// The motion modes driven through boat::update: capsizing and reset, the
// wreck and its sinking, diving with ballast, flying, halt from each mode,
// and the moving parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "tests/boats/motion_fixture.h"

using boat_motion_test::boat_motion_fixture;

namespace {

constexpr float pi = 3.14159265358979f;

// A 10 m motor boat (hull size 10) with a rudder, 2 t.
const char* motor_cfg =
    "0 has_sails\n1 has_engine\n20 boat_length\n1 boat_alt\n2000 mass\n1 cross_section_sur\n"
    "1 has_rudder\n0.5 rudder_area\n1 keel_area\n0 bridge_x\n2 bridge_y\n0 bridge_z\n";
// The same with elevators: a small submarine.
const char* sub_cfg =
    "0 has_sails\n1 has_engine\n20 boat_length\n1 boat_alt\n2000 mass\n1 cross_section_sur\n"
    "1 has_rudder\n0.5 rudder_area\n1 keel_area\n1 has_elevator\n0 bridge_x\n2 bridge_y\n0 bridge_z\n";
// A small flying boat: 700 kg, 15 m^2 of wing.
const char* plane_cfg =
    "0 has_sails\n1 has_engine\n8 boat_length\n0.5 boat_alt\n700 mass\n0.3 cross_section_sur\n0.01 cdf\n"
    "150 motor_hp\n1 can_fly\n15 wing_sur\n0.02 wing_cd0\n5.5 wing_cla\n0.1 wing_ki\n0.15 wing_al0\n0.25 wing_alm\n"
    "0 bridge_x\n1 bridge_y\n0 bridge_z\n";
const vec3 lo{-1.5f, -1, -5}, hi{1.5f, 1, 5};  // hull size 10

class BoatMotion : public boat_motion_fixture {
protected:
    void SetUp() override {
        boat_motion_fixture::SetUp();
        saved_tick_ = tick_ms;
        saved_options_ = options;
        std::memset(status_text, 0, sizeof status_text);
    }
    void TearDown() override {
        tick_ms = saved_tick_;
        options = saved_options_;
        boat_motion_fixture::TearDown();
    }
    // Frames with the clock's tick running along (20 ms a frame).
    void run_ticking(int frames) {
        for (int i = 0; i < frames; ++i) {
            tick_ms += 20;
            frame_step();
        }
    }
    // Nothing of the boat moves any more.
    void expect_still() {
        EXPECT_EQ(b->speed, 0.0f);
        EXPECT_EQ(b->lateral_speed, 0.0f);
        EXPECT_EQ(b->yaw_rate, 0.0f);
        EXPECT_EQ(b->vertical_speed, 0.0f);
        EXPECT_EQ(b->pitch_rate, 0.0f);
        EXPECT_EQ(b->roll_rate, 0.0f);
        EXPECT_EQ(b->body_frame->velocity.x, 0.0f);
        EXPECT_EQ(b->body_frame->velocity.z, 0.0f);
        EXPECT_EQ(b->body_frame->vertical_speed, 0.0f);
        EXPECT_EQ(b->body_frame->yaw_rate, 0.0f);
        EXPECT_EQ(b->body_frame->pitch_rate, 0.0f);
        EXPECT_EQ(b->body_frame->roll_rate, 0.0f);
    }
    uint32_t saved_tick_ = 0;
    option_set saved_options_;
};

// Past max_tilt the boat capsizes only with "Capsize when tilted"; a second
// capsize rights it.
TEST_F(BoatMotion, CapsizeWhenTiltedAndReset) {
    load(motor_cfg, lo, hi);
    for (const bool option : {false, true}) {
        options.capsize_when_tilted = option;
        b->halt();
        b->body_frame->set_orientation(0, 0, -1.3f);  // rolled 1.3 rad to starboard, max_tilt 1
        frame_step();
        EXPECT_GT(b->roll, 1.0f);
        EXPECT_EQ(b->capsized, option ? 1 : 0);
        EXPECT_EQ(b->motion_mode(), option ? boat_motion::capsizing : boat_motion::floating);
    }
    EXPECT_STREQ(status_text, "Boat is capsizing !");
    EXPECT_FLOAT_EQ(b->capsize_target_roll, pi);
    run(20);
    EXPECT_EQ(b->capsized, 1);
    b->capsize();
    EXPECT_EQ(b->capsized, 0);
    EXPECT_STREQ(status_text, "Boat is reset");
    EXPECT_EQ(b->model_frame->local.m[0][1], 0.0f);  // the hull upright in its body again
    EXPECT_EQ(b->motion_mode(), boat_motion::floating);
}

// The capsizing hull closes its gap to pi by the fraction step / hull size a
// frame, and the boat loses its way.
TEST_F(BoatMotion, CapsizeRollClosesTheGap) {
    load(motor_cfg, lo, hi);
    b->speed = 4.0f;
    b->model_frame->set_orientation(0, 0, 0.3f);  // rolled 0.3 to port in an upright body
    frame_step();
    ASSERT_NEAR(b->roll, -0.3f, 1e-4f);
    b->capsize();
    EXPECT_FLOAT_EQ(b->capsize_target_roll, -pi);
    const float gap0 = -pi - b->capsize_roll;
    run(100);
    // The body stays upright on the flat sea, so each frame's roll is the
    // last frame's capsize roll: the gap shrinks by (1 - 0.02 / 10) a frame.
    const float expected = gap0 * std::pow(1.0f - 0.02f / 10.0f, 100.0f);
    EXPECT_NEAR(-pi - b->capsize_roll, expected, 0.02f * std::fabs(gap0));
    EXPECT_NEAR(b->speed, 4.0f * std::pow(0.98f, 100.0f), 0.05f);
}

// A wreck sinks until its buoyancy trim reaches 0.5; then drag and the lost
// buoyancy balance: trim 9.81 = 2500 v^2 A / m (m with the crew).
TEST_F(BoatMotion, WreckSinksAtTheHandComputedSpeed) {
    load(motor_cfg, lo, hi);
    sea_.ground = -1000.0f;
    b->damage_points = 11;  // more than the hull size 10
    run(100);
    EXPECT_EQ(b->motion_mode(), boat_motion::sinking);
    EXPECT_EQ(b->body_frame->free, 0);
    EXPECT_FALSE(b->eye_frame->upright);
    run(900);  // 20 s: the trim reached 0.5 after 10 s
    EXPECT_FLOAT_EQ(b->buoyancy_trim, 0.5f);
    const float v = std::sqrt(0.5f * 9.81f * b->mass / (2500.0f * b->cross_section_sur));
    EXPECT_NEAR(b->vertical_speed, -v, 0.01f * v);
    EXPECT_LT(b->body_frame->world_position().y, -20.0f);
    // halt rights and stops it: floating again with nothing moving.
    b->halt();
    EXPECT_EQ(b->motion_mode(), boat_motion::floating);
    EXPECT_EQ(b->damage_points, 0);
    expect_still();
}

// Start sinking keeps the heel side of its first call, clears the pilots
// and stops the weapons.
TEST_F(BoatMotion, StartSinkingTwiceKeepsTheFirstHeelSide) {
    load(motor_cfg, lo, hi);
    b->pitch = 0.2f;
    b->burst_count = 3;
    b->firing = 1;
    b->start_sinking();
    EXPECT_EQ(b->submerged, 1);
    EXPECT_EQ(b->heel_side, 1.0f);
    EXPECT_EQ(b->auto_pilot, 0);
    EXPECT_EQ(b->auto_sail, 0);
    EXPECT_EQ(b->burst_count, 0);
    EXPECT_EQ(b->firing, 0);
    b->pitch = -0.2f;
    b->start_sinking();
    EXPECT_EQ(b->heel_side, 1.0f);
    EXPECT_EQ(b->motion_mode(), boat_motion::sinking);
    // Toggle: submerged goes back to floating.
    b->toggle_submerged();
    EXPECT_EQ(b->submerged, 0);
    b->toggle_submerged();
    EXPECT_EQ(b->submerged, 1);
    EXPECT_EQ(b->heel_side, -1.0f);  // a new sinking takes its own side
}

// halt from every mode but flying: floating again, nothing moving.
TEST_F(BoatMotion, HaltFromEveryModeFloats) {
    load(sub_cfg, lo, hi);
    struct mode_case {
        const char* name;
        void (*enter)(boat&);
    };
    const mode_case cases[] = {
        {"capsizing", [](boat& x) { x.capsize(); }},
        {"wreck", [](boat& x) { x.damage_points = 50; }},
        {"diving", [](boat& x) {
             x.start_sinking();
             x.command_ballast(-100.0f);
         }},
        {"sinking", [](boat& x) {
             x.has_elevator = 0;
             x.start_sinking();
         }},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.name);
        b->has_elevator = 1;
        b->throttle = 100;
        run(50);
        c.enter(*b);
        run_ticking(200);
        EXPECT_NE(b->motion_mode(), boat_motion::floating);
        b->halt();
        EXPECT_EQ(b->motion_mode(), boat_motion::floating);
        expect_still();
        EXPECT_EQ(b->body_frame->free, 1);
        b->throttle = 0;
    }
}

// Ballast acts while commands come and for 200 ms after the last one, then
// runs down to exactly 0; the trim stays within +-0.5. The rule holds
// across a wrap of the tick count.
TEST_F(BoatMotion, BallastTimingAndTrimLimits) {
    load(sub_cfg, lo, hi);
    sea_.ground = -1000.0f;
    for (const uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        b->halt();
        tick_ms = start;
        b->submerged = 1;
        b->command_ballast(-1.0f);
        for (int i = 0; i < 10; ++i) {  // 200 ms: held
            run_ticking(1);
            EXPECT_EQ(b->ballast_rate, -1.0f);
        }
        float last = 1.0f;
        for (int i = 0; i < 60; ++i) {  // then it runs down by 0.02 a frame
            run_ticking(1);
            EXPECT_LT(std::fabs(b->ballast_rate), last);
            last = std::fabs(b->ballast_rate);
            if (last == 0.0f)
                break;
        }
        EXPECT_EQ(b->ballast_rate, 0.0f);
        const float trim = b->buoyancy_trim;
        run_ticking(20);
        EXPECT_EQ(b->buoyancy_trim, trim);  // no ballast, no change
        EXPECT_GT(trim, 0.0f);
    }
    // A huge command floods to 0.5 and blows to -0.5, never further.
    b->command_ballast(-1e6f);
    run_ticking(5);
    EXPECT_EQ(b->buoyancy_trim, 0.5f);
    b->command_ballast(1e6f);
    run_ticking(5);
    EXPECT_EQ(b->buoyancy_trim, -0.5f);
}

// A submarine floods, goes under (the mode moves it), then blows its tanks,
// rises and surfaces: the submerged byte clears.
TEST_F(BoatMotion, SubmarineDivesAndSurfaces) {
    load(sub_cfg, lo, hi);
    sea_.ground = -1000.0f;
    tick_ms = 5000;
    b->submerged = 1;
    float deepest = 0;
    for (int i = 0; i < 500; ++i) {  // 10 s flooding
        if (i % 5 == 0)
            b->command_ballast(-30.0f);
        run_ticking(1);
        deepest = std::min(deepest, b->body_frame->world_position().y + b->hull_max.y);
    }
    EXPECT_EQ(b->motion_mode(), boat_motion::diving);
    EXPECT_LT(deepest, -5.0f);  // the whole hull well under
    EXPECT_EQ(b->body_frame->free, 0);
    EXPECT_FALSE(b->eye_frame->upright);
    int frames = 0;
    while (b->submerged && frames < 3000) {  // blow the tanks
        if (frames % 5 == 0)
            b->command_ballast(30.0f);
        run_ticking(1);
        ++frames;
    }
    EXPECT_EQ(b->submerged, 0);
    EXPECT_EQ(b->motion_mode(), boat_motion::floating);
    EXPECT_EQ(b->body_frame->free, 1);
}

// In the air the turn rates use max(10, |speed|): below 10 m/s the
// 10 m/s rates.
TEST_F(BoatMotion, FlyingTurnRatesUseTenMetresASecondBelowIt) {
    load(plane_cfg, lo, hi);
    b->fuel = 0;  // no thrust: only the wings
    for (const float v : {4.0f, 25.0f}) {
        SCOPED_TRACE(v);
        b->body_frame->set_position(0, 100, 0);
        b->body_frame->set_orientation(0, 0, 0.4f);  // banked: the right wing up
        b->speed = v;
        b->pitch_input = 0.2f;
        b->rudder_input = 0.3f;
        frame_step();
        EXPECT_EQ(b->body_frame->free, 0);
        const float c = (0.15f - 0.25f * 0.2f) * 5.5f;
        const float a = 15.0f * 0.6f * v * v * c / b->mass;  // the crew's mass included
        const float ref = std::max(10.0f, v);
        EXPECT_NEAR(b->pitch_rate, (a - 9.81f * std::cos(0.4f)) / ref, 2e-3f);
        EXPECT_NEAR(b->yaw_rate, std::sin(0.4f) * a / ref, 2e-3f);
        EXPECT_EQ(b->roll_rate, 0.3f);  // the raw rudder input
    }
}

// On the water the wings' lift heels the boat about its hull's height (2 m
// here, four times its ride height of 0.5 m).
TEST_F(BoatMotion, FlyingBoatOnTheWaterHeelsAboutItsHullHeight) {
    load(plane_cfg, lo, hi);
    ASSERT_FLOAT_EQ(b->hull_height, 2.0f);
    b->fuel = 0;
    b->body_frame->set_position(0, -0.2f, 0);
    b->speed = 12.0f;
    b->pitch_input = 0.2f;
    frame_step();
    ASSERT_EQ(b->body_frame->free, 1);  // on the water
    const float lift = 15.0f * 0.6f * 12.0f * 12.0f * (0.15f - 0.25f * 0.2f) * 5.5f;
    EXPECT_NEAR(b->heel_torque, -2.0f * lift, 1e-3f * lift);
    EXPECT_EQ(b->body_frame->external_roll_torque, b->heel_torque);
}

// On the water the flying boat takes the force points of its lines and
// contacts as a floating boat does: along the heading into its speed,
// across it into its lateral speed, their moment into its turn. In the air
// they change nothing.
TEST_F(BoatMotion, FlyingBoatOnTheWaterTakesItsForcePoints) {
    struct push_case {
        const char* what;
        vec3 at;     // model axes (m)
        vec3 force;  // world axes (N)
        int ahead, across, turn;  // the sign each takes, 0 for none
    };
    const push_case cases[] = {
        {"ahead at the middle", {0, 0, 0}, {0, 0, 700}, 1, 0, 0},
        {"astern at the middle", {0, 0, 0}, {0, 0, -700}, -1, 0, 0},
        {"to starboard at the middle", {0, 0, 0}, {700, 0, 0}, 0, 1, 0},
        {"to port at the bow", {0, 0, 4}, {-700, 0, 0}, 0, -1, -1},
        {"to starboard at the stern", {0, 0, -4}, {700, 0, 0}, 0, 1, -1},
    };
    const auto sign_of = [](float v, float dead) { return v > dead ? 1 : v < -dead ? -1 : 0; };
    for (const push_case& c : cases) {
        SCOPED_TRACE(c.what);
        load(plane_cfg, lo, hi);
        b->fuel = 0;
        b->auto_pilot = 0;  // the helm amidships
        run(50);  // settled on the water
        ASSERT_EQ(b->airborne, 0);
        for (int i = 0; i < 50; ++i) {  // one second
            ASSERT_TRUE(b->add_force_point(vec3_transform_coord(c.at, b->model_frame->world), c.force));
            frame_step();
        }
        EXPECT_EQ(b->body_frame->free, 1);
        EXPECT_EQ(sign_of(b->speed, 0.05f), c.ahead) << b->speed;
        EXPECT_EQ(sign_of(b->lateral_speed, 0.05f), c.across) << b->lateral_speed;
        EXPECT_EQ(sign_of(b->yaw_rate, 0.005f), c.turn) << b->yaw_rate;
        // The body moves as the record says.
        EXPECT_EQ(b->body_frame->velocity.x, b->lateral_speed);
        EXPECT_EQ(b->body_frame->velocity.z, b->speed);
    }
    // In the air: the same flight with and without a push.
    float speed[2] = {}, turn[2] = {};
    for (int pushed = 0; pushed < 2; ++pushed) {
        load(plane_cfg, lo, hi);
        b->fuel = 0;
        b->body_frame->set_position(0, 100, 0);
        b->speed = 30;
        for (int i = 0; i < 25; ++i) {
            if (pushed)
                b->add_force_point(vec3_transform_coord(vec3{0, 0, 4}, b->model_frame->world), vec3{700, 0, 700});
            frame_step();
            ASSERT_EQ(b->airborne, 1);
        }
        EXPECT_EQ(b->lateral_speed, 0.0f);
        speed[pushed] = b->speed;
        turn[pushed] = b->yaw_rate;
    }
    EXPECT_EQ(speed[0], speed[1]);
    EXPECT_EQ(turn[0], turn[1]);
}

// The flying boat takes off at full throttle, flies, and comes down on the
// water when the throttle is cut.
TEST_F(BoatMotion, FlyingBoatTakesOffAndLands) {
    load(plane_cfg, {-1, -0.3f, -4}, {1, 1.5f, 4});
    b->throttle = 100;
    float highest = -100;
    int airborne = 0;
    for (int i = 0; i < 3000 && airborne < 500; ++i) {  // up to 60 s
        frame_step();
        const float y = b->body_frame->world_position().y;
        highest = std::max(highest, y);
        if (y > 5.0f)
            ++airborne;
    }
    EXPECT_EQ(airborne, 500);  // 10 s above 5 m
    EXPECT_GT(highest, 10.0f);
    EXPECT_EQ(b->motion_mode(), boat_motion::flying);
    b->throttle = 0;
    bool down = false;
    for (int i = 0; i < 6000 && !down; ++i) {
        frame_step();
        down = b->body_frame->world_position().y < b->water_level;
    }
    EXPECT_TRUE(down);
    run(500);  // it stays on the water
    EXPECT_LT(b->body_frame->world_position().y, 2.0f);
    EXPECT_EQ(b->body_frame->free, 1);
}

// Waves running north under the boat: a sine of the given height (crest to
// trough) and length, moving with the time the test sets.
class running_waves : public floater_surroundings {
public:
    float height = 1.5f, length = 20.0f, period = 4.0f, time = 0.0f;
    float ground_height(float, float) override { return -100.0f; }
    float sea_height(float, float z) override {
        return 0.5f * height * std::sin(2.0f * pi * (z / length - time / period));
    }
    void current(float* x, float* z) override {
        *x = 0;
        *z = 0;
    }
};

// A flying boat at rest with its engine off rides the waves where it is: a
// crest that leaves its body above the water for a moment does not make it
// fly (and run off down the slope).
TEST_F(BoatMotion, FlyingBoatAtRestRidesTheWavesWhereItIs) {
    running_waves waves;
    floater::surroundings = &waves;
    load(plane_cfg, {-1, -0.3f, -4}, {1, 1.5f, 4});
    b->throttle = 0;
    const vec3 start = b->body_frame->world_position();
    float fastest = 0.0f;
    int in_the_air = 0;
    for (int i = 0; i < 6000; ++i) {  // 120 s
        waves.time += 0.02f;
        frame_step();
        fastest = std::max(fastest, std::fabs(b->speed));
        in_the_air += b->airborne;
    }
    const vec3 end = b->body_frame->world_position();
    EXPECT_LT(fastest, 0.3f);
    EXPECT_EQ(in_the_air, 0);
    EXPECT_LT(std::hypot(end.x - start.x, end.z - start.z), 1.0f);
    EXPECT_LT(end.y, 2.0f);
    floater::surroundings = &sea_;
}

// The moving parts follow the controls: rudders by their side sign,
// propellers from the twin throttles over the propeller pitch, limited to
// 0.75 rad a frame.
TEST_F(BoatMotion, MovingParts) {
    write_box("boats/Test/rudder.x", {-0.1f, -0.5f, -0.5f}, {0.1f, 0.5f, 0.5f});
    write_box("boats/Test/prop.x", {-0.4f, -0.4f, -0.05f}, {0.4f, 0.4f, 0.05f});
    write_box("boats/Test/prop2.x", {-0.4f, -0.4f, -0.05f}, {0.4f, 0.4f, 0.05f});
    load(std::string(motor_cfg) + "1 has_prop\n1 prop_x\n-4 prop_z\n-1 prop2_x\n-4 prop2_z\n0 rudder_z\n", lo, hi);
    ASSERT_NE(b->rudder_frame[0], nullptr);
    ASSERT_NE(b->prop_frame[0], nullptr);
    ASSERT_NE(b->prop_frame[1], nullptr);
    EXPECT_FLOAT_EQ(b->prop_pitch, 0.8f);
    b->rudder_filter = 0.4f;
    b->smoothed_left = 4.0f;
    b->smoothed_right = -1000.0f;
    b->animate_parts();
    // The rudder turned about its vertical axis by 0.75 x 0.4.
    EXPECT_NEAR(std::atan2(b->rudder_frame[0]->local.m[2][0], b->rudder_frame[0]->local.m[2][2]),
                0.75f * 0.4f * b->rudder_pos[0].z, 1e-5f);
    EXPECT_FLOAT_EQ(b->prop_frame[0]->spin_rate, 4.0f * 0.1f / 0.8f);  // x > 0: the left throttle
    EXPECT_FLOAT_EQ(b->prop_frame[1]->spin_rate, -0.75f / 0.02f);      // limited
    smoothed_step = 0.0f;  // a still frame: the limit divides by 0.01
    b->smoothed_right = -1e6f;
    b->animate_parts();
    EXPECT_FLOAT_EQ(b->prop_frame[1]->spin_rate, -75.0f);
}

}  // namespace
