// The billboard array: scattering (dry fields, a grown radius), wrapping
// around the viewer and recentring, undamped bobbing, an empty field, and
// real frames: the device state is left as found and the batched buffer
// draws the same picture.
#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/world_state.h"
#include "core/clock.h"
#include "graphics/d3d_app.h"
#include "graphics/render_state.h"
#include "platform/crand.h"
#include "scenery/array.h"
#include "scenery/land.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"

using namespace camera_test;

namespace {

class ArrayTest : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        crt::srand(7);
        a = std::make_unique<array>();
    }
    // The land rises to 10 m east of x = 0 and falls to -10 m west of it.
    void make_coast() {
        ground = std::make_unique<land>();
        for (int r = 0; r < land_grid_size; ++r)
            for (int c = 0; c < land_grid_size; ++c)
                ground->heights[static_cast<size_t>(r) * land_grid_size + c] = c >= 512 ? 10.0f : -10.0f;
        world_land = ground.get();
    }
    std::vector<vec3> world_positions() const {
        std::vector<vec3> w;
        for (int i = 0; i < a->count; ++i)
            w.push_back(a->instance_world(i));
        return w;
    }
    std::unique_ptr<array> a;
};

TEST_F(ArrayTest, DryFieldOnTheCoastKeepsNothingUnderWater) {
    make_coast();
    a->count = 300;
    a->radius = 5000.0f;
    a->dry = 1;
    a->create_buffers(nullptr);  // no device: no quad, the instances are placed
    EXPECT_GT(a->count, 20);
    EXPECT_LT(a->count, 300);
    EXPECT_EQ(a->placed_count, a->count);
    for (int i = 0; i < a->count; ++i)
        EXPECT_GE(a->offsets[i].y, 0.0f) << i;
    // A wet field keeps its count and has instances on the sea bed.
    auto wet = std::make_unique<array>();
    wet->count = 300;
    wet->radius = 5000.0f;
    wet->create_buffers(nullptr);
    EXPECT_EQ(wet->count, 300);
    int under = 0;
    for (int i = 0; i < wet->count; ++i)
        under += wet->offsets[i].y < 0.0f;
    EXPECT_GT(under, 20);
    // All sea: a dry field ends empty instead of looping.
    make_land(-5.0f);
    auto none = std::make_unique<array>();
    none->count = 50;
    none->dry = 1;
    none->create_buffers(nullptr);
    EXPECT_EQ(none->count, 0);
    // The bounds and the view range follow the radius; the count is clamped.
    auto big = std::make_unique<array>();
    big->count = 2000;
    big->radius = 8000.0f;
    big->create_buffers(nullptr);
    EXPECT_EQ(big->count, array::max_instances);
    EXPECT_FLOAT_EQ(big->view_range, 12000.0f);
    EXPECT_FLOAT_EQ(big->local_radius, 12000.0f);
}

TEST_F(ArrayTest, DoublingTheRadiusDoublesDistancesAndAddsOnlyTheExtraCount) {
    make_land(3.0f);
    a->set_position(0, 1.0f, 0);
    a->count = 100;
    a->create_buffers(nullptr);
    std::vector<vec3> before(a->offsets, a->offsets + 100);
    a->radius = 200.0f;
    a->count = 150;
    a->scatter();
    EXPECT_EQ(a->placed_count, 150);
    EXPECT_FLOAT_EQ(a->previous_radius, 200.0f);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FLOAT_EQ(a->offsets[i].x, before[i].x * 2.0f) << i;
        EXPECT_FLOAT_EQ(a->offsets[i].z, before[i].z * 2.0f) << i;
        EXPECT_FLOAT_EQ(a->offsets[i].y, 2.0f) << i;  // ground minus the field's height
    }
    bool beyond_old = false;
    for (int i = 100; i < 150; ++i) {
        EXPECT_LE(std::fabs(a->offsets[i].x), 200.0f);
        EXPECT_LE(std::fabs(a->offsets[i].z), 200.0f);
        beyond_old = beyond_old || std::fabs(a->offsets[i].x) > 100.0f || std::fabs(a->offsets[i].z) > 100.0f;
    }
    EXPECT_TRUE(beyond_old);
}

TEST_F(ArrayTest, FollowingTheViewerWrapsAndRecentres) {
    a->count = 200;
    a->radius = 1000.0f;
    a->create_buffers(nullptr);
    // 50 units: nothing leaves the square, nothing recentres.
    const std::vector<vec3> start = world_positions();
    a->viewer_offset = {50.0f, 0.0f, 0.0f};
    a->follow_viewer();
    EXPECT_FLOAT_EQ(a->world_position().x, 0.0f);
    EXPECT_FLOAT_EQ(a->viewer_offset.x, 50.0f);
    int wrapped = 0;
    for (int i = 0; i < a->count; ++i) {
        const vec3 w = a->instance_world(i);
        if (start[i].x < 50.0f - 1000.0f) {
            EXPECT_FLOAT_EQ(w.x, start[i].x + 2000.0f);
            ++wrapped;
        } else {
            EXPECT_FLOAT_EQ(w.x, start[i].x);
        }
    }
    EXPECT_GT(wrapped, 0);
    // 101 units: the field recentres on the viewer; the instances stay put
    // in the world unless they fell out of the square behind.
    const std::vector<vec3> before = world_positions();
    a->viewer_offset = {101.0f, 0.0f, -30.0f};
    a->follow_viewer();
    EXPECT_FLOAT_EQ(a->world_position().x, 101.0f);
    EXPECT_FLOAT_EQ(a->world_position().z, -30.0f);
    EXPECT_FLOAT_EQ(a->viewer_offset.x, 0.0f);
    for (int i = 0; i < a->count; ++i) {
        const vec3 w = a->instance_world(i);
        if (before[i].x < 101.0f - 1000.0f)
            EXPECT_NEAR(w.x, before[i].x + 2000.0f, 1e-3) << i;
        else
            EXPECT_NEAR(w.x, before[i].x, 1e-3) << i;
        if (before[i].z > -30.0f + 1000.0f)
            EXPECT_NEAR(w.z, before[i].z - 2000.0f, 1e-3) << i;
        else
            EXPECT_NEAR(w.z, before[i].z, 1e-3) << i;
        // Every instance stays within the square around the viewer.
        EXPECT_LE(std::fabs(w.x - 101.0f), 1000.0f + 1e-3);
        EXPECT_LE(std::fabs(w.z + 30.0f), 1000.0f + 1e-3);
    }
}

TEST_F(ArrayTest, EmptyFieldMovesOnlyTheFrame) {
    a->create_buffers(nullptr);
    ASSERT_EQ(a->count, 0);
    a->viewer_offset = {30.0f, 2.0f, -40.0f};
    a->follow_viewer();
    const vec3 p = a->world_position();
    EXPECT_FLOAT_EQ(p.x, 30.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, -40.0f);
    a->bob_displacement[0] = 0.3f;
    a->animate();
    EXPECT_FLOAT_EQ(a->bob_displacement[0], 0.3f);
    EXPECT_FLOAT_EQ(a->bob_velocity[0], 0.0f);
}

TEST_F(ArrayTest, BobbingIsAnUndampedOscillation) {
    a->count = 1;
    a->bob_displacement[0] = 0.5f;
    a->bob_velocity[0] = 0.0f;
    smoothed_step = 0.01f;
    float lowest = 1.0f, highest = -1.0f;
    for (int f = 0; f < 1000; ++f) {
        a->animate();
        lowest = std::min(lowest, a->bob_displacement[0]);
        highest = std::max(highest, a->bob_displacement[0]);
    }
    // About 1 rad/s: in 10 s more than one full swing, at full amplitude.
    EXPECT_NEAR(lowest, -0.5f, 0.01f);
    EXPECT_NEAR(highest, 0.5f, 0.01f);
    const float energy = a->bob_displacement[0] * a->bob_displacement[0] + a->bob_velocity[0] * a->bob_velocity[0];
    EXPECT_NEAR(energy, 0.25f, 0.01f);
    // Not bobbing: still.
    a->bobbing = 0;
    const float d = a->bob_displacement[0];
    a->animate();
    EXPECT_FLOAT_EQ(a->bob_displacement[0], d);
}

TEST_F(ArrayTest, WorldStateSettersReachTheScenesFields) {
    make_land(-2.0f);
    array plants, rocks;
    plants.count = rocks.count = 10;
    plants.create_buffers(nullptr);
    rocks.create_buffers(nullptr);
    world_plants = &plants;
    world_rocks = &rocks;
    set_plants_density(600);
    EXPECT_EQ(plants.count, 512);
    EXPECT_EQ(plants.placed_count, 512);
    set_rocks_density(-5);
    EXPECT_EQ(rocks.count, 0);
    set_plants_size(3.0f);
    EXPECT_FLOAT_EQ(plants.quad_width, 1.5f);
    EXPECT_FLOAT_EQ(plants.quad_height, 1.5f);
    set_rocks_size(0.25f);
    EXPECT_FLOAT_EQ(rocks.quad_width, 0.5f);
    const float x0 = plants.offsets[0].x;
    set_underwater_visibility(200.0f);  // from 100: twice as far out
    EXPECT_FLOAT_EQ(plants.radius, 200.0f);
    EXPECT_FLOAT_EQ(rocks.radius, 200.0f);
    EXPECT_FLOAT_EQ(plants.offsets[0].x, 2.0f * x0);
    world_plants = world_rocks = nullptr;
    set_underwater_visibility(100.0f);
}

// Real frames through the program's device.
class ArrayRender : public ArrayTest {
protected:
    static constexpr int width = 160, height = 120;
    void SetUp() override {
        ArrayTest::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("array", width, height));
        fog_color = 0;
    }
    void TearDown() override {
        a.reset();
        gfx_test::close_program_device();
        ArrayTest::TearDown();
    }
    std::vector<uint32_t> draw() {
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        main_camera.set_view_for_pass(view_pass_normal);
        a->render();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        return px;
    }
    // A field of red quads in front of the eye (which looks along +z).
    void make_field(int n) {
        a->set_position(0, -20.0f, 300.0f);
        a->count = n;
        a->radius = 60.0f;
        a->quad_width = a->quad_height = 30.0f;
        a->night = 1;
        a->bobbing = 1;
        wind_x = 20.0f;
        a->set_color(255, 0, 0, 255);
        ASSERT_TRUE(a->create_buffers(nullptr));
        main_camera.update_transform();
        eye_position = main_camera.world_position();
    }
};

TEST_F(ArrayRender, AdditiveFieldLeavesTheDeviceAsFound) {
    make_field(64);
    a->additive = 1;
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
    set_render_states(true);
    main_camera.set_view_for_pass(view_pass_normal);
    gfx::device* d = d3d_device;
    d->set_render_state(gfx::rs_fogcolor, 0xFF336699u);
    d->set_render_state(gfx::rs_ambient, 0xFF101010u);
    d->set_render_state(gfx::rs_specularenable, 1);
    std::vector<uint32_t> states(gfx::render_state_count);
    for (int s = 0; s < gfx::render_state_count; ++s)
        states[s] = d->get_render_state(static_cast<uint32_t>(s));
    mat4 world_before;
    d->get_transform(gfx::ts_world, world_before);
    const uint32_t fvf_before = d->get_fvf();
    a->render();
    for (int s = 0; s < gfx::render_state_count; ++s)
        EXPECT_EQ(d->get_render_state(static_cast<uint32_t>(s)), states[s]) << "state " << s;
    mat4 world_after;
    d->get_transform(gfx::ts_world, world_after);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(world_after.m[r][c], world_before.m[r][c]);
    EXPECT_EQ(d->get_fvf(), fvf_before);
    EXPECT_EQ(d->get_texture(0), nullptr);
}

TEST_F(ArrayRender, BatchedBufferDrawsTheSamePicture) {
    make_field(40);
    const bool saved = array::batched;
    array::batched = false;
    const std::vector<uint32_t> single = draw();
    int red_pixels = 0;
    for (uint32_t c : single)
        red_pixels += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 40;
    EXPECT_GT(red_pixels, 200);
    array::batched = true;
    const std::vector<uint32_t> batch = draw();
    array::batched = saved;
    ASSERT_EQ(single.size(), batch.size());
    int differing = 0;
    for (size_t i = 0; i < single.size(); ++i)
        differing += single[i] != batch[i];
    // Rounding may move an edge pixel, nothing more (none on llvmpipe).
    EXPECT_LE(differing, 8);
    // An empty field draws nothing.
    a->count = 0;
    for (uint32_t c : draw())
        ASSERT_EQ(c & 0xFFFFFF, 0u);
}

TEST_F(ArrayRender, PictureSurroundingsAreTransparent) {
    // One plant filling the middle of the view in front of a blue clear.
    a->set_position(0, -5.0f, 12.0f);
    a->count = 1;
    a->radius = 0.001f;
    a->quad_width = a->quad_height = 10.0f;
    a->night = 1;
    a->bobbing = 0;
    // The program's own picture, found as the program finds it (texture
    // names stay inside the content folders).
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(QX_RUNTIME_DIR);
    const bool made = a->create_buffers("plant.bmp");
    std::filesystem::current_path(here);
    ASSERT_TRUE(made);
    ASSERT_NE(a->texture, nullptr);
    main_camera.update_transform();
    device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF2040C0u, 1.0f, 0);
    set_render_states(true);
    d3d_device->set_render_state(gfx::rs_fogenable, 0);
    main_camera.set_view_for_pass(view_pass_normal);
    a->render();
    std::vector<uint32_t> px;
    ASSERT_TRUE(d3d_device->read_back_buffer(px));
    int green = 0, black = 0;
    for (uint32_t c : px) {
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        green += g > 100 && g > r + 40 && g > b;
        black += r < 10 && g < 10 && b < 10;
    }
    EXPECT_GT(green, 50);
    EXPECT_EQ(black, 0);  // the picture's black shows the clear colour
}

}  // namespace
