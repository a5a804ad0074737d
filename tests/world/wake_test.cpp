// The boat wake: its geometry rules (cross-section count, texture wrap,
// re-centring, the fade length option, broken inputs) and real frames of a
// moving wake seen from above.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/effects_fixture.h"
#include "world/wake.h"
#include "world/weather.h"

using namespace effects_test;

namespace {

class Wake : public EffectScene {
protected:
    wake w;

    void TearDown() override {
        w.release();
        EffectScene::TearDown();
    }

    const wake::vertex* vertices() const {
        return reinterpret_cast<const wake::vertex*>(w.vertex_buffer->data());
    }

    // The boat's part: the stern moves along the heading at `speed` for
    // `seconds`, one update a 1/30 s frame.
    void sail(float speed, float seconds, float heading = 0.0f) {
        sim_step = smoothed_step = 1.0f / 30.0f;
        const int frames = static_cast<int>(std::lround(seconds * 30.0f));
        for (int i = 0; i < frames; ++i) {
            w.speed = speed;
            w.heading = heading;
            w.origin.x += std::sin(heading) * speed * sim_step;
            w.origin.z += std::cos(heading) * speed * sim_step;
            w.update();
        }
    }
};

TEST_F(Wake, LoadMakesTheBuffersAndFallsBackToTheSharedPicture) {
    struct kind {
        bool narrow;
        uint32_t vertex_bytes, index_bytes;
        int32_t prepared;
    };
    for (const kind k : {kind{true, 54 * 24, 162 * 2, 50}, kind{false, 108 * 24, 324 * 2, 100}}) {
        ASSERT_TRUE(w.load("Demo", k.narrow));
        EXPECT_EQ(w.vertex_buffer->size(), k.vertex_bytes);
        EXPECT_EQ(w.vertex_buffer->fvf(), 0x142u);
        EXPECT_EQ(w.index_buffer->size(), k.index_bytes);
        EXPECT_EQ(w.vertex_count, k.prepared);
        EXPECT_NE(w.texture, nullptr) << "no boats folder: models\\" << (k.narrow ? "wakes.jpg" : "wakeb.jpg");
        const auto* ix = reinterpret_cast<const uint16_t*>(w.index_buffer->data());
        const int used = k.narrow ? 144 : 288;
        int top = 0;
        for (int i = 0; i < used; ++i)
            top = std::max<int>(top, ix[i]);
        EXPECT_EQ(top, k.prepared - 1);
        // The wide bands carry the texture from the outer edge (u 1) inward.
        if (!k.narrow)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(vertices()[j].u, j == 0 || j == 3 ? 1.0f : 0.0f);
    }
}

TEST_F(Wake, CrossSectionCountGrowsToTwentyFiveAndShrinksToOne) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 1.0f;
    w.half_width = 1.0f;
    // Fast with a long fade: every cross-section is laid visible.
    options.realistic_boat_scale = 0;
    int highest = 0;
    for (int i = 0; i < 300; ++i) {
        sail(20.0f, 1.0f / 30.0f);
        ASSERT_GE(w.section_count, 1);
        ASSERT_LE(w.section_count, 25);
        highest = std::max(highest, w.section_count);
    }
    EXPECT_EQ(highest, 25);
    EXPECT_FLOAT_EQ(w.world_radius, 25.0f * w.spacing);
    // No foam is laid any more: the oldest fades and the count falls.
    w.active = 0;
    for (int i = 0; i < 3000 && w.section_count > 1; ++i) {
        sail(20.0f, 1.0f / 30.0f);
        ASSERT_GE(w.section_count, 1);
    }
    EXPECT_EQ(w.section_count, 1);
}

TEST_F(Wake, TextureWrapKeepsEveryVertexInPlace) {
    ASSERT_TRUE(w.load("Demo", false));
    w.spacing = 2.0f;
    w.half_width = 1.0f;
    sail(5.0f, 2.0f);
    std::vector<float> before;
    for (int i = 0; i < w.vertex_count; ++i)
        before.push_back(vertices()[i].v);
    // The next step passes T = 25: every v moves by the same 25.
    w.texture_offset = 24.99f;
    w.speed = 5.0f;
    w.update();
    EXPECT_LT(w.texture_offset, 1.0f);
    for (int i = 4; i < w.vertex_count; ++i)
        EXPECT_FLOAT_EQ(vertices()[i].v, before[i] - 25.0f) << i;
    EXPECT_NEAR(vertices()[1].v, w.texture_offset, 1e-5f);  // the head at T
}

TEST_F(Wake, ReCentringKeepsTheTrailAndAJumpMovesTheFrame) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 2.0f;
    w.half_width = 1.0f;
    sail(5.0f, 2.0f);
    const vec3 frame0 = w.world_position();
    const wake::vertex v5 = vertices()[5];
    const vec3 world5{v5.x + frame0.x, 0.0f, v5.z + frame0.z};

    // 150 m in one frame: the frame moves with the boat, the trail stays
    // (a zero step: the cross-sections do not spread meanwhile).
    w.origin = {150.0f, 0.0f, w.origin.z};
    w.speed = 0.0f;
    sim_step = 0.0f;
    w.update();
    const vec3 frame1 = w.world_position();
    EXPECT_NEAR(frame1.x - frame0.x, 150.0f, 1e-3f);
    EXPECT_NEAR(vertices()[5].x + frame1.x, world5.x, 1e-3f);
    EXPECT_NEAR(vertices()[5].z + frame1.z, world5.z, 1e-3f);
    EXPECT_EQ(w.origin.x, 0.0f);
    EXPECT_EQ(w.origin.z, 0.0f);

    // 250 m: a jump; the frame moves by the origin's change since the last
    // frame and the vertices keep their frame coordinates.
    w.previous_origin = {10.0f, 0.0f, 0.0f};
    w.origin = {250.0f, 0.0f, 0.0f};
    const wake::vertex before = vertices()[5];
    w.update();
    const vec3 frame2 = w.world_position();
    EXPECT_NEAR(frame2.x - frame1.x, 240.0f, 1e-3f);
    EXPECT_EQ(vertices()[5].x, before.x);
    EXPECT_EQ(vertices()[5].z, before.z);
}

TEST_F(Wake, FadeLengthFollowsTheBoatScaleOption) {
    for (int realistic : {1, 0}) {
        ASSERT_TRUE(w.load("Demo", true));
        options.realistic_boat_scale = static_cast<uint8_t>(realistic);
        w.spacing = 4.0f;
        w.section_count = 2;
        w.sections[1].opacity = 0.5f;
        w.speed = 0.0f;
        sim_step = 0.05f;
        w.update();
        const float len = realistic ? 2.0f : std::sqrt(4.0f * 3.28084f);
        EXPECT_NEAR(w.sections[1].opacity, 0.5f * (1.0f - 0.05f / len), 1e-6f) << realistic;
    }
}

TEST_F(Wake, BrokenInputsLayNothing) {
    ASSERT_TRUE(w.load("Demo", true));
    w.half_width = 1.0f;
    // No spacing: nothing is laid and nothing divides by zero.
    w.spacing = 0.0f;
    sail(5.0f, 1.0f);
    EXPECT_EQ(w.section_count, 1);
    // Reversing: no foam instead of the logarithm of a negative number.
    w.spacing = 1.0f;
    sail(-3.0f, 1.0f);
    for (int i = 0; i < w.section_count; ++i)
        EXPECT_EQ(w.sections[i].opacity, 0.0f);
    // A step longer than half the fade length clamps the damping at 0.
    sim_step = 0.1f;
    w.speed = 5.0f;
    w.spacing = 0.01f;
    w.update();
    for (int i = 0; i < w.section_count; ++i)
        EXPECT_TRUE(std::isfinite(w.sections[i].vx) && std::isfinite(w.sections[i].opacity));
    // A broken origin skips the update and poisons nothing.
    const vec3 at = w.world_position();
    w.origin = {std::nanf(""), 0.0f, 0.0f};
    w.update();
    EXPECT_EQ(w.world_position().x, at.x);
    for (int i = 0; i < w.vertex_count; ++i)
        ASSERT_TRUE(std::isfinite(vertices()[i].x) && std::isfinite(vertices()[i].y));
}

TEST_F(Wake, TrailDriftsWithTheCurrent) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 1.0f;
    w.half_width = 1.0f;
    sail(5.0f, 1.0f);
    const float x5 = vertices()[5].x;
    current_x = 2.0f;
    sim_step = 0.5f;
    w.speed = 0.0f;
    const float vx = w.sections[2].vx;  // the right edge of section 2 also spreads
    w.update();
    current_x = 0.0f;
    EXPECT_NEAR(vertices()[5].x, x5 + 2.0f * 0.5f + vx * 0.5f, 1e-4f);
}

TEST_F(Wake, OutOfRangeCollapsesToTheBoat) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 1.0f;
    w.half_width = 1.0f;
    sail(5.0f, 2.0f);
    ASSERT_GT(w.section_count, 1);
    const vec3 at = w.world_position();
    const vec3 origin = w.origin;
    w.in_range = false;
    w.update();
    EXPECT_EQ(w.section_count, 1);
    EXPECT_EQ(w.distance_left, 1.0f);
    EXPECT_NEAR(w.world_position().x, at.x + origin.x, 1e-4f);
    EXPECT_NEAR(w.world_position().z, at.z + origin.z, 1e-4f);
}

// A narrow wake sails north at 5 m/s for 3 s under a camera looking down.
TEST_F(Wake, NarrowWakeLeavesFoamAsternStrongestNearTheHead) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 2.0f;
    w.half_width = 1.5f;
    sail(5.0f, 3.0f);
    const float head = w.origin.z;  // 15 m
    ASSERT_NEAR(head, 15.0f, 0.01f);
    look(0.0f, 40.0f, 8.0f);
    const auto px = frame_pixels([&] { w.render(); });
    int hx, hy, tx, ty, ax, ay;
    ASSERT_TRUE(screen_of({0, 0, head - 1.5f}, &hx, &hy));
    ASSERT_TRUE(screen_of({0, 0, 1.0f}, &tx, &ty));
    ASSERT_TRUE(screen_of({0, 0, head + 4.0f}, &ax, &ay));
    const double near_head = mean_in(px, hx - 2, hy - 2, hx + 2, hy + 2);
    const double near_tail = mean_in(px, tx - 2, ty - 2, tx + 2, ty + 2);
    const double ahead = mean_in(px, ax - 6, ay - 6, ax + 6, ay + 2);
    EXPECT_GT(near_head, 60.0) << sketch(px);
    EXPECT_GT(near_tail, 8.0) << sketch(px);
    EXPECT_GT(near_head, near_tail * 1.5) << sketch(px);
    EXPECT_LT(ahead, 2.0) << sketch(px);
    // Beside the trail there is only the sea.
    int sx, sy;
    ASSERT_TRUE(screen_of({8.0f, 0, 8.0f}, &sx, &sy));
    EXPECT_LT(mean_in(px, sx - 3, sy - 3, sx + 3, sy + 3), 2.0) << sketch(px);
}

TEST_F(Wake, AtSpeedZeroNothingIsDrawn) {
    ASSERT_TRUE(w.load("Demo", true));
    w.spacing = 2.0f;
    w.half_width = 1.5f;
    sail(0.0f, 3.0f);
    EXPECT_EQ(w.section_count, 1);
    look(0.0f, 40.0f, 0.0f);
    const auto px = frame_pixels([&] { w.render(); });
    EXPECT_EQ(lit_count(px, 2), 0) << sketch(px);
}

TEST_F(Wake, WideWakeShowsTwoBands) {
    ASSERT_TRUE(w.load("Demo", false));
    w.spacing = 4.0f;
    w.half_width = 1.0f;
    sail(5.0f, 3.0f);
    look(0.0f, 30.0f, 8.0f);
    const auto px = frame_pixels([&] { w.render(); });
    // A row across the trail some metres astern of the head.
    int cx, cy;
    ASSERT_TRUE(screen_of({0, 0, w.origin.z - 6.0f}, &cx, &cy));
    int runs = 0;
    bool in = false;
    for (int x = 0; x < width; ++x) {
        const bool lit = brightness(px[static_cast<size_t>(cy) * width + x]) > 16;
        runs += lit && !in;
        in = lit;
    }
    EXPECT_EQ(runs, 2) << sketch(px);
    // The middle, between the bands, is dark.
    EXPECT_LT(mean_in(px, cx - 1, cy - 1, cx + 1, cy + 1), 4.0) << sketch(px);
}

}  // namespace
