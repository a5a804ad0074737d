// A beacon drawn in real frames: seen from the east it shows its red sector,
// from the west its green one, and nothing in an off step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/d3d_app.h"
#include "graphics/mesh.h"
#include "graphics/render_state.h"
#include "graphics/texture_cache.h"
#include "scenery/blinker.h"
#include "tests/graphics/camera_fixture.h"
#include "tests/graphics/program_device.h"

using namespace camera_test;

namespace {

class BlinkerRender : public CameraWorld {
protected:
    static constexpr int width = 120, height = 90;
    void SetUp() override {
        CameraWorld::SetUp();
        ASSERT_TRUE(gfx_test::open_program_device("blinker", width, height));
        texture_folder.clear();
    }
    void TearDown() override {
        delete beacon;
        gfx_test::close_program_device();
        CameraWorld::TearDown();
    }
    // The brightest pixel seen from 3 m away along the bearing (east 1, west -1).
    uint32_t seen_from(float side) {
        main_camera.set_position(3.0f * side, 0.0f, 0.0f);
        main_camera.set_orientation(side > 0 ? -1.5707964f : 1.5707964f, 0.0f, 0.0f);
        eye_position = main_camera.world_position();
        device_clear(gfx::clear_target | gfx::clear_zbuffer, 0xFF000000u, 1.0f, 0);
        set_render_states(true);
        d3d_device->set_render_state(gfx::rs_fogenable, 0);
        d3d_device->set_render_state(gfx::rs_ambient, 0xFFFFFFFFu);
        main_camera.set_view_for_pass(view_pass_normal);
        beacon->render();
        std::vector<uint32_t> px;
        EXPECT_TRUE(d3d_device->read_back_buffer(px));
        // The brightest pixel of the frame.
        uint32_t best = 0, best_sum = 0;
        for (uint32_t c : px) {
            const uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
            if (sum > best_sum) {
                best_sum = sum;
                best = c;
            }
        }
        return best;
    }
    blinker* beacon = nullptr;
};

TEST_F(BlinkerRender, TwoBearingsTwoColours) {
    ASSERT_EQ(blinker::create(nullptr, &beacon), plat::ok);
    mesh* light = nullptr;
    ASSERT_EQ(create_mesh(beacon, &light), plat::ok);
    std::string path = std::string(QX_RUNTIME_DIR) + "/models/Blink.x";
    ASSERT_TRUE(light->load(path));
    light->set_flags(1, 1);
    light->set_position(0.0f, -0.05f, 0.0f);  // the lantern at eye height
    beacon_def def;
    def.sector_count = 2;
    def.sectors[0][0] = 0.0f;
    def.sectors[0][1] = 255.0f;  // red from north through east to south
    def.sectors[1][0] = 3.141593f;
    def.sectors[1][2] = 255.0f;  // green from south through west
    def.step_count = 2;
    def.end_times[0] = 1.0f;
    def.on_flags[0] = 1;
    def.end_times[1] = 2.0f;
    beacon->apply_def(def, light, 1, 1, 1);
    beacon->current_step = 0;

    const uint32_t east = seen_from(1.0f);
    EXPECT_GT((east >> 16) & 0xFF, 150u) << std::hex << east;
    EXPECT_LT((east >> 8) & 0xFF, 60u) << std::hex << east;
    const uint32_t west = seen_from(-1.0f);
    EXPECT_GT((west >> 8) & 0xFF, 150u) << std::hex << west;
    EXPECT_LT((west >> 16) & 0xFF, 60u) << std::hex << west;
    // An off step hides the light and leaves it enabled for the next frame.
    beacon->current_step = 1;
    EXPECT_EQ(seen_from(1.0f) & 0xFFFFFF, 0u);
    EXPECT_TRUE(light->enabled);
}

}  // namespace
