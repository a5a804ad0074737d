// The pilot figures' animated models: loaded under the pilot-figures frame,
// placed, scaled and hidden near the camera as the pilot file says, and
// played through the animated hierarchy.
#include <cmath>
#include <memory>

#include "graphics/shierarchy.h"
#include "tests/boats/load_fixture.h"

using namespace boat_load_test;

namespace {

const char* cfg = "0 has_sails\n1 has_engine\n1 boat_alt\n1000 mass\n0 bridge_x\n2 bridge_y\n-1 bridge_z\n";

class PilotModel : public boat_load_fixture {
protected:
    std::unique_ptr<boat> b = std::make_unique<boat>();
};

TEST_F(PilotModel, TheFigureIsPlacedScaledAndHidden) {
    write("boat.cfg", cfg);
    write("pilot0.cfg", "figure\n1 [x_pos]\n2 [y_pos]\n-3 [z_pos]\n1.5707963 [alfa]\n1 [auto_hide]\n");
    write("pilot1.cfg", "figure\n0 [auto_hide]\n");
    write_box("boats/Test/figure.x", {-1, 0, -1}, {1, 2, 1});
    for (int scaled = 0; scaled < 2; ++scaled) {
        options.realistic_boat_scale = static_cast<uint8_t>(scaled);
        world_scale = scaled ? 0.5f : 1.0f;
        ASSERT_TRUE(b->load("Test", false));
        ASSERT_EQ(b->pilot_count, 2);
        SHierarchy* m = b->pilots[0]->model;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->parent, b->pilots_frame);
        ASSERT_NE(m->current_file, nullptr);
        // The position is in the file's units, scaled like the figure.
        EXPECT_EQ(m->local_position(), (vec3{1, 2, -3}) * world_scale);
        // Turned a quarter about the vertical: its x axis points along -z.
        EXPECT_NEAR(m->local.m[0][2], -1.0f * world_scale, 1e-5f);
        // The box corner (1, 2, 1) from the origin, scaled.
        EXPECT_NEAR(m->world_radius, std::sqrt(6.0f) * world_scale, 1e-4f);
        EXPECT_NEAR(m->view_range, 150.0f * m->world_radius, 1e-3f);
        EXPECT_NEAR(m->hide_distance, 1.5f * m->world_radius, 1e-4f);
        // Without auto_hide the figure is always drawn.
        ASSERT_NE(b->pilots[1]->model, nullptr);
        EXPECT_EQ(b->pilots[1]->model->hide_distance, 0.0f);
    }
}

TEST_F(PilotModel, AModelThatDoesNotLoadLeavesNoFigure) {
    write("boat.cfg", cfg);
    write("pilot0.cfg", "figure\n");
    write("figure.x", "xof 0303txt 0032\nFrame F {\n");
    ASSERT_TRUE(b->load("Test", false));
    EXPECT_EQ(b->pilot_count, 0);
    EXPECT_EQ(b->pilots[0], nullptr);
    EXPECT_EQ(b->pilots_frame->child_count > 0 &&
                  dynamic_cast<SHierarchy*>(b->pilots_frame->children[b->pilots_frame->child_count - 1]) != nullptr,
              false);
}

}  // namespace
