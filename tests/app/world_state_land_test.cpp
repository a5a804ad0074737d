// The land settings of the world state reach the scene's land: the detail
// window, the mesh step, the terrain mesh and the map centre (the open sea,
// no device).
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "app/world_state.h"
#include "core/options.h"
#include "scenery/catalog.h"
#include "scenery/land.h"

namespace {

class WorldStateLand : public ::testing::Test {
protected:
    std::unique_ptr<land> l;
    int32_t saved_area = land_active_area, saved_step = land_mesh_step;
    void SetUp() override {
        start_screen_up = false;
        options.use_terrain_mesh = 0;
        current_scenery[0] = '\0';
        scenery_catalogue_count = 0;
        l = std::make_unique<land>();
        l->apply_defaults();
        l->load_elevation();
        world_land = l.get();
    }
    void TearDown() override {
        world_land = nullptr;
        options.use_terrain_mesh = 0;
        land_active_area = saved_area;
        land_mesh_step = saved_step;
    }
};

TEST_F(WorldStateLand, SettingsRebuildTheLandsWindow) {
    set_active_land_area(60);
    EXPECT_EQ(l->lod_window, 60);
    set_land_mesh_density(4);
    EXPECT_EQ(l->mesh_step, 4);
    EXPECT_FLOAT_EQ(l->texcoords_u[1], 0.25f);
    set_land_mesh_density(3);  // not a density of the settings: the next coarser
    EXPECT_EQ(get_land_mesh_density(), 4);
    set_land_mesh_density(1);
    EXPECT_EQ(l->mesh_step, 1);

    // The terrain mesh: its window, and heights from the mesh (the open
    // sea lies at minus one block of 2 cells of 1852 m).
    set_terrain_mesh(true);
    EXPECT_EQ(l->lod_window, 32);
    EXPECT_FLOAT_EQ(l->height_at(0.0f, 0.0f), -3704.0f);
    set_terrain_mesh(false);
    EXPECT_EQ(l->lod_window, 60);
    EXPECT_FLOAT_EQ(l->height_at(0.0f, 0.0f), -1852.0f);

    // While the start screen is up only the value is kept.
    start_screen_up = true;
    set_land_mesh_density(2);
    EXPECT_EQ(l->mesh_step, 2);
    EXPECT_FLOAT_EQ(l->texcoords_u[1], 1.0f);
}

TEST_F(WorldStateLand, MapCentreMovesTheLandOnTheOpenSea) {
    chart_origin_x = 0.0f;
    chart_origin_y = 0.0f;
    chart_scale_x = chart_scale_y = 1852.0f / 111120.0f;
    EXPECT_FALSE(set_map_center(2.0f, -5.0f));
    EXPECT_EQ(l->centre_column, map_center_column);
    EXPECT_EQ(l->centre_row, map_center_row);
    EXPECT_NEAR(l->centre_longitude, 2.0f, 0.02f);
}

}  // namespace
