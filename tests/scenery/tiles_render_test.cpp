// Isle's harbour group drawn in real frames: the harbour office's red roof
// shows from above once the tile set is drawn, at the place the group file
// gives it (a = 0.85, b = 0.75 of the harbour cell).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "graphics/frame.h"
#include "tests/scenery/land_render_fixture.h"

using namespace land_render;

namespace {

int roof_pixels(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t c : px)
        n += red(c) > 110 && green(c) < 70 && blue(c) < 70;
    return n;
}

TEST_F(LandRender, HarbourOfficeRoofFromAbove) {
    copy_isle();
    namespace fs = std::filesystem;
    fs::create_directories("models");
    l->centre_row = 452;
    l->centre_column = 512;
    load("Isle");
    ASSERT_EQ(scenery_found, 1);
    ASSERT_NE(l->tiles_root, nullptr);
    // The office stands on the harbour cell, window cell (20, 20).
    const float origin = 20.0f * l->land_size - l->lod_half_width;
    const float x = origin + 0.85f * l->land_size, z = origin + 0.75f * l->land_size;
    const float ground = std::max(l->height_at(x, z), 0.0f);
    look_down(x, ground + 40.0f, z);
    const int without = roof_pixels(frame_pixels());
    // The same frame with the tile set drawn over the land.
    set_render_states(true);
    d3d_device->set_render_state(gfx::rs_fogenable, 0);
    d3d_device->set_render_state(gfx::rs_ambient, 0xFFFFFFFFu);
    main_camera.set_view_for_pass(view_pass_normal);
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    l->render();
    l->tiles_root->update_transform();
    l->tiles_root->render();
    std::vector<uint32_t> px;
    ASSERT_TRUE(d3d_device->read_back_buffer(px));
    const int with = roof_pixels(px);
    EXPECT_GT(with, without + 30) << "without " << without;
    // The roof lies round the screen's middle, where the office stands.
    int sx = 0, sy = 0;
    ASSERT_TRUE(project(x, ground + 4.0f, z, sx, sy));
    EXPECT_GT(red(at(px, sx, sy)), 110);
}

}  // namespace
