#pragma once
// The land drawn alone through the program's device: a scenery folder in a
// temporary directory (Isle copied from the program folder, or a small one
// made by the test), a camera looking at it, and frames read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"
#include "tests/scenery/fixtures.h"
#include "tests/support/temp_dir.h"

namespace land_render {

constexpr int width = 160, height = 120;

inline int red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue(uint32_t c) { return c & 0xFF; }

// A side x side 24-bit BMP; rgb(x, y) with y = 0 the top row.
template <class F>
std::string make_bmp24(int side, F rgb) {
    const uint32_t row = static_cast<uint32_t>(side * 3 + 3) & ~3u;
    std::string s(54 + row * side, '\0');
    s[0] = 'B';
    s[1] = 'M';
    scenery_fixtures::put32(s, 2, static_cast<uint32_t>(s.size()));
    scenery_fixtures::put32(s, 10, 54);
    scenery_fixtures::put32(s, 14, 40);
    scenery_fixtures::put32(s, 18, static_cast<uint32_t>(side));
    scenery_fixtures::put32(s, 22, static_cast<uint32_t>(side));
    scenery_fixtures::put16(s, 26, 1);
    scenery_fixtures::put16(s, 28, 24);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t c = rgb(x, y);
            const size_t at = 54 + static_cast<size_t>(side - 1 - y) * row + 3 * x;
            s[at] = static_cast<char>(c & 0xFF);
            s[at + 1] = static_cast<char>((c >> 8) & 0xFF);
            s[at + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    return s;
}
inline std::string solid_bmp(uint32_t rgb) {
    return make_bmp24(256, [rgb](int, int) { return rgb; });
}

inline void reset_options() {
    options.use_terrain_mesh = 0;
    options.smooth_textures = 1;
    options.see_sand = 1;
    options.underwater_caustic = 1;
    options.underwater_caustic_light = 1;
    options.exponential_fog = 1;
    options.see_objects_in_fog = 0;
    land_active_area = 40;
    fog_distance = 25000.0f;
    camera_above_water = 1;
    caustics_visible = false;
    bottom_visible = true;
    caustic_frame = 0;
    caustic_texture_matrix = mat4{};
    for (auto*& t : wave_textures)
        t = nullptr;
    current_scenery[0] = '\0';
}

class LandRender : public camera_test::CameraWorld {
protected:
    testing_support::temp_dir dir;
    std::unique_ptr<land> l;

    void SetUp() override {
        CameraWorld::SetUp();
        reset_options();
        ASSERT_TRUE(gfx_test::open_program_device("land", width, height));
        dir.chdir_into();
        texture_folder.clear();
        l = std::make_unique<land>();
        world_land = l.get();
    }
    void TearDown() override {
        world_land = nullptr;
        l.reset();
        for (auto*& t : wave_textures)
            if (t)
                t->release();
        gfx_test::close_program_device();
        reset_options();
        CameraWorld::TearDown();
    }

    // The generated Isle, copied (loading writes into the folder).
    void copy_isle() {
        namespace fs = std::filesystem;
        fs::create_directories("scenery");
        fs::copy(fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle", "scenery/Isle");
    }
    void load(const char* name) {
        list_sceneries();
        l->load_scenery(name);
    }

    // The camera at world (x, y, z) looking along yaw, pitched down by
    // pitch (radians).
    void look(float x, float y, float z, float yaw, float pitch) {
        main_camera.set_position(x, y, z);
        main_camera.set_orientation(yaw, pitch, 0.0f);
        eye_position = main_camera.world_position();
    }
    void look_down(float x, float y, float z) { look(x, y, z, 0.0f, 1.5707964f); }

    // One frame of the land alone: full ambient light, so that a texel
    // shows its own colour, and no fog.
    std::vector<uint32_t> frame_pixels(uint32_t clear = 0xFF000000u) {
        set_render_states(true);
        gfx::device* d = d3d_device;
        d->set_render_state(gfx::rs_fogenable, 0);
        d->set_render_state(gfx::rs_ambient, 0xFFFFFFFFu);
        d->light_enable(0, false);
        d->set_render_state(gfx::rs_cullmode, gfx::cull_none);
        main_camera.set_view_for_pass(view_pass_normal);
        device_clear(gfx::clear_target | gfx::clear_zbuffer, clear, 1.0f, 0);
        l->render();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d->read_back_buffer(px));
        // QX_LAND_DUMP=<prefix> keeps each frame as raw ARGB words for a look.
        if (const char* dump = std::getenv("QX_LAND_DUMP")) {
            static int n = 0;
            FILE* f = std::fopen((std::string(dump) + std::to_string(n++) + ".raw").c_str(), "wb");
            if (f) {
                std::fwrite(px.data(), 4, px.size(), f);
                std::fclose(f);
            }
        }
        return px;
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) {
        return px.empty() ? 0 : px[static_cast<size_t>(y) * width + x];
    }
    // The screen pixel of a world point under the current view.
    static bool project(float x, float y, float z, int& sx, int& sy) {
        mat4 view, proj;
        d3d_device->get_transform(gfx::ts_view, view);
        d3d_device->get_transform(gfx::ts_projection, proj);
        const vec4 p = vec3_transform(vec3{x, y, z}, view * proj);
        if (p.w <= 0)
            return false;
        sx = static_cast<int>((p.x / p.w + 1) * 0.5f * width);
        sy = static_cast<int>((1 - p.y / p.w) * 0.5f * height);
        return sx >= 0 && sx < width && sy >= 0 && sy < height;
    }
    // World x (or z) of the middle of grid column (or row) k.
    float cell_x(int column) const { return (column - l->centre_column + 1.0f) * l->land_size; }
    float cell_z(int row) const { return (row - l->centre_row + 1.0f) * l->land_size; }
};

}  // namespace land_render
