// Isle's generated object list and beacons, read through the land's loader
// and the blinker: every record in the cell it was written for, the pier
// turned out over the water, the beacons' patterns, sectors and mounts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/mesh.h"
#include "platform/files.h"
#include "scenery/blinker.h"
#include "scenery/catalog.h"
#include "scenery/land.h"
#include "scenery/object_list.h"
#include "tests/support/temp_dir.h"
#include "world/floater.h"

using testing_support::temp_dir;
namespace fs = std::filesystem;

namespace {

class IsleObjects : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path generated = fs::path(QX_RUNTIME_DIR) / "scenery" / "Isle";
        ASSERT_TRUE(fs::exists(generated / "objects.txt")) << generated;
        fs::create_directories(fs::path(d.path()) / "scenery");
        fs::copy(generated, fs::path(d.path()) / "scenery" / "Isle");
        fs::create_directories(fs::path(d.path()) / "models");
        fs::copy(fs::path(QX_RUNTIME_DIR) / "models" / "Blink.x", fs::path(d.path()) / "models" / "Blink.x");
        d.chdir_into();
        current_scenery[0] = '\0';
        list_sceneries();
        l = std::make_unique<land>();
        l->load_scenery("Isle");
        ASSERT_EQ(scenery_found, 1);
    }
    void TearDown() override {
        current_scenery[0] = '\0';
        scenery_found = 0;
    }
    int cell_count(int row, int column) const {
        int n = 0;
        for (int i = 0; i < listed_object_count; ++i)
            n += static_cast<int>(listed_object_values[i][lv_row]) == row &&
                 static_cast<int>(listed_object_values[i][lv_column]) == column;
        return n;
    }
    temp_dir d;
    std::unique_ptr<land> l;
};

TEST_F(IsleObjects, RecordsLandInTheirCells) {
    // Loading the scenery read the list (the elevation loader's last step).
    ASSERT_EQ(listed_object_count, 8);
    EXPECT_EQ(listed_object_depth, 0);
    EXPECT_EQ(cell_count(444, 516), 1);  // the harbour buoy
    EXPECT_EQ(cell_count(452, 524), 1);  // the lighthouse
    EXPECT_EQ(cell_count(470, 512), 1);  // the light north of the harbour
    // The pier's lights: turned south from its root at row 450, 2 cells apart.
    for (int row : {448, 446, 444})
        EXPECT_EQ(cell_count(row, 512), 1) << row;
    for (int i = 0; i < listed_object_count; ++i) {
        const float* v = listed_object_values[i];
        const size_t cell = static_cast<size_t>(v[lv_row]) * land_grid_size + static_cast<size_t>(v[lv_column]);
        EXPECT_GT(l->mark_grid[cell], 0) << listed_object_names[i];
        if (std::strcmp(listed_object_names[i], "Sphere") == 0 && v[lv_p5] == 255.0f && v[lv_p6] == 255.0f) {
            EXPECT_NEAR(v[lv_c], 0.05f, 1e-5);  // 3 m x 1 + the pier's 2 m, in cells
            EXPECT_NEAR(std::fmod(v[lv_column], 1.0f), 0.5f, 0.01f);
        }
    }
    // The buoy floats, the lighthouse stands on land.
    const float* buoy = nullptr;
    for (int i = 0; i < listed_object_count; ++i)
        if (std::strcmp(listed_object_names[i], "BlinkRG") == 0)
            buoy = listed_object_values[i];
    ASSERT_NE(buoy, nullptr);
    EXPECT_LT(l->grid_height(buoy[lv_row] - 0.5f, buoy[lv_column] - 0.5f), 0.0f);
}

TEST_F(IsleObjects, BeaconsReadWithTheirMounts) {
    blinker* buoy = nullptr;
    ASSERT_EQ(blinker::create(nullptr, &buoy), plat::ok);
    mesh* light = nullptr;
    ASSERT_EQ(create_mesh(buoy, &light), plat::ok);
    buoy->load_def("BlinkRG", light, 1, 1, 1);
    EXPECT_EQ(buoy->step_count, 3);
    EXPECT_FLOAT_EQ(buoy->end_times[2], 4.0f);
    EXPECT_EQ(buoy->row_count, 4);
    // East of the buoy red, west of it green.
    const int east = buoy->row_for_bearing(1.5707964f), west = buoy->row_for_bearing(4.712389f);
    ASSERT_GE(east, 0);
    ASSERT_GE(west, 0);
    EXPECT_EQ(buoy->red[east], 255.0f);
    EXPECT_EQ(buoy->green[west], 255.0f);
    // The floating mount carries the buoy model and the light.
    ASSERT_EQ(buoy->child_count, 1);
    auto* f = dynamic_cast<floater*>(buoy->children[0]);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->child_count, 2);
    auto* body = dynamic_cast<mesh*>(f->children[0]);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->model, nullptr);  // FloatBuoy.x of the scenery folder
    EXPECT_EQ(f->children[1], light);
    delete buoy;

    blinker* tower = nullptr;
    ASSERT_EQ(blinker::create(nullptr, &tower), plat::ok);
    ASSERT_EQ(create_mesh(tower, &light), plat::ok);
    tower->load_def("BlinkL", light, 1, 1, 1);
    EXPECT_EQ(tower->step_count, 4);
    EXPECT_EQ(tower->on_flags[2], 1);
    ASSERT_EQ(tower->child_count, 2);
    EXPECT_EQ(tower->children[1], light);
    EXPECT_NE(dynamic_cast<mesh*>(tower->children[0])->model, nullptr);
    EXPECT_FLOAT_EQ(light->local_position().y, 35.0f);
    delete tower;
}

}  // namespace
