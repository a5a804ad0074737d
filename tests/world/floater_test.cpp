#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/clock.h"
#include "world/floater.h"

namespace {

// Flat water at a given level over a flat ground, and a steady current.
class flat_world : public floater_surroundings {
public:
    float water = 0.0f;
    float ground = -100.0f;
    float current_x = 0.0f, current_z = 0.0f;
    int samples = 0;
    float ground_height(float, float) override {
        ++samples;
        return ground;
    }
    float sea_height(float, float) override { return water; }
    void current(float* x, float* z) override {
        *x = current_x;
        *z = current_z;
    }
};

class Floater : public ::testing::Test {
protected:
    void SetUp() override {
        saved_surroundings_ = floater::surroundings;
        saved_step_ = smoothed_step;
        saved_sim_ = sim_step;
        floater::surroundings = &world_;
        smoothed_step = 0.02f;
        sim_step = 0.02f;
    }
    void TearDown() override {
        floater::surroundings = saved_surroundings_;
        smoothed_step = saved_step_;
        sim_step = saved_sim_;
    }
    // A 4 m x 2 m x 10 m box floater standing at height y.
    std::unique_ptr<floater> make_box(float y, float clearance = 1.0f) {
        floater* f = nullptr;
        EXPECT_EQ(create_floater(nullptr, &f), plat::ok);
        std::unique_ptr<floater> p(f);
        p->box_min = vec3(-2, 0, -5);
        p->box_max = vec3(2, 2, 5);
        p->clearance = clearance;
        p->set_position(3, y, 7);
        return p;
    }
    float bottom(const floater& f) const { return f.world.m[3][1] + f.box_min.y; }

    flat_world world_;
    floater_surroundings* saved_surroundings_ = nullptr;
    float saved_step_ = 0, saved_sim_ = 0;
};

TEST_F(Floater, HullFromTheBox) {
    auto f = make_box(0, 0.75f);
    f->compute_hull();
    EXPECT_FLOAT_EQ(f->x_extent, 4);
    EXPECT_FLOAT_EQ(f->z_extent, 10);
    EXPECT_FLOAT_EQ(f->hull_depth, 0.75f);
    EXPECT_FLOAT_EQ(f->mass, 0.75f * 1000 * 4 * 10);
    EXPECT_FLOAT_EQ(f->heave_stiffness, 9.81f / 0.75f);
    EXPECT_FLOAT_EQ(f->buoyancy, f->heave_stiffness * f->mass);
    EXPECT_FLOAT_EQ(f->pitch_inertia, f->mass * 0.25f * 100);
    EXPECT_FLOAT_EQ(f->roll_inertia, f->mass * 0.25f * 16);

    // A box of zero extents: 1 x 1 x 1 and a hull depth of at least 0.5.
    floater g;
    g.clearance = 0.1f;
    g.compute_hull();
    EXPECT_FLOAT_EQ(g.x_extent, 1);
    EXPECT_FLOAT_EQ(g.y_extent, 1);
    EXPECT_FLOAT_EQ(g.z_extent, 1);
    EXPECT_FLOAT_EQ(g.hull_depth, 0.5f);

    // Six-point mode keeps the owner's mass and derives the depth from it.
    floater h;
    h.six_point = 1;
    h.box_min = vec3(-10, 0, -10);
    h.box_max = vec3(10, 1, 10);
    h.mass = 200000;
    h.compute_hull();
    EXPECT_FLOAT_EQ(h.mass, 200000);
    EXPECT_FLOAT_EQ(h.hull_depth, 1.0f);
    h.hull_computed = 0;
    h.mass = 2000000;  // would be 10 m deep: limited to 0.15 x extent
    h.compute_hull();
    EXPECT_FLOAT_EQ(h.hull_depth, 3.0f);
}

TEST_F(Floater, DroppedOnFlatWaterSettlesAtItsDraught) {
    world_.water = 1.5f;
    auto f = make_box(12.0f, 0.8f);
    bool fell = false;
    for (int step = 0; step < 3000; ++step) {
        f->animate();
        fell = fell || (!f->in_water && f->heave_force == -9.81f);
        ASSERT_LE(std::fabs(f->heave_force), 50.0f) << "step " << step;
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(f->in_water);
    // Equilibrium: the bottom lies one clearance below the water.
    EXPECT_NEAR(bottom(*f), world_.water - 0.8f, 0.01f);
    EXPECT_NEAR(f->vertical_speed, 0.0f, 1e-3f);
    EXPECT_NEAR(f->mean_depth, 0.0f, 1e-3f);
    // It stays level and in place.
    EXPECT_NEAR(f->world.m[1][1], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(f->world.m[3][0], 3);
    EXPECT_FLOAT_EQ(f->world.m[3][2], 7);
    EXPECT_FALSE(f->wave_impact);
}

TEST_F(Floater, HeaveBoundHoldsForAHardImpact) {
    // Pushed deep under water with a large downward speed.
    auto f = make_box(-30.0f);
    f->vertical_speed = -40.0f;
    for (int step = 0; step < 2000; ++step) {
        f->animate();
        ASSERT_LE(std::fabs(f->heave_force), 50.0f) << "step " << step;
    }
    EXPECT_NEAR(bottom(*f), world_.water - 1.0f, 0.01f);
}

TEST_F(Floater, TiltedFloaterRightsItself) {
    auto f = make_box(-1.0f);
    f->set_orientation(0, 0.2f, 0.15f);
    for (int step = 0; step < 4000; ++step)
        f->animate();
    EXPECT_NEAR(f->world.m[1][1], 1.0f, 1e-3f);
}

// A fast turn met on a slow frame (the step is cut to 100 ms): the damping,
// which grows with the rate, slows it down. Afloat and aground, with a
// boat's damping of 10.
TEST_F(Floater, AFastTurnOnASlowFrameDiesDown) {
    smoothed_step = sim_step = 0.1f;
    struct case_ {
        const char* name;
        float water, ground, y;
    } cases[] = {{"afloat", 0.0f, -100.0f, -1.0f}, {"aground", -5.0f, 0.0f, 0.0f}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        world_.water = c.water;
        world_.ground = c.ground;
        auto f = make_box(c.y);
        f->pitch_damping = f->roll_damping = 10.0f;
        f->pitch_rate = 5.0f;
        f->roll_rate = -4.0f;
        for (int step = 0; step < 600; ++step) {
            f->animate();
            ASSERT_TRUE(std::isfinite(f->pitch_rate) && std::isfinite(f->roll_rate)) << "step " << step;
            ASSERT_LE(std::fabs(f->pitch_rate), 5.0f) << "step " << step;
            ASSERT_LE(std::fabs(f->roll_rate), 4.0f) << "step " << step;
        }
        EXPECT_LT(std::fabs(f->pitch_rate), 0.05f);
        EXPECT_LT(std::fabs(f->roll_rate), 0.05f);
    }
    // At a frame rate's step a turn changes by what the forward step gives,
    // to within a few percent.
    const float rate = 0.3f, acc = 0.5f, dt = 1.0f / 60.0f;
    const float forward = (acc - (10.0f * rate + 0.2f) * rate) * dt;
    EXPECT_NEAR(damped_rate_step(rate, acc, 10.0f, 0.2f, dt) - rate, forward, 0.06f * std::fabs(forward));
}

TEST_F(Floater, GroundedFloaterStaysOnTheTerrain) {
    world_.water = -5.0f;
    world_.ground = 2.0f;
    auto f = make_box(4.0f);
    float lowest = 1e9f, highest = -1e9f;
    for (int step = 0; step < 3000; ++step) {
        f->animate();
        ASSERT_LE(std::fabs(f->heave_force), 50.0f);
        if (step > 1000) {
            lowest = std::fmin(lowest, bottom(*f));
            highest = std::fmax(highest, bottom(*f));
        }
    }
    EXPECT_FALSE(f->in_water);
    EXPECT_GT(lowest, world_.ground - 0.05f);
    EXPECT_LT(highest, world_.ground + 0.05f);

    // With the free byte clear it does not fall: it only answers the ground.
    auto g = make_box(10.0f);
    g->free = 0;
    for (int step = 0; step < 100; ++step)
        g->animate();
    EXPECT_FLOAT_EQ(bottom(*g), 10.0f);
}

TEST_F(Floater, OverShallowGroundItFloatsAtClearanceAboveTheTerrain) {
    // The water stands 0.2 m over the ground: the effective water height is
    // the ground plus the clearance.
    world_.water = 0.2f;
    world_.ground = 0.0f;
    auto f = make_box(0.5f, 1.0f);
    for (int step = 0; step < 3000; ++step)
        f->animate();
    EXPECT_NEAR(bottom(*f), world_.ground, 0.01f);
}

TEST_F(Floater, OutOfRangeFloaterKeepsStill) {
    auto f = make_box(20.0f);
    f->in_range = false;
    for (int step = 0; step < 10; ++step)
        f->animate();
    EXPECT_FLOAT_EQ(f->world.m[3][1], 20.0f);
    EXPECT_EQ(world_.samples, 0);
    // In six-point mode it samples and moves anyway.
    f->six_point = 1;
    f->animate();
    EXPECT_GT(world_.samples, 0);
    EXPECT_LT(f->world.m[3][1], 20.0f);
}

TEST_F(Floater, DriftsWithTheCurrentOnlyAfloat) {
    world_.current_x = 0.5f;
    world_.current_z = -0.25f;
    auto f = make_box(-1.0f);
    f->drift = 1;
    for (int step = 0; step < 100; ++step)
        f->animate();
    EXPECT_NEAR(f->world.m[3][0], 3 + 100 * 0.02f * 0.5f, 1e-3f);
    EXPECT_NEAR(f->world.m[3][2], 7 - 100 * 0.02f * 0.25f, 1e-3f);

    // On the ground it stays put.
    world_.water = -10.0f;
    world_.ground = 0.0f;
    auto g = make_box(-0.1f);
    g->drift = 1;
    for (int step = 0; step < 100; ++step)
        g->animate();
    EXPECT_FLOAT_EQ(g->world.m[3][0], 3);
}

TEST_F(Floater, NegativeClearanceLowersTheSamplePoints) {
    auto f = make_box(0.0f, -0.5f);
    f->animate();
    EXPECT_FLOAT_EQ(f->clearance, 0.5f);
    EXPECT_NEAR(f->corner_points[0].y, -1.0f, 1e-4f);  // the box bottom less 2 x 0.5
    f->animate();
    EXPECT_FLOAT_EQ(f->clearance, 0.5f);
}

TEST_F(Floater, WaterOverTheBowIsAWaveImpact) {
    // The water stands higher over the max-z end than twice the hull depth.
    class sloped : public flat_world {
    public:
        float sea_height(float, float z) override { return z > 7 ? 5.0f : 0.0f; }
    } sea;
    floater::surroundings = &sea;
    auto f = make_box(-1.0f);
    f->animate();
    EXPECT_TRUE(f->wave_impact);
    EXPECT_GT(f->pitch_slope, 0.0f);
}

}  // namespace
