// The boat drawing: the LOD, light-arc and strobe decisions, and real frames
// of the navigation lights and ropes with every device state put back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "boats/boat.h"
#include "boats/boat_draw.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

using namespace camera_test;

namespace {

constexpr float pi = 3.14159265f;

TEST(BoatDrawRules, LodThresholdAndBranch) {
    EXPECT_FLOAT_EQ(boat_lod_threshold(1.0f), 25.0f);
    EXPECT_NEAR(boat_lod_threshold(10.0f), 25.0f * std::pow(10.0f, 0.65f), 1e-3);
    struct row {
        bool lod, far;
        float dist;
        bool takes;
    } rows[] = {
        {true, true, 100.0f, true},  {true, false, 1e9f, false}, {false, true, 1e9f, false},
        {true, true, 25.0f, false},  {true, true, 25.01f, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(boat_takes_lod(r.lod, r.far, r.dist, 25.0f), r.takes) << r.lod << r.far << r.dist;
}

TEST(BoatDrawRules, LightArc) {
    EXPECT_NEAR(wrap_angle_once(1.5f * pi), -0.5f * pi, 1e-5);
    EXPECT_NEAR(wrap_angle_once(-1.5f * pi), 0.5f * pi, 1e-5);
    EXPECT_FLOAT_EQ(wrap_angle_once(0.3f), 0.3f);
    for (float rel : {-3.1f, -1.0f, 0.0f, 1.0f, 3.1f}) {
        EXPECT_TRUE(light_arc_visible(rel, 0.5f, pi + 0.01f)) << rel;  // all round
        EXPECT_FALSE(light_arc_visible(rel, rel, 0.0f)) << rel;        // never
    }
    // A sector of +-1 rad about 2.5 rad, across the wrap at pi.
    EXPECT_TRUE(light_arc_visible(-3.0f, 2.5f, 1.0f));
    EXPECT_FALSE(light_arc_visible(1.0f, 2.5f, 1.0f));
    EXPECT_TRUE(light_arc_visible(1.6f, 2.5f, 1.0f));
}

TEST(BoatDrawRules, StrobeShowsTheLastHalfSecondOfTwo) {
    uint32_t t = 0;
    std::string seen;
    for (uint32_t now = 1000; now < 5000; now += 250)
        seen += strobe_step(&t, now) ? '#' : '.';
    // Restarts at once (shown), dark until 500 ms before the timer, shown
    // through the timer's own tick and the restart after it.
    EXPECT_EQ(seen, "#.....####.....#");
}

class BoatDraw : public CameraWorld {
protected:
    static constexpr int width = 160, height = 120;
    void SetUp() override {
        CameraWorld::SetUp();
        saved_ = options;
        ASSERT_TRUE(gfx_test::open_program_device("boatdraw", width, height));
        dir.chdir_into();
        texture_folder.clear();
        std::filesystem::create_directories("models");
        for (const char* f : {"sun.bmp", "rope.bmp"})
            std::filesystem::copy_file(std::filesystem::path(QX_RUNTIME_DIR) / "models" / f,
                                       std::filesystem::path("models") / f);
        std::string tex = "sun.bmp";
        ASSERT_TRUE(load_texture(tex, &b->glow_texture, 0, true));
        ASSERT_EQ(make_frame<floater>(nullptr, &b->body_frame), plat::ok);
        ASSERT_EQ(create_frame(b->body_frame, &b->model_frame), plat::ok);
        ASSERT_EQ(create_frame(b->model_frame, &b->eye_frame), plat::ok);
        b->eye_frame->set_position(0, 2, 0);
        b->hull_size = 5.0f;
        b->body_frame->update_transform();
        sun_below_horizon = true;
        tick_ms = 100000;
        // The eye-point cross of the boat names is tested on its own.
        options.show_boat_names = 0;
    }
    void TearDown() override {
        b.reset();
        gfx_test::close_program_device();
        options = saved_;
        sun_below_horizon = false;
        sky_light_color = 0xFFFFFFFFu;
        CameraWorld::TearDown();
    }
    // The camera 30 m away on the boat's x side (+1 or -1), looking at it.
    void look_from(float side) {
        main_camera.set_position(30.0f * side, 1.0f, 0.0f);
        main_camera.set_orientation(side > 0 ? -pi / 2 : pi / 2, 0.0f, 0.0f);
        eye_position = main_camera.world_position();
        b->body_frame->camera_distance = 30.0f;
    }
    std::vector<uint32_t> frame_of() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        main_camera.set_view_for_pass(view_pass_normal);
        b->render_extras(1);
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    }
    static void count(const std::vector<uint32_t>& px, int& reds, int& greens, int& others) {
        reds = greens = others = 0;
        for (uint32_t c : px) {
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
            if (r > 60 && g < 30 && bl < 30)
                ++reds;
            else if (g > 60 && r < 30 && bl < 30)
                ++greens;
            else if (r + g + bl > 60)
                ++others;
        }
    }
    // Every state the drawing touches, read back.
    std::vector<uint32_t> states() const {
        gfx::device* d = d3d_device;
        return {d->get_render_state(gfx::rs_destblend), d->get_render_state(gfx::rs_lighting),
                d->get_render_state(gfx::rs_fogenable), d->get_render_state(gfx::rs_zwriteenable),
                d->get_render_state(gfx::rs_cullmode),   d->get_render_state(gfx::rs_ambient),
                d->get_fvf(),                            d->get_sampler_state(0, gfx::samp_mipfilter),
                d->get_sampler_state(1, gfx::samp_mipfilter)};
    }
    void two_sidelights() {
        b->light_count = 2;
        b->light_pos[0] = {1, 1, 0};  // +x side, red
        b->light_colour[0] = 0xFFFF0000u;
        b->light_pos[1] = {-1, 1, 0};  // -x side, green
        b->light_colour[1] = 0xFF00FF00u;
        for (int i = 0; i < 2; ++i) {
            b->light_size[i] = 0.2f;
            b->light_arc[i] = pi / 2;
        }
    }
    testing_support::temp_dir dir;
    std::unique_ptr<boat> b = std::make_unique<boat>();
    option_set saved_;
};

TEST_F(BoatDraw, SidelightsShowByBearing) {
    two_sidelights();
    // Find which arc direction faces the +x side: exactly one of the two
    // lights shows from each side, and they swap.
    b->light_dir[0] = pi / 2;
    b->light_dir[1] = -pi / 2;
    int r1, g1, o1, r2, g2, o2;
    look_from(1);
    count(frame_of(), r1, g1, o1);
    look_from(-1);
    count(frame_of(), r2, g2, o2);
    EXPECT_TRUE((r1 > 0) != (g1 > 0)) << r1 << " " << g1;
    EXPECT_TRUE((r2 > 0) != (g2 > 0)) << r2 << " " << g2;
    EXPECT_EQ(r1 > 0, g2 > 0);
    // The lights off by day: nothing.
    sun_below_horizon = false;
    count(frame_of(), r2, g2, o2);
    EXPECT_EQ(r2 + g2 + o2, 0);
    // "Lights always ON" brings them back.
    options.lights_always_on = 1;
    count(frame_of(), r2, g2, o2);
    EXPECT_GT(r2 + g2, 0);
}

TEST_F(BoatDraw, NoLightsDrawNothingAtNight) {
    look_from(1);
    int r, g, o;
    count(frame_of(), r, g, o);
    EXPECT_EQ(r + g + o, 0);
}

// With the boat names shown and the camera free, a small yellow cross marks
// the eye point; on board (camera attached) or with the names off, nothing.
TEST_F(BoatDraw, EyePointCrossWithTheBoatNames) {
    options.show_boat_names = 1;
    look_from(1);
    main_camera.set_position(3.0f, 2.0f, 0.0f);  // 3 m off, so 0.2 m shows
    eye_position = main_camera.world_position();
    const uint32_t fvf = d3d_device->get_fvf();
    int yellow = 0;
    for (uint32_t c : frame_of())
        yellow += ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 60;
    EXPECT_GT(yellow, 2);
    EXPECT_EQ(d3d_device->get_fvf(), fvf);
    options.show_boat_names = 0;
    int r, g, o;
    count(frame_of(), r, g, o);
    EXPECT_EQ(r + g + o, 0);
}

TEST_F(BoatDraw, StrobeBlinksInFrames) {
    b->light_count = 1;
    b->light_pos[0] = {0, 3, 0};
    b->light_colour[0] = 0xFFFFFFFFu;
    b->light_size[0] = 0.2f;
    b->light_arc[0] = 4.0f;
    b->light_strobe[0] = 1;
    look_from(1);
    int r, g, o;
    count(frame_of(), r, g, o);
    EXPECT_GT(o, 0);  // the past timer restarts and shows
    tick_ms += 100;
    count(frame_of(), r, g, o);
    EXPECT_EQ(o, 0);
    tick_ms += 1500;
    count(frame_of(), r, g, o);
    EXPECT_GT(o, 0);
}

TEST_F(BoatDraw, RopesDrawAndEveryStateComesBack) {
    gfx::texture* rope = nullptr;
    std::string tex = "rope.bmp";
    ASSERT_TRUE(load_texture(tex, &rope, 3, true));
    b->rope_texture = rope;
    two_sidelights();
    b->light_on = 1;
    b->anchored = 1;
    b->rope_thickness = 400.0f;  // 0.8 m across, some pixels wide at 30 m
    sky_light_color = 0xFFFFFFFFu;
    b->anchor_points[0] = {0, 3, -4};
    b->anchor_points[1] = {0, -3, 4};
    look_from(1);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    d3d_device->set_render_state(gfx::rs_fogenable, 1);
    d3d_device->set_render_state(gfx::rs_ambient, 0xFF202020u);
    const auto before = states();
    b->render_extras(1);
    EXPECT_EQ(states(), before);
    // The hull's branches put back the samplers and the pass too.
    b->render_hull(1);
    b->render_hull(2);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(boat_draw_pass, 0);
    // The rope shows as a line of lit pixels between the two ends.
    b->light_count = 0;
    b->light_on = 0;
    std::vector<uint32_t> px = frame_of();
    int lit = 0;
    for (uint32_t c : px)
        lit += (c & 0x00FFFFFF) != 0;
    EXPECT_GT(lit, 20);
    b->anchored = 0;
    px = frame_of();
    lit = 0;
    for (uint32_t c : px)
        lit += (c & 0x00FFFFFF) != 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
