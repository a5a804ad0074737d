// A weapon's aim, its shell's flight by hand and the ways a flight ends.
#include <gtest/gtest.h>

#include <cmath>

#include "boats/weapon.h"
#include "core/clock.h"
#include "graphics/frame.h"
#include "graphics/mesh.h"
#include "world/floater.h"

namespace {

// A weapon with its four parts under an owner frame at the origin (no
// files: the models stay empty), the frame clock saved around each test.
class WeaponFire : public ::testing::Test {
protected:
    void SetUp() override {
        saved_step = smoothed_step;
        saved_scale = time_scale;
        saved_sim = sim_step;
        ASSERT_EQ(create_mesh(&owner, &w.base), plat::ok);
        ASSERT_EQ(create_mesh(w.base, &w.turret), plat::ok);
        ASSERT_EQ(create_mesh(w.turret, &w.barrel), plat::ok);
        ASSERT_EQ(create_mesh(w.barrel, &w.shell), plat::ok);
        w.owner = &owner;
        w.drag_coefficient = 0.0f;
        w.max_travel_time = 30.0f;
        clock(1.0f);
    }
    void TearDown() override {
        w.release();
        smoothed_step = saved_step;
        time_scale = saved_scale;
        sim_step = saved_sim;
    }
    static void clock(float scale) {
        smoothed_step = 0.004f;
        time_scale = scale;
        sim_step = smoothed_step * scale;
    }
    // One frame: the weapon's step, then the land moves a free shell.
    void frame_step() {
        w.step();
        if (w.shell && !w.shell->parent)
            w.shell->animate();
    }
    // Aims at the target at once (the slew done), fires and flies until the
    // impact shows; the distance of the impact from the target.
    float shoot(frame* target, float yaw_bias = 0.0f, float pitch_bias = 0.0f) {
        w.target = target;
        w.update(false);
        w.turret_yaw = w.target_yaw + yaw_bias;
        w.barrel_pitch = w.target_pitch + pitch_bias;
        w.target_yaw = w.turret_yaw;
        w.target_pitch = w.barrel_pitch;
        w.step();
        w.fire(0.0f);
        EXPECT_EQ(w.launched, 1);
        for (int i = 0; i < 100000 && !w.impact_shown; ++i)
            frame_step();
        EXPECT_EQ(w.impact_shown, 1);
        const vec3 d = w.impact_point - target->world_position();
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    frame owner;
    weapon w;
    float saved_step = 0, saved_scale = 1, saved_sim = 0;
};

TEST_F(WeaponFire, GunLandsOnATargetOnTheWater) {
    w.muzzle_speed = 300.0f;
    frame target;
    target.set_position(0.0f, 0.0f, 500.0f);
    for (const float scale : {1.0f, 2.0f}) {
        clock(scale);
        w.target = &target;
        w.update(false);
        EXPECT_NEAR(w.target_yaw, 0.0f, 1e-6f);
        EXPECT_NEAR(w.target_pitch * scale, 500.0f * 9.81f / (2.0f * 300.0f * 300.0f), 1e-5f);
        const float miss = shoot(&target);
        EXPECT_LT(miss, 4.0f) << scale;
        EXPECT_EQ(w.splashed, 1);
        EXPECT_EQ(w.timed_out, 0);
        EXPECT_EQ(w.hit_ground, 0);
        // The impact fades: the shell is back in the barrel.
        frame_step();
        EXPECT_EQ(w.launched, 0);
        EXPECT_EQ(w.shell->parent, w.barrel);
    }
}

// Shallow water 3 m deep everywhere.
class shallow_sea : public floater_surroundings {
public:
    float ground_height(float, float) override { return -3.0f; }
    float sea_height(float, float) override { return 0.0f; }
    void current(float* x, float* z) override { *x = *z = 0.0f; }
};

// Long frames (100 ms) carry a steeply falling shell metres under the
// surface in one step: it still splashes where its path met the water, not
// in the sea bed.
TEST_F(WeaponFire, LongStepsSplashAtTheSurface) {
    shallow_sea sea;
    floater_surroundings* saved = floater::surroundings;
    floater::surroundings = &sea;
    w.muzzle_speed = 300.0f;
    frame target;
    target.set_position(0.0f, 0.0f, 4000.0f);
    smoothed_step = 0.1f;
    sim_step = 0.1f;
    shoot(&target);
    EXPECT_EQ(w.splashed, 1);
    EXPECT_EQ(w.hit_ground, 0);
    EXPECT_NEAR(w.impact_point.y, 0.0f, 0.01f);
    floater::surroundings = saved;
}

TEST_F(WeaponFire, CorrectionBringsTheNextShotCloser) {
    // Drag the ballistic elevation does not know of: the first shell falls
    // short, and its impact corrects the aim of the next.
    w.muzzle_speed = 300.0f;
    w.drag_coefficient = 0.002f;
    frame target;
    target.set_position(40.0f, 0.0f, 500.0f);
    const float first = shoot(&target);
    EXPECT_GT(first, 10.0f);
    const float corrected_pitch = w.target_pitch;
    frame_step();  // the impact fades
    EXPECT_GT(corrected_pitch, 500.0f * 9.81f / (2.0f * 300.0f * 300.0f));
    // The turret and barrel take the corrected aim, then the next shot.
    w.turret_yaw = w.target_yaw;
    w.barrel_pitch = w.target_pitch;
    w.step();
    w.fire(0.0f);
    for (int i = 0; i < 100000 && !w.impact_shown; ++i)
        frame_step();
    const vec3 d = w.impact_point - target.world_position();
    const float second = std::sqrt(d.x * d.x + d.z * d.z);
    EXPECT_LT(second, first * 0.5f);
}

TEST_F(WeaponFire, FiringWhileLaunchedDoesNothing) {
    w.base->set_position(0.0f, 100.0f, 0.0f);
    w.muzzle_speed = 100.0f;
    w.fire(0.0f);
    ASSERT_EQ(w.launched, 1);
    for (int i = 0; i < 10; ++i)
        frame_step();
    const float speed = w.speed, travel = w.travel_time;
    const vec3 at = w.shell->world_position();
    w.fire(50.0f);
    EXPECT_EQ(w.speed, speed);
    EXPECT_EQ(w.travel_time, travel);
    EXPECT_EQ(w.shell->world_position().z, at.z);
}

TEST_F(WeaponFire, TimeoutEndsWhereTheShellIs) {
    w.base->set_position(0.0f, 100.0f, 0.0f);
    w.muzzle_speed = 100.0f;
    w.max_travel_time = 0.2f;
    w.fire(0.0f);
    vec3 last;
    for (int i = 0; i < 1000 && !w.impact_shown; ++i) {
        last = w.shell->world_position();
        frame_step();
    }
    EXPECT_EQ(w.impact_shown, 1);
    EXPECT_EQ(w.timed_out, 1);
    EXPECT_EQ(w.splashed, 0);
    EXPECT_NEAR(w.travel_time, 0.2f, 0.01f);
    EXPECT_EQ(w.impact_point.z, last.z);
    EXPECT_GT(w.impact_point.y, 90.0f);
    EXPECT_FALSE(w.shell->enabled);
}

TEST_F(WeaponFire, GuidedShellLosesATargetOffItsNose) {
    w.base->set_position(0.0f, 50.0f, 0.0f);
    w.guided = 1;
    w.thrust = 5000.0f;
    w.propulsion_time = 10.0f;
    w.drag_coefficient = 0.01f;
    w.muzzle_speed = 50.0f;
    frame ahead, beside;
    ahead.set_position(20.0f, 50.0f, 400.0f);  // a little right of the nose
    beside.set_position(400.0f, 50.0f, 10.0f);  // about 1.5 rad off
    w.target = &ahead;
    w.fire(0.0f);
    for (int i = 0; i < 50; ++i)
        frame_step();
    EXPECT_EQ(w.target, &ahead);
    EXPECT_GT(w.shell->world.m[2][0], 0.0f);  // turned toward it
    w.target = &beside;
    const vec3 nose = {w.shell->world.m[2][0], w.shell->world.m[2][1], w.shell->world.m[2][2]};
    frame_step();
    EXPECT_EQ(w.target, nullptr);
    frame_step();
    EXPECT_NEAR(w.shell->world.m[2][0], nose.x, 1e-5f);  // flies on unguided
    EXPECT_EQ(w.launched, 1);
}

TEST_F(WeaponFire, TorpedoThrustsOnlyBelowTheWater) {
    w.surface_weapon = 0;
    w.thrust = 2000.0f;
    w.propulsion_time = 100.0f;
    w.drag_coefficient = 0.0001f;
    w.muzzle_speed = 10.0f;
    struct { float y; bool faster; } cases[] = {{-5.0f, true}, {5.0f, false}};
    for (const auto& c : cases) {
        weapon t;
        frame o;
        ASSERT_EQ(create_mesh(&o, &t.base), plat::ok);
        ASSERT_EQ(create_mesh(t.base, &t.turret), plat::ok);
        ASSERT_EQ(create_mesh(t.turret, &t.barrel), plat::ok);
        ASSERT_EQ(create_mesh(t.barrel, &t.shell), plat::ok);
        t.surface_weapon = 0;
        t.thrust = w.thrust;
        t.propulsion_time = w.propulsion_time;
        t.drag_coefficient = w.drag_coefficient;
        t.muzzle_speed = w.muzzle_speed;
        t.base->set_position(0.0f, c.y, 0.0f);
        t.fire(0.0f);
        t.step();
        EXPECT_EQ(t.speed > 10.4f, c.faster) << c.y;  // thrust: +0.8 m/s in the step
        EXPECT_EQ(t.splashed, 0) << c.y;  // an underwater shell never splashes
        t.release();
    }
}

TEST_F(WeaponFire, FrozenTimeKeepsTheAimFinite) {
    frame target;
    target.set_position(30.0f, 0.0f, 300.0f);
    w.target = &target;
    w.target_yaw = 0.3f;
    w.target_pitch = 0.1f;
    clock(0.0f);
    w.update(true);
    EXPECT_EQ(w.target_yaw, 0.3f);
    EXPECT_EQ(w.target_pitch, 0.1f);
    w.fire(0.0f);
    for (int i = 0; i < 20; ++i)
        frame_step();
    EXPECT_TRUE(std::isfinite(w.turret_yaw) && std::isfinite(w.barrel_pitch));
    EXPECT_TRUE(std::isfinite(w.speed) && std::isfinite(w.shell_pitch) && std::isfinite(w.shell_heading));
    // A muzzle speed of 0 gives no ballistic elevation.
    clock(1.0f);
    w.muzzle_speed = 0.0f;
    w.update(false);
    EXPECT_EQ(w.target_pitch, 0.0f);
    // A guided weapon points at a target above it.
    frame above;
    above.set_position(0.0f, 100.0f, 100.0f);
    w.guided = 1;
    w.target = &above;
    w.update(false);
    EXPECT_NEAR(w.target_pitch, 0.785398f, 1e-4f);
}

}  // namespace
