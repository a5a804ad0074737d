#pragma once
// The effects (wakes, particle sprinkles, smoke) drawn through the program's
// device in a small test scene: a flat sea at height 0, the camera above it,
// the generated effect pictures in a models folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/options.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/support/temp_dir.h"

namespace effects_test {

constexpr int width = 160, height = 120;

inline int brightness(uint32_t c) { return std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}); }

class EffectScene : public camera_test::CameraWorld {
protected:
    testing_support::temp_dir dir;

    void SetUp() override {
        CameraWorld::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("effects", width, height));
        dir.chdir_into();
        texture_folder.clear();
        namespace fs = std::filesystem;
        fs::create_directories("models");
        for (const char* name : {"wakes.jpg", "wakeb.jpg", "smoke.bmp", "bubble.bmp", "hail.bmp", "bsplash.dds"})
            fs::copy_file(fs::path(QX_RUNTIME_DIR) / "models" / name, fs::path("models") / name);
        make_sea(0.0f);
        options.realistic_boat_scale = 1;
        daylight_color[0] = daylight_color[1] = daylight_color[2] = 1.0f;
        sky_light_color = 0xFFFFFFFFu;
        fog_color = 0;
        wind_x = wind_z = 0.0f;
        tick_ms = 0;
        sim_step = smoothed_step = 1.0f / 60.0f;
    }
    void TearDown() override {
        gfx_test::close_program_device();
        options.realistic_boat_scale = 1;
        wind_x = wind_z = 0.0f;
        boat_draw_pass = 0;
        CameraWorld::TearDown();
    }

    // The camera `y` metres above (x, z), looking straight down with +z up
    // the screen, or along +z pitched down by `pitch` radians.
    void look(float x, float y, float z, float pitch = 1.5707f) {
        main_camera.set_position(x, y, z);
        main_camera.set_orientation(0.0f, pitch, 0.0f);
        eye_position = main_camera.world_position();
        camera_above_water = 1;
    }

    // The frame state the render pass sets before the effects, a clear to
    // black, then `draw`; the pixels read back.
    template <class F>
    std::vector<uint32_t> frame_pixels(F draw) {
        set_render_states(true);
        main_camera.set_view_for_pass(view_pass_normal);
        gfx::device* d = d3d_device;
        d->set_render_state(gfx::rs_fogenable, 0);
        d->set_render_state(gfx::rs_alphablendenable, 1);
        d->set_render_state(gfx::rs_srcblend, gfx::blend_srcalpha);
        d->set_render_state(gfx::rs_destblend, gfx::blend_invsrcalpha);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        draw();
        std::vector<uint32_t> px;
        d->read_back_buffer(px);
        return px;
    }

    // Where a world point falls on the screen (pixels), through the view
    // and projection of the last pass.
    static bool screen_of(const vec3& p, int* sx, int* sy) {
        mat4 v, pr;
        d3d_device->get_transform(gfx::ts_view, v);
        d3d_device->get_transform(gfx::ts_projection, pr);
        const mat4 m = v * pr;
        const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        if (!(w > 0.0f))
            return false;
        *sx = static_cast<int>((x / w * 0.5f + 0.5f) * width);
        *sy = static_cast<int>((0.5f - y / w * 0.5f) * height);
        return true;
    }

    // Mean brightness of the pixels in a box (clipped to the screen).
    static double mean_in(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) {
                sum += brightness(px[static_cast<size_t>(y) * width + x]);
                ++n;
            }
        return n ? sum / n : 0.0;
    }
    static int lit_count(const std::vector<uint32_t>& px, int threshold = 24) {
        int n = 0;
        for (uint32_t c : px)
            n += brightness(c) > threshold;
        return n;
    }
    // A picture of the pixels for a failing test's message.
    static std::string sketch(const std::vector<uint32_t>& px) {
        std::string s;
        for (int y = 0; y < height; y += 4) {
            for (int x = 0; x < width; x += 2)
                s += " .:-=+*#%@"[std::min(9, brightness(px[static_cast<size_t>(y) * width + x]) / 26)];
            s += '\n';
        }
        return s;
    }
};

}  // namespace effects_test
