// The weather's drawing objects through the program's device: the
// precipitation layers (intensity, streaks, the camera-jump rule), the moon
// lit by the sun and the sun and lightning billboards, the star field and
// its star map, the cloud layer and the cloud sprites.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/world_state.h"
#include "core/log.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "platform/crand.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"
#include "world/clouds.h"
#include "world/rain.h"
#include "world/sky.h"
#include "world/stars.h"
#include "world/sun.h"

namespace {

constexpr int width = 64, height = 64;
constexpr float pi = 3.14159265f;

int grey(uint32_t c) { return std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}); }

class WeatherRender : public camera_test::CameraWorld {
protected:
    testing_support::temp_dir dir;

    void SetUp() override {
        CameraWorld::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("weather", width, height));
        dir.chdir_into();
        texture_folder.clear();
        camera_above_water = 1;
        weather_clearness = 1.0f;
        fog_color = 0xFFFFFFFFu;
        sky_light_color = 0xFFFFFFFFu;
        fog_distance = dome_fog_distance = 25000.0f;
        saved_scale_ = time_scale;
        time_scale = 1.0f;
        smoothed_step = 0.02f;
        sim_step = 0.02f;
        set_wind(0.0f, 0.0f);
        look(0.0f, 0.0f);
    }
    void TearDown() override {
        gfx_test::close_program_device();
        camera_above_water = 1;
        weather_clearness = 1.0f;
        fog_color = 0;
        time_scale = saved_scale_;
        set_wind(0.0f, 0.0f);
        CameraWorld::TearDown();
    }
    // The camera at the origin looking along yaw and pitch.
    static void look(float yaw, float pitch, vec3 at = {0.0f, 0.0f, 0.0f}) {
        main_camera.set_position(at.x, at.y, at.z);
        main_camera.set_orientation(yaw, pitch, 0.0f);
        eye_position = main_camera.world_position();
    }
    static void begin_frame() {
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    }
    static std::vector<uint32_t> pixels() {
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    }
    static int lit(const std::vector<uint32_t>& px, int threshold = 40) {
        return static_cast<int>(std::count_if(px.begin(), px.end(), [=](uint32_t c) { return grey(c) > threshold; }));
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * width + x]; }

    float saved_scale_ = 1.0f;
};

// ---------------------------------------------------------------- rain

TEST(RainIntensity, VertexCountIsTheIntensityTimes1024WithinItsRange) {
    rain r;
    struct {
        float in;
        int32_t count;
    } cases[] = {{1.0f, 1024},  {2.0f, 1024}, {0.5f, 512},
                 {0.0009f, 0}, {-0.5f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1.0e30f, 1024}};
    for (const auto& c : cases) {
        r.set_intensity(c.in);
        EXPECT_EQ(r.vertex_count, c.count) << c.in;
    }
}

TEST_F(WeatherRender, RainDrawsItsStreaksOverEverythingAtFullIntensityOnly) {
    rain r;
    r.fall_speed = 10.0f;
    r.half_size = 3.0f;
    r.streak_size = 0.2f;
    ASSERT_TRUE(r.create(nullptr));
    r.set_intensity(1.0f);
    EXPECT_EQ(r.vertex_count / 3, 341);
    r.update();
    begin_frame();
    r.render();
    auto px = pixels();
    EXPECT_GT(lit(px), 20);
    // Depth test and projection are back for what follows.
    EXPECT_EQ(d3d_device->get_render_state(gfx::rs_zenable), 1u);
    mat4 proj;
    d3d_device->get_transform(gfx::ts_projection, proj);
    EXPECT_EQ(proj.m[0][0], main_camera.projection.m[0][0]);
    r.set_intensity(0.0009f);
    begin_frame();
    r.render();
    EXPECT_EQ(lit(pixels()), 0);
}

TEST_F(WeatherRender, RainCameraJumpsKeepOrCarryTheStreaks) {
    rain r;
    r.half_size = 3.0f;
    ASSERT_TRUE(r.create(nullptr));
    r.set_intensity(1.0f);
    time_scale = 0.0f;  // frozen: the streaks only follow and wrap
    r.update();
    auto world_tips = [&r] {
        std::vector<vec3> out;
        const vec3 p = r.position();
        for (int i = 0; i < 1023; i += 3)
            out.push_back(vec3{r.vertices()[i].x, r.vertices()[i].y, r.vertices()[i].z} + p);
        return out;
    };
    // A jump between h and 2h: the streaks stay where they were in the
    // world (those that left the cube wrap by whole cube sides).
    auto before = world_tips();
    look(0.0f, 0.0f, {4.0f, 0.0f, 0.0f});
    r.update();
    auto after = world_tips();
    int kept = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const vec3 d = after[i] - before[i];
        for (float c : {d.x, d.y, d.z})
            ASSERT_NEAR(std::fabs(c) < 1.0f ? 0.0f : std::fabs(c), std::fabs(c) < 1.0f ? 0.0f : 6.0f, 1e-3f);
        kept += vec3_length(d) < 1e-3f ? 1 : 0;
    }
    EXPECT_GT(kept, 60);  // about a third: those that stayed inside the moved cube
    // A jump of 2h or more: the streaks move with the cube.
    before = world_tips();
    look(0.0f, 0.0f, {10.0f, 0.0f, 0.0f});
    r.update();
    after = world_tips();
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR(after[i].x - before[i].x, 6.0f, 1e-3f);
    // Every tip lies in the cube ahead of the eye.
    const vec3 p = r.position();
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.z, 4.5f, 1e-4f);
    for (const vec3& t : after) {
        EXPECT_LE(std::fabs(t.x - p.x), 3.0f + 1e-3f);
        EXPECT_LE(std::fabs(t.z - p.z), 3.0f + 1e-3f);
    }
}

// Running streaks fall with the wind, and a streak hangs from its drop
// along the drop's motion relative to the eye in the last step: the fall
// and the wind, less the eye's own travel. A
// turn of the view and a jump of the eye are no motion of the drops, and at
// a low frame rate the trail shows no more than 1/40 s of the motion, so
// that the streaks stay short instead of fanning out from the eye.
TEST_F(WeatherRender, StreaksTrailTheDropsMotionRelativeToTheEye) {
    struct row {
        const char* what;
        float step;         // s, both updates
        vec3 eye;           // where the eye is at the second update
        float yaw;          // and where it looks
        float wind_east;    // m/s
        vec3 trail;         // base - tip, without the streak's own length
    };
    const row rows[] = {
        {"still", 0.02f, {0, 0, 0}, 0.0f, 0.0f, {0, -0.2f, 0}},
        {"ten frames a second", 0.1f, {0, 0, 0}, 0.0f, 0.0f, {0, -0.25f, 0}},
        {"east wind", 0.02f, {0, 0, 0}, 0.0f, 5.0f, {0.1f, -0.2f, 0}},
        {"eye running ahead at 5 m/s", 0.02f, {0, 0, 0.1f}, 0.0f, 0.0f, {0, -0.2f, -0.1f}},
        {"view turned by 0.3 rad", 0.02f, {0, 0, 0}, 0.3f, 0.0f, {0, -0.2f, 0}},
        {"eye put 10 m away", 0.02f, {10, 0, 0}, 0.0f, 0.0f, {0, -0.2f, 0}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        rain r;
        r.fall_speed = 10.0f;
        r.half_size = 3.0f;
        r.streak_size = 0.2f;
        ASSERT_TRUE(r.create(nullptr));
        r.set_intensity(0.003f);  // one streak
        smoothed_step = sim_step = c.step;
        set_wind(c.wind_east, pi / 2);
        look(0.0f, 0.0f);
        r.update();
        const rain::vertex t0 = r.vertices()[0];
        look(c.yaw, 0.0f, c.eye);
        r.update();
        const rain::vertex* v = r.vertices();
        const vec3 tip{v[0].x, v[0].y, v[0].z};
        // Where the cube stayed and the drop did not wrap, it fell and drifted.
        const float fall = 10.0f * c.step;
        if (c.eye.x == 0.0f && c.eye.z == 0.0f && c.yaw == 0.0f && t0.y - fall >= -3.0f) {
            EXPECT_NEAR(tip.y, t0.y - fall, 1e-4f);
            EXPECT_NEAR(tip.x, t0.x + c.wind_east * c.step, 1e-4f);
        }
        const vec3 base{(v[1].x + v[2].x) * 0.5f, (v[1].y + v[2].y) * 0.5f, (v[1].z + v[2].z) * 0.5f};
        const vec3 trail = base - tip + vec3{0.0f, r.streak_size, 0.0f};  // the camera's up is y
        EXPECT_NEAR(trail.x, c.trail.x, 1e-4f);
        EXPECT_NEAR(trail.y, c.trail.y, 1e-4f);
        EXPECT_NEAR(trail.z, c.trail.z, 1e-4f);
        // The base lies across the camera's right axis, streak size wide.
        const vec3 right{main_camera.world.m[0][0], main_camera.world.m[0][1], main_camera.world.m[0][2]};
        EXPECT_NEAR(vec3_dot(vec3{v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z}, right), 0.2f, 1e-4f);
    }
}

// ---------------------------------------------------------------- sun and moon

class MoonRender : public WeatherRender {
protected:
    std::unique_ptr<sky> s;
    void SetUp() override {
        WeatherRender::SetUp();
        light_pool_reset();
        s = std::make_unique<sky>();
        ASSERT_TRUE(s->init());
        ASSERT_NE(get_sky_light_index(), light_pool_none);
    }
    void TearDown() override {
        s.reset();
        WeatherRender::TearDown();
    }
    // The sun's direction from the camera by its yaw.
    void sun_at(float yaw) { s->sun.set_orientation(yaw, 0.0f, 0.0f); }
    // A white moon 1000 m ahead, 0.8 of the view's height wide.
    static std::unique_ptr<sun> white_moon() {
        auto m = std::make_unique<sun>();
        m->moon = true;
        m->size = 1.0f;
        m->distance = 1000.0f;
        m->init(nullptr);
        return m;
    }
    std::vector<uint32_t> draw(frame& f) {
        begin_frame();
        f.update_transform();
        f.render();
        return pixels();
    }
};

TEST_F(MoonRender, MoonShowsItsPhaseByTheSunAndTheClearness) {
    auto m = white_moon();
    // Full: the sun behind the camera.
    sun_at(pi);
    auto px = draw(*m);
    EXPECT_GT(grey(at(px, width / 2 - 8, height / 2)), 150);
    EXPECT_GT(grey(at(px, width / 2 + 8, height / 2)), 150);
    // Half: the sun to the right lights the right half only.
    sun_at(pi / 2.0f);
    px = draw(*m);
    EXPECT_LT(grey(at(px, width / 2 - 16, height / 2)), 10);
    EXPECT_GT(grey(at(px, width / 2 + 16, height / 2)), 120);
    // New: the sun beyond the moon.
    sun_at(0.0f);
    EXPECT_EQ(lit(draw(*m), 10), 0);
    // A weather of clearness 0 leaves it black.
    sun_at(pi);
    weather_clearness = 0.0f;
    EXPECT_EQ(lit(draw(*m), 10), 0);
}

TEST_F(MoonRender, TheSkyLightIsRestoredAfterTheMoon) {
    const uint32_t index = get_sky_light_index();
    auto m = white_moon();
    sun_at(pi);
    gfx::light l{};
    l.type = gfx::light_directional;
    l.diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    l.direction = {0.0f, -1.0f, 0.0f};
    d3d_device->set_light(index, l);
    d3d_device->light_enable(index, true);
    draw(*m);
    gfx::light after;
    ASSERT_EQ(d3d_device->get_light(index, after), plat::ok);
    EXPECT_EQ(after.diffuse.g, 0.5f);
    EXPECT_EQ(after.direction.y, -1.0f);
    EXPECT_TRUE(d3d_device->light_enabled(index));
    // A lit square drawn after the moon takes the sky light's colour.
    struct lit_vertex {
        float x, y, z, nx, ny, nz;
    };
    const lit_vertex quad[6] = {{-5, -5, 10, 0, 0, -1}, {5, -5, 10, 0, 0, -1}, {5, 5, 10, 0, 0, -1},
                                {5, 5, 10, 0, 0, -1},   {-5, 5, 10, 0, 0, -1}, {-5, -5, 10, 0, 0, -1}};
    gfx::material white{};
    white.diffuse = {1, 1, 1, 1};
    l.direction = {0.0f, 0.0f, 1.0f};
    d3d_device->set_light(index, l);
    begin_frame();
    m->update_transform();
    m->render();
    d3d_device->set_transform(gfx::ts_world, mat4_identity());
    d3d_device->set_material(white);
    d3d_device->set_texture(0, nullptr);
    d3d_device->set_fvf(gfx::fvf_xyz | gfx::fvf_normal);
    d3d_device->set_render_state(gfx::rs_cullmode, gfx::cull_none);
    d3d_device->set_render_state(gfx::rs_fogenable, 0);
    ASSERT_EQ(d3d_device->draw_primitive_up(gfx::pt_trianglelist, 2, quad, sizeof(lit_vertex)), plat::ok);
    const uint32_t c = at(pixels(), width / 2, height / 2);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 64, 6);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 6);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 191, 6);
    // Without a sky light the moon draws without touching any device light.
    s.reset();
    EXPECT_EQ(get_sky_light_index(), light_pool_none);
    draw(*m);
}

TEST_F(MoonRender, TheVisibleStarsSettingLimitsTheSkysStars) {
    dir.write("models/star_map.txt", "3\n5 0 0\n5 10 0\n5 20 0\n");
    s->stars.init();
    ASSERT_EQ(s->stars.star_count, 3);
    struct {
        int32_t n, vertices;
    } cases[] = {{2, 12}, {512, 18}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        set_visible_stars(c.n);
        EXPECT_EQ(get_visible_stars(), c.n);
        EXPECT_EQ(s->stars.vertex_count, c.vertices) << c.n;
    }
    set_visible_stars(512);
    // A sky built later takes the setting.
    set_visible_stars(1);
    s = std::make_unique<sky>();
    s->init();
    EXPECT_EQ(s->stars.vertex_count, 6);
    set_visible_stars(512);
}

TEST_F(MoonRender, NothingOfSunMoonOrFlashUnderWater) {
    auto m = white_moon();
    sun disc, flash;
    disc.size = 0.8f;
    disc.distance = 1000.0f;
    ASSERT_TRUE(disc.init(nullptr));
    flash.size = 10.0f;
    flash.distance = 100.0f;
    flash.depth_test = true;
    ASSERT_TRUE(flash.init(nullptr));
    sun_at(pi);
    for (frame* f : {static_cast<frame*>(m.get()), static_cast<frame*>(&disc), static_cast<frame*>(&flash)}) {
        camera_above_water = 1;
        EXPECT_GT(lit(draw(*f)), 100);
        camera_above_water = 0;
        EXPECT_EQ(lit(draw(*f), 10), 0);
    }
    // A new texture keeps the geometry.
    gfx::vertex_buffer* vb = flash.vertex_buffer;
    flash.set_texture("thund01.dds");
    EXPECT_EQ(flash.vertex_buffer, vb);
    camera_above_water = 1;
    EXPECT_GT(lit(draw(flash)), 100);
}

// ---------------------------------------------------------------- stars

TEST(StarMap, ReadingStopsAtTheLimitTheEndOrTheFirstBadToken) {
    stars st;
    std::vector<stars::vertex> buf(static_cast<size_t>(stars::max_stars) * 6);
    std::string many = "2100\n";
    for (int i = 0; i < 2100; ++i)
        many += "1 " + std::to_string(i % 360) + " 10\n";
    struct {
        std::string text;
        int32_t stars;
        bool logged;
    } cases[] = {
        {many, 2048, false},
        {"3\n1 0 0\n1 0 90\n2 90 0\n", 3, false},
        {"2\n1 0 0\n1 0", 1, false},
        {"5\n1 0 0\n1 x 0\n1 0 0\n", 1, true},
        {"5\n1 0 0\n1 0 0\nnan 0 0\n", 2, true},
        {"5\n1 inf 0\n", 0, true},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        log_clear();
        EXPECT_EQ(st.read_star_map(c.text, buf.data(), "star_map.txt"), c.stars) << c.text.substr(0, 20);
        EXPECT_EQ(std::string(log_text).find("not a number") != std::string::npos, c.logged) << c.text.substr(0, 20);
    }
}

TEST(StarMap, StarsLieOnTheSphereByTheirAngles) {
    stars st;
    std::vector<stars::vertex> buf(18);
    ASSERT_EQ(st.read_star_map("3\n1 0 0\n1 0 90\n2 90 0\n", buf.data(), "t"), 3);
    auto centre = [&](int i) {
        const stars::vertex& a = buf[static_cast<size_t>(i) * 6];
        const stars::vertex& b = buf[static_cast<size_t>(i) * 6 + 2];
        return vec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    };
    const vec3 z = centre(0), y = centre(1), w = centre(2);
    EXPECT_NEAR(z.x, 0.0f, 0.01f);
    EXPECT_NEAR(z.y, 0.0f, 0.01f);
    EXPECT_NEAR(z.z, 32000.0f, 0.01f);
    EXPECT_NEAR(y.x, 0.0f, 0.01f);
    EXPECT_NEAR(y.y, 32000.0f, 0.05f);
    EXPECT_NEAR(y.z, 0.0f, 0.05f);
    // A = 90: a quarter turn about the axis, to -x.
    EXPECT_NEAR(w.x, -32000.0f, 0.05f);
    // The edge is distance x size factor x m.
    EXPECT_NEAR(buf[1].x - buf[0].x, 6.4f, 1e-3f);
    const vec3 edge{buf[13].x - buf[12].x, buf[13].y - buf[12].y, buf[13].z - buf[12].z};
    EXPECT_NEAR(vec3_length(edge), 12.8f, 1e-2f);
}

TEST_F(WeatherRender, StarsDrawUpToTheVisibleLimitWhileBright) {
    dir.write("models/star_map.txt", "2\n2000 0 0\n2000 180 0\n");
    stars st;
    st.init();
    ASSERT_EQ(st.star_count, 2);
    EXPECT_EQ(st.vertex_count, 12);
    begin_frame();
    st.update_transform();
    st.render();
    EXPECT_GT(lit(pixels()), 50);
    st.set_visible_limit(0);
    EXPECT_EQ(st.vertex_count, 0);
    begin_frame();
    st.render();
    EXPECT_EQ(lit(pixels(), 10), 0);
    st.set_visible_limit(9999);
    EXPECT_EQ(st.vertex_count, 12);
    st.set_color(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(st.visible);
    begin_frame();
    st.render();
    EXPECT_EQ(lit(pixels(), 10), 0);
    st.set_color(0.01f, 0.01f, 0.01f, 1.0f);
    EXPECT_TRUE(st.visible);
}

TEST_F(WeatherRender, AMissingStarMapLeavesNoStars) {
    stars st;
    st.init();
    EXPECT_EQ(st.star_count, 0);
    EXPECT_NE(st.vertex_buffer, nullptr);
    begin_frame();
    st.render();
    EXPECT_EQ(lit(pixels(), 10), 0);
}

// ---------------------------------------------------------------- clouds

TEST_F(WeatherRender, CloudLayerDomeAndItsScroll) {
    clouds c;
    ASSERT_TRUE(c.create_buffers());
    ASSERT_EQ(c.vertex_count, 486);
    const auto* v = reinterpret_cast<const clouds::vertex*>(c.vertex_buffer->data());
    EXPECT_FLOAT_EQ(v[0].x, -1.0f);
    EXPECT_FLOAT_EQ(v[0].z, -1.0f);
    EXPECT_FLOAT_EQ(v[0].y, 0.75f - std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(v[0].u, -4.0f);
    const clouds::vertex& last = v[485];
    EXPECT_FLOAT_EQ(last.y, 0.75f - std::hypot(last.x, last.z));
    EXPECT_FLOAT_EQ(last.v, 4.0f * last.x);
    c.set_scale(30000.0f, 3000.0f, 30000.0f);
    set_wind(10.0f, pi / 2.0f);  // blowing to the east: wind x = 10
    sim_step = 3.0f;
    const float u0 = v[7].u, v0 = v[7].v;
    c.texture_index = 0;  // clear: no scroll
    c.update_transform();
    EXPECT_EQ(v[7].v, v0);
    c.texture_index = 4;
    c.update_transform();
    EXPECT_NEAR(v[7].v - v0, -10.0f * 3.0f / 30000.0f, 1e-6f);
    EXPECT_NEAR(v[7].u, u0, 1e-5f);
    // Far from zero the coordinates come back by whole repeats.
    sim_step = -3000.0f * 30000.0f / 10.0f / 40.0f;  // a step of 75 repeats
    for (int i = 0; i < 3; ++i)
        c.update_transform();
    float mean = 0.0f;
    for (int i = 0; i < 486; ++i)
        mean += v[i].v;
    EXPECT_LT(std::fabs(mean / 486.0f), 250.0f);
}

class CloudSprites : public WeatherRender {
protected:
    cloudsp cs;
    void SetUp() override {
        WeatherRender::SetUp();
        crt::srand(5);
        ASSERT_TRUE(cs.create());
        cs.update_transform();
    }
    void place_one(float x, float z) {
        cs.sprites[0] = {x, 0.0f, z, 0.0f};
        cs.sprite_count = 1;
    }
};

TEST_F(CloudSprites, CoverZeroDoesNothingAndFullCoverSortsAllBackToFront) {
    cs.sprite_count = 0;
    const cloudsp::sprite first = cs.sprites[0];
    set_wind(20.0f, 0.0f);
    cs.update();
    begin_frame();
    cs.render();
    EXPECT_EQ(cs.near_drawn + cs.far_drawn, 0);
    EXPECT_EQ(cs.sprites[0].x, first.x);
    EXPECT_EQ(cs.local_position().z, 0.0f);
    EXPECT_EQ(lit(pixels(), 5), 0);

    set_cloud_cover(0, 8);
    cs.sprite_count = cloud_level;
    ASSERT_EQ(cs.sprite_count, 256);
    cs.update();
    EXPECT_NEAR(cs.local_position().z, 20.0f * sim_step, 1e-4f);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(cs.sprites[i - 1].depth, cs.sprites[i].depth) << i;
    begin_frame();
    cs.render();
    EXPECT_GT(cs.near_drawn + cs.far_drawn, 0);
    EXPECT_LE(cs.near_drawn + cs.far_drawn, 256);
    set_cloud_cover(0, 0);
}

TEST_F(CloudSprites, ThreeKilometresIsInNeitherPass) {
    struct {
        float x;
        int near_drawn, far_drawn;
    } cases[] = {{3000.0f, 0, 0}, {2999.0f, 1, 0}, {3001.0f, 0, 1}, {24999.0f, 0, 1}, {25001.0f, 0, 0}};
    for (const auto& c : cases) {
        place_one(c.x, 0.0f);
        begin_frame();
        cs.render();
        EXPECT_EQ(cs.near_drawn, c.near_drawn) << c.x;
        EXPECT_EQ(cs.far_drawn, c.far_drawn) << c.x;
    }
}

TEST_F(CloudSprites, DistancesAreTheCamerasFarFromTheOrigin) {
    look(0.0f, 0.0f, {60000.0f, 0.0f, 40000.0f});
    cs.set_position(60000.0f, 0.0f, 40000.0f);
    place_one(1000.0f, 0.0f);
    begin_frame();
    cs.render();
    EXPECT_EQ(cs.near_drawn, 1);
    // An upright sheet ahead of the camera faces it and shows.
    place_one(0.0f, 5000.0f);
    cs.sprites[0].y = -1000.0f;
    begin_frame();
    cs.render();
    EXPECT_EQ(cs.far_drawn, 1);
    EXPECT_GT(lit(pixels(), 5), 20);
}

TEST_F(CloudSprites, AFifteenKilometreJumpKeepsTheWorldPositions) {
    cs.sprite_count = 256;
    sim_step = 0.0f;
    // Each sprite tagged by its height.
    for (int i = 0; i < 256; ++i)
        cs.sprites[i].y = static_cast<float>(i);
    cs.update();
    std::vector<vec3> before;
    for (const auto& s : cs.sprites)
        before.push_back(vec3{s.x, s.y, s.z} + cs.local_position());
    look(0.0f, 0.0f, {20000.0f, 0.0f, 0.0f});
    cs.update();
    EXPECT_EQ(cs.local_position().x, 20000.0f);
    // Sorting reorders the records: compare the sets by their heights (all
    // drawn apart) and world positions modulo the square's side.
    int wrapped = 0;
    for (const auto& s : cs.sprites) {
        const vec3 w = vec3{s.x, s.y, s.z} + cs.local_position();
        auto it = std::find_if(before.begin(), before.end(), [&](const vec3& b) { return b.y == w.y; });
        ASSERT_NE(it, before.end());
        const float dx = w.x - it->x, dz = w.z - it->z;
        EXPECT_NEAR(std::fmod(std::fabs(dx) + 1.0f, 30000.0f), 1.0f, 0.05f);
        EXPECT_NEAR(std::fmod(std::fabs(dz) + 1.0f, 30000.0f), 1.0f, 0.05f);
        wrapped += (std::fabs(dx) > 1.0f || std::fabs(dz) > 1.0f) ? 1 : 0;
        // Now within the square around the point 15 km ahead (+z).
        EXPECT_LE(std::fabs(w.x - 20000.0f), 15000.0f + 0.05f);
        EXPECT_LE(std::fabs(w.z - 15000.0f), 15000.0f + 0.05f);
    }
    EXPECT_GT(wrapped, 0);
}

}  // namespace
