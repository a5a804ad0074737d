// The particle effects: the count limits of every update, the burst's heat,
// the flame's cap and sprite frames, the spray's empty state, the splash
// floor, the trail's spacing, re-centring, and real frames of a burst.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/effects_fixture.h"
#include "world/sprinkle.h"

using namespace effects_test;

namespace {

class Sprinkle : public EffectScene {
protected:
    sprinkle s;

    void TearDown() override {
        s.release();
        EffectScene::TearDown();
    }
    const sprinkle::point_vertex* points() const {
        return reinterpret_cast<const sprinkle::point_vertex*>(s.vertex_buffer->data());
    }
    void emitter_at(const vec3& p) {
        s.emitter = mat4{};
        s.emitter.m[3][0] = p.x;
        s.emitter.m[3][1] = p.y;
        s.emitter.m[3][2] = p.z;
    }
};

TEST_F(Sprinkle, CreateGivesAnOwnedFrameWithTheDefaults) {
    sprinkle* p = nullptr;
    ASSERT_EQ(create_sprinkle(&p), plat::ok);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->owned);
    EXPECT_EQ(p->parent, nullptr);
    EXPECT_EQ(p->per_step_count, 25);
    EXPECT_EQ(p->spread, 1.0f);
    EXPECT_EQ(p->size, 0.2f);
    EXPECT_EQ(p->speed, 300.0f);
    EXPECT_EQ(p->interval, 100);
    delete p;
}

TEST_F(Sprinkle, CountZeroOnlyDecaysTheHeatOrMovesTheFrame) {
    s.load("smoke.bmp");
    s.heat = 100.0f;
    s.advance();
    EXPECT_FLOAT_EQ(s.heat, 100.0f * (1.0f - 2.0f * smoothed_step));
    s.offset = {3.0f, 0.0f, 4.0f};
    s.drift();
    EXPECT_EQ(s.world_position().x, 3.0f);
    EXPECT_EQ(s.world_position().z, 4.0f);
    s.trail = 1;
    emitter_at({10.0f, 0.0f, 4.0f});
    s.spawn(0.0f);
    EXPECT_EQ(s.world_position().x, 10.0f);
    // Nothing is drawn.
    look(10.0f, 10.0f, 4.0f);
    EXPECT_EQ(lit_count(frame_pixels([&] { s.render(); }), 2), 0);
}

TEST_F(Sprinkle, CountsAboveTheBufferAreClamped) {
    s.load("smoke.bmp");
    s.count = 600;  // beyond the 512 points: reset, emit and park stay inside
    s.reset();
    s.emit();
    s.park();
    s.advance();
    EXPECT_EQ(s.count, 512);
    s.count = 600;
    s.offset = {0.5f, 0.0f, 0.0f};
    s.drift();
    EXPECT_EQ(s.count, 512);
    s.trail = 1;
    s.count = 512;
    s.per_step_count = 0;  // at least one puff a step
    s.spawn(0.0f);
    EXPECT_EQ(s.count, 511);
}

TEST_F(Sprinkle, BurstHeatFallsBelowFiveOnThe149thUpdate) {
    s.load("smoke.bmp");
    s.count = 255;
    s.spread = 25.0f;
    s.reset();
    EXPECT_EQ(s.heat, 768.0f);
    EXPECT_TRUE(s.burst);
    smoothed_step = sim_step = 1.0f / 60.0f;
    int first = 0;
    for (int i = 1; i <= 200 && !first; ++i) {
        s.advance();
        if (s.heat < 5.0f)
            first = i;
    }
    EXPECT_EQ(first, 149);
    // Without a buffer (never loaded, or no device) the particles stay but
    // the heat still cools, so the owner's effect ends.
    sprinkle bare;
    bare.count = 255;
    bare.reset();
    for (int i = 0; i < 149; ++i)
        bare.advance();
    EXPECT_LT(bare.heat, 5.0f);
}

TEST_F(Sprinkle, SplashNeverSinksBelowTheSeaInTheWorld) {
    s.load("smoke.bmp");
    s.count = 255;
    s.spread = 25.0f;
    water->sea_level = 2.0f;
    for (float frame_y : {0.0f, 10.0f}) {
        s.set_position(0.0f, frame_y, 0.0f);
        s.emit();
        EXPECT_TRUE(s.splash);
        for (int i = 0; i < 200; ++i)
            s.advance();
        float lowest = 1e9f;
        for (int i = 0; i < s.count; ++i)
            lowest = std::min(lowest, points()[i].y + frame_y);
        EXPECT_NEAR(lowest, 2.5f, 1e-4f) << frame_y;
    }
    // A burst falls through.
    s.reset();
    for (int i = 0; i < 200; ++i)
        s.advance();
    float lowest = 1e9f;
    for (int i = 0; i < s.count; ++i)
        lowest = std::min(lowest, points()[i].y + 10.0f);
    EXPECT_LT(lowest, 2.5f);
}

TEST_F(Sprinkle, FlameCapsAtThirtyOneAndSpritesEndAtFrameSixteen) {
    s.flame = 1;
    s.size = 1.0f;
    s.load(nullptr);
    s.firing = 1;
    s.interval = 10;
    emitter_at({0.0f, 5.0f, 0.0f});
    for (int i = 0; i < 40; ++i) {
        tick_ms += 20;
        s.advance_ballistic();
    }
    EXPECT_EQ(s.count, 31);
    EXPECT_TRUE(s.spawned);
    // A particle that hit water counts sprite frames at 24 a second.
    s.firing = 0;
    s.state[0] = 1;
    s.velocity[0].y = 0.0f;
    smoothed_step = 1.0f / 60.0f;
    int steps = 0;
    while (s.velocity[0].y < 16.0f && steps < 1000) {
        s.advance_ballistic();
        ++steps;
    }
    EXPECT_NEAR(steps, 40, 1);  // 16 frames / 24 per second = 2/3 s
    // The splash sprite is drawn through frame 15 and gone at frame 16.
    s.count = 1;
    s.position[0] = {0.0f, 5.0f, 0.0f};
    look(0.0f, 5.0f, -30.0f, 0.0f);
    s.velocity[0].y = 15.5f;
    EXPECT_GT(lit_count(frame_pixels([&] { s.render(); })), 100);
    s.velocity[0].y = 16.0f;
    EXPECT_EQ(lit_count(frame_pixels([&] { s.render(); }), 2), 0);
}

TEST_F(Sprinkle, SprayEmptiesWhenTooFastForItsSize) {
    s.spray = 1;
    s.size = 1.0f;
    s.load("bsplash.dds");
    s.firing = 1;
    s.speed = 4.0f;  // k = trunc(sqrt(4) x 15) = 30
    emitter_at({0, 0, 0});
    for (int i = 0; i < 5; ++i) {
        tick_ms += 1000;
        s.advance_at(2.0f, 1.0f);
    }
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.interval, 62);  // 250 / 4
    s.speed = 20.0f;  // k = 67
    tick_ms += 1000;
    s.advance_at(2.0f, 1.0f);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.interval, 100);
    // A spray without size spawns nothing.
    s.size = 0.0f;
    s.speed = 4.0f;
    tick_ms += 1000;
    s.advance_at(2.0f, 1.0f);
    EXPECT_EQ(s.count, 0);
}

TEST_F(Sprinkle, TrailPuffsOfOneUpdateLieOneStepApart) {
    s.trail = 1;
    s.spread = 0.0f;
    s.per_step_count = 5;
    s.load("smoke.bmp");
    s.count = 255;
    emitter_at({0, 0, 0});
    s.spawn(0.0f);
    emitter_at({6.0f, 0.0f, 0.0f});
    s.spawn(0.0f);
    // displacement 6 over n + 1 = 6 steps
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(points()[j].x, 6.0f + j * 1.0f, 1e-5f) << j;
    // The first group is opaque, later groups fade.
    EXPECT_EQ(points()[0].color >> 24, 255u);
    EXPECT_LT(points()[100].color >> 24, 255u);
    EXPECT_EQ(points()[5].x, 0.0f);  // the previous update's puffs moved back
}

TEST_F(Sprinkle, OnlyAFrameWithoutParentReCentres) {
    frame holder;
    s.trail = 1;
    s.load("smoke.bmp");
    s.count = 50;
    emitter_at({150.0f, 0.0f, 0.0f});
    s.spawn(0.0f);
    EXPECT_EQ(s.world_position().x, 150.0f);
    EXPECT_EQ(s.offset.x, 0.0f);
    holder.add_child(&s);
    emitter_at({400.0f, 0.0f, 0.0f});
    s.spawn(0.0f);
    EXPECT_EQ(s.world_position().x, 150.0f);
    EXPECT_EQ(s.offset.x, 250.0f);
    holder.remove_child(&s);
}

TEST_F(Sprinkle, UnderwaterCloudWrapsAroundTheOffset) {
    s.underwater = 1;
    s.spread = 5.0f;
    s.size = 0.05f;
    s.load("hail.bmp");
    s.count = 256;
    s.current_x = 1.0f;
    s.offset = {2.0f, 0.0f, 0.0f};
    sim_step = 0.5f;
    for (int i = 0; i < 40; ++i)
        s.drift();
    for (int i = 0; i < s.count; ++i) {
        EXPECT_GE(points()[i].x, s.offset.x - 5.0f - 0.5f - 1e-4f);
        EXPECT_LE(points()[i].x, s.offset.x + 5.0f + 0.5f + 1e-4f);
    }
}

TEST_F(Sprinkle, BurstPointsAreVisibleAndFade) {
    s.spread = 25.0f;
    s.size = 1.5f;
    s.load("smoke.bmp");
    s.count = 255;
    s.set_position(0.0f, 20.0f, 0.0f);
    s.reset();
    look(0.0f, 20.0f, -120.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
        s.advance();
    const auto early = frame_pixels([&] { s.render(); });
    for (int i = 0; i < 110; ++i)
        s.advance();
    const auto late = frame_pixels([&] { s.render(); });
    const double e = mean_in(early, 0, 0, width - 1, height - 1), l = mean_in(late, 0, 0, width - 1, height - 1);
    EXPECT_GT(lit_count(early), 50) << sketch(early);
    EXPECT_GT(e, l * 2.0) << sketch(early) << sketch(late);
    // Additive: the destination blend is back to its usual state.
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_destblend), gfx::blend_invsrcalpha);
}

}  // namespace
