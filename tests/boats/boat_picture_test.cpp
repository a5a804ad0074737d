// The starter boats drawn as the scene draws them (hull, extras, hull's
// translucent pass) in four fixed scenes, each compared with a golden
// picture in tests/boats/golden/ and checked by a few pixel rules that say
// what went wrong:
//   demo_night_starboard  the Demo at night seen from ahead on its starboard
//                         side: the green sidelight and the masthead light
//                         show, the red sidelight does not;
//   demo_night_port       the same from ahead on its port side: red, not green;
//   towing_pair           a Demo towing another by day, the tow line from
//                         the one's stern to the other's bow at deck height;
//   anchored              the Demo lying back on its anchor by day, the
//                         anchor rope from its bow down to the sea bed.
// There is no sea and no sky: the boats stand on a plain background, the
// clock and the camera are fixed.
//
// To make the pictures anew (after a deliberate change of the drawing):
//   QX_UPDATE_GOLDEN=1 build/test/tests/test_boats --gtest_filter='BoatPictures.*'
// then look at each PNG before committing it. The comparison allows small
// differences per channel and a small share of differing pixels, so that
// another version of the software rasteriser still passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/world_state.h"
#include "boats/boat.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "scene/scene.h"
#include "tests/boats/motion_fixture.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

namespace {

constexpr float pi = 3.14159265358979f;
constexpr int width = 256, height = 192;
constexpr uint32_t night_sky = 0xFF000010u, day_sky = 0xFF8098B0u;

int red_of(uint32_t c) { return (c >> 16) & 0xFF; }
int green_of(uint32_t c) { return (c >> 8) & 0xFF; }
int blue_of(uint32_t c) { return c & 0xFF; }

// The pixels' classes the rules look for: a light's colour added over the
// dim hull or the night sky stands out by its channel.
bool is_red_light(uint32_t c) { return red_of(c) > green_of(c) + 60 && red_of(c) > blue_of(c) + 60; }
bool is_green_light(uint32_t c) { return green_of(c) > red_of(c) + 60 && green_of(c) > blue_of(c) + 60; }
bool is_white_light(uint32_t c) {
    const int lo = std::min({red_of(c), green_of(c), blue_of(c)}), hi = std::max({red_of(c), green_of(c), blue_of(c)});
    return lo > 100 && hi - lo < 40;
}

struct spot {
    int count = 0;
    float x = 0, y = 0;  // the mean position of the pixels found
    int top = height, bottom = -1;
};

template <class pred>
spot find(const std::vector<uint32_t>& px, pred is) {
    spot s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (is(px[static_cast<size_t>(y) * width + x])) {
                ++s.count;
                s.x += static_cast<float>(x);
                s.y += static_cast<float>(y);
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
            }
    if (s.count > 0) {
        s.x /= static_cast<float>(s.count);
        s.y /= static_cast<float>(s.count);
    }
    return s;
}

class BoatPictures : public camera_test::CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        saved_options_ = options;
        saved_scale_ = world_scale;
        saved_tick_ = tick_ms;
        saved_surroundings_ = floater::surroundings;
        options.realistic_boat_scale = 1;
        options.use_boat_lod = 0;
        options.show_reflections = 0;
        options.lights_always_on = 0;
        world_scale = 1.0f / 3.28084f;
        floater::surroundings = &sea_;
        sea_.ground = -8.0f;
        tick_ms = 100000;
        ASSERT_TRUE(gfx_test::open_program_device("boatpictures", width, height));
        dir_.chdir_into();
        texture_folder.clear();
        namespace fs = std::filesystem;
        const fs::path run = QX_RUNTIME_DIR;
        fs::create_directories("boats");
        for (const char* d : {"boats/Demo", "models"})
            fs::copy(run / d, d, fs::copy_options::recursive);
    }
    void TearDown() override {
        scene.boats[0] = scene.boats[1] = nullptr;
        scene.boat_count = 0;
        boats_.clear();
        gfx_test::close_program_device();
        options = saved_options_;
        world_scale = saved_scale_;
        tick_ms = saved_tick_;
        floater::surroundings = saved_surroundings_;
        sun_below_horizon = false;
        sky_light_color = 0xFFFFFFFFu;
        CameraWorld::TearDown();
    }

    // Loads a starter boat as scene boat number index + 1, placed at `at`
    // on the given heading.
    boat* add(const char* name, vec3 at, float heading) {
        auto b = std::make_unique<boat>();
        if (!b->load(name, false) || !b->body_frame || !b->hull_mesh) {
            ADD_FAILURE() << name << " did not load";
            return nullptr;
        }
        place(*b, at, heading);
        const int index = static_cast<int>(boats_.size());
        scene.boats[index] = b.get();
        scene.boat_count = index + 1;
        b->set_index(index);
        boats_.push_back(std::move(b));
        return boats_.back().get();
    }
    static void place(boat& b, vec3 at, float heading) {
        b.body_frame->set_orientation(heading, 0, 0);
        b.body_frame->set_position(at.x, at.y, at.z);
        b.heading = heading;
    }

    // The camera at eye looking at target.
    static void look(vec3 eye, vec3 target) {
        const vec3 d = vec3_normalize(target - eye);
        main_camera.set_position(eye.x, eye.y, eye.z);
        main_camera.set_orientation(std::atan2(d.x, d.z), std::asin(-d.y), 0.0f);
        eye_position = main_camera.world_position();
    }

    // Night: the moon's dim light; day: the sun's.
    void light_the_scene(bool night) {
        sun_below_horizon = night;
        sky_light_color = night ? 0xFF303040u : 0xFFFFFFFFu;
        gfx::light l;
        l.type = gfx::light_directional;
        const float k = night ? 0.5f : 1.0f;
        l.diffuse = {k, k, night ? k * 1.2f : k, 1};
        // From above and behind the camera, so that the sides seen are lit.
        const mat4& cw = main_camera.world;
        l.direction = vec3_normalize(vec3{cw.m[2][0], cw.m[2][1] - 1.0f, cw.m[2][2]});
        ASSERT_EQ(d3d_device->set_light(0, l), plat::ok);
        ASSERT_EQ(d3d_device->light_enable(0, true), plat::ok);
    }

    // One frame: the scene's boat calls in their order.
    std::vector<uint32_t> frame_of(bool night) {
        light_the_scene(night);
        main_camera.set_view_for_pass(view_pass_normal);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        // No ambient light, as every model leaves it: the sun or the moon
        // alone lights the hulls.
        d3d_device->set_render_state(gfx::rs_ambient, 0);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, night ? night_sky : day_sky, 1.0f, 0);
        d3d_device->begin_scene();
        for (auto& b : boats_)
            b->render_hull(1);
        for (auto& b : boats_)
            b->render_extras(1);
        for (auto& b : boats_)
            b->render_hull(2);
        d3d_device->end_scene();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        EXPECT_EQ(px.size(), static_cast<size_t>(width) * height);
        px.resize(static_cast<size_t>(width) * height);
        return px;
    }

    static std::string golden(const char* name) {
        return std::string(QX_SOURCE_DIR) + "/tests/boats/golden/" + name + ".png";
    }

    testing_support::temp_dir dir_;
    boat_motion_test::flat_sea sea_;
    std::vector<std::unique_ptr<boat>> boats_;
    option_set saved_options_;
    float saved_scale_ = 1.0f;
    uint32_t saved_tick_ = 0;
    floater_surroundings* saved_surroundings_ = nullptr;
};

// The Demo's lights seen from ahead on one side (+1 starboard, -1 port),
// 20 m off at 45 degrees, a little above the deck.
TEST_F(BoatPictures, DemoAtNightShowsTheSidelightOfTheSideSeen) {
    boat* demo = add("Demo", {0, 0, 0}, 0.0f);
    ASSERT_NE(demo, nullptr);
    ASSERT_EQ(demo->light_count, 4);
    struct view {
        float side;
        const char* picture;
    };
    for (const view v : {view{1.0f, "demo_night_starboard"}, view{-1.0f, "demo_night_port"}}) {
        SCOPED_TRACE(v.picture);
        look({14.0f * v.side, 3.0f, 14.0f}, {0.0f, 2.5f, 0.0f});
        const std::vector<uint32_t> px = frame_of(true);
        const spot red = find(px, is_red_light), green = find(px, is_green_light), white = find(px, is_white_light);
        const spot hull = find(px, [](uint32_t c) { return c != night_sky && !is_white_light(c); });
        // The sidelight of the side seen shows, the other is hidden by its arc.
        const spot& shown = v.side > 0 ? green : red;
        const spot& hidden = v.side > 0 ? red : green;
        EXPECT_GE(shown.count, 3) << (v.side > 0 ? "no green sidelight" : "no red sidelight");
        EXPECT_EQ(hidden.count, 0) << (v.side > 0 ? "the red sidelight shows" : "the green sidelight shows");
        // The masthead light shows from ahead, high above the sidelight.
        EXPECT_GE(white.count, 2) << "no masthead light";
        if (shown.count > 0 && white.count > 0) {
            EXPECT_LT(white.y, shown.y - 20.0f) << "the masthead light is not above the sidelight";
        }
        // The sidelight sits on the bow, towards the side of the picture the
        // bow points to: right from starboard, left from port.
        if (shown.count > 0) {
            EXPECT_GT((shown.x - width / 2.0f) * v.side, 5.0f) << "the sidelight is not on the bow";
        }
        // The hull shows, dimly lit by the moon.
        EXPECT_GT(hull.count, 500) << "no hull";
        testing_support::expect_like_golden(px, width, height, golden(v.picture));
    }
}

TEST_F(BoatPictures, TowingPairWithItsTowLine) {
    boat* demo = add("Demo", {0, 0, 0}, 0.0f);
    boat* towed = add("Demo", {0, 0, -20.0f}, 0.0f);
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(towed, nullptr);
    // Seen from the starboard side, across the middle of the pair.
    look({24.0f, 4.0f, -10.0f}, {0.0f, 2.0f, -10.0f});
    const std::vector<uint32_t> bare = frame_of(false);
    demo->toggle_tow_line(towed);
    ASSERT_EQ(demo->tow_number, 2);
    // Made fast at deck height (deck.cfg's 3 ft), not at the top of the
    // hull model's box, which holds the mast.
    EXPECT_NEAR(demo->tow_points[0].y, 0.9144f, 0.01f);
    EXPECT_NEAR(demo->tow_points[1].y, 0.9144f, 0.01f);
    const std::vector<uint32_t> px = frame_of(false);
    // The line is what the two frames differ by; part of it lies in columns
    // where neither boat shows (the water between them).
    std::vector<bool> boat_column(width, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bare[static_cast<size_t>(y) * width + x] != day_sky)
                boat_column[x] = true;
    int line = 0, line_between = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t k = static_cast<size_t>(y) * width + x;
            if (px[k] != bare[k]) {
                ++line;
                line_between += !boat_column[x];
            }
        }
    EXPECT_GT(line, 30) << "no tow line";
    EXPECT_GT(line_between, 15) << "the tow line does not span the water between the boats";
    testing_support::expect_like_golden(px, width, height, golden("towing_pair"));
}

TEST_F(BoatPictures, AnchoredBoatWithItsAnchorRope) {
    boat* demo = add("Demo", {0, 0, 0}, 0.0f);
    ASSERT_NE(demo, nullptr);
    // Anchored under the bow, then lying 6 m back on the rope, as the
    // anchor step leaves it.
    demo->anchored = 1;
    demo->update_anchor_point();
    place(*demo, {0, 0, -6.0f}, 0.0f);
    demo->check_collisions();
    ASSERT_EQ(demo->anchored, 1);
    ASSERT_FLOAT_EQ(demo->anchor_points[1].y, -8.0f);
    EXPECT_NEAR(demo->anchor_points[0].y, 0.9144f, 0.01f);  // the bow at deck height
    look({26.0f, 1.5f, -1.0f}, {0.0f, -0.5f, -1.0f});
    demo->anchored = 0;
    const std::vector<uint32_t> bare = frame_of(false);
    demo->anchored = 1;
    const std::vector<uint32_t> px = frame_of(false);
    // The rope runs from the bow down to the sea bed, well below the keel.
    const spot hull = find(bare, [](uint32_t c) { return c != day_sky; });
    spot rope;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t k = static_cast<size_t>(y) * width + x;
            if (px[k] != bare[k]) {
                ++rope.count;
                rope.bottom = std::max(rope.bottom, y);
            }
        }
    EXPECT_GT(rope.count, 30) << "no anchor rope";
    EXPECT_GT(rope.bottom, hull.bottom + 15) << "the anchor rope does not reach below the keel";
    testing_support::expect_like_golden(px, width, height, golden("anchored"));
}

}  // namespace
