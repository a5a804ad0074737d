// The sky drawn through the program's device: the dome and glow cap
// geometry and recolouring, the glare sprites, and real frames at noon,
// sunset, midnight and under water checked by their pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/d3d_app.h"
#include "graphics/texture_cache.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"
#include "tests/world/sky_fixture.h"

using namespace sky_test;

namespace {

constexpr int width = 160, height = 120;

int red(uint32_t c) { return (c >> 16) & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }
int blue(uint32_t c) { return c & 0xFF; }

const hemisphere::vertex* vertices_of(const hemisphere& h) {
    return reinterpret_cast<const hemisphere::vertex*>(h.vertex_buffer->data());
}

class SkyRender : public camera_test::CameraWorld {
protected:
    testing_support::temp_dir dir;
    std::unique_ptr<sky> s;

    void SetUp() override {
        CameraWorld::SetUp();
        reset_weather();
        ASSERT_TRUE(gfx_test::open_program_device("sky", width, height));
        // The generated sky pictures, in a models folder of their own.
        dir.chdir_into();
        texture_folder.clear();
        namespace fs = std::filesystem;
        fs::create_directories("models");
        for (int i = -1; i < 10; ++i) {
            const std::string name = i < 0 ? "sun.bmp" : "shine" + std::to_string(i) + ".bmp";
            fs::copy_file(fs::path(QX_RUNTIME_DIR) / "models" / name, fs::path("models") / name);
        }
        s = std::make_unique<sky>();
        ASSERT_TRUE(s->init());
    }
    void TearDown() override {
        s.reset();
        gfx_test::close_program_device();
        reset_weather();
        CameraWorld::TearDown();
    }

    // The camera at a height looking along yaw and pitch (pitch < 0 looks up).
    void look(float y, float yaw, float pitch, bool above_water = true) {
        main_camera.set_position(0.0f, y, 0.0f);
        main_camera.set_orientation(yaw, pitch, 0.0f);
        eye_position = main_camera.world_position();
        camera_above_water = above_water ? 1 : 0;
        s->place_at(main_camera.world_position());
    }

    // One frame as the scene draws it: sky and fog set-up, the clear to the
    // background colour, the sky first, then (with `glow`) the glare of the
    // camera's side of the water and the glow cap.
    std::vector<uint32_t> frame_pixels(bool glow) {
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 1);
        main_camera.set_view_for_pass(view_pass_normal);
        s->prepare_render();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, background_color, 1.0f, 0);
        s->render();
        s->sun_glare.update_transform();
        s->underwater_shine.update_transform();
        if (glow) {
            if (camera_above_water)
                s->sun_glare.render();
            else
                s->underwater_shine.render();
            s->glow_cap.render();
        }
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
        return px.empty() ? 0 : px[static_cast<size_t>(y) * width + x];
    }
    // The dome's colour at eye depth d through the exponential fog.
    static void expect_fogged_dome(uint32_t c, float depth, const std::string& what) {
        const float f = std::exp(-2.3f * depth / dome_fog_distance);
        const uint32_t dome = world_sky->dome.last_colour;
        EXPECT_NEAR(red(c), f * red(dome) + (1 - f) * red(fog_color), 8) << what;
        EXPECT_NEAR(green(c), f * green(dome) + (1 - f) * green(fog_color), 8) << what;
        EXPECT_NEAR(blue(c), f * blue(dome) + (1 - f) * blue(fog_color), 8) << what;
    }
    static void expect_near_colour(uint32_t c, uint32_t expected, int tolerance, const std::string& what) {
        EXPECT_NEAR(red(c), red(expected), tolerance) << what;
        EXPECT_NEAR(green(c), green(expected), tolerance) << what;
        EXPECT_NEAR(blue(c), blue(expected), tolerance) << what;
    }
};

// Eye depth of the dome's surface straight ahead for a view at elevation e
// (radians) from a camera at height y: the cone y = 3000 (1 - r / 30000).
float dome_depth(float e, float y) { return (3000.0f - y) / (std::sin(e) + 0.1f * std::cos(e)); }

}  // namespace

TEST_F(SkyRender, DomeAndGlowCapGeometry) {
    ASSERT_NE(s->dome.vertex_buffer, nullptr);
    ASSERT_NE(s->glow_cap.vertex_buffer, nullptr);
    EXPECT_EQ(s->dome.vertex_count, 1134u);
    EXPECT_EQ(s->glow_cap.vertex_count, 1080u);
    const hemisphere::vertex* d = vertices_of(s->dome);
    const hemisphere::vertex* g = vertices_of(s->glow_cap);
    // The first ring starts at the tip; the six-vertex order of a segment.
    EXPECT_FLOAT_EQ(d[0].y, 1.0f);
    EXPECT_NEAR(d[1].x, 0.1f, 1e-6f);
    EXPECT_NEAR(d[1].y, 0.9f, 1e-6f);
    EXPECT_NEAR(d[2].z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(g[0].z, 1.0f);
    EXPECT_NEAR(g[1].x, 0.1f, 1e-6f);
    EXPECT_NEAR(g[2].y, 0.0f, 1e-6f);
    EXPECT_NEAR(g[3].x, 0.1f * std::cos(2 * 3.1415927f / 18), 1e-6f);
    EXPECT_NEAR(g[3].y, 0.1f * std::sin(2 * 3.1415927f / 18), 1e-6f);
    // The rim lies on the ground (y = 0) and the skirt reaches down to y = -10.
    const hemisphere::vertex& rim = d[9 * 18 * 6 + 1];
    EXPECT_NEAR(rim.y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(rim.x, rim.z), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(d[1080 + 1].y, -10.0f);
    // The glow cap fades from grey 127 at the tip to black at the rim.
    EXPECT_EQ(hemisphere::ring_grey_inner(0), 127);
    EXPECT_EQ(hemisphere::ring_grey_outer(9), 0);
    EXPECT_EQ(g[0].colour, 0xFF7F7F7Fu);
    EXPECT_EQ(g[1079].colour, 0xFF000000u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(hemisphere::ring_grey_outer(i), hemisphere::ring_grey_inner(i + 1));
}

TEST_F(SkyRender, RecolouringLocksOnlyForANewColour) {
    hemisphere& dome = s->dome;
    hemisphere& cap = s->glow_cap;
    dome.set_colours(0.5f, 0.25f, 1.0f, 1.0f);
    const uint32_t locks = dome.recolour_locks;
    EXPECT_EQ(dome.last_colour, 0xFF7F3FFFu);
    dome.set_colours(0.5f, 0.25f, 1.0f, 1.0f);
    EXPECT_EQ(dome.recolour_locks, locks);
    EXPECT_EQ(vertices_of(dome)[500].colour, 0xFF7F3FFFu);
    // An alpha-only change recolours the dome's vertices.
    dome.set_colours(0.5f, 0.25f, 1.0f, 0.5f);
    EXPECT_EQ(dome.recolour_locks, locks + 1);
    EXPECT_EQ(vertices_of(dome)[1133].colour, 0x7F7F3FFFu);

    // The glow cap scales its greys by the colour; alpha changes nothing seen.
    cap.set_colours(1.0f, 0.5f, 0.0f, 1.0f);
    const std::vector<uint32_t> before(reinterpret_cast<const uint32_t*>(cap.vertex_buffer->data()),
                                       reinterpret_cast<const uint32_t*>(cap.vertex_buffer->data()) + 1080 * 4);
    EXPECT_EQ(vertices_of(cap)[0].colour, 0xFF7F3F00u);
    const uint32_t cap_locks = cap.recolour_locks;
    cap.set_colours(1.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_EQ(cap.recolour_locks, cap_locks + 1);
    const std::vector<uint32_t> after(reinterpret_cast<const uint32_t*>(cap.vertex_buffer->data()),
                                      reinterpret_cast<const uint32_t*>(cap.vertex_buffer->data()) + 1080 * 4);
    EXPECT_EQ(before, after);
    // Components are truncated and masked to 8 bits.
    dome.set_colours(1.5f, -0.1f, 0.999f, 1.0f);
    EXPECT_EQ(dome.last_colour, 0xFF7EE7FEu);
}

TEST_F(SkyRender, GlareFollowsItsSourceAndCyclesItsImages) {
    glare& g = s->sun_glare;
    // Four squares at z = 1, 0.75, 0.5, 0.25 of the frame, 0.2 wide.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(g.vertex_buffers[i], nullptr);
        const auto* v = reinterpret_cast<const glare::vertex*>(g.vertex_buffers[i]->data());
        EXPECT_FLOAT_EQ(v[0].z, 1.0f - i * 0.25f);
        EXPECT_FLOAT_EQ(v[1].x - v[0].x, 0.2f);
    }
    EXPECT_EQ(g.vertex_buffers[4], nullptr);
    ASSERT_NE(g.textures[0], nullptr);

    // The sun high in the south-east: the glare takes its axes at its own
    // scale of 1000, keeping its place.
    s->sun.set_orientation(2.3f, -0.8f, 0.0f);
    g.gain = 1.0f;
    g.set_position(5.0f, 6.0f, 7.0f);
    EXPECT_NEAR(g.brightness, 0.14f, 1e-6f);
    EXPECT_TRUE(g.visible);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g.world.m[r][k], 1000.0f * s->sun.world.m[r][k], 1e-2f);
    EXPECT_FLOAT_EQ(g.world.m[3][1], 6.0f);
    EXPECT_FLOAT_EQ(g.material.diffuse.g, 0.14f);
    // Gain 0 hides it and leaves the frame's own orientation.
    g.gain = 0.0f;
    g.set_position(5.0f, 6.0f, 7.0f);
    EXPECT_FALSE(g.visible);
    EXPECT_NEAR(g.world.m[0][0], 1000.0f, 1e-3f);
    EXPECT_NEAR(g.world.m[2][2], 1000.0f, 1e-3f);

    // With one image the phase stays below 1 and every square uses it.
    smoothed_step = 0.1f;
    for (int n = 0; n < 37; ++n) {
        g.update_transform();
        ASSERT_LT(g.phase, 1.0f);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(g.texture_index(i), 0);
    }
    // The shine's ten images: two a second, wrapping at ten.
    glare& shine = s->underwater_shine;
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(shine.textures[i], nullptr) << i;
    EXPECT_NE(shine.textures[0], shine.textures[1]);
    shine.phase = 0.0f;
    for (int n = 0; n < 48; ++n)
        shine.update_transform();  // 4.8 s: 9.6 images
    EXPECT_NEAR(shine.phase, 9.6f, 1e-3f);
    EXPECT_EQ(shine.texture_index(0), 9);
    EXPECT_EQ(shine.texture_index(1), 9);
    EXPECT_EQ(shine.texture_index(2), 0);
    EXPECT_EQ(shine.texture_index(3), 0);
    for (int n = 0; n < 3; ++n)
        shine.update_transform();
    EXPECT_NEAR(shine.phase, 0.2f, 1e-3f);
    EXPECT_EQ(shine.texture_index(3), 0);
}

TEST_F(SkyRender, NoonSkyIsBlueFadingIntoTheFogWithTheGlowAroundTheSun) {
    day_value = 12.0f;
    // Looking north, 8 degrees up: the dome through a little fog.
    const float e = 0.14f;
    look(2.0f, 0.0f, -e);
    auto px = frame_pixels(false);
    EXPECT_EQ(fog_color, 0xFFE1F0FFu);
    const uint32_t centre = at(px, width / 2, height / 2);
    expect_fogged_dome(centre, dome_depth(e, 2.0f) * std::cos(0.0f), "8 degrees up");
    // Near the zenith: the deep blue of the dome.
    const float up = 1.45f;
    look(2.0f, 0.0f, -up);
    px = frame_pixels(false);
    const uint32_t zenith = at(px, width / 2, height / 2);
    expect_fogged_dome(zenith, dome_depth(up, 2.0f), "zenith");
    EXPECT_LT(red(zenith), 160);
    EXPECT_GT(blue(zenith), 240);
    // The horizon (a row above the middle) is the fog colour.
    look(2.0f, 0.0f, 0.0f);
    px = frame_pixels(false);
    expect_near_colour(at(px, width / 2, height / 2 - 2), fog_color, 14, "horizon");
    // Below the horizon the skirt is fog too.
    expect_near_colour(at(px, width / 2, height / 2 + 3), fog_color, 14, "below the horizon");

    // Beside the sun (its disc is about 3 degrees wide) the glow cap and
    // the glare add their light.
    look(2.0f, s->sun_yaw, s->sun_pitch + 0.08f);
    px = frame_pixels(false);
    const uint32_t plain = at(px, width / 2, height / 2);
    px = frame_pixels(true);
    const uint32_t lit = at(px, width / 2, height / 2);
    EXPECT_GT(red(lit), red(plain) + 25);
    EXPECT_GE(green(lit), green(plain));
    // 90 degrees off the sun the glow has faded out.
    look(2.0f, s->sun_yaw + 3.1415927f, 0.0f);
    const auto far_plain = frame_pixels(false);
    const auto far_lit = frame_pixels(true);
    expect_near_colour(at(far_lit, width / 2, height / 2 - 2), at(far_plain, width / 2, height / 2 - 2), 3,
                       "away from the sun");
}

TEST_F(SkyRender, SunsetIsOrangeAtTheHorizon) {
    day_value = 6.0f;
    look(2.0f, 0.0f, 0.0f);
    bool found = false;
    for (float t = 17.0f; t < 19.0f && !found; t += 0.002f) {
        time_of_day = t;
        s->update();
        found = s->key == 60;
    }
    ASSERT_TRUE(found);
    look(2.0f, s->sun_yaw, 0.0f);
    EXPECT_EQ(fog_color, 0xFFFF7F00u);
    auto px = frame_pixels(false);
    // A pixel row above the horizon: the dome's dusk blue nearly all fog.
    const uint32_t horizon = at(px, width / 2, height / 2 - 1);
    expect_fogged_dome(horizon, dome_depth(std::atan(std::tan(0.5f) / (height / 2)), 2.0f), "sunset horizon");
    EXPECT_GT(red(horizon), 220);
    EXPECT_GT(red(horizon), green(horizon) + 60);
    EXPECT_LT(blue(horizon), 40);
    px = frame_pixels(true);
    const uint32_t lit = at(px, width / 2, height / 2 - 1);
    EXPECT_GT(green(lit) + blue(lit), green(horizon) + blue(horizon) + 25);
}

TEST_F(SkyRender, MidnightIsDark) {
    day_value = 12.0f;
    time_of_day = 0.0f;
    look(2.0f, 0.0f, -1.45f);
    auto px = frame_pixels(true);
    const uint32_t zenith = at(px, width / 2, height / 2);
    EXPECT_LT(red(zenith) + green(zenith) + blue(zenith), 60);
    look(2.0f, 0.0f, 0.0f);
    px = frame_pixels(true);
    const uint32_t horizon = at(px, width / 2, height / 2 - 2);
    expect_near_colour(horizon, fog_color, 10, "night horizon");
    EXPECT_LT(red(horizon), 40);
    EXPECT_GT(blue(horizon), red(horizon));
}

TEST_F(SkyRender, UnderWaterTheViewIsTheWaterFog) {
    make_sea(0.0f);
    world_sea->water_color[0] = 20.0f;
    world_sea->water_color[1] = 90.0f;
    world_sea->water_color[2] = 110.0f;
    day_value = 12.0f;
    look(-20.0f, 0.0f, 0.0f, false);
    s->underwater_shine.set_position(0.0f, -20.0f, 0.0f);
    auto px = frame_pixels(true);
    EXPECT_EQ(fog_color, get_sea_color_argb());
    for (int y : {10, height / 2, height - 10})
        expect_near_colour(at(px, width / 2, y), fog_color, 4, "row " + std::to_string(y));
    // Looking up towards the sun the shine adds its light to the water.
    look(-20.0f, s->sun_yaw, s->sun_pitch, false);
    s->underwater_shine.set_position(0.0f, -20.0f, 0.0f);
    px = frame_pixels(true);
    const uint32_t towards_sun = at(px, width / 2, height / 2);
    EXPECT_GT(green(towards_sun) + blue(towards_sun), green(fog_color) + blue(fog_color) + 10);
    world_sea = nullptr;
}

TEST_F(SkyRender, AfterADeviceResetTheLightComesBackAndTheSkyStillDraws) {
    day_value = 12.0f;
    look(2.0f, 0.0f, -1.45f);
    const auto before = frame_pixels(false);
    const uint32_t index = get_sky_light_index();
    ASSERT_NE(index, light_pool_none);
    ASSERT_TRUE(reset_device());
    // What the scene's restore does for the sky: its transform again, which
    // gives the device back the sky light.
    s->update_transform();
    gfx::light l;
    ASSERT_EQ(d3d_device->get_light(index, l), plat::ok);
    EXPECT_NEAR(l.direction.y, s->sky_light->world.m[2][1], 1e-6f);
    EXPECT_FLOAT_EQ(l.range, 50000.0f);
    const auto after = frame_pixels(false);
    expect_near_colour(at(after, width / 2, height / 2), at(before, width / 2, height / 2), 1, "zenith after reset");
}
