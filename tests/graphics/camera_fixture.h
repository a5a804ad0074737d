#pragma once
// Puts the program's one camera and the world it reads (sea, land, world
// scale, clock, gui flags) back to a known state around each test.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "app/world_state.h"
#include "core/clock.h"
#include "core/options.h"
#include "graphics/camera.h"
#include "graphics/light.h"
#include "graphics/render_state.h"
#include "gui/gui.h"
#include "scenery/land.h"
#include "world/sea.h"

namespace camera_test {

inline void reset_camera() {
    camera& c = main_camera;
    c.release();
    c.detach();
    c.reset_transform();
    c.target = nullptr;
    c.look_at_target = 0;
    c.smoothed_view_pitch = c.smoothed_view_yaw = 0;
    c.tracked_pitch = c.tracked_heading = 0;
    for (float& s : c.move_steps)
        s = 0;
    c.near_plane = 1.0f;
    c.far_plane = 100000.0f;
    c.fov = c.base_fov = 1.0f;
    c.aspect = 1.0f;
    c.view_cone = 1.0f;
    c.orbit_distance = 10.0f;
    c.ground_height = std::numeric_limits<float>::lowest();
    c.water_height = 0;
    c.clearance = 0;
    c.viewport = gfx::viewport{};
    c.projection = c.near_projection = mat4{};
    c.world_inverse = mat4{};
    c.inverse_stale = true;
}

// The world the camera reads: no sea and no land unless a test builds them.
class CameraWorld : public ::testing::Test {
protected:
    std::unique_ptr<sea> water;
    std::unique_ptr<land> ground;

    void SetUp() override {
        reset_camera();
        world_sea = nullptr;
        world_land = nullptr;
        world_scale = 1.0f;
        smoothed_step = 0.1f;
        gui_keyboard_capture = 0;
        gui_zoom_block = 0;
        culling_disabled = 0;
        boat_draw_pass = 0;
        eye_position = {};
        light_pool_reset();
    }
    void TearDown() override {
        reset_camera();
        world_sea = nullptr;
        world_land = nullptr;
        world_scale = 1.0f;
        light_pool_reset();
    }

    // A flat sea at the given level.
    void make_sea(float level) {
        water = std::make_unique<sea>();
        water->sea_level = level;
        world_sea = water.get();
    }
    // Land of one height everywhere on the grid.
    void make_land(float height) {
        ground = std::make_unique<land>();
        std::fill(ground->heights.begin(), ground->heights.end(), height);
        world_land = ground.get();
    }
};

inline vec3 row_of(const mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace camera_test
