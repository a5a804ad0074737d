// Smoke: the puff count limit, the puff timer, the fade over a puff's life,
// world re-centring by one map cell, the burning time of a fire above and
// under water, the boat pass that hides it, and a column drifting downwind
// in real frames.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/effects_fixture.h"
#include "world/smoke.h"

using namespace effects_test;

namespace {

class Smoke : public EffectScene {
protected:
    frame holder;
    smoke* s = nullptr;

    void SetUp() override {
        EffectScene::SetUp();
        ASSERT_EQ(create_smoke(&holder, &s), plat::ok);
        ASSERT_EQ(s->parent, &holder);
        EXPECT_EQ(s->view_range, 10000.0f);
        map_cell_size = 1852.0f;
    }
    void TearDown() override {
        holder.release();
        EffectScene::TearDown();
    }
    // The weapon-hit settings.
    void weapon_hit(bool fire) {
        s->fire = fire ? 1 : 0;
        s->size = 2.0f;
        s->growth = 1.0f;
        s->rise = 25.0f;
        s->interval = 0.2f;
        s->burn_rate = 0.05f;
        ASSERT_TRUE(s->init("smoke.bmp"));
    }
    // One whole frame step of the graph: the smoke animates under its parent.
    void step(float dt, int times = 1) {
        sim_step = smoothed_step = dt;
        for (int i = 0; i < times; ++i)
            holder.animate();
    }
};

TEST_F(Smoke, CountIsCutToSixtyFourAndZeroMovesNothing) {
    weapon_hit(false);
    s->count = 65;
    step(0.1f);
    EXPECT_EQ(s->count, 64);
    EXPECT_FLOAT_EQ(s->world_radius, 64 * 2.0f);
    s->count = 0;
    const float y = s->puffs[0].position.y;
    step(0.1f);
    EXPECT_EQ(s->puffs[0].position.y, y);
    // Size 0 (a smokes.cfg can give it) makes no puffs and divides nothing.
    s->count = 25;
    s->size = 0.0f;
    ASSERT_TRUE(s->init("smoke.bmp"));
    step(0.5f, 4);
    for (const auto& p : s->puffs)
        ASSERT_TRUE(std::isfinite(p.position.y));
    EXPECT_EQ(s->puffs[0].age, 0.0f);
}

TEST_F(Smoke, TimerEqualToTheIntervalMakesNoPuffYet) {
    weapon_hit(false);
    step(0.1f);
    step(0.1f);  // timer 0.2 == interval
    EXPECT_EQ(s->timer, 0.2f);
    EXPECT_EQ(s->puffs[0].life_interval, 0.0f);
    step(0.1f);
    EXPECT_EQ(s->timer, 0.0f);
    EXPECT_EQ(s->puffs[0].life_interval, 0.2f);
    EXPECT_EQ(s->puffs[0].half_side, 2.0f);
}

TEST_F(Smoke, PuffFadesOutAtTheEndOfItsLife) {
    weapon_hit(false);
    smoke::puff p;
    p.life_interval = 0.2f;
    EXPECT_FLOAT_EQ(s->life_of(p), 5.0f);  // 25 puffs x 0.2 s
    p.life_interval = 5.0f;
    EXPECT_FLOAT_EQ(s->life_of(p), 25.0f);  // at most the count
    p.life_interval = 0.01f;
    EXPECT_FLOAT_EQ(s->life_of(p), 1.0f);  // at least 1 s
    // Drawn: a single puff (life 1 s) shows nothing at age 1 s, a young one shows.
    s->count = 1;
    s->puffs[0] = smoke::puff{2.0f, 1.0f, 0.2f, {0.0f, 0.0f, 0.0f}};
    s->set_position(0.0f, 10.0f, 0.0f);
    look(0.0f, 10.0f, -20.0f, 0.0f);
    EXPECT_EQ(lit_count(frame_pixels([&] { holder.render(); }), 2), 0);
    s->puffs[0].age = 0.2f;  // one puff: its life is 1 s
    EXPECT_GT(lit_count(frame_pixels([&] { holder.render(); })), 50);
}

TEST_F(Smoke, OneMapCellJumpIsNotCompensated) {
    weapon_hit(false);
    step(0.3f);  // one puff
    s->puffs[0].position = {1.0f, 0.0f, 2.0f};
    sim_step = smoothed_step = 0.0f;
    s->move_by(1852.0f, 0.0f, 0.0f);  // the world re-centred by one cell
    holder.animate();
    EXPECT_FLOAT_EQ(s->puffs[0].position.x, 1.0f);
    s->move_by(3.0f, 0.0f, 0.0f);     // the owner moved: the puffs stay in the world
    holder.animate();
    EXPECT_FLOAT_EQ(s->puffs[0].position.x, -2.0f);
}

TEST_F(Smoke, FireBurnsOneHundredSecondsAboveWaterAndTwentyBelow) {
    for (float y : {5.0f, -5.0f}) {
        holder.release();
        s = nullptr;
        ASSERT_EQ(create_smoke(&holder, &s), plat::ok);
        s->set_position(0.0f, y, 0.0f);
        weapon_hit(true);
        int steps = 0;
        while (holder.child_count > 0 && steps < 5000) {
            step(0.1f);
            ++steps;
        }
        const int expected = y > 0 ? 1000 : 200;
        EXPECT_NEAR(steps, expected, 2) << y;
        // The parent removed and deleted it.
        EXPECT_EQ(holder.child_count, 0);
    }
}

TEST_F(Smoke, BoatPassOneHidesIt) {
    weapon_hit(false);
    step(0.1f, 20);
    s->set_position(0.0f, 5.0f, 0.0f);
    look(0.0f, 10.0f, -30.0f, 0.0f);
    boat_draw_pass = 1;
    EXPECT_EQ(lit_count(frame_pixels([&] { holder.render(); }), 2), 0);
    boat_draw_pass = 0;
    EXPECT_GT(lit_count(frame_pixels([&] { holder.render(); })), 50);
}

TEST_F(Smoke, ColumnDriftsDownwind) {
    weapon_hit(false);
    s->size = 1.0f;
    s->rise = 10.0f;
    s->color[0] = s->color[1] = s->color[2] = 230;
    ASSERT_TRUE(s->init("smoke.bmp"));
    look(0.0f, 8.0f, -40.0f, 0.0f);
    auto centre_x = [&](const std::vector<uint32_t>& px) {
        double sum = 0, weight = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int b = brightness(px[static_cast<size_t>(y) * width + x]);
                sum += b * x;
                weight += b;
            }
        return weight > 0 ? sum / weight : -1.0;
    };
    step(0.1f, 40);
    const double calm = centre_x(frame_pixels([&] { holder.render(); }));
    ASSERT_NEAR(calm, width / 2.0, 6.0);
    for (auto& p : s->puffs)
        p = smoke::puff{1.0f, 0.0f, 0.0f, {0.0f, -1000000.0f, 0.0f}};
    wind_x = 4.0f;  // blowing towards +x (right on the screen)
    step(0.1f, 40);
    const auto px = frame_pixels([&] { holder.render(); });
    EXPECT_GT(centre_x(px), calm + 10.0) << sketch(px);
}

}  // namespace
